/*
 * Supports the filter dialog. fieldKindFor classifies a column, comparisonTable and comparisonsFor
 * give the operator captions each kind allows, and buildCondition turns the dialog's rows into a
 * where fragment with bound values. buildCondition looks each row's field and caption up in the
 * given lists and stops at the first bad row, naming the row and the control to focus.
 */
#include "condition.h"

#include "data/dialect.h"

namespace varelo {

// Text-like and unknown types count as Date only through the name suffix; Bool is Boolean, and any
// other type, such as int or double, is Number.
FieldKind fieldKindFor(QMetaType type, const QString &name)
{
    switch (type.id()) {
    case QMetaType::UnknownType:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
    case QMetaType::QVariant:
        if (name.endsWith(QStringLiteral("日期")) || name.endsWith(QStringLiteral("时间")))
            return FieldKind::Date;
        return FieldKind::Text;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return FieldKind::Date;
    case QMetaType::Bool:
        return FieldKind::Boolean;
    default:
        return FieldKind::Number;
    }
}

// Built once on the first call; a row's comparison must match a caption exactly.
const QList<Comparison> &comparisonTable()
{
    static const QList<Comparison> table = {
        {QStringLiteral("等于"), QStringLiteral("=")},
        {QStringLiteral("不等于"), QStringLiteral("<>")},
        {QStringLiteral("包含"), QStringLiteral("LIKE")},
        {QStringLiteral("不包含"), QStringLiteral("NOT LIKE")},
        {QStringLiteral("大于"), QStringLiteral(">")},
        {QStringLiteral("大于或等于"), QStringLiteral(">=")},
        {QStringLiteral("小于"), QStringLiteral("<")},
        {QStringLiteral("小于或等于"), QStringLiteral("<=")},
    };
    return table;
}

QStringList comparisonsFor(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text:
        return {QStringLiteral("等于"), QStringLiteral("不等于"), QStringLiteral("包含"),
                QStringLiteral("不包含")};
    case FieldKind::Boolean:
        return {QStringLiteral("等于"), QStringLiteral("不等于")};
    case FieldKind::Date:
    case FieldKind::Number:
        break;
    }
    // Dates and numbers share the six ordering comparisons.
    return {QStringLiteral("大于"), QStringLiteral("大于或等于"), QStringLiteral("等于"),
            QStringLiteral("小于"), QStringLiteral("小于或等于"), QStringLiteral("不等于")};
}

namespace {

ConditionOutcome refuse(int row, ConditionOutcome::Focus focus, const QString &message)
{
    ConditionOutcome out;
    out.row = row;
    out.focus = focus;
    out.message = message;
    return out;
}

} // namespace

ConditionOutcome buildCondition(const QList<FilterField> &fields, const QList<ConditionRow> &rows,
                                const Dialect &dialect)
{
    ConditionOutcome out;
    Statement cond;
    for (int i = 0; i < rows.size(); ++i) {
        const ConditionRow &r = rows.at(i);
        // Every row after the first, and a first row that carries a connective, is preceded by its
        // connective; any connective but Or writes "and".
        if (i > 0 || r.connective != ConditionRow::Connective::None) {
            // The rows are joined as written, without brackets: "and" binds before "or".
            cond.sql += r.connective == ConditionRow::Connective::Or ? QStringLiteral(" or  ")
                                                                     : QStringLiteral(" and ");
        }
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const FilterField &f) { return f.name == r.field; });
        // A field outside the list is refused, so only the list's own column names reach the SQL
        // text.
        if (r.field.isEmpty() || field == fields.end())
            return refuse(i, ConditionOutcome::Focus::Field, QStringLiteral("筛选项目不能为空！"));
        const auto cmp =
            std::find_if(comparisonTable().begin(), comparisonTable().end(),
                         [&](const Comparison &c) { return c.caption == r.comparison; });
        // The caption must exist and be allowed for the field's kind, so a text-only caption on a
        // number field is refused.
        if (r.comparison.isEmpty() || cmp == comparisonTable().end() ||
            !comparisonsFor(field->kind).contains(r.comparison))
            return refuse(i, ConditionOutcome::Focus::Comparison,
                          QStringLiteral("比较符不能为空!"));

        QString op = cmp->sqlOperator;
        QVariant value;
        switch (field->kind) {
        case FieldKind::Date:
            value = dialect.date(r.value.toDate());
            break;
        case FieldKind::Boolean:
            // Only the yes caption gives 1; anything else, an empty editor included, gives 0.
            value = r.value.toString() == yesCaption() ? 1 : 0;
            break;
        case FieldKind::Number: {
            // Blank text binds 0; "12" binds the integer 12, "1.5" the double 1.5, and "abc" is
            // refused.
            const QString text = r.value.toString().trimmed();
            if (text.isEmpty()) {
                value = 0;
                break;
            }
            bool ok = false;
            const qlonglong n = text.toLongLong(&ok);
            if (ok) {
                value = n;
                break;
            }
            const double d = text.toDouble(&ok);
            if (!ok)
                return refuse(i, ConditionOutcome::Focus::Value, QStringLiteral("请输入数字！"));
            value = d;
            break;
        }
        case FieldKind::Text:
            // Contains wraps the value in % on both sides and uses the dialect's like operator,
            // negated with "not" for the second caption.
            if (op == QStringLiteral("LIKE") || op == QStringLiteral("NOT LIKE")) {
                const QString like = dialect.likeOperator();
                op = op == QStringLiteral("LIKE") ? like : QStringLiteral("not ") + like;
                value = QStringLiteral("%") + r.value.toString() + QStringLiteral("%");
            } else {
                value = r.value.toString();
            }
            break;
        }
        // Only the field name and operator enter the SQL; the value is bound through the ?.
        cond.sql += field->name + QLatin1Char(' ') + op + QStringLiteral(" ?");
        cond.values.append(value);
    }
    out.ok = true;
    // Prefixed with " and " so it can follow a where clause that already holds a condition.
    out.condition = Statement{QStringLiteral(" and "), {}} + cond;
    return out;
}

} // namespace varelo
