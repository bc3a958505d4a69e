#pragma once

#include "framework/dictionary.h"

#include <QVariantMap>
#include <functional>

class QWidget;

namespace varelo::ui {

class TfrmListDictionary;

// Creates the list of a dictionary in browse (1) or select (2) mode: the member's own class where
// it has one (counterparties, roles, accounts, ...), else the generic list. The caller runs
// openList().
TfrmListDictionary *createDictionaryList(const DictionaryDescriptor &descriptor, int mode,
                                         QWidget *parent = nullptr);

// Open routines of any dictionary: the browse window (single instance, "frmList<key>") and the
// modal picker returning the chosen row's ID and name (and every column in *row).
void showDictionaryList(const DictionaryDescriptor &descriptor);
bool pickFromDictionary(const DictionaryDescriptor &descriptor, qint64 *id, QString *name,
                        QWidget *parent = nullptr, QVariantMap *row = nullptr);

// The picker of a master table ("部门表", "货品类别表", "币种表", "角色表", "仓库表", "帐户表",
// "往来单位表", "员工表", "货品表"); empty for a table without one.
using MasterPicker = std::function<bool(QWidget *parent, qint64 *id, QString *name)>;
MasterPicker masterPicker(const QString &table);

// The descriptor of a list key among every list of master data, administration and money.
const DictionaryDescriptor *anyDescriptor(const QString &key);

} // namespace varelo::ui
