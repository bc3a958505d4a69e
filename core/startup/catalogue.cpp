#include "catalogue.h"

#include "data/log.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "sessions/setsessions.h"
#include "util/stoppoint.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace varelo {

namespace {

const QString kKind = QStringLiteral("进销存");
// The kind of a catalogue row while its set is being built: never listed, and a row of this
// kind that no running build holds names what a stopped build left.
const QString kBuildingKind = QStringLiteral("建立中");

// Portable forms of the master tables; the layout tables match those of an account set.
const char *const kMasterTables[] = {
    "create table if not exists Varelo帐套表 (帐套编号 varchar(20) primary key, "
    "帐套名称 varchar(30), 数据库名称 varchar(30), 帐套类型 varchar(10), "
    "默认帐套 smallint default 0)",
    // one catalogue row per database, also when two workstations create at the same moment
    "create unique index if not exists ux_Varelo帐套表_数据库名称 on Varelo帐套表 (数据库名称)",
    "create table if not exists 数据备份表 ({{ID}}, 备份日期 {{DATETIME}} not null, "
    "路径 varchar(255), 备注 varchar(50), 数据库 varchar(50), 还原密码 varchar(255))",
    "create table if not exists FormInfo ({{ID}}, formname varchar(50), \"left\" integer, "
    "\"top\" integer, \"width\" integer, \"height\" integer)",
    "create table if not exists 表格宽度 ({{ID}}, 名称 varchar(30), "
    "列数 integer not null default 0, 列宽 varchar(200))",
    "create table if not exists 表格显示 ({{ID}}, 表名 varchar(30), 字段 varchar(50), "
    "显示名称 varchar(50), 显示 smallint not null default 1)",
};

QString quotedIdentifier(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// A new account set is built under its name with this suffix and renamed when complete, so a
// creation killed half-way never leaves a database under the real name.
const QString kBuildingSuffix = QStringLiteral("__varelo_building");

// Connection::open maps this name to the master database, so no account set may carry it; nor
// may a name that a creation in progress uses.
bool isReservedName(const QString &dbName)
{
    return dbName.compare(QLatin1String(kMasterDatabase), Qt::CaseInsensitive) == 0 ||
           dbName.compare(QLatin1String("varelo_master"), Qt::CaseInsensitive) == 0 ||
           dbName.endsWith(kBuildingSuffix, Qt::CaseInsensitive);
}

} // namespace

// Only one program builds or removes a set under a name at a time. Embedded: the set's own
// lock file (so also nobody may have it open); server: an advisory lock in the master database.
class Catalogue::NameClaim
{
public:
    NameClaim(Connection &master, const QString &dbName)
        : m_master(master)
        , m_key(QStringLiteral("varelo-set:") + dbName)
    {
        if (master.backend() == Backend::Sqlite) {
            m_file = std::make_unique<ExclusiveUse>(master.server(), dbName,
                                                    QStringLiteral("建立或删除帐套"));
            m_ok = bool(*m_file);
            return;
        }
        // A program that was just killed holds it until the server notices: wait a little.
        QDeadlineTimer deadline(10000);
        for (;;) {
            runGuarded(
                [&] {
                    m_ok = sql::scalar(m_master,
                                       QStringLiteral("select pg_try_advisory_lock(hashtext(?))"),
                                       {m_key})
                               .toBool();
                },
                QString());
            if (m_ok || deadline.hasExpired())
                break;
            QThread::msleep(100);
        }
    }
    ~NameClaim()
    {
        if (m_ok && !m_file) {
            runGuarded(
                [&] {
                    sql::scalar(m_master, QStringLiteral("select pg_advisory_unlock(hashtext(?))"),
                                {m_key});
                },
                QString());
        }
    }
    explicit operator bool() const { return m_ok; }

private:
    Connection &m_master;
    QString m_key;
    std::unique_ptr<ExclusiveUse> m_file;
    bool m_ok = false;
};

Catalogue::Catalogue(Connection &master)
    : m_master(master)
{
}

std::unique_ptr<Connection> Catalogue::openMaster(const ServerInfo &server, QString *error)
{
    const QString master = QLatin1String(kMasterDatabase);
    QString err;
    std::unique_ptr<Connection> conn;
    if (server.backend == Backend::Sqlite) {
        conn = Connection::open(server, master, &err, Connection::Mode::CreateIfMissing);
    } else {
        conn = Connection::open(server, master, &err);
        if (!conn) {
            // The master database may be missing on a fresh server: create it through the
            // maintenance database with the same login, then try again.
            if (auto admin = Connection::open(server, QStringLiteral("postgres"))) {
                QSqlQuery q(admin->db());
                q.prepare(QStringLiteral("select 1 from pg_database where datname = ?"));
                q.addBindValue(QStringLiteral("varelo_master"));
                if (q.exec() && !q.next()) {
                    q.finish();
                    // may fail when another workstation created it meanwhile; the reopen decides
                    q.exec(QStringLiteral("create database varelo_master"));
                }
                q.finish();
                admin.reset();
                conn = Connection::open(server, master, &err);
            }
        }
    }
    if (!conn) {
        if (error)
            *error = err;
        return nullptr;
    }
    Catalogue catalogue(*conn);
    const Result r = catalogue.ensureTables();
    if (!r) {
        if (error)
            *error = r.message + QLatin1Char(' ') + r.detail;
        return nullptr;
    }
    return conn;
}

Result Catalogue::ensureTables()
{
    Result r;
    // Several workstations (or test processes) may race to create the tables on a fresh
    // server; "if not exists" can still collide there, a later attempt sees the tables.
    for (int attempt = 0; attempt < 5; ++attempt) {
        r = runTransaction(
            m_master,
            [this] {
                for (const char *s : kMasterTables)
                    execStatementText(m_master, m_master.dialect().expandScript(QString::fromUtf8(s)));
            },
            QStringLiteral("创建主帐套表出现错误！"));
        if (r)
            return r;
        QThread::msleep(50 * (attempt + 1));
    }
    return r;
}

QList<AccountSetRow> Catalogue::list()
{
    QList<AccountSetRow> out;
    const Result r = runGuarded(
        [&] {
            QSqlQuery q =
                sql::select(m_master,
                            QStringLiteral("select 帐套编号,帐套名称,数据库名称,帐套类型,默认帐套 "
                                           "from Varelo帐套表 where 帐套类型=? "
                                           "order by 帐套编号"),
                            {kKind});
            while (q.next()) {
                AccountSetRow row;
                row.no = q.value(0).toString();
                row.name = q.value(1).toString();
                row.dbName = q.value(2).toString();
                row.kind = q.value(3).toString();
                row.isDefault = q.value(4).toInt() != 0;
                out.append(row);
            }
        },
        QString());
    if (!r)
        out.clear();
    return out;
}

bool Catalogue::databaseNameTaken(const QString &dbName)
{
    bool taken = false;
    runGuarded(
        [&] {
            taken = sql::exists(m_master,
                                QStringLiteral("select 1 from Varelo帐套表 where 数据库名称=? and "
                                               "coalesce(帐套类型,'')<>?"),
                                {dbName, kBuildingKind});
        },
        QString());
    return taken;
}

bool Catalogue::isValidDatabaseName(const QString &dbName)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"));
    return re.match(dbName).hasMatch();
}

