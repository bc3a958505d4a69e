/*
 * Checks, saves and deletes records of a dictionary table described by a DictionaryDescriptor,
 * whose fields give the columns, their types and their rules. checkRecord looks first for a
 * missing required value, then for bad numbers and choices. columnValue turns each raw value into
 * what is stored, and dictionarySaveStatements builds the bound insert or update from those
 * values. saveDictionaryRecord runs the protected-ID check, checkRecord, the duplicate check and
 * the write in that order inside one transaction. DictionaryInserter prepares the insert once for
 * many records.
 */
#include "dictionary.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "util/booknumber.h"
#include "util/password.h"

namespace varelo {

using Type = DictionaryField::Type;

// "where 1=1" lets conditions that start with " and " be appended directly.
QString DictionaryDescriptor::selectPart() const
{
    return QStringLiteral("select * from %1 where 1=1").arg(source());
}

QString DictionaryDescriptor::orderPart() const
{
    return QStringLiteral(" order by 排序 ");
}

// The first field with that column, or null; fieldIndex likewise gives -1.
const DictionaryField *DictionaryDescriptor::field(const QString &column) const
{
    for (const DictionaryField &f : fields) {
        if (f.column == column)
            return &f;
    }
    return nullptr;
}

int DictionaryDescriptor::fieldIndex(const QString &column) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).column == column)
            return i;
    }
    return -1;
}

// Orders a column map by the descriptor's fields; a column missing from the map gives an invalid
// QVariant at its index.
FieldValues fieldValues(const DictionaryDescriptor &d, const QVariantMap &values)
{
    FieldValues out;
    out.reserve(d.fields.size());
    for (const DictionaryField &f : d.fields)
        out << values.value(f.column);
    return out;
}

namespace {

bool isEmptyValue(const DictionaryField &f, const QVariant &v)
{
    // A key of 0 counts as empty; other types are empty when their text is blank.
    if (f.type == Type::Key)
        return v.toLongLong() == 0;
    return v.toString().trimmed().isEmpty();
}

// The stored text of a choice given as its text or its caption; empty when it is neither.
QString choiceText(const DictionaryField &f, const QVariant &v)
{
    // Blank input takes the default choice, or empty text if defaultChoice is out of range. With
    // choices {"a","b"} and captions {"x","y"}, both "b" and "y" give "b".
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return f.choices.value(f.defaultChoice);
    if (f.choices.contains(t))
        return t;
    const int i = int(f.choiceCaptions.indexOf(t));
    return i >= 0 ? f.choices.value(i) : QString();
}

bool isRequired(const DictionaryDescriptor &d, const DictionaryField &f, const FieldValues &values)
{
    // With no message the field is never required; with no condition column it always is.
    if (f.requiredMessage.isEmpty())
        return false;
    if (f.requiredIfColumn.isEmpty())
        return true;
    // Otherwise it is required only when the condition column's value equals requiredIfValue; a
    // choice's value is first turned into its stored text, and an unknown condition column
    // compares as empty text.
    const int c = d.fieldIndex(f.requiredIfColumn);
    const QVariant v = values.value(c);
    const DictionaryField *cond = c < 0 ? nullptr : &d.fields.at(c);
    const QString text = cond && cond->type == Type::Choice ? choiceText(*cond, v) : v.toString();
    return text == f.requiredIfValue;
}

// The first required field (in the dialog's order) whose value is empty; -1 when none.
int firstMissing(const DictionaryDescriptor &d, const FieldValues &values)
{
    const auto missing = [&](int i) {
        const DictionaryField &f = d.fields.at(i);
        return isRequired(d, f, values) && isEmptyValue(f, values.value(i));
    };
    // With no check order every field is checked in field order; with one, only the listed columns
    // are, and unknown names are skipped.
    if (d.checkOrder.isEmpty()) {
        for (int i = 0; i < d.fields.size(); ++i) {
            if (missing(i))
                return i;
        }
        return -1;
    }
    for (const QString &c : d.checkOrder) {
        const int i = d.fieldIndex(c);
        if (i >= 0 && missing(i))
            return i;
    }
    return -1;
}

// Bool and integer values count as they are; text counts when it is 是, "true" in any case, or a
// nonzero integer such as "2".
bool flagValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toLongLong() != 0;
    const QString t = v.toString().trimmed();
    return t == QStringLiteral("是") ||
           t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || t.toInt() != 0;
}

