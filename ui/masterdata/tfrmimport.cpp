/*
 * Runs a modal import of a spreadsheet or text file as a chosen import kind. A file picked by
 * browsing or by typing a path goes through setFile, which refills the sheet list for .xlsx files
 * and calls loadFile. loadFile reads the rows into m_sheetData under a cancellable progress
 * dialog, then calls showMapping. showMapping builds one field combo per file column and enables
 * Check and Import only when a kind and a header exist. run reads the combos back through
 * chosenMapping, remembers them per kind and drives Importer in check or write mode, filling
 * m_report for showProblems and exportProblems. Changing the kind only rebuilds the mapping;
 * changing the sheet or encoding rereads the file.
 */
#include "tfrmimport.h"

#include "framework/appcontext.h"
#include "framework/busyprogress.h"
#include "framework/exportfile.h"
#include "framework/messages.h"
#include "importing/sheetfeed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {
// First entry of every field combo; its data is an empty field name, which chosenMapping records
// for a column left out.
const QString kNotImported = QStringLiteral("（不导入）");
// Also used as the prefix of the running row count while the file is read.
const QString kReading = QStringLiteral("正在读取文件......");
} // namespace

TfrmImport::TfrmImport(bool opening, QWidget *parent)
    : QDialog(parent)
    , m_opening(opening)
{
    setObjectName(opening ? QStringLiteral("frmImportOpening") : QStringLiteral("frmImport"));
    setWindowTitle(opening ? QStringLiteral("导入期初") : QStringLiteral("导入基础资料"));
    resize(760, 560);

    m_file = new QLineEdit;
    m_file->setObjectName(QStringLiteral("edtFile"));
    auto *browseButton = new QPushButton(QStringLiteral("浏览…"));
    browseButton->setObjectName(QStringLiteral("btnBrowse"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browseButton);

    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("cbKind"));
    // Only kinds whose opening flag matches the dialog's are offered. Each item's data is the kind
    // name that kind() looks up.
    for (const ImportKind &k : importKinds()) {
        if (k.opening == opening)
            m_kind->addItem(k.caption, k.name);
    }
    m_sheet = new QComboBox;
    m_sheet->setObjectName(QStringLiteral("cbSheet"));
    m_encoding = new QComboBox;
    m_encoding->setObjectName(QStringLiteral("cbEncoding"));
    // The first entry, selected by default, carries no encoding name; the other two pass their
    // codec name to SheetReadOptions.
    m_encoding->addItem(QStringLiteral("自动识别"), QString());
    m_encoding->addItem(QStringLiteral("UTF-8"), QStringLiteral("utf-8"));
    m_encoding->addItem(QStringLiteral("GB18030"), QStringLiteral("gb18030"));
    m_update = new QCheckBox(QStringLiteral("按编号更新"));
    m_update->setObjectName(QStringLiteral("chkUpdate"));
    m_skipBad = new QCheckBox(QStringLiteral("跳过有问题的行"));
    m_skipBad->setObjectName(QStringLiteral("chkSkipBad"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("文件："), fileRow);
    form->addRow(QStringLiteral("导入内容："), m_kind);
    form->addRow(QStringLiteral("工作表："), m_sheet);
    form->addRow(QStringLiteral("编码："), m_encoding);
    auto *flags = new QHBoxLayout;
    flags->addWidget(m_update);
    flags->addWidget(m_skipBad);
    flags->addStretch();
    form->addRow(QString(), flags);

    // One row per file column, holding the header text, a field combo set as a cell widget, and up
    // to three sample values.
    m_mapping = new QTableWidget(0, 3);
    m_mapping->setObjectName(QStringLiteral("gridMapping"));
    m_mapping->setHorizontalHeaderLabels(
        {QStringLiteral("文件中的列"), QStringLiteral("对应字段"), QStringLiteral("示例")});
    m_mapping->horizontalHeader()->setStretchLastSection(true);
    m_mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mapping->setAlternatingRowColors(true);

    m_problems = new QTableWidget(0, 4);
    m_problems->setObjectName(QStringLiteral("gridProblems"));
    m_problems->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("列"),
                                           QStringLiteral("值"), QStringLiteral("问题")});
    m_problems->horizontalHeader()->setStretchLastSection(true);
    m_problems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_problems->setAlternatingRowColors(true);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);

    m_check = new QPushButton(QStringLiteral("检查"));
    m_check->setObjectName(QStringLiteral("btnCheck"));
    m_import = new QPushButton(QStringLiteral("导入"));
    m_import->setObjectName(QStringLiteral("btnImport"));
    m_export = new QPushButton(QStringLiteral("导出问题…"));
    m_export->setObjectName(QStringLiteral("btnExportProblems"));
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_check);
    buttons->addWidget(m_import);
    buttons->addWidget(m_export);
    buttons->addStretch();
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("列的对应：")));
    layout->addWidget(m_mapping, 3);
    layout->addWidget(new QLabel(QStringLiteral("问题：")));
    layout->addWidget(m_problems, 2);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(browseButton, &QPushButton::clicked, this, &TfrmImport::browse);
    // A typed path is chosen as a browsed one (its sheets offered), once.
    connect(m_file, &QLineEdit::editingFinished, this, [this] {
        if (m_file->text() != m_chosenPath && QFileInfo(m_file->text()).isFile())
            setFile(m_file->text());
    });
    // A new kind keeps the rows already read and only rebuilds the column combos.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { showMapping(); });
    // setFile clears and refills this combo, and each step emits currentIndexChanged. m_loading
    // stops those signals from reading the file before setFile's own single loadFile.
    connect(m_sheet, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            loadFile();
    });
    connect(m_encoding, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            loadFile();
    });
    connect(m_check, &QPushButton::clicked, this, [this] { run(true); });
    connect(m_import, &QPushButton::clicked, this, [this] { run(false); });
    connect(m_export, &QPushButton::clicked, this, &TfrmImport::exportProblems);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the file field loads the file; it never presses a button of the dialog.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // These stay off until showMapping finds a kind and a read header.
    m_check->setEnabled(false);
    m_import->setEnabled(false);
    m_export->setEnabled(false);
    m_file->setFocus();
}

