#include "messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <QPointer>

namespace varelo::ui {

namespace {
MessageHandler &handler()
{
    static MessageHandler h;
    return h;
}
// After the box the keys go where they went before it: the window that was active gets the
// activation back and the field that had the focus (the one the message is about) gets it again.
class FocusReturn
{
public:
    FocusReturn()
        : m_window(QApplication::activeWindow())
        , m_field(QApplication::focusWidget())
    {
    }
    ~FocusReturn()
    {
        if (m_window && m_window->isVisible())
            m_window->activateWindow();
        if (m_field && m_field->isVisible() && m_field->isEnabled())
            m_field->setFocus(Qt::OtherFocusReason);
    }
    QWidget *window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_field;
};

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
    FocusReturn focus;
    QWidget *parent = over ? over : focus.window();
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
    if (over && (over->windowFlags() & Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setButtonText(QMessageBox::Ok, QStringLiteral("确定"));
    box.exec();
}

bool ConfirmBox(const QString &text)
{
    if (handler())
        return handler()(true, text);
    FocusReturn focus;
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), text,
                    QMessageBox::Yes | QMessageBox::No, focus.window());
    box.setButtonText(QMessageBox::Yes, QStringLiteral("是(&Y)"));
    box.setButtonText(QMessageBox::No, QStringLiteral("否(&N)"));
    return box.exec() == QMessageBox::Yes;
}

} // namespace varelo::ui
