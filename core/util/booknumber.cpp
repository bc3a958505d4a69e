#include "booknumber.h"

#include "data/result.h"

#include <cmath>

namespace varelo {

bool isBookNumber(double v)
{
    return std::isfinite(v) && std::fabs(v) < kBookNumberLimit;
}

bool isBookNumberText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && isBookNumber(v);
}

QString bookNumberMessage(const QString &what)
{
    return QStringLiteral("%1超出允许范围，绝对值必须小于1000亿！").arg(what);
}

void requireBookNumber(double v, const QString &what)
{
    if (!isBookNumber(v))
        throw Refusal(bookNumberMessage(what));
}

void requireBookNumber(const QVariant &v, const QString &what)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        requireBookNumber(v.toDouble(), what);
        return;
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            requireBookNumber(d, what);
        return;
    }
    default:
        return;
    }
}

} // namespace varelo
