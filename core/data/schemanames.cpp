/*
 * Restores the creation script's spelling of names the server returns folded to lower case. On the
 * first schemaName call readNames scans db/db.sql for identifier-like words and keys each word
 * holding an upper-case letter by its lower-case form, the first spelling met winning. A missing
 * script leaves the table empty, so every name comes back unchanged.
 */
#include "schemanames.h"

#include "util/paths.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace varelo {

namespace {

// Lower-case form -> the script's spelling, for every name with an upper-case letter.
QHash<QString, QString> readNames()
{
    QHash<QString, QString> names;
    QFile f(sharePath(QStringLiteral("db/db.sql")));
    if (!f.open(QIODevice::ReadOnly))
        return names;
    const QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression word(QStringLiteral("[\\p{L}_][\\p{L}\\p{N}_]*"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        const QString lower = w.toLower();
        if (w != lower && !names.contains(lower))
            names.insert(lower, w);
    }
    return names;
}

} // namespace

QString schemaName(const QString &driverName)
{
    static const QHash<QString, QString> names = readNames();
    // A name holding an upper-case letter is taken as already spelled.
    if (driverName != driverName.toLower())
        return driverName;
    return names.value(driverName, driverName);
}

} // namespace varelo
