#include "booknumbervalidator.h"

#include "util/booknumber.h"

namespace varelo {

BookNumberValidator::BookNumberValidator(const QRegularExpression &pattern, QObject *parent)
    : QRegularExpressionValidator(pattern, parent)
{
}

QValidator::State BookNumberValidator::validate(QString &input, int &pos) const
{
    const State s = QRegularExpressionValidator::validate(input, pos);
    if (s == Invalid)
        return s;
    // Partial input such as "." or "-" is no number yet and stays allowed.
    bool ok = false;
    const double v = input.trimmed().toDouble(&ok);
    return ok && !isBookNumber(v) ? Invalid : s;
}

} // namespace varelo
