#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace varelo::ui {

// Every user message goes through these two boxes.
void InfoBox(const QString &text);     // caption "提示", OK
// The same box kept above `over` (a window that stays on top of all others, such as the lock).
void InfoBox(const QString &text, QWidget *over);
bool ConfirmBox(const QString &text);  // caption "确认", Yes/No; true on Yes

// Tests replace the boxes: the handler gets (isConfirm, text) and returns the answer.
using MessageHandler = std::function<bool(bool isConfirm, const QString &text)>;
void setMessageHandler(MessageHandler handler);

} // namespace varelo::ui
