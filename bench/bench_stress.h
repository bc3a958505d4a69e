#pragma once

#include "data/serverinfo.h"

#include <QStringList>

namespace varelo {

// Saves `bills` bills of ten lines on a fresh account set, then starts `procs` copies of this
// program (with `workerArgs` and the worker options) that audit them all at once; prints the
// figures and returns 0 when every bill was audited without failure and the books add up.
int benchStress(const ServerInfo &server, int procs, int bills, const QStringList &workerArgs);
// One of those copies: audits every procs-th bill from `slice` on, in random order.
int stressWorker(const ServerInfo &server, const QString &dbName, int slice, int procs);

} // namespace varelo
