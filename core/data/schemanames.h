#pragma once

#include <QString>

namespace varelo {

// The name of a table or column as the creation script spells it. The server folds unquoted
// names to lower case ("仓库id", "ioflag"); shown to a user or written to a file, a name reads
// the same on both engines ("仓库ID", "IOFlag"). Names the script does not know come back as
// they are.
QString schemaName(const QString &driverName);

} // namespace varelo
