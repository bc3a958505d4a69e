/*
 * Builds and drives the query list shared by every bill kind. The constructor lays out a query
 * panel whose boxes depend on billQueryFields for the kind, then sets a where part for the current
 * period. filter() reads the panel into a BillQueryFilter, and query() turns that into a where
 * part and reopens the list. The button handlers open the kind's bill window or delete the current
 * bill, and the list is re-read afterwards. showBillList keeps one list window per kind.
 */
#include "tfrmlistbillbase.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/dateedit.h"
#include "framework/listmodel.h"
#include "framework/messages.h"
#include "inventory/tfrmbasebill.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {
const QString kHelpTopic = QStringLiteral("库房管理\\单据操作.html");
}

TfrmListBillBase::TfrmListBillBase(BillKindId kind, QWidget *parent)
    : TfrmBaseList(billListQuery(kind), Browse, billListCaption(kind), parent)
    , m_kind(kind)
    // the sales-delivery list's template has no date variables
    , m_printsDates(kind != BillKindId::SalesDelivery)
{
    const QString caption = billListCaption(kind);
    setTitle(caption);
    setMinWidth(635);
    setMinHeight(400);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlQuery"));
    auto *g = new QGridLayout(panel);
    g->setContentsMargins(8, 4, 8, 4);
    // Date edits are parented to the panel, so they live and die with it.
    auto dateEdit = [panel](const char *name) {
        auto *d = new DateEdit(panel);
        d->setObjectName(QLatin1String(name));
        return d;
    };
    pdate1 = dateEdit("pdate1");
    pdate2 = dateEdit("pdate2");
    g->addWidget(new QLabel(QStringLiteral("起始日期："), panel), 0, 0, Qt::AlignRight);
    g->addWidget(pdate1, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("终止日期："), panel), 0, 2, Qt::AlignRight);
    g->addWidget(pdate2, 0, 3);

    TDM &data = dm();
    auto names = [&data](NameList list) { return queryPanelNames(data, list); };
    const BillQueryFields fields = billQueryFields(kind);
    const QStringList users = names(NameList::Operators);
    cbbDepart =
        addBox(g, 0, 4, "cbbDepart", QStringLiteral("部门："), names(NameList::Departments));
    // Row 0 holds the dates and the department. A kind with one warehouse puts it at row 1, column
    // 0, next to the operator and type boxes. A transfer kind fills row 1 with its outgoing and
    // incoming warehouses, which pushes the operator row to 2 and the bottom row to 3.
    int row = 1;
    if (fields.warehouse) {
        cbbCK = addBox(g, row, 0, "cbbCK", QStringLiteral("仓库："), names(NameList::Warehouses));
    } else if (fields.transferWarehouses) {
        const QStringList warehouses = names(NameList::Warehouses);
        cbbOutCK = addBox(g, row, 0, "cbbOutCK", QStringLiteral("调出仓库："), warehouses);
        cbbInCk = addBox(g, row, 4, "cbbInCk", QStringLiteral("调入仓库："), warehouses);
        ++row;
    }
    if (fields.account) {
        cbbOper = addBox(g, row, 0, "cbbOper", QStringLiteral("操作员："), users);
        cbbType = addBox(g, row, 2, "cbbType", QStringLiteral("帐户："), names(NameList::Accounts));
    } else {
        cbbOper = addBox(g, row, 2, "cbbOper", QStringLiteral("操作员："), users);
        if (fields.salesman)
            cbbType = addBox(g, row, 4, "cbbType", QStringLiteral("业务员："),
                             names(NameList::Employees));
        else if (kind == BillKindId::StockIn || kind == BillKindId::StockOut)
            // Offered as on the original form; it takes no part in the query.
            cbbType =
                addBox(g, row, 4, "cbbType", QStringLiteral("业务类型："),
                       names(kind == BillKindId::StockIn ? NameList::InTypes : NameList::OutTypes));
        else if (kind == BillKindId::Assembly)
            // Present and empty on the original form.
            cbbType = addBox(g, row, 4, "cbbType", QStringLiteral("业务类型："), {});
    }
    ++row;
    cbbWLDW =
        addBox(g, row, 0, "cbbWLDW", QStringLiteral("往来单位："), names(NameList::Counterparties));
    cbbSHR = addBox(g, row, 2, "cbbSHR", QStringLiteral("审核人："), users);
    // The item order matters: filter() casts the index straight to BillQueryFilter::Audit, so all,
    // unaudited and audited must keep positions 0, 1 and 2.
    cbbSH = new QComboBox(panel);
    cbbSH->setObjectName(QStringLiteral("cbbSH"));
    cbbSH->addItems({QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核")});
    auto *lblSH = new QLabel(QStringLiteral("审核状态："), panel);
    lblSH->setBuddy(cbbSH);
    auto *state = new QHBoxLayout;
    state->addWidget(lblSH);
    state->addWidget(cbbSH);
    g->addLayout(state, row, 4);
    SpeedButton1 = new QToolButton(panel);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("查询&Q"));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    g->addWidget(SpeedButton1, row, 5);
    // Only the box columns 1, 3 and 5 take extra width; the label columns stay at their natural
    // size.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(5, 1);
    SpeedButton1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmListBillBase::query);

    // Below the title band, above the grid.
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(1, panel);

    // The list opens on the bills of the current period, audited or not.
    QDate start;
    // If reading the period start fails, start stays invalid and pdate1 keeps the date editor's
    // own default.
    runGuarded([&] { start = data.currentPeriodStart(); }, QString());
    if (start.isValid())
        pdate1->setDate(start);
    // The end date is today, unless the start lies after today; in that case the end equals the
    // start, so the range is never reversed.
    pdate2->setDate(qMax(QDate::currentDate(), pdate1->date()));
    // This only sets the where part and does not read the list. showBillList calls openList right
    // after construction.
    setWherePart(billListFilter(m_kind, filter(), data.conn().dialect()));

    addButton(QStringLiteral("Button1"), QStringLiteral("审核&C"), [this] { auditClicked(); });
    addStandardButtons(AddNew | Edit | Delete | ColSet | AsSave | Print | Help | Exit, kHelpTopic);
}

