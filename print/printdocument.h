#pragma once

#include "data/result.h"
#include "print/printjob.h"
#include "print/templateengine.h"

#include <QTextDocument>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace varelo::print {

// A document that never loads anything from outside: no files, no network, no style sheets
// other than the template's own.
class SafeTextDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// Rendered sections laid out on the pages of a device. A flowing section breaks over as many
// pages as it needs (the detail table's header row repeats on each); fixed-row sections each
// start a new page. Flowing documents of more than one page carry "第 n 页 共 m 页" at the foot.
//
// A flowing document whose rows render on demand (RenderedHtml::rowHtml) is laid out page by
// page: a measuring pass over the rows gives the page breaks and the page count, and painting a
// page renders and draws only that page's rows. Nothing of the whole document is held.
class PrintDocument
{
public:
    explicit PrintDocument(const RenderedHtml &html);
    ~PrintDocument();

    // Lays the sections out for the page size, margins and resolution of `device`. A list wider
    // than the page turns the page to landscape, then shrinks the type (down to 60 %) before
    // its columns wrap.
    void layoutFor(QPagedPaintDevice *device);
    // The same in steps (the preview): beginLayout(), then layoutMore() until it answers true.
    // Each step measures about `rows` rows; pages already laid out can be painted meanwhile.
    void beginLayout(QPagedPaintDevice *device);
    bool layoutMore(int rows = 2000);
    bool isLaidOut() const { return m_done; }
    // An estimate of the pages while the layout goes on, the page count once it is done.
    int estimatedPageCount() const;

    qreal fontScale() const { return m_fontScale; }
    // The pages laid out so far (all of them once isLaidOut()).
    int pageCount() const;
    // Paints page `page` (0-based) at the painter's origin.
    void paintPage(QPainter &painter, int page) const;
    // Paints pages [from, to] (0-based, to -1: the last) onto the device, each on its own page.
    Result printTo(QPagedPaintDevice *device, int from = 0, int to = -1);

    // The plain text of every section (tests, the designer's status).
    QString toPlainText() const;

private:
    struct Stream;

    void fitList(QPagedPaintDevice *device);
    void addSection(const QString &html);
    void layoutSections(QPagedPaintDevice *device);
    bool startStream(QPagedPaintDevice *device);
    void holdWholeDocument();
    void paintStreamPage(QPainter &painter, int page) const;

    std::vector<std::unique_ptr<SafeTextDocument>> m_sections;
    std::vector<int> m_firstPage; // first page of each section
    std::unique_ptr<Stream> m_stream;
    QPagedPaintDevice *m_device = nullptr;
    bool m_done = false;
    bool m_fixedPages = false;
    int m_listWidth = 0;
    qreal m_fontScale = 1.0;
    QSizeF m_body;
    qreal m_footer = 0;
    QFont m_footerFont;
};

// Renders a template and writes it to a PDF file on A4 ("无法写入文件：" when it cannot).
Result writePdf(const QString &templateText, const PrintJob &job, const PrintContext &ctx,
                const PageRule &rule, const QString &path);

// Installs writePdf as the PDF writer of the command line.
void installPdfWriter();

} // namespace varelo::print
