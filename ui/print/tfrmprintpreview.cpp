/*
 * Previews a PrintDocument while it is still being laid out. The first show starts layout for the
 * high-resolution printer and a zero-interval timer that calls layoutStep, which measures a batch
 * of rows per call. Page one is painted as soon as it exists and repainted once layout ends. Pages
 * are drawn into an image at the chosen zoom inside a scroll area, keys and buttons turn pages and
 * change the zoom, and printing is enabled only after layout has finished.
 */
#include "tfrmprintpreview.h"

#include "framework/busyprogress.h"
#include "framework/messages.h"
#include "printdocument.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {

// Rows measured per step: a step stays well under a tenth of a second.
constexpr int kRowsPerStep = 400;
// The first batch is smaller so that page one appears quickly.
constexpr int kFirstStep = 100;
// Zoom is clamped to 0.25–4.0, and each step multiplies or divides it by 1.25.
constexpr qreal kMinZoom = 0.25;
constexpr qreal kMaxZoom = 4.0;

} // namespace

TfrmPrintPreview::TfrmPrintPreview(std::unique_ptr<print::PrintDocument> doc,
                                   const QString &docName, QWidget *parent)
    : TfrmBase(parent)
    , m_doc(std::move(doc))
    , m_printer(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setModal(true);
    m_printer.setDocName(docName);

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto button = [this, bar](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    btnPrint = button("btnPrint", QStringLiteral("打印&P"));
    btnPrior = button("btnPrior", QStringLiteral("上一页"));
    btnNext = button("btnNext", QStringLiteral("下一页"));
    btnZoomOut = button("btnZoomOut", QStringLiteral("缩小"));
    btnZoomIn = button("btnZoomIn", QStringLiteral("放大"));
    lblPage = new QLabel(this);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    // The width is reserved for four-digit page numbers so the toolbar does not shift as the
    // counts grow.
    lblPage->setMinimumWidth(
        lblPage->fontMetrics().horizontalAdvance(QStringLiteral("第 9999 页 共 9999 页")));
    bar->addWidget(lblPage);
    bar->addStretch(1);
    btnClose = button("btnClose", QStringLiteral("关闭&C"));
    layout->addLayout(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollPage"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    lblView = new QLabel(m_scroll);
    lblView->setObjectName(QStringLiteral("lblView"));
    m_scroll->setWidget(lblView);
    // The filter lets page and zoom keys reach handleKey before the scroll area scrolls on them.
    m_scroll->installEventFilter(this);
    layout->addWidget(m_scroll, 1);

    auto *progressRow = new QHBoxLayout;
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    m_bar = progressBar(this);
    progressRow->addWidget(lblProgress);
    progressRow->addWidget(m_bar, 1);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    progressRow->addWidget(btnCancel);
    layout->addLayout(progressRow);

    connect(btnPrint, &QPushButton::clicked, this, &TfrmPrintPreview::printClicked);
    connect(btnPrior, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(btnZoomIn, &QPushButton::clicked, this, [this] { setZoom(m_zoom * 1.25); });
    connect(btnZoomOut, &QPushButton::clicked, this, [this] { setZoom(m_zoom / 1.25); });
    connect(btnClose, &QPushButton::clicked, this, &TfrmPrintPreview::accept);
    // cancelling the layout closes the preview: a part of the pages is no preview of the print
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // The timer is stopped before rejecting so that no further layout step runs.
        m_steps.stop();
        reject();
    });
    m_steps.setInterval(0);
    connect(&m_steps, &QTimer::timeout, this, &TfrmPrintPreview::layoutStep);
    resize(900, 760);
}

TfrmPrintPreview::~TfrmPrintPreview() = default;

int TfrmPrintPreview::pagesLaidOut() const
{
    return m_doc->pageCount();
}

bool TfrmPrintPreview::isLaidOut() const
{
    return m_doc->isLaidOut();
}

void TfrmPrintPreview::showEvent(QShowEvent *event)
{
    TfrmBase::showEvent(event);
    m_scroll->setFocus();
    // showEvent arrives each time the window is shown, but layout starts only on the first.
    if (m_started)
        return;
    m_started = true;
    m_doc->beginLayout(&m_printer);
    updateTexts();
    m_steps.start();
}

void TfrmPrintPreview::layoutStep()
{
    // a small first step: page 1 wants only a page's worth of rows
    const bool done = m_doc->layoutMore(m_image.isNull() ? kFirstStep : kRowsPerStep);
    // This is true only on the step that produced the first page while nothing has been painted
    // yet.
    const bool first = m_image.isNull() && m_doc->pageCount() > 0;
    if (done) {
        m_steps.stop();
        // the pages shown so far lacked the page count at their foot
        paintShown();
    } else if (first) {
        paintShown();
    }
    updateTexts();
}

void TfrmPrintPreview::updateTexts()
{
    const bool done = m_doc->isLaidOut();
    const int laid = m_doc->pageCount();
    // The estimate never falls below the pages already laid out, so the bar's value stays within
    // its range.
    const int estimate = qMax(laid, m_doc->estimatedPageCount());
    lblProgress->setVisible(!done);
    m_bar->setVisible(!done);
    btnCancel->setVisible(!done);
    btnPrint->setEnabled(done && laid > 0);
    lblProgress->setText(QStringLiteral("正在排版… %1/%2 页").arg(laid).arg(estimate));
    // The range is at least 1 so that an estimate of 0 does not give the bar an empty range.
    m_bar->setRange(0, qMax(1, estimate));
    m_bar->setValue(laid);
    // With no pages the label is empty. While layout runs only the current page is shown, because
    // the total is not final yet.
    lblPage->setText(laid == 0 ? QString()
                     : done    ? QStringLiteral("第 %1 页 共 %2 页").arg(m_page + 1).arg(laid)
                               : QStringLiteral("第 %1 页").arg(m_page + 1));
    btnPrior->setEnabled(m_page > 0);
    btnNext->setEnabled(m_page + 1 < laid);
}

void TfrmPrintPreview::paintShown()
{
    // Past the last page, for example before any page exists, the view is cleared and m_image is
    // nulled, which layoutStep and showPage read as nothing painted.
    if (m_page >= m_doc->pageCount()) {
        m_image = QImage();
        lblView->clear();
        return;
    }
    // the whole sheet with its margins, at the zoom's share of 96 dpi
    const int dpi = m_printer.resolution();
    const QPageLayout page = m_printer.pageLayout();
    const QRect full = page.fullRectPixels(dpi);
    const QRect paint = page.paintRectPixels(dpi);
    // Printer pixels are scaled to screen pixels. At 1200 dpi and zoom 1 the factor is 96/1200 =
    // 0.08, so a sheet 9921 px wide becomes about 794 px.
    const qreal f = m_zoom * 96.0 / dpi;
    QImage image(qMax(1, qRound(full.width() * f)), qMax(1, qRound(full.height() * f)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(f, f);
    // The origin moves from the sheet's corner to the paint rectangle's corner, so page content
    // lands inside the margins.
    painter.translate(paint.topLeft() - full.topLeft());
    m_doc->paintPage(painter, m_page);
    painter.end();
    m_image = image;
    lblView->setPixmap(QPixmap::fromImage(image));
    lblView->resize(image.size());
}

void TfrmPrintPreview::showPage(int page)
{
    const int pages = m_doc->pageCount();
    if (pages == 0)
        return;
    // Clamping keeps the previous-page button on page 0 and next-page moves at the end within
    // range.
    page = qBound(0, page, pages - 1);
    // The same page is skipped only if it is already painted, so a null image forces a repaint.
    if (page == m_page && !m_image.isNull())
        return;
    m_page = page;
    paintShown();
    updateTexts();
}

void TfrmPrintPreview::setZoom(qreal zoom)
{
    m_zoom = qBound(kMinZoom, zoom, kMaxZoom);
    paintShown();
}

bool TfrmPrintPreview::handleKey(int key)
{
    switch (key) {
    case Qt::Key_PageDown:
        showPage(m_page + 1);
        return true;
    case Qt::Key_PageUp:
        showPage(m_page - 1);
        return true;
    case Qt::Key_Home:
        showPage(0);
        return true;
    case Qt::Key_End:
        showPage(m_doc->pageCount() - 1);
        return true;
    case Qt::Key_Plus:
    // Equal shares the plus key, so zooming in works without Shift.
    case Qt::Key_Equal:
        setZoom(m_zoom * 1.25);
        return true;
    case Qt::Key_Minus:
        setZoom(m_zoom / 1.25);
        return true;
    default:
        return false;
    }
}

void TfrmPrintPreview::keyPressEvent(QKeyEvent *event)
{
    // Keys with Ctrl, Alt or Meta go straight to the base form. Shift and keypad are allowed, so a
    // shifted "+" still zooms.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier) || !handleKey(event->key()))
        TfrmBase::keyPressEvent(event);
}

bool TfrmPrintPreview::eventFilter(QObject *watched, QEvent *event)
{
    // the page area would scroll on these keys; they turn the pages instead
    if (watched == m_scroll && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) &&
            handleKey(key->key()))
            return true;
    }
    return TfrmBase::eventFilter(watched, event);
}

void TfrmPrintPreview::printClicked()
{
    if (!m_doc->isLaidOut())
        return;
    QPrintDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The range is converted from one-based to zero-based as in TfrmPrint, with 0 and -1 meaning
    // every page.
    const int from = m_printer.fromPage() > 0 ? m_printer.fromPage() - 1 : 0;
    const int to = m_printer.toPage() > 0 ? m_printer.toPage() - 1 : -1;
    BusyCursor busy;
    const Result r = m_doc->printTo(&m_printer, from, to);
    if (!r)
        InfoBox(r.message);
    // the printer's settings may have changed the pages
    m_page = qMin(m_page, qMax(0, m_doc->pageCount() - 1));
    paintShown();
    updateTexts();
}

} // namespace varelo::ui
