/*
 * Draws the navigation page's button pictures and the program icon with QPainter at run time, one
 * picture per button look. Function and page pictures start from a transparent canvas scaled by
 * the screen's device pixel ratio, so drawing stays in logical pixels while the result is sharp on
 * dense screens. The setters render every look up front and hand them all to the button, which
 * shows the one matching its mouse state.
 */
#include "navpictures.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace varelo::ui {

namespace {
QColor grey(const QColor &c)
{
    // qGray weighs red, green and blue into one brightness and lighter(120) raises it, so a
    // disabled picture looks washed out: pure red gives grey 87, then about 104.
    const int g = qGray(c.rgb());
    return QColor(g, g, g).lighter(120);
}

QPixmap canvas(const QSize &size)
{
    // Without a QApplication the ratio falls back to 1. The pixmap holds size times the ratio in
    // device pixels, and setDevicePixelRatio keeps painting in logical units; at ratio 2 a
    // 52-pixel tile is 104 device pixels wide.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}
} // namespace

QPixmap functionPicture(const QString &glyph, const QColor &color, TActiveButton::Look look,
                        int size)
{
    using Look = TActiveButton::Look;
    QPixmap pm = canvas(QSize(size, size));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QColor base = color;
    if (look == Look::MouseIn)
        base = color.lighter(125);
    else if (look == Look::MouseDown)
        base = color.darker(125);
    else if (look == Look::Disabled)
        base = grey(color);
    // Pressing moves the tile one pixel right and down and halves the shadow's alpha, so it looks
    // pushed in; at the default size 52 the tile is (3,2,45,45), or (4,3,45,45) when pressed.
    const int shift = look == Look::MouseDown ? 1 : 0;
    const QRectF r = QRectF(3 + shift, 2 + shift, size - 7, size - 7);

    // shadow
    QPainterPath shadow;
    shadow.addRoundedRect(r.translated(2, 2), 9, 9);
    p.fillPath(shadow, QColor(0, 0, 0, look == Look::MouseDown ? 30 : 60));

    QPainterPath tile;
    tile.addRoundedRect(r, 9, 9);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, base.lighter(140));
    g.setColorAt(0.5, base);
    g.setColorAt(1, base.darker(115));
    p.fillPath(tile, g);
    p.setPen(QPen(look == Look::MouseIn ? QColor(255, 255, 255) : base.darker(140),
                  look == Look::MouseIn ? 2 : 1));
    p.drawPath(tile);

    // gloss on the upper half
    QPainterPath gloss;
    // Covers the upper half inside a 3-pixel inset: for a 45-pixel tile the gloss runs from 3 to
    // 22.5 pixels down.
    gloss.addRoundedRect(r.adjusted(3, 3, -3, -r.height() / 2), 6, 6);
    p.fillPath(gloss, QColor(255, 255, 255, look == Look::Disabled ? 40 : 70));

    QFont f = QApplication::font();
    f.setBold(true);
    // The glyph is 46 percent of the picture size, 23 pixels at size 52, and only its first
    // character is drawn.
    f.setPixelSize(int(size * 0.46));
    p.setFont(f);
    p.setPen(look == Look::Disabled ? QColor(235, 235, 235) : Qt::white);
    p.drawText(r, Qt::AlignCenter, glyph.left(1));
    return pm;
}

QPixmap pagePicture(const QString &caption, bool checked, TActiveButton::Look look,
                    const QSize &size)
{
    using Look = TActiveButton::Look;
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = QRectF(QPointF(2, 2), QSizeF(size) - QSizeF(4, 4));

    QColor top = checked ? QColor(255, 246, 214) : QColor(236, 243, 252);
    QColor bottom = checked ? QColor(250, 206, 110) : QColor(178, 203, 233);
    if (look == Look::MouseIn) {
        top = top.lighter(106);
        // An unchecked bar under the mouse gets a fixed lighter blue at the bottom instead of a
        // scaled one.
        bottom = checked ? bottom.lighter(108) : QColor(206, 224, 246);
    } else if (look == Look::MouseDown) {
        top = top.darker(108);
        bottom = bottom.darker(110);
    } else if (look == Look::Disabled) {
        top = grey(top);
        bottom = grey(bottom);
    }
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
    p.setPen(QPen(checked ? QColor(196, 140, 40) : QColor(96, 132, 180), 1));
    p.drawPath(path);

    QFont f = QApplication::font();
    f.setPixelSize(15);
    f.setBold(checked);
    p.setFont(f);
    p.setPen(look == Look::Disabled ? QColor(150, 150, 150) : QColor(20, 50, 100));
    p.drawText(r, Qt::AlignCenter, caption);
    return pm;
}

// Draws each size straight onto its pixmap, without the ratio canvas, on a 32-unit grid scaled by
// size/32: at 16 pixels the tile is (0.5,0.5,15,15) and the left box (3,8.5,4.5,4.5), with the pen
// kept at least one pixel wide.
QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 32.0;
        QPainterPath tile;
        tile.addRoundedRect(QRectF(1 * s, 1 * s, 30 * s, 30 * s), 6 * s, 6 * s);
        QLinearGradient g(0, 0, 0, size);
        g.setColorAt(0, QColor(123, 162, 206));
        g.setColorAt(1, QColor(40, 78, 130));
        p.fillPath(tile, g);
        p.setPen(QPen(QColor(150, 105, 40), qMax(1.0, s)));
        p.setBrush(QColor(250, 214, 120));
        for (const QRectF &r : {QRectF(6, 17, 9, 9), QRectF(17, 17, 9, 9), QRectF(11.5, 7, 9, 9)})
            p.drawRect(QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s));
        icon.addPixmap(pm);
    }
    return icon;
}

void setFunctionPictures(TActiveButton *b, const QString &glyph, const QColor &color)
{
    using Look = TActiveButton::Look;
    b->setPicNormal(functionPicture(glyph, color, Look::Normal));
    b->setPicOnMouseIn(functionPicture(glyph, color, Look::MouseIn));
    b->setPicOnMouseDown(functionPicture(glyph, color, Look::MouseDown));
    b->setPicDisabled(functionPicture(glyph, color, Look::Disabled));
}

// Fills all eight slots of the check box, unchecked and checked for each look, reusing the
// button's Look values.
void setPagePictures(TActiveCheckBox *b, const QString &caption, const QSize &size)
{
    using Look = TActiveButton::Look;
    b->setPicNormal(pagePicture(caption, false, Look::Normal, size));
    b->setPicOnMouseIn(pagePicture(caption, false, Look::MouseIn, size));
    b->setPicOnMouseDown(pagePicture(caption, false, Look::MouseDown, size));
    b->setPicDisabled(pagePicture(caption, false, Look::Disabled, size));
    b->setPicCheckedNormal(pagePicture(caption, true, Look::Normal, size));
    b->setPicCheckedOnMouseIn(pagePicture(caption, true, Look::MouseIn, size));
    b->setPicCheckedOnMouseDown(pagePicture(caption, true, Look::MouseDown, size));
    b->setPicCheckedDisabled(pagePicture(caption, true, Look::Disabled, size));
}

} // namespace varelo::ui
