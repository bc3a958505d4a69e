/*
 * Builds the shared frame of the record edit dialogs: a title band, a form that concrete dialogs
 * fill, and save and cancel buttons. The mode is entered once, by start() or on first show, which
 * sets the title and calls initNewRecord or loadRecord. On first show the tab order is chained
 * through the input fields and then the buttons, and focus goes to the first field. Enter walks
 * the fields and from the last one presses save. save() checks, writes through saveRecord, then
 * either closes or, for a new record, clears the form for another.
 */
#include "tfrmbaseedit.h"

#include "appcontext.h"
#include "booknumbervalidator.h"
#include "data/tdm.h"
#include "focusorder.h"
#include "framework/listmodel.h"
#include "messages.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace varelo::ui {

TfrmBaseEdit::TfrmBaseEdit(const EditContext &context, QWidget *parent)
    : TfrmBase(parent)
    , m_ctx(context)
{
    // A fixed-size modal dialog with a title, system menu and close box, but no minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto *titleBand = new QFrame(this);
    titleBand->setObjectName(QStringLiteral("ShpTitle"));
    titleBand->setStyleSheet(QStringLiteral(
        "#ShpTitle { background: #eef3fa; border: 1px solid #b5c7e0; border-radius: 8px; }"));
    m_lblTitle = new QLabel(titleBand);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f = m_lblTitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    m_lblTitle->setFont(f);
    auto *tl = new QHBoxLayout(titleBand);
    tl->addWidget(m_lblTitle, 0, Qt::AlignCenter);

    auto *body = new QWidget(this);
    m_form = new QFormLayout(body);
    m_form->setLabelAlignment(Qt::AlignRight);

    auto *panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    m_button1 = new QPushButton(QStringLiteral("保存(&S)"), panel1);
    m_button1->setObjectName(QStringLiteral("Button1"));
    m_button2 = new QPushButton(QStringLiteral("取消(&C)"), panel1);
    m_button2->setObjectName(QStringLiteral("Button2"));
    // Neither button is a default button, so the dialog does not take Enter and it reaches the
    // base's move-on handling.
    m_button1->setAutoDefault(false);
    m_button2->setAutoDefault(false);
    auto *bl = new QHBoxLayout(panel1);
    bl->addStretch();
    bl->addWidget(m_button1);
    bl->addWidget(m_button2);
    connect(m_button1, &QPushButton::clicked, this, [this] { save(); });
    // Cancel goes through close(), so the confirmation in reject() still applies.
    connect(m_button2, &QPushButton::clicked, this, &TfrmBaseEdit::close);

    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    // The stretch before the title band pushes it to the right edge.
    top->addStretch();
    top->addWidget(titleBand);
    v->addLayout(top);
    // The form takes any extra height, which keeps the buttons at the bottom.
    v->addWidget(body, 1);
    v->addWidget(panel1);

    setCaption(m_ctx.caption);
    setMinimumWidth(380);
}

void setGrey(QLineEdit *edit, bool grey)
{
    QPalette p = edit->palette();
    // Grey sets the field background to the style's standard button colour. Ungreying sets the
    // style's standard base colour, not whatever colour was set before.
    p.setColor(QPalette::Base,
               edit->style()->standardPalette().color(grey ? QPalette::Button : QPalette::Base));
    edit->setPalette(p);
}

QString numberText(double v)
{
    // The 'g' form with up to 15 significant digits drops trailing zeros: 12.50 gives "12.5" and
    // 3.0 gives "3".
    return QString::number(v, 'g', 15);
}

QLineEdit *TfrmBaseEdit::lineField(const char *objectName, bool readOnly)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(objectName));
    e->setMinimumWidth(220);
    if (readOnly) {
        e->setReadOnly(true);
        // Read-only fields take no focus, so neither Tab nor a click lands in them.
        e->setFocusPolicy(Qt::NoFocus);
        setGrey(e, true);
    }
    return e;
}

