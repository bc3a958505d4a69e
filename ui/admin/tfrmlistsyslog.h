#pragma once

#include "framework/tfrmbaselist.h"

namespace varelo::ui {

// "系统日志": who did what and when; read-only, with column set-up, filter, export, print and
// "清除&D" (the log emptied but for the row that records the clearing).
class TfrmListSysLog : public TfrmBaseList
{
    Q_OBJECT
public:
    explicit TfrmListSysLog(QWidget *parent = nullptr);

    void clearLog();
};

void ShowSysLog();

} // namespace varelo::ui
