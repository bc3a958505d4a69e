#pragma once

#include "framework/tfrmbase.h"
#include "pos/posticket.h"

#include <QHash>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class QToolButton;
class QFrame;

namespace varelo {
class TDM;
struct TUser;
} // namespace varelo

namespace varelo::ui {

class HeaderLookup;

// "零售单": the point of sale. Everything runs from the keyboard: products by code or barcode
// into the entry field, the function keys for the modes and actions, payment of at least the
// amount due posts the ticket at once, prints the receipt and shows the change.
class TfrmBillPOS : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmBillPOS(TDM &dm, QWidget *parent = nullptr);

    const PosTicket &ticket() const { return m_ticket; }
    PosMode mode() const { return m_mode; }
    int currentRow() const;
    double lastPaid() const { return m_paid; }

    // The key handler the window runs before any control sees the key; true when taken.
    bool handleKey(int key);
    // Enter in the entry field: the action of the current mode.
    void enter();
    void setMode(PosMode mode);

    // Called where the window would print or show a dialog, so tests can watch them.
    std::function<void(const QString &text)> onReceipt; // after a receipt was rendered
    std::function<void(const QString &due, const QString &paid, const QString &change)>
        showChange;                         // unset: TfrmSaleInfo
    std::function<QString()> pickTicket;    // unset: TfrmListPOS
    std::function<void()> lockScreen;       // unset: the screen lock
    std::function<bool(TUser *user)> login; // unset: the login dialog

    // Controls named as in the original form.
    QLabel *lblTitle;
    QLineEdit *edtNO;
    QLineEdit *edtDate;
    QLineEdit *edtOper;
    QLineEdit *edtCK;
    QLineEdit *edtZH;
    QToolButton *btnCK;
    QToolButton *btnZH;
    QRadioButton *rbSale;
    QRadioButton *rbReturn;
    QLineEdit *mMemo;
    QTableView *DBGridEh1;
    QLabel *LabCaption;
    QLabel *LabHit;
    QLineEdit *edtCodeBar;
    QLineEdit *edtZJE;
    QLineEdit *edtZKJE;
    QLineEdit *edtMLJE;
    QLineEdit *edtYSJE;
    QHash<int, QPushButton *> buttons; // by key

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader(QWidget *parent);
    void buildButtons(QWidget *parent);
    void initNewBill();
    void showTicket();
    void showTotals();
    void refreshGrid();
    void syncHeader();
    bool entryAllowed();
    void entryDone();
    void fail(const Result &r, bool select);
    void setReturn(bool isReturn);

    void addProduct(const QString &text);
    void pay(double paid);
    void printReceipt();
    void giveAway();
    void deleteLine();
    void suspend();
    void resume();
    void cancelChanges();
    void changeCashier();
    void lock();
    void moveRow(int delta);
    void help();

    TDM &m_dm;
    PosTicket m_ticket;
    QList<PosLine> m_loadedLines; // F9 returns to these
    PosMode m_mode = PosMode::Product;
    double m_paid = 0;
    double m_roundOffLimit = 0;
    QFrame *m_titlePanel;
    QStandardItemModel *m_model;
    HeaderLookup *m_warehouse = nullptr;
    HeaderLookup *m_account = nullptr;
    QString m_printer;
    bool m_closing = false;
};

// The opening routine of "前台零售": the window maximized and modal, destroyed when it closes.
void OpenRetailSale(TDM &dm, QWidget *parent = nullptr);

} // namespace varelo::ui
