/*
 * Tests varelo-cli in two ways. runCliOn calls the CLI entry in-process against the test server,
 * and runCliBinary runs the built program with its own arguments and environment. The tests cover
 * creating and querying an account set, export formats, passwords kept off the command line,
 * read-only commands that log nothing, print styles and error messages. They also check the option
 * table that registers options with the parser. writeBatch and runBatchFile set up data through
 * batch files, and count reads one scalar from the database to check what a command wrote.
 */
#include "cli/cli.h"
#include "cli/clioptions.h"
#include "clisupport.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "print/printstyles.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace varelo;
using namespace varelo::test;

// varelo-cli commands through the same entry the executable uses, and through the built program.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

    // A batch file with `json`; its path.
    QString writeBatch(const QByteArray &json)
    {
        // A static counter gives each batch file a new name in the shared temporary directory; if
        // the file cannot be opened the path is still returned and the batch run then fails on it.
        static int n = 0;
        const QString path = m_files.filePath(QStringLiteral("b%1.json").arg(++n));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(json);
        return path;
    }

    static bool runBatchFile(const ServerInfo &server, const QString &db, const QString &file)
    {
        QString out, err;
        const int rc = runCliOn(server, {"batch", db, file}, &out, &err);
        // Output is printed only on failure, so a broken setup batch shows why.
        if (rc != 0)
            qWarning() << out << err;
        return rc == 0;
    }

    static int count(const ServerInfo &server, const QString &db, const QString &text)
    {
        auto dm = TDM::connect(server, db);
        // -1 marks a failed connection, which no count can equal.
        return dm ? sql::scalar(dm->conn(), text).toInt() : -1;
    }

