#pragma once

#include <QString>
#include <QVariant>

namespace varelo {

// How every grid (lists, reports, bill lines) and every printed list shows a value: fractional
// numbers (amounts, prices, quantities) with the account set's decimals, integers (identifiers,
// years, sort orders) as they are, dates as "yyyy-MM-dd", times as "yyyy-MM-dd hh:mm:ss".
// A negative `decimals` (not known) shows fractions as short as they are.
QString formatNumber(double value, int decimals);
QString formatCell(const QVariant &value, int decimals);
// Whether a value is shown right-aligned (every number).
bool isNumberValue(const QVariant &value);

} // namespace varelo
