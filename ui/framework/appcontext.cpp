/*
 * Holds the single process-wide AppContext and opens single-instance child windows. A visible
 * window with the same object name is raised; otherwise the factory builds one, which is deleted
 * on close and handed to the main window's hook or shown on its own.
 */
#include "appcontext.h"

#include "data/tdm.h"

#include <QApplication>
#include <QWidget>

namespace varelo::ui {

AppContext &app()
{
    static AppContext ctx;
    return ctx;
}

TDM &dm()
{
    Q_ASSERT(app().dm);
    return *app().dm;
}

void showChildWindow(const QString &objectName, const std::function<QWidget *()> &factory)
{
    if (app().activateChild) {
        if (app().activateChild(objectName))
            return;
    } else {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == objectName && w->isVisible()) {
                w->raise();
                w->activateWindow();
                return;
            }
        }
    }
    QWidget *w = factory();
    if (!w)
        return;
    w->setObjectName(objectName);
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (app().addChild)
        app().addChild(w);
    else
        w->show();
}

} // namespace varelo::ui
