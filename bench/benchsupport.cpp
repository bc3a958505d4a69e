/*
 * Helpers shared by the benchmark figures: console output, memory peak read from Linux process
 * files, an exit-on-failure check, medians, and timed statement runs. alternate() takes turns over
 * which side runs first, and printTime and printRate print a core-against-baseline line.
 * ScratchSet creates a throwaway account set named prefix_pid, connects to it as user 1, and
 * removes and drops it, with any extra databases, on destruction.
 */
#include "benchsupport.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "startup/catalogue.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlRecord>
#include <algorithm>
#include <ctime>

namespace varelo::bench {

QString backendName(const ServerInfo &server)
{
    return server.backend == Backend::Sqlite ? QStringLiteral("sqlite")
                                             : QStringLiteral("postgresql");
}

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// VmHWM is the resident peak in kB, so "VmHWM:   204800 kB" gives 200.0 MiB. Returns 0 where the
// file cannot be read or has no such line.
double peakMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Writing 5 to clear_refs resets the resident peak on Linux, so the next peakMiB measures from
// here. Nothing happens when the file cannot be opened.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Exits with status 2 on failure, printing `what` with the message and detail.
void must(const Result &r, const QString &what)
{
    if (!r) {
        out() << "FAILED " << what << ": " << r.message << ' ' << r.detail << Qt::endl;
        ::exit(2);
    }
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The copy is sorted and the upper middle taken: {1,2,3,4} gives 3. An empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Each statement runs in its own transaction. A failure ends the process, naming the statement.
void exec(TDM &dm, const QString &s, const QVariantList &v)
{
    must(runTransaction(
             dm.conn(), [&] { sql::execute(dm.conn(), s, v); }, "bench"),
         s);
}

// Reads every column of every row so all values are fetched and converted, and returns the row
// count.
qint64 readAll(Connection &c, const Statement &st)
{
    QSqlQuery q = sql::select(c, st.sql, st.values);
    const int cols = q.record().count();
    qint64 n = 0;
    while (q.next()) {
        for (int i = 0; i < cols; ++i)
            q.value(i);
        ++n;
    }
    return n;
}

QString queryPlan(Connection &c, const Statement &st, int maxLines)
{
    QStringList lines;
    if (c.dialect().isPostgres()) {
        // The server does not prepare EXPLAIN: the values go in as literals.
        QString text = st.sql;
        for (const QVariant &v : st.values) {
            QString lit;
            if (v.typeId() == QMetaType::QDate)
                lit = QLatin1Char('\'') + v.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
            else if (v.typeId() == QMetaType::QString)
                lit = QLatin1Char('\'') + v.toString().replace('\'', "''") + QLatin1Char('\'');
            else
                lit = v.toString();
            // Each pass replaces the first remaining '?', so values fill the placeholders in
            // order.
            text.replace(text.indexOf(QLatin1Char('?')), 1, lit);
        }
        QSqlQuery q(c.db());
        q.exec(QStringLiteral("explain ") + text);
        while (q.next())
            lines << q.value(0).toString().simplified();
        // the server's plans run long
        lines = lines.mid(0, maxLines);
    } else {
        QSqlQuery q = sql::select(c, QStringLiteral("explain query plan ") + st.sql, st.values);
        while (q.next())
            lines << q.value(3).toString().simplified();
    }
    return lines.join(QStringLiteral(" | "));
}

double statementsMs(Connection &c, const QStringList &statements)
{
    QElapsedTimer t;
    t.start();
    {
        Transaction tx(c);
        for (const QString &s : statements)
            sql::execute(c, s);
        tx.commit();
    }
    return t.nsecsElapsed() / 1e6;
}

// Even rounds run the baseline first, odd rounds the core first, so warm caches do not favour one
// side.
void alternate(int round, const std::function<void()> &base, const std::function<void()> &core)
{
    if (round % 2 == 0) {
        base();
        core();
    } else {
        core();
        base();
    }
}

void printTime(const QString &backend, const QString &name, double coreMs, double baseMs,
               bool withPeak)
{
    out() << backend << ' ' << name
          << QStringLiteral(": core %1ms baseline %2ms ratio=%3")
                 .arg(coreMs, 0, 'f', 1)
                 .arg(baseMs, 0, 'f', 1)
                 .arg(baseMs > 0 ? coreMs / baseMs : 0, 0, 'f', 2);
    if (withPeak)
        out() << QStringLiteral(" peak=%1MiB").arg(peakMiB(), 0, 'f', 1);
    out() << Qt::endl;
}

void printRate(const QString &backend, const QString &name, double coreRate, double baseRate,
               bool withPeak)
{
    out() << backend << ' ' << name
          << QStringLiteral(": core %1lines/s baseline %2lines/s ratio=%3")
                 .arg(coreRate, 0, 'f', 0)
                 .arg(baseRate, 0, 'f', 0)
                 .arg(coreRate > 0 ? baseRate / coreRate : 0, 0, 'f', 2);
    if (withPeak)
        out() << QStringLiteral(" peak=%1MiB").arg(peakMiB(), 0, 'f', 1);
    out() << Qt::endl;
}

ScratchSet::ScratchSet(const ServerInfo &server, const QString &prefix)
{
    QString error;
    m_master = Catalogue::openMaster(server, &error);
    if (!m_master) {
        out() << "cannot open master: " << error << Qt::endl;
        ::exit(2);
    }
    m_db = QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid());
    AccountSetRow row;
    row.dbName = row.no = row.name = m_db;
    must(Catalogue(*m_master).create(row), QStringLiteral("create account set"));
    m_dm = TDM::connect(server, m_db, &error);
    if (!m_dm) {
        out() << error << Qt::endl;
        ::exit(2);
    }
    m_dm->setUser({1, QStringLiteral("管理员"), 1});
}

ScratchSet::~ScratchSet()
{
    // The set's own connection is closed first, before its database is dropped.
    m_dm.reset();
    Catalogue cat(*m_master);
    for (const QString &db : std::as_const(m_extra) + QStringList{m_db}) {
        cat.remove(db);
        cat.dropDatabase(db);
    }
}

} // namespace varelo::bench
