/*
 * Drives the print dialog, the print preview, the print-style manager and the template designer
 * offscreen against a fresh SQLite data set holding three warehouses. It checks the text of
 * exported PDFs and the pixels of rendered pages. Each test gets its own TDM from init, published
 * through app().dm, and a MessageLog that records shown messages and supplies answers to
 * questions; cleanup flushes deferred deletes before dropping both. Modal dialogs are reached
 * through test::whenShown callbacks, registered before the click that opens them and run while the
 * dialog is up. warehouseJob builds the print job for the warehouse category that most tests hand
 * to the dialogs.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/frameworkhooks.h"
#include "framework/messages.h"
#include "masterdata/tfrmlistck.h"
#include "print/installprint.h"
#include "print/printsource.h"
#include "print/tfrmprint.h"
#include "print/tfrmprintdesigner.h"
#include "print/tfrmprintpreview.h"
#include "print/tfrmprintstyle.h"
#include "printdocument.h"
#include "testsupport.h"
#include "uitestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include "pdftext.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

namespace {

using test::pdfText;

// Inserts one warehouse row inside a transaction, with a fixed manager name and the table's next
// sort order, and returns the new id. init treats a result of 0 or less as failure.
int addWarehouse(TDM &dm, const QString &name)
{
    // Starts at 0, so a transaction that never reaches the insert returns 0 and init's check
    // fails.
    qint64 id = 0;
    runTransaction(
        dm.conn(),
        [&] {
            id = sql::insert(dm.conn(), "insert into 仓库表(仓库名称,负责人,排序) values(?,?,?)",
                             {name, QStringLiteral("老王"), dm.nextSortOrder("仓库表")});
        },
        "x");
    return int(id);
}

// Loads the print job for the warehouse table category with an empty second argument. Its master
// rows are the warehouse rows, and its fields include the name column that the tests look up by
// name.
print::PrintJob warehouseJob(TDM &dm)
{
    print::PrintJob job;
    print::loadCategoryJob(dm, QStringLiteral("仓库表"), {}, &job);
    return job;
}

} // namespace

// The print dialog, the style manager and the designer, driven offscreen.
class TestPrintWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Recreated in each init and dropped in cleanup, so messages from one test never show in the
    // next. Tests compare its texts with the expected messages, or require it to be empty.
    std::unique_ptr<test::MessageLog> m_log;

private slots:
    // Installs print support once for the whole run, before any print window is created.
    void initTestCase() { installPrint(); }
    void init()
    {
        ServerInfo server;
        QVERIFY(test::serverFor(QStringLiteral("sqlite"), &server));
        // A new data set per test, so styles added by one test (the clerk's style, the designer's
        // style) are absent from the next.
        m_dm = test::freshTDM(server);
        QVERIFY(m_dm);
        // Windows that reach the data module through the application context, such as the list
        // window built without one, use this test's data set.
        app().dm = m_dm.get();
        m_log = std::make_unique<test::MessageLog>();
        // Inserted in this order, the warehouses are rows 0 to 2; printFromList makes row 1, the
        // second warehouse, current.
        for (const char *n : {"一号库", "二号库", "三号库"})
            QVERIFY(addWarehouse(*m_dm, QString::fromUtf8(n)) > 0);
    }
    void cleanup()
    {
        // Runs pending deferred deletes of dialogs closed during the test now, while the data
        // module still exists, rather than after it is reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_log.reset();
        app().dm = nullptr;
        m_dm.reset();
    }

    // "打印" of a list opens the dialog with the category's styles; all rows or the current one
    void printFromList()
    {
        TfrmListCK list(0);
        list.openList();
        // Makes the second warehouse the current row, which the rb2 choice later prints alone.
        list.grid()->setCurrentIndex(list.model()->index(1, 1));
        QTemporaryDir dir;
        QStringList styles;
        bool shown = false;
        // Runs while the dialog is up: it reads the style list, exports once with the default row
        // choice and once with rb2 checked, then closes with btnExit so the click on btnPrint
        // returns.
        test::whenShown<TfrmPrint>([&](TfrmPrint *dlg) {
            shown = true;
            for (int i = 0; i < dlg->styleCombo()->count(); ++i)
                styles << dlg->styleCombo()->itemText(i);
            QVERIFY(dlg->exportPdf(dir.filePath("all.pdf")));
            dlg->findChild<QRadioButton *>("rb2")->setChecked(true);
            QVERIFY(dlg->exportPdf(dir.filePath("one.pdf")));
            dlg->findChild<QPushButton *>("btnExit")->click();
        });
        list.button("btnPrint")->click();
        QVERIFY(shown);
        // A fresh data set holds only the default style for the category.
        QCOMPARE(styles, QStringList{"默认样式"});
        // The all-rows export must name all three warehouses; the single-row export must name only
        // the current one.
        const QString all = pdfText(dir.filePath("all.pdf"));
        QVERIFY2(all.contains("一号库") && all.contains("二号库") && all.contains("三号库"),
                 qPrintable(all));
        QVERIFY(all.contains("仓库名称")); // the grid's captions head the columns
        const QString one = pdfText(dir.filePath("one.pdf"));
        QVERIFY2(one.contains("二号库"), qPrintable(one));
        QVERIFY(!one.contains("一号库") && !one.contains("三号库"));
        QVERIFY(m_log->texts.isEmpty());
    }

    // The preview shows page 1 while the rest is still laid out, turns its pages and zooms by
    // key, and 取消 stops the layout and closes it; a short list is laid out whole and printable.
    void previewStreams()
    {
        print::PrintJob job = warehouseJob(*m_dm);
        const int nameColumn = int(job.master.fields.indexOf(QStringLiteral("仓库名称")));
        QVERIFY(nameColumn >= 0 && !job.master.rows.isEmpty());
        // Copied before rows are added, so the second half previews the original three-row job.
        const print::PrintJob shortJob = job;
        // The first row serves as a template, so each added row keeps valid values in every other
        // field and differs only in its name.
        const QVariantList model = job.master.rows.first();
        // 20000 extra rows keep the layout running while the preview's key handling is checked,
        // which the later isLaidOut() false checks expect.
        for (int i = 0; i < 20000; ++i) {
            QVariantList row = model;
            row[nameColumn] = QStringLiteral("库房%1").arg(i);
            job.master.rows.append(row);
        }
        bool checked = false;
        TfrmPrint dlg(*m_dm, job);
        test::whenShown<TfrmPrintPreview>([&](TfrmPrintPreview *preview) {
            // QTRY_VERIFY processes events until page 1 is drawn. isLaidOut still being false
            // right after shows the first page appears before the layout ends.
            QTRY_VERIFY(!preview->pageImage().isNull());
            QVERIFY(!preview->isLaidOut());
            auto *progress = preview->findChild<QLabel *>("lblProgress");
            QVERIFY(progress->isVisible());
            QVERIFY2(progress->text().startsWith(QStringLiteral("正在排版… ")),
                     qPrintable(progress->text()));
            // With at least three pages laid out, PageDown, End and Home land on distinct pages.
            QTRY_VERIFY(preview->pagesLaidOut() >= 3);
            auto *view = preview->findChild<QScrollArea *>("scrollPage");
            QTest::keyClick(view, Qt::Key_PageDown);
            QCOMPARE(preview->currentPage(), 1);
            QCOMPARE(preview->pageLabel()->text(), QStringLiteral("第 2 页"));
            QTest::keyClick(view, Qt::Key_End);
            // End moves to the last page laid out so far, index 2 or later, while more pages are
            // still arriving.
            QVERIFY(preview->currentPage() >= 2);
            QTest::keyClick(view, Qt::Key_Home);
            QCOMPARE(preview->currentPage(), 0);
            // PageUp on the first page stays at index 0.
            QTest::keyClick(view, Qt::Key_PageUp);
            QCOMPARE(preview->currentPage(), 0);
            // Plus enlarges the page image and Minus returns it to exactly the earlier size.
            const QSize normal = preview->pageImage().size();
            QTest::keyClick(view, Qt::Key_Plus);
            QVERIFY(preview->pageImage().width() > normal.width());
            QTest::keyClick(view, Qt::Key_Minus);
            QCOMPARE(preview->pageImage().size(), normal);
            // All the key handling above ran before the layout finished.
            QVERIFY(!preview->isLaidOut());
            checked = true;
            // Cancel stops the layout and closes the preview; afterwards the dialog has no preview
            // child left.
            QTest::mouseClick(preview->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(dlg.findChild<QPushButton *>("btnPrintview"), Qt::LeftButton);
        QVERIFY(checked);
        QVERIFY(!dlg.findChild<TfrmPrintPreview *>());

        checked = false;
        TfrmPrint small(*m_dm, shortJob);
        test::whenShown<TfrmPrintPreview>([&](TfrmPrintPreview *preview) {
            QTRY_VERIFY(preview->isLaidOut());
            // The three-row job fits one page. Once the job is laid out, the label shows the
            // total, Print is enabled and Cancel is hidden.
            QCOMPARE(preview->pagesLaidOut(), 1);
            QCOMPARE(preview->pageLabel()->text(), QStringLiteral("第 1 页 共 1 页"));
            QVERIFY(preview->findChild<QPushButton *>("btnPrint")->isEnabled());
            QVERIFY(!preview->findChild<QPushButton *>("btnCancel")->isVisible());
            QImage page = preview->pageImage();
            // Counts pixels darker than mid-grey (qGray below 128). A blank page gives 0, so more
            // than 200 shows that text was drawn.
            int ink = 0;
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x)
                    ink += qGray(page.pixel(x, y)) < 128;
            QVERIFY2(ink > 200, qPrintable(QString::number(ink)));
            // When VARELO_KEEP_IMAGES names a folder, the preview is saved there to look at by
            // hand.
            if (qEnvironmentVariableIsSet("VARELO_KEEP_IMAGES"))
                preview->grab().save(qEnvironmentVariable("VARELO_KEEP_IMAGES") + "/preview.png");
            checked = true;
            // Escape on the page view closes the preview, so the click on btnPrintview returns.
            QTest::keyClick(preview->findChild<QScrollArea *>("scrollPage"), Qt::Key_Escape);
        });
        QTest::mouseClick(small.findChild<QPushButton *>("btnPrintview"), Qt::LeftButton);
        QVERIFY(checked);
        QVERIFY(m_log->texts.isEmpty());
    }

    // Without any style every button says so and does nothing else.
    void categoryWithoutStyles()
    {
        print::PrintJob job = warehouseJob(*m_dm);
        // A category name with no styles leaves the style box empty.
        job.category = QStringLiteral("无此类别");
        TfrmPrint dlg(*m_dm, job);
        QCOMPARE(dlg.styleCombo()->count(), 0);
        // The log is cleared before each click, so each of the four buttons must produce exactly
        // the one error message.
        for (const char *b : {"btnPrint", "btnPrintview", "btnPdf", "btnDesigen"}) {
            m_log->clear();
            dlg.findChild<QPushButton *>(b)->click();
            QCOMPARE(m_log->texts, QStringList{"获取报表出现错误！"});
        }
        QTemporaryDir dir;
        QVERIFY(!dlg.exportPdf(dir.filePath("x.pdf")));
    }

    // System styles are read-only in the style manager; a clerk's style is added from the system
    // template and changed without losing its design.
    void styleManager()
    {
        // Opens in Browsing: Save is disabled, Add is enabled and the edit panel pnl2 is disabled.
        TfrmPrintStyle dlg(*m_dm, QStringLiteral("仓库表"));
        QCOMPARE(dlg.state(), TfrmPrintStyle::Browsing);
        auto *save = dlg.findChild<QPushButton *>("btnSave");
        auto *add = dlg.findChild<QPushButton *>("btnAdd");
        QVERIFY(!save->isEnabled() && add->isEnabled());
        QVERIFY(!dlg.findChild<QWidget *>("pnl2")->isEnabled());

        // Row 0 is the system style. Edit and Delete on it each give a refusal and leave the state
        // at Browsing.
        dlg.selectRow(0);
        dlg.findChild<QPushButton *>("btnEdit")->click();
        dlg.findChild<QPushButton *>("btnDel")->click();
        QCOMPARE(m_log->texts, (QStringList{"系统样式不能被修改！", "系统样式不能被删除！"}));
        QCOMPARE(dlg.state(), TfrmPrintStyle::Browsing);

        // Adding enables Save and disables Add and the style grid, so the selection cannot change
        // during the edit.
        add->click();
        QCOMPARE(dlg.state(), TfrmPrintStyle::Adding);
        QVERIFY(save->isEnabled() && !add->isEnabled());
        QVERIFY(!dlg.findChild<QWidget *>("dbgrd1")->isEnabled());
        dlg.findChild<QLineEdit *>("dbedt1")->setText("窄纸");
        save->click();
        QCOMPARE(dlg.state(), TfrmPrintStyle::Browsing);
        // The new style is the second and last; its template equals the system style's, since it
        // is built from that template.
        QCOMPARE(dlg.styles().size(), 2);
        const print::PrintStyle mine = dlg.styles().last();
        QCOMPARE(mine.name, QString("窄纸"));
        QCOMPARE(mine.templateText, dlg.styles().first().templateText);

        // the clerk's design survives a rename and a switch to fixed rows
        QVERIFY(print::saveTemplate(m_dm->conn(), mine.id,
                                    "<p>{{#frdbMaster}}{{仓库名称}}{{/frdbMaster}}</p>")
                    .ok);
        // Renaming the style and switching on eight fixed rows must keep the template that was
        // just written directly to the database.
        dlg.selectRow(1);
        dlg.findChild<QPushButton *>("btnEdit")->click();
        QCOMPARE(dlg.state(), TfrmPrintStyle::Changing);
        dlg.findChild<QLineEdit *>("dbedt1")->setText("窄纸二");
        dlg.findChild<QCheckBox *>("DBCheckBox1")->setChecked(true);
        dlg.findChild<QSpinBox *>("DBEdit1")->setValue(8);
        save->click();
        print::PrintStyle s;
        // The style is fetched by its new name: the stored template is unchanged, and fixed rows
        // with a count of 8 are stored.
        QVERIFY(print::fetchStyle(m_dm->conn(), "仓库表", "窄纸二", &s).ok);
        QCOMPARE(s.templateText, QString("<p>{{#frdbMaster}}{{仓库名称}}{{/frdbMaster}}</p>"));
        QVERIFY(s.fixedRows);
        QCOMPARE(s.fixedRowCount, 8);

        // cancelling asks first; exit while adding asks and keeps the window on "no"
        m_log->clear();
        // With the answer false, Cancel keeps Adding; Exit asks its own question, and with false
        // the window stays in Adding.
        add->click();
        m_log->answers = {false};
        dlg.findChild<QPushButton *>("btnCancel")->click();
        QCOMPARE(dlg.state(), TfrmPrintStyle::Adding);
        m_log->answers = {false};
        dlg.findChild<QPushButton *>("btnExit")->click();
        QCOMPARE(m_log->texts, (QStringList{"确定要取消保存数据吗？", "数据未保存确定要退出吗？"}));
        QCOMPARE(dlg.state(), TfrmPrintStyle::Adding);
        // A true answer to Cancel returns to Browsing without saving.
        m_log->answers = {true};
        dlg.findChild<QPushButton *>("btnCancel")->click();
        QCOMPARE(dlg.state(), TfrmPrintStyle::Browsing);

        // delete asks, then removes the clerk's style
        m_log->answers = {true};
        // Deleting row 1 with a true answer leaves only the system style.
        dlg.selectRow(1);
        dlg.findChild<QPushButton *>("btnDel")->click();
        QCOMPARE(dlg.styles().size(), 1);
    }

    // The designer previews the current data as the clerk types and saves the template; the
    // print dialog then prints with it.
    void designer()
    {
        const print::PrintJob job = warehouseJob(*m_dm);
        qint64 id = 0;
        // Adds a second style to the category and reads it back, so the designer edits a stored
        // style.
        QVERIFY(print::addStyle(m_dm->conn(), "仓库表", "清单", false, 0, &id).ok);
        print::PrintStyle style;
        QVERIFY(print::fetchStyle(m_dm->conn(), "仓库表", "清单", &style).ok);
        TfrmPrintDesigner dlg(*m_dm, job, style);
        dlg.resize(1100, 700);
        dlg.show();
        // Before any edit, the designer's preview renders the job's current rows with the style's
        // template.
        QVERIFY(dlg.previewText().contains("二号库"));
        dlg.setTemplateText(
            "<h1>库房一览</h1>{{#frdbMaster}}<p>{{仓库名称}}：{{负责人}}</p>{{/frdbMaster}}");
        // The preview follows a template change without an explicit refresh; QTRY_VERIFY waits for
        // it.
        QTRY_VERIFY(dlg.previewText().contains("三号库：老王"));
        QVERIFY(dlg.previewText().contains("库房一览"));
        // a broken template keeps the last good preview and says why
        dlg.setTemplateText("{{#frdbMaster}}<p>");
        dlg.refreshPreview();
        QVERIFY(dlg.statusText().startsWith("模板有错误："));
        QVERIFY(dlg.previewText().contains("三号库：老王"));
        dlg.setTemplateText(
            "<h1>库房一览</h1>{{#frdbMaster}}<p>{{仓库名称}}：{{负责人}}</p>{{/frdbMaster}}");
        dlg.refreshPreview();
        QTemporaryDir dir;
        dlg.grab().save(dir.filePath("designer.png"));
        // save stores the template and clears the modified flag; fetching the style again confirms
        // the stored text.
        QVERIFY(dlg.save());
        QVERIFY(!dlg.isModified());
        QVERIFY(print::fetchStyle(m_dm->conn(), "仓库表", "清单", &style).ok);
        QVERIFY(style.templateText.startsWith("<h1>库房一览</h1>"));

        // printed with the new style (the last one, chosen by default)
        TfrmPrint print(*m_dm, job);
        // The print dialog selects the last style by default, here the new one.
        QCOMPARE(print.styleCombo()->currentText(), QString("清单"));
        QVERIFY(print.exportPdf(dir.filePath("list.pdf")));
        QVERIFY(pdfText(dir.filePath("list.pdf")).contains("一号库：老王"));

        // a page drawn as an image holds ink
        print::RenderedHtml html;
        // Renders the saved template and the job to HTML under the style's page rule, then lays it
        // out for a 96 dpi PDF writer, which must give one page.
        QVERIFY(print::renderHtml(style.templateText, job, print::loadPrintContext(*m_dm),
                                  style.pageRule(), &html)
                    .ok);
        print::PrintDocument doc(html);
        QPdfWriter writer(dir.filePath("probe.pdf"));
        writer.setResolution(96);
        doc.layoutFor(&writer);
        QCOMPARE(doc.pageCount(), 1);
        // Paints that page onto a white image of the writer's size and counts dark pixels, as in
        // previewStreams.
        QImage page(writer.width(), writer.height(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        doc.paintPage(painter, 0);
        painter.end();
        int ink = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                ink += qGray(page.pixel(x, y)) < 128;
        QVERIFY2(ink > 200, qPrintable(QString::number(ink)));
        // When VARELO_KEEP_IMAGES names a folder, the page and the designer are saved there.
        if (qEnvironmentVariableIsSet("VARELO_KEEP_IMAGES")) {
            page.save(qEnvironmentVariable("VARELO_KEEP_IMAGES") + "/page.png");
            dlg.grab().save(qEnvironmentVariable("VARELO_KEEP_IMAGES") + "/designer.png");
        }
    }
};

QTEST_MAIN(TestPrintWindows)
#include "tst_printwindows.moc"