Result Catalogue::createDatabase(const QString &dbName)
{
    if (!isValidDatabaseName(dbName) || isReservedName(dbName))
        return Result::failure(
            QStringLiteral("数据库名称须以字母开头，只能使用字母、数字和下划线，最多30个字符！"));
    return createDatabaseUnchecked(dbName);
}

Result Catalogue::createDatabaseUnchecked(const QString &dbName)
{
    if (m_master.backend() == Backend::Sqlite) {
        const QString path = sqliteFilePath(m_master.server(), dbName);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // NewOnly: an existing file is refused, never opened or truncated
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return Result::failure(
                QString(), QStringLiteral("cannot create %1: %2").arg(path, f.errorString()));
        f.close();
        return Result::success();
    }
    // CREATE DATABASE cannot run inside a transaction: use a connection of its own.
    QString err;
    auto admin = Connection::open(m_master.server(), QLatin1String(kMasterDatabase), &err);
    if (!admin)
        return Result::failure(QString(), err);
    QSqlQuery q(admin->db());
    if (!q.exec(QStringLiteral("create database ") + quotedIdentifier(dbName)))
        return Result::failure(QString(), q.lastError().text());
    return Result::success();
}

Result Catalogue::dropDatabase(const QString &dbName)
{
    if (!isValidDatabaseName(dbName) || isReservedName(dbName))
        return Result::failure(
            QStringLiteral("数据库名称须以字母开头，只能使用字母、数字和下划线，最多30个字符！"));
    return dropDatabaseUnchecked(dbName);
}

