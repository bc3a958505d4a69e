#pragma once

#include "data/result.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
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

// The JSON type a field of a step must have. Values of another type are refused, never coerced.
enum class BatchType {
    Text,       // a string
    Number,     // a finite JSON number
    NumberText, // a number, or a text that reads as one (the dialogs' number fields are text)
    Integer,    // a JSON number without fraction
    Bool,       // true or false
    Flag,       // a check box: true/false or 1/0
    Date,       // "YYYY-MM-DD", a real calendar date
    Reference,  // a name (text) or an ID (integer)
    TextList,   // an array of strings
    Lines,      // an array of line objects, checked against the line fields
    Any,        // not checked here (the step checks it)
};

struct BatchField
{
    QString name;
    BatchType type = BatchType::Text;
    bool required = false;
    // Fields of which at least one must be given count as one group: the first of the group
    // carries `required`, the others name it in `alternativeOf` ("仓库ID" is an alternative of
    // "仓库").
    QString alternativeOf;
};

// The fields a step (or one kind of a step) accepts: the step's own keys and, for bills, the
// keys of each line. "op" and "as" are always accepted.
struct BatchFields
{
    QList<BatchField> header;
    QList<BatchField> lines;
    // The step checks these fields itself (with its own messages); the runner only lists them.
    bool checkedByStep = false;
    bool isEmpty() const { return header.isEmpty() && lines.isEmpty(); }
};

// A step kind with its declaration. With `fields` (or `kinds`) declared, the runner refuses
// unknown keys, missing required fields and values of the wrong type before the step runs, and
// batch-ops prints them. `right` gives the right the main window checks for the same work (empty:
// none needed); the runner refuses the step with "无此项目操作权限！" when the operator lacks it.
struct BatchOpSpec
{
    QString op;
    QString help;
    BatchOp fn;
    BatchFields fields;
    // Steps whose fields depend on their "kind" value: the fields of each kind. With `billKinds`
    // the kinds are those of registerBatchBillKind (save-bill).
    QMap<QString, BatchFields> kinds;
    bool billKinds = false;
    std::function<QString(const QJsonObject &step)> right;
    bool declared = false; // set by registerBatchOp(const BatchOpSpec &) when fields are given
};

// Registers a step kind with its declaration. Each subsystem registers its own in its
// register…BatchOps function (batch_<subsystem>.cpp), called once from the batch runner.
bool registerBatchOp(BatchOpSpec spec);
// The older form without a declaration: the step's keys are not checked by the runner, and as
// no right is named only an operator of the administrator role may run it.
bool registerBatchOp(const QString &op, const QString &help, BatchOp fn);
// A step kind with a fixed right name (empty: none needed) and its fields.
bool registerBatchOp(const QString &op, const QString &help, const QString &right,
                     const BatchFields &fields, BatchOp fn);
QStringList batchOps(); // "op — help" lines, each followed by its fields

// Builders for declarations.
BatchField required(const QString &name, BatchType type = BatchType::Text);
BatchField optional(const QString &name, BatchType type = BatchType::Text);
// "仓库" (a name) or "仓库ID" (an ID): one of them required when `isRequired`.
QList<BatchField> reference(const QString &name, bool isRequired);

// Checks `step` against `fields`: the message names the first unknown key, missing field or
// value of the wrong type; empty when the step is well formed.
QString checkBatchFields(const QJsonObject &step, const BatchFields &fields);

// How a batch runs.
struct BatchOptions
{
    // The operator's password: required unless the operator has an empty one.
    QString password;
    // Prints one JSON object per step ({"step":1,"op":…,"ok":true,"value":…,"message":…}).
    bool json = false;
    // The whole batch in one transaction: a failed step leaves nothing of the batch behind.
    bool allOrNothing = false;
};

// Runs a batch file: {"operator": "管理员", "steps": [{"op": ..., ...}, ...]}. Each step is
// one business action (its own transaction unless allOrNothing); the batch stops at the first
// failure. The operator's password and rights are checked as the login and the main window do.
Result runBatch(TDM &dm, const QByteArray &json, QTextStream &out,
                const BatchOptions &options = {});

// Bill kinds that the bill steps (save-bill, audit-bill, unaudit-bill, delete-bill) accept, by
// header table name, with the fields of save-bill for the kind. A kind not registered is refused
// as not supported; a subsystem adds its kind here once its rules are built.
bool registerBatchBillKind(const QString &kindTable, const BatchFields &fields);
// The fields registered for a kind; null when the kind is not supported.
const BatchFields *batchBillKind(const QString &kindTable);

// One per subsystem, each in its own batch_<subsystem>.cpp.
void registerMasterDataBatchOps();
void registerInventoryBatchOps();
void registerTradeBatchOps();
void registerPosBatchOps();

// The message of a refused right, as the main window shows it.
QString noRightMessage(); // "无此项目操作权限！"
void registerStockBillBatchOps();

// "save-bill" of the transfer, assembly and stocktake bills (batch_stockbills.cpp).
Result saveStockBill(TDM &dm, const QJsonObject &step, QString *value);

} // namespace varelo
