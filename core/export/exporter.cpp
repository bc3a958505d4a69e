#include "exporter.h"

#include <QFile>
#include <QSaveFile>

#include <xlsxwriter.h>

namespace varelo {

namespace {

const QString kFailed = QStringLiteral("导出文件出现错误！");

bool isNumber(const QVariant &v)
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

QString cellText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

QByteArray renderTxt(const ExportTable &t)
{
    // Tabs and line breaks inside a value would split cells or rows.
    auto clean = [](QString s) {
        s.replace(QLatin1Char('\t'), QLatin1Char(' '));
        s.replace(QLatin1Char('\r'), QLatin1Char(' '));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return s;
    };
    QString out;
    QStringList head;
    for (const QString &c : t.captions)
        head << clean(c);
    out += head.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    for (const QVariantList &row : t.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << clean(cellText(v));
        out += cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    // The byte-order mark lets Windows editors and spreadsheets recognise UTF-8.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray renderCsv(const ExportTable &t)
{
    auto field = [](const QString &s) {
        if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) &&
            !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')))
            return s;
        QString q = s;
        q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    };
    QString out;
    QStringList head;
    for (const QString &c : t.captions)
        head << field(c);
    out += head.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const QVariantList &row : t.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << field(cellText(v));
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

QByteArray renderHtm(const ExportTable &t)
{
    QString out =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
        t.title.toHtmlEscaped() +
        QStringLiteral("</title>\n</head>\n<body>\n"
                       "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>");
    for (const QString &c : t.captions)
        out += QStringLiteral("<th>") + c.toHtmlEscaped() + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n");
    for (const QVariantList &row : t.rows) {
        out += QStringLiteral("<tr>");
        for (const QVariant &v : row) {
            out += isNumber(v) ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            out += cellText(v).toHtmlEscaped() + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

// RTF is 7-bit: every character outside ASCII becomes \uN (N the signed UTF-16 unit) followed by
// a "?" for readers that do not know \u.
QByteArray rtfText(const QString &s)
{
    QByteArray out;
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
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
    for (const QChar ch : s)
        w += ch.unicode() < 0x2E80 ? 1 : 2;
    return w;
}

QList<int> columnWidths(const ExportTable &t)
{
    QList<int> widths;
    for (int c = 0; c < t.captions.size(); ++c) {
        int w = displayWidth(t.captions.at(c));
        for (const QVariantList &row : t.rows) {
            if (c < row.size())
                w = qMax(w, displayWidth(cellText(row.at(c))));
        }
        widths.append(qBound(4, w, 60));
    }
    return widths;
}

QByteArray renderRtf(const ExportTable &t)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
                     "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n"
                     "{\\info{\\title " +
                     rtfText(t.title) +
                     "}}\n"
                     "\\paperw16838\\paperh11906\\margl720\\margr720\\f0\\fs20\n";
    const QList<int> widths = columnWidths(t);
    QByteArray rowDef = "\\trowd\\trgaph60";
    int right = 0;
    for (int w : widths) {
        right += 120 * w + 180;
        rowDef += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                  QByteArray::number(right);
    }
    rowDef += '\n';
    auto writeRow = [&](const QStringList &cells, bool bold) {
        out += rowDef;
        for (const QString &c : cells) {
            out += "\\pard\\intbl ";
            out += bold ? "{\\b " + rtfText(c) + "}" : rtfText(c);
            out += "\\cell\n";
        }
        out += "\\row\n";
    };
    writeRow(t.captions, true);
    for (const QVariantList &row : t.rows) {
        QStringList cells;
        for (int c = 0; c < t.captions.size(); ++c)
            cells << (c < row.size() ? cellText(row.at(c)) : QString());
        writeRow(cells, false);
    }
    out += "\\pard\\par\n}\n";
    return out;
}

QString sheetName(const QString &title)
{
    QString s = title;
    for (const QChar bad : QStringLiteral("[]:*?/\\"))
        s.replace(bad, QLatin1Char('_'));
    return s.left(31).trimmed();
}

Result writeXlsx(const QString &path, const ExportTable &t)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        return Result::failure(kFailed, QStringLiteral("cannot create ") + path);
    const QByteArray name = sheetName(t.title).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, name.isEmpty() ? nullptr : name.constData());
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    const QList<int> widths = columnWidths(t);
    for (int c = 0; c < t.captions.size(); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), t.captions.at(c).toUtf8().constData(), bold);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths.at(c) + 2, nullptr);
    }
    for (int r = 0; r < t.rows.size(); ++r) {
        const QVariantList &row = t.rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &v = row.at(c);
            if (v.isNull())
                continue;
            if (isNumber(v) || v.typeId() == QMetaType::Bool) {
                worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), v.toDouble(), nullptr);
            } else {
                const QString s = cellText(v).left(32767); // a cell's limit
                if (!s.isEmpty())
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c),
                                           s.toUtf8().constData(), nullptr);
            }
        }
    }
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        return Result::failure(kFailed, QString::fromUtf8(lxw_strerror(err)));
    return Result::success();
}

} // namespace

std::optional<ExportFormat> exportFormatFromName(const QString &name)
{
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
    return {};
}

QString withExportExtension(const QString &fileName, ExportFormat format)
{
    const QString ext = QLatin1Char('.') + exportExtension(format);
    if (fileName.endsWith(ext, Qt::CaseInsensitive))
        return fileName;
    if (format == ExportFormat::Htm &&
        fileName.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive))
        return fileName;
    return fileName + ext;
}

QByteArray renderTable(ExportFormat format, const ExportTable &table)
{
    switch (format) {
    case ExportFormat::Txt:
        return renderTxt(table);
    case ExportFormat::Htm:
        return renderHtm(table);
    case ExportFormat::Rtf:
        return renderRtf(table);
    case ExportFormat::Csv:
        return renderCsv(table);
    case ExportFormat::Xlsx:
        break;
    }
    return {};
}

Result exportTable(ExportFormat format, const QString &path, const ExportTable &table)
{
    if (format == ExportFormat::Xlsx)
        return writeXlsx(path, table);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return Result::failure(kFailed, f.errorString());
    f.write(renderTable(format, table));
    if (!f.commit())
        return Result::failure(kFailed, f.errorString());
    return Result::success();
}

Result exportTable(const QString &format, const QString &path, const ExportTable &table)
{
    const auto f = exportFormatFromName(format);
    if (!f)
        return Result::failure(kFailed, QStringLiteral("unknown format ") + format);
    return exportTable(*f, path, table);
}

} // namespace varelo
