#pragma once

#include <QString>
#include <QVariant>

namespace varelo {

// The largest magnitude the books hold exactly to their stored decimal places: amounts and
// quantities are doubles, and a balance far beyond this loses its cents (an old balance added
// to and taken from 1e20 comes back wrong). Not a figure any real bill reaches.
inline constexpr double kBookNumberLimit = 1e11;

// QString::toDouble (same value, same failures), read straight from the digits for a plain
// decimal such as "12" or "-3.25": an import reads hundreds of thousands of them.
double textToDouble(const QString &text, bool *ok = nullptr);

// Finite and |v| < kBookNumberLimit.
bool isBookNumber(double v);
// Whether a value typed as text is such a number; empty text counts as 0. False also for text
// that is no number at all.
bool isBookNumberText(const QString &text);
// The refusal for a number outside that range, naming the input ("数量", "单价" ...).
QString bookNumberMessage(const QString &what);
// Throws Refusal(bookNumberMessage(what)) when `v` is not a book number.
void requireBookNumber(double v, const QString &what);
// The same for a value of any type: numbers and numeric text are checked, anything else passes.
void requireBookNumber(const QVariant &v, const QString &what);

} // namespace varelo
