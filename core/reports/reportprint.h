#pragma once

#include "data/result.h"
#include "print/printjob.h"
#include "reportquery.h"

#include <QHash>

namespace varelo {
class TDM;
}

namespace varelo::reports {

// How a printed report shows a column: its caption and width (0 leaves it out).
struct PrintedColumn
{
    QString caption;
    int width = 0;
};
// By lower-case field name; a field without an entry is left out.
using PrintedColumns = QHash<QString, PrintedColumn>;

// The columns as the report's grid shows them without a window: the captions and visibility
// kept under the report's title (identifiers, flags and unfilled balances hidden by default)
// and the saved widths. Throws SqlError.
PrintedColumns savedReportColumns(TDM &dm, const ReportDescriptor &d, const QStringList &fields);

// The print request of a report: every row of its statement (running balance applied), the
// columns as given (`columns` empty: as saved), the report's title as print category and its
// four variables.
Result reportPrintJob(TDM &dm, const ReportDescriptor &d, const ReportInput &input,
                      const ReportQuery &q, const PrintedColumns &columns, print::PrintJob *job);

} // namespace varelo::reports
