#pragma once

#include "data/tdm.h"
#include "framework/dictionary.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace varelo::ui {

// A field that keeps the ID of a row of another table and shows its name: the name is typed (and
// looked up on Enter or when the field is left) or chosen with the pick button beside it.
class TLookupEdit : public QWidget
{
    Q_OBJECT
public:
    using Finder = std::function<LookupResult(const QString &text)>;
    using Picker = std::function<bool(QWidget *parent, qint64 *id, QString *name)>;
    using OnMiss = DictionaryField::OnMiss;

    // `editName` and `buttonName` name the line edit and the pick button ("edtDepart",
    // "btnGetDepart").
    TLookupEdit(const QString &editName, const QString &buttonName, QWidget *parent = nullptr);

    void setFinder(Finder finder) { m_finder = std::move(finder); }
    void setPicker(Picker picker) { m_picker = std::move(picker); }
    // Told when typed text matches nothing; then the text stays (Keep), is emptied (Clear) or is
    // selected (Select), and the focus returns to the field.
    void setMissMessage(const QString &message) { m_missMessage = message; }
    void setOnMiss(OnMiss onMiss) { m_onMiss = onMiss; }
    // Whether emptying the text forgets the kept ID (else an empty field keeps it).
    void setEmptyClearsId(bool on) { m_emptyClearsId = on; }
    void setPickOnDoubleClick(bool on) { m_pickOnDoubleClick = on; }

    qint64 id() const { return m_id; }
    QString text() const;
    void setValue(qint64 id, const QString &name);
    void clear();

    // Looks up text typed since the last look-up; false (after telling the user) when it
    // matches nothing.
    bool resolve();
    // Opens the picker; true when a row was chosen.
    bool pick();

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *button() const { return m_button; }

signals:
    void valueChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
    Finder m_finder;
    Picker m_picker;
    QString m_missMessage;
    OnMiss m_onMiss = OnMiss::Keep;
    bool m_emptyClearsId = true;
    bool m_pickOnDoubleClick = false;
    qint64 m_id = 0;
    QString m_resolvedText;
    bool m_lastOk = true;
};

} // namespace varelo::ui