QLineEdit *TfrmBaseEdit::numberField(const char *objectName)
{
    QLineEdit *e = lineField(objectName, false);
    // Built once and shared by every number field. It allows digit runs around one optional
    // decimal point and no sign, so "12.5" and ".5" pass and "-1" does not.
    static const QRegularExpression number(QStringLiteral("\\d*\\.?\\d*"));
    e->setValidator(new BookNumberValidator(number, e));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

void TfrmBaseEdit::start()
{
    // Guards against entering the mode twice, which would clear or reload the controls again.
    if (m_started)
        return;
    m_started = true;
    setEditMode(m_ctx.mode);
}

void TfrmBaseEdit::showEvent(QShowEvent *event)
{
    // Runs before the base shows the dialog, so the controls are filled before they appear.
    start();
    TfrmBase::showEvent(event);
    // Focus order and first focus are set only on the first show; later shows keep the user's
    // place.
    if (!m_shown) {
        m_shown = true;
        applyFocusOrder();
        focusFirstField();
        // A dialog whose own first field is not there (hidden or read-only) still opens
        // ready for typing.
        QWidget *f = focusWidget();
        if (!f || !fieldOf(inputFields(), f)) {
            const QList<QWidget *> fields = inputFields();
            if (!fields.isEmpty())
                focusField(fields.constFirst());
        }
    }
}

QList<QWidget *> TfrmBaseEdit::inputFields() const
{
    return ui::inputFields(m_form);
}

void TfrmBaseEdit::applyFocusOrder()
{
    // Picker buttons are for the mouse: the keyboard types the name and Enter looks it up.
    for (QToolButton *b : m_form->parentWidget()->findChildren<QToolButton *>())
        b->setFocusPolicy(Qt::NoFocus);
    skipReadOnly(m_form->parentWidget());
    QList<QWidget *> order = ui::inputFields(m_form, false);
    order << m_button1 << m_button2;
    chainTabOrder(order);
}

void TfrmBaseEdit::focusFirstField()
{
    const QList<QWidget *> fields = inputFields();
    if (!fields.isEmpty())
        focusField(fields.constFirst());
}

void TfrmBaseEdit::moveOnFrom(QWidget *w)
{
    const QList<QWidget *> fields = inputFields();
    // fieldOf relates w to one of the input fields. For a control that is none of them, the base's
    // next-control move applies.
    QWidget *field = fieldOf(fields, w);
    if (!field) {
        TfrmBase::moveOnFrom(w);
        return;
    }
    const qsizetype i = fields.indexOf(field);
    // Not yet at the last field, so focus goes to the next field that takes input.
    if (i + 1 < fields.size()) {
        focusField(fields.at(i + 1));
        return;
    }
    // Enter in the last field saves (or adds): the field is left first, so that what it does
    // when left (a look-up, a total) is done before the save.
    m_button1->setFocus(Qt::TabFocusReason);
    // If the focus change left the focus somewhere other than the save button, the save is not
    // pressed.
    if (focusWidget() == m_button1)
        m_button1->click();
}

void TfrmBaseEdit::setCaption(const QString &caption)
{
    m_ctx.caption = caption;
    setWindowTitle(caption);
}

QString TfrmBaseEdit::titleText() const
{
    return m_lblTitle->text();
}

void TfrmBaseEdit::setEditMode(int mode)
{
    // Marks the dialog as started, so a later start() does not apply the context's mode over this
    // one. m_mode begins at 0, so the first call always applies its mode.
    m_started = true;
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Any other mode, such as Finished, only records the value.
    if (mode == New) {
        m_lblTitle->setText(QStringLiteral("新增") + m_ctx.caption);
        initNewRecord();
    } else if (mode == Modify) {
        m_lblTitle->setText(QStringLiteral("修改") + m_ctx.caption);
        loadRecord();
    }
}

QVariant TfrmBaseEdit::currentValue(const QString &column) const
{
    // Without a dataset, every column reads as an invalid QVariant.
    return m_ctx.dataset ? m_ctx.dataset->value(m_ctx.row, column) : QVariant();
}

bool TfrmBaseEdit::saveRecord()
{
    // The lambda builds the statements inside the transaction, not before it.
    const Result r = runStatements(
        dm().conn(), [this] { return buildSaveSql(); }, QStringLiteral("保存出现错误!"));
    return r.ok;
}

bool TfrmBaseEdit::save()
{
    start();
    // A true result means the input is incomplete and checkInput has already shown why, so nothing
    // is saved.
    if (checkInput())
        return false;
    // Cleared so that a refusal message from an earlier attempt is not shown for this one.
    m_saveError.clear();
    if (!saveRecord()) {
        InfoBox(m_saveError.isEmpty() ? QStringLiteral("保存出现错误!") : m_saveError);
        return false;
    }
    if (m_mode == Modify) {
        InfoBox(QStringLiteral("保存成功！"));
        dm().writeLog(titleText(), QStringLiteral("修改并保存记录"));
        // The mode becomes Finished, the state in which reject() asks nothing.
        m_mode = Finished;
        accept();
        return true;
    }
    // Going on keeps the mode New and clears the form for another record. The log entry and the
    // closing come only when the user stops adding.
    if (ConfirmBox(QStringLiteral("保存成功是否继续新增！"))) {
        initNewRecord();
        focusFirstField();
        return true;
    }
    m_mode = Finished;
    dm().writeLog(titleText(), QStringLiteral("新增并保存记录"));
    accept();
    return true;
}

void TfrmBaseEdit::reject()
{
    // While unfinished, closing asks for confirmation, and declining keeps the dialog open.
    if (m_mode != Finished && !ConfirmBox(QStringLiteral("确定要取消编辑吗？")))
        return;
    TfrmBase::reject();
}

} // namespace varelo::ui
