#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace varelo::test {

// Writes a zip file of the given parts (name, content), deflated; false when it fails.
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &parts);

} // namespace varelo::test
