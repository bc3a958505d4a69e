#pragma once

#include "statement.h"

#include <QDate>
#include <QMetaType>
#include <QStringList>
#include <QVariant>

namespace varelo {

class Dialect;

// How the filter dialog treats a field: what it may be compared with and which editor it gets.
enum class FieldKind { Text = 0, Date = 1, Boolean = 2, Number = 3 };

// The kind of a column from its reported type. Date columns of the embedded engine come back
// as text, so a text column whose name ends in 日期 or 时间 counts as a date.
FieldKind fieldKindFor(QMetaType type, const QString &name = {});

// A field the filter and search bar offer: its name in the list's statement and its kind.
struct FilterField
{
    QString name;
    FieldKind kind = FieldKind::Text;
};

// One comparison of the operator table: the caption shown and the SQL operator.
struct Comparison
{
    QString caption;
    QString sqlOperator;
};
const QList<Comparison> &comparisonTable();
// Captions offered for a kind, in the order shown.
QStringList comparisonsFor(FieldKind kind);

// The captions of the two connectives and of the boolean values.
inline QString andCaption()
{
    return QStringLiteral("并且");
}
inline QString orCaption()
{
    return QStringLiteral("或者");
}
inline QString yesCaption()
{
    return QStringLiteral("是");
}
inline QString noCaption()
{
    return QStringLiteral("否");
}

// One row of the filter dialog. `value` is the editor's content: text (text and number
// kinds, as typed), a QDate (date kind) or the caption "是"/"否" (boolean kind).
struct ConditionRow
{
    enum class Connective { None, And, Or };
    Connective connective = Connective::None;
    QString field;
    QString comparison; // caption from the operator table
    QVariant value;
};

// Outcome of building a condition: on failure the message to show and which row and which
// control (field or comparison) to focus.
struct ConditionOutcome
{
    bool ok = false;
    QString message;
    int row = -1;
    enum class Focus { None, Field, Comparison, Value } focus = Focus::None;
    Statement condition; // " and " + the rows, unbracketed, as the list's where part
};

// Builds the where part from the rows. Field names are accepted only when they are among
// `fields` (the list's own columns); every value is bound.
ConditionOutcome buildCondition(const QList<FilterField> &fields, const QList<ConditionRow> &rows,
                                const Dialect &dialect);

} // namespace varelo
