#include "reportexport.h"

#include "data/sql.h"
#include "data/transaction.h"
#include "reportmodel.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlRecord>

#include <xlsxwriter.h>

namespace varelo::reports {

namespace {

const QString kFailed = QStringLiteral("导出文件出现错误！");

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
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
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return v.toString();
    }
}

QByteArray rtfText(const QString &s)
{
    QByteArray out;
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20) {
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(short(u))) + '?';
        }
    }
    return out;
}

// One row at a time in a text format.
class TextSink
{
public:
    TextSink(ExportFormat f, QIODevice *dev)
        : m_format(f)
        , m_dev(dev)
    {}

    void begin(const QString &title, const QStringList &captions)
    {
        m_cols = int(captions.size());
        switch (m_format) {
        case ExportFormat::Txt:
            m_dev->write("\xEF\xBB\xBF");
            break;
        case ExportFormat::Htm:
            m_dev->write(("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                          title.toHtmlEscaped() +
                          "</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" "
                          "cellpadding=\"3\">\n")
                             .toUtf8());
            break;
        case ExportFormat::Rtf: {
            QByteArray h = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
                           "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n{\\info{\\title " +
                           rtfText(title) +
                           "}}\n\\paperw16838\\paperh11906\\margl720\\margr720\\f0\\fs20\n";
            // Widths from the captions: the rows are not known in advance.
            m_rowDef = "\\trowd\\trgaph60";
            int right = 0;
            for (const QString &c : captions) {
                int w = 0;
                for (const QChar ch : c)
                    w += ch.unicode() < 0x2E80 ? 1 : 2;
                right += 120 * qBound(10, w, 60) + 180;
                m_rowDef += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                            QByteArray::number(right);
            }
            m_rowDef += '\n';
            m_dev->write(h);
            break;
        }
        default:
            break;
        }
        QVariantList head;
        for (const QString &c : captions)
            head << c;
        writeRow(head, true);
    }

    void writeRow(const QVariantList &row, bool header = false)
    {
        QByteArray out;
        switch (m_format) {
        case ExportFormat::Csv: {
            QStringList cells;
            for (const QVariant &v : row) {
                QString s = cellText(v);
                if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) ||
                    s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'))) {
                    s.replace(QStringLiteral("\""), QStringLiteral("\"\""));
                    s = QLatin1Char('"') + s + QLatin1Char('"');
                }
                cells << s;
            }
            out = (cells.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
            break;
        }
        case ExportFormat::Txt: {
            QStringList cells;
            for (const QVariant &v : row) {
                QString s = cellText(v);
                s.replace(QLatin1Char('\t'), QLatin1Char(' '));
                s.replace(QLatin1Char('\r'), QLatin1Char(' '));
                s.replace(QLatin1Char('\n'), QLatin1Char(' '));
                cells << s;
            }
            out = (cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n")).toUtf8();
            break;
        }
        case ExportFormat::Htm: {
            QString s = QStringLiteral("<tr>");
            for (const QVariant &v : row) {
                const QString tag = header ? QStringLiteral("th") : QStringLiteral("td");
                s += QLatin1Char('<') + tag +
                     (!header && isNumber(v) ? QStringLiteral(" align=\"right\">")
                                             : QStringLiteral(">")) +
                     cellText(v).toHtmlEscaped() + QStringLiteral("</") + tag + QLatin1Char('>');
            }
            out = (s + QStringLiteral("</tr>\n")).toUtf8();
            break;
        }
        case ExportFormat::Rtf:
            out = m_rowDef;
            for (int c = 0; c < m_cols; ++c) {
                const QByteArray t = rtfText(cellText(row.value(c)));
                out += "\\pard\\intbl " + (header ? "{\\b " + t + "}" : t) + "\\cell\n";
            }
            out += "\\row\n";
            break;
        case ExportFormat::Xlsx:
            break;
        }
        if (m_dev->write(out) != out.size())
            m_failed = true;
    }

    void end()
    {
        if (m_format == ExportFormat::Htm)
            m_dev->write("</table>\n</body>\n</html>\n");
        else if (m_format == ExportFormat::Rtf)
            m_dev->write("\\pard\\par\n}\n");
    }
    bool failed() const { return m_failed; }

private:
    ExportFormat m_format;
    QIODevice *m_dev;
    QByteArray m_rowDef;
    int m_cols = 0;
    bool m_failed = false;
};

