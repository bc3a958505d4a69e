#include "cli/cli.h"
#include "testsupport.h"

#include <QtTest>

using namespace varelo;

// varelo-cli commands through the same entry the executable uses.
class TestCli : public QObject
{
    Q_OBJECT

    int run(const ServerInfo &server, QStringList args, QString *out, QString *err)
    {
        QStringList full{"varelo-cli"};
        if (server.backend == Backend::Sqlite) {
            full << "--data-dir" << server.dataDir;
        } else {
            full << "--server" << QString("%1:%2").arg(server.host).arg(server.port) << "--user"
                 << server.user << "--password" << server.password;
        }
        full << args;
        QTextStream o(out), e(err);
        const int rc = runCli(full, o, e);
        o.flush();
        e.flush();
        return rc;
    }

private slots:
    void createListQuery_data() { test::addBackendColumn(); }
    void createListQuery()
    {
        VARELO_TEST_SERVER(server);
        const QString db = test::uniqueDbName();
        QString out, err;
        QCOMPARE(run(server, {"create-account-set", db, "命令行公司", db}, &out, &err), 0);
        QVERIFY2(out.contains(db + "保存成功!"), qPrintable(out + err));

        out.clear();
        QCOMPARE(run(server, {"account-sets"}, &out, &err), 0);
        QVERIFY(out.contains("命令行公司"));

        out.clear();
        QCOMPARE(run(server, {"query", db, "往来单位表"}, &out, &err), 0);
        QVERIFY(out.contains("0,0000,零售客户"));
        out.clear();
        QCOMPARE(run(server, {"query", db, "用户表", "--format", "csv"}, &out, &err), 0);
        QVERIFY(out.contains("管理员,1"));
        QVERIFY(!out.contains("argon2")); // hashes stay in the database
        out.clear();
        QCOMPARE(run(server, {"query", db, "出入库类型表"}, &out, &err), 0);
        QCOMPARE(out.count(",入库,"), 3);
        QCOMPARE(out.count(",出库,"), 3);

        // the other formats go through the export writers into a file; the extension is added
        QTemporaryDir dir;
        for (const QString fmt : {"htm", "txt", "xlsx", "rtf"}) {
            out.clear();
            const QString base = dir.filePath("客户");
            QCOMPARE(run(server, {"query", db, "往来单位表", "--format", fmt, "--out", base}, &out, &err), 0);
            QFile f(base + "." + fmt);
            QVERIFY2(f.exists(), qPrintable(fmt));
            if (fmt == "htm" || fmt == "txt")
                QVERIFY(f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains("零售客户"));
        }
        QVERIFY(run(server, {"query", db, "往来单位表", "--format", "xlsx"}, &out, &err) != 0);
    }

    void errors_data() { test::addBackendColumn(); }
    void errors()
    {
        VARELO_TEST_SERVER(server);
        const QString db = test::uniqueDbName();
        QString out, err;
        QCOMPARE(run(server, {"create-account-set", db, "公司", db}, &out, &err), 0);
        err.clear();
        // free SQL is never run: only names of the schema's own tables and views
        QVERIFY(run(server, {"query", db, "用户表; drop table 用户表"}, &out, &err) != 0);
        QVERIFY(err.contains("没有这个表或视图"));
        QVERIFY(run(server, {"query", db, "用户表"}, &out, &err) == 0);
        err.clear();
        QVERIFY(run(server, {"query", "no_such_db", "用户表"}, &out, &err) != 0);
        QVERIFY(err.contains("出错！"));
        err.clear();
        QVERIFY(run(server, {"create-account-set", db + "x", "公司", db}, &out, &err) != 0);
        QVERIFY(err.contains("已经存在"));
        QVERIFY(run(server, {"frobnicate"}, &out, &err) != 0);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
