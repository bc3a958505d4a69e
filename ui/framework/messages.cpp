#include "messages.h"

#include <QMessageBox>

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
    if (handler()) {
        handler()(false, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok);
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
