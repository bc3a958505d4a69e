#pragma once

#include "framework/tfrmbaseedit.h"
#include "framework/tfrmbaselist.h"

class QLineEdit;
class QToolButton;

namespace varelo::ui {

class HeaderLookup;

// "期初库存": the opening stock of every warehouse and product. Rows can be added, changed and
// deleted only while the opening is not completed.
class TfrmListQCKC : public TfrmBaseList
{
    Q_OBJECT
public:
    explicit TfrmListQCKC(QWidget *parent = nullptr);

    static void ShowListWindow();

    void showEditor(int mode) override;
    void deleteRecord() override;
    bool canDelete() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Enables the changing buttons from the opening state, read when the list is shown.
    void readState();
    bool m_editable = false;
};

class TfrmEditQCKC : public TfrmBaseEdit
{
    Q_OBJECT
public:
    explicit TfrmEditQCKC(const EditContext &context, QWidget *parent = nullptr);

    QLineEdit *edtCK;
    QToolButton *btnGetDepart;
    QLineEdit *edtNumber;
    QToolButton *SpeedButton1;
    QLineEdit *edtProductName;
    QLineEdit *edtProductType;
    QLineEdit *edtProductUnit;
    QLineEdit *edtSL;
    QLineEdit *edtDJ;
    QLineEdit *edtJE;

protected:
    bool checkInput() override;
    bool saveRecord() override;
    void initNewRecord() override;
    void loadRecord() override;
    QList<Statement> buildSaveSql() override { return {}; }
    void focusFirstField() override;

private:
    void productEntered();
    void recalc();

    HeaderLookup *m_warehouse;
    int m_productId = 0;
    qint64 m_recordId = 0;
};

void openOpeningStockList();

} // namespace varelo::ui
