#pragma once

#include "data/result.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QTextStream>
#include <functional>

namespace varelo {

class TDM;

// What the steps of one batch share: names given by earlier steps ("as": "x", read back as the
// text "@x" in any later value).
struct BatchContext
{
    QHash<QString, QString> names;
    // The step with "@name" texts replaced by what earlier steps stored.
    QJsonObject resolve(const QJsonObject &step) const;
};

// One kind of step ("op": "warehouse", "save-bill", ...). It does what the matching window does,
// through the same core services, and returns the step's outcome; `*value` may receive the
// step's result (a new ID or bill number), stored under the step's "as" name.
using BatchOp = std::function<Result(TDM &dm, const QJsonObject &step, QString *value)>;

// Registers a step kind. Each subsystem registers its own in its register…BatchOps function
// (batch_<subsystem>.cpp), called once from the batch runner.
bool registerBatchOp(const QString &op, const QString &help, BatchOp fn);
QStringList batchOps(); // "op — help" lines

// Runs a batch file: {"operator": "管理员", "steps": [{"op": ..., ...}, ...]}. Each step is
// one business action (its own transaction); the batch stops at the first failure.
Result runBatch(TDM &dm, const QByteArray &json, QTextStream &out);

// One per subsystem, each in its own batch_<subsystem>.cpp.
void registerMasterDataBatchOps();
void registerInventoryBatchOps();
void registerTradeBatchOps();
void registerStockBillBatchOps();

// "save-bill" of the transfer, assembly and stocktake bills (batch_stockbills.cpp).
Result saveStockBill(TDM &dm, const QJsonObject &step, QString *value);

} // namespace varelo