bool Catalogue::databaseExists(const QString &dbName)
{
    if (m_master.backend() == Backend::Sqlite)
        return QFileInfo::exists(sqliteFilePath(m_master.server(), dbName));
    bool exists = false;
    runGuarded(
        [&] {
            exists = sql::exists(
                m_master, QStringLiteral("select 1 from pg_database where datname=?"), {dbName});
        },
        QString());
    return exists;
}

// A database under the name that no catalogue row names and that holds no table: what a
// creation killed before it had any table left behind. Anything else is kept.
bool Catalogue::isEmptyLeftover(const QString &dbName)
{
    if (!databaseExists(dbName))
        return false;
    auto conn = Connection::open(m_master.server(), dbName);
    if (!conn)
        return false;
    return conn->db().tables(QSql::Tables).isEmpty() && conn->db().tables(QSql::Views).isEmpty();
}

Result Catalogue::renameDatabase(const QString &from, const QString &to)
{
    if (m_master.backend() == Backend::Sqlite) {
        const QString source = sqliteFilePath(m_master.server(), from);
        const QString target = sqliteFilePath(m_master.server(), to);
        // The connection was closed, so the journal files are gone; any left move along.
        for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (QFileInfo::exists(source + suffix))
                QFile::rename(source + suffix, target + suffix);
        }
        if (!QFile::rename(source, target))
            return Result::failure(QString(),
                                   QStringLiteral("cannot rename %1 to %2").arg(source, target));
        return Result::success();
    }
    QString err;
    auto admin = Connection::open(m_master.server(), QLatin1String(kMasterDatabase), &err);
    if (!admin)
        return Result::failure(QString(), err);
    QSqlQuery q(admin->db());
    // the server may still be closing the session that built the database
    for (int attempt = 0;; ++attempt) {
        if (q.exec(QStringLiteral("alter database %1 rename to %2")
                       .arg(quotedIdentifier(from), quotedIdentifier(to))))
            return Result::success();
        if (attempt >= 50)
            return Result::failure(QString(), q.lastError().text());
        QThread::msleep(100);
    }
}

Result Catalogue::dropDatabaseUnchecked(const QString &dbName)
{
    if (m_master.backend() == Backend::Sqlite) {
        const QString path = sqliteFilePath(m_master.server(), dbName);
        QString failed;
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")}) {
            if (QFileInfo::exists(path + suffix) && !QFile::remove(path + suffix))
                failed += path + suffix + QLatin1Char(' ');
        }
        if (!failed.isEmpty())
            return Result::failure(QString(), QStringLiteral("cannot remove ") + failed);
        return Result::success();
    }
    QString err;
    auto admin = Connection::open(m_master.server(), QLatin1String(kMasterDatabase), &err);
    if (!admin)
        return Result::failure(QString(), err);
    QSqlQuery q(admin->db());
    // the server waits a few seconds for sessions that are still closing
    if (!q.exec(QStringLiteral("drop database if exists ") + quotedIdentifier(dbName)))
        return Result::failure(QString(), q.lastError().text());
    return Result::success();
}

bool Catalogue::numberTaken(const QString &no)
{
    bool taken = false;
    runGuarded(
        [&] {
            taken = sql::exists(
                m_master,
                QStringLiteral(
                    "select 1 from Varelo帐套表 where 帐套编号=? and coalesce(帐套类型,'')<>?"),
                {no, kBuildingKind});
        },
        QString());
    return taken;
}

QString Catalogue::numberTakenMessage(const QString &no)
{
    return QStringLiteral("帐套编号") + no + QStringLiteral("已经存在！请重新输入。");
}

