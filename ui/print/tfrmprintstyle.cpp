/*
 * The dialog lists the print styles of one category in a one-column grid and edits the chosen
 * style in a panel below it. It moves between three states: in Browsing the grid and the add, edit
 * and delete buttons are live, and in Adding or Changing only the panel, save and cancel are.
 * reload reads the styles into m_styles and rebuilds the grid so that grid row i is always
 * m_styles[i], which is what currentIndex relies on. Every write goes through a print:: helper on
 * the data module's connection, then reloads and returns to Browsing. Leaving while editing asks
 * for confirmation first.
 */
#include "tfrmprintstyle.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/messages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmPrintStyle::TfrmPrintStyle(TDM &dm, const QString &category, QWidget *parent)
    : TfrmBase(parent)
    , m_dm(dm)
    , m_category(category)
{
    setObjectName(QStringLiteral("frmPrintStyle"));
    setWindowTitle(QStringLiteral("打印样式"));
    setModal(true);

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    // The grid cannot be edited; all changes go through the panel. Its rows line up with m_styles
    // by index.
    dbgrd1 = new QTableWidget(0, 1, this);
    dbgrd1->setObjectName(QStringLiteral("dbgrd1"));
    dbgrd1->setHorizontalHeaderLabels({QStringLiteral("样式名称")});
    dbgrd1->horizontalHeader()->setStretchLastSection(true);
    dbgrd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrd1->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgrd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgrd1->setMinimumWidth(220);
    left->addWidget(dbgrd1, 1);

    pnl2 = new QFrame(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl2->setFrameShape(QFrame::StyledPanel);
    auto *form = new QFormLayout(pnl2);
    dbedt1 = new QLineEdit(pnl2);
    dbedt1->setObjectName(QStringLiteral("dbedt1"));
    dbedt1->setMaxLength(50);
    DBCheckBox1 = new QCheckBox(QStringLiteral("固定行打印"), pnl2);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBEdit1 = new QSpinBox(pnl2);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setRange(0, 999);
    form->addRow(QStringLiteral("样式名称"), dbedt1);
    form->addRow(QString(), DBCheckBox1);
    form->addRow(QStringLiteral("固定行数"), DBEdit1);
    left->addWidget(pnl2);
    layout->addLayout(left, 1);

    auto *buttons = new QVBoxLayout;
    // autoDefault is off so that a button taking focus does not become the dialog's default button
    // and get pressed by Enter.
    auto button = [this, buttons](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("增加(&A)"));
    btnEdit = button("btnEdit", QStringLiteral("修改(&M)"));
    btnDel = button("btnDel", QStringLiteral("删除(&D)"));
    btnSave = button("btnSave", QStringLiteral("保存(&S)"));
    btnCancel = button("btnCancel", QStringLiteral("取消(&C)"));
    btnExit = button("btnExit", QStringLiteral("退出(&X)"));
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmPrintStyle::addClicked);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmPrintStyle::editClicked);
    connect(btnDel, &QPushButton::clicked, this, &TfrmPrintStyle::deleteClicked);
    connect(btnSave, &QPushButton::clicked, this, &TfrmPrintStyle::saveClicked);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPrintStyle::cancelClicked);
    connect(btnExit, &QPushButton::clicked, this, &TfrmPrintStyle::exitClicked);
    // The panel follows the grid only while browsing, so moving in the grid never overwrites
    // values being typed.
    connect(dbgrd1, &QTableWidget::currentCellChanged, this, [this] {
        if (m_state == Browsing)
            showCurrent();
    });
    connect(DBCheckBox1, &QCheckBox::toggled, DBEdit1, &QWidget::setEnabled);

    // The constructor loads the list and starts in Browsing, so the panel shows the first style
    // read-only.
    reload();
    setState(Browsing);
}

// Reads the category's styles and rebuilds the grid. The row whose id matches selectId becomes
// current; if none matches, row 0 does, and an empty list leaves no current row.
void TfrmPrintStyle::reload(qint64 selectId)
{
    // The list is cleared first because a failed read never assigns m_styles, and the old rows
    // would otherwise stay.
    m_styles.clear();
    const Result r = runGuarded([&] { m_styles = print::loadStyles(m_dm.conn(), m_category); },
                                QStringLiteral("获取报表出现错误！"));
    if (!r)
        InfoBox(r.message);
    // Signals stay blocked while rows are replaced, so currentCellChanged does not run against a
    // half-filled grid. showCurrent runs once at the end instead.
    const QSignalBlocker block(dbgrd1);
    dbgrd1->setRowCount(int(m_styles.size()));
    int select = m_styles.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_styles.size(); ++i) {
        dbgrd1->setItem(i, 0, new QTableWidgetItem(m_styles.at(i).name));
        if (m_styles.at(i).id == selectId)
            select = i;
    }
    if (select >= 0)
        dbgrd1->setCurrentCell(select, 0);
    showCurrent();
}

int TfrmPrintStyle::currentIndex() const
{
    const int row = dbgrd1->currentRow();
    // A current row of -1, or one past the styles, counts as no selection.
    return row >= 0 && row < m_styles.size() ? row : -1;
}

