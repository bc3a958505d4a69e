#include "messages.h"

#include <QMessageBox>
#include <QWidget>

namespace varelo::ui {

namespace {
MessageHandler &handler()
{
    static MessageHandler h;
    return h;
}
} // namespace

void setMessageHandler(MessageHandler h)
{
    handler() = std::move(h);
}

void InfoBox(const QString &text)
{
    InfoBox(text, nullptr);
}

void InfoBox(const QString &text, QWidget *over)
{
    if (handler()) {
        handler()(false, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, over);
    if (over && (over->windowFlags() & Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setButtonText(QMessageBox::Ok, QStringLiteral("确定"));
    box.exec();
}

bool ConfirmBox(const QString &text)
{
    if (handler())
        return handler()(true, text);
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), text,
                    QMessageBox::Yes | QMessageBox::No);
    box.setButtonText(QMessageBox::Yes, QStringLiteral("是(&Y)"));
    box.setButtonText(QMessageBox::No, QStringLiteral("否(&N)"));
    return box.exec() == QMessageBox::Yes;
}

} // namespace varelo::ui
