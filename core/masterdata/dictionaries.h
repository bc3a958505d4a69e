#pragma once

#include "framework/dictionary.h"

namespace varelo {

// The dictionaries of an account set, by key ("CK" for warehouses).
const QList<DictionaryDescriptor> &dictionaries();
// The descriptor with this key; null when there is none.
const DictionaryDescriptor *dictionary(const QString &key);

} // namespace varelo
