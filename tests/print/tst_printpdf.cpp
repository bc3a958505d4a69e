#include "../core/inventoryfixture.h"
#include "cli/cli.h"
#include "clisupport.h"
#include "print/printsource.h"
#include "print/printstyles.h"
#include "printdocument.h"
#include "util/amountwords.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "pdftext.h"

#include <QtTest>

using namespace varelo;

namespace {

using test::pdfText;

int pageCount(const QString &text)
{
    // a form feed ends every page
    return int(text.count(QLatin1Char('\f')));
}

} // namespace

// Bills and lists rendered to PDF through the print layer and read back as text.
class TestPrintPdf : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    QString m_billNo;
    double m_total = 0;
    int m_lines = 45;

    std::unique_ptr<TDM> billSet(const ServerInfo &server, QString *dbName, int lineCount = 45)
    {
        m_lines = lineCount;
        int wh = 0;
        auto dm = test::openedAccountSet(
            server,
            [&](TDM &d) {
                wh = test::addWarehouse(d, QStringLiteral("成品库"));
                return wh > 0 && test::addWarehouse(d, QStringLiteral("二号库")) > 0;
            },
            dbName);
        if (!dm)
            return dm;
        QList<test::LineSpec> lines;
        m_total = 0;
        for (int i = 1; i <= m_lines; ++i) {
            const int p =
                test::addProduct(*dm, QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')),
                                 QStringLiteral("货品第%1号").arg(i));
            lines.append({p, double(i), 2.5});
            m_total += i * 2.5;
        }
        m_billNo = test::saveBill(*dm, BillKindId::StockIn, wh, lines);
        return dm;
    }

    // The bill's print job and the default style of its kind.
    bool defaultBill(TDM &dm, print::PrintJob *job, print::PrintStyle *style)
    {
        const QString kind = QStringLiteral("入库单");
        return print::loadCategoryJob(dm, kind, {m_billNo, {}, {}}, job).ok &&
               print::fetchStyle(dm.conn(), kind, QStringLiteral("默认样式"), style).ok;
    }

    int runCliPrint(const ServerInfo &server, const QStringList &args, QString *err)
    {
        QString out;
        return test::runCliOn(server, args, &out, err);
    }

