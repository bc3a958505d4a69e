/*
 * Registers, under each report descriptor's action name, an opener for that report, plus the
 * overview opener under actJYGK; each opener returns true.
 */
#include "installreports.h"

#include "admin/actionregistry.h"
#include "overviewpanel.h"
#include "tfrmreport.h"

namespace varelo::ui {

void installReportWindows()
{
    for (const reports::ReportDescriptor &d : reports::allReports()) {
        const reports::ReportDescriptor *desc = &d;
        registerAction(d.action, [desc] {
            openReport(*desc);
            return true;
        });
    }
    registerAction(QStringLiteral("actJYGK"), [] {
        openOverview();
        return true;
    });
}

} // namespace varelo::ui
