#include "../core/tradefixture.h"
#include "clisupport.h"
#include "data/sql.h"
#include "data/transaction.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;

// `varelo-cli print` as a clerk runs it: the built program, a report by its title with the
// report's conditions, a query list, a bill, and a wide list, each read back from the PDF.
class TestPrintCommand : public QObject
{
    Q_OBJECT

    struct Run
    {
        int code = -1;
        QString out, err;
    };

    static Run cli(const ServerInfo &server, const QStringList &args)
    {
        Run r;
        r.code = test::runCliBinary(server, args, &r.out, &r.err);
        return r;
    }

    static QString tool(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return program + QStringLiteral(" failed: ") +
                   QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static QString pdfText(const QString &path)
    {
        return tool(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), path, QStringLiteral("-")});
    }
    // Whether the first page is wider than high.
    static bool landscape(const QString &path)
    {
        static const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"));
        const auto m = size.match(tool(QStringLiteral("pdfinfo"), {path}));
        return m.hasMatch() && m.captured(1).toDouble() > m.captured(2).toDouble();
    }

private slots:
    void printsWhatTheClerkPrints_data() { test::addBackendColumn(); }
    void printsWhatTheClerkPrints()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        int w = 0, w2 = 0, screw = 0, nut = 0, kit = 0, supplier = 0;
        auto dm = test::openedAccountSet(
            server,
            [&](TDM &d) {
                w = test::addWarehouse(d, "一号库");
                w2 = test::addWarehouse(d, "二号库");
                screw = test::addProduct(d, "P1", "螺丝");
                nut = test::addProduct(d, "P2", "螺母");
                kit = test::addProduct(d, "K1", "螺丝套装");
                supplier = test::addCompany(d, "华东五金");
            },
            &db);
        QVERIFY(dm);
        BillService svc(*dm);
        const QString receipt = test::saveTradeBill(*dm, BillKindId::PurchaseReceipt, w, supplier,
                                                    {{screw, 10, 2}, {nut, 10, 1}});
        QVERIFY(svc.audit(BillKindId::PurchaseReceipt, receipt).ok);
        QVERIFY(svc.audit(BillKindId::PurchaseReceipt,
                          test::saveTradeBill(*dm, BillKindId::PurchaseReceipt, w2, supplier,
                                              {{nut, 3, 1}}))
                    .ok);
        Bill assembly;
        assembly.kind = BillKindId::Assembly;
        assembly.date = test::openingDay().addDays(3);
        assembly.setWarehouseId(w);
        assembly.setBusinessType(QStringLiteral("组装"));
        assembly.fields.insert("货品ID", kit);
        assembly.fields.insert("数量", 2);
        assembly.fields.insert("单价", 3);
        assembly.fields.insert("金额", 6);
        test::appendLines(*dm, assembly, {{screw, 2, 2}, {nut, 2, 1}});
        const QString assemblyNo = test::saveNewBill(*dm, assembly, nullptr);
        QVERIFY(!assemblyNo.isEmpty());
        dm.reset();

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));

        // a report by its title, with its own condition: one warehouse's stock, identifiers
        // left out as the report window leaves them out
        Run r =
            cli(server, {"print", db, "当前库存表", "--where", "仓库名称=二号库", "--pdf", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QString text = pdfText(pdf);
        QVERIFY2(text.contains("当前库存表") && text.contains("螺母") && text.contains("二号库"),
                 qPrintable(text));
        QVERIFY2(!text.contains("一号库") && !text.contains("货品ID") && !text.contains("仓库ID"),
                 qPrintable(text));

        // a report whose conditions are missing says which
        r = cli(server, {"print", db, "库存明细表", "--pdf", pdf});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("请输入要查询的货品！"), qPrintable(r.err));

        // a query list prints its bills
        r = cli(server, {"print", db, "收货单查询", "--pdf", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        text = pdfText(pdf);
        QVERIFY2(text.contains(receipt) && text.contains("华东五金"), qPrintable(text));

        // an assembly bill sums what its header carries
        r = cli(server, {"print", db, "组装拆卸单", "--bill", assemblyNo, "--pdf", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        text = pdfText(pdf);
        QVERIFY2(text.contains("合计金额：6.00") && text.contains("陆元整"), qPrintable(text));

        // a list wider than a portrait page turns to landscape; flags print as the list shows
        // them, every column whole on one line
        r = cli(server, {"print", db, "货品表", "--pdf", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(landscape(pdf));
        text = pdfText(pdf);
        QVERIFY2(text.contains("螺丝套装"), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("否")), qPrintable(text));
        // a narrow list stays portrait
        r = cli(server, {"print", db, "仓库表", "--pdf", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(!landscape(pdf));
    }

    // A list of a few thousand rows printed page by page: every row once and in order, the
    // header on each page, and "第 n 页 共 m 页" at every foot with m the pages of the file.
    void longListPages_data() { test::addBackendColumn(); }
    void longListPages()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        const int count = 2500;
        auto dm = test::openedAccountSet(
            server,
            [&](TDM &d) {
                return runTransaction(
                           d.conn(),
                           [&] {
                               for (int i = 0; i < count; ++i)
                                   sql::execute(d.conn(),
                                                "insert into 仓库表(仓库名称,负责人,排序) "
                                                "values(?,?,?)",
                                                {QStringLiteral("库房%1").arg(i, 4, 10, QChar('0')),
                                                 QStringLiteral("负责人%1").arg(i % 7), i + 1});
                           },
                           "x")
                    .ok;
            },
            &db);
        QVERIFY(dm);
        dm.reset();

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
        const Run r = cli(server, {"print", db, "仓库表", "--pdf", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        static const QRegularExpression filePages(QStringLiteral("Pages:\\s+(\\d+)"));
        const int inFile =
            filePages.match(tool(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
        const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), inFile);
        QVERIFY2(inFile > 20, qPrintable(QString::number(inFile)));

        static const QRegularExpression name(QStringLiteral("库房(\\d{4})"));
        QList<int> printed;
        for (int p = 0; p < pages.size(); ++p) {
            const QString &page = pages.at(p);
            const QRegularExpression foot(
                QStringLiteral("第\\s*%1\\s*页\\s*共\\s*%2\\s*页").arg(p + 1).arg(inFile));
            QVERIFY2(page.contains(foot), qPrintable(QString::number(p + 1) + page.right(300)));
            QCOMPARE(int(page.count(QStringLiteral("仓库名称"))), 1);
            for (auto it = name.globalMatch(page); it.hasNext();)
                printed.append(it.next().captured(1).toInt());
        }
        QList<int> expected;
        for (int i = 0; i < count; ++i)
            expected.append(i);
        QCOMPARE(printed, expected);
    }
};

QTEST_GUILESS_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"
