#include "periodwidgets.h"

#include <QPushButton>

namespace varelo::ui {

QPushButton *periodButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace varelo::ui