Result Catalogue::create(const AccountSetRow &row, const ProgressFn &progress)
{
    if (row.no.isEmpty())
        return Result::failure(QStringLiteral("帐套编号不能为空！"));
    if (row.name.isEmpty())
        return Result::failure(QStringLiteral("帐套名称不能为空！"));
    if (row.dbName.isEmpty())
        return Result::failure(QStringLiteral("数据库名称不能为空！"));
    if (!isValidDatabaseName(row.dbName))
        return Result::failure(
            QStringLiteral("数据库名称须以字母开头，只能使用字母、数字和下划线，最多30个字符！"));
    if (isReservedName(row.dbName) || databaseNameTaken(row.dbName))
        return Result::failure(row.dbName + QStringLiteral("已经存在！请重新输入。"));
    if (numberTaken(row.no))
        return Result::failure(numberTakenMessage(row.no));

    const QString failMsg = row.dbName + QStringLiteral("保存失败！");
    const int total = 16; // database, 10 script steps, seeds, 3 templates, catalogue row
    int done = 0;
    auto step = [&](const QString &text) {
        if (progress)
            progress(++done, total, text);
    };
    QString scriptError;
    const QString script = readCreationScript(&scriptError);
    if (!scriptError.isEmpty()) {
        qCWarning(lcDb).noquote() << "account set" << row.dbName << "not created:" << scriptError;
        return Result::failure(failMsg, scriptError);
    }

    BuildOptions options;
    options.replaceEmptyDatabase = true;
    const Result built = build(
        row,
        [&](Connection &conn) {
            step(QStringLiteral("创建数据库"));
            int scriptSteps = 0;
            const Result r = runTransaction(
                conn,
                [&] {
                    execCreationScript(conn, script, [&](int batch, int batches, const QString &) {
                        const int reached = batches > 0 ? batch * 10 / batches : 10;
                        while (scriptSteps < reached) {
                            ++scriptSteps;
                            step(QStringLiteral("创建数据表"));
                        }
                    });
                    seedAccountSet(conn);
                    step(QStringLiteral("写入初始数据"));
                    loadTemplates(conn, [&] { step(QStringLiteral("导入模板")); });
                },
                failMsg);
            return r;
        },
        options);
    if (!built) {
        if (built.message.isEmpty() || built.message == failMsg) {
            qCWarning(lcDb).noquote() << "account set" << row.dbName << "not created:" << built.detail;
            return Result::failure(failMsg, built.detail);
        }
        return built; // refused before anything was made
    }
    step(QStringLiteral("保存帐套"));
    return Result::success(row.dbName + QStringLiteral("保存成功!"));
}

