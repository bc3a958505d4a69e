#pragma once

#include "framework/condition.h"
#include "tfrmbase.h"

#include <QFrame>
#include <optional>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;

namespace varelo {
class Dialect;
}

namespace varelo::ui {

// One condition row of the filter dialog: connective, field, comparison and a value editor
// that suits the field's kind.
class TfamConditon : public QFrame
{
    Q_OBJECT
public:
    TfamConditon(const QList<FilterField> &fields, bool hasConnective, QWidget *parent = nullptr);

    ConditionRow row() const;
    bool hasConnective() const { return m_hasConnective; }
    void focusPart(ConditionOutcome::Focus focus);

    QComboBox *cbbItem() const { return m_cbbItem; }
    QComboBox *cbbOper() const { return m_cbbOper; }
    QLineEdit *edtValue() const { return m_edtValue; }
    QComboBox *cbbValue() const { return m_cbbValue; }
    QDateEdit *dtpValue() const { return m_dtpValue; }
    QLineEdit *edtNumber() const { return m_edtNumber; }
    QRadioButton *orButton() const { return m_rbOr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fieldChosen(int index);
    FieldKind currentKind() const;

    QList<FilterField> m_fields;
    bool m_hasConnective;
    QWidget *m_rg1;
    QRadioButton *m_rbAnd;
    QRadioButton *m_rbOr;
    QComboBox *m_cbbItem;
    QComboBox *m_cbbOper;
    QLineEdit *m_edtValue;
    QComboBox *m_cbbValue;
    QDateEdit *m_dtpValue;
    QLineEdit *m_edtNumber;
};

// "筛选": rows of conditions that give the list a where part with bound values.
class TfrmFilter : public TfrmBase
{
    Q_OBJECT
public:
    TfrmFilter(const QList<FilterField> &fields, const Dialect &dialect, QWidget *parent = nullptr);

    // The filter routine: the where part (beginning with " and "), or nothing on cancel.
    static std::optional<Statement> filter(const QList<FilterField> &fields, const Dialect &dialect,
                                           QWidget *parent);

    TfamConditon *addCondition();
    void removeCondition();
    QList<TfamConditon *> conditions() const { return m_rows; }
    const Statement &condition() const { return m_condition; }
    void accept() override; // builds the condition; stays open on a missing part

private:
    QList<FilterField> m_fields;
    const Dialect &m_dialect;
    QScrollArea *m_scrlbx1;
    QVBoxLayout *m_rowsLayout;
    QList<TfamConditon *> m_rows;
    Statement m_condition;
};

} // namespace varelo::ui
