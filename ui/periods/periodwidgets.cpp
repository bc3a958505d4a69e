#include "periodwidgets.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace varelo::ui {

QPushButton *periodButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

ProgressFn periodProgress(QProgressBar *bar, QLabel *hint)
{
    return [bar, hint](int done, int total, const QString &text) {
        if (bar) {
            bar->setMaximum(qMax(1, total));
            bar->setValue(done);
        }
        if (hint && !text.isEmpty())
            hint->setText(text);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

} // namespace varelo::ui
