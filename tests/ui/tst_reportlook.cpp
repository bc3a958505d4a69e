/*
 * Opens report windows through their registered menu actions over a data set with one warehouse,
 * two products, two companies, a bank account with an opening balance, and two audited bills. It
 * checks what a clerk sees: the print dialog and preview, the column set-up and whether it is
 * kept, the period range, column widths, and the colours of in and out rows. open runs the action
 * and finds the window by the report's title. Reports open empty, so tests call query before
 * reading rows. cleanup deletes each top-level frmList window before dropping the data set, and
 * the WCAG helpers turn colour pairs into contrast ratios.
 */
#include "../core/tradefixture.h"
#include "admin/actionregistry.h"
#include "framework/appcontext.h"
#include "money/accounts.h"
#include "framework/tfrmgridsetup.h"
#include "print/installprint.h"
#include "print/tfrmprint.h"
#include "print/tfrmprintpreview.h"
#include "reports/installreports.h"
#include "reports/tfrmreport.h"
#include "testsupport.h"
#include "uifixture.h"
#include "uitestsupport.h"

#include <QTableWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include "pdftext.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

using test::pdfText;

// The relative luminance and contrast ratio of two colours (WCAG 2).
double luminance(const QColor &c)
{
    // Converts one 0–255 sRGB channel to linear light: small values are divided by 12.92, larger
    // ones go through the 2.4 power curve.
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // Green weighs most. White gives 1.0 and black 0.0.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // Adding 0.05 to both keeps the ratio finite for black. Black on white gives
    // (1.0+0.05)/(0.0+0.05) = 21, the largest ratio; equal colours give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Returns the model column of a field; callers treat a negative result as a field the report does
// not have.
int columnOf(TfrmReport *w, const QString &field)
{
    return w->reportModel()->columnOf(field);
}

} // namespace

