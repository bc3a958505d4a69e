/*
 * Turns cell values into display text. formatNumber rounds to a capped number of decimals,
 * formatCell picks a format from the value's type, and isNumberValue says which types count as
 * numbers.
 */
#include "cellformat.h"

#include <QDate>
#include <QDateTime>

namespace varelo {

QString formatNumber(double value, int decimals)
{
    // A negative decimals value gives up to 15 significant digits in short form, e.g. 1e20 shows
    // as "1e+20".
    if (decimals < 0)
        return QString::number(value, 'g', 15);
    // Decimals above 8 are cut to 8. For -0.004 with 2 decimals the text is "-0.00": its three
    // zeros equal its length of 5 less the sign and the point, so the sign is dropped.
    QString text = QString::number(value, 'f', qMin(decimals, 8));
    // a value rounded to zero shows no sign
    if (text.startsWith(QLatin1Char('-')) &&
        text.count(QLatin1Char('0')) == text.size() - 1 - text.count(QLatin1Char('.')))
        text.remove(0, 1);
    return text;
}

QString formatCell(const QVariant &value, int decimals)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return formatNumber(value.toDouble(), decimals);
    default:
        // Integers, text and every other type use QVariant's own conversion.
        return value.toString();
    }
}

bool isNumberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
        return true;
    default:
        return false;
    }
}

} // namespace varelo
