/*
 * Turns rows from an ExportRowSource into an xlsx, csv, txt, htm or rtf file, or onto an open
 * device for the text formats. For the text formats, exportRows hands the source two callbacks
 * that drive a TextWriter, which buffers bytes and writes them to the device; a QSaveFile wraps
 * that device when the target is a path. For xlsx, the rows go either to writeStreamedXlsx or to
 * an xlsxwriter workbook. exportTable and renderTable wrap an in-memory ExportTable as a source,
 * with a layout that measures column widths over its rows. Without such a layout, widths come from
 * the captions alone, with at least 4.
 */
#include "exporter.h"

#include "xlsxstream.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <type_traits>

namespace varelo {

// Bool is not a number here, so text formats write it as "1"/"0" through exportCellText, while
// writeXlsx writes it as a numeric cell.
bool isExportNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString exportCellText(const QVariant &v)
{
    if (v.isNull())
        return {};
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3", not
    // 0.30000000000000004.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

namespace {

const QString kFailed = QStringLiteral("导出文件出现错误！");

// A csv cell as exportCellText() and the quoting give it, appended to `out` without a QString per
// number or plain ASCII text.
void appendCsvText(QByteArray &out, const QString &s)
{
    // One pass decides both whether the text needs quoting and whether it can be copied byte for
    // byte.
    bool ascii = true, quote = false;
    for (const QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u >= 0x80)
            ascii = false;
        else if (u == ',' || u == '"' || u == '\n' || u == '\r')
            quote = true;
    }
    if (!quote) {
        if (ascii) {
            // Pure ASCII without special characters is narrowed unit by unit into the buffer, with
            // no UTF-8 conversion.
            const qsizetype at = out.size();
            out.resize(at + s.size());
            char *p = out.data() + at;
            for (const QChar ch : s)
                *p++ = char(ch.unicode());
        } else {
            out += s.toUtf8();
        }
        return;
    }
    // Quoted cells double each inner quote: a"b becomes "a""b".
    out += '"';
    QString t = s;
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    out += t.toUtf8();
    out += '"';
}

// The same for text already in UTF-8.
void appendCsvBytes(QByteArray &out, const QByteArray &s)
{
    bool quote = false;
    // The loop stops at the first special byte; UTF-8 continuation bytes can never equal these
    // ASCII characters.
    for (const char ch : s) {
        if (ch == ',' || ch == '"' || ch == '\n' || ch == '\r') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += s;
        return;
    }
    out += '"';
    for (const char ch : s) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
}

// Numbers are written in place; to_chars gives printf's %.15g, as QString::number(d, 'g', 15)
// does for every finite value but zero (whose sign Qt decides).
template <typename T> void appendNumber(QByteArray &out, T value)
{
    char buf[64];
    std::to_chars_result r;
    if constexpr (std::is_floating_point_v<T>) {
        // Zero and non-finite values go through Qt, so their text matches exportCellText; to_chars
        // handles every other double.
        if (value == 0 || !std::isfinite(value)) {
            out += QByteArray::number(value, 'g', 15);
            return;
        }
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    } else {
        // Integers use to_chars' shortest decimal form, and 64 bytes is more than any 64-bit value
        // needs.
        r = std::to_chars(buf, buf + sizeof buf, value);
    }
    out.append(buf, r.ptr - buf);
}

void appendCsvCell(QByteArray &out, const QVariant &v)
{
    if (v.isNull())
        return;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        appendNumber(out, v.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        appendNumber(out, v.toULongLong());
        return;
    case QMetaType::Double:
        appendNumber(out, *static_cast<const double *>(v.constData()));
        return;
    case QMetaType::Float:
        appendNumber(out, v.toDouble());
        return;
    case QMetaType::QString:
        appendCsvText(out, *static_cast<const QString *>(v.constData()));
        return;
    case QMetaType::QByteArray:
        appendCsvBytes(out, *static_cast<const QByteArray *>(v.constData()));
        return;
    default:
        // Bool, dates and other types take their text from exportCellText and then the csv quoting
        // rules.
        appendCsvText(out, exportCellText(v));
    }
}

// RTF is 7-bit: every character outside ASCII becomes \uN (N the signed UTF-16 unit) followed by
// a "?" for readers that do not know \u.
QByteArray rtfText(const QString &s, bool singleLine)
{
    QByteArray out;
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        // Backslash and braces are RTF syntax, so each is escaped with a leading backslash.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20 && singleLine) {
            out += ' ';
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(short(u))) + '?';
        }
    }
    return out;
}

int displayWidth(const QString &s)
{
    int w = 0;
    // Units below 0x2E80 count one column and all others count two, so "ab" followed by one CJK
    // character measures 4.
    for (const QChar ch : s)
        w += ch.unicode() < 0x2E80 ? 1 : 2;
    return w;
}

