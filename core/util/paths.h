#pragma once

#include <QString>

namespace varelo {

// Full path of a shipped data file under share/ (db.sql, templates, help pages, right.txt).
// Looks in $VARELO_SHARE, beside the program (../share/varelo, ./share) and the source tree.
QString sharePath(const QString &relative);

} // namespace varelo
