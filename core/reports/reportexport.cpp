#include "reportexport.h"

#include "data/rowscan.h"
#include "data/sql.h"
#include "data/transaction.h"
#include "reportmodel.h"

#include <QDate>
#include <QDateTime>
#include <QScopeGuard>
#include <QSqlRecord>

namespace varelo::reports {

namespace {

const QString kFailed = QStringLiteral("导出文件出现错误！");

// A report prints dates and times as its grid does and flags as "true"/"false"; as text they
// also stay out of the number cells of htm and xlsx.
void reportValue(QVariant &v)
{
    if (v.isNull())
        return;
    switch (v.typeId()) {
    case QMetaType::QDate:
        v = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case QMetaType::QDateTime:
        v = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        break;
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        v = v.toString();
        break;
    default:
        break;
    }
}

} // namespace

Result streamReportRows(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                        int decimals, const std::function<void(const QStringList &)> &head,
                        const std::function<bool(const QVariantList &)> &sink,
                        const std::function<void(qint64)> &progress, bool textAsUtf8)
{
    setStreaming(&conn, true);
    const auto done = qScopeGuard([&] { setStreaming(&conn, false); });
    return runGuarded(
        [&] {
            // Read through the engine's own statement where it has one: no copy of each value
            // through the driver's row buffer.
            RowScan s(conn, q.statement.sql, q.statement.values);
            const QStringList fields = s.columnNames();
            QStringList names;
            for (int i = 0; i < fields.size(); ++i)
                names << (i < q.columnNames.size() ? q.columnNames.at(i)
                                                   : schemaName(fields.at(i)));
            QStringList captions = names;
            if (!captions.isEmpty())
                captions[0] = QStringLiteral("序号");
            head(captions);
            RunningBalance balance(names, decimals);
            const int cols = int(fields.size());
            qint64 n = 0;
            QVariantList row(cols); // one list for every row: no allocation per row
            while (s.next()) {
                QVariant *cells = row.data();
                for (int i = 0; i < cols; ++i)
                    cells[i] = s.value(i, textAsUtf8);
                if (d.kind == ReportKind::Ledger)
                    balance.apply(row);
                if (cols > 0)
                    row[0] = n + 1;
                for (QVariant &v : row)
                    reportValue(v);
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

namespace {

ExportRowSource reportSource(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                             int decimals, ExportFormat format,
                             const std::function<void(qint64)> &progress)
{
    // The csv and streamed xlsx writers take text as UTF-8: no round trip through a string per
    // cell.
    const bool utf8 = format == ExportFormat::Csv || format == ExportFormat::Xlsx;
    return [&, decimals, utf8](const ExportHead &head, const ExportRow &row) {
        return streamReportRows(conn, d, q, decimals, head, row, progress, utf8);
    };
}

// The rows are not known in advance: widths from the captions; xlsx rows go out as they come.
ExportLayout reportLayout()
{
    ExportLayout layout;
    layout.widths = [](const QStringList &captions) {
        return exportColumnWidths(captions, {}, 10);
    };
    layout.xlsxColumnWidth = 14;
    layout.rtfSingleLine = true;
    layout.xlsxConstantMemory = true;
    return layout;
}

} // namespace

Result exportReport(Connection &conn, const ReportDescriptor &d, const ReportQuery &q, int decimals,
                    ExportFormat format, QIODevice *device,
                    const std::function<void(qint64 rows)> &progress)
{
    return exportRows(format, device, d.title, reportSource(conn, d, q, decimals, format, progress),
                      reportLayout());
}

Result exportReport(Connection &conn, const ReportDescriptor &d, const ReportQuery &q, int decimals,
                    ExportFormat format, const QString &path,
                    const std::function<void(qint64 rows)> &progress)
{
    return exportRows(format, path, d.title, reportSource(conn, d, q, decimals, format, progress),
                      reportLayout());
}

} // namespace varelo::reports
