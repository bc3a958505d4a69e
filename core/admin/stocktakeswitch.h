#pragma once

#include "data/result.h"

namespace varelo {

class TDM;

// The stocktake flag of 企业信息表, switched from the main window. The guards are checked
// before asking the operator and again inside the transaction that sets the flag.
Result checkStartStocktake(TDM &dm); // "期初设置尚未完成！", "已经是盘点状态！"
Result startStocktake(TDM &dm);      // failure: "盘点启动出现错误!" or a guard's message
Result checkEndStocktake(TDM &dm);   // "非盘点进行状态中!"
Result endStocktake(TDM &dm);        // failure: "结束盘点出现错误!" or the guard's message

} // namespace varelo
