/*
 * Edits the rights of one role, one row per module, filtered by the category picked in the tree.
 * The constructor lists the categories, creates the role's rights rows from a rights file, and
 * selects the root so the first showNode fills the grid. Rows live in m_rows, and the grid mirrors
 * them through fillRow. m_pendingRow marks the single row toggled but not yet written.
 * storePending writes that row and clears the mark, and it runs when the row, the node or the
 * dialog is left. setAll and changeRight write at once.
 */
#include "tfrmsetright.h"

#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace varelo::ui {

namespace {
// The root node's caption. It is never sent as a category, because showNode passes an empty
// category for any item without a parent.
const QString kAll = QStringLiteral("所有权限");
}

TfrmSetRight::TfrmSetRight(int roleId, const QString &roleName, QWidget *parent,
                           const QString &rightsFile)
    : TfrmBase(parent)
    , m_roleId(roleId)
{
    setObjectName(QStringLiteral("frmSetRight"));
    setWindowTitle(QStringLiteral("权限设定"));

    m_lblActName = new QLabel(roleName + QStringLiteral(" 权限设置"), this);
    m_lblActName->setObjectName(QStringLiteral("lblActName"));
    QFont f = m_lblActName->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    m_lblActName->setFont(f);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvRightType"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(160);
    m_grid = new QTableWidget(0, 2, this);
    m_grid->setObjectName(QStringLiteral("dbgrdRight"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("模块名称"), QStringLiteral("有权限")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->setColumnWidth(1, 70);
    m_grid->setMinimumSize(320, 360);

    // The tree shows the categories present before this role's rows are created.
    auto *root = new QTreeWidgetItem(m_tree, {kAll});
    QStringList categories;
    // If the guarded read fails, the list stays empty and the tree shows only the root.
    runGuarded([&] { categories = rightCategories(dm()); }, QString());
    for (const QString &c : std::as_const(categories))
        new QTreeWidgetItem(root, {c});
    m_tree->expandAll();

    // Runs after the categories are read. With no file given, defaultRightsFile() is used. A
    // failure is only reported, and the dialog still opens.
    const Result created = createRoleRights(
        dm(), roleId, readRightsFile(rightsFile.isEmpty() ? defaultRightsFile() : rightsFile));
    if (!created)
        InfoBox(created.message);

    // setAutoDefault(false) keeps Enter from pressing one of these buttons while the grid has
    // focus.
    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *all = button("btnSelectAll", "选择全部");
    QPushButton *none = button("btnCancelAll", "取消全部");
    QPushButton *change = button("btnChange", "修改权限");
    QPushButton *exit = button("btnExit", "退出(&E)");
    connect(all, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAll(false); });
    connect(change, &QPushButton::clicked, this, &TfrmSetRight::changeRight);
    connect(exit, &QPushButton::clicked, this, &TfrmSetRight::reject);

    auto *body = new QHBoxLayout;
    body->addWidget(m_tree);
    body->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addWidget(change);
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *v = new QVBoxLayout(this);
    v->addWidget(m_lblActName);
    v->addLayout(body, 1);
    v->addLayout(buttons);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TfrmSetRight::nodeChanged);
    // A double-click only toggles the row. It stays unsaved until storePending runs.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row) { toggleRow(row); });
    // Only a move to a different row counts. A column change on the same row does not store
    // anything.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (row != previous)
            rowChanged(row);
    });
    // Selecting the root fires currentItemChanged, which goes to nodeChanged and then to showNode.
    // That first fill is what loads the grid.
    m_tree->setCurrentItem(root);
}

// Shows "√" for granted and "×" for refused, taken from m_rows[row]. The row must already exist in
// both the list and the grid.
void TfrmSetRight::fillRow(int row)
{
    const RightRow &r = m_rows.at(row);
    auto *module = new QTableWidgetItem(r.module);
    auto *granted = new QTableWidgetItem(r.granted ? QStringLiteral("√") : QStringLiteral("×"));
    granted->setTextAlignment(Qt::AlignCenter);
    m_grid->setItem(row, 0, module);
    m_grid->setItem(row, 1, granted);
}

// The pending mark is dropped before the reload. A toggle not stored by then is lost, because
// m_rows is refetched from the database.
void TfrmSetRight::showNode(QTreeWidgetItem *item)
{
    m_pendingRow = -1;
    const QString category = item && item->parent() ? item->text(0) : QString();
    m_rows.clear();
    runGuarded([&] { m_rows = roleRights(dm(), m_roleId, category); }, QString());
    // setCurrentCell below fires currentCellChanged. m_switching makes rowChanged ignore that, so
    // the reload stores nothing.
    m_switching = true;
    m_grid->clearContents();
    m_grid->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i)
        fillRow(i);
    if (!m_rows.isEmpty())
        m_grid->setCurrentCell(0, 0);
    m_switching = false;
}

void TfrmSetRight::nodeChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    // Answering No discards the toggle, since showNode reloads the rows and clears the mark.
    if (m_pendingRow >= 0 && ConfirmBox(QStringLiteral("数据已修改，是否保存?")))
        storePending();
    showNode(current);
}

void TfrmSetRight::rowChanged(int)
{
    // Leaving a toggled row stores it.
    if (!m_switching)
        storePending();
}

// Returns true when nothing was pending or the write worked. On failure the mark stays set, so the
// same row is tried again the next time storePending runs.
bool TfrmSetRight::storePending()
{
    if (m_pendingRow < 0)
        return true;
    const RightRow &r = m_rows.at(m_pendingRow);
    const Result res = setRights(dm(), m_roleId, {r.id}, r.granted);
    if (!res) {
        InfoBox(res.message);
        return false;
    }
    m_pendingRow = -1;
    return true;
}

void TfrmSetRight::toggleRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // A toggle on a different row stores the earlier one first. For example, after toggling row 2
    // and then row 5, row 2 is written and only row 5 is left pending.
    if (m_pendingRow >= 0 && m_pendingRow != row)
        storePending();
    m_rows[row].granted = !m_rows.at(row).granted;
    fillRow(row);
    m_pendingRow = row;
}

// The same as toggleRow on the current row, followed by an immediate store. If that store fails,
// the row stays pending.
void TfrmSetRight::changeRight()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    if (m_pendingRow >= 0 && m_pendingRow != row)
        storePending();
    m_rows[row].granted = !m_rows.at(row).granted;
    fillRow(row);
    m_pendingRow = row;
    storePending();
}

// All shown rows go in one setRights call. The rows and the grid change only after it succeeds,
// and any pending toggle is covered by this write.
void TfrmSetRight::setAll(bool granted)
{
    if (m_rows.isEmpty())
        return;
    QList<qint64> ids;
    for (const RightRow &r : std::as_const(m_rows))
        ids << r.id;
    const Result res = setRights(dm(), m_roleId, ids, granted);
    if (!res) {
        InfoBox(res.message);
        return;
    }
    m_pendingRow = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i].granted = granted;
        fillRow(i);
    }
}

// Confirming the question stores the pending toggle before the dialog closes. Cancelling keeps the
// dialog open.
void TfrmSetRight::reject()
{
    if (m_pendingRow >= 0) {
        if (!ConfirmBox(QStringLiteral("数据未保存，确定要退出吗？")))
            return;
        storePending();
    }
    TfrmBase::reject();
}

// Modal: this call returns only when the dialog is closed.
void ShowRights(int roleId, const QString &roleName, QWidget *parent)
{
    TfrmSetRight dlg(roleId, roleName, parent);
    dlg.exec();
}

} // namespace varelo::ui
