/*
 * Turns framework print requests into print jobs and opens the print dialog for them. installPrint
 * registers a hook that first makes sure list requests have a style for their category, then
 * converts the request with jobOf and passes it to printJob, which runs TfrmPrint modally.
 */
#include "installprint.h"

#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/frameworkhooks.h"
#include "framework/listmodel.h"
#include "framework/messages.h"
#include "print/printstyles.h"
#include "tfrmprint.h"

#include <QLoggingCategory>

namespace varelo::ui {

print::PrintJob jobOf(const PrintRequest &request)
{
    print::PrintJob job = request.job;
    job.category = request.category;
    if (request.master)
        job.master = print::PrintRows::fromListModel(*request.master, request.columnWidths);
    if (request.detail)
        job.detail = print::PrintRows::fromListModel(*request.detail);
    job.currentRow = request.currentRow;
    if (!request.variables.isEmpty())
        job.vars = request.variables;
    // Empty strings are appended until vars holds at least four entries, whether the request sent
    // fewer variables or none.
    while (job.vars.size() < 4)
        job.vars.append(QString());
    for (auto it = request.extras.begin(); it != request.extras.end(); ++it)
        job.extras.insert(it.key(), it.value());
    return job;
}

void printJob(QWidget *parent, const print::PrintJob &job)
{
    // Without a data module nothing is printed and no message is shown.
    if (!app().dm)
        return;
    TfrmPrint dlg(*app().dm, job, parent);
    dlg.exec();
}

void installPrint()
{
    frameworkHooks().print = [](const PrintRequest &request) {
        if (!app().dm)
            return;
        if (request.isList) {
            // a list that ships no style of its own prints its visible columns
            const Result r = print::ensureListStyle(app().dm->conn(), request.category);
            // A failed style check is only logged, and printing goes on with whatever styles
            // exist.
            if (!r)
                qWarning().noquote() << "list style of" << request.category << r.detail;
        }
        printJob(request.parent, jobOf(request));
    };
}

} // namespace varelo::ui
