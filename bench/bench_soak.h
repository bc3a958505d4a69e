#pragma once

#include "data/serverinfo.h"

#include <QStringList>

namespace varelo {

// Starts `workstations` copies of this program (with `workerArgs` and the worker options) that
// work on one fresh account set for `minutes` as workstations do: the first as the owner (year
// summaries and exports), the others as tills (tickets) and clerks (10-line bills saved and
// audited) in turn. Then proves the books and prints per operation the count, failures, retries
// after a lock wait and the p50/p95/p99 latency. 0 when nothing failed and the books agree.
int benchSoak(const ServerInfo &server, int workstations, double minutes,
              const QStringList &workerArgs);
// One of those copies: workstation `slice`, its timings written to `resultFile`.
int soakWorker(const ServerInfo &server, const QString &dbName, int slice, double minutes,
               const QString &resultFile);

} // namespace varelo