QList<int> widthsOf(const ExportLayout &layout, const QStringList &captions)
{
    // Without a widths function only the captions are measured, with 4 as the least width.
    return layout.widths ? layout.widths(captions) : exportColumnWidths(captions, {}, 4);
}

// One row after another in a text format.
class TextWriter
{
public:
    // The layout is held by reference and must outlive the writer.
    TextWriter(ExportFormat f, QIODevice *dev, const ExportLayout &layout)
        : m_format(f)
        , m_dev(dev)
        , m_layout(layout)
    {
    }

    void begin(const QString &title, const QStringList &captions)
    {
        // The caption count fixes how many cells every rtf row has.
        m_cols = int(captions.size());
        switch (m_format) {
        case ExportFormat::Txt:
            // The byte-order mark lets Windows editors and spreadsheets recognise UTF-8.
            put("\xEF\xBB\xBF");
            break;
        case ExportFormat::Htm:
            put((QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                "<title>") +
                 title.toHtmlEscaped() +
                 QStringLiteral("</title>\n</head>\n<body>\n"
                                "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n"))
                    .toUtf8());
            break;
        case ExportFormat::Rtf: {
            put("{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
                "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n"
                "{\\info{\\title " +
                rtfText(title, m_layout.rtfSingleLine) +
                "}}\n"
                "\\paperw16838\\paperh11906\\margl720\\margr720\\f0\\fs20\n");
            m_rowDef = "\\trowd\\trgaph60";
            // The cellx values are cumulative right edges: widths 4 and 10 give 660, then 660 +
            // 1380 = 2040.
            int right = 0;
            for (int w : widthsOf(m_layout, captions)) {
                right += 120 * w + 180;
                m_rowDef +=
                    "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                    QByteArray::number(right);
            }
            m_rowDef += '\n';
            break;
        }
        case ExportFormat::Csv:
        case ExportFormat::Xlsx:
            break;
        }
        QVariantList head;
        for (const QString &c : captions)
            head << c;
        // Captions go through the same row path as data, with header set so htm uses th and rtf
        // uses bold.
        row(head, true);
    }

    bool row(const QVariantList &row, bool header = false)
    {
        switch (m_format) {
        case ExportFormat::Csv:
            // Csv writes exactly the cells the row has, so rows of different lengths keep their
            // own lengths.
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (c > 0)
                    m_buf += ',';
                appendCsvCell(m_buf, row.at(c));
            }
            m_buf += '\n';
            // Csv appends to the buffer directly instead of through put(), so it must check the
            // block size itself.
            if (m_buf.size() >= kBlock)
                flush();
            break;
        case ExportFormat::Txt: {
            // Tabs and line breaks inside a value would split cells or rows.
            QStringList cells;
            for (const QVariant &v : row) {
                QString s = exportCellText(v);
                s.replace(QLatin1Char('\t'), QLatin1Char(' '));
                s.replace(QLatin1Char('\r'), QLatin1Char(' '));
                s.replace(QLatin1Char('\n'), QLatin1Char(' '));
                cells << s;
            }
            put((cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n")).toUtf8());
            break;
        }
        case ExportFormat::Htm: {
            QString s = QStringLiteral("<tr>");
            for (const QVariant &v : row) {
                if (header)
                    s += QStringLiteral("<th>");
                else
                    s += isExportNumber(v) ? QStringLiteral("<td align=\"right\">")
                                           : QStringLiteral("<td>");
                s += exportCellText(v).toHtmlEscaped();
                s += header ? QStringLiteral("</th>") : QStringLiteral("</td>");
            }
            put((s + QStringLiteral("</tr>\n")).toUtf8());
            break;
        }
        case ExportFormat::Rtf: {
            // Every rtf row repeats the cell definitions built in begin().
            QByteArray out = m_rowDef;
            for (int c = 0; c < m_cols; ++c) {
                // Cells beyond the caption count are dropped, and missing cells become empty ones
                // because value() returns a null variant.
                const QByteArray t = rtfText(exportCellText(row.value(c)), m_layout.rtfSingleLine);
                out += "\\pard\\intbl " + (header ? "{\\b " + t + "}" : t) + "\\cell\n";
            }
            put(out + "\\row\n");
            break;
        }
        case ExportFormat::Xlsx:
            break;
        }
        // A failed device write sticks, so the source stops at the next row and the failure is
        // reported.
        return !m_failed;
    }

    bool end()
    {
        if (m_format == ExportFormat::Htm)
            put("</table>\n</body>\n</html>\n");
        else if (m_format == ExportFormat::Rtf)
            put("\\pard\\par\n}\n");
        flush();
        return !m_failed;
    }

private:
    // Rows gather in a buffer that goes to the device in blocks of about a MiB.
    static constexpr qsizetype kBlock = 1 << 20;

    void put(const QByteArray &bytes)
    {
        m_buf += bytes;
        if (m_buf.size() >= kBlock)
            flush();
    }

    void flush()
    {
        // A short write marks failure, but the buffer is cleared either way, so later rows are not
        // written twice.
        if (!m_buf.isEmpty() && m_dev->write(m_buf) != m_buf.size())
            m_failed = true;
        m_buf.resize(0); // keeps its capacity
    }

    ExportFormat m_format;
    QIODevice *m_dev;
    const ExportLayout &m_layout;
    QByteArray m_rowDef;
    QByteArray m_buf;
    int m_cols = 0;
    bool m_failed = false;
};

