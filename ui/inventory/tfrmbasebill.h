#pragma once

#include "framework/tfrmbase.h"
#include "inventory/bill.h"
#include "inventory/billservice.h"

#include <QDate>
#include <functional>

class QDateEdit;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace varelo {
class BillLinesModel;
}

namespace varelo::ui {

class TSetGridWidth;
class BillGridColumns;

// Base of every bill window: layout, the three edit modes, the line grid and line editor, the
// running total, save (header and all lines in one transaction through the bill service), the
// audit button with its guards and messages, printing and help. A kind supplies its header
// fields (showHeader / fillHeader), its own input check order where it differs, and its
// add-line arguments.
class TfrmBaseBill : public TfrmBase
{
    Q_OBJECT
public:
    TfrmBaseBill(BillKindId kind, const QString &billNo, QWidget *parent = nullptr);
    ~TfrmBaseBill() override;

    // Creating the window: SetBillTitle then SetEditMode (the opening routine calls start()).
    void start(BillMode mode);

    BillMode editMode() const { return m_mode; }
    void setEditMode(BillMode mode);
    void setBillTitle(const QString &title);
    void centerTitle();

    const BillKind &kind() const { return billKind(m_kind); }
    const QString &billNo() const { return m_billNo; }
    QString title() const { return m_title; }
    double total() const { return m_total; }
    bool isAudited() const { return m_audited; }
    BillLinesModel *lines() const { return m_lines; }
    QTableView *grid() const { return m_grid; }

    // The buttons, as the window's users (and tests) press them.
    void saveClicked();
    void auditClicked();
    void deleteItemClicked();
    virtual void addItemClicked();
    void reject() override; // asks "确定要取消编辑吗？" outside the view mode

protected:
    // A line edit of the header panel, for the kinds' own header fields.
    QLineEdit *headerField(const char *objectName);

    // Slots of the original design, in order.
    virtual void addItem(PriceSource source, int warehouseId, bool stocktake);
    virtual void editItem(bool productChangeable);
    virtual bool checkBill();
    virtual Result saveBill();
    virtual void initNewBill();
    virtual void loadBill();
    virtual void focusFirstInput();
    virtual void loadItems();
    virtual void showItemEditor(int mode, bool productChangeable, PriceSource source,
                                int warehouseId, bool stocktake);
    virtual void printBill();
    virtual Result auditBill();
    virtual Result unauditBill();
    virtual void showHelpTopic(const QString &topic);
    virtual void recalcTotal();

    // The kind's header: shown from a loaded bill, written into the bill to save.
    virtual void showHeader(const Bill &bill) = 0;
    virtual void fillHeader(Bill &bill) = 0;
    // The control to focus for a field of the input check (a header column name, "单号", or
    // "lines").
    virtual QWidget *fieldWidget(const QString &field);
    // A kind's own date handler: new bills draw a number for the new date.
    virtual void dateChanged(const QDate &date);

    // Where the kind puts its header controls (below the common ones).
    QGridLayout *kindLayout() const { return m_kindLayout; }
    // The bill as the controls hold it (number, date, memo, total, header fields, lines).
    Bill currentBill();
    bool keepsEnter(QWidget *w) const override;
    void moveOnFrom(QWidget *w) override;
    // Keys of the line grid: Enter changes the current line (adds one to an empty grid),
    // Insert adds, Delete removes.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The header fields that take input now, in reading order: number, date, the kind's
    // fields, memo.
    QList<QWidget *> headerInputs() const;
    // Tab order: the header fields in reading order, the lines, the bottom buttons, the line
    // buttons; read-only fields and the header's picker buttons are skipped. Run after every
    // mode change (the base does) and after a kind changes what its fields accept.
    void applyFocusOrder();
    BillService &service() { return *m_service; }

    // Controls named as in the original form.
    QLineEdit *edtNO;
    QDateEdit *pDate;
    QLineEdit *edtOper;
    QPlainTextEdit *mMemo;
    QLineEdit *edtZJE;
    QLineEdit *edtChecker;
    QPushButton *btnSave;
    QPushButton *btnCancel;
    QPushButton *btnSH;
    QPushButton *btnHelp;
    QPushButton *btnPrint;
    QLabel *LBLSH;
    QLabel *lblTitle;
    QFrame *ShpTitle;
    QToolButton *BtnaddItem;
    QToolButton *BtndelItem;
    QToolButton *SpeedButton4;
    QFrame *Panel2;
    QFrame *Panel3;

    QString m_billNo;
    int m_operatorId = 0; // of the loaded bill: a change keeps the creating operator
    int m_year = 0, m_period = 0;
    bool m_audited = false;

private:
    void forceClose();

    BillKindId m_kind;
    QString m_title;
    BillMode m_mode = BillMode::None;
    double m_total = 0;
    std::unique_ptr<BillService> m_service;
    BillLinesModel *m_lines;
    QTableView *m_grid;
    QGridLayout *m_kindLayout;
    TSetGridWidth *m_widths = nullptr;
    BillGridColumns *m_columns = nullptr;
    bool m_closing = false;
    bool m_widthsApplied = false;
    bool m_sizedWithRows = false;
};

// Opening routines: each kind registers a factory; openBillWindow creates the window, shows it
// modally and destroys it (mode 1 new, 2 modify, 3 view and audit).
using BillWindowFactory = std::function<TfrmBaseBill *(const QString &billNo, QWidget *parent)>;
void registerBillWindow(BillKindId kind, BillWindowFactory factory);
bool hasBillWindow(BillKindId kind);
void openBillWindow(BillKindId kind, BillMode mode, const QString &billNo = {},
                    QWidget *parent = nullptr);

} // namespace varelo::ui