QVariant columnValue(const DictionaryField &f, const QVariant &v)
{
    switch (f.type) {
    case Type::Number: {
        const QString t = v.toString().trimmed();
        // Blank number text is stored as 0.0.
        return t.isEmpty() ? 0.0 : textToDouble(t);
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
        // Blank values are not checked. The match ignores case through lower() and skips the
        // record's own ID, which is 0 for a new record.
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
    // 排序 is appended last to match the sort value bound after the fields: columns {code,name} give
    // "insert into T (code,name,排序) values(?,?,?)".
    columns << QStringLiteral("排序");
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into %1 (%2) values(%3)")
        .arg(d.table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

} // namespace

// Builds the insert over every field and reads the next sort order only once, so successive
// inserts get consecutive sort values.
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

// Values are matched to fields by index, and the sort value is bound last.
qint64 DictionaryInserter::insert(const FieldValues &values)
{
    QVariantList bound;
    bound.reserve(m_d.fields.size() + 1);
    for (int i = 0; i < m_d.fields.size(); ++i)
        bound << columnValue(m_d.fields.at(i), values.value(i));
    bound << m_nextSort++;
    return sql::insert(m_dm.conn(), m_sql, bound);
}

std::optional<RecordProblem> checkRecord(const DictionaryDescriptor &d, const QVariantMap &values)
{
    return checkRecord(d, fieldValues(d, values));
}

std::optional<RecordProblem> checkRecord(const DictionaryDescriptor &d, const FieldValues &values)
{
    // Required values are checked first, so a missing field is reported before a bad number
    // elsewhere.
    const int missing = firstMissing(d, values);
    if (missing >= 0)
        return RecordProblem{d.fields.at(missing).column, d.fields.at(missing).requiredMessage};
    for (int i = 0; i < d.fields.size(); ++i) {
        const DictionaryField &f = d.fields.at(i);
        if (f.type != Type::Number && f.type != Type::Choice)
            continue;
        const QString t = values.value(i).toString().trimmed();
        // A number must parse and pass isBookNumber; blank text skips this check and is stored as
        // 0.
        if (f.type == Type::Number && !t.isEmpty()) {
            bool ok = false;
            const double v = textToDouble(t, &ok);
            if (!ok)
                return RecordProblem{f.column, QStringLiteral("“%1”不是有效的数字！").arg(t)};
            if (!isBookNumber(v))
                return RecordProblem{f.column, bookNumberMessage(f.column)};
        }
        // A blank choice passes only when the default choice exists.
        if (f.type == Type::Choice && choiceText(f, t).isEmpty())
            return RecordProblem{f.column, QStringLiteral("“%1”不是有效的选项！").arg(t)};
    }
    return std::nullopt;
}

const DictionaryField *missingRequired(const DictionaryDescriptor &d, const QVariantMap &values)
{
    const int missing = firstMissing(d, fieldValues(d, values));
    return missing < 0 ? nullptr : &d.fields.at(missing);
}

// Mode 1 builds the insert with the next sort order; any other mode updates the row with that ID.
// The list always holds one statement.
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
        s.values << columnValue(f, values.value(f.column));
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
    // Each refusal throws from inside the transaction before anything is written.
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
                // For a new record the first statement is the insert, and its ID is passed out
                // when newId is given.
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
    // The protected record is refused before any transaction starts.
    if (id == d.noDeleteId)
        return Result::failure(d.noDeleteMessage);
    return runTransaction(
        dm.conn(),
        [&] {
            // References are checked first, so a referenced record deletes nothing; afterwards
            // each cascade table loses the rows whose column holds this ID.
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
