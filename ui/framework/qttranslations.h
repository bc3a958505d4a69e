#pragma once

class QCoreApplication;

namespace varelo::ui {

// Loads Qt's own Chinese texts (the buttons of message boxes, file and print dialogs, the
// context menus of input fields) from Qt's translation folder and makes Chinese the default
// locale. False when the translations are not installed (Qt then speaks English).
bool installQtTranslations(QCoreApplication *app);

} // namespace varelo::ui