// The report windows as a clerk reads and prints them: the print dialog with the report's own
// style and its preview, the column set-up with identifiers hidden at first, the period range
// of the set, columns wide enough for their contents and rows that stay readable.
class TestReportLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;

    // Returns null when the action is not registered, no report has that title, or no window for
    // it is open. The window is shown at a fixed 1000×500 size, so width checks and pictures are
    // made at the same size.
    static TfrmReport *open(const char *action, const char *title)
    {
        if (!runRegisteredAction(QString::fromLatin1(action)))
            return nullptr;
        const reports::ReportDescriptor *d = reports::findReport(QString::fromUtf8(title));
        TfrmReport *w = d ? findReportWindow(*d) : nullptr;
        if (w) {
            w->resize(1000, 500);
            w->show();
        }
        return w;
    }

    // Report windows open without rows; clicking SpeedButton1 runs the query that fills them.
    static void query(TfrmReport *w) { QTest::mouseClick(w->SpeedButton1, Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        // Installs the report windows and print support once for the run, before any action is
        // run.
        installReportWindows();
        installPrint();
    }

    void init()
    {
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        // Filled inside the setup callback and used after it to post the bills.
        int w = 0, p1 = 0, p2 = 0, a = 0, b = 0;
        m_dm = test::openedAccountSet(server, [&](TDM &dm) {
            w = test::addWarehouse(dm, "主仓库");
            p1 = test::addProduct(dm, "P1", "华东五金特制不锈钢十字螺丝");
            p2 = test::addProduct(dm, "P2", "螺母");
            a = test::addCompany(dm, "华东五金工贸有限公司");
            b = test::addCompany(dm, "西城商店");
            // an account shows in the balances once it has an opening balance or a movement
            QVERIFY(saveAccountBalance(dm, test::addAccount(dm, "工商银行"), 500));
        });
        QVERIFY(m_dm);
        app().dm = m_dm.get();
        // Two audited bills give the reports movements: a purchase receipt from the first company
        // and a sales delivery to the second. The customer sales summary is expected to show the
        // second company's name.
        BillService svc(*m_dm);
        QVERIFY(svc.audit(BillKindId::PurchaseReceipt,
                          test::saveTradeBill(*m_dm, BillKindId::PurchaseReceipt, w, a,
                                              {{p1, 10, 2}, {p2, 5, 1}})));
        QVERIFY(
            svc.audit(BillKindId::SalesDelivery,
                      test::saveTradeBill(*m_dm, BillKindId::SalesDelivery, w, b, {{p1, 4, 3}})));
    }

    void cleanup()
    {
        // Windows are collected as QPointers first; one deleted meanwhile turns to null, and
        // deleting null does nothing.
        QList<QPointer<QWidget>> open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName().startsWith("frmList"))
                open << w;
        }
        for (const QPointer<QWidget> &w : open)
            delete w.data();
        app().dm = nullptr;
        m_dm.reset();
    }

    // 打印(&P) offers the report's system style; the preview shows the rows and the PDF holds
    // the columns the grid shows, identifiers left out.
    void printAndPreview_data()
    {
        // Each row gives the action to run, the report's title (also looked for in the PDF text),
        // and a value that must appear in the output.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("current stock") << "actListStore"
                                       << "当前库存表"
                                       << "螺母";
        QTest::newRow("account balances") << "actZHYE"
                                          << "帐户余额"
                                          << "工商银行";
        QTest::newRow("customer sales summary") << "actKHXSHZB"
                                                << "客户销售汇总表"
                                                << "西城商店";
    }
    void printAndPreview()
    {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        test::MessageLog log;
        // open takes C strings: the action as Latin-1 and the title as UTF-8.
        TfrmReport *w = open(action.toLatin1().constData(), title.toUtf8().constData());
        QVERIFY(w);
        query(w);
        QVERIFY(w->reportModel()->rowCount() > 0);
        QTemporaryDir dir;
        QStringList styles;
        bool previewed = false;
        // The preview callback is registered inside the print dialog's callback before
        // btnPrintview is clicked. The dialog is rejected once the preview closes, so the click on
        // btnPrint returns.
        test::whenShown<TfrmPrint>([&](TfrmPrint *dlg) {
            for (int i = 0; i < dlg->styleCombo()->count(); ++i)
                styles << dlg->styleCombo()->itemText(i);
            QVERIFY(dlg->exportPdf(dir.filePath("report.pdf")));
            test::whenShown<TfrmPrintPreview>([&](TfrmPrintPreview *preview) {
                QTRY_VERIFY(preview->isLaidOut());
                QVERIFY(preview->pagesLaidOut() > 0);
                QVERIFY(!preview->pageImage().isNull());
                previewed = true;
                test::shoot(preview, QStringLiteral("report-preview-") + title);
                preview->reject();
            });
            QTest::mouseClick(dlg->findChild<QPushButton *>("btnPrintview"), Qt::LeftButton);
            dlg->reject();
        });
        QTest::mouseClick(w->findChild<QPushButton *>("btnPrint"), Qt::LeftButton);
        // Each of these reports offers only the default style.
        QCOMPARE(styles, QStringList{"默认样式"});
        QVERIFY(previewed);
        QVERIFY2(log.texts.isEmpty(), qPrintable(log.texts.join('|')));
        const QString text = pdfText(dir.filePath("report.pdf"));
        QVERIFY2(text.contains(title) && text.contains(expected), qPrintable(text));
        // Identifier and flag columns, hidden in the grid, must not appear in the PDF either.
        QVERIFY2(!text.contains("货品ID") && !text.contains("帐户ID") && !text.contains("IOFlag"),
                 qPrintable(text));
    }

    // Identifiers and flags are hidden at first; "列配置&L" renames and shows columns, and the
    // report keeps that the next time it opens.
    void columnSetup()
    {
        test::MessageLog log;
        TfrmReport *w = open("actKCMX", "库存明细表");
        QVERIFY(w);
        // Filters the ledger to the second product and the warehouse by typing into the combos
        // before the query.
        w->combo("cbbDepart")->setEditText("螺母");
        w->combo("cbbCK")->setEditText("主仓库");
        query(w);
        QVERIFY(w->reportModel()->rowCount() > 0);
        // A hidden field may be absent from the model (negative column) or present but hidden.
        for (const char *hidden : {"货品ID", "IOFlag", "仓库ID"}) {
            const int c = columnOf(w, hidden);
            QVERIFY2(c < 0 || w->grid()->isColumnHidden(c), hidden);
        }
        // the running balance is the stock ledger detail's own: shown there
        QVERIFY(!w->grid()->isColumnHidden(columnOf(w, "结存数量")));
        // The first column stays visible.
        QVERIFY(!w->grid()->isColumnHidden(0));

        bool setUp = false;
        test::whenShown<TfrmGridSetup>([&](TfrmGridSetup *dlg) {
            setUp = true;
            // The set-up grid has one field per row: column 1 holds the field name and column 3
            // its visibility.
            auto *grid = dlg->findChild<QTableWidget *>();
            auto rowOf = [grid](const QString &field) {
                for (int r = 0; r < grid->rowCount(); ++r)
                    if (grid->item(r, 1)->text() == field)
                        return r;
                return -1;
            };
            QVERIFY(rowOf("IOFlag") >= 0);
            QCOMPARE(grid->item(rowOf("IOFlag"), 3)->text(), QString("否"));
            // Renames the product code column through the edit dialog; the callback is registered
            // before changeCurrent opens it.
            dlg->setCurrentRow(rowOf("货品编号"));
            test::whenShown<TfrmEditCol>([](TfrmEditCol *ed) {
                ed->findChild<QLineEdit *>("edtDisplayLabel")->setText("编号");
                ed->accept();
            });
            dlg->changeCurrent();
            // Checking chk1 in the edit dialog makes IOFlag visible.
            dlg->setCurrentRow(rowOf("IOFlag"));
            test::whenShown<TfrmEditCol>([](TfrmEditCol *ed) {
                ed->findChild<QCheckBox *>("chk1")->setChecked(true);
                ed->accept();
            });
            dlg->changeCurrent();
            dlg->close();
        });
        QTest::mouseClick(w->findChild<QPushButton *>("btnColSet"), Qt::LeftButton);
        QVERIFY(setUp);
        // After the set-up closes, the header shows the new caption and IOFlag is shown.
        const int code = columnOf(w, "货品编号");
        QCOMPARE(w->reportModel()->headerData(code, Qt::Horizontal).toString(), QString("编号"));
        QVERIFY(!w->grid()->isColumnHidden(columnOf(w, "IOFlag")));
        // Deleting the window and opening the report again checks that the caption and visibility
        // are read back, not merely held by the old window.
        delete w;

        w = open("actKCMX", "库存明细表");
        w->combo("cbbDepart")->setEditText("螺母");
        w->combo("cbbCK")->setEditText("主仓库");
        query(w);
        QCOMPARE(w->reportModel()->headerData(columnOf(w, "货品编号"), Qt::Horizontal).toString(),
                 QString("编号"));
        QVERIFY(!w->grid()->isColumnHidden(columnOf(w, "IOFlag")));
        // The warehouse column stays visible as well.
        QVERIFY(!w->grid()->isColumnHidden(columnOf(w, "仓库")));
        QVERIFY2(log.texts.isEmpty(), qPrintable(log.texts.join('|')));
    }

    // Elsewhere the ledger views' balance columns, zero on bill rows, are hidden too.
    void unfilledBalancesHidden()
    {
        TfrmReport *w = open("actProductMX", "货品明细表");
        QVERIFY(w);
        query(w);
        QVERIFY(w->reportModel()->rowCount() > 0);
        // Here each field must exist in the model (c >= 0) and be hidden, balances included.
        for (const char *hidden : {"结存数量", "结存金额", "IOFlag", "货品ID"}) {
            const int c = columnOf(w, hidden);
            QVERIFY2(c >= 0 && w->grid()->isColumnHidden(c), hidden);
        }
    }

    // Month-end runs past December: the period box reaches every period of the set.
    void periodsPastTwelve()
    {
        // Adds period 13 of 2009, covering January 2010, with dates written in the connection's
        // dialect.
        test::execOk(*m_dm,
                     "insert into 帐套信息表(年度,期间,起始日期,终止日期) values(2009,13,?,?)",
                     {m_dm->conn().dialect().date(QDate(2010, 1, 1)),
                      m_dm->conn().dialect().date(QDate(2010, 1, 31))});
        TfrmReport *w = open("actKCHZ", "库存汇总表");
        QVERIFY(w && w->edtMonth);
        // The month box's maximum must reach period 13. Typing 13 after selectAll replaces the
        // earlier value.
        QVERIFY(w->edtMonth->maximum() >= 13);
        w->edtMonth->setFocus();
        w->edtMonth->selectAll();
        QTest::keyClicks(w->edtMonth, "13");
        QCOMPARE(w->edtMonth->value(), 13);
    }

    // Columns are as wide as what they show once the rows come (the report opens empty).
    void columnsFitTheirContents()
    {
        TfrmReport *w = open("actListStore", "当前库存表");
        QVERIFY(w);
        query(w);
        QTableView *grid = w->grid();
        // Skips column 0 and hidden columns. Each shown cell's text must fit its column width,
        // measured with the grid's font.
        for (int r = 0; r < w->reportModel()->rowCount(); ++r) {
            for (int c = 1; c < w->reportModel()->columnCount(); ++c) {
                if (grid->isColumnHidden(c))
                    continue;
                const QString text = w->reportModel()->index(r, c).data().toString();
                QVERIFY2(grid->columnWidth(c) >= grid->fontMetrics().horizontalAdvance(text),
                         qPrintable(text));
            }
        }
        test::shoot(w, QStringLiteral("report-current-stock"));
    }

    // The detail reports tell in from out rows by the colour of the figures, every text at a
    // contrast of at least 4.5:1; no row is painted over.
    void detailRowsReadable()
    {
        TfrmReport *w = open("actWLDWMX", "往来单位明细表");
        QVERIFY(w);
        query(w);
        reports::ReportModel *m = w->reportModel();
        QVERIFY(m->rowCount() >= 2);
        const QPalette pal = w->grid()->palette();
        bool sawIn = false, sawOut = false;
        for (int r = 0; r < m->rowCount(); ++r) {
            // Column 3 carries the in or out colour as its foreground and has no background role,
            // so no row is painted over.
            const QVariant fg = m->index(r, 3).data(Qt::ForegroundRole);
            QVERIFY(!m->index(r, 3).data(Qt::BackgroundRole).isValid());
            QVERIFY(fg.isValid());
            const QColor c = fg.value<QColor>();
            // At least one row must use the in colour and at least one the out colour.
            sawIn = sawIn || c.rgb() == reportInColour();
            sawOut = sawOut || c.rgb() == reportOutColour();
            // The text colour must reach 4.5:1 against both the plain and the alternate row
            // background.
            for (QPalette::ColorRole role : {QPalette::Base, QPalette::AlternateBase})
                QVERIFY2(contrast(c, pal.color(role)) >= 4.5, qPrintable(c.name()));
        }
        QVERIFY(sawIn && sawOut);
        // the picture has no saturated rows
        const QImage shot = w->grid()->grab().toImage();
        test::shoot(w, QStringLiteral("report-detail-colours"));
        int loud = 0;
        // Samples every second pixel in each direction of the grid's picture and counts those
        // equal to either of the two saturated colours; any match fails the test.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                const QColor px = shot.pixelColor(x, y);
                if (px == QColor(255, 121, 255) || px == QColor(172, 255, 169))
                    ++loud;
            }
        QCOMPARE(loud, 0);
    }
};

QTEST_MAIN(TestReportLook)
#include "tst_reportlook.moc"
