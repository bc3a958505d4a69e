/*
 * Specialises the generic dictionary list for the warehouse dictionary "CK". Both the list and its
 * editor are built from the registered "CK" descriptor, and the list swaps in an editor factory
 * that makes TfrmEditCK. Static routines open the list as a browse child window or as a modal
 * picker.
 */
#include "tfrmlistck.h"

#include "framework/appcontext.h"
#include "masterdata/dictionaries.h"

namespace varelo::ui {

namespace {
const DictionaryDescriptor &warehouse()
{
    // The "CK" entry must be registered before any of these classes is built, since the lookup
    // result is dereferenced.
    return *dictionary(QStringLiteral("CK"));
}
} // namespace

TfrmListCK::TfrmListCK(int mode, QWidget *parent)
    : TfrmListDictionary(warehouse(), mode, parent)
{
    // Replaces the generic editor factory installed by the TfrmListDictionary constructor.
    setEditorClass([](const EditContext &ctx, QWidget *owner) -> TfrmBaseEdit * {
        return new TfrmEditCK(ctx, owner);
    });
}

void TfrmListCK::ShowListWindow()
{
    showChildWindow(QStringLiteral("frmListCK"), []() -> QWidget * {
        auto *list = new TfrmListCK(Browse);
        list->openList();
        return list;
    });
}

bool TfrmListCK::PickFromList(qint64 *id, QString *name, QWidget *parent)
{
    TfrmListCK list(Select, parent);
    list.openList();
    if (list.exec() != QDialog::Accepted)
        return false;
    if (id)
        *id = list.selectedId();
    if (name)
        *name = list.selectedName();
    return true;
}

TfrmEditCK::TfrmEditCK(const EditContext &context, QWidget *parent)
    : TfrmEditDictionary(warehouse(), context, parent)
{
}

void openWarehouseList()
{
    TfrmListCK::ShowListWindow();
}

} // namespace varelo::ui
