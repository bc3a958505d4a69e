/*
 * Finds shipped data files by trying candidate folders in order: the environment override, two
 * folders beside the program, and the source tree only for a program inside its build tree.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace varelo {

QStringList shareRoots()
{
    QStringList roots;
    const QString env = qEnvironmentVariable("VARELO_SHARE");
    if (!env.isEmpty())
        roots << env;
    // Starts true, so without an application object or without VARELO_BUILD_ROOT the source tree
    // is the last root.
    bool inBuildTree = true;
    if (QCoreApplication::instance()) {
        const QString app = QCoreApplication::applicationDirPath();
        roots << app + QStringLiteral("/../share/varelo") << app + QStringLiteral("/share");
#ifdef VARELO_BUILD_ROOT
        // An installed program must not quietly read the sources it was built from.
        const QString build = QDir::cleanPath(QStringLiteral(VARELO_BUILD_ROOT)) + QLatin1Char('/');
        inBuildTree = (QDir::cleanPath(app) + QLatin1Char('/')).startsWith(build);
#endif
    }
    if (inBuildTree)
        roots << sourceShareDir();
    return roots;
}

QString sourceShareDir()
{
    return QStringLiteral(VARELO_SOURCE_SHARE);
}

QString sharePath(const QString &relative)
{
    const QStringList roots = shareRoots();
    for (const QString &r : roots) {
        const QString p = QDir(r).filePath(relative);
        if (QFileInfo::exists(p))
            return QDir::cleanPath(p);
    }
    // With no match the path under the last root is returned; the list is never empty, as it gets
    // either the two program folders or the source tree.
    return QDir::cleanPath(QDir(roots.last()).filePath(relative));
}

} // namespace varelo
