#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <vector>

class QPainter;

namespace varelo::print {

// One cell of a table row: its text and how it is aligned.
struct TableCell
{
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
};
using TableRow = QList<TableCell>;

// The long table of a flowing document drawn straight with QPainter: text cells with borders,
// the header row repeated on every page. Row heights come from font metrics, so that the page
// breaks (and the page count) are known before anything is painted, without laying out a
// document of every row.
class RowTable
{
public:
    // Reads the table's opening tag, its header row and the document's style sheet; false when
    // the markup is more than text cells (then the document lays the table out itself).
    bool parse(const QString &tableOpen, const QString &header, const QString &styleSheet);
    // Rows of text cells out of `html` (<tr><td>…</td></tr>…); false when it holds other markup.
    static bool parseRows(const QString &html, std::vector<TableRow> *rows);

    // Prepares for a page body `bodyWidth` device pixels wide at `dpi`. The columns take the
    // header's percentages; without them, measure() the first rows and then call fixWidths().
    void begin(const QFont &font, qreal dpi, qreal bodyWidth);
    bool needsMeasuring() const { return !m_percent; }
    void measure(const TableRow &row);
    void fixWidths();

    qreal headerHeight() const { return m_headerHeight; }
    qreal rowHeight(const TableRow &row) const;
    // Paints the header at `y`, returns its bottom.
    qreal paintHeader(QPainter &painter, qreal y) const;
    // Paints a row at `y`, returns its bottom.
    qreal paintRow(QPainter &painter, const TableRow &row, qreal y) const;

private:
    qreal cellsHeight(const TableRow &row, const QFont &font) const;
    qreal paintCells(QPainter &painter, const TableRow &row, qreal y, bool header) const;

    TableRow m_header;
    QList<qreal> m_percents; // the header's width percentages
    bool m_percent = false;  // every header cell has one
    int m_border = 0;        // px at 96 dpi
    int m_padding = 0;       // px at 96 dpi
    qreal m_tableWidth = -1; // fraction of the body (< 0: as wide as the content)
    QColor m_headerBackground;

    QFont m_font;
    QFont m_bold;
    qreal m_scale = 1; // device pixels per 96-dpi pixel
    qreal m_lineHeight = 0;
    qreal m_bodyWidth = 0;
    std::vector<qreal> m_natural; // widest text of each column
    std::vector<qreal> m_x;       // column edges
    qreal m_headerHeight = 0;
};

} // namespace varelo::print