void TfrmPrintStyle::selectRow(int row)
{
    dbgrd1->setCurrentCell(row, 0);
}

void TfrmPrintStyle::showCurrent()
{
    const int i = currentIndex();
    // With no current style, the panel shows a default-constructed PrintStyle.
    const print::PrintStyle s = i >= 0 ? m_styles.at(i) : print::PrintStyle{};
    dbedt1->setText(s.name);
    DBCheckBox1->setChecked(s.fixedRows);
    DBEdit1->setValue(s.fixedRowCount);
}

// Enables either the browsing group (grid, add, edit, delete) or the editing group (panel, save,
// cancel), never both.
void TfrmPrintStyle::setState(State state)
{
    m_state = state;
    const bool browsing = state == Browsing;
    btnAdd->setEnabled(browsing);
    btnEdit->setEnabled(browsing);
    btnDel->setEnabled(browsing);
    dbgrd1->setEnabled(browsing);
    btnSave->setEnabled(!browsing);
    btnCancel->setEnabled(!browsing);
    pnl2->setEnabled(!browsing);
    // Enabling pnl2 re-enables its children, so the row count's state is set again here from the
    // check box.
    DBEdit1->setEnabled(!browsing && DBCheckBox1->isChecked());
    // In an edit state, focus moves to the name with its text selected, ready to be typed over.
    if (!browsing) {
        dbedt1->setFocus();
        dbedt1->selectAll();
    }
}

void TfrmPrintStyle::addClicked()
{
    // Add blanks the panel but keeps the grid row. Because the state is Adding, saveClicked
    // inserts rather than changes.
    dbedt1->clear();
    DBCheckBox1->setChecked(false);
    DBEdit1->setValue(0);
    setState(Adding);
}

void TfrmPrintStyle::editClicked()
{
    const int i = currentIndex();
    if (i < 0)
        return;
    // System styles are refused before the panel is touched, so the grid row stays as it was.
    if (m_styles.at(i).system) {
        InfoBox(QStringLiteral("系统样式不能被修改！"));
        return;
    }
    // The panel is refreshed from the stored style so the edit does not start from leftover text.
    showCurrent();
    setState(Changing);
}

void TfrmPrintStyle::deleteClicked()
{
    const int i = currentIndex();
    if (i < 0)
        return;
    if (m_styles.at(i).system) {
        InfoBox(QStringLiteral("系统样式不能被删除！"));
        return;
    }
    if (!ConfirmBox(QStringLiteral("确定要删除样式吗？")))
        return;
    const Result r = print::deleteStyle(m_dm.conn(), m_styles.at(i).id);
    if (!r)
        InfoBox(r.message);
    // The list is read again whether or not the delete succeeded, so the grid shows what the
    // database now holds.
    reload();
    setState(Browsing);
}

void TfrmPrintStyle::saveClicked()
{
    if (m_state == Browsing)
        return;
    const QString name = dbedt1->text().trimmed();
    const bool fixed = DBCheckBox1->isChecked();
    const int rows = DBEdit1->value();
    // addStyle reports the new style's id through &id, so that reload can select the new row.
    qint64 id = 0;
    Result r;
    if (m_state == Adding) {
        r = print::addStyle(m_dm.conn(), m_category, name, fixed, rows, &id);
    } else {
        // In Changing the grid is disabled, and editClicked only got here with a valid row, so the
        // current row is still the one being edited.
        id = m_styles.at(currentIndex()).id;
        r = print::changeStyle(m_dm.conn(), id, name, fixed, rows);
    }
    if (!r) {
        InfoBox(r.message);
        // what the clerk can mend (an empty or taken name) stays in the panel
        if (r.detail.isEmpty() && r.message != QStringLiteral("系统样式不能被修改！"))
            return;
        // Any other failure, one with detail or the system-style refusal, drops the edit and shows
        // the stored data again.
        reload();
        setState(Browsing);
        return;
    }
    // Passing id reselects the style just saved, whether it is new or changed.
    reload(id);
    setState(Browsing);
}

void TfrmPrintStyle::cancelClicked()
{
    if (m_state == Browsing)
        return;
    if (!ConfirmBox(QStringLiteral("确定要取消保存数据吗？")))
        return;
    setState(Browsing);
    // Restores the stored values of the current style, discarding what was typed.
    showCurrent();
}

// There is nothing to lose while browsing. Otherwise the clerk is asked, and a yes returns to
// Browsing with the stored values shown.
bool TfrmPrintStyle::confirmLeaveEdit()
{
    if (m_state == Browsing)
        return true;
    if (!ConfirmBox(QStringLiteral("数据未保存确定要退出吗？")))
        return false;
    setState(Browsing);
    showCurrent();
    return true;
}

void TfrmPrintStyle::exitClicked()
{
    if (confirmLeaveEdit()) {
        // m_closing records that leaving was already confirmed, so a later call to the reject
        // override closes without asking again.
        m_closing = true;
        TfrmBase::reject();
    }
}

// Esc and the window's close button reach here. An edit in progress is confirmed before the dialog
// closes.
void TfrmPrintStyle::reject()
{
    if (m_closing || confirmLeaveEdit())
        TfrmBase::reject();
}

} // namespace varelo::ui
