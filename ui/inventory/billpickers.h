#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace varelo::ui {

// The selection dialogs the bill windows open from their picker buttons (the master-data
// pickers by default; tests may replace them). Each returns true with the chosen row's ID and
// name; a missing one tells the user "该功能尚未安装。".
struct BillPickers
{
    using Pick = std::function<bool(QWidget *parent, qint64 *id, QString *name)>;
    Pick warehouse;
    Pick department;
    Pick company;
    Pick employee;
    Pick product;
};

BillPickers &billPickers();

// Runs a picker, or tells the user it is missing.
bool runPicker(const BillPickers::Pick &pick, QWidget *parent, qint64 *id, QString *name);

} // namespace varelo::ui
