#pragma once

#include "framework/tactivebutton.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace varelo::ui {

// The pictures of the navigation page, drawn here: a rounded tile with one character for a
// function button, a bar with the topic for a page button.
QPixmap functionPicture(const QString &glyph, const QColor &color, TActiveButton::Look look,
                        int size = 52);
QPixmap pagePicture(const QString &caption, bool checked, TActiveButton::Look look,
                    const QSize &size);

// The program's icon: a stack of goods on a blue tile.
QIcon applicationIcon();

// Gives a button its four pictures (and the checked four for a check box).
void setFunctionPictures(TActiveButton *b, const QString &glyph, const QColor &color);
void setPagePictures(TActiveCheckBox *b, const QString &caption, const QSize &size);

} // namespace varelo::ui
