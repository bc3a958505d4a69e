#include "booknumber.h"

#include "data/result.h"

#include <charconv>
#include <cmath>

namespace varelo {

double textToDouble(const QString &text, bool *ok)
{
    // [-]digits[.digits], short: std::from_chars rounds it exactly as QString::toDouble does
    char buf[32];
    const qsizetype n = text.size();
    bool plain = n > 0 && n <= qsizetype(sizeof buf);
    int digits = 0;
    bool point = false;
    // The accepted shape is an optional leading '-', then digits, then at most one '.' that
    // follows a digit and is not last. "-3.25" qualifies, while ".5", "5.", "+1", "1e3", " 1" and
    // "-" fall back.
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '-' && i == 0) {
        } else if (c == '.' && !point && digits > 0 && i + 1 < n) {
            point = true;
        } else {
            plain = false;
        }
        buf[i] = char(c);
    }
    if (plain && digits > 0) {
        double v = 0;
        const auto r = std::from_chars(buf, buf + n, v);
        // Both a clean parse and full consumption of the buffer are required. Otherwise the
        // QString path decides and sets *ok.
        if (r.ec == std::errc() && r.ptr == buf + n) {
            if (ok)
                *ok = true;
            return v;
        }
    }
    return text.toDouble(ok);
}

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
    const double v = textToDouble(t, &ok);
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
