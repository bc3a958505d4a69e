/*
 * Answers look-ups of master-table rows by typed text. A fixed table maps each supported master
 * table to its name column, its code column and the TDM look-up method for it. findReference can
 * first try an exact, case-insensitive match on name or code, and otherwise uses that TDM method.
 */
#include "references.h"

#include "data/sql.h"

#include <QHash>

namespace varelo {

namespace {

struct RefTable
{
    // The column whose value comes back with an exact match and that referenceNameColumn reports.
    QString nameColumn;
    // Empty for tables with no code column (仓库表, 货品类别表), so their exact match compares the name
    // only.
    QString codeColumn;
    // A pointer to a TDM member function, so one table entry can call the look-up on whichever TDM
    // is passed in.
    LookupResult (TDM::*find)(const QString &);
};

const QHash<QString, RefTable> &refTables()
{
    static const QHash<QString, RefTable> t = {
        {QStringLiteral("部门表"),
         {QStringLiteral("部门名称"), QStringLiteral("部门代码"), &TDM::findDepartment}},
        {QStringLiteral("员工表"),
         {QStringLiteral("员工姓名"), QStringLiteral("员工代码"), &TDM::findEmployee}},
        {QStringLiteral("仓库表"), {QStringLiteral("仓库名称"), QString(), &TDM::findWarehouse}},
        {QStringLiteral("往来单位表"),
         {QStringLiteral("单位名称"), QStringLiteral("单位代码"), &TDM::findCompany}},
        {QStringLiteral("货品类别表"),
         {QStringLiteral("类别名称"), QString(), &TDM::findProductType}},
        {QStringLiteral("币种表"),
         {QStringLiteral("货币名称"), QStringLiteral("货币代码"), &TDM::findCurrency}},
        {QStringLiteral("帐户表"),
         {QStringLiteral("帐户名称"), QStringLiteral("帐户代码"), &TDM::findAccount}},
        {QStringLiteral("角色表"),
         {QStringLiteral("角色名称"), QStringLiteral("角色代码"), &TDM::findRole}},
    };
    return t;
}

} // namespace

QString referenceNameColumn(const QString &table)
{
    // value() gives a default RefTable for an unknown table, so the name column comes back empty.
    return refTables().value(table).nameColumn;
}

LookupResult findReference(TDM &dm, const QString &table, const QString &text, bool exactFirst)
{
    const auto it = refTables().constFind(table);
    // An unknown table, or text that is blank after trimming, gives a default LookupResult without
    // any query.
    if (it == refTables().constEnd() || text.trimmed().isEmpty())
        return {};
    if (exactFirst) {
        // Names come from the fixed table above, never from data. Equal without regard to
        // case, as the look-up that follows matches, served by the lower() indexes.
        QString where = QStringLiteral("lower(%1)=lower(?)").arg(it->nameColumn);
        QVariantList values{text};
        // When there is a code column, text that equals a code also counts as exact. For example,
        // "01" finds the row with code 01 as well as a row whose name is "01".
        if (!it->codeColumn.isEmpty()) {
            where += QStringLiteral(" or lower(%1)=lower(?)").arg(it->codeColumn);
            values << text;
        }
        QSqlQuery q = sql::select(dm.conn(),
                                  QStringLiteral("select ID,%1 from %2 where %3 order by ID")
                                      .arg(it->nameColumn, table, where),
                                  values);
        if (q.next())
            return {true, q.value(0).toInt(), q.value(1).toString()};
    }
    // The fallback look-up, called through the member pointer. It is also used when exactFirst is
    // set and no exact row exists.
    return (dm.*(it->find))(text);
}

} // namespace varelo