Result Catalogue::build(const AccountSetRow &row, const std::function<Result(Connection &)> &fill,
                        const BuildOptions &options)
{
    const QString building = row.dbName + kBuildingSuffix;
    // Only one program builds under a name; a name nobody holds with a row still marked as
    // building was left by a run that was stopped.
    NameClaim claim(m_master, row.dbName);
    if (!claim)
        return Result::failure(
            QStringLiteral("帐套%1正在由其他工作站建立或使用，请稍后再试。").arg(row.dbName));
    Result leftovers = clearLeftoverOf(row.dbName);
    if (!leftovers)
        return leftovers;
    // A row being built under the same number by a run that was stopped is left over too.
    QString numberHolder;
    runGuarded(
        [&] {
            numberHolder =
                sql::scalar(m_master,
                            QStringLiteral("select 数据库名称 from Varelo帐套表 where 帐套编号=? "
                                           "and 帐套类型=?"),
                            {row.no, kBuildingKind})
                    .toString();
        },
        QString());
    if (!numberHolder.isEmpty() && numberHolder != row.dbName) {
        NameClaim other(m_master, numberHolder);
        if (!other)
            return Result::failure(numberTakenMessage(row.no));
        if (Result r = clearLeftoverOf(numberHolder); !r)
            return r;
    }
    if (isEmptyLeftover(row.dbName) && options.replaceEmptyDatabase) {
        if (Result dropped = dropDatabaseUnchecked(row.dbName); !dropped)
            return Result::failure(QString(), dropped.detail);
    }
    // a database with data that has no catalogue row is never overwritten
    if (databaseExists(row.dbName))
        return Result::failure(QString(),
                               QStringLiteral("database %1 exists without a catalogue row")
                                   .arg(row.dbName));

    // Registered first, as being built: a stopped run leaves a row that says what it left.
    const Result registered = runTransaction(
        m_master,
        [&] {
            sql::execute(m_master,
                         QStringLiteral("insert into Varelo帐套表(帐套编号,帐套名称,数据库名称,"
                                        "帐套类型,默认帐套) values(?,?,?,?,?)"),
                         {row.no, row.name, row.dbName, kBuildingKind, 0});
        },
        QString());
    if (!registered) {
        if (numberTaken(row.no))
            return Result::failure(numberTakenMessage(row.no));
        if (databaseNameTaken(row.dbName))
            return Result::failure(row.dbName + QStringLiteral("已经存在！请重新输入。"));
        return Result::failure(QString(), registered.detail);
    }
    stopPoint("build-registered");

    QString detail;
    bool renamed = false;
    const Result created = createDatabaseUnchecked(building);
    if (!created) {
        detail = created.detail;
    } else {
        {
            QString err;
            auto conn = Connection::open(m_master.server(), building, &err);
            if (!conn) {
                detail = err;
            } else {
                const Result filled = fill(*conn);
                if (!filled)
                    detail = filled.detail.isEmpty() ? filled.message : filled.detail;
            }
        } // closed before the rename
        if (detail.isEmpty()) {
            stopPoint("build-filled");
            const Result r = renameDatabase(building, row.dbName);
            renamed = r.ok;
            if (!r)
                detail = r.detail;
        }
        if (detail.isEmpty()) {
            stopPoint("build-renamed");
            const Result done = runTransaction(
                m_master,
                [&] {
                    sql::execute(m_master,
                                 QStringLiteral("update Varelo帐套表 set 帐套类型=? where "
                                                "数据库名称=? and 帐套类型=?"),
                                 {kKind, row.dbName, kBuildingKind});
                },
                QString());
            if (!done)
                detail = done.detail;
        }
    }
    if (detail.isEmpty())
        return Result::success();
    // Everything this run made goes again: the databases first, the row that names them last.
    for (const QString &db : {building, renamed ? row.dbName : QString()}) {
        if (db.isEmpty())
            continue;
        if (const Result dropped = dropDatabaseUnchecked(db); !dropped)
            detail += QStringLiteral("; drop: ") + dropped.detail;
    }
    runTransaction(
        m_master,
        [&] {
            sql::execute(m_master,
                         QStringLiteral("delete from Varelo帐套表 where 数据库名称=? and 帐套类型=?"),
                         {row.dbName, kBuildingKind});
        },
        QString());
    return Result::failure(QString(), detail);
}

// Under the name's claim (held by the caller): removes what a stopped build left under `dbName` (its row still
// marked as building, the database under the building name or already renamed).
Result Catalogue::clearLeftoverOf(const QString &dbName)
{
    bool leftRow = false;
    const Result read = runGuarded(
        [&] {
            leftRow = sql::exists(
                m_master,
                QStringLiteral("select 1 from Varelo帐套表 where 数据库名称=? and 帐套类型=?"),
                {dbName, kBuildingKind});
        },
        QStringLiteral("读取帐套表出现错误！"));
    if (!read)
        return read;
    if (databaseExists(dbName + kBuildingSuffix)) {
        if (const Result r = dropDatabaseUnchecked(dbName + kBuildingSuffix); !r)
            return Result::failure(QString(), r.detail);
    }
    if (!leftRow)
        return Result::success();
    if (const Result r = dropDatabaseUnchecked(dbName); !r)
        return Result::failure(QString(), r.detail);
    return runTransaction(
        m_master,
        [&] {
            sql::execute(m_master,
                         QStringLiteral("delete from Varelo帐套表 where 数据库名称=? and 帐套类型=?"),
                         {dbName, kBuildingKind});
        },
        QStringLiteral("删除帐套出现错误！"));
}

