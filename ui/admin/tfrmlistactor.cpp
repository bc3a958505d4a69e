/*
 * Role list that adds a "设置权限&R" button opening the rights editor for the selected role, except
 * for built-in role 1.
 */
#include "tfrmlistactor.h"

#include "admin/rights.h"
#include "admin/roles.h"
#include "framework/messages.h"
#include "tfrmsetright.h"

namespace varelo::ui {

TfrmListActor::TfrmListActor(int mode, QWidget *parent)
    : TfrmListDictionary(roleDescriptor(), mode, parent)
{
    addButton(QStringLiteral("btnSetRight"), QStringLiteral("设置权限&R"), [this] { setRights(); });
}

void TfrmListActor::setRights()
{
    if (model()->isEmpty() || currentRow() < 0)
        return;
    // Role 1's rights cannot be edited here; only a message is shown.
    if (currentId() == 1) {
        InfoBox(administratorRightsMessage());
        return;
    }
    ShowRights(int(currentId()),
               model()->value(currentRow(), QStringLiteral("角色名称")).toString(), this);
}

} // namespace varelo::ui
