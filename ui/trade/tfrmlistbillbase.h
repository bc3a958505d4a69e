#pragma once

#include "framework/tfrmbaselist.h"
#include "inventory/bill.h"
#include "trade/billquery.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QToolButton;

namespace varelo::ui {

// The bill query lists: one design for every bill kind, differing only in the boxes of the
// query panel and the bill they open. The list opens empty; "查询" lists the bills of the date
// range matching the boxes, audited or unaudited but never both; new, change, audit and delete
// open the kind's bill window or delete an unaudited bill, then re-read the list and return to
// the row.
class TfrmListBillBase : public TfrmBaseList
{
    Q_OBJECT
public:
    explicit TfrmListBillBase(BillKindId kind, QWidget *parent = nullptr);

    BillKindId kind() const { return m_kind; }

    // The buttons, as the user (and the tests) press them.
    void query();        // "查询"
    void auditClicked(); // "审核&C": the bill in view mode, where it is audited or unaudited
    void deleteRecord() override;
    void printList(const QStringList &variables = {}) override;

    // The query panel, named as in the original forms. Boxes a kind's list does not have are
    // null.
    QDateEdit *pdate1;
    QDateEdit *pdate2;
    QComboBox *cbbDepart;
    QComboBox *cbbCK = nullptr;    // 仓库
    QComboBox *cbbOutCK = nullptr; // 调出仓库
    QComboBox *cbbInCk = nullptr;  // 调入仓库
    QComboBox *cbbOper;
    // 业务员 on the purchase and sales lists, 帐户 on the payment and receipt lists, the
    // movement types (no filter) on the stock-in and stock-out lists.
    QComboBox *cbbType = nullptr;
    QComboBox *cbbWLDW;
    QComboBox *cbbSHR;
    QComboBox *cbbSH; // 全部 / 未审核 / 已审核
    QToolButton *SpeedButton1;

protected:
    // Mode 1 opens a new bill, mode 2 the current one for change (refused when audited).
    void showEditor(int mode) override;
    BillQueryFilter filter() const;

private:
    QComboBox *addBox(QGridLayout *g, int row, int col, const char *name, const QString &label,
                      const QStringList &items);
    bool currentAudited() const;
    QString currentBillNo() const;
    void openBill(BillMode mode, const QString &billNo);

    BillKindId m_kind;
    // Whether "打印&P" passes the date range to the template.
    bool m_printsDates;
};

// The query list of one kind, under the name of the original form (TfrmListCGSHD, ...).
template <BillKindId Kind> class TfrmListBill : public TfrmListBillBase
{
public:
    explicit TfrmListBill(QWidget *parent = nullptr)
        : TfrmListBillBase(Kind, parent)
    {
    }
};

// Opens the single-instance query list of a bill kind (named "frmList…" after the kind's window
// class), or brings the open one forward.
void showBillList(BillKindId kind);

} // namespace varelo::ui
