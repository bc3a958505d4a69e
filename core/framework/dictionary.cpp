#include "dictionary.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "util/booknumber.h"
#include "util/password.h"

namespace varelo {

using Type = DictionaryField::Type;

QString DictionaryDescriptor::selectPart() const
{
    return QStringLiteral("select * from %1 where 1=1").arg(source());
}

QString DictionaryDescriptor::orderPart() const
{
    return QStringLiteral(" order by 排序 ");
}

const DictionaryField *DictionaryDescriptor::field(const QString &column) const
{
    for (const DictionaryField &f : fields) {
        if (f.column == column)
            return &f;
    }
    return nullptr;
}

namespace {

QList<const DictionaryField *> inCheckOrder(const DictionaryDescriptor &d)
{
    QList<const DictionaryField *> out;
    if (d.checkOrder.isEmpty()) {
        for (const DictionaryField &f : d.fields)
            out << &f;
        return out;
    }
    for (const QString &c : d.checkOrder) {
        if (const DictionaryField *f = d.field(c))
            out << f;
    }
    return out;
}

bool isEmptyValue(const DictionaryField &f, const QVariant &v)
{
    if (f.type == Type::Key)
        return v.toLongLong() == 0;
    return v.toString().trimmed().isEmpty();
}

// The stored text of a choice given as its text or its caption; empty when it is neither.
QString choiceText(const DictionaryField &f, const QVariant &v)
{
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return f.choices.value(f.defaultChoice);
    if (f.choices.contains(t))
        return t;
    const int i = int(f.choiceCaptions.indexOf(t));
    return i >= 0 ? f.choices.value(i) : QString();
}

bool isRequired(const DictionaryDescriptor &d, const DictionaryField &f, const QVariantMap &values)
{
    if (f.requiredMessage.isEmpty())
        return false;
    if (f.requiredIfColumn.isEmpty())
        return true;
    const QVariant v = values.value(f.requiredIfColumn);
    const DictionaryField *cond = d.field(f.requiredIfColumn);
    const QString text = cond && cond->type == Type::Choice ? choiceText(*cond, v) : v.toString();
    return text == f.requiredIfValue;
}

bool flagValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = v.toString().trimmed();
    return t == QStringLiteral("是") ||
           t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || t.toInt() != 0;
}

QVariant columnValue(const DictionaryField &f, const QVariantMap &values)
{
    const QVariant v = values.value(f.column);
    switch (f.type) {
    case Type::Number: {
        const QString t = v.toString().trimmed();
        return t.isEmpty() ? 0.0 : t.toDouble();
    }
    case Type::Flag:
        return flagValue(v) ? 1 : 0;
    case Type::Key:
        return v.toLongLong();
    case Type::Choice:
        return choiceText(f, v);
    case Type::Password: {
        // An empty stored text would mean "no password": a failed hash must not get there.
        const QString hash = hashPassword(v.toString());
        if (hash.isEmpty())
            throw Refusal(QStringLiteral("密码保存失败！"));
        return hash;
    }
    case Type::Text:
        break;
    }
    return v.toString();
}

// Look-ups by code take the first match: a second row with the same code would make them
// pick one at random. Table and column names come from the descriptor.
void refuseDuplicates(TDM &dm, const DictionaryDescriptor &d, qint64 ownId,
                      const QVariantMap &values)
{
    for (const DictionaryField &f : d.fields) {
        if (!f.unique)
            continue;
        const QString v = values.value(f.column).toString().trimmed();
        if (v.isEmpty())
            continue;
        QSqlQuery q = sql::select(dm.conn(),
                                  QStringLiteral("select ID from %1 where lower(%2)=lower(?) "
                                                 "and ID<>?")
                                      .arg(d.table, f.column),
                                  {v, ownId});
        if (q.next())
            throw Refusal(f.duplicateMessage.arg(v));
    }
}

// The insert of a new record: the given columns and 排序, all bound.
QString insertSql(const DictionaryDescriptor &d, QStringList columns)
{
    columns << QStringLiteral("排序");
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into %1 (%2) values(%3)")
        .arg(d.table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

} // namespace

DictionaryInserter::DictionaryInserter(TDM &dm, const DictionaryDescriptor &d)
    : m_dm(dm)
    , m_d(d)
{
    QStringList columns;
    for (const DictionaryField &f : d.fields)
        columns << f.column;
    m_sql = insertSql(d, columns);
    m_nextSort = dm.nextSortOrder(d.table);
}

qint64 DictionaryInserter::insert(const QVariantMap &values)
{
    QVariantList bound;
    bound.reserve(m_d.fields.size() + 1);
    for (const DictionaryField &f : m_d.fields)
        bound << columnValue(f, values);
    bound << m_nextSort++;
    return sql::insert(m_dm.conn(), m_sql, bound);
}

std::optional<RecordProblem> checkRecord(const DictionaryDescriptor &d, const QVariantMap &values)
{
    const QList<const DictionaryField *> order = inCheckOrder(d);
    for (const DictionaryField *f : order) {
        if (isRequired(d, *f, values) && isEmptyValue(*f, values.value(f->column)))
            return RecordProblem{f->column, f->requiredMessage};
    }
    for (const DictionaryField &f : d.fields) {
        const QString t = values.value(f.column).toString().trimmed();
        if (f.type == Type::Number && !t.isEmpty()) {
            bool ok = false;
            const double v = t.toDouble(&ok);
            if (!ok)
                return RecordProblem{f.column, QStringLiteral("“%1”不是有效的数字！").arg(t)};
            if (!isBookNumber(v))
                return RecordProblem{f.column, bookNumberMessage(f.column)};
        }
        if (f.type == Type::Choice && choiceText(f, t).isEmpty())
            return RecordProblem{f.column, QStringLiteral("“%1”不是有效的选项！").arg(t)};
    }
    return std::nullopt;
}

const DictionaryField *missingRequired(const DictionaryDescriptor &d, const QVariantMap &values)
{
    for (const DictionaryField *f : inCheckOrder(d)) {
        if (isRequired(d, *f, values) && isEmptyValue(*f, values.value(f->column)))
            return f;
    }
    return nullptr;
}

QList<Statement> dictionarySaveStatements(TDM &dm, const DictionaryDescriptor &d, int mode,
                                          qint64 id, const QVariantMap &values)
{
    Statement s;
    QStringList columns;
    for (const DictionaryField &f : d.fields) {
        // An empty password on a change keeps the stored one.
        if (f.type == Type::Password && mode != 1 && values.value(f.column).toString().isEmpty())
            continue;
        columns << f.column;
        s.values << columnValue(f, values);
    }
    if (mode == 1) {
        s.sql = insertSql(d, columns);
        s.values << dm.nextSortOrder(d.table);
    } else {
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral("=?");
        s.sql =
            QStringLiteral("update %1 set %2 where ID=?").arg(d.table, sets.join(QLatin1Char(',')));
        s.values << id;
    }
    return {s};
}

Result saveDictionaryRecord(TDM &dm, const DictionaryDescriptor &d, int mode, qint64 id,
                            const QVariantMap &values, qint64 *newId)
{
    return runTransaction(
        dm.conn(),
        [&] {
            if (mode != 1 && id == d.noEditId)
                throw Refusal(d.noEditMessage);
            if (const auto problem = checkRecord(d, values))
                throw Refusal(problem->message);
            refuseDuplicates(dm, d, mode == 1 ? 0 : id, values);
            const QList<Statement> statements = dictionarySaveStatements(dm, d, mode, id, values);
            for (int i = 0; i < statements.size(); ++i) {
                const Statement &s = statements.at(i);
                if (mode == 1 && i == 0) {
                    const qint64 added = sql::insert(dm.conn(), s.sql, s.values);
                    if (newId)
                        *newId = added;
                } else {
                    sql::execute(dm.conn(), s.sql, s.values);
                }
            }
        },
        QStringLiteral("保存出现错误!"));
}

Result deleteDictionaryRecord(TDM &dm, const DictionaryDescriptor &d, qint64 id)
{
    if (id == d.noDeleteId)
        return Result::failure(d.noDeleteMessage);
    return runTransaction(
        dm.conn(),
        [&] {
            if (!isUnreferenced(dm, d.references, id))
                throw Refusal(QStringLiteral("记录已被引用,不能被删除!"));
            // Table and column names come from the descriptor, never from data.
            sql::execute(dm.conn(), QStringLiteral("delete from %1 where ID=?").arg(d.table), {id});
            for (const ReferenceCheck &c : d.cascade)
                sql::execute(dm.conn(),
                             QStringLiteral("delete from %1 where %2=?").arg(c.table, c.column),
                             {id});
        },
        QStringLiteral("删除记录出现错误！"));
}

} // namespace varelo
