/*
 * Builds the print dialog for one job: a style combo for the job's category, a choice between all
 * rows and one row, and buttons for printing, preview, PDF export, style editing and design. Each
 * output path fetches the selected style, loads the print context and renders the template for
 * currentJob, then prints, previews or writes a PDF. Any failure ends in a message box with no
 * output. The style editor and the designer can change the styles, so loadStyles runs again after
 * each one closes.
 */
#include "tfrmprint.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/busyprogress.h"
#include "framework/messages.h"
#include "printdocument.h"
#include "tfrmprintdesigner.h"
#include "tfrmprintpreview.h"
#include "tfrmprintstyle.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {

const QString kFetchError = QStringLiteral("获取报表出现错误！");

} // namespace

TfrmPrint::TfrmPrint(TDM &dm, const print::PrintJob &job, QWidget *parent)
    : TfrmBase(parent)
    , m_dm(dm)
    , m_job(job)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("打印"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *styleRow = new QHBoxLayout;
    auto *styleLabel = new QLabel(QStringLiteral("切换样式："), this);
    cbbStyle = new QComboBox(this);
    cbbStyle->setObjectName(QStringLiteral("cbbStyle"));
    cbbStyle->setEditable(false);
    cbbStyle->setMinimumWidth(200);
    styleLabel->setBuddy(cbbStyle);
    styleRow->addWidget(styleLabel);
    styleRow->addWidget(cbbStyle, 1);
    layout->addLayout(styleRow);

    auto *range = new QGroupBox(this);
    auto *rangeLayout = new QHBoxLayout(range);
    rb1 = new QRadioButton(QStringLiteral("全部打印"), range);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb1->setChecked(true);
    rb2 = new QRadioButton(QStringLiteral("仅打印一笔"), range);
    rb2->setObjectName(QStringLiteral("rb2"));
    rangeLayout->addWidget(rb1);
    rangeLayout->addWidget(rb2);
    layout->addWidget(range);

    auto *buttons = new QGridLayout;
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnPrint = button("btnPrint", QStringLiteral("开始打印&P"));
    btnPrintview = button("btnPrintview", QStringLiteral("打印预览&V"));
    btnPdf = button("btnPdf", QStringLiteral("导出PDF&F"));
    btnExport = button("btnExport", QStringLiteral("编辑样式&S"));
    btnDesigen = button("btnDesigen", QStringLiteral("设计报表&D"));
    btnExit = button("btnExit", QStringLiteral("退出打印&E"));
    buttons->addWidget(btnPrint, 0, 0);
    buttons->addWidget(btnPrintview, 0, 1);
    buttons->addWidget(btnPdf, 0, 2);
    buttons->addWidget(btnExport, 1, 0);
    buttons->addWidget(btnDesigen, 1, 1);
    buttons->addWidget(btnExit, 1, 2);
    layout->addLayout(buttons);

    connect(btnPrint, &QPushButton::clicked, this, &TfrmPrint::printClicked);
    connect(btnPrintview, &QPushButton::clicked, this, &TfrmPrint::previewClicked);
    connect(btnPdf, &QPushButton::clicked, this, &TfrmPrint::pdfClicked);
    connect(btnExport, &QPushButton::clicked, this, &TfrmPrint::styleClicked);
    connect(btnDesigen, &QPushButton::clicked, this, &TfrmPrint::designClicked);
    connect(btnExit, &QPushButton::clicked, this, &TfrmPrint::reject);

    loadStyles();
}

TfrmPrint::~TfrmPrint() = default;

void TfrmPrint::loadStyles()
{
    // The current choice is remembered so that a reload keeps the same style selected while it
    // still exists.
    const QString chosen = cbbStyle->currentText();
    m_styles.clear();
    const Result r =
        runGuarded([&] { m_styles = print::loadStyles(m_dm.conn(), m_job.category); }, kFetchError);
    if (!r)
        qWarning().noquote() << "print styles:" << r.detail;
    cbbStyle->clear();
    for (const print::PrintStyle &s : m_styles)
        cbbStyle->addItem(s.name);
    const int again = cbbStyle->findText(chosen);
    // An empty previous choice, or one that is gone, falls back to the last entry; with no styles
    // that index is -1 and nothing is selected. For example, with styles A, B, C and B chosen
    // before, B stays chosen; if B was removed, C is chosen.
    cbbStyle->setCurrentIndex(again >= 0 && !chosen.isEmpty() ? again : cbbStyle->count() - 1);
}

