/*
 * Drives the import window as a clerk does: a file path typed into the file edit, fields picked in
 * the column-mapping grid, then the check and import buttons. init opens an account set with one
 * product category, which the category column of the sample files must match. The tests cover
 * problem rows found by the check and skipped on import, a cancel that writes nothing, a 5000-row
 * workbook, and the kinds offered when the window opens for opening balances. Files are written to
 * a temporary folder that also receives the file of skipped rows.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "export/exporter.h"
#include "framework/appcontext.h"
#include "framework/dictionary.h"
#include "masterdata/dictionaries.h"
#include "masterdata/tfrmimport.h"
#include "testsupport.h"
#include "uifixture.h"
#include "uitestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace varelo;
using namespace varelo::ui;

// The import window driven as a clerk drives it: file typed in, columns mapped, 检查, 导入.
class TestImportWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<TDM> m_dm;
    // Lives for the whole test object, so files from one test stay while the window reads them.
    QTemporaryDir m_dir;

    int products() { return sql::scalar(m_dm->conn(), "select count(*) from 货品表").toInt(); }

    QString writeFile(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(text.toUtf8());
        return path;
    }

    static void typeFile(TfrmImport &dlg, const QString &path)
    {
        auto *edit = dlg.findChild<QLineEdit *>("edtFile");
        QTest::keyClicks(edit, path);
        QTest::keyClick(edit, Qt::Key_Return);
        // Losing focus after Return makes the edit emit editingFinished, which loads the file.
        edit->clearFocus(); // editingFinished
    }

    static QComboBox *fieldBox(TfrmImport &dlg, int column)
    {
        // One mapping combo per file column, named cbField followed by the column index.
        return dlg.findChild<QComboBox *>(QStringLiteral("cbField%1").arg(column));
    }

    static void click(TfrmImport &dlg, const char *name)
    {
        auto *w = dlg.findChild<QWidget *>(name);
        // The button must be enabled, so a click on a disabled button fails the test instead of
        // doing nothing.
        QVERIFY(w && w->isEnabled());
        QTest::mouseClick(w, Qt::LeftButton);
    }

private slots:
    // Test mode moves standard locations aside, so remembered mappings are not written to the
    // user's settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dm = test::openCurrentSet();
        QVERIFY(m_dm);
        // The category the sample rows name must exist, or every row would be a problem row.
        QVERIFY(saveDictionaryRecord(*m_dm, *dictionary("ProductType"), 1, 0,
                                     {{"类别名称", "五金"}})
                    .ok);
    }
    void cleanup() { test::closeCurrentSet(m_dm); }

    void checkThenImportSkippingBadRows()
    {
        test::MessageLog log;
        const QString path =
            writeFile("products.csv", "编号,货品名称,类别\nN01,锤子,五金\nN02,,五金\nN03,扳手,五金\n");
        TfrmImport dlg(false);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        typeFile(dlg, path);
        auto *grid = dlg.findChild<QTableWidget *>("gridMapping");
        QCOMPARE(grid->rowCount(), 3);
        // The third grid column shows sample values of the file column joined by " | ".
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("N01 | N02 | N03"));
        // "编号" is no caption: the clerk picks the field
        QCOMPARE(fieldBox(dlg, 0)->currentData().toString(), QString());
        QCOMPARE(fieldBox(dlg, 1)->currentData().toString(), QStringLiteral("货品名称"));
        QCOMPARE(fieldBox(dlg, 2)->currentData().toString(), QStringLiteral("类别"));
        QComboBox *code = fieldBox(dlg, 0);
        code->setFocus();
        // With no field chosen, one Down key selects the first field in the list.
        QTest::keyClick(code, Qt::Key_Down); // 货品编号 comes first
        QCOMPARE(code->currentData().toString(), QStringLiteral("货品编号"));

        click(dlg, "btnCheck");
        auto *problems = dlg.findChild<QTableWidget *>("gridProblems");
        QCOMPARE(problems->rowCount(), 1);
        QStringList row;
        for (int c = 0; c < 4; ++c)
            row << problems->item(0, c)->text();
        // Line, field, value and message of the one problem row.
        QCOMPARE(row, (QStringList{"3", "货品名称", "", "请输入货品名称"}));
        QCOMPARE(products(), 0);
        QVERIFY(log.texts.isEmpty());

        // with problems nothing is imported unless the bad rows are skipped
        click(dlg, "btnImport");
        QCOMPARE(products(), 0);
        QCOMPARE(log.texts.last(),
                 QStringLiteral("文件中有1行有问题，没有导入。请修改文件，或选择“跳过有问题的行”。"));
        // Clicked at (5,5) to land on the check box indicator.
        QTest::mouseClick(dlg.findChild<QCheckBox *>("chkSkipBad"), Qt::LeftButton,
                          {}, QPoint(5, 5));
        click(dlg, "btnImport");
        // Two good rows are added; the skipped row goes to a file named after the source with a
        // suffix.
        QCOMPARE(products(), 2);
        const QString skipped = m_dir.filePath("products-跳过的行.csv");
        QCOMPARE(log.texts.last(), QStringLiteral("导入完成：新增2条，更新0条，跳过1条。\n跳过的行已保存到：") +
                                       skipped);
        QVERIFY(QFile::exists(skipped));

        // the chosen mapping is remembered for the kind
        TfrmImport again(false);
        again.show();
        typeFile(again, path);
        QCOMPARE(fieldBox(again, 0)->currentData().toString(), QStringLiteral("货品编号"));
    }

    void cancelLeavesNothing()
    {
        test::MessageLog log;
        QString text = "货品编号,货品名称,类别\n";
        // Enough rows for the import to show a progress dialog.
        for (int i = 0; i < 1500; ++i)
            text += QStringLiteral("C%1,货品%1,五金\n").arg(i);
        const QString path = writeFile("many.csv", text);
        TfrmImport dlg(false);
        dlg.show();
        typeFile(dlg, path);
        // Registered before the click, so the progress dialog is cancelled as soon as it shows.
        test::whenShown<QProgressDialog>([](QProgressDialog *p) { p->cancel(); });
        click(dlg, "btnImport");
        QCOMPARE(products(), 0);
        QCOMPARE(log.texts.last(), QStringLiteral("导入已取消，没有写入任何记录。"));
    }

    // A workbook of thousands of rows reaches the window in batches read beside it; all of
    // them are shown and imported.
    void largeWorkbook()
    {
        test::MessageLog log;
        ExportTable t;
        t.captions = QStringList{"货品编号", "货品名称", "类别"};
        // 5000 rows written as a workbook through the exporter, then read back in batches.
        for (int i = 0; i < 5000; ++i)
            t.rows << QVariantList{QStringLiteral("W%1").arg(i), QStringLiteral("货品%1").arg(i),
                                   QStringLiteral("五金")};
        const QString path = m_dir.filePath("large.xlsx");
        QVERIFY(exportTable(ExportFormat::Xlsx, path, t).ok);
        TfrmImport dlg(false);
        dlg.show();
        typeFile(dlg, path);
        // a typed workbook offers its sheets as a browsed one does
        auto *sheets = dlg.findChild<QComboBox *>("cbSheet");
        QVERIFY(sheets->isEnabled());
        QCOMPARE(sheets->count(), 1);
        QCOMPARE(dlg.findChild<QLabel *>("lblStatus")->text(),
                 QStringLiteral("共5000行，请核对列的对应后按“检查”。"));
        click(dlg, "btnImport");
        QCOMPARE(products(), 5000);
        QCOMPARE(sql::scalar(m_dm->conn(), "select 货品名称 from 货品表 where 货品编号='W4999'")
                     .toString(),
                 QStringLiteral("货品4999"));
    }

    void openingKinds()
    {
        // Opened with true, the window offers only the three opening-balance kinds and takes the
        // opening-import title.
        TfrmImport dlg(true);
        auto *kinds = dlg.findChild<QComboBox *>("cbKind");
        QStringList names;
        for (int i = 0; i < kinds->count(); ++i)
            names << kinds->itemText(i);
        QCOMPARE(names, (QStringList{"期初库存", "往来单位期初", "帐户期初"}));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("导入期初"));
    }
};

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
