#pragma once

#include "data/result.h"
#include "importkinds.h"
#include "sheet.h"

#include <functional>

namespace varelo {

class TDM;

// A row that cannot be imported: its number as the spreadsheet shows it (the header being row
// 1), the column (header text), the value and the dialog's message.
struct ImportProblem
{
    int row = 0;
    QString column;
    QString value;
    QString message;
};

// Called now and then with the rows done; returning false cancels (nothing is left behind).
using ImportProgress = std::function<bool(int done, int total, const QString &text)>;

// Rows still arriving while the import runs (a file read beside it): `more` appends the next
// rows to the importer's sheet and returns false once there are no more; `result` then says
// whether the file was read whole.
class SheetSource
{
public:
    virtual ~SheetSource() = default;
    virtual bool more() = 0;
    virtual Result result() const = 0;
};

struct ImportOptions
{
    bool update = false;  // 按编号更新: a row whose code is in the set changes that record
    bool skipBad = false; // import the good rows, leave the others out
    bool dryRun = false;  // check only, write nothing
    ImportProgress progress;
    SheetSource *source = nullptr; // fills the sheet given to the importer
};

struct ImportReport
{
    int added = 0;
    int updated = 0;
    int skipped = 0;
    QList<ImportProblem> problems;
    QList<int> badRows; // indices into the sheet's rows
    bool written = false;
    bool cancelled = false;
};

// Imports the rows of a sheet as one kind: every row is checked as its dialog checks it (the
// dialog's own check and messages, look-ups, codes unique in the file and in the set), then all
// rows are written in one transaction through the same services. A file with problems writes
// nothing unless skipBad is set.
class Importer
{
public:
    // The sheet must outlive the importer.
    Importer(TDM &dm, const ImportKind &kind, const SheetTable &sheet,
             const ImportMapping &mapping);
    ~Importer();
    Importer(const Importer &) = delete;
    Importer &operator=(const Importer &) = delete;

    // The failure is for what stops the whole file (no column for a required field, the
    // opening completed, a database error, cancel); row problems go to the report.
    Result run(const ImportOptions &options, ImportReport *report);

private:
    struct Impl;
    Impl *d;
};

// "导入完成：新增N条，更新N条，跳过N条" and the like.
QString importSummaryText(const ImportReport &report, bool dryRun);

// Writes the skipped rows (header, the rows, and a 问题 column) as .xlsx or .csv by the path's
// extension.
Result writeSkippedRows(const QString &path, const SheetTable &sheet, const ImportReport &report);
// The default place of that file: beside the source, "<name>-跳过的行.<ext>".
QString skippedRowsPath(const QString &source);

} // namespace varelo
