#pragma once

#include "framework/messages.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace varelo::test {

// Collects every InfoBox/ConfirmBox text; ConfirmBox answers from `answers` (then `defaultAnswer`).
struct MessageLog
{
    QStringList texts;
    QList<bool> answers;
    bool defaultAnswer = true;

    MessageLog()
    {
        ui::setMessageHandler([this](bool isConfirm, const QString &text) {
            texts.append(text);
            if (!isConfirm)
                return true;
            return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
        });
    }
    ~MessageLog() { ui::setMessageHandler({}); }
    void clear() { texts.clear(); }
};

// Acts on the first visible top-level widget of type T once it is shown (a modal dialog that
// the code under test opens with exec()).
template <class T> void whenShown(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *t = qobject_cast<T *>(w);
            if (t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(t);
                return;
            }
        }
    });
    timer->start();
}

} // namespace varelo::test
