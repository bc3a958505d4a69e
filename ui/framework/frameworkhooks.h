#pragma once

#include "print/printjob.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace varelo {
class ListModel;
}

namespace varelo::ui {

// What a list hands to the print dialog: the print category (the list's table name), the master
// rows, optional detail rows and the report variables var1 … var4.
struct PrintRequest
{
    QWidget *parent = nullptr;
    QString category;
    const ListModel *master = nullptr;
    const ListModel *detail = nullptr;
    QStringList variables;
    int currentRow = -1;       // the row "仅打印一笔" prints
    QList<int> columnWidths;   // the grid's widths of the master's columns (lists)
    bool isList = false;       // a list: its category gets the generic list style when it has none
    QVariantMap extras;        // further named variables for the templates
    print::PrintJob job;       // rows gathered by the caller (reports), used without `master`
};

// Services of other subsystems that the list and dialog framework calls; each is installed by
// its subsystem at start-up and may be unset (tests, or a subsystem not installed yet).
struct FrameworkHooks
{
    // The print dialog with templates. Unset: the list says "打印模板功能尚未安装。".
    std::function<void(const PrintRequest &request)> print;
    // Shows a help topic ("基础资料\基本操作.html"; empty = the help's start page).
    std::function<void(QWidget *parent, const QString &topic)> showHelpTopic;
};

FrameworkHooks &frameworkHooks();

} // namespace varelo::ui
