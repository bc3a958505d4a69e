/*
 * Offers a read-only table of one grid's column display rows (number, field, caption, shown flag)
 * and a small TfrmEditCol dialog to change one row's caption and visibility. Double-clicking a row
 * or pressing the change button runs changeCurrent. It refuses system fields, opens TfrmEditCol
 * and writes the change through layout::changeColumnDisplay on the TDM connection. Only after that
 * write succeeds does it update m_rows and redraw the table, and callers read the updated rows
 * back through rows().
 */
#include "tfrmgridsetup.h"

#include "data/tdm.h"
#include "messages.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmEditCol::TfrmEditCol(const QString &caption, bool shown, QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmEditCol"));
    setWindowTitle(QStringLiteral("修改"));
    auto *form = new QFormLayout;
    m_edtDisplayLabel = new QLineEdit(caption, this);
    m_edtDisplayLabel->setObjectName(QStringLiteral("edtDisplayLabel"));
    // Captions are capped at 50 characters here; accept then refuses one that is empty.
    m_edtDisplayLabel->setMaxLength(50);
    form->addRow(QStringLiteral("显示名称："), m_edtDisplayLabel);
    m_chk1 = new QCheckBox(QStringLiteral("是否显示"), this);
    m_chk1->setObjectName(QStringLiteral("chk1"));
    m_chk1->setChecked(shown);
    form->addRow(QString(), m_chk1);
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmEditCol::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmEditCol::reject);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(buttons);
    setFixedWidth(320);
}

QString TfrmEditCol::displayLabel() const
{
    return m_edtDisplayLabel->text();
}

bool TfrmEditCol::isShown() const
{
    return m_chk1->isChecked();
}

void TfrmEditCol::accept()
{
    // Trimming makes a caption of spaces count as empty; the dialog stays open with focus back on
    // the caption field.
    if (m_edtDisplayLabel->text().trimmed().isEmpty()) {
        InfoBox(QStringLiteral("显示名称不能为空！"));
        m_edtDisplayLabel->setFocus();
        return;
    }
    TfrmBase::accept();
}

TfrmGridSetup::TfrmGridSetup(TDM &dm, const QList<layout::ColumnDisplay> &rows, QWidget *parent)
    : TfrmBase(parent)
    , m_dm(dm)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("frmGridSetup"));
    setWindowTitle(QStringLiteral("列配置"));
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("dbgrd1"));
    m_grid->setColumnCount(4);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("字段"),
                                       QStringLiteral("显示名称"), QStringLiteral("显示")});
    // Cells cannot be edited in place; every change goes through changeCurrent so it is saved
    // first.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // A double-click on any cell acts like the change button, because the clicked row is already
    // current.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { changeCurrent(); });

    auto *btnChange = new QPushButton(QStringLiteral("修改显示"), this);
    btnChange->setObjectName(QStringLiteral("btnChange"));
    connect(btnChange, &QPushButton::clicked, this, &TfrmGridSetup::changeCurrent);
    auto *btnCancel = new QPushButton(QStringLiteral("退出"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &TfrmGridSetup::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnChange);
    buttons->addWidget(btnCancel);
    auto *v = new QVBoxLayout(this);
    v->addWidget(m_grid);
    v->addLayout(buttons);
    resize(460, 420);
    fill();
    // Row 0 starts current so the change button works at once; on an empty list setCurrentRow does
    // nothing.
    setCurrentRow(0);
}

void TfrmGridSetup::fill()
{
    m_grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const layout::ColumnDisplay &d = m_rows.at(r);
        // The first cell is a 1-based position, so m_rows[0] shows as 1, and the shown flag
        // becomes a yes or no word.
        const QStringList cells{QString::number(r + 1), d.field, d.caption,
                                d.shown ? QStringLiteral("是") : QStringLiteral("否")};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    m_grid->resizeColumnsToContents();
}

void TfrmGridSetup::setCurrentRow(int row)
{
    if (row >= 0 && row < m_grid->rowCount())
        m_grid->setCurrentCell(row, 1);
}

void TfrmGridSetup::changeCurrent()
{
    const int r = m_grid->currentRow();
    // No current row (-1) or a row beyond m_rows leaves everything unchanged.
    if (r < 0 || r >= m_rows.size())
        return;
    layout::ColumnDisplay &row = m_rows[r];
    // System fields are refused before the dialog opens, so their caption and visibility stay as
    // stored.
    if (layout::isSystemField(row.field)) {
        InfoBox(QStringLiteral("系统字段不允许修改！"));
        return;
    }
    TfrmEditCol dlg(row.caption, row.shown, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const Result res =
        layout::changeColumnDisplay(m_dm.conn(), row, dlg.displayLabel(), dlg.isShown());
    // On a failed save the message is shown and m_rows keeps its old caption and flag, matching
    // what is stored.
    if (!res) {
        InfoBox(res.message);
        return;
    }
    row.caption = dlg.displayLabel();
    row.shown = dlg.isShown();
    fill();
    // Restores the edited row as current after fill() rebuilt the items.
    setCurrentRow(r);
}

} // namespace varelo::ui
