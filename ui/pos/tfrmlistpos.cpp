/*
 * Fills a read-only, single-row-selection grid with the suspended tickets that PosService returns,
 * and lets the clerk choose one by double-click, Enter or the OK button. The rows are read once,
 * in the constructor. okClicked stores column 0 of the chosen row in m_chosen and accepts, and
 * pickSuspendedTicket hands that value back after the modal run.
 */
#include "tfrmlistpos.h"

#include "framework/messages.h"
#include "pos/posservice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {
// These headers are also the keys looked up in each row map, so the service's field names must
// match them exactly. The first entry is the column okClicked returns.
const char *const kColumns[] = {"单号", "日期", "收银员", "应收金额", "折扣金额", "单据类型"};
}

TfrmListPOS::TfrmListPOS(TDM &dm, QWidget *parent)
    : TfrmBase(parent)
    , m_grid(new QTableView(this))
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("TfrmListPOS"));
    setWindowTitle(QStringLiteral("零售挂单列表"));
    QStringList headers;
    for (const char *c : kColumns)
        headers << QString::fromUtf8(c);
    m_model->setHorizontalHeaderLabels(headers);
    QList<QVariantMap> rows;
    const Result r = PosService(dm).suspendedTickets(&rows);
    // A failed fetch only shows its message. The dialog still opens with whatever rows were
    // filled, which may be none.
    if (!r)
        InfoBox(r.message);
    for (const QVariantMap &row : rows) {
        QList<QStandardItem *> items;
        for (const char *c : kColumns) {
            // A key missing from the row gives an invalid QVariant, which becomes an empty cell.
            QVariant v = row.value(QString::fromUtf8(c));
            // Dates and date-times show as yyyy-MM-dd and doubles with two decimals, so 12.5 shows
            // as "12.50". Other types use QVariant's own string form.
            if (v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime)
                v = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            else if (v.metaType().id() == QMetaType::Double)
                v = QString::number(v.toDouble(), 'f', 2);
            items << new QStandardItem(v.toString());
        }
        m_model->appendRow(items);
    }
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->resizeColumnsToContents();
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
    connect(m_grid, &QTableView::doubleClicked, this, &TfrmListPOS::okClicked);

    btnOK = new QPushButton(QStringLiteral("确定&O"), this);
    btnCancel = new QPushButton(QStringLiteral("取消&C"), this);
    connect(btnOK, &QPushButton::clicked, this, &TfrmListPOS::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *l = new QVBoxLayout(this);
    l->addWidget(m_grid);
    l->addLayout(buttons);
    resize(640, 360);
    m_grid->setFocus();
}

void TfrmListPOS::okClicked()
{
    if (m_model->rowCount() == 0)
        return;
    // With no current index, row 0 is taken.
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
    m_chosen = m_model->item(row, 0)->text();
    accept();
}

bool TfrmListPOS::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter on the grid chooses the ticket. Other keys go on to the base filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            okClicked();
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

QString pickSuspendedTicket(TDM &dm, QWidget *parent)
{
    TfrmListPOS picker(dm, parent);
    if (picker.exec() != QDialog::Accepted)
        return {};
    return picker.chosen();
}

} // namespace varelo::ui
