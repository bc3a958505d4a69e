#pragma once

#include "data/result.h"
#include "printjob.h"

#include <functional>

namespace varelo {

class TDM;

namespace print {

// The rows a category prints without a window (varelo-cli print): a bill kind's header and
// lines by bill number, the bills of a query list ("收货单查询"), or the rows of a table or view
// of the account set, optionally only those whose COLUMN equals TEXT, with the captions and
// widths its grid keeps.
struct SourceFilter
{
    QString billNo;
    QString column;
    QString text;
};
Result loadCategoryJob(TDM &dm, const QString &category, const SourceFilter &filter, PrintJob *job);

// What writes a rendered style to a PDF file. The layer with text layout installs it (core has
// none); unset, printing without a window is not available.
struct PrintStyle;
using PdfWriter =
    std::function<Result(const QString &templateText, const PrintJob &job, const PrintContext &ctx,
                         const PageRule &rule, const QString &path)>;
PdfWriter &pdfWriter();

} // namespace print
} // namespace varelo
