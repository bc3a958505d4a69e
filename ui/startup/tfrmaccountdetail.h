#pragma once

#include "framework/tfrmbase.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varelo::ui {

// The number, name and database name of one account set, for a new entry or a change.
class TfrmAccountDetail : public TfrmBase
{
    Q_OBJECT
public:
    enum class Mode { New, Modify };
    // `nameTaken` answers whether a database name is already catalogued (new entries only).
    TfrmAccountDetail(const QString &title, Mode mode,
                      std::function<bool(const QString &)> nameTaken, QWidget *parent = nullptr);

    QString number() const;
    QString accountName() const;
    QString databaseName() const;
    void setValues(const QString &no, const QString &name, const QString &dbName);
    // Answers whether an account-set number is already catalogued (new entries only).
    void setNumberTaken(std::function<bool(const QString &)> numberTaken)
    {
        m_numberTaken = std::move(numberTaken);
    }

    QLabel *lblTitle = nullptr;
    QLineEdit *edtNo = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtDbName = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *BtnCancel = nullptr;

private:
    void onOk();

    Mode m_mode;
    std::function<bool(const QString &)> m_nameTaken;
    std::function<bool(const QString &)> m_numberTaken;
};

} // namespace varelo::ui