private slots:
    void createListQuery_data() { test::addBackendColumn(); }
    void createListQuery()
    {
        VARELO_TEST_SERVER(server);
        const QString db = test::uniqueDbName();
        QString out, err;
        QCOMPARE(runCliOn(server, {"create-account-set", db, "命令行公司", db}, &out, &err), 0);
        // Success is read from the output text, which names the database followed by 保存成功!.
        QVERIFY2(out.contains(db + "保存成功!"), qPrintable(out + err));

        out.clear();
        QCOMPARE(runCliOn(server, {"account-sets"}, &out, &err), 0);
        QVERIFY(out.contains("命令行公司"));

        out.clear();
        QCOMPARE(runCliOn(server, {"query", db, "往来单位表"}, &out, &err), 0);
        // A new set already holds the customer 零售客户 with code 0000.
        QVERIFY(out.contains("0,0000,零售客户"));
        out.clear();
        QCOMPARE(runCliOn(server, {"query", db, "用户表", "--format", "csv"}, &out, &err), 0);
        QVERIFY(out.contains("管理员,1"));
        // The user table is listed without password hashes: no argon2 text appears in the CSV.
        QVERIFY(!out.contains("argon2")); // hashes stay in the database
        out.clear();
        QCOMPARE(runCliOn(server, {"query", db, "出入库类型表"}, &out, &err), 0);
        // The in/out types table of a new set has three rows of each direction.
        QCOMPARE(out.count(",入库,"), 3);
        QCOMPARE(out.count(",出库,"), 3);

        // the other formats go through the export writers into a file; the extension is added
        QTemporaryDir dir;
        // Each format is written to the base path with the format as its extension; only the htm
        // and txt files are searched for the customer name.
        for (const QString fmt : {"htm", "txt", "xlsx", "rtf"}) {
            out.clear();
            const QString base = dir.filePath("客户");
            QCOMPARE(runCliOn(server, {"query", db, "往来单位表", "--format", fmt, "--out", base},
                              &out, &err),
                     0);
            QFile f(base + "." + fmt);
            QVERIFY2(f.exists(), qPrintable(fmt));
            if (fmt == "htm" || fmt == "txt")
                QVERIFY(f.open(QIODevice::ReadOnly) &&
                        QString::fromUtf8(f.readAll()).contains("零售客户"));
        }
        // Without --out, the xlsx format exits nonzero.
        QVERIFY(runCliOn(server, {"query", db, "往来单位表", "--format", "xlsx"}, &out, &err) != 0);
    }

    // Names as the schema spells them, a password never on the command line, read-only
    // commands that log nothing, and the results of a batch as JSON lines.
    void namesPasswordAndJson_data() { test::addBackendColumn(); }
    void namesPasswordAndJson()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        {
            auto dm = test::freshTDM(server, &db);
            QVERIFY(dm);
        }
        QString out, err;
        QCOMPARE(runCliOn(server, {"query", db, "view期初库存表"}, &out, &err), 0);
        // The first output line is the header, which must use the schema's own column names.
        const QString header = out.section('\n', 0, 0);
        QVERIFY2(header.contains("仓库ID") && header.contains("货品ID"), qPrintable(header));
        out.clear();
        QCOMPARE(runCliOn(server, {"query", db, "库存明细表"}, &out, &err), 0);
        QVERIFY2(out.section('\n', 0, 0).contains("IOFlag"), qPrintable(out));
        out.clear();
        QCOMPARE(runCliOn(server, {"query", db, "系统日志"}, &out, &err), 0);
        // Trimming drops the final newline, so a lone header leaves no newline to count.
        QCOMPARE(out.trimmed().count('\n'), 0); // the header alone: nothing was logged

        QTemporaryDir dir;
        QFile f(dir.filePath("b.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"steps": [
            {"op": "operator", "用户名": "录入员", "密码": "s3cret", "角色": "系统管理员"}]})");
        f.close();
        // This batch creates an operator with a password; the next batch runs as that operator.
        QCOMPARE(runCliOn(server, {"batch", db, f.fileName()}, &out, &err), 0);
        QFile g(dir.filePath("c.json"));
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(R"({"operator": "录入员", "steps": [
            {"op": "warehouse", "仓库名称": "一库", "as": "w"}]})");
        g.close();
        err.clear();
        // With no password given, the batch fails at the operator's login.
        QVERIFY(runCliOn(server, {"batch", db, g.fileName()}, &out, &err) != 0);
        QVERIFY2(err.contains("密码不正确！"), qPrintable(err));
        err.clear();
        // --password is refused, and the message points to the environment variable instead.
        QVERIFY(runCliOn(server, {"batch", db, g.fileName(), "--password", "s3cret"}, &out, &err) !=
                0);
        QVERIFY2(err.contains("VARELO_SERVER_PASSWORD"), qPrintable(err));

        QFile pw(dir.filePath("pw"));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("s3cret\n");
        pw.close();
        out.clear();
        // --password-file takes the password from a file; the trailing newline written above does
        // not stop the login.
        QCOMPARE(runCliOn(server,
                          {"batch", db, g.fileName(), "--json", "--password-file", pw.fileName()},
                          &out, &err),
                 0);
        // With --json the single step prints one JSON line carrying ok, the step's "as" name and
        // the new record's id as text.
        const QJsonObject line = QJsonDocument::fromJson(out.trimmed().toUtf8()).object();
        QCOMPARE(line.value("ok").toBool(), true);
        QCOMPARE(line.value("as").toString(), QStringLiteral("w"));
        QVERIFY(line.value("value").toString().toInt() > 0);

        // VARELO_PASSWORD is set only for this run and removed right after, so later runs in the
        // same process do not see it.
        qputenv("VARELO_PASSWORD", "s3cret");
        out.clear();
        const int rc = runCliOn(server, {"batch", db, g.fileName()}, &out, &err);
        qunsetenv("VARELO_PASSWORD");
        QCOMPARE(rc, 0);
        QVERIFY(out.contains("第1步 (warehouse)：完成 → "));

        out.clear();
        QCOMPARE(runCliOn(server, {"query", db, "系统日志"}, &out, &err), 0);
        // Each log row ends with the operator name, so a trailing comma would mean a row without
        // one.
        for (const QString &row : out.split('\n', Qt::SkipEmptyParts))
            QVERIFY2(!row.endsWith(','), qPrintable(row)); // no row without its operator
        QVERIFY(out.contains("退出,录入员"));
    }

    // A secret given as an option value shows in the process list: refused before anything,
    // naming the safe form.
    void secretsNeverOptions_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("safeForm");
        for (const QString backend : {"sqlite", "postgresql"}) {
            // The lambda names each row after the backend and fills the backend column; each row
            // then adds its arguments and the expected hint.
            auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", qPrintable(backend), name) << backend;
            };
            row("server password")
                << QStringList{"--password", "x", "account-sets"} << "VARELO_SERVER_PASSWORD";
            row("server password joined")
                << QStringList{"account-sets", "--password=x"} << "--server-password-file";
            row("operator password")
                << QStringList{"month-end", "DB", "--operator-password", "x"} << "VARELO_PASSWORD";
            row("restore password") << QStringList{"backup", "DB", "F", "--restore-password", "x"}
                                    << "VARELO_RESTORE_PASSWORD";
        }
    }
    void secretsNeverOptions()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(QStringList, args);
        QFETCH(QString, safeForm);
        QString out, err;
        // Exit code 2 and empty standard output; the error must mention the process list and the
        // suggested form.
        QCOMPARE(runCliBinary(server, args, &out, &err), 2);
        QVERIFY2(err.contains("进程列表") && err.contains(safeForm), qPrintable(err));
        QVERIFY(out.isEmpty());
    }

    // Read-only commands log in their operator (the password from the environment or a file)
    // and write nothing, not even a log row.
    void operatorOfReadOnlyCommands_data() { test::addBackendColumn(); }
    void operatorOfReadOnlyCommands()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        {
            auto dm = test::freshTDM(server, &db);
            QVERIFY(dm);
            // The role gets rights to 仓库, 当前库存表 and 数据备份 only, so the later query of 权限表 is
            // refused.
            QVERIFY(runBatchFile(server, db, writeBatch(R"({"steps": [
                {"op": "role", "角色代码": "02", "角色名称": "库管"},
                {"op": "rights", "角色": "库管", "模块": ["仓库", "当前库存表", "数据备份"]},
                {"op": "operator", "用户名": "库管员", "密码": "s3cret", "角色": "库管"}]})")));
        }
        const QString log = "select count(*) from 系统日志";
        // The number of log rows before the read-only commands, compared at the end.
        const int logged = count(server, db, log);
        QTemporaryDir dir;
        const QString pw = dir.filePath("pw");
        QFile f(pw);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("s3cret\n");
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // VARELO_PASSWORD is removed from the child's environment, so the first query has no
        // password source and exits with 1.
        env.remove("VARELO_PASSWORD");
        QString out, err;
        const QStringList as{"--operator", "库管员"};
        QCOMPARE(runCliBinary(server, QStringList{"query", db, "仓库表"} + as, &out, &err, env), 1);
        QVERIFY2(err.contains("密码不正确！操作员库管员需要密码"), qPrintable(err));
        const QList<QStringList> commands{
            {"query", db, "仓库表", "--password-file", pw},
            {"report", db, "当前库存表", "--password-file", pw},
            {"print", db, "仓库表", "--pdf", dir.filePath("w.pdf"), "--password-file", pw},
            {"backups", db, "--password-file", pw},
        };
        for (const QStringList &c : commands) {
            out.clear();
            err.clear();
            // Each read-only command gets the password from the file and must exit 0.
            QVERIFY2(runCliBinary(server, c + as, &out, &err, env) == 0,
                     qPrintable(c.join(' ') + err));
        }
        QVERIFY(QFileInfo::exists(dir.filePath("w.pdf")));
        // The environment variable alone also supplies the password.
        env.insert("VARELO_PASSWORD", "s3cret");
        out.clear();
        QCOMPARE(runCliBinary(server, QStringList{"query", db, "仓库表"} + as, &out, &err, env), 0);
        QVERIFY(out.startsWith("ID,"));
        // None of the successful commands added a log row.
        QCOMPARE(count(server, db, log), logged);
        // the operators and rights are the administrator's alone
        err.clear();
        QCOMPARE(runCliBinary(server, QStringList{"query", db, "权限表"} + as, &out, &err, env), 1);
        QVERIFY2(err.contains("无此项目操作权限！"), qPrintable(err));
    }

    // Every documented option reaches the program (Qt takes -style for itself otherwise), and a
    // style that would render without end is refused.
    void printStyleOption_data() { test::addBackendColumn(); }
    void printStyleOption()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        auto dm = test::freshTDM(server, &db);
        QVERIFY(dm);
        // Three warehouses give the print rows to render.
        QVERIFY(runBatchFile(server, db, writeBatch(R"({"steps": [
            {"op": "warehouse", "仓库名称": "一库"}, {"op": "warehouse", "仓库名称": "二库"},
            {"op": "warehouse", "仓库名称": "三库"}]})")));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("w.pdf");
        QString out, err;
        QCOMPARE(runCliBinary(server, {"print", db, "仓库表", "--pdf", pdf}, &out, &err), 0);
        // The default style prints; the file is then removed so the later checks can show that no
        // PDF is written.
        QVERIFY(QFile::remove(pdf));
        qint64 id = 0;
        QVERIFY(print::addStyle(dm->conn(), "仓库表", "嵌套", false, 0, &id).ok);
        QString nested;
        for (int i = 0; i < 20; ++i)
            nested = "{{#frdbMaster}}" + nested + "{{/frdbMaster}}";
        QVERIFY(print::saveTemplate(dm->conn(), id, nested).ok);
        QVERIFY(runCliBinary(server, {"print", db, "仓库表", "--style", "无此样式", "--pdf", pdf},
                             &out, &err) != 0);
        // An unknown style is refused with an error that names it.
        QVERIFY2(err.contains("无此样式"), qPrintable(err));
        QVERIFY(!QFileInfo::exists(pdf));
        err.clear();
        QVERIFY(runCliBinary(server, {"print", db, "仓库表", "--style", "嵌套", "--pdf", pdf}, &out,
                             &err) != 0);
        QVERIFY2(err.contains("打印样式的区段嵌套过深"), qPrintable(err));
        QVERIFY(!QFileInfo::exists(pdf));
    }

    void errors_data() { test::addBackendColumn(); }
    void errors()
    {
        VARELO_TEST_SERVER(server);
        const QString db = test::uniqueDbName();
        QString out, err;
        QCOMPARE(runCliOn(server, {"create-account-set", db, "公司", db}, &out, &err), 0);
        err.clear();
        // free SQL is never run: only names of the schema's own tables and views
        QVERIFY(runCliOn(server, {"query", db, "用户表; drop table 用户表"}, &out, &err) != 0);
        QVERIFY(err.contains("没有这个表或视图"));
        QVERIFY(runCliOn(server, {"query", db, "用户表"}, &out, &err) == 0);
        err.clear();
        QVERIFY(runCliOn(server, {"query", "no_such_db", "用户表"}, &out, &err) != 0);
        // A missing database gives the general error text 出错！.
        QVERIFY(err.contains("出错！"));
        err.clear();
        QVERIFY(runCliOn(server, {"create-account-set", db + "x", "公司", db}, &out, &err) != 0);
        // A second set whose last argument is already in use is refused with 已经存在.
        QVERIFY(err.contains("已经存在"));
        QVERIFY(runCliOn(server, {"frobnicate"}, &out, &err) != 0);
    }

    // Every option is registered in one table: no name twice, each one known to the parser,
    // an unknown one refused with the usage.
    void optionTable()
    {
        const QList<CliOption> table = cliOptionTable();
        // duplicateCliOptions returns each name that appears more than once; the real table has
        // none.
        QCOMPARE(duplicateCliOptions(table), QStringList());
        QList<CliOption> twice = table;
        twice << CliOption{QStringLiteral("where"), QStringLiteral("X"), {}};
        // Appending "where", which the table already holds, reports that name once.
        QCOMPARE(duplicateCliOptions(twice), QStringList{"where"});
        QCommandLineParser p;
        addCliOptions(p);
        QStringList names;
        for (const CliOption &o : table) {
            names << o.name;
            QStringList args{"varelo-cli", "--" + o.name};
            if (!o.valueName.isEmpty())
                args << "v";
            QVERIFY2(p.parse(args), qPrintable(o.name + ": " + p.errorText()));
            QVERIFY2(p.isSet(o.name), qPrintable(o.name));
        }
        for (const QString &n : {"year", "period", "where", "from", "date", "yes", "format"})
            QVERIFY2(names.contains(n), qPrintable(n));
        QVERIFY(p.parse({"varelo-cli", "--year", "2009", "--period", "5", "--where", "a=b",
                         "--where", "c=d", "--yes", "report"}));
        // --where may repeat and keeps its values in order; format is not given and reads its
        // default, csv.
        QCOMPARE(p.value("year"), QString("2009"));
        QCOMPARE(p.values("where"), QStringList({"a=b", "c=d"}));
        QCOMPARE(p.value("format"), QString("csv"));
        QVERIFY(p.isSet("yes"));
        QString out, err;
        QTextStream o(&out), e(&err);
        // --help exits with 2 and writes the usage to the error stream, which is flushed before
        // err is read.
        QCOMPARE(runCli({"varelo-cli", "--help"}, o, e), 2);
        e.flush();
        QVERIFY(err.contains("usage: varelo-cli"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
