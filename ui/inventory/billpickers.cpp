#include "billpickers.h"

#include "framework/messages.h"
#include "masterdata/tfrmlistck.h"

namespace varelo::ui {

BillPickers &billPickers()
{
    static BillPickers pickers = [] {
        BillPickers p;
        p.warehouse = [](QWidget *parent, qint64 *id, QString *name) {
            return TfrmListCK::PickFromList(id, name, parent);
        };
        return p;
    }();
    return pickers;
}

bool runPicker(const BillPickers::Pick &pick, QWidget *parent, qint64 *id, QString *name)
{
    if (!pick) {
        InfoBox(QStringLiteral("该功能尚未安装。"));
        return false;
    }
    return pick(parent, id, name);
}

} // namespace varelo::ui