QString sheetName(const QString &title)
{
    QString s = title;
    // Each of these characters becomes '_', and the name is cut to 31 units: "Q1/Q2: sales"
    // becomes "Q1_Q2_ sales".
    for (const QChar bad : QStringLiteral("[]:*?/\\"))
        s.replace(bad, QLatin1Char('_'));
    return s.left(31).trimmed();
}

// Each column's width in characters: the layout's one width, or the measured width + 2.
QList<double> xlsxColumnWidths(const ExportLayout &layout, const QStringList &captions)
{
    // Measuring is skipped when a fixed width applies: a measured 10 gives 12, while a fixed 15
    // gives 15 for every column.
    const QList<int> measured =
        layout.xlsxColumnWidth > 0 ? QList<int>() : widthsOf(layout, captions);
    QList<double> widths;
    for (int c = 0; c < captions.size(); ++c)
        widths << (layout.xlsxColumnWidth > 0 ? layout.xlsxColumnWidth : measured.value(c) + 2);
    return widths;
}

Result writeXlsx(const QString &path, const QString &title, const ExportRowSource &source,
                 const ExportLayout &layout)
{
    // The streamed path hands column widths over as a callback because the captions are known only
    // once the source calls head.
    if (layout.xlsxConstantMemory) {
        return writeStreamedXlsx(path, sheetName(title), source, [&](const QStringList &captions) {
            return xlsxColumnWidths(layout, captions);
        });
    }
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        return Result::failure(kFailed, QStringLiteral("cannot create ") + path);
    const QByteArray name = sheetName(title).toUtf8();
    // An empty name asks the library for its default sheet name.
    lxw_worksheet *ws = workbook_add_worksheet(wb, name.isEmpty() ? nullptr : name.constData());
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    // Row 0 holds the captions; the row callback increments first, so data starts at row 1.
    lxw_row_t r = 0;
    const Result res = source(
        [&](const QStringList &captions) {
            const QList<double> widths = xlsxColumnWidths(layout, captions);
            for (int c = 0; c < captions.size(); ++c) {
                worksheet_write_string(ws, 0, lxw_col_t(c), captions.at(c).toUtf8().constData(),
                                       bold);
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths.at(c), nullptr);
            }
        },
        [&](const QVariantList &row) {
            ++r;
            for (int c = 0; c < row.size(); ++c) {
                const QVariant &v = row.at(c);
                if (v.isNull())
                    continue;
                if (isExportNumber(v) || v.typeId() == QMetaType::Bool) {
                    worksheet_write_number(ws, r, lxw_col_t(c), v.toDouble(), nullptr);
                } else {
                    // Text is cut to the per-cell limit, counted in UTF-16 units; empty text
                    // leaves the cell blank.
                    const QString s = exportCellText(v).left(32767); // a cell's limit
                    if (!s.isEmpty())
                        worksheet_write_string(ws, r, lxw_col_t(c), s.toUtf8().constData(),
                                               nullptr);
                }
            }
            // Writes go to the in-memory workbook and cannot fail per row, so the row callback
            // never stops the source.
            return true;
        });
    // The workbook is closed even after a failed source, which releases it; the partial file is
    // then removed.
    const lxw_error err = workbook_close(wb);
    if (!res) {
        QFile::remove(path);
        return res;
    }
    if (err != LXW_NO_ERROR)
        return Result::failure(kFailed, QString::fromUtf8(lxw_strerror(err)));
    return Result::success();
}

ExportRowSource tableSource(const ExportTable &t)
{
    return [&t](const ExportHead &head, const ExportRow &row) {
        head(t.captions);
        for (const QVariantList &r : t.rows) {
            // A false from the writer ends the table with the generic failure message.
            if (!row(r))
                return Result::failure(kFailed);
        }
        return Result::success();
    };
}

