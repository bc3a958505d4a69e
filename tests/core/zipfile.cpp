/*
 * Builds a zip archive with minizip. Each (name, content) part becomes an entry deflated at level
 * 9, named in UTF-8.
 */
#include "zipfile.h"

#include <QFile>

#include <zip.h>

namespace varelo::test {

bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &parts)
{
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), 0);
    if (!z)
        return false;
    bool ok = true;
    for (const auto &[name, data] : parts) {
        // Once a step fails, ok short-circuits the later parts. The archive is still closed, and
        // the result is false.
        ok = ok &&
             zipOpenNewFileInZip64(z, name.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0,
                                   nullptr, Z_DEFLATED, 9, 1) == ZIP_OK &&
             zipWriteInFileInZip(z, data.constData(), unsigned(data.size())) == ZIP_OK &&
             zipCloseFileInZip(z) == ZIP_OK;
    }
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

} // namespace varelo::test
