/*
 * Builds a search bar of field combo, text box and button into a list's panel, and tints the
 * chosen column in the list's grid. Choosing a field maps its text to a model column for the tint
 * delegate. A search takes the 排序 value of the current row, asks searchNext for the next matching
 * id in the table and moves the list to it. Clearing the text returns the list to its first row.
 */
#include "tfamsearch.h"

#include "appcontext.h"
#include "data/tdm.h"
#include "framework/listmodel.h"
#include "framework/listservice.h"
#include "messages.h"
#include "tfrmbaselist.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

namespace varelo::ui {

// Paints the searched column light pink and the others white.
class ColumnTintDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The model column to tint; -1 leaves every cell's default background.
    int column = -1;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (column < 0)
            return;
        // While a column is chosen, every other column is painted white, overriding any background
        // the model gives.
        option->backgroundBrush =
            index.column() == column ? QColor(255, 221, 240) : QColor(Qt::white);
    }
};

TFamSearch::TFamSearch(QWidget *panel, TfrmBaseList *list, const QStringList &fields,
                       const QString &table)
    : QFrame(panel)
    , m_list(list)
    , m_table(table)
    , m_fields(fields)
{
    setObjectName(QStringLiteral("FamSearch"));
    m_cbbItem = new QComboBox(this);
    m_cbbItem->setObjectName(QStringLiteral("cbbItem"));
    m_cbbItem->addItems(fields);
    // No field is chosen at first, so search() refuses until the user picks one.
    m_cbbItem->setCurrentIndex(-1);
    m_cbbItem->setMinimumWidth(120);
    m_edtValue = new QLineEdit(this);
    m_edtValue->setObjectName(QStringLiteral("edtValue"));
    m_edtValue->setMinimumWidth(180);
    m_btnSearch = new QPushButton(QStringLiteral("查找&S"), this);
    m_btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // Not auto-default, so Enter elsewhere in the dialog does not press it; Enter in the value box
    // searches through returnPressed.
    m_btnSearch->setAutoDefault(false);

    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(10, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("查找项目"), this));
    h->addWidget(m_cbbItem);
    h->addWidget(new QLabel(QStringLiteral("查找内容"), this));
    h->addWidget(m_edtValue);
    h->addWidget(m_btnSearch);
    h->addStretch();
    // The bar joins the panel's layout only when the panel has one; otherwise it is just a child
    // of the panel.
    if (panel->layout())
        panel->layout()->addWidget(this);

    m_tint = new ColumnTintDelegate(this);
    // The tint delegate replaces whatever item delegate the grid had.
    m_list->grid()->setItemDelegate(m_tint);

    connect(m_cbbItem, &QComboBox::currentIndexChanged, this, &TFamSearch::columnChosen);
    connect(m_btnSearch, &QPushButton::clicked, this, [this] { search(); });
    connect(m_edtValue, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(m_edtValue, &QLineEdit::textChanged, this, [this](const QString &t) {
        // Emptying the text jumps to the first row, so the next search starts after that row's 排序
        // value.
        if (t.isEmpty() && m_list->model()->rowCount() > 0)
            m_list->locateId(m_list->model()->idAt(0));
    });
}

void TFamSearch::columnChosen(int index)
{
    // The combo's text is mapped through columnOf, so a field the model lacks gives -1 and no
    // tint.
    m_tint->column = index >= 0 ? m_list->model()->columnOf(m_cbbItem->itemText(index)) : -1;
    m_list->grid()->viewport()->update();
}

bool TFamSearch::search()
{
    ListModel *model = m_list->model();
    // An empty list, no chosen field or no data module returns false without telling the user.
    if (model->isEmpty() || m_cbbItem->currentIndex() < 0 || !app().dm)
        return false;
    // With no current row (-1), the search starts after row 0's 排序 value.
    const int row = qMax(0, m_list->currentRow());
    const QVariant sort = model->value(row, QStringLiteral("排序"));
    const std::optional<qint64> id = searchNext(*app().dm, m_table, m_cbbItem->currentText(),
                                                m_edtValue->text(), sort, m_fields);
    if (!id) {
        InfoBox(QStringLiteral("没有找到符合条件的记录！"));
        return false;
    }
    // m_lastId is set even when the list cannot show that row, since locateId's outcome is not
    // checked.
    m_lastId = *id;
    m_list->locateId(*id);
    return true;
}

} // namespace varelo::ui
