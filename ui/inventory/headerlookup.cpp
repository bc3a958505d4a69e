/*
 * Binds a bill-header line edit to a master-row lookup. Leaving the field runs the Find function
 * on its trimmed text, and the optional picker button runs the Pick function; either hit stores
 * the row's ID together with the exact text it was found for. idOr and resolve compare the current
 * text against that stored text, so any edit after a hit leaves the ID unused until the text is
 * looked up again. resolveHeaderLookups runs resolve over a window's lookups before a save. The
 * factory functions build lookups over TDM finders and BillPickers members, and small helpers lay
 * out a field beside its picker button.
 */
#include "headerlookup.h"

#include "billpickers.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "framework/appcontext.h"
#include "framework/messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace varelo::ui {

// The lookup is parented to the field, so it dies with it and findChildren on the field's window
// reaches it. A null picker leaves only typed lookups.
HeaderLookup::HeaderLookup(QLineEdit *field, QToolButton *picker, Find find, Pick pick,
                           const QString &missMessage, bool clearOnMiss)
    : QObject(field)
    , m_field(field)
    , m_find(std::move(find))
    , m_pick(std::move(pick))
    , m_miss(missMessage)
    , m_clearOnMiss(clearOnMiss)
{
    connect(field, &QLineEdit::editingFinished, this, &HeaderLookup::lookUp);
    if (picker)
        connect(picker, &QToolButton::clicked, this, &HeaderLookup::pick);
}

int HeaderLookup::idOr(int empty) const
{
    const QString text = m_field->text().trimmed();
    // Example: after a hit on "A" with ID 7, typing "AB" makes this return `empty`, not 7, because
    // the text no longer matches the one stored.
    if (text.isEmpty() || !m_hasId || text != m_idText)
        return empty;
    return m_id;
}

void HeaderLookup::set(int id, const QString &name)
{
    m_id = id;
    m_hasId = true;
    // The stored text is trimmed because idOr, resolve and lookUp all compare trimmed text.
    m_idText = name.trimmed();
    // The field's signals are blocked while its text is replaced, so listeners see no change from
    // this call.
    const QSignalBlocker block(m_field);
    m_field->setText(name);
}

bool HeaderLookup::resolve()
{
    const QString text = m_field->text().trimmed();
    // A blank field counts as resolved (nothing chosen). A text that still matches the held row
    // skips the lookup.
    if (text.isEmpty() || (m_hasId && text == m_idText))
        return true;
    LookupResult r;
    runGuarded([&] { r = m_find(text); }, QString());
    if (!r.found) {
        // Unlike lookUp, a miss here shows no message and keeps the text. m_id is left in place,
        // but with m_hasId false idOr ignores it.
        m_hasId = false;
        return false;
    }
    set(r.id, r.name);
    return true;
}

bool resolveHeaderLookups(QWidget *window)
{
    // Only lookups whose field is visible to the window are checked. The first miss stops the scan
    // with that lookup's own message and focus.
    for (HeaderLookup *l : window->findChildren<HeaderLookup *>()) {
        if (l->field()->isVisibleTo(window) && !l->resolve()) {
            InfoBox(l->missMessage());
            l->field()->setFocus();
            return false;
        }
    }
    return true;
}

void HeaderLookup::lookUp()
{
    const QString text = m_field->text().trimmed();
    // A blank field is not looked up; idOr already treats blank as nothing chosen.
    if (text.isEmpty())
        return;
    LookupResult r;
    runGuarded([&] { r = m_find(text); }, QString());
    if (!r.found) {
        // The message box takes the focus; the field must not look itself up again meanwhile.
        const QSignalBlocker block(m_field);
        InfoBox(m_miss);
        // the row chosen before is no longer what the field says
        m_id = 0;
        m_hasId = false;
        // Only lookups built with clearOnMiss (the warehouse one) empty the text; the others keep
        // it for correction.
        if (m_clearOnMiss)
            m_field->clear();
        m_field->setFocus();
        return;
    }
    set(r.id, r.name);
}

void HeaderLookup::pick()
{
    // Without a Pick function the button only reports that the feature is not installed.
    if (!m_pick) {
        InfoBox(QStringLiteral("该功能尚未安装。"));
        return;
    }
    qint64 id = 0;
    QString name;
    // The picker reports a qint64 ID, which is narrowed to the int that set() stores.
    if (m_pick(m_field->window(), &id, &name))
        set(int(id), name);
}

namespace {

// The Find lambda captures the data module taken now. The Pick lambda reads the BillPickers member
// at each press, so a picker installed after this call is still used.
HeaderLookup *masterLookup(QLineEdit *field, QToolButton *picker,
                           LookupResult (TDM::*find)(const QString &),
                           BillPickers::Pick BillPickers::*pick, const QString &missMessage,
                           bool clearOnMiss)
{
    TDM *data = &dm();
    return new HeaderLookup(
        field, picker, [data, find](const QString &t) { return (data->*find)(t); },
        [pick](QWidget *p, qint64 *id, QString *n) {
            return runPicker(billPickers().*pick, p, id, n);
        },
        missMessage, clearOnMiss);
}

} // namespace

HeaderLookup *warehouseLookup(QLineEdit *field, QToolButton *picker)
{
    return masterLookup(field, picker, &TDM::findWarehouse, &BillPickers::warehouse,
                        QStringLiteral("无此仓库请检查输入！"), true);
}

HeaderLookup *departmentLookup(QLineEdit *field, QToolButton *picker)
{
    return masterLookup(field, picker, &TDM::findDepartment, &BillPickers::department,
                        QStringLiteral("无此部门请检查输入！"), false);
}

HeaderLookup *companyLookup(QLineEdit *field, QToolButton *picker)
{
    return masterLookup(field, picker, &TDM::findCompany, &BillPickers::company,
                        QStringLiteral("无此单位请检查输入！"), false);
}

HeaderLookup *employeeLookup(QLineEdit *field, QToolButton *picker)
{
    return masterLookup(field, picker, &TDM::findEmployee, &BillPickers::employee,
                        QStringLiteral("无此员工请检查输入！"), false);
}

// NoFocus keeps the button out of the Tab chain.
QToolButton *pickerButton(QWidget *parent, const char *objectName)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

bool lookUpProduct(QLineEdit *field, ProductInfo *product)
{
    const QString text = field->text().trimmed();
    // Unlike HeaderLookup, a blank text is not skipped here; it is passed to findProduct like any
    // other.
    runGuarded([&] { *product = dm().findProduct(text); }, QString());
    if (product->found)
        return true;
    InfoBox(QStringLiteral("无此商品编号！"));
    field->clear();
    field->setFocus();
    return false;
}

QLineEdit *addPickerField(QGridLayout *grid, int row, int col, const QString &label,
                          const char *fieldName, const char *buttonName, QToolButton **button)
{
    // Both widgets start under the grid's parent widget; withPicker then moves them into its
    // container.
    QWidget *parent = grid->parentWidget();
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(fieldName));
    *button = pickerButton(parent, buttonName);
    grid->addWidget(new QLabel(label, parent), row, col, Qt::AlignRight);
    grid->addWidget(withPicker(field, *button), row, col + 1);
    return field;
}

QWidget *withPicker(QLineEdit *field, QToolButton *button)
{
    // The container takes the field's current parent. The field gets stretch 1, so the button
    // keeps its natural size.
    auto *w = new QWidget(field->parentWidget());
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    field->setParent(w);
    button->setParent(w);
    h->addWidget(field, 1);
    h->addWidget(button);
    return w;
}

} // namespace varelo::ui
