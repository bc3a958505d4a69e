#pragma once

#include <QDate>
#include <QDateTime>

namespace varelo {

// The local date and time for stamps written on hot paths (audit date, log rows). Reading the
// local clock asks the C library for the time zone each time, which costs more than a posting
// statement; these read it at most once a second and add the monotonic time in between.
QDateTime now();
inline QDate today() { return now().date(); }

} // namespace varelo
