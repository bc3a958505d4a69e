#pragma once

#include "masterdata/tfrmlistdictionary.h"

namespace varelo::ui {

// The role list (角色表): role 1 is built in; "设置权限&R" opens the rights of the current role.
class TfrmListActor : public TfrmListDictionary
{
    Q_OBJECT
public:
    explicit TfrmListActor(int mode, QWidget *parent = nullptr);

    // "设置权限&R"
    void setRights();
};

} // namespace varelo::ui
