/*
 * Binds five action names to the period dialogs. Each lambda runs its modal opener only when the
 * action fires and returns that opener's result.
 */
#include "installperiods.h"

#include "admin/actionregistry.h"
#include "tfrmcancelmonthendproc.h"
#include "tfrmmonthendproc.h"
#include "tfrmsysinit.h"
#include "tfrmverify.h"
#include "tfrmyearend.h"

namespace varelo::ui {

void installPeriodWindows()
{
    // The names must match exactly, case included, since "actMonthEndproc" and
    // "ActCancelMonthEndProc" differ in style from the others.
    registerAction(QStringLiteral("actMonthEndproc"), [] { return RunMonthEnd(); });
    registerAction(QStringLiteral("ActCancelMonthEndProc"), [] { return RunCancelMonthEnd(); });
    registerAction(QStringLiteral("actYearEndProc"), [] { return RunYearEnd(); });
    registerAction(QStringLiteral("ActSysInit"), [] { return RunSysInit(); });
    registerAction(QStringLiteral("actVerify"), [] { return RunVerify(); });
}

} // namespace varelo::ui
