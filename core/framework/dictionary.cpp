#include "dictionary.h"

#include "data/tdm.h"

namespace varelo {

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

const DictionaryField *missingRequired(const DictionaryDescriptor &d, const QVariantMap &values)
{
    for (const DictionaryField &f : d.fields) {
        if (!f.requiredMessage.isEmpty() && values.value(f.column).toString().trimmed().isEmpty())
            return &f;
    }
    return nullptr;
}

namespace {

QVariant columnValue(const DictionaryField &f, const QVariantMap &values)
{
    const QVariant v = values.value(f.column);
    if (f.type == DictionaryField::Type::Number) {
        const QString t = v.toString().trimmed();
        return t.isEmpty() ? 0.0 : t.toDouble();
    }
    return v.toString();
}

} // namespace

QList<Statement> dictionarySaveStatements(TDM &dm, const DictionaryDescriptor &d, int mode,
                                          qint64 id, const QVariantMap &values)
{
    Statement s;
    QStringList columns;
    for (const DictionaryField &f : d.fields) {
        columns << f.column;
        s.values << columnValue(f, values);
    }
    if (mode == 1) {
        columns << QStringLiteral("排序");
        s.values << dm.nextSortOrder(d.table);
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        s.sql = QStringLiteral("insert into %1 (%2) values(%3)")
                    .arg(d.table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    } else {
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral("=?");
        s.sql = QStringLiteral("update %1 set %2 where ID=?").arg(d.table, sets.join(QLatin1Char(',')));
        s.values << id;
    }
    return {s};
}

Result saveDictionaryRecord(TDM &dm, const DictionaryDescriptor &d, int mode, qint64 id,
                            const QVariantMap &values)
{
    return runStatements(
        dm.conn(), [&] { return dictionarySaveStatements(dm, d, mode, id, values); },
        QStringLiteral("保存出现错误!"));
}

} // namespace varelo
