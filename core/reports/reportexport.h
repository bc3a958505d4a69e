#pragma once

#include "data/result.h"
#include "export/exporter.h"
#include "reportquery.h"

#include <QIODevice>
#include <functional>

namespace varelo {
class Connection;
}

namespace varelo::reports {

// Runs a report's statement forward only and hands each row (row number first, running balance
// applied, dates as text) to `sink`; the captions go to `head` first. With `textAsUtf8` text
// may come as its UTF-8 bytes (a QByteArray), as the csv writer takes it.
Result streamReportRows(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                        int decimals, const std::function<void(const QStringList &)> &head,
                        const std::function<bool(const QVariantList &)> &sink,
                        const std::function<void(qint64)> &progress = {}, bool textAsUtf8 = false);

// Writes the whole result of a report, row after row as the database delivers it, so that an
// export of a million rows never holds them all. Formats and layout as the list export's
// (row number in the first column, captions in the first row). `progress` gets the rows written
// so far every few thousand rows. Failure message: "导出文件出现错误！".
Result exportReport(Connection &conn, const ReportDescriptor &d, const ReportQuery &q, int decimals,
                    ExportFormat format, const QString &path,
                    const std::function<void(qint64 rows)> &progress = {});
// Same for the text formats (csv, txt, htm, rtf) onto an open device (standard output).
Result exportReport(Connection &conn, const ReportDescriptor &d, const ReportQuery &q, int decimals,
                    ExportFormat format, QIODevice *device,
                    const std::function<void(qint64 rows)> &progress = {});

} // namespace varelo::reports
