#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace varelo::ui {

// A push button of the period dialogs (no auto-default: Enter moves on).
QPushButton *periodButton(QWidget *parent, const char *name, const QString &text);

} // namespace varelo::ui
