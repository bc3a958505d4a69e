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
class PrintDocument
{
public:
    explicit PrintDocument(const RenderedHtml &html);
    ~PrintDocument();

    // Lays the sections out for the page size, margins and resolution of `device`. A list wider
    // than the page turns the page to landscape, then shrinks the type (down to 60 %) before
    // its columns wrap.
    void layoutFor(QPagedPaintDevice *device);
    qreal fontScale() const { return m_fontScale; }
    int pageCount() const;
    // Paints page `page` (0-based) at the painter's origin.
    void paintPage(QPainter &painter, int page) const;
    // Paints pages [from, to] (0-based, to -1: the last) onto the device, each on its own page.
    Result printTo(QPagedPaintDevice *device, int from = 0, int to = -1);

    // The plain text of every section (tests, the designer's status).
    QString toPlainText() const;

private:
    void fitList(QPagedPaintDevice *device);

    std::vector<std::unique_ptr<SafeTextDocument>> m_sections;
    std::vector<int> m_firstPage; // first page of each section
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
