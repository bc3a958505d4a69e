#pragma once

#include "admin/parameters.h"
#include "framework/tfrmbaseedit.h"

#include <QHash>

class QCheckBox;
class QLineEdit;

namespace varelo::ui {

// "企业信息": the company fields of 企业信息表 and, read-only, the state of the account set.
class TfrmCompanyInfo : public TfrmBaseEdit
{
    Q_OBJECT
public:
    explicit TfrmCompanyInfo(const EditContext &context, QWidget *parent = nullptr);

    CompanyInfo info() const;
    QLineEdit *edit(const QString &column) const { return m_edits.value(column); }
    QLineEdit *edtYear() const { return m_edtYear; }
    QLineEdit *edtMonth() const { return m_edtMonth; }
    QCheckBox *chkQC() const { return m_chkQC; }
    QCheckBox *chkPD() const { return m_chkPD; }

protected:
    bool checkInput() override;
    void loadRecord() override;
    bool saveRecord() override;
    QList<Statement> buildSaveSql() override;

private:
    QHash<QString, QLineEdit *> m_edits;
    QLineEdit *m_edtYear;
    QLineEdit *m_edtMonth;
    QCheckBox *m_chkQC;
    QCheckBox *m_chkPD;
};

// The main window's "企业信息".
void openCompanyInfo(QWidget *parent = nullptr);

} // namespace varelo::ui
