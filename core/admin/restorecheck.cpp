/*
 * Checks a restored account set before it may replace the live one, and compares a backup's
 * structure with what the creation script builds. verifyRestoredSet runs row-count checks and the
 * stock books check on an opened copy. sqliteSchemaDifference compares the sqlite_master of a file
 * with a reference schema; that schema is built once per process in a temporary directory from
 * db/db.sql and cached under a mutex. archiveDataList reads the `pg_restore -l` listing against
 * the catalogue of a scratch database and keeps only the data entries, in the scratch tables'
 * order. Schema objects are compared as one-line strings, so only a difference in blanks is
 * ignored.
 */
#include "restorecheck.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventory/bookscheck.h"
#include "startup/catalogue.h"
#include "util/paths.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace varelo {

namespace {

// One object of an SQLite schema, its statement with the blanks folded.
QStringList sqliteObjects(QSqlDatabase db)
{
    // Every run of blanks becomes one space, so the same statement with other line breaks or
    // indentation still compares equal.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList out;
    QSqlQuery q(db);
    // A failed read returns this one line as the only "object", so the comparison reports it as
    // foreign and every reference object as missing.
    if (!q.exec(QStringLiteral("select type, name, tbl_name, sql from sqlite_master")))
        return {QStringLiteral("cannot read the schema: ") + q.lastError().text()};
    while (q.next()) {
        const QString name = q.value(1).toString();
        // the engine's own statistics and counters, never code
        if (name.startsWith(QLatin1String("sqlite_stat")) ||
            name == QLatin1String("sqlite_sequence"))
            continue;
        // Each object becomes e.g. "table 参数表 on 参数表: create table ..."; objects with no SQL text
        // end in an empty statement.
        out << QStringLiteral("%1 %2 on %3: %4")
                   .arg(q.value(0).toString(), name, q.value(2).toString(),
                        q.value(3).toString().replace(blanks, QStringLiteral(" ")).trimmed());
    }
    // Sorting makes the text independent of sqlite_master order, and the difference lines below
    // follow this sorted order.
    out.sort();
    return out;
}

// The schema a new account set has: the creation script, then what opening the set adds.
QStringList referenceSqliteSchema(QString *error)
{
    // The cache is a function-level static shared by all callers, so the mutex serialises both the
    // first build and later reads; a failed build leaves it empty and the next call tries again.
    static QMutex mutex;
    static QStringList cached;
    QMutexLocker lock(&mutex);
    if (!cached.isEmpty())
        return cached;
    // The temporary directory and its database are removed when this function returns; only the
    // string list survives in the cache.
    QTemporaryDir dir;
    QFile script(sharePath(QStringLiteral("db/db.sql")));
    if (!dir.isValid() || !script.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the creation script");
        return {};
    }
    const ServerInfo server = ServerInfo::embedded(dir.path());
    {
        auto conn = Connection::open(server, QStringLiteral("reference"), error,
                                     Connection::Mode::CreateIfMissing);
        if (!conn)
            return {};
        const Result r = runCreationScript(*conn, QString::fromUtf8(script.readAll()));
        if (!r) {
            *error = r.detail;
            return {};
        }
    }
    auto dm = TDM::connect(server, QStringLiteral("reference"), error);
    if (!dm)
        return {};
    // The schema is read only after the data module has opened the set, so it includes what
    // opening adds, not just the script's objects.
    cached = sqliteObjects(dm->conn().db());
    return cached;
}

// Returns the first column of every row; a failing query throws SqlError, which archiveDataList
// catches.
QStringList column(Connection &conn, const QString &text)
{
    QStringList out;
    QSqlQuery q = sql::select(conn, text);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

// The checks run in order and the first that fails sets `why` and stops the rest; 企业信息表 must hold
// exactly one row, the other tables at least one. *company is written only when everything passes.
Result verifyRestoredSet(TDM &dm, QString *company)
{
    const QString failed = QStringLiteral("数据恢复失败！");
    QString why;
    const Result r = runGuarded(
        [&] {
            Connection &c = dm.conn();
            if (sql::scalar(c, QStringLiteral("select count(*) from 企业信息表")).toInt() != 1)
                why = QStringLiteral("the copy has no company row");
            else if (sql::scalar(c, QStringLiteral("select count(*) from 参数表")).toInt() < 1)
                why = QStringLiteral("the copy has no parameters");
            else if (sql::scalar(c, QStringLiteral("select count(*) from 用户表")).toInt() < 1)
                why = QStringLiteral("the copy has no operator");
            else if (const QString books = stockBooksDiscrepancy(dm); !books.isEmpty())
                why = QStringLiteral("the books of the copy do not add up: ") + books;
            else
                *company =
                    sql::scalar(c, QStringLiteral("select 公司名称 from 企业信息表")).toString();
        },
        failed);
    // A failed `r` means a query threw; a non-empty `why` means the copy was read but is not a
    // usable set. Both report under the same message.
    if (!r)
        return r;
    return why.isEmpty() ? Result::success() : Result::failure(failed, why);
}

QString sqliteSchemaDifference(const QString &file)
{
    QString error;
    const QStringList expected = referenceSqliteSchema(&error);
    if (expected.isEmpty())
        return QStringLiteral("no reference schema: ") + error;
    // The connection name comes from the argument's address, so two checks running at the same
    // time register different names.
    const QString name = QStringLiteral("varelo-schema-%1").arg(quintptr(&file));
    QStringList found;
    {
        // The handle lives in this block so it is destroyed before removeDatabase, which otherwise
        // finds the connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open())
            found = sqliteObjects(db);
        else
            found << QStringLiteral("cannot open: ") + db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // A table whose definition differs shows up twice: its text in the file as "not of an account
    // set" and the reference text as "missing".
    const QSet<QString> want(expected.begin(), expected.end());
    const QSet<QString> have(found.begin(), found.end());
    QStringList diff;
    for (const QString &o : found) {
        if (!want.contains(o))
            diff << QStringLiteral("not of an account set: ") + o;
    }
    for (const QString &o : expected) {
        if (!have.contains(o))
            diff << QStringLiteral("missing: ") + o;
    }
    return diff.join(QLatin1Char('\n'));
}

bool archiveDataList(const QString &listing, Connection &scratch, QString *list, QString *why)
{
    QStringList tables, kinds;
    QHash<QString, QSet<QString>> known; // kind of entry -> names it may carry
    try {
        // Ordering by oid follows creation order in the freshly built scratch database, and that
        // order is the order of the returned list.
        tables = column(scratch, QStringLiteral("select relname from pg_class where relkind='r' "
                                                "and relnamespace='public'::regnamespace "
                                                "order by oid"));
        const QStringList views = column(
            scratch, QStringLiteral("select viewname from pg_views where schemaname='public'"));
        const QStringList sequences = column(
            scratch,
            QStringLiteral("select sequencename from pg_sequences where schemaname='public'"));
        const QStringList indexes = column(
            scratch, QStringLiteral("select indexname from pg_indexes where schemaname='public'"));
        // Constraints are tagged "table constraint", the form a pg_restore listing gives them, so
        // tags from both sides compare directly.
        const QStringList constraints = column(
            scratch,
            QStringLiteral(
                "select t.relname || ' ' || c.conname from pg_constraint c "
                "join pg_class t on t.oid=c.conrelid where t.relnamespace='public'::regnamespace "
                "and c.contype in ('p','u','f')"));
        known[QStringLiteral("TABLE")] = QSet<QString>(tables.begin(), tables.end());
        // Data entries carry the table name and SEQUENCE SET entries the sequence name, so they
        // share the name sets of their objects; FK CONSTRAINT shares CONSTRAINT's set.
        known[QStringLiteral("TABLE DATA")] = known[QStringLiteral("TABLE")];
        known[QStringLiteral("VIEW")] = QSet<QString>(views.begin(), views.end());
        known[QStringLiteral("SEQUENCE")] = QSet<QString>(sequences.begin(), sequences.end());
        known[QStringLiteral("SEQUENCE SET")] = known[QStringLiteral("SEQUENCE")];
        known[QStringLiteral("INDEX")] = QSet<QString>(indexes.begin(), indexes.end());
        known[QStringLiteral("CONSTRAINT")] = QSet<QString>(constraints.begin(), constraints.end());
        known[QStringLiteral("FK CONSTRAINT")] = known[QStringLiteral("CONSTRAINT")];
    } catch (const SqlError &e) {
        *why = e.text();
        return false;
    }
    // two-word kinds first, so "TABLE DATA" is not read as a table named "DATA"
    kinds = {QStringLiteral("TABLE DATA"),    QStringLiteral("SEQUENCE SET"),
             QStringLiteral("FK CONSTRAINT"), QStringLiteral("TABLE"),
             QStringLiteral("SEQUENCE"),      QStringLiteral("VIEW"),
             QStringLiteral("INDEX"),         QStringLiteral("CONSTRAINT")};
    // A listing line reads like "215; 0 16385 TABLE DATA public 参数表 owner": the dump id, two
    // numbers, then the entry text captured here.
    static const QRegularExpression entry(QStringLiteral("^\\d+;\\s+\\d+\\s+\\d+\\s+(.*)$"));
    QHash<QString, QString> dataLines;
    for (const QString &raw : listing.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Lines starting with ';' are the listing's header comments.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch()) {
            *why = QStringLiteral("unreadable archive entry: ") + line;
            return false;
        }
        const QString rest = m.captured(1);
        QString kind;
        for (const QString &k : std::as_const(kinds)) {
            // A kind matches only when " public " follows it, so an object of any other schema
            // leaves `kind` empty and is refused.
            if (rest.startsWith(k + QStringLiteral(" public "))) {
                kind = k;
                break;
            }
        }
        // tag between the schema and the owner
        QStringList words = rest.mid(kind.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Fewer than three words leaves no tag between schema and owner, and such an entry is
        // refused.
        const bool shaped = !kind.isEmpty() && words.size() >= 3;
        const QString tag =
            shaped ? words.mid(1, words.size() - 2).join(QLatin1Char(' ')) : QString();
        if (!shaped || !known.value(kind).contains(tag)) {
            *why = QStringLiteral("the backup holds an object that is not part of an account "
                                  "set: ") +
                   rest;
            return false;
        }
        // A repeated data entry of the same table replaces the earlier one.
        if (kind == QLatin1String("TABLE DATA"))
            dataLines.insert(tag, line);
    }
    QStringList out;
    // The result follows the scratch table order rather than the archive's, and any table without
    // a data entry fails the whole check.
    for (const QString &t : std::as_const(tables)) {
        if (!dataLines.contains(t)) {
            *why = QStringLiteral("the backup has no data of table ") + t;
            return false;
        }
        out << dataLines.value(t);
    }
    *list = out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return true;
}

} // namespace varelo
