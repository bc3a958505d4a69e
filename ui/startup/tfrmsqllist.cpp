/*
 * Lists the given server names for the user to pick from, leaving out blank names. 确定 and a
 * double-click both run takeSelection, which stores the first selected item's text, or an empty
 * string when nothing is selected, and then accepts.
 */
#include "tfrmsqllist.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmSQLList::TfrmSQLList(const QStringList &servers, QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("TfrmSQLList"));
    setWindowTitle(QStringLiteral("选择服务器"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("下列运行的SQL Server服务器当前在")));
    lay->addWidget(new QLabel(QStringLiteral("网络上处于活动状态")));
    auto *lbl = new QLabel(QStringLiteral("活动服务器(&S)："));
    lay->addWidget(lbl);
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Names that are empty or only spaces are skipped; the others are added untrimmed.
    for (const QString &s : servers) {
        if (!s.trimmed().isEmpty())
            ListBox1->addItem(s);
    }
    lbl->setBuddy(ListBox1);
    lay->addWidget(ListBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("确定(&O)"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消(&C)"));
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    lay->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TfrmSQLList::takeSelection);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfrmSQLList::takeSelection);
    resize(300, 280);
}

void TfrmSQLList::takeSelection()
{
    const QList<QListWidgetItem *> sel = ListBox1->selectedItems();
    // The dialog accepts even with no selection and an empty result; chooseServer then keeps its
    // current server name.
    m_result = sel.isEmpty() ? QString() : sel.first()->text();
    accept();
}

} // namespace varelo::ui
