#pragma once

#include <QString>

namespace varelo {

// Full path of a shipped data file under share/ (db.sql, templates, help pages, right.txt).
// Looks in $VARELO_SHARE, then beside the program: ../share/varelo (installed under /usr, and
// the build tree, which links <build>/share/varelo to the sources) and ./share. The source
// tree is the last resort only for programs inside the build tree.
QString sharePath(const QString &relative);

// The folders sharePath looks in, in order.
QStringList shareRoots();

// The share/ folder of the source tree this program was built from.
QString sourceShareDir();

} // namespace varelo