// Runs the statement forward only and hands each row (row number first, running balance
// applied) to `sink`; the captions go to `head` first.
Result streamRows(Connection &conn, const ReportDescriptor &d, const ReportQuery &q, int decimals,
                  const std::function<void(const QStringList &)> &head,
                  const std::function<bool(const QVariantList &)> &sink,
                  const std::function<void(qint64)> &progress)
{
    setStreaming(&conn, true);
    const auto done = qScopeGuard([&] { setStreaming(&conn, false); });
    return runGuarded(
        [&] {
            QSqlQuery s = sql::select(conn, q.statement.sql, q.statement.values);
            const QSqlRecord rec = s.record();
            QStringList names;
            for (int i = 0; i < rec.count(); ++i)
                names << (i < q.columnNames.size() ? q.columnNames.at(i)
                                                   : schemaName(rec.fieldName(i)));
            QStringList captions = names;
            if (!captions.isEmpty())
                captions[0] = QStringLiteral("序号");
            head(captions);
            RunningBalance balance(names, decimals);
            const int cols = rec.count();
            qint64 n = 0;
            while (s.next()) {
                QVariantList row;
                row.reserve(cols);
                for (int i = 0; i < cols; ++i)
                    row << s.value(i);
                if (d.kind == ReportKind::Ledger)
                    balance.apply(row);
                if (cols > 0)
                    row[0] = n + 1;
                if (!sink(row))
                    throw Refusal(kFailed);
                ++n;
                if (progress && n % 5000 == 0)
                    progress(n);
            }
            if (progress)
                progress(n);
        },
        kFailed);
}

QString sheetName(const QString &title)
{
    QString s = title;
    for (const QChar bad : QStringLiteral("[]:*?/\\"))
        s.replace(bad, QLatin1Char('_'));
    return s.left(31).trimmed();
}

Result writeXlsx(Connection &conn, const ReportDescriptor &d, const ReportQuery &q, int decimals,
                 const QString &path, const std::function<void(qint64)> &progress)
{
    // constant_memory: each row goes to the file as soon as the next one starts.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb =
        workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb)
        return Result::failure(kFailed, QStringLiteral("cannot create ") + path);
    const QByteArray name = sheetName(d.title).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, name.isEmpty() ? nullptr : name.constData());
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_row_t r = 0;
    const Result res = streamRows(
        conn, d, q, decimals,
        [&](const QStringList &captions) {
            for (int c = 0; c < captions.size(); ++c) {
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 14, nullptr);
                worksheet_write_string(ws, 0, lxw_col_t(c), captions.at(c).toUtf8().constData(),
                                       bold);
            }
        },
        [&](const QVariantList &row) {
            ++r;
            for (int c = 0; c < row.size(); ++c) {
                const QVariant &v = row.at(c);
                if (v.isNull())
                    continue;
                if (isNumber(v)) {
                    worksheet_write_number(ws, r, lxw_col_t(c), v.toDouble(), nullptr);
                } else {
                    const QString s = cellText(v).left(32767);
                    if (!s.isEmpty())
                        worksheet_write_string(ws, r, lxw_col_t(c), s.toUtf8().constData(),
                                               nullptr);
                }
            }
            return true;
        },
        progress);
    const lxw_error err = workbook_close(wb);
    if (!res) {
        QFile::remove(path);
        return res;
    }
    if (err != LXW_NO_ERROR)
        return Result::failure(kFailed, QString::fromUtf8(lxw_strerror(err)));
    return Result::success();
}

} // namespace

Result exportReport(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                    int decimals, ExportFormat format, QIODevice *device,
                    const std::function<void(qint64 rows)> &progress)
{
    if (format == ExportFormat::Xlsx)
        return Result::failure(kFailed, QStringLiteral("xlsx needs a file"));
    TextSink sink(format, device);
    const Result r = streamRows(
        conn, d, q, decimals, [&](const QStringList &c) { sink.begin(d.title, c); },
        [&](const QVariantList &row) {
            sink.writeRow(row);
            return !sink.failed();
        },
        progress);
    if (!r)
        return r;
    sink.end();
    return sink.failed() ? Result::failure(kFailed, device->errorString()) : Result::success();
}

Result exportReport(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                    int decimals, ExportFormat format, const QString &path,
                    const std::function<void(qint64 rows)> &progress)
{
    if (format == ExportFormat::Xlsx)
        return writeXlsx(conn, d, q, decimals, path, progress);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return Result::failure(kFailed, f.errorString());
    const Result r = exportReport(conn, d, q, decimals, format, &f, progress);
    if (!r) {
        f.cancelWriting();
        return r;
    }
    if (!f.commit())
        return Result::failure(kFailed, f.errorString());
    return Result::success();
}

} // namespace varelo::reports
