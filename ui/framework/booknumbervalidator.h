#pragma once

#include <QRegularExpressionValidator>

namespace varelo {

// The keys a number field takes (its pattern), and no number the books cannot hold: a digit
// that would take the value to 1000亿 or beyond is not taken, as a character past a field's
// length is not. The services refuse such numbers with their message for every other way in.
class BookNumberValidator : public QRegularExpressionValidator
{
public:
    BookNumberValidator(const QRegularExpression &pattern, QObject *parent);
    State validate(QString &input, int &pos) const override;
};

} // namespace varelo
