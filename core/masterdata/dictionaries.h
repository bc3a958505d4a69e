#pragma once

#include "framework/dictionary.h"

namespace varelo {

// The master-data dictionaries of an account set, by key: the ten code tables ("CK" warehouses,
// "Depart", "Project", "Memo", "PayType", "Employee", "MoneyType", "Useful", "IOType", "SZType"),
// product types ("ProductType"), products ("Product") and counterparties ("Company").
const QList<DictionaryDescriptor> &dictionaries();
// The descriptor with this key among the dictionaries above; null when there is none.
const DictionaryDescriptor *dictionary(const QString &key);

// Builders of descriptor fields.
DictionaryField textField(const QString &column, const QString &label, const QString &control,
                          int maxLength, const QString &requiredMessage = {},
                          bool clearForNew = true);
DictionaryField numberField(const QString &column, const QString &label, const QString &control,
                            bool clearForNew = true);
DictionaryField choiceField(const QString &column, const QString &label, const QString &control,
                            const QStringList &choices, bool clearForNew = false);
DictionaryField flagField(const QString &column, const QString &label, const QString &control);
DictionaryField keyField(const QString &column, const QString &label, const QString &control,
                         const QString &refTable, const QString &nameColumn, const QString &nameKey,
                         const QString &missMessage, DictionaryField::OnMiss onMiss,
                         const QString &requiredMessage = {}, bool clearForNew = false);

} // namespace varelo
