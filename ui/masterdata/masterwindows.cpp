/*
 * Turns a dictionary descriptor into its list window and opens that window in one of two ways.
 * createDictionaryList chooses a dedicated subclass by descriptor key, or falls back to the
 * generic list. showDictionaryList opens the list as a browse child window, and pickFromDictionary
 * opens it as a modal select dialog. masterPicker maps a master table name to a list key through a
 * fixed table, resolves the descriptor with anyDescriptor and wraps pickFromDictionary in a picker
 * function.
 */
#include "masterwindows.h"

#include "admin/roles.h"
#include "admin/tfrmlistactor.h"
#include "framework/appcontext.h"
#include "masterdata/dictionaries.h"
#include "money/accounts.h"
#include "money/tfrmlistaccount.h"
#include "tfrmlistck.h"
#include "tfrmlistcompany.h"
#include "tfrmlistdictionary.h"

#include <QHash>

namespace varelo::ui {

// Keys are compared exactly. The four dedicated classes are built from mode and parent alone, so
// the descriptor argument only shapes the generic list.
TfrmListDictionary *createDictionaryList(const DictionaryDescriptor &descriptor, int mode,
                                         QWidget *parent)
{
    const QString &key = descriptor.key;
    if (key == QLatin1String("CK"))
        return new TfrmListCK(mode, parent);
    if (key == QLatin1String("Company"))
        return new TfrmListCompany(mode, parent);
    if (key == QLatin1String("Actor"))
        return new TfrmListActor(mode, parent);
    if (key == QLatin1String("Account"))
        return new TfrmListAccount(mode, parent);
    return new TfrmListDictionary(descriptor, mode, parent);
}

void showDictionaryList(const DictionaryDescriptor &descriptor)
{
    // The lambda keeps its own copy, so it does not depend on the caller's descriptor still
    // existing when the lambda runs.
    const DictionaryDescriptor desc = descriptor;
    showChildWindow(QStringLiteral("frmList") + desc.key, [desc]() -> QWidget * {
        TfrmListDictionary *list = createDictionaryList(desc, TfrmBaseList::Browse);
        list->openList();
        return list;
    });
}

bool pickFromDictionary(const DictionaryDescriptor &descriptor, qint64 *id, QString *name,
                        QWidget *parent, QVariantMap *row)
{
    // The unique_ptr deletes the dialog on every return, whether or not the user accepted.
    std::unique_ptr<TfrmListDictionary> list(
        createDictionaryList(descriptor, TfrmBaseList::Select, parent));
    list->openList();
    if (list->exec() != QDialog::Accepted)
        return false;
    // Each out pointer is optional; a null one is skipped.
    if (id)
        *id = list->selectedId();
    if (name)
        *name = list->selectedName();
    if (row)
        *row = list->selectedRow();
    return true;
}

const DictionaryDescriptor *anyDescriptor(const QString &key)
{
    if (const DictionaryDescriptor *d = dictionary(key))
        return d;
    // A key missing from the registry is looked for among the account, role and operator
    // descriptors; the result is nullptr when none of them has it.
    for (const DictionaryDescriptor *d :
         {&accountDescriptor(), &roleDescriptor(), &operatorDescriptor()}) {
        if (d->key == key)
            return d;
    }
    return nullptr;
}

MasterPicker masterPicker(const QString &table)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("部门表"), QStringLiteral("Depart")},
        {QStringLiteral("货品类别表"), QStringLiteral("ProductType")},
        {QStringLiteral("币种表"), QStringLiteral("MoneyType")},
        {QStringLiteral("角色表"), QStringLiteral("Actor")},
        {QStringLiteral("仓库表"), QStringLiteral("CK")},
        {QStringLiteral("帐户表"), QStringLiteral("Account")},
        {QStringLiteral("往来单位表"), QStringLiteral("Company")},
        {QStringLiteral("员工表"), QStringLiteral("Employee")},
        {QStringLiteral("货品表"), QStringLiteral("Product")},
    };
    // A table absent from the hash gives an empty key. Whenever no descriptor is found, the empty
    // function is returned, which callers can test.
    const DictionaryDescriptor *d = anyDescriptor(keys.value(table));
    if (!d)
        return {};
    // The picker holds the descriptor pointer, not a copy, and never asks for the full row.
    return [d](QWidget *parent, qint64 *id, QString *name) {
        return pickFromDictionary(*d, id, name, parent);
    };
}

} // namespace varelo::ui
