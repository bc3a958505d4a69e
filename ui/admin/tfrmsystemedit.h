#pragma once

#include "admin/parameters.h"
#include "framework/tfrmbaseedit.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace varelo::ui {

class TLookupEdit;

// "系统参数": the one row of 参数表. The number of decimal places is locked once the opening is
// completed; the retail warehouse and account are typed (looked up) or picked; the receipt
// header and footer take line breaks.
class TfrmSystemEdit : public TfrmBaseEdit
{
    Q_OBJECT
public:
    explicit TfrmSystemEdit(const EditContext &context, QWidget *parent = nullptr);

    Parameters parameters() const;

    QCheckBox *chk1() const { return m_chk1; }
    QCheckBox *chk2() const { return m_chk2; }
    QCheckBox *chkVerify() const { return m_chkVerify; }
    QSpinBox *edit1() const { return m_edit1; }
    TLookupEdit *edtCHCK() const { return m_edtCHCK; }
    TLookupEdit *edtSKZH() const { return m_edtSKZH; }
    QLineEdit *edtMLXE() const { return m_edtMLXE; }
    QPlainTextEdit *mmoPosHead() const { return m_mmoPosHead; }
    QPlainTextEdit *mmoPosFoot() const { return m_mmoPosFoot; }

protected:
    bool checkInput() override;
    void loadRecord() override;
    bool saveRecord() override;
    QList<Statement> buildSaveSql() override;

private:
    QCheckBox *m_chk1;
    QCheckBox *m_chk2;
    QCheckBox *m_chkVerify;
    QSpinBox *m_edit1;
    QSpinBox *m_spnLockWait;
    TLookupEdit *m_edtCHCK;
    TLookupEdit *m_edtSKZH;
    QLineEdit *m_edtMLXE;
    QPlainTextEdit *m_mmoPosHead;
    QPlainTextEdit *m_mmoPosFoot;
    QLineEdit *m_edtPrinter;
    QLineEdit *m_edtReportServer;
    QSpinBox *m_spnReportLag = nullptr;
};

// The main window's "系统参数": the dialog in modify mode, decimals enabled only before the
// opening is completed.
void openSystemParameters(QWidget *parent = nullptr);

} // namespace varelo::ui
