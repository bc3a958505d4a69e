/*
 * Holds the single process-wide FrameworkHooks instance, created on first use.
 */
#include "frameworkhooks.h"

namespace varelo::ui {

FrameworkHooks &frameworkHooks()
{
    static FrameworkHooks hooks;
    return hooks;
}

} // namespace varelo::ui