private slots:
    void initTestCase() { print::installPdfWriter(); }

    void billPdf_data() { test::addBackendColumn(); }
    void billPdf()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        auto dm = billSet(server, &db);
        QVERIFY(dm);
        QVERIFY(!m_billNo.isEmpty());
        QTemporaryDir dir;

        print::PrintJob job;
        print::PrintStyle style;
        QVERIFY(defaultBill(*dm, &job, &style));
        const print::PrintContext ctx = print::loadPrintContext(*dm);
        const QString flowing = dir.filePath("bill.pdf");
        Result r = print::writePdf(style.templateText, job, ctx, style.pageRule(), flowing);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        const QString text = pdfText(flowing);
        QVERIFY2(text.contains(m_billNo), qPrintable(text.left(500)));
        for (int i = 1; i <= m_lines; ++i)
            QVERIFY2(text.contains(QStringLiteral("货品第%1号").arg(i)),
                     qPrintable(QString::number(i)));
        QVERIFY(text.contains(amountInCapitals(m_total)));
        QVERIFY(text.contains(QStringLiteral("成品库")));
        // 45 lines do not fit one A4 page: the header row of the lines repeats and pages are
        // numbered at the foot
        const int pages = pageCount(text);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        QCOMPARE(int(text.count(QStringLiteral("货品名称"))), pages);
        QVERIFY(text.contains(
            QRegularExpression(QStringLiteral("第\\s*2\\s*页\\s*共\\s*%1\\s*页").arg(pages))));

        // fixed rows: 10 a page, the bill number and the capitals on each of the 5 pages
        QVERIFY(print::fetchStyle(dm->conn(), QStringLiteral("入库单"),
                                  QStringLiteral("套打（每页10行）"), &style)
                    .ok);
        const QString fixed = dir.filePath("fixed.pdf");
        r = print::writePdf(style.templateText, job, ctx, style.pageRule(), fixed);
        QVERIFY2(r.ok, qPrintable(r.message));
        const QStringList fixedPages = pdfText(fixed).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(fixedPages.size(), 5);
        for (int p = 0; p < 5; ++p) {
            QVERIFY(fixedPages[p].contains(m_billNo));
            QVERIFY(fixedPages[p].contains(QStringLiteral("第%1页 共5页").arg(p + 1)));
            QVERIFY(fixedPages[p].contains(amountInCapitals(m_total)));
            QVERIFY(fixedPages[p].contains(QStringLiteral("货品第%1号").arg(p * 10 + 1)));
        }
        QVERIFY(!fixedPages[0].contains(QStringLiteral("货品第11号")));

        // the command line writes the same pages
        const QString cli = dir.filePath("cli.pdf");
        QString err;
        dm.reset();
        QCOMPARE(
            runCliPrint(server, {"print", db, "入库单", "--bill", m_billNo, "--pdf", cli}, &err),
            0);
        QCOMPARE(pdfText(cli), pdfText(flowing));
        QCOMPARE(runCliPrint(server,
                             {"print", db, "入库单", "--style", "套打（每页10行）", "--bill",
                              m_billNo, "--pdf", cli},
                             &err),
                 0);
        QCOMPARE(pageCount(pdfText(cli)), 5);
        // a list by a column's value
        QCOMPARE(runCliPrint(server,
                             {"print", db, "仓库表", "--where", "仓库名称=二号库", "--pdf", cli},
                             &err),
                 0);
        const QString listText = pdfText(cli);
        QVERIFY2(listText.contains(QStringLiteral("二号库")), qPrintable(listText));
        QVERIFY(!listText.contains(QStringLiteral("成品库")));
        // errors: a style that does not exist, a file that cannot be written
        err.clear();
        QCOMPARE(
            runCliPrint(server,
                        {"print", db, "入库单", "--style", "无", "--bill", m_billNo, "--pdf", cli},
                        &err),
            1);
        QVERIFY(err.contains(QStringLiteral("获取报表出现错误！")));
        err.clear();
        QCOMPARE(runCliPrint(server,
                             {"print", db, "入库单", "--bill", m_billNo, "--pdf",
                              dir.filePath("no/such/dir/x.pdf")},
                             &err),
                 1);
        QVERIFY(err.contains(QStringLiteral("无法写入文件")));
    }

    // A bill of many lines breaks over pages: the lines' header row heads every page, each
    // line prints once and in order, the head of the bill opens the first page and its sums
    // close the last, and every foot counts the pages of the file.
    void longBillPages_data() { test::addBackendColumn(); }
    void longBillPages()
    {
        VARELO_TEST_SERVER(server);
        QString db;
        auto dm = billSet(server, &db, 320);
        QVERIFY(dm);
        print::PrintJob job;
        print::PrintStyle style;
        QVERIFY(defaultBill(*dm, &job, &style));
        QTemporaryDir dir;
        const QString path = dir.filePath("long.pdf");
        const Result r = print::writePdf(style.templateText, job, print::loadPrintContext(*dm),
                                         style.pageRule(), path);
        QVERIFY2(r.ok, qPrintable(r.message + r.detail));
        const QStringList pages = pdfText(path).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        const int count = int(pages.size());
        QVERIFY2(count >= 5, qPrintable(QString::number(count)));
        static const QRegularExpression line(QStringLiteral("货品第(\\d+)号"));
        QList<int> printed;
        const QString capitals = amountInCapitals(m_total);
        for (int p = 0; p < count; ++p) {
            const QString &page = pages.at(p);
            // a page of lines has their header row once (the sums may take a page alone)
            QCOMPARE(int(page.count(QStringLiteral("货品名称"))),
                     line.match(page).hasMatch() ? 1 : 0);
            QVERIFY(page.contains(QRegularExpression(
                QStringLiteral("第\\s*%1\\s*页\\s*共\\s*%2\\s*页").arg(p + 1).arg(count))));
            QCOMPARE(page.contains(m_billNo), p == 0);
            QCOMPARE(page.contains(capitals), p == count - 1);
            for (auto it = line.globalMatch(page); it.hasNext();)
                printed.append(it.next().captured(1).toInt());
        }
        QList<int> expected;
        for (int i = 1; i <= m_lines; ++i)
            expected.append(i);
        QCOMPARE(printed, expected);
    }

    // A template cannot reach files outside the document.
    void noOutsideResources()
    {
        QTemporaryDir dir;
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString png = dir.filePath("secret.png");
        QVERIFY(img.save(png));
        print::RenderedHtml html;
        html.sections = {QStringLiteral("<p>x</p><img src=\"file://%1\" width=\"40\" height=\"40\">"
                                        "<img src=\"%1\">")
                             .arg(png)};
        print::PrintDocument doc(html);
        QImage page(400, 400, QImage::Format_RGB32);
        page.fill(Qt::white);
        // lay out on a PDF device, paint the first page onto the image
        QPdfWriter writer(dir.filePath("probe.pdf"));
        doc.layoutFor(&writer);
        QPainter painter(&page);
        painter.scale(0.1, 0.1);
        doc.paintPage(painter, 0);
        painter.end();
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                QVERIFY(qRed(page.pixel(x, y)) != 255 || qGreen(page.pixel(x, y)) != 0);
    }
};

QTEST_MAIN(TestPrintPdf)
#include "tst_printpdf.moc"
