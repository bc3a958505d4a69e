#pragma once

#include "data/result.h"

namespace varelo {

class TDM;

// Empties the system log in one transaction, leaving exactly the row that records the clearing
// ("系统日志"/"清除"). Failure message: "清除系统日志出现错误！".
Result clearSystemLog(TDM &dm);

} // namespace varelo
