#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace varelo {

QString sharePath(const QString &relative)
{
    QStringList roots;
    const QString env = qEnvironmentVariable("VARELO_SHARE");
    if (!env.isEmpty())
        roots << env;
    if (QCoreApplication::instance()) {
        const QString app = QCoreApplication::applicationDirPath();
        roots << app + QStringLiteral("/../share/varelo") << app + QStringLiteral("/share");
    }
    roots << QStringLiteral(VARELO_SOURCE_SHARE);
    for (const QString &r : roots) {
        const QString p = QDir(r).filePath(relative);
        if (QFileInfo::exists(p))
            return QDir::cleanPath(p);
    }
    return QDir(roots.last()).filePath(relative);
}

} // namespace varelo