Result Catalogue::modify(const QString &dbName, const QString &no, const QString &name)
{
    if (no.isEmpty())
        return Result::failure(QStringLiteral("帐套编号不能为空！"));
    if (name.isEmpty())
        return Result::failure(QStringLiteral("帐套名称不能为空！"));
    return runTransaction(
        m_master,
        [&] {
            const int n =
                sql::execute(m_master,
                             QStringLiteral("update Varelo帐套表 set 帐套编号=?,帐套名称=? "
                                            "where 数据库名称=?"),
                             {no, name, dbName});
            if (n == 0)
                throw Refusal(QStringLiteral("没有选择帐套！"));
        },
        dbName + QStringLiteral("保存失败！"));
}

Result Catalogue::remove(const QString &dbName)
{
    return runTransaction(
        m_master,
        [&] {
            sql::execute(m_master, QStringLiteral("delete from Varelo帐套表 where 数据库名称=?"),
                         {dbName});
        },
        QStringLiteral("删除帐套出现错误！"));
}

Result Catalogue::deleteAccountSet(const QString &dbName)
{
    Result r;
    {
        // Nobody may have the set open, nor be building it.
        NameClaim claim(m_master, dbName);
        if (!claim)
            return Result::failure(
                QStringLiteral("帐套%1正在由其他工作站使用或建立，不能删除！").arg(dbName));
        r = removeUnderClaim(dbName);
    }
    if (r && m_master.backend() == Backend::Sqlite)
        removeSessionFiles(m_master.server(), dbName);
    return r;
}

Result Catalogue::removeUnderClaim(const QString &dbName)
{
    const QString failMsg = QStringLiteral("删除帐套出现错误！");
    try {
        // The row goes in the same transaction as the drop: a failed drop keeps the row, and a
        // run stopped after the drop is finished by the next one (the drop tolerates a missing
        // database). A set whose building was stopped is removed with what it left.
        Transaction tx(m_master);
        QSqlQuery q = sql::select(m_master,
                                  QStringLiteral("select 帐套名称,默认帐套,帐套类型 from Varelo帐套表 "
                                                 "where 数据库名称=? and 帐套类型 in (?,?)"),
                                  {dbName, kKind, kBuildingKind});
        if (!q.next())
            return Result::failure(QStringLiteral("没有这个帐套：") + dbName);
        const QString name = q.value(0).toString();
        if (q.value(1).toInt() != 0)
            return Result::failure(name + QStringLiteral("是默认帐套，不能删除！"));
        const bool leftover = q.value(2).toString() == kBuildingKind;
        q.finish();
        sql::execute(m_master, QStringLiteral("delete from Varelo帐套表 where 数据库名称=?"),
                     {dbName});
        if (leftover) {
            if (const Result dropped = dropDatabaseUnchecked(dbName + kBuildingSuffix); !dropped)
                return Result::failure(failMsg, dropped.detail);
        }
        const Result dropped = dropDatabase(dbName);
        if (!dropped)
            return Result::failure(failMsg, dropped.detail);
        tx.commit();
        return Result::success(name + QStringLiteral("帐套已删除！"));
    } catch (const SqlError &e) {
        return Result::failure(failureMessage(e.error(), failMsg), e.text());
    }
}

Result Catalogue::makeDefault(const QString &dbName)
{
    QString setName;
    Result r = runTransaction(
        m_master,
        [&] {
            QSqlQuery q = sql::select(m_master,
                                      QStringLiteral("select 帐套名称,默认帐套 from Varelo帐套表 "
                                                     "where 数据库名称=?"),
                                      {dbName});
            if (!q.next())
                throw Refusal(QStringLiteral("没有选择帐套！"));
            setName = q.value(0).toString();
            if (q.value(1).toInt() != 0)
                throw Refusal(setName + QStringLiteral("已是默认帐套！"));
            q.finish();
            sql::execute(m_master,
                         QStringLiteral("update Varelo帐套表 set 默认帐套=1 where 数据库名称=?"),
                         {dbName});
            sql::execute(m_master,
                         QStringLiteral("update Varelo帐套表 set 默认帐套=0 where 数据库名称<>?"),
                         {dbName});
        },
        QString()); // a database error rolls back without a message of its own
    if (r)
        r.message = setName + QStringLiteral("已设为默认帐套！");
    return r;
}

} // namespace varelo
