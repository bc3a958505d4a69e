/*
 * Holds one shared set of bill picker functions, filled from masterPicker for five master tables
 * on first use, and runs a picker with a fallback message when it is empty.
 */
#include "billpickers.h"

#include "framework/messages.h"
#include "masterdata/masterwindows.h"

namespace varelo::ui {

BillPickers &billPickers()
{
    // Initialised once on the first call; the returned reference lets callers replace entries
    // later.
    static BillPickers pickers = [] {
        BillPickers p;
        p.warehouse = masterPicker(QStringLiteral("仓库表"));
        p.department = masterPicker(QStringLiteral("部门表"));
        p.company = masterPicker(QStringLiteral("往来单位表"));
        p.employee = masterPicker(QStringLiteral("员工表"));
        p.product = masterPicker(QStringLiteral("货品表"));
        return p;
    }();
    return pickers;
}

bool runPicker(const BillPickers::Pick &pick, QWidget *parent, qint64 *id, QString *name)
{
    // An empty function shows the not-installed message and returns false without touching id or
    // name.
    if (!pick) {
        InfoBox(QStringLiteral("该功能尚未安装。"));
        return false;
    }
    return pick(parent, id, name);
}

} // namespace varelo::ui
