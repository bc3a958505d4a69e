#pragma once

#include "creationscript.h"
#include "data/connection.h"
#include "data/result.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace varelo {

// One row of the master catalogue `Varelo帐套表`.
struct AccountSetRow
{
    QString no;     // 帐套编号
    QString name;   // 帐套名称
    QString dbName; // 数据库名称
    QString kind = QStringLiteral("进销存");
    bool isDefault = false;
};

// The master catalogue of a server and the account-set operations on it.
class Catalogue
{
public:
    explicit Catalogue(Connection &master);

    // Opens the server's master database, creating it (server) or its file (embedded) when
    // missing, and creates the catalogue tables when missing.
    static std::unique_ptr<Connection> openMaster(const ServerInfo &server, QString *error);
    // Creates the catalogue tables when they are missing ("创建主帐套表出现错误！" on failure).
    Result ensureTables();

    QList<AccountSetRow> list(); // rows of kind 进销存, catalogue order
    bool databaseNameTaken(const QString &dbName);
    bool numberTaken(const QString &no); // 帐套编号 in use
    // "帐套编号" + no + "已经存在！请重新输入。"
    static QString numberTakenMessage(const QString &no);

    // Checks, creates the database, runs the creation script, seeds, loads the templates and
    // stores the catalogue row. Message: dbName + "保存成功!" or dbName + "保存失败！"; on failure
    // the new database is removed and no catalogue row is kept. Built through build().
    Result create(const AccountSetRow &row, const ProgressFn &progress = {});

    struct BuildOptions
    {
        // An empty database under the name without a catalogue row (what older versions left
        // when stopped) is replaced; otherwise the build fails on it.
        bool replaceEmptyDatabase = false;
    };
    // Builds a new account set: claims the name (no other program builds it or has it open),
    // registers its catalogue row as being built (never listed), creates the database under a
    // temporary name, lets `fill` fill it, renames it and then marks the row as an ordinary
    // account set. What a stopped build left under the name (its row, the temporary or the
    // renamed database) is removed first; on failure everything this run made is removed.
    // A refusal before anything was made carries its message ("帐套编号…已经存在！请重新输入。",
    // dbName + "已经存在！请重新输入。"); a failure later has an empty message and the detail.
    Result build(const AccountSetRow &row, const std::function<Result(Connection &)> &fill,
                 const BuildOptions &options);
    Result modify(const QString &dbName, const QString &no, const QString &name);
    Result remove(const QString &dbName); // catalogue row only; the database stays
    // The catalogue row and the database itself; the default set is refused, and so is a set
    // another program has open. Removes what a stopped build left as well.
    Result deleteAccountSet(const QString &dbName);
    Result makeDefault(const QString &dbName);

    // Creates or removes the database itself (embedded: the file with its journals; server:
    // CREATE / DROP DATABASE). Creating refuses a database that already exists. No catalogue row
    // is touched; the account-set connections must be closed before dropping.
    Result createDatabase(const QString &dbName);
    Result dropDatabase(const QString &dbName);

    // Database names reach file paths and CREATE/DROP DATABASE: letters, digits and underscores,
    // starting with a letter, at most 30 characters.
    static bool isValidDatabaseName(const QString &dbName);

    Connection &master() { return m_master; }

private:
    class NameClaim;
    Result clearLeftoverOf(const QString &dbName);
    Result removeUnderClaim(const QString &dbName);
    Result createDatabaseUnchecked(const QString &dbName);
    Result dropDatabaseUnchecked(const QString &dbName);
    Result renameDatabase(const QString &from, const QString &to);
    bool databaseExists(const QString &dbName);
    bool isEmptyLeftover(const QString &dbName);

    Connection &m_master;
};

} // namespace varelo
