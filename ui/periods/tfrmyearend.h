#pragma once

#include "framework/tfrmbase.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace varelo {
class Connection;
}

namespace varelo::ui {

// "年终结存": carries the account set into a new one for the next year and checks the result.
class TfrmYearEnd : public TfrmBase
{
    Q_OBJECT
public:
    // `master`: a connection to the catalogue of the server of the current set.
    explicit TfrmYearEnd(Connection &master, QWidget *parent = nullptr);

    // "确定(&S)": true when the new set was created and checked (the dialog then closes with OK).
    // A refused entry shows its message and focuses the edit; a failed run shows the figures of
    // the check in the dialog and keeps it open.
    bool confirm();

    QLineEdit *edtNo;
    QLineEdit *edtName;
    QLineEdit *edtDbName;
    QProgressBar *ProgressBar1;
    QLabel *lblHit;
    QPlainTextEdit *memCheck; // the check's figures: old / new
    QPushButton *btnOK;
    QPushButton *BtnCancel;

private:
    void showCheckDetails(const QStringList &lines);
    Connection &m_master;
};

// The main window's opener: true when the year-end succeeded.
bool RunYearEnd();

} // namespace varelo::ui
