/*
 * Lays rendered HTML out on a paged device in one of two ways. Normally each section is a
 * SafeTextDocument that Qt paginates, and m_firstPage maps a page back to its section. When rows
 * render on demand inside the only section, that section is split into a prefix document, a
 * RowTable and a suffix document: layoutMore measures column widths, then places rows on Page
 * records in batches, and painting renders only one page's rows. Markup the stream cannot
 * reproduce falls back to holdWholeDocument, one joined section. beginLayout must run before
 * layoutMore, pageCount or paintPage.
 */
#include "printdocument.h"

#include "print/printsource.h"
#include "rowtable.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextFrame>
#include <algorithm>

namespace varelo::print {

QVariant SafeTextDocument::loadResource(int type, const QUrl &name)
{
    // An empty answer would make the image handler load the named file itself: answer every
    // image with a transparent pixel instead. Pictures carried in the document itself (a
    // report's chart as a data: URL of a PNG) are decoded; nothing outside is read.
    if (type == QTextDocument::ImageResource) {
        const QString prefix = QStringLiteral("image/png;base64,");
        // Only a base64 PNG data URL is decoded; its QUrl path is all that follows "data:". A
        // failed decode gets the blank pixel.
        if (name.scheme() == QStringLiteral("data") && name.path().startsWith(prefix)) {
            QImage image;
            if (image.loadFromData(
                    QByteArray::fromBase64(name.path().mid(prefix.size()).toLatin1()), "PNG"))
                return image;
        }
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    // Other resource types get an empty answer; the base class is never consulted.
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

// The streamed part of a document: what stands before the rows' table (prefix), the table
// painted row by row, what follows it (suffix), and the pages as row ranges.
struct PrintDocument::Stream
{
    // One page of the stream: `count` rows from row `first`, whether the prefix (first page only)
    // and the header row are drawn above them, and the suffix's top.
    struct Page
    {
        int first = 0;
        int count = 0;
        bool prefix = false;
        bool header = false;
        qreal suffixY = -1; // where the suffix starts on this page (< 0: not here)
    };

    // Called for each batch laid out and again for each page painted, so page breaks hold only
    // while its answers stay the same.
    std::function<QString(int, int)> rowHtml;
    int rowCount = 0;
    QString before, after; // the section around the rows, to fall back on the whole document
    RowTable table;
    // Point into m_sections[0] and [1], which own them; holdWholeDocument destroys both.
    SafeTextDocument *prefix = nullptr;
    SafeTextDocument *suffix = nullptr;
    qreal prefixHeight = 0;
    qreal suffixHeight = 0;
    std::vector<Page> pages;
    // layout in steps
    bool measuringWidths = false;
    int next = 0;
    Page current;
    qreal y = 0;

    // Renders and parses afresh on each call; false when the markup is not plain rows and cells.
    bool rows(int from, int count, std::vector<TableRow> *out) const
    {
        out->clear();
        return RowTable::parseRows(rowHtml(from, count), out);
    }
};

namespace {

constexpr int kWidthSample = 500;

// Splits the section at the rows: the table that holds them opens in `before` and closes at the
// start of `after`. Fills the parts; false when the rows are not inside such a table.
bool splitAtRows(const QString &before, const QString &after, QString *prefix, QString *tableOpen,
                 QString *header, QString *suffix, QString *styleSheet)
{
    // The rows must sit in the last table opened in `before`. For before =
    // "<html><body><p>A</p><table border=1><tr><th>X</th></tr>" and after =
    // "</table><p>B</p></body></html>": prefix "<html><body><p>A</p>", header
    // "<tr><th>X</th></tr>", suffix "<html><body><p>B</p></body></html>".
    const qsizetype table = before.lastIndexOf(QStringLiteral("<table"), -1, Qt::CaseInsensitive);
    if (table < 0 || before.indexOf(QStringLiteral("</table"), table, Qt::CaseInsensitive) >= 0)
        return false;
    const qsizetype openEnd = before.indexOf(QLatin1Char('>'), table);
    static const QRegularExpression close(QStringLiteral("^\\s*</table\\s*>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = close.match(after);
    if (openEnd < 0 || !m.hasMatch())
        return false;
    *tableOpen = before.mid(table, openEnd + 1 - table);
    *header = before.mid(openEnd + 1);
    *prefix = before.left(table);
    // what follows the table keeps the document's head and style sheet
    static const QRegularExpression body(QStringLiteral("<body[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch b = body.match(before);
    static const QRegularExpression style(QStringLiteral("<style[^>]*>(.*?)</style>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    // Style bodies feed RowTable; the whole elements lead the suffix when `before` has no <body>
    // tag.
    styleSheet->clear();
    QString head;
    for (auto it = style.globalMatch(before); it.hasNext();) {
        const QRegularExpressionMatch sm = it.next();
        styleSheet->append(sm.captured(1));
        head += sm.captured(0);
    }
    *suffix = (b.hasMatch() ? before.left(b.capturedEnd()) : head) + after.mid(m.capturedEnd());
    return true;
}

} // namespace

PrintDocument::PrintDocument(const RenderedHtml &html)
    : m_fixedPages(html.fixedPages)
    , m_listWidth(html.listWidth)
    , m_footerFont(documentFont(9))
{
    const QString marker = rowsMarker();
    const qsizetype at =
        html.rowHtml && html.sections.size() == 1 ? html.sections.front().indexOf(marker) : -1;
    if (at < 0) {
        for (const QString &section : html.sections)
            addSection(section);
        return;
    }
    m_stream = std::make_unique<Stream>();
    m_stream->rowHtml = html.rowHtml;
    m_stream->rowCount = html.rowCount;
    m_stream->before = html.sections.front().left(at);
    m_stream->after = html.sections.front().mid(at + marker.size());
    QString prefix, tableOpen, header, suffix, styleSheet;
    std::vector<TableRow> sample;
    if (!splitAtRows(m_stream->before, m_stream->after, &prefix, &tableOpen, &header, &suffix,
                     &styleSheet) ||
        !m_stream->table.parse(tableOpen, header, styleSheet) || !m_stream->rows(0, 50, &sample)) {
        holdWholeDocument();
        return;
    }
    // Prefix and suffix are the only sections, at indexes 0 and 1; an empty suffix still gets a
    // document, which startStream measures as 0.
    addSection(prefix);
    addSection(suffix);
    m_stream->prefix = m_sections[0].get();
    m_stream->suffix = m_sections[1].get();
}

PrintDocument::~PrintDocument() = default;

// Sections added after fitList, as by holdWholeDocument during a layout, take the current font
// scale at once.
void PrintDocument::addSection(const QString &html)
{
    auto doc = std::make_unique<SafeTextDocument>();
    doc->setDefaultFont(documentFont(10));
    doc->setHtml(html);
    if (m_fontScale != 1.0) {
        QFont f = doc->defaultFont();
        f.setPointSizeF(10 * m_fontScale);
        doc->setDefaultFont(f);
    }
    m_sections.push_back(std::move(doc));
}

// The rows' markup is more than the painted table shows: the whole document is laid out as one.
void PrintDocument::holdWholeDocument()
{
    // Leaves m_stream null, which the other methods read as sections mode; the local keeps before,
    // after and rowHtml alive for the joined section.
    const std::unique_ptr<Stream> stream = std::move(m_stream);
    m_sections.clear();
    addSection(stream->before + stream->rowHtml(0, stream->rowCount) + stream->after);
}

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
    // The cells' padding and borders keep their size when the type shrinks: leave them room.
    const qreal fit = bodyMm() / neededMm;
    // Example: 1500 px is 396.9 mm; upright A4 with 15 mm margins gives 180 mm, so the page turns
    // to 267 mm, fit = 0.673, scale = max(0.55, 0.605) = 0.605.
    const qreal scale = fit >= 1.0 ? 1.0 : qMax(0.55, fit * 0.9);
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
    beginLayout(device);
    while (!layoutMore())
        ;
}

void PrintDocument::layoutSections(QPagedPaintDevice *device)
{
    m_firstPage.clear();
    int page = 0;
    for (const auto &doc : m_sections) {
        // Each section paginates in its own document, so each starts a new page; the zeroed root
        // margin leaves all of m_body for content.
        doc->documentLayout()->setPaintDevice(device);
        QTextFrameFormat fmt = doc->rootFrame()->frameFormat();
        fmt.setMargin(0);
        doc->rootFrame()->setFrameFormat(fmt);
        doc->setPageSize(m_body);
        m_firstPage.push_back(page);
        // An empty section still takes one page; the total pushed after the loop makes
        // m_firstPage.back() the page count.
        page += qMax(1, doc->pageCount());
    }
    m_firstPage.push_back(page);
    m_done = true;
}

void PrintDocument::beginLayout(QPagedPaintDevice *device)
{
    m_device = device;
    m_done = false;
    // Fitting first, so heights measured below use the scaled fonts.
    fitList(device);
    const qreal dpi = device->logicalDpiY();
    // room at the foot of every page for the page number
    m_footer = m_fixedPages ? 0 : dpi * 0.3;
    m_body = QSizeF(device->width(), device->height() - m_footer);
    // A stream that cannot start falls back to the whole document, laid out in one go just below.
    if (m_stream && !startStream(device))
        holdWholeDocument();
    if (!m_stream)
        layoutSections(device);
}

bool PrintDocument::startStream(QPagedPaintDevice *device)
{
    Stream &s = *m_stream;
    // Lays a document out at the body width and gives its height, 0 when it holds no visible text,
    // so an empty prefix or suffix takes no room.
    auto height = [&](SafeTextDocument *doc) -> qreal {
        doc->documentLayout()->setPaintDevice(device);
        QTextFrameFormat fmt = doc->rootFrame()->frameFormat();
        fmt.setMargin(0);
        doc->rootFrame()->setFrameFormat(fmt);
        doc->setTextWidth(m_body.width());
        return doc->toPlainText().trimmed().isEmpty() ? 0 : doc->size().height();
    };
    s.prefixHeight = height(s.prefix);
    s.suffixHeight = height(s.suffix);
    // a head or foot taller than a page breaks over pages: the document's own layout does that
    if (s.prefixHeight > m_body.height() / 2 || s.suffixHeight > m_body.height() / 2)
        return false;
    QFont font = documentFont(10);
    font.setPointSizeF(10 * m_fontScale);
    s.table.begin(font, device->logicalDpiY(), m_body.width());
    s.measuringWidths = s.table.needsMeasuring();
    s.pages.clear();
    s.next = 0;
    // The first page starts at row 0 with the prefix; rows begin below the prefix and one header
    // row.
    s.current = Stream::Page{0, 0, true, false, -1};
    s.y = s.prefixHeight + s.table.headerHeight();
    return true;
}

bool PrintDocument::layoutMore(int rows)
{
    if (m_done || !m_stream)
        return true;
    Stream &s = *m_stream;
    std::vector<TableRow> chunk;
    int budget = qMax(1, rows);
    while (budget > 0 && !m_done) {
        // A batch is at most 500 rows and no more than are left; while measuring, it stops at row
        // kWidthSample. With 1200 rows and a budget of 2000: 500 measured, then 500, 500 and 200
        // placed.
        const int count = std::min({budget, 500, s.rowCount - s.next,
                                    s.measuringWidths ? kWidthSample - s.next : s.rowCount});
        chunk.clear();
        // A batch that will not parse ends streaming: the whole document is laid out at once and
        // counts as done.
        if (count > 0 && !s.rows(s.next, count, &chunk)) {
            holdWholeDocument();
            layoutSections(m_device);
            return true;
        }
        // At least 1, so a table with no rows still ends the loop.
        budget -= qMax(count, 1);
        if (s.measuringWidths) {
            for (const TableRow &row : chunk)
                s.table.measure(row);
            s.next += count;
            // like a grid sizing its columns to their contents: the first rows decide, a wider
            // text further down wraps in its cell
            if (s.next >= qMin(s.rowCount, kWidthSample)) {
                s.table.fixWidths();
                s.measuringWidths = false;
                s.next = 0;
                s.y = s.prefixHeight + s.table.headerHeight();
            }
            continue;
        }
        const qreal bottom = m_body.height();
        for (const TableRow &row : chunk) {
            const qreal h = s.table.rowHeight(row);
            // A row that does not fit closes the page unless the page has neither rows nor prefix,
            // so an over-tall row gets a fresh page instead of leaving an empty one.
            if (s.y + h > bottom && (s.current.count > 0 || s.current.prefix)) {
                s.current.header = s.current.count > 0;
                s.pages.push_back(s.current);
                s.current = Stream::Page{s.next, 0, false, true, -1};
                s.y = s.table.headerHeight();
            }
            ++s.current.count;
            ++s.next;
            s.y += h;
        }
        if (s.next < s.rowCount)
            continue;
        // the rows are placed: the suffix follows on the last page or on one of its own
        s.current.header = s.current.count > 0 || (s.rowCount == 0 && s.current.prefix);
        // The suffix goes below the last row when it fits; otherwise a page of its own holds only
        // the suffix, at its top, with no header.
        if (s.y + s.suffixHeight <= bottom) {
            s.current.suffixY = s.y;
            s.pages.push_back(s.current);
        } else {
            s.pages.push_back(s.current);
            s.pages.push_back(Stream::Page{s.rowCount, 0, false, false, 0});
        }
        m_done = true;
    }
    return m_done;
}

int PrintDocument::estimatedPageCount() const
{
    if (m_done || !m_stream)
        return pageCount();
    const Stream &s = *m_stream;
    const int placed = s.measuringWidths ? 0 : s.next;
    if (placed <= 0 || s.pages.empty())
        return qMax(1, pageCount());
    // Extrapolates pages per placed row: 3 closed pages after 1000 of 10000 rows give 30, never
    // fewer than closed pages plus one. 64-bit math avoids overflow.
    return qMax(int(s.pages.size()) + 1, int(qint64(s.rowCount) * qint64(s.pages.size()) / placed));
}

int PrintDocument::pageCount() const
{
    if (m_stream)
        return int(m_stream->pages.size());
    return m_firstPage.empty() ? 0 : m_firstPage.back();
}

void PrintDocument::paintStreamPage(QPainter &painter, int page) const
{
    const Stream &s = *m_stream;
    const Stream::Page &p = s.pages.at(size_t(page));
    auto drawDoc = [&](SafeTextDocument *doc, qreal y, qreal height) {
        painter.save();
        painter.translate(0, y);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(0, 0, m_body.width(), height);
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(&painter, ctx);
        painter.restore();
    };
    qreal y = 0;
    if (p.prefix && s.prefixHeight > 0) {
        drawDoc(s.prefix, 0, s.prefixHeight);
        y = s.prefixHeight;
    }
    if (p.header)
        y = s.table.paintHeader(painter, y);
    std::vector<TableRow> rows;
    // Rows are rendered again; their heights come from the same RowTable as in layoutMore, so they
    // fill the space measured. Rows that fail to parse are left out.
    if (p.count > 0 && s.rows(p.first, p.count, &rows)) {
        for (const TableRow &row : rows)
            y = s.table.paintRow(painter, row, y);
    }
    if (p.suffixY >= 0 && s.suffixHeight > 0)
        drawDoc(s.suffix, p.suffixY, s.suffixHeight);
}

void PrintDocument::paintPage(QPainter &painter, int page) const
{
    if (page < 0 || page >= pageCount())
        return;
    if (m_stream) {
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), m_body));
        paintStreamPage(painter, page);
        painter.restore();
    } else {
        size_t s = 0;
        while (s + 1 < m_firstPage.size() && m_firstPage[s + 1] <= page)
            ++s;
        if (s >= m_sections.size())
            return;
        const int local = page - m_firstPage[s];
        const QTextDocument &doc = *m_sections[s];
        painter.save();
        // A section is one tall layout: its second page is the band from one to two body heights,
        // shifted up to the origin.
        const QRectF view(0, local * m_body.height(), m_body.width(), m_body.height());
        painter.translate(0, -view.top());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = view;
        painter.setClipRect(view);
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, ctx);
        painter.restore();
    }
    const int pages = pageCount();
    // Fixed-page and one-page documents get no footer; while layout goes on the total is unknown,
    // so each page gets one.
    if (!m_fixedPages && (pages > 1 || !m_done)) {
        painter.save();
        painter.setFont(m_footerFont);
        painter.setPen(Qt::black);
        const QRectF foot(0, m_body.height(), m_body.width(), m_footer);
        // while the layout goes on only the page's own number is known
        painter.drawText(foot, Qt::AlignCenter,
                         m_done ? QStringLiteral("第 %1 页 共 %2 页").arg(page + 1).arg(pages)
                                : QStringLiteral("第 %1 页").arg(page + 1));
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
        // The device already stands on a page, so only each later page asks for a new one.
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
    // All rows are rendered at once: cells joined by tabs, rows by newlines, between the prefix's
    // and suffix's text.
    if (m_stream) {
        parts.append(m_stream->prefix->toPlainText());
        std::vector<TableRow> rows;
        if (m_stream->rows(0, m_stream->rowCount, &rows)) {
            for (const TableRow &row : rows) {
                QStringList cells;
                for (const TableCell &c : row)
                    cells.append(c.text);
                parts.append(cells.join(QLatin1Char('\t')));
            }
        }
        parts.append(m_stream->suffix->toPlainText());
        return parts.join(QLatin1Char('\n'));
    }
    for (const auto &doc : m_sections)
        parts.append(doc->toPlainText());
    return parts.join(QLatin1Char('\n'));
}

Result writePdf(const QString &templateText, const PrintJob &job, const PrintContext &ctx,
                const PageRule &rule, const QString &path)
{
    RenderedHtml html;
    const Result r = renderHtml(templateText, job, ctx, rule, &html, true);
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
