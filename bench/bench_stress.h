#pragma once

#include "data/serverinfo.h"
#include "inventory/bill.h"

#include <QRandomGenerator>
#include <QStringList>

#include <functional>

namespace varelo {

class TDM;

// The concurrent runs' account set: one warehouse, ten products with ample opening stock (deliveries
// never run out), one customer; the opening completed.
bool stressSetUp(TDM &dm, int *warehouse, QList<int> *products, int *customer);
// A stock-in or sales-delivery bill naming every product once in a random order.
Bill stressBill(TDM &dm, bool stockIn, int warehouse, QList<int> products, int customer,
                QRandomGenerator &rnd);
// Starts `procs` copies of this program with `args` and each one's `workerArgs(k)`, their output
// forwarded, and waits for them all; the number that failed or did not end in time.
int runWorkerProcesses(const QStringList &args, int procs,
                       const std::function<QStringList(int)> &workerArgs);

// Saves `bills` bills of ten lines on a fresh account set, then starts `procs` copies of this
// program (with `workerArgs` and the worker options) that audit them all at once; prints the
// figures and returns 0 when every bill was audited without failure and the books add up.
int benchStress(const ServerInfo &server, int procs, int bills, const QStringList &workerArgs);
// One of those copies: audits every procs-th bill from `slice` on, in random order.
int stressWorker(const ServerInfo &server, const QString &dbName, int slice, int procs);

} // namespace varelo
