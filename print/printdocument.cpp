#include "printdocument.h"

#include "print/printsource.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextFrame>

namespace varelo::print {

QVariant SafeTextDocument::loadResource(int type, const QUrl &name)
{
    // An empty answer would make the image handler load the named file itself: answer every
    // image with a transparent pixel instead. Pictures carried in the document itself (a
    // report's chart as a data: URL of a PNG) are decoded; nothing outside is read.
    if (type == QTextDocument::ImageResource) {
        const QString prefix = QStringLiteral("image/png;base64,");
        if (name.scheme() == QStringLiteral("data") && name.path().startsWith(prefix)) {
            QImage image;
            if (image.loadFromData(QByteArray::fromBase64(name.path().mid(prefix.size()).toLatin1()),
                                   "PNG"))
                return image;
        }
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return {};
}

namespace {

QFont documentFont(int pointSize)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSize(pointSize);
    return f;
}

} // namespace

PrintDocument::PrintDocument(const RenderedHtml &html)
    : m_fixedPages(html.fixedPages)
    , m_listWidth(html.listWidth)
    , m_footerFont(documentFont(9))
{
    for (const QString &section : html.sections) {
        auto doc = std::make_unique<SafeTextDocument>();
        doc->setDefaultFont(documentFont(10));
        doc->setHtml(section);
        m_sections.push_back(std::move(doc));
    }
}

PrintDocument::~PrintDocument() = default;

void PrintDocument::fitList(QPagedPaintDevice *device)
{
    if (m_listWidth <= 0)
        return;
    // The columns' screen widths (96 dpi) against the page's printable width.
    const qreal neededMm = m_listWidth * 25.4 / 96.0;
    QPageLayout layout = device->pageLayout();
    auto bodyMm = [&layout] { return layout.paintRect(QPageLayout::Millimeter).width(); };
    if (neededMm > bodyMm() && layout.orientation() == QPageLayout::Portrait) {
        device->setPageOrientation(QPageLayout::Landscape);
        layout = device->pageLayout();
    }
    const qreal scale = qBound(0.6, bodyMm() / neededMm, 1.0);
    if (qFuzzyCompare(scale, m_fontScale))
        return;
    m_fontScale = scale;
    for (const auto &doc : m_sections) {
        QFont f = doc->defaultFont();
        f.setPointSizeF(10 * scale);
        doc->setDefaultFont(f);
    }
}

void PrintDocument::layoutFor(QPagedPaintDevice *device)
{
    fitList(device);
    const qreal dpi = device->logicalDpiY();
    // room at the foot of every page for the page number
    m_footer = m_fixedPages ? 0 : dpi * 0.3;
    m_body = QSizeF(device->width(), device->height() - m_footer);
    m_firstPage.clear();
    int page = 0;
    for (const auto &doc : m_sections) {
        doc->documentLayout()->setPaintDevice(device);
        QTextFrameFormat fmt = doc->rootFrame()->frameFormat();
        fmt.setMargin(0);
        doc->rootFrame()->setFrameFormat(fmt);
        doc->setPageSize(m_body);
        m_firstPage.push_back(page);
        page += qMax(1, doc->pageCount());
    }
    m_firstPage.push_back(page);
}

int PrintDocument::pageCount() const
{
    return m_firstPage.empty() ? 0 : m_firstPage.back();
}

void PrintDocument::paintPage(QPainter &painter, int page) const
{
    size_t s = 0;
    while (s + 1 < m_firstPage.size() && m_firstPage[s + 1] <= page)
        ++s;
    if (s >= m_sections.size())
        return;
    const int local = page - m_firstPage[s];
    const QTextDocument &doc = *m_sections[s];
    painter.save();
    const QRectF view(0, local * m_body.height(), m_body.width(), m_body.height());
    painter.translate(0, -view.top());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = view;
    painter.setClipRect(view);
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, ctx);
    painter.restore();
    const int pages = pageCount();
    if (!m_fixedPages && pages > 1) {
        painter.save();
        painter.setFont(m_footerFont);
        painter.setPen(Qt::black);
        const QRectF foot(0, m_body.height(), m_body.width(), m_footer);
        painter.drawText(foot, Qt::AlignCenter,
                         QStringLiteral("第 %1 页 共 %2 页").arg(page + 1).arg(pages));
        painter.restore();
    }
}

Result PrintDocument::printTo(QPagedPaintDevice *device, int from, int to)
{
    layoutFor(device);
    const int pages = pageCount();
    if (to < 0 || to >= pages)
        to = pages - 1;
    from = qBound(0, from, qMax(0, pages - 1));
    QPainter painter;
    if (!painter.begin(device))
        return Result::failure(QStringLiteral("打印出现错误！"),
                               QStringLiteral("painter not started"));
    for (int p = from; p <= to; ++p) {
        if (p > from && !device->newPage())
            return Result::failure(QStringLiteral("打印出现错误！"), QStringLiteral("no new page"));
        paintPage(painter, p);
    }
    painter.end();
    return Result::success();
}

QString PrintDocument::toPlainText() const
{
    QStringList parts;
    for (const auto &doc : m_sections)
        parts.append(doc->toPlainText());
    return parts.join(QLatin1Char('\n'));
}

Result writePdf(const QString &templateText, const PrintJob &job, const PrintContext &ctx,
                const PageRule &rule, const QString &path)
{
    RenderedHtml html;
    const Result r = renderHtml(templateText, job, ctx, rule, &html);
    if (!r)
        return r;
    {
        // QPdfWriter says nothing about a file it cannot create
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            return Result::failure(QStringLiteral("无法写入文件：") + path, probe.errorString());
    }
    PrintDocument doc(html);
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    writer.setCreator(QStringLiteral("Varelo"));
    writer.setTitle(job.category);
    return doc.printTo(&writer);
}

void installPdfWriter()
{
    pdfWriter() = &writePdf;
}

} // namespace varelo::print