// A table in memory is measured over its rows.
ExportLayout tableLayout(const ExportTable &t)
{
    ExportLayout layout;
    // The widths use the table's rows as well as its captions, so rtf cells and xlsx columns fit
    // the longest value.
    layout.widths = [&t](const QStringList &captions) {
        return exportColumnWidths(captions, t.rows, 4);
    };
    return layout;
}

} // namespace

std::optional<ExportFormat> exportFormatFromName(const QString &name)
{
    // Names are lowercased first, so "XLSX" and "Html" are recognised.
    const QString n = name.toLower();
    if (n == QLatin1String("xlsx"))
        return ExportFormat::Xlsx;
    if (n == QLatin1String("txt"))
        return ExportFormat::Txt;
    if (n == QLatin1String("htm") || n == QLatin1String("html"))
        return ExportFormat::Htm;
    if (n == QLatin1String("rtf"))
        return ExportFormat::Rtf;
    if (n == QLatin1String("csv"))
        return ExportFormat::Csv;
    return std::nullopt;
}

QString exportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Txt:
        return QStringLiteral("txt");
    case ExportFormat::Htm:
        return QStringLiteral("htm");
    case ExportFormat::Rtf:
        return QStringLiteral("rtf");
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    }
    // Reached only for a value outside the enumerators, which yields an empty extension.
    return {};
}

QString withExportExtension(const QString &fileName, ExportFormat format)
{
    const QString ext = QLatin1Char('.') + exportExtension(format);
    // An existing extension is kept whatever its case: "report" becomes "report.csv", and
    // "report.HTML" stays as it is for Htm.
    if (fileName.endsWith(ext, Qt::CaseInsensitive))
        return fileName;
    if (format == ExportFormat::Htm &&
        fileName.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive))
        return fileName;
    return fileName + ext;
}

QList<int> exportColumnWidths(const QStringList &captions, const QList<QVariantList> &rows,
                              int minimum)
{
    QList<int> widths;
    for (int c = 0; c < captions.size(); ++c) {
        // The caption counts as a cell, and rows too short for this column add nothing.
        int w = displayWidth(captions.at(c));
        for (const QVariantList &row : rows) {
            if (c < row.size())
                w = qMax(w, displayWidth(exportCellText(row.at(c))));
        }
        // Each width is clamped to [minimum, 60], so an empty column still gets the minimum.
        widths.append(qBound(minimum, w, 60));
    }
    return widths;
}

Result exportRows(ExportFormat format, QIODevice *device, const QString &title,
                  const ExportRowSource &source, const ExportLayout &layout)
{
    // xlsx is refused here because this overload only has a device, not a path.
    if (format == ExportFormat::Xlsx)
        return Result::failure(kFailed, QStringLiteral("xlsx needs a file"));
    TextWriter w(format, device, layout);
    const Result r = source([&](const QStringList &c) { w.begin(title, c); },
                            [&](const QVariantList &row) { return w.row(row); });
    // After a failed source, end() is not called, so nothing buffered since the last flush reaches
    // the device.
    if (!r)
        return r;
    return w.end() ? Result::success() : Result::failure(kFailed, device->errorString());
}

Result exportRows(ExportFormat format, const QString &path, const QString &title,
                  const ExportRowSource &source, const ExportLayout &layout)
{
    if (format == ExportFormat::Xlsx)
        return writeXlsx(path, title, source, layout);
    // QSaveFile writes beside the target and replaces it only on commit, so a failure leaves any
    // earlier file unchanged.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return Result::failure(kFailed, f.errorString());
    const Result r = exportRows(format, &f, title, source, layout);
    if (!r) {
        // Cancelling makes the destructor discard the temporary file instead of committing it.
        f.cancelWriting();
        return r;
    }
    if (!f.commit())
        return Result::failure(kFailed, f.errorString());
    return Result::success();
}

QByteArray renderTable(ExportFormat format, const ExportTable &table)
{
    if (format == ExportFormat::Xlsx)
        return {};
    // The text writers go through a QBuffer over this array, so the bytes are exactly what
    // exportRows would put in a file.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    exportRows(format, &buffer, table.title, tableSource(table), tableLayout(table));
    return out;
}

Result exportTable(ExportFormat format, const QString &path, const ExportTable &table)
{
    return exportRows(format, path, table.title, tableSource(table), tableLayout(table));
}

Result exportTable(const QString &format, const QString &path, const ExportTable &table)
{
    const auto f = exportFormatFromName(format);
    // An unknown format name fails with the generic message, and the detail names the format.
    if (!f)
        return Result::failure(kFailed, QStringLiteral("unknown format ") + format);
    return exportTable(*f, path, table);
}

} // namespace varelo
