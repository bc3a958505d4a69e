/*
 * Builds a compound field from a line edit and a pick button, and keeps a row ID alongside the
 * name it shows. Typed text is resolved through the finder when editing finishes. The button, or
 * an optional double-click, runs the picker. Both paths end in setValue, which records the
 * resolved text so that an unchanged field is not looked up again. A failed look-up empties or
 * zeroes the ID, shows the miss message and returns focus to the edit.
 */
#include "tlookupedit.h"

#include "data/transaction.h"
#include "framework/messages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace varelo::ui {

TLookupEdit::TLookupEdit(const QString &editName, const QString &buttonName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(editName + QStringLiteral("Box"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(editName);
    m_button = new QToolButton(this);
    m_button->setObjectName(buttonName);
    m_button->setText(QStringLiteral("..."));
    // The button takes no focus, so Tab skips it.
    m_button->setFocusPolicy(Qt::NoFocus);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(m_edit, 1);
    h->addWidget(m_button);
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::editingFinished, this, [this] { resolve(); });
    connect(m_button, &QToolButton::clicked, this, [this] { pick(); });
}

QString TLookupEdit::text() const
{
    return m_edit->text();
}

void TLookupEdit::setValue(qint64 id, const QString &name)
{
    m_id = id;
    m_edit->setText(name);
    m_resolvedText = name.trimmed();
    m_lastOk = true;
    emit valueChanged();
}

void TLookupEdit::clear()
{
    setValue(0, QString());
}

bool TLookupEdit::resolve()
{
    const QString typed = m_edit->text().trimmed();
    // The look-up is skipped when the text equals the last resolved text and that resolution
    // succeeded; e.g. after "Sales" resolves, leaving the field again without edits queries
    // nothing.
    if (typed == m_resolvedText && m_lastOk)
        return true;
    m_resolvedText = typed;
    if (typed.isEmpty()) {
        if (m_emptyClearsId)
            m_id = 0;
        m_lastOk = true;
        emit valueChanged();
        return true;
    }
    LookupResult r;
    if (m_finder)
        runGuarded([&] { r = m_finder(typed); }, QString());
    if (r.found) {
        setValue(r.id, r.name);
        return true;
    }
    // With m_lastOk false, the next resolve queries again even if the text is unchanged.
    m_lastOk = false;
    if (m_onMiss == OnMiss::Clear) {
        m_edit->clear();
        m_resolvedText.clear();
        if (m_emptyClearsId)
            m_id = 0;
    } else {
        // The text names no row: the kept ID would no longer match what is shown.
        m_id = 0;
    }
    emit valueChanged();
    InfoBox(m_missMessage);
    m_edit->setFocus();
    if (m_onMiss == OnMiss::Select)
        m_edit->selectAll();
    return false;
}

bool TLookupEdit::pick()
{
    if (!m_picker)
        return false;
    qint64 id = 0;
    QString name;
    if (!m_picker(window(), &id, &name))
        return false;
    setValue(id, name);
    m_edit->setFocus();
    return true;
}

bool TLookupEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::MouseButtonDblClick && m_pickOnDoubleClick) {
        pick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace varelo::ui
