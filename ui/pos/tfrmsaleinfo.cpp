/*
 * Shows the amounts due, paid and change as three rows of 30-point bold labels, with white
 * captions and red values, on a black frameless window. The values arrive as ready-made strings,
 * and their labels are stored in lblYS, lblSS and lblZL for callers to reach. keyPressEvent runs
 * the reprint callback on F2 and accepts on any other key except a bare modifier.
 */
#include "tfrmsaleinfo.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>

namespace varelo::ui {

TfrmSaleInfo::TfrmSaleInfo(const QString &due, const QString &paid, const QString &change,
                           std::function<void()> reprint, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_reprint(std::move(reprint))
{
    setObjectName(QStringLiteral("TfrmSaleInfo"));
    // A style sheet naming the class would need its namespace ("varelo--ui--…"): the palette
    // paints the window black.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont big = font();
    big.setPointSize(30);
    big.setBold(true);
    auto *g = new QGridLayout(this);
    g->setContentsMargins(36, 24, 36, 18);
    g->setHorizontalSpacing(24);
    // Each entry pairs a caption with its value, the public label pointer to fill and an object
    // name, so the loop builds all three rows alike.
    const struct
    {
        const char *caption;
        const QString &value;
        QLabel **label;
        const char *name;
    } rows[] = {{"应收:", due, &lblYS, "lblYS"},
                {"实收:", paid, &lblSS, "lblSS"},
                {"找零:", change, &lblZL, "lblZL"}};
    int r = 0;
    for (const auto &row : rows) {
        auto *c = new QLabel(QString::fromUtf8(row.caption), this);
        c->setFont(big);
        c->setStyleSheet(QStringLiteral("color: white;"));
        auto *v = new QLabel(row.value, this);
        v->setObjectName(QString::fromUtf8(row.name));
        v->setFont(big);
        v->setStyleSheet(QStringLiteral("color: red;"));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The minimum width keeps the right-aligned amounts lined up in one column however short
        // they are.
        v->setMinimumWidth(260);
        g->addWidget(c, r, 0);
        g->addWidget(v, r, 1);
        *row.label = v;
        ++r;
    }
    auto *hint = new QLabel(QStringLiteral("按F2键再次打印小票"), this);
    hint->setStyleSheet(QStringLiteral("color: white;"));
    hint->setAlignment(Qt::AlignCenter);
    g->addWidget(hint, r, 0, 1, 2);
}

void TfrmSaleInfo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F2) {
        // An empty callback makes F2 do nothing. In either case the window stays open.
        if (m_reprint)
            m_reprint();
        return;
    }
    // Modifier keys alone (a cashier's hand on Shift) do not close it.
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return;
    default:
        accept();
    }
}

} // namespace varelo::ui
