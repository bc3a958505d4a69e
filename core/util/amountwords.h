#pragma once

#include <QString>

namespace varelo {

// An amount written in Chinese capital numerals as bills and cheques carry it, rounded to the
// fen: 1234.5 -> "壹仟贰佰叁拾肆元伍角整", 0.05 -> "伍分", 0 -> "零元整", -3 -> "负叁元整".
QString amountInCapitals(double amount);

} // namespace varelo
