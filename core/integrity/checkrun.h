#pragma once

#include "integrity.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariantList>

#include <limits>

namespace varelo {

class TDM;
class Connection;
class RowScan;

// The state of one run of the proof, shared by the checks: the periods covered, the tolerance
// of the stored decimals, name look-ups and the differences of the current query.
class CheckRun
{
public:
    CheckRun(TDM &dm, const IntegrityOptions &options, const IntegrityDifferenceFn &sink,
             const IntegrityCancelFn &cancelled);

    TDM &dm() { return m_dm; }
    const IntegrityOptions &options() const { return m_options; }
    Connection &conn();
    double tolerance() const { return m_tolerance; }
    bool wholeSet() const { return m_options.year == 0; }
    int currentYear() const { return m_year; }
    int currentPeriod() const { return m_period; }
    // Whether the current period is among the periods covered.
    bool coversCurrent() const;
    bool covers(int year, int period) const;
    // The calendar periods in order (帐套信息表).
    const QList<QPair<int, int>> &periods() const { return m_periods; }

    // " and <alias>年度=? and <alias>期间=?" with its values, or nothing for the whole set.
    QString periodFilter(const QString &alias, QVariantList *values) const;

    // Runs a select and streams its rows to `row`, which may add differences; they reach the
    // sink once the rows are read (names are looked up then). Polls the cancel flag.
    void scan(const QString &sql, const QVariantList &values,
              const std::function<void(const QSqlQuery &)> &row);
    // Streams the rows of a large select to `row` without a value object per column (the
    // grouping the embedded engine would sort for is done by the caller); polls the cancel
    // flag. Differences added meanwhile reach the sink at publish().
    void read(const QString &sql, const QVariantList &values,
              const std::function<void(const RowScan &)> &row);
    void publish() { flush(); }
    void add(IntegrityDifference d);
    bool cancelled();
    void count(const QString &what, const QString &sql, const QVariantList &values = {});

    IntegrityReport &report() { return m_report; }

private:
    void flush();
    QPair<QString, QString> lookUp(const QString &table, const QString &codeColumn,
                                   const QString &nameColumn, const QVariant &id);

    TDM &m_dm;
    IntegrityOptions m_options;
    IntegrityDifferenceFn m_sink;
    IntegrityCancelFn m_cancelled;
    double m_tolerance = 0.005;
    int m_year = 0, m_period = 0;
    QList<QPair<int, int>> m_periods;
    QList<IntegrityDifference> m_pending;
    QHash<QString, QPair<QString, QString>> m_names;
    IntegrityReport m_report;
    bool m_stop = false;
};

// IDs summed by in the program: a NULL keeps a key of its own.
constexpr qint64 kNoId = std::numeric_limits<qint64>::min();
qint64 idAt(const RowScan &r, int column);
QVariant idValue(qint64 id);

// The checks, by area.
void checkSummaries(CheckRun &run);
void checkLedgerAgainstSummaries(CheckRun &run);
void checkPeriodOpenings(CheckRun &run);
void checkCurrentStock(CheckRun &run);
void checkOpeningStock(CheckRun &run);
void checkBillsAgainstLedger(CheckRun &run);
void checkOrphanLedgerRows(CheckRun &run);
void checkBillPeriods(CheckRun &run);
void checkBalances(CheckRun &run);
void checkMoneyRows(CheckRun &run);
void checkBillNumbers(CheckRun &run);
void checkLines(CheckRun &run);

} // namespace varelo
