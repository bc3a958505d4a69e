#pragma once

// What every figure of varelo-bench uses: the output, memory peaks, failing hard, the scratch
// account set and the alternating order of the core and baseline runs.

#include "data/result.h"
#include "data/serverinfo.h"
#include "framework/statement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariantList>
#include <functional>
#include <memory>

namespace varelo {
class Connection;
class TDM;
} // namespace varelo

namespace varelo::bench {

// "sqlite" or "postgresql", the first word of each figure.
QString backendName(const ServerInfo &server);
// Standard output, shared by every figure.
QTextStream &out();
// Peak resident memory since the last reset, in MiB.
double peakMiB();
void resetPeak();
// A failed step ends the bench with exit code 2.
void must(const Result &r, const QString &what);
// CPU time of the calling thread, in ms: what a figure costs apart from the machine's load.
double threadCpuMs();

double median(QList<double> v);
// Runs one statement in its own transaction (must succeed).
void exec(TDM &dm, const QString &s, const QVariantList &v = {});
// Runs the statements in one committed transaction (the bare work of a baseline); the time taken
// in milliseconds.
double statementsMs(Connection &c, const QStringList &statements);
// Runs the two sides of a round in turn, the baseline first in even rounds, so that neither
// always finds the caches the other warmed.
void alternate(int round, const std::function<void()> &base, const std::function<void()> &core);
// Reads every row and value of a statement forward only; the number of rows.
qint64 readAll(Connection &c, const Statement &st);
// How the engine runs a statement: its plan lines, to show the indexes used (PostgreSQL's first
// `maxLines`, all when negative).
QString queryPlan(Connection &c, const Statement &st, int maxLines = -1);
// "<backend> <name>: core …ms baseline …ms ratio=…" and the memory peak unless left out.
void printTime(const QString &backend, const QString &name, double coreMs, double baseMs,
               bool withPeak = true);
// "<backend> <name>: core …lines/s baseline …lines/s ratio=…" (baseline over core) and the
// memory peak unless left out.
void printRate(const QString &backend, const QString &name, double coreRate, double baseRate,
               bool withPeak = true);

// A throwaway account set named <prefix>_<pid>, the administrator logged in; dropped with its
// database (and those added by alsoDrop) when done.
class ScratchSet
{
public:
    ScratchSet(const ServerInfo &server, const QString &prefix);
    ~ScratchSet();
    ScratchSet(const ScratchSet &) = delete;
    ScratchSet &operator=(const ScratchSet &) = delete;

    TDM &dm() { return *m_dm; }
    TDM &operator*() { return *m_dm; }
    TDM *operator->() { return m_dm.get(); }
    Connection &master() { return *m_master; }
    const QString &name() const { return m_db; }
    void alsoDrop(const QString &db) { m_extra << db; }

private:
    std::unique_ptr<Connection> m_master;
    std::unique_ptr<TDM> m_dm;
    QString m_db;
    QStringList m_extra;
};

} // namespace varelo::bench
