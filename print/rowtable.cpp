/*
 * Parses a narrow subset of table markup into rows of plain-text cells and paints them straight
 * onto a QPainter. parse reads the table tag, the one header row and the style sheet and refuses
 * what the painter cannot reproduce; parseRows refuses any markup in a cell but <br>. Before
 * sizing or painting, begin sets fonts and scale from the device's dpi, measure widens each
 * column's natural width over sample rows, and fixWidths turns those or the header's percentages
 * into the column edges m_x that rowHeight and the paint calls read.
 */
#include "rowtable.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <numeric>

namespace varelo::print {

namespace {

// The value of attribute `name` (lower case) of a tag, empty when it has none.
QString attribute(const QString &tag, QLatin1StringView name)
{
    // Attributes start after the first space, past the tag name; for <td align="right" width=50%>,
    // `width` gives "50%".
    qsizetype i = tag.indexOf(QLatin1Char(' '));
    while (i >= 0 && i < tag.size()) {
        while (i < tag.size() && tag.at(i).isSpace())
            ++i;
        const qsizetype nameStart = i;
        while (i < tag.size() && (tag.at(i).isLetterOrNumber() || tag.at(i) == '-'))
            ++i;
        const QStringView key = QStringView(tag).mid(nameStart, i - nameStart);
        while (i < tag.size() && tag.at(i).isSpace())
            ++i;
        QStringView value;
        if (i < tag.size() && tag.at(i) == '=') {
            ++i;
            while (i < tag.size() && tag.at(i).isSpace())
                ++i;
            if (i < tag.size() && (tag.at(i) == '"' || tag.at(i) == '\'')) {
                const QChar quote = tag.at(i);
                const qsizetype end = tag.indexOf(quote, i + 1);
                if (end < 0)
                    return {};
                value = QStringView(tag).mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const qsizetype start = i;
                while (i < tag.size() && !tag.at(i).isSpace() && tag.at(i) != '>')
                    ++i;
                value = QStringView(tag).mid(start, i - start);
            }
        }
        // A character that starts no name, such as '>' or '/', is stepped over so the loop
        // advances; a name without '=' answers empty, like a missing attribute.
        if (key.isEmpty())
            ++i;
        else if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed().toString();
    }
    return {};
}

QString unescape(QString text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    // Decimal entities only, each replaced and the text searched again from its start.
    static const QRegularExpression numeric(QStringLiteral("&#(\\d+);"));
    QRegularExpressionMatch m;
    while ((m = numeric.match(text)).hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toInt()));
    // &amp; goes last, so "&amp;lt;" becomes the text "&lt;" rather than "<".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// A little reader over the rows' markup: tags and the text between them.
class Reader
{
public:
    explicit Reader(const QString &html)
        : m_html(html)
    {
    }
    void skipSpace()
    {
        while (m_pos < m_html.size() && m_html.at(m_pos).isSpace())
            ++m_pos;
    }
    bool atEnd() const { return m_pos >= m_html.size(); }
    // The next tag's name (lower case, "/td" for a closing one) without moving on.
    QString peekTag() const
    {
        // Text where a tag is expected gives an empty name; "</td >" gives "/td" and "<br/>" gives
        // "br/".
        if (atEnd() || m_html.at(m_pos) != QLatin1Char('<'))
            return {};
        qsizetype e = m_pos + 1;
        while (e < m_html.size() && (m_html.at(e).isLetterOrNumber() || m_html.at(e) == '/'))
            ++e;
        return m_html.mid(m_pos + 1, e - m_pos - 1).toLower();
    }
    QString takeTag()
    {
        const qsizetype e = m_html.indexOf(QLatin1Char('>'), m_pos);
        if (e < 0) {
            m_pos = m_html.size();
            return {};
        }
        const QString tag = m_html.mid(m_pos, e + 1 - m_pos);
        m_pos = e + 1;
        return tag;
    }
    // The text of a cell up to its closing tag; false on markup other than <br>.
    bool takeCellText(const QString &close, QString *text)
    {
        QString out;
        while (!atEnd()) {
            const qsizetype lt = m_html.indexOf(QLatin1Char('<'), m_pos);
            out += m_html.mid(m_pos, (lt < 0 ? m_html.size() : lt) - m_pos);
            m_pos = lt < 0 ? m_html.size() : lt;
            const QString tag = peekTag();
            if (tag == close) {
                takeTag();
                *text = unescape(out.simplified().isEmpty() ? QString() : out);
                // Source line breaks become spaces and each <br>, held as U+2028 until now,
                // becomes a newline; the placeholder keeps the two apart.
                text->replace(QLatin1Char('\n'), QLatin1Char(' '));
                text->replace(QChar(0x2028), QLatin1Char('\n'));
                *text = text->trimmed();
                return true;
            }
            // Any other tag inside a cell, a <b> for one, refuses the whole batch.
            if (tag != QLatin1String("br") && tag != QLatin1String("br/"))
                return false;
            takeTag();
            out += QChar(0x2028);
        }
        return false;
    }

private:
    // A reference: the markup must outlive the reader.
    const QString &m_html;
    qsizetype m_pos = 0;
};

} // namespace

// Accepts only <tr> rows of <td>/<th> cells, optionally wrapped in tbody or thead; appends to
// `rows` without clearing it. Stray text or another tag answers false.
bool RowTable::parseRows(const QString &html, std::vector<TableRow> *rows)
{
    Reader r(html);
    for (;;) {
        r.skipSpace();
        if (r.atEnd())
            return true;
        const QString tag = r.peekTag();
        if (tag == QLatin1String("tbody") || tag == QLatin1String("/tbody") ||
            tag == QLatin1String("thead") || tag == QLatin1String("/thead")) {
            r.takeTag();
            continue;
        }
        if (tag != QLatin1String("tr"))
            return false;
        r.takeTag();
        TableRow row;
        for (;;) {
            r.skipSpace();
            const QString cell = r.peekTag();
            if (cell == QLatin1String("/tr")) {
                r.takeTag();
                break;
            }
            if (cell != QLatin1String("td") && cell != QLatin1String("th"))
                return false;
            const QString open = r.takeTag();
            // Spans, inline styles and cell colours cannot be drawn on the uniform grid painted
            // here.
            if (!attribute(open, QLatin1StringView("colspan")).isEmpty() ||
                !attribute(open, QLatin1StringView("rowspan")).isEmpty() ||
                !attribute(open, QLatin1StringView("style")).isEmpty() ||
                !attribute(open, QLatin1StringView("bgcolor")).isEmpty())
                return false;
            TableCell c;
            // Alignment comes only from `align`; header cells without one are centred, data cells
            // keep TableCell's default.
            const QString align = attribute(open, QLatin1StringView("align")).toLower();
            if (align == QLatin1String("right"))
                c.align = Qt::AlignRight;
            else if (align == QLatin1String("center"))
                c.align = Qt::AlignHCenter;
            else if (align.isEmpty() && cell == QLatin1String("th"))
                c.align = Qt::AlignHCenter;
            // The close tag matches the open one: "/td" or "/th".
            if (!r.takeCellText(QLatin1Char('/') + cell, &c.text))
                return false;
            row.append(c);
        }
        rows->push_back(row);
    }
}

bool RowTable::parse(const QString &tableOpen, const QString &header, const QString &styleSheet)
{
    std::vector<TableRow> head;
    // The header markup may hold one row or none.
    if (!parseRows(header, &head) || head.size() > 1)
        return false;
    m_header = head.empty() ? TableRow() : head.front();
    m_border = attribute(tableOpen, QLatin1StringView("border")).toInt();
    m_padding = attribute(tableOpen, QLatin1StringView("cellpadding")).toInt();
    if (!attribute(tableOpen, QLatin1StringView("style")).isEmpty() ||
        !attribute(tableOpen, QLatin1StringView("bgcolor")).isEmpty())
        return false;
    const QString width = attribute(tableOpen, QLatin1StringView("width"));
    // A percentage becomes a fraction: "80%" gives 0.8; no width gives -1.
    m_tableWidth = width.endsWith(QLatin1Char('%')) ? width.chopped(1).toDouble() / 100.0 : -1;
    if (!width.isEmpty() && m_tableWidth <= 0)
        return false; // a width in pixels: left to the document's own layout

    // the header's percentages, read from the header tag again
    m_percents.clear();
    static const QRegularExpression th(QStringLiteral("<th\\b[^>]*>"),
                                       QRegularExpression::CaseInsensitiveOption);
    for (auto it = th.globalMatch(header); it.hasNext();) {
        const QString w = attribute(it.next().captured(), QLatin1StringView("width"));
        if (w.endsWith(QLatin1Char('%')))
            m_percents.append(w.chopped(1).toDouble());
    }
    // Percentages are used only when every header cell has one and they add up to more than 0,
    // such as 20%, 30%, 50%.
    m_percent = !m_header.isEmpty() && m_percents.size() == m_header.size() &&
                std::accumulate(m_percents.begin(), m_percents.end(), 0.0) > 0;

    static const QRegularExpression thRule(QStringLiteral("\\bth\\s*\\{([^}]*)\\}"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression background(
        QStringLiteral("background(-color)?\\s*:\\s*([^;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only a background in a th rule colours the header; a colour QColor cannot read stays invalid
    // and nothing is filled.
    m_headerBackground = QColor();
    const QRegularExpressionMatch rule = thRule.match(styleSheet);
    if (rule.hasMatch()) {
        const QRegularExpressionMatch bg = background.match(rule.captured(1));
        if (bg.hasMatch())
            m_headerBackground = QColor(bg.captured(2).trimmed());
    }
    // rules for the cells or rows themselves would change what they look like
    static const QRegularExpression cellRule(QStringLiteral("(^|[\\s},])(td|tr|table)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    // A td, tr or table selector at the start or after a space, '}' or ',' makes the table
    // unstreamable.
    return !cellRule.match(styleSheet).hasMatch();
}

void RowTable::begin(const QFont &font, qreal dpi, qreal bodyWidth)
{
    // fonts sized in device pixels paint alike on the page and on a scaled preview image
    m_font = font;
    // Point size to device pixels: 8 pt at 300 dpi is 8 × 300 / 72 = 33.3, rounded to 33.
    m_font.setPixelSize(qMax(1, qRound(font.pointSizeF() * dpi / 72.0)));
    m_bold = m_font;
    m_bold.setBold(true);
    // Border and padding are in 96-dpi pixels; at 300 dpi each counts 3.125 device pixels.
    m_scale = dpi / 96.0;
    m_bodyWidth = bodyWidth;
    m_lineHeight = QFontMetricsF(m_font).height();
    // Natural widths restart at zero, one per header column, with the header measured in bold;
    // with percentages the widths are fixed right away.
    m_natural.assign(size_t(m_header.size()), 0.0);
    m_x.clear();
    if (!m_header.isEmpty())
        measure(m_header);
    if (m_percent)
        fixWidths();
}

void RowTable::measure(const TableRow &row)
{
    // Comparing addresses tells the header from a data row with the same cells.
    const QFontMetricsF fm(&row == &m_header ? m_bold : m_font);
    if (m_natural.size() < size_t(row.size()))
        m_natural.resize(size_t(row.size()), 0.0);
    for (int c = 0; c < row.size(); ++c) {
        qreal w = 0;
        for (const QString &line : row.at(c).text.split(QLatin1Char('\n')))
            w = qMax(w, fm.horizontalAdvance(line));
        m_natural[size_t(c)] = qMax(m_natural[size_t(c)], w);
    }
}

void RowTable::fixWidths()
{
    const size_t n = m_natural.size();
    // Padding and border on both sides of a cell: with padding 2, border 1 and scale 3.125 that is
    // 18.75.
    const qreal edge = 2 * (m_padding + m_border) * m_scale;
    std::vector<qreal> want(n);
    if (m_percent) {
        want.assign(m_percents.begin(), m_percents.end());
    } else {
        for (size_t c = 0; c < n; ++c)
            want[c] = m_natural[c] + edge + m_scale; // a pixel of room keeps a line whole
    }
    const qreal sum = std::accumulate(want.begin(), want.end(), 0.0);
    // The table's percentage of the body, at most all of it; with no table width the columns'
    // total, at most the body; percentages without a table width fill the body.
    qreal width = m_tableWidth > 0 ? m_bodyWidth * qMin(1.0, m_tableWidth) : qMin(sum, m_bodyWidth);
    if (m_percent && m_tableWidth <= 0)
        width = m_bodyWidth;
    m_x.assign(1, 0.0);
    // Each column gets its share of `width`: wants of 100 and 300 against a 200-wide body give
    // edges 0, 50 and 200. With every want 0 the columns are equal.
    for (size_t c = 0; c < n; ++c)
        m_x.push_back(m_x.back() + (sum > 0 ? want[c] * width / sum : width / qreal(n)));
    // The header's height depends on its wrapping, so it is measured after the edges.
    m_headerHeight = m_header.isEmpty() ? 0 : cellsHeight(m_header, m_bold);
}

qreal RowTable::cellsHeight(const TableRow &row, const QFont &font) const
{
    const QFontMetricsF fm(font);
    const qreal inset = (m_padding + m_border) * m_scale;
    qreal text = m_lineHeight;
    // Cells beyond the fixed columns are ignored, and only cells with a newline or too wide for
    // their inner width are wrapped and measured; a row is at least one line high.
    for (int c = 0; c < row.size() && size_t(c) + 1 < m_x.size(); ++c) {
        const QString &t = row.at(c).text;
        const qreal inner = m_x[size_t(c) + 1] - m_x[size_t(c)] - 2 * inset;
        if (!t.contains(QLatin1Char('\n')) && fm.horizontalAdvance(t) <= inner)
            continue;
        text = qMax(
            text,
            fm.boundingRect(QRectF(0, 0, qMax(inner, 1.0), 1e9), Qt::TextWordWrap, t).height());
    }
    return std::ceil(text + 2 * inset);
}

qreal RowTable::rowHeight(const TableRow &row) const
{
    return cellsHeight(row, m_font);
}

qreal RowTable::paintCells(QPainter &painter, const TableRow &row, qreal y, bool header) const
{
    // The same rowHeight as in layout, so painted rows fill exactly the space measured for them.
    const qreal h = header ? m_headerHeight : rowHeight(row);
    const qreal inset = (m_padding + m_border) * m_scale;
    painter.save();
    painter.setFont(header ? m_bold : m_font);
    QPen pen(Qt::darkGray);
    pen.setWidthF(m_border * m_scale);
    for (size_t c = 0; c + 1 < m_x.size(); ++c) {
        const QRectF cell(m_x[c], y, m_x[c + 1] - m_x[c], h);
        if (header && m_headerBackground.isValid())
            painter.fillRect(cell, m_headerBackground);
        if (m_border > 0) {
            painter.setPen(pen);
            painter.drawRect(cell);
        }
        // Columns beyond a row's cells are drawn as empty boxes; cells beyond the columns are not
        // drawn.
        if (int(c) < row.size()) {
            painter.setPen(Qt::black);
            painter.drawText(cell.adjusted(inset, inset, -inset, -inset),
                             int(row.at(int(c)).align | Qt::AlignTop) | Qt::TextWordWrap,
                             row.at(int(c)).text);
        }
    }
    painter.restore();
    return y + h;
}

qreal RowTable::paintHeader(QPainter &painter, qreal y) const
{
    return m_header.isEmpty() ? y : paintCells(painter, m_header, y, true);
}

qreal RowTable::paintRow(QPainter &painter, const TableRow &row, qreal y) const
{
    return paintCells(painter, row, y, false);
}

} // namespace varelo::print