const ImportKind *TfrmImport::kind() const
{
    return importKind(m_kind->currentData().toString());
}

void TfrmImport::browse()
{
    // The file dialog opens in the folder of whatever path the field holds.
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择要导入的文件"), QFileInfo(m_file->text()).path(),
        QStringLiteral("电子表格 (*.xlsx *.csv *.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        setFile(path);
}

void TfrmImport::setFile(const QString &path)
{
    m_file->setText(path);
    m_chosenPath = path;
    m_loading = true;
    m_sheet->clear();
    // Only .xlsx names, in any letter case, get a sheet list; other files get the encoding choice
    // instead.
    const bool xlsx = path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
    if (xlsx)
        m_sheet->addItems(xlsxSheetNames(path));
    m_sheet->setEnabled(xlsx);
    m_encoding->setEnabled(!xlsx);
    m_loading = false;
    loadFile();
}

void TfrmImport::loadFile()
{
    SheetReadOptions options;
    options.sheet = m_sheet->currentText();
    options.encoding = m_encoding->currentData().toString();
    // Earlier rows, the report and the problem list are dropped first, so a failed or cancelled
    // read leaves nothing from the last file.
    m_sheetData = SheetTable{};
    m_report = ImportReport{};
    m_problems->setRowCount(0);
    // Read beside the window, which stays painted and can give up a large file.
    Result r;
    bool cancelled = false;
    {
        BusyCursor busy;
        // With minimum and maximum both 0, the dialog shows a busy indicator instead of a
        // percentage.
        QProgressDialog progress(kReading, QStringLiteral("取消"), 0, 0, this);
        progress.setObjectName(QStringLiteral("ReadProgress"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setValue(0); // shown once the reading takes longer than that
        // The feed appends rows to m_sheetData as it reads. The loop pumps events so the window
        // repaints, Cancel is noticed and the label shows the count, e.g. 1200 rows read appends
        // 已读1200行.
        SheetFeed feed(m_file->text(), options, &m_sheetData);
        r = feed.start();
        while (r && !progress.wasCanceled() && feed.more()) {
            progress.setLabelText(kReading +
                                  QStringLiteral("已读%1行").arg(m_sheetData.rows.size()));
            QCoreApplication::processEvents();
        }
        // Cancel counts only if the start succeeded. feed.result() is consulted only after a read
        // that ran to its end, and a failure there replaces r.
        cancelled = r && progress.wasCanceled();
        if (r && !cancelled)
            r = feed.result();
    }
    // On cancel or error, the rows read so far are discarded before showMapping runs.
    if (cancelled) {
        m_sheetData = SheetTable{};
        m_status->setText(QStringLiteral("已取消读取文件。"));
    } else if (!r) {
        m_sheetData = SheetTable{};
        m_status->setText(r.message);
        InfoBox(r.message);
    } else {
        m_status->setText(QStringLiteral("共%1行，请核对列的对应后按“检查”。")
                              .arg(m_sheetData.rows.size()));
    }
    // This runs on every outcome, so the buttons always match what is loaded.
    showMapping();
}

void TfrmImport::showMapping()
{
    const ImportKind *k = kind();
    m_mapping->setRowCount(0);
    m_problems->setRowCount(0);
    m_export->setEnabled(false);
    const bool loaded = k && !m_sheetData.header.isEmpty();
    m_check->setEnabled(loaded);
    m_import->setEnabled(loaded);
    if (!loaded)
        return;
    // The remembered mapping of this kind seeds the match. columnOf is searched for the column,
    // and a found position p selects combo entry p+1 because entry 0 is kNotImported; e.g. column
    // 0 found at position 2 starts on the third field.
    const ImportMapping m = mapHeader(*k, m_sheetData.header, rememberedMapping(k->name));
    m_mapping->setRowCount(int(m_sheetData.header.size()));
    for (int c = 0; c < m_sheetData.header.size(); ++c) {
        m_mapping->setItem(c, 0, new QTableWidgetItem(m_sheetData.header.at(c)));
        auto *box = new QComboBox;
        box->setObjectName(QStringLiteral("cbField%1").arg(c));
        box->addItem(kNotImported, QString());
        for (const ImportField &f : k->fields)
            box->addItem(f.caption == f.name ? f.name : f.name + QStringLiteral("（") + f.caption +
                                                            QStringLiteral("）"),
                         f.name);
        const int field = int(m.columnOf.indexOf(c));
        box->setCurrentIndex(field < 0 ? 0 : field + 1);
        m_mapping->setCellWidget(c, 1, box);
        QStringList sample;
        for (int r = 0; r < qMin<qsizetype>(3, m_sheetData.rows.size()); ++r)
            sample << m_sheetData.rows.at(r).value(c);
        m_mapping->setItem(c, 2, new QTableWidgetItem(sample.join(QStringLiteral(" | "))));
    }
    m_mapping->resizeColumnsToContents();
}

// Maps each header text to the chosen field name. Columns with an empty header are skipped, and
// when two columns share a header text the later one wins.
QHash<QString, QString> TfrmImport::chosenMapping() const
{
    QHash<QString, QString> out;
    for (int c = 0; c < m_mapping->rowCount(); ++c) {
        const auto *box = qobject_cast<QComboBox *>(m_mapping->cellWidget(c, 1));
        const QString header = m_sheetData.header.value(c);
        if (box && !header.isEmpty())
            out.insert(header, box->currentData().toString());
    }
    return out;
}

bool TfrmImport::run(bool dryRun)
{
    const ImportKind *k = kind();
    if (!k || m_sheetData.header.isEmpty())
        return false;
    // The choice is remembered before the run, so it is kept for the next file of this kind even
    // if the run fails.
    const QHash<QString, QString> chosen = chosenMapping();
    rememberMapping(k->name, chosen);
    const ImportMapping mapping = mapHeader(*k, m_sheetData.header, chosen);

    QProgressDialog progress(dryRun ? QStringLiteral("正在检查......")
                                    : QStringLiteral("正在导入......"),
                             QStringLiteral("取消"), 0, 100, this);
    progress.setObjectName(QStringLiteral("ImportProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    ImportOptions options;
    options.update = m_update->isChecked();
    options.skipBad = m_skipBad->isChecked();
    options.dryRun = dryRun;
    // The callback captures the progress dialog by reference, so it is only usable during
    // importer.run. It converts done/total to a percentage in 64 bits, e.g. 250 of 1000 gives 25,
    // and gives 0 when total is 0. It returns false once Cancel is pressed.
    options.progress = [&](int done, int total, const QString &text) {
        progress.setLabelText(text);
        progress.setValue(total > 0 ? int(qint64(done) * 100 / total) : 0);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    Importer importer(dm(), *k, m_sheetData, mapping);
    Result r;
    {
        BusyCursor busy;
        r = importer.run(options, &m_report);
    }
    // The progress dialog is closed before problems and messages appear; problems are shown even
    // when the run failed.
    progress.close();
    showProblems();
    if (!r) {
        m_status->setText(r.message);
        InfoBox(r.message);
        return false;
    }
    m_summary = importSummaryText(m_report, dryRun);
    // An import that wrote nothing replaces the summary with the count of bad rows and the way
    // out.
    if (!dryRun && !m_report.written) {
        m_summary = QStringLiteral("文件中有%1行有问题，没有导入。请修改文件，或选择“跳过有问题的行”。")
                        .arg(m_report.badRows.size());
    }
    // When rows were written but some were skipped, those rows go to a file derived from the
    // source path. The summary then ends with that path or with the write error.
    if (m_report.written && !m_report.badRows.isEmpty()) {
        const QString skipped = skippedRowsPath(m_file->text());
        const Result w = writeSkippedRows(skipped, m_sheetData, m_report);
        m_summary += w ? QStringLiteral("\n跳过的行已保存到：") + skipped : QStringLiteral("\n") + w.message;
    }
    m_status->setText(m_summary);
    // A check only updates the status line; an import also shows a message box.
    if (!dryRun)
        InfoBox(m_summary);
    // The button handlers ignore this result.
    return m_report.written;
}

void TfrmImport::showProblems()
{
    // Rebuilt from m_report; export is enabled only when there are problems.
    m_problems->setRowCount(int(m_report.problems.size()));
    for (int i = 0; i < m_report.problems.size(); ++i) {
        const ImportProblem &p = m_report.problems.at(i);
        m_problems->setItem(i, 0, new QTableWidgetItem(QString::number(p.row)));
        m_problems->setItem(i, 1, new QTableWidgetItem(p.column));
        m_problems->setItem(i, 2, new QTableWidgetItem(p.value));
        m_problems->setItem(i, 3, new QTableWidgetItem(p.message));
    }
    m_problems->resizeColumnsToContents();
    m_export->setEnabled(!m_report.problems.isEmpty());
}

void TfrmImport::exportProblems()
{
    QString path;
    ExportFormat format;
    // Nothing happens when the file choice is cancelled.
    if (!askExportFile(this, true, &path, &format))
        return;
    ExportTable t;
    t.title = QStringLiteral("导入问题");
    t.captions = {QStringLiteral("行"), QStringLiteral("列"), QStringLiteral("值"),
                  QStringLiteral("问题")};
    for (const ImportProblem &p : m_report.problems)
        t.rows << QVariantList{p.row, p.column, p.value, p.message};
    // The path gets the extension of the chosen format.
    const Result r = exportTable(format, withExportExtension(path, format), t);
    if (!r)
        InfoBox(r.message);
}

void openImport(bool opening, QWidget *parent)
{
    // The dialog lives on the stack and is destroyed when exec returns.
    TfrmImport dlg(opening, parent);
    dlg.exec();
}

} // namespace varelo::ui
