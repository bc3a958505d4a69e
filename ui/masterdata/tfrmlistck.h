#pragma once

#include "tfrmlistdictionary.h"

namespace varelo::ui {

// The warehouse list (仓库表) and its dialog.
class TfrmListCK : public TfrmListDictionary
{
    Q_OBJECT
public:
    explicit TfrmListCK(int mode, QWidget *parent = nullptr);

    // Open routines: the browse window, and the picker returning the ID and 仓库名称.
    static void ShowListWindow();
    static bool PickFromList(qint64 *id, QString *name, QWidget *parent = nullptr);
};

class TfrmEditCK : public TfrmEditDictionary
{
    Q_OBJECT
public:
    explicit TfrmEditCK(const EditContext &context, QWidget *parent = nullptr);
};

// The main window's "仓库" action.
void openWarehouseList();

} // namespace varelo::ui
