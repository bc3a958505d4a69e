/*
 * Parses the command line, turns away secret-bearing options, builds the ServerInfo (a database
 * server from --server or the embedded store in --data-dir) and hands the remaining positional
 * arguments to one command. Account-set listing, creation, deletion, batch runs and table queries
 * are methods of Cli, which shares the output and error streams and the server settings with each
 * method. The other commands go to runner functions that get the same server, parser and streams.
 * Exit codes are 2 for usage errors, 1 for failures written to the error stream and 0 for success.
 */
#include "cli.h"

#include "batch.h"
#include "cli_backup.h"
#include "cli_import.h"
#include "cli_periods.h"
#include "cli_verify.h"
#include "cli_print.h"
#include "cli_report.h"
#include "clioperator.h"
#include "clioptions.h"
#include "data/schemanames.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "export/exporter.h"
#include "sessions/setsessions.h"
#include "startup/catalogue.h"

#include <QCommandLineParser>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlRecord>

namespace varelo {

namespace {

// Printed to the error stream when parsing fails, when no command is given, when a command is
// unknown and when a command gets the wrong number of arguments.
const char *kUsage =
    "usage: varelo-cli [--data-dir DIR | --server HOST[:PORT] [--user U]] COMMAND\n"
    "  server password: VARELO_SERVER_PASSWORD, --server-password-file FILE, PGPASSWORD or\n"
    "  ~/.pgpass (never as an option value)\n"
    "  encrypted link: --sslmode disable|prefer|require|verify-full [--sslrootcert CA_FILE]\n"
    "  (else PGSSLMODE / PGSSLROOTCERT; libpq prefers encryption when the server offers it)\n"
    "commands:\n"
    "  account-sets                          list the account sets\n"
    "  create-account-set NO NAME DBNAME     create an account set\n"
    "  delete-account-set DBNAME             delete an account set and its database\n"
    "  query DBNAME TABLE_OR_VIEW [--format csv|xlsx|txt|htm|rtf] [--out FILE]\n"
    "  batch DBNAME FILE.json [--json] [--all-or-nothing]\n"
    "                                        run the steps of a batch file as its operator\n"
    "  batch-ops                             list the step kinds of batch files and their fields\n"
    "  backup DBNAME FILE [--remark TEXT] [--restore-password-file FILE]   back up to FILE.VRL\n"
    "  backups DBNAME                        list the backups of an account set\n"
    "  restore DBNAME FILE --yes [--restore-password-file FILE] [--end-sessions]   restore\n"
    "                                        from a backup file (restore password: the file or\n"
    "                                        VARELO_RESTORE_PASSWORD): the file is checked, the\n"
    "                                        set it holds is shown, the live set is backed up\n"
    "                                        first (remark 恢复前自动备份); without --yes nothing\n"
    "                                        is replaced; refused while another workstation has\n"
    "                                        the set open (a server restore ends them with\n"
    "                                        --end-sessions)\n"
    "  month-end DB [--year Y --period P --date YYYY-MM-DD]\n"
    "  cancel-month-end DB\n"
    "  year-end DB NO NAME NEWDB\n"
    "  initialise DB --yes\n"
    "  verify DB [--period YYYY-MM] [--json]   prove that the books add up (read-only;\n"
    "                                        exit 0 agree, 3 differences, 1 error)\n"
    "  report DBNAME REPORT_TITLE [--from D --to D --year Y --period P --where COL=TEXT ...]\n"
    "         [--format csv|xlsx|txt|htm|rtf] [--out FILE]   run a report\n"
    "  chart DBNAME REPORT_TITLE [report conditions] [--figure COL] [--by period]\n"
    "         --png FILE|--pdf FILE          draw a report's chart\n"
    "  reports                               list the reports\n"
    "  print DBNAME CATEGORY [--style NAME] [--bill NO | --where COLUMN=TEXT] --pdf FILE\n"
    "                                        print a list, a query list (收货单查询) or a bill\n"
    "                                        through a style to PDF; a report's title prints\n"
    "                                        the report with its conditions (as report)\n"
    "  import DB KIND FILE [--sheet NAME] [--map 列=字段 ...] [--update] [--skip-bad FILE]\n"
    "         [--dry-run] [--json] [--encoding utf-8|gb18030] [--operator NAME]\n"
    "                                        import rows from .xlsx or .csv (exit 3: problems\n"
    "                                        found, nothing written); password as for batch\n"
    "  import-kinds                          list what can be imported and its fields\n"
    "operator (every command on an account set): --operator NAME (default 管理员); the password\n"
    "  from VARELO_PASSWORD or the first line of --password-file FILE, none for an empty one;\n"
    "  a batch names its operator in the file. Each command needs the right of the window that\n"
    "  does the same work.\n";

// Quotes a field only when it holds a comma, a double quote or a newline, doubling each inner
// quote: a"b,c becomes "a""b,c". A null value gives an empty field.
QString csvField(const QVariant &v)
{
    QString s = v.isNull() ? QString() : v.toString();
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) ||
        s.contains(QLatin1Char('\n'))) {
        s.replace(QLatin1String("\""), QLatin1String("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

// out carries only results and err carries messages and progress, so a caller can pipe out on its
// own; runCli sets server before calling any method.
struct Cli
{
    QTextStream &out;
    QTextStream &err;
    ServerInfo server;

    // Every failure path of Cli returns through here, so an error message always pairs with exit
    // code 1.
    int fail(const QString &message)
    {
        err << message << Qt::endl;
        return 1;
    }

    // On failure this has already written the message and returns null, so callers just return 1
    // without writing again.
    std::unique_ptr<Connection> master()
    {
        QString error;
        auto m = Catalogue::openMaster(server, &error);
        if (!m)
            err << "未能连接到" << server.displayName() << "！ " << error << Qt::endl;
        return m;
    }

    // Same contract as master: a null result means the error has already been written.
    std::unique_ptr<TDM> accountSet(const QString &dbName)
    {
        QString error;
        auto dm = TDM::connect(server, dbName, &error);
        if (!dm)
            err << "连接 " << server.displayName() << " 上的 " << dbName << " 出错！ " << error
                << Qt::endl;
        return dm;
    }

    // A header row, then one CSV row per account set, with the default flag written as 1 or 0.
    int listAccountSets()
    {
        auto m = master();
        if (!m)
            return 1;
        Catalogue cat(*m);
        out << "帐套编号,帐套名称,数据库名称,默认帐套" << Qt::endl;
        for (const AccountSetRow &r : cat.list())
            out << csvField(r.no) << ',' << csvField(r.name) << ',' << csvField(r.dbName) << ','
                << (r.isDefault ? 1 : 0) << Qt::endl;
        return 0;
    }

    int createAccountSet(const QStringList &a)
    {
        // Exactly NO, NAME and DBNAME, in that order; any other count prints the usage.
        if (a.size() != 3)
            return fail(QString::fromLatin1(kUsage));
        auto m = master();
        if (!m)
            return 1;
        Catalogue cat(*m);
        AccountSetRow row;
        row.no = a[0];
        row.name = a[1];
        row.dbName = a[2];
        // Progress lines such as "[3/10] text" go to err, so out gets only the final message.
        const Result r = cat.create(row, [&](int done, int total, const QString &text) {
            err << QStringLiteral("[%1/%2] ").arg(done).arg(total) << text << Qt::endl;
        });
        if (!r)
            return fail(r.message +
                        (r.detail.isEmpty() ? QString() : QStringLiteral("\n") + r.detail));
        out << r.message << Qt::endl;
        return 0;
    }

    int deleteAccountSet(const QStringList &a)
    {
        if (a.size() != 1)
            return fail(QString::fromLatin1(kUsage));
        auto m = master();
        if (!m)
            return 1;
        Catalogue cat(*m);
        const Result r = cat.deleteAccountSet(a[0]);
        if (!r)
            return fail(r.message +
                        (r.detail.isEmpty() ? QString() : QStringLiteral("\n") + r.detail));
        out << r.message << Qt::endl;
        return 0;
    }

    int batch(const QStringList &a, BatchOptions options, const QCommandLineParser &p)
    {
        // Checks run from cheapest to costliest: argument count, a readable file, the operator
        // password, then the connection, so bad input fails before anything is opened.
        if (a.size() != 2)
            return fail(QString::fromLatin1(kUsage));
        QFile f(a[1]);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("无法读取文件：") + a[1]);
        // options is a copy taken by value; the password read here travels in it to runBatch.
        const Result pw = operatorPassword(p, &options.password);
        if (!pw)
            return fail(pw.message);
        auto dm = accountSet(a[0]);
        if (!dm)
            return 1;
        QString why;
        // The session is opened under the label 命令行 batch and stays in scope until this method
        // returns, so it covers the whole run; if it cannot be opened, the reason is written and
        // nothing runs.
        const auto session =
            SetSession::open(server, a[0], QStringLiteral("命令行 batch"), &why);
        if (!session)
            return fail(why);
        // The whole file is read into memory and given to runBatch, which writes each step's
        // output to out.
        const Result r = runBatch(*dm, f.readAll(), out, options);
        if (!r)
            return fail(r.message +
                        (r.detail.isEmpty() ? QString() : QStringLiteral("\n") + r.detail));
        return 0;
    }

    // Writes a table or view of the account set through the export writers: csv to standard
    // output unless --out is given, the other formats to the --out file.
    int query(const QStringList &a, const QCommandLineParser &p)
    {
        // The format and output path are checked before connecting, so a bad combination costs no
        // connection.
        const QString format = p.value(QStringLiteral("format"));
        const QString outFile = p.value(QStringLiteral("out"));
        if (a.size() != 2)
            return fail(QString::fromLatin1(kUsage));
        const auto fmt = exportFormatFromName(format);
        if (!fmt)
            return fail(QStringLiteral("unknown format: ") + format);
        // Only CSV may go to standard output; xlsx, txt, htm and rtf need a file.
        if (*fmt != ExportFormat::Csv && outFile.isEmpty())
            return fail(QStringLiteral("--format ") + format + QStringLiteral(" needs --out FILE"));
        const QString object = a[1];
        // tables no window shows are the administrator's; read only: nothing is logged
        auto dm = openAsOperator(server, a[0], p, objectRight(object), OperatorUse::ReadOnly, err);
        if (!dm)
            return 1;
        // Only names of the account set's own tables and views, never free SQL.
        if (!dm->isSchemaObject(object))
            return fail(QStringLiteral("没有这个表或视图：") + object);
        ExportTable table;
        table.title = object;
        // Errors raised inside the lambda come back as a failed Result carrying this message,
        // which is printed with its detail.
        const Result r = runGuarded(
            [&] {
                QSqlQuery q =
                    sql::select(dm->conn(), QStringLiteral("select * from %1").arg(object));
                const QSqlRecord rec = q.record();
                // password hashes stay in the database
                QList<int> shown;
                // shown keeps the source indices of the kept columns so captions and values stay
                // aligned: for fields ID, 姓名, 密码 it is {0, 1}, and column 2 is never read.
                for (int i = 0; i < rec.count(); ++i) {
                    if (rec.fieldName(i).endsWith(QStringLiteral("密码")))
                        continue;
                    shown << i;
                    table.captions << schemaName(rec.fieldName(i));
                }
                while (q.next()) {
                    QVariantList row;
                    for (int i : shown)
                        row << q.value(i);
                    table.rows << row;
                }
            },
            QStringLiteral("查询出错！"));
        if (!r)
            return fail(r.message + QLatin1Char(' ') + r.detail);
        if (outFile.isEmpty()) {
            // renderTable gives bytes that are decoded as UTF-8 before going to the text stream.
            out << QString::fromUtf8(renderTable(*fmt, table));
            return 0;
        }
        // The path that is written, with the format's extension applied, is what gets printed, so
        // a script can find the file.
        const QString path = withExportExtension(outFile, *fmt);
        const Result w = exportTable(*fmt, path, table);
        if (!w)
            return fail(w.message + QLatin1Char(' ') + w.detail);
        out << path << Qt::endl;
        return 0;
    }
};

} // namespace

int runCli(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Conflicts the core draws again (bill numbers, rows created meanwhile) are logged at debug
    // level: not errors for the user of the command line.
    QLoggingCategory::setFilterRules(QStringLiteral("varelo.db.debug=false"));
    QCommandLineParser p;
    // Options are still parsed after the positional arguments, so "query DB T --format xlsx --out
    // f" works.
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    addCliOptions(p);
    // Parse errors and a missing command both exit with 2, kept apart from command failures (1).
    if (!p.parse(args)) {
        err << p.errorText() << Qt::endl << kUsage;
        return 2;
    }
    QStringList pos = p.positionalArguments();
    if (pos.isEmpty()) {
        err << kUsage;
        return 2;
    }
    // Secrets are taken from the environment or a file, never from the process list.
    for (const QString &o : refusedSecretOptions()) {
        if (p.isSet(o)) {
            err << secretOptionMessage(o) << Qt::endl;
            return 2;
        }
    }
    Cli cli{out, err, {}};
    if (p.isSet(QStringLiteral("server"))) {
        const bool login = p.isSet(QStringLiteral("user"));
        // PGPASSWORD too, so the server tools of backup and restore get it as the connection
        // does; with none libpq reads ~/.pgpass
        QString password;
        // The server password comes from the --server-password-file file or from the named
        // environment variables; a failure to read it is reported before any connection is made.
        const Result pw = readSecret(
            p.value(QStringLiteral("server-password-file")),
            {QStringLiteral("VARELO_SERVER_PASSWORD"), QStringLiteral("PGPASSWORD")}, &password);
        if (!pw)
            return cli.fail(pw.message);
        cli.server = ServerInfo::fromServerName(p.value(QStringLiteral("server")), login ? 2 : 1,
                                                p.value(QStringLiteral("user")), password);
        // A server name that resolves to the embedded SQLite backend is refused, since --server
        // must reach a real host.
        if (cli.server.backend == Backend::Sqlite)
            return cli.fail(QStringLiteral("--server needs a host name"));
        // SSL settings are applied to the finished ServerInfo, after its password and user are
        // set.
        const Result ssl = applySslOptions(p, &cli.server);
        if (!ssl)
            return cli.fail(ssl.message);
    } else {
        // Without --server the embedded store is used; the directory is empty when --data-dir is
        // not given.
        cli.server = ServerInfo::embedded(p.value(QStringLiteral("data-dir")));
    }
    // After this the list holds only the command's own arguments, which each handler counts.
    const QString cmd = pos.takeFirst();
    if (cmd == QLatin1String("account-sets"))
        return cli.listAccountSets();
    if (cmd == QLatin1String("create-account-set"))
        return cli.createAccountSet(pos);
    if (cmd == QLatin1String("delete-account-set"))
        return cli.deleteAccountSet(pos);
    if (cmd == QLatin1String("batch")) {
        // Both batch flags are read here and passed to Cli::batch in BatchOptions.
        BatchOptions options;
        options.json = p.isSet(QStringLiteral("json"));
        options.allOrNothing = p.isSet(QStringLiteral("all-or-nothing"));
        return cli.batch(pos, options, p);
    }
    // Lists the registered batch step kinds; it needs no connection.
    if (cmd == QLatin1String("batch-ops")) {
        for (const QString &l : batchOps())
            out << l << Qt::endl;
        return 0;
    }
    // The backup-related commands are recognised by isBackupCommand and get the raw command name
    // so one runner can tell them apart.
    if (isBackupCommand(cmd))
        return runBackupCommand(cmd, pos, cli.server, p, out, err);
    if (cmd == QLatin1String("query"))
        return cli.query(pos, p);
    if (cmd == QLatin1String("month-end"))
        return runMonthEndCommand(pos, p, cli.server, out, err);
    if (cmd == QLatin1String("cancel-month-end"))
        return runCancelMonthEndCommand(pos, p, cli.server, out, err);
    if (cmd == QLatin1String("year-end"))
        return runYearEndCommand(pos, p, cli.server, out, err);
    if (cmd == QLatin1String("initialise"))
        return runInitialiseCommand(pos, p, cli.server, out, err);
    if (cmd == QLatin1String("verify"))
        return runVerifyCommand(pos, p, cli.server, out, err);
    if (cmd == QLatin1String("report"))
        return runReportCommand(cli.server, pos, p, out, err);
    if (cmd == QLatin1String("import"))
        return runImportCommand(pos, p, cli.server, out, err);
    if (cmd == QLatin1String("import-kinds"))
        return runImportKindsCommand(out);
    if (cmd == QLatin1String("chart"))
        return runChartCommand(cli.server, pos, p, out, err);
    if (cmd == QLatin1String("reports"))
        return runReportsCommand(out);
    if (cmd == QLatin1String("print")) {
        // The argument count for print is checked here, not in the runner, which takes DBNAME and
        // CATEGORY as separate arguments.
        if (pos.size() != 2)
            return cli.fail(QString::fromLatin1(kUsage));
        return runPrintCommand(cli.server, pos[0], pos[1], p, out, err);
    }
    // Exit code 2 matches the other usage errors, so callers can tell a mistyped command from a
    // failed one.
    err << "unknown command: " << cmd << Qt::endl << kUsage;
    return 2;
}

} // namespace varelo
