/*
 * Shows the startup splash and paints it by hand. The constructor fixes a frameless 400 by 301
 * splash window. showAndWait centres it, forces one paint and then blocks for a fixed pause.
 * paintEvent draws the gradient, the boxes and the text with no child widgets.
 */
#include "tfrmstart.h"

#include <QApplication>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace varelo::ui {

TfrmStart::TfrmStart(QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("TfrmStart"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(400, 301);
}

void TfrmStart::showAndWait()
{
    // With no primary screen the window keeps its current position. The offset puts the window's
    // centre on the screen's: for an available area centred at (960, 520), subtracting (200, 150)
    // places the top-left corner at (760, 370).
    if (QScreen *s = QApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    show();
    // repaint paints synchronously and processEvents flushes pending events, so the picture is on
    // screen before the caller goes on with its startup work.
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (qEnvironmentVariable("VARELO_NO_SPLASH_WAIT") == QLatin1String("1"))
        return;
    // The local loop keeps painting and timers running for 3000 ms and then quits through the
    // single-shot timer bound to it. Because user input is excluded, clicks cannot end the wait
    // early.
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TfrmStart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(123, 162, 206));
    bg.setColorAt(1, QColor(40, 78, 130));
    p.fillRect(rect(), bg);

    // A stack of boxes: the stock the program keeps.
    const QColor box(250, 214, 120), edge(150, 105, 40);
    p.setPen(QPen(edge, 2));
    for (const QRect &r :
         {QRect(40, 150, 70, 56), QRect(118, 150, 70, 56), QRect(79, 88, 70, 56)}) {
        p.setBrush(box);
        p.drawRect(r);
        // The short tape line runs down the middle of each box's top edge, 14 px long. For the
        // first box it runs from x = 40 + 35 = 75, y = 150 to y = 164.
        p.drawLine(r.left() + r.width() / 2, r.top(), r.left() + r.width() / 2, r.top() + 14);
    }

    p.setPen(Qt::white);
    QFont title = font();
    title.setBold(true);
    title.setPixelSize(26);
    p.setFont(title);
    p.drawText(QRect(200, 80, 190, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Varelo"));
    title.setPixelSize(22);
    p.setFont(title);
    p.drawText(QRect(200, 120, 190, 36), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("进销存管理系统"));
    QFont small = font();
    small.setPixelSize(14);
    p.setFont(small);
    p.drawText(QRect(200, 158, 190, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("2009  V1.0"));
    p.drawText(QRect(0, 250, width(), 24), Qt::AlignCenter, QStringLiteral("正在启动，请稍候……"));
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    p.setBrush(Qt::NoBrush);
    // Shrinking the rectangle by one pixel on the right and bottom keeps the thin outline inside
    // the widget's area.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace varelo::ui
