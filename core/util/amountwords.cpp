/*
 * Writes an amount in Chinese capital numerals. amountInCapitals rounds to the fen and splits the
 * amount into yuan, jiao and fen. The yuan go to integerText, which cuts them into four-digit
 * groups marked 万, 亿 and 万亿 and renders each group through groupText. Each run of zeros inside the
 * number reads as one 零.
 */
#include "amountwords.h"

#include <cmath>

namespace varelo {

namespace {

const QChar kDigits[] = {u'零', u'壹', u'贰', u'叁', u'肆', u'伍', u'陆', u'柒', u'捌', u'玖'};

// One group of up to four digits with 仟佰拾; inner zeros read once as 零, trailing ones not.
QString groupText(int value)
{
    static const QString units[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"),
                                    QStringLiteral("仟")};
    QString out;
    bool zero = false;
    // groupText(1005) writes 壹仟. The zeros at 佰 and 拾 set the flag because text already exists,
    // and 5 then writes 零伍, giving 壹仟零伍. For 1000 the flag is never used, so it stays 壹仟.
    for (int pos = 3; pos >= 0; --pos) {
        int div = 1;
        for (int i = 0; i < pos; ++i)
            div *= 10;
        const int d = value / div % 10;
        // Zeros before the first digit set nothing, so 50 reads 伍拾.
        if (d == 0) {
            if (!out.isEmpty())
                zero = true;
            continue;
        }
        if (zero)
            out += kDigits[0];
        out += kDigits[d];
        out += units[pos];
        zero = false;
    }
    return out;
}

QString integerText(qint64 n)
{
    static const QString groupUnits[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"),
                                         QStringLiteral("万亿")};
    int groups[4] = {};
    for (int i = 0; i < 4; ++i) {
        groups[i] = int(n % 10000);
        n /= 10000;
    }
    QString out;
    bool pendingZero = false;
    // integerText(100000001) has groups 1, 0 and 1. It writes 壹亿, the empty 万 group sets
    // pendingZero, and the last group writes 零壹, giving 壹亿零壹.
    for (int i = 3; i >= 0; --i) {
        const int g = groups[i];
        if (g == 0) {
            if (!out.isEmpty())
                pendingZero = true;
            continue;
        }
        // a gap below a higher group reads as one 零 (壹亿零壹万, 壹万零伍佰)
        if (!out.isEmpty() && (pendingZero || g < 1000))
            out += kDigits[0];
        out += groupText(g) + groupUnits[i];
        pendingZero = false;
    }
    return out;
}

} // namespace

QString amountInCapitals(double amount)
{
    if (!std::isfinite(amount))
        return QString();
    const bool negative = amount < 0;
    // Rounds |amount|×100 to whole cents before splitting. For example, 2.456 becomes 246 cents,
    // which reads 贰元肆角陆分. The sign is kept aside and written as 负.
    const qint64 cents = qint64(std::llround(std::fabs(amount) * 100.0));
    if (cents == 0)
        return QStringLiteral("零元整");
    const qint64 yuan = cents / 100;
    const int jiao = int(cents / 10 % 10);
    const int fen = int(cents % 10);
    QString out = negative ? QStringLiteral("负") : QString();
    if (yuan > 0)
        out += integerText(yuan) + QStringLiteral("元");
    if (jiao == 0 && fen == 0)
        return out + QStringLiteral("整");
    // Without jiao but with yuan, a 零 marks the gap: 3.05 gives 叁元零伍分. With jiao but no fen, the
    // text ends in 整: 1.5 gives 壹元伍角整.
    if (jiao > 0)
        out += kDigits[jiao] + QStringLiteral("角");
    else if (yuan > 0)
        out += kDigits[0];
    if (fen > 0)
        out += kDigits[fen] + QStringLiteral("分");
    else
        out += QStringLiteral("整");
    return out;
}

} // namespace varelo