bool TfrmPrint::fetchStyle(print::PrintStyle *style)
{
    // The style is looked up by the combo's text, so an empty combo asks for an empty name and
    // shows the fetch error on failure.
    const Result r = print::fetchStyle(m_dm.conn(), m_job.category, cbbStyle->currentText(), style);
    if (!r) {
        InfoBox(kFetchError);
        return false;
    }
    return true;
}

print::PrintJob TfrmPrint::currentJob() const
{
    print::PrintJob job = m_job;
    // Only the range flag differs from the constructor's job, and m_job itself stays unchanged.
    job.onlyCurrent = rb2->isChecked();
    return job;
}

std::unique_ptr<print::PrintDocument> TfrmPrint::buildDocument(QPagedPaintDevice *device)
{
    print::PrintStyle style;
    if (!fetchStyle(&style))
        return nullptr;
    print::PrintContext ctx;
    // The context is loaded anew on every build rather than kept between builds.
    const Result c = runGuarded([&] { ctx = print::loadPrintContext(m_dm); }, kFetchError);
    if (!c) {
        InfoBox(c.message);
        return nullptr;
    }
    BusyCursor busy;
    print::RenderedHtml html;
    const Result r =
        print::renderHtml(style.templateText, currentJob(), ctx, style.pageRule(), &html, true);
    if (!r) {
        InfoBox(r.message);
        return nullptr;
    }
    auto doc = std::make_unique<print::PrintDocument>(html);
    // A null device leaves the document unlaid-out, so layout is left to whoever prints or
    // previews it.
    if (device)
        doc->layoutFor(device);
    return doc;
}

bool TfrmPrint::printTo(QPagedPaintDevice *device, int fromPage, int toPage)
{
    auto doc = buildDocument(nullptr);
    if (!doc)
        return false;
    BusyCursor busy;
    const Result r = doc->printTo(device, fromPage, toPage);
    if (!r) {
        InfoBox(r.message);
        return false;
    }
    return true;
}

bool TfrmPrint::exportPdf(const QString &path)
{
    print::PrintStyle style;
    if (!fetchStyle(&style))
        return false;
    print::PrintContext ctx;
    Result r = runGuarded([&] { ctx = print::loadPrintContext(m_dm); }, kFetchError);
    if (r) {
        BusyCursor busy;
        // The PDF is written straight from the template rather than through buildDocument's
        // PrintDocument.
        r = print::writePdf(style.templateText, currentJob(), ctx, style.pageRule(), path);
    }
    if (!r) {
        InfoBox(r.message);
        return false;
    }
    // Only a successful export is written to the log.
    m_dm.writeLog(QStringLiteral("打印"), QStringLiteral("导出PDF"));
    return true;
}

void TfrmPrint::printClicked()
{
    print::PrintStyle style;
    if (!fetchStyle(&style))
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_job.category);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // every page unless the clerk chose a range
    const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int to = printer.toPage() > 0 ? printer.toPage() - 1 : -1;
    printTo(&printer, from, to);
}

void TfrmPrint::previewClicked()
{
    print::PrintStyle style;
    if (!fetchStyle(&style))
        return;
    std::unique_ptr<print::PrintDocument> doc = buildDocument(nullptr);
    if (!doc)
        return;
    TfrmPrintPreview preview(std::move(doc), m_job.category, this);
    preview.exec();
}

void TfrmPrint::pdfClicked()
{
    print::PrintStyle style;
    if (!fetchStyle(&style))
        return;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出PDF"),
                                                m_job.category + QStringLiteral(".pdf"),
                                                QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // The extension is added only when missing, checked case-insensitively, so "a.PDF" is kept as
    // typed.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    if (exportPdf(path))
        InfoBox(QStringLiteral("已导出到 ") + path);
}

void TfrmPrint::styleClicked()
{
    TfrmPrintStyle dlg(m_dm, m_job.category, this);
    dlg.exec();
    // Styles are reloaded whatever the editor did, since styles may have been added, renamed or
    // removed.
    loadStyles();
}

void TfrmPrint::designClicked()
{
    print::PrintStyle style;
    if (!fetchStyle(&style))
        return;
    // The designer gets the job with the current range choice and the fetched style with its
    // template.
    TfrmPrintDesigner designer(m_dm, currentJob(), style, this);
    designer.exec();
    loadStyles();
}

} // namespace varelo::ui