QComboBox *TfrmListBillBase::addBox(QGridLayout *g, int row, int col, const char *name,
                                    const QString &label, const QStringList &items)
{
    QWidget *panel = g->parentWidget();
    auto *box = new QComboBox(panel);
    box->setObjectName(QLatin1String(name));
    // The box is editable with NoInsert, so typed text filters without being added as an item. The
    // index of -1 and the empty text make an untouched box return an empty currentText.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    // Wide enough for a name at every window size (the combo box would shrink to nothing).
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    g->addWidget(new QLabel(label, panel), row, col, Qt::AlignRight);
    g->addWidget(box, row, col + 1);
    return box;
}

BillQueryFilter TfrmListBillBase::filter() const
{
    // Boxes this kind does not have are null and contribute empty text.
    auto text = [](const QComboBox *box) { return box ? box->currentText() : QString(); };
    BillQueryFilter f;
    f.from = pdate1->date();
    f.to = pdate2->date();
    f.department = text(cbbDepart);
    f.warehouse = text(cbbCK);
    f.sendingWarehouse = text(cbbOutCK);
    f.receivingWarehouse = text(cbbInCk);
    f.operatorName = text(cbbOper);
    const BillQueryFields fields = billQueryFields(m_kind);
    // cbbType feeds the salesman or the account filter, whichever the kind declares. The stock-in
    // and stock-out movement types in that box therefore never reach the filter.
    if (fields.salesman)
        f.salesman = text(cbbType);
    if (fields.account)
        f.account = text(cbbType);
    f.counterparty = text(cbbWLDW);
    // An index of -1 (no selection) becomes 0, the "全部" entry.
    f.audit = BillQueryFilter::Audit(qMax(0, cbbSH->currentIndex()));
    f.auditor = text(cbbSHR);
    return f;
}

void TfrmListBillBase::query()
{
    setWherePart(billListFilter(m_kind, filter(), dm().conn().dialect()));
    openList();
}

bool TfrmListBillBase::currentAudited() const
{
    const int row = currentRow();
    // With no current row the bill counts as not audited. Otherwise any nonzero 审核 value means
    // audited.
    return row >= 0 && model()->value(row, QStringLiteral("审核")).toInt() != 0;
}

QString TfrmListBillBase::currentBillNo() const
{
    const int row = currentRow();
    return row < 0 ? QString() : model()->value(row, QStringLiteral("单号")).toString();
}

void TfrmListBillBase::openBill(BillMode mode, const QString &billNo)
{
    // After the bill window call returns, the list is re-read and the current row is found again,
    // so saves, audits and deletions show up.
    openBillWindow(m_kind, mode, billNo, this);
    requeryAndLocate();
}

void TfrmListBillBase::showEditor(int mode)
{
    // Mode 1 needs no current row. Every other mode, such as 2, acts on the current row and does
    // nothing on an empty list.
    if (mode == 1) {
        openBill(BillMode::New, {});
        return;
    }
    if (model()->isEmpty() || currentRow() < 0)
        return;
    // An audited bill cannot be changed: it opens to be read (and unaudited by right).
    openBill(currentAudited() ? BillMode::View : BillMode::Modify, currentBillNo());
}

void TfrmListBillBase::auditClicked()
{
    if (model()->isEmpty() || currentRow() < 0)
        return;
    // The audit button opens the bill in view mode whether or not it is already audited.
    openBill(BillMode::View, currentBillNo());
}

void TfrmListBillBase::deleteRecord()
{
    if (model()->isEmpty() || currentRow() < 0)
        return;
    // Audited bills are refused before the confirmation is asked.
    if (currentAudited()) {
        InfoBox(QStringLiteral("已审核单据不能删除！"));
        return;
    }
    if (!ConfirmBox(QStringLiteral("确定要删除单据吗？")))
        return;
    const Result r = deleteBill(dm(), m_kind, currentBillNo(), title());
    // The result message is shown on success and on failure; the list is re-read only on success.
    InfoBox(r.message);
    if (r)
        requeryAndLocate();
}

void TfrmListBillBase::printList(const QStringList &variables)
{
    // Explicit variables, or a kind whose template has no date variables, pass straight through.
    // Otherwise the start and end dates are passed in that order as yyyy-MM-dd text.
    if (!variables.isEmpty() || !m_printsDates) {
        TfrmBaseList::printList(variables);
        return;
    }
    const QString format = QStringLiteral("yyyy-MM-dd");
    TfrmBaseList::printList({pdate1->date().toString(format), pdate2->date().toString(format)});
}

void showBillList(BillKindId kind)
{
    // TfrmBillCGSHD -> frmListCGSHD
    const QString name = QStringLiteral("frmList") + billKind(kind).windowClass.mid(8);
    // The factory builds a new list and opens it at once, so it shows the bills matching the
    // filter set in the constructor.
    showChildWindow(name, [kind]() -> QWidget * {
        auto *list = new TfrmListBillBase(kind);
        list->openList();
        return list;
    });
}

} // namespace varelo::ui
