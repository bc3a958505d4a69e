#pragma once

#include "framework/tfrmbaseedit.h"

class QLineEdit;

namespace varelo::ui {

// Base of the two opening-balance dialogs: once the opening is completed they only show the
// balance (SetOpeningLocked).
class TfrmEditRJZ : public TfrmBaseEdit
{
    Q_OBJECT
public:
    using TfrmBaseEdit::TfrmBaseEdit;

    virtual void setOpeningLocked(bool locked) { m_locked = locked; }
    bool openingLocked() const { return m_locked; }

protected:
    // An amount field: digits, backspace and one decimal point (no minus sign).
    QLineEdit *amountEdit(const QString &objectName);
    void lockInputs(const QList<QWidget *> &inputs, bool locked);

private:
    bool m_locked = false;
};

// "帐户余额": the balance of one money account (当前帐户表). Opening it creates the account's
// missing balance row with 0, even if the dialog is then cancelled.
class TfrmXJQCYE : public TfrmEditRJZ
{
    Q_OBJECT
public:
    TfrmXJQCYE(const EditContext &context, QWidget *parent = nullptr);
    void setOpeningLocked(bool locked) override;

    QLineEdit *edtName() const { return m_edtName; }
    QLineEdit *edtNumber() const { return m_edtNumber; }

protected:
    bool checkInput() override;
    void loadRecord() override;
    bool saveRecord() override;
    QList<Statement> buildSaveSql() override;

private:
    QLineEdit *m_edtName;
    QLineEdit *m_edtNumber;
};

// "应收应付余额": the receivable and payable of one counterparty (当前应收应付表), with the same
// creation of a missing row.
class TfrmEditYSYFYE : public TfrmEditRJZ
{
    Q_OBJECT
public:
    TfrmEditYSYFYE(const EditContext &context, QWidget *parent = nullptr);
    void setOpeningLocked(bool locked) override;

    QLineEdit *edtName() const { return m_edtName; }
    QLineEdit *edtYS() const { return m_edtYS; }
    QLineEdit *edtYF() const { return m_edtYF; }

protected:
    bool checkInput() override;
    void loadRecord() override;
    bool saveRecord() override;
    QList<Statement> buildSaveSql() override;

private:
    QLineEdit *m_edtName;
    QLineEdit *m_edtYS;
    QLineEdit *m_edtYF;
};

// Openers: create the dialog for the account or counterparty, lock it when the opening is
// completed, show it modally.
void showAccountBalance(qint64 accountId, QWidget *parent = nullptr);
void showCounterpartyBalance(qint64 counterpartyId, QWidget *parent = nullptr);

} // namespace varelo::ui
