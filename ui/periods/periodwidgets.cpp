/*
 * Builds the shared pieces of the period dialogs and runs their confirmed operation.
 * runPeriodOperation turns the operation's Result into accept, reject or an error shown in place.
 */
#include "periodwidgets.h"

#include "framework/messages.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace varelo::ui {

QPushButton *periodButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout *periodButtonRow(QPushButton *ok, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

QLabel *hintLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("lblHit"));
    return l;
}

void runPeriodOperation(QDialog *dialog, QPushButton *ok, QProgressBar *bar, QLabel *hint,
                        const std::function<Result(const BusyProgress::Callback &)> &operation)
{
    ok->setEnabled(false);
    Result r;
    {
        // The inner braces end the BusyProgress before the button is re-enabled and the result is
        // examined.
        BusyProgress busy(bar, hint);
        r = operation(busy.fn());
    }
    ok->setEnabled(true);
    if (r.ok) {
        dialog->accept();
        return;
    }
    if (r.message.isEmpty()) {
        dialog->reject();
        return;
    }
    // On a refusal the bar and hint are reset, so a retry starts from zero.
    bar->setValue(0);
    hint->clear();
    InfoBox(r.message);
}

} // namespace varelo::ui
