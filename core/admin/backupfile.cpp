/*
 * Reads and writes the backup container, which is a marker line and one compact JSON line in front
 * of the engine's own backup bytes. writeBackupContainer builds that header from a BackupFileInfo
 * and appends the payload file. readBackupFileInfo parses the header back and records where the
 * payload starts; it also accepts a bare SQLite database or pg_dump archive, treating the whole
 * file as payload. extractPayload copies exactly that range out again, relying on the offset and
 * size readBackupFileInfo set.
 */
#include "backupfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace varelo {

namespace {

// readBackupFileInfo tests this marker against the same 16-byte read used for the SQLite header,
// so the marker must stay no longer than 16 bytes.
const QByteArray kMarker("VARELO-VRL 1\n");
// The explicit length of 16 keeps the trailing NUL byte, which the plain C-string constructor
// would stop before; this is the standard SQLite file header.
const QByteArray kSqliteMagic("SQLite format 3\0", 16);
const QByteArray kPgMagic("PGDMP");
constexpr qint64 kMaxHeader = 64 * 1024;

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// Copies `size` bytes (-1: to the end) from `in` to `out`.
bool copyBytes(QFile &in, QFile &out, qint64 size, QString *why)
{
    // Reads in chunks of at most 1 MiB (1 << 20). With size -1 it reads until read returns
    // nothing; with a size it never asks for more than is left, so the copy stops exactly at the
    // payload's end.
    QByteArray buf;
    qint64 left = size;
    while (size < 0 || left > 0) {
        const qint64 n = size < 0 ? qint64(1 << 20) : qMin<qint64>(left, 1 << 20);
        buf = in.read(n);
        if (buf.isEmpty())
            break;
        if (out.write(buf) != buf.size())
            return fail(why, out.fileName() + QStringLiteral(": ") + out.errorString());
        left -= buf.size();
    }
    // For example, size 5000 with only 3000 bytes left in the file ends the loop with left at
    // 2000, so the copy is refused as truncated.
    if (size >= 0 && left > 0)
        return fail(why, QStringLiteral("backup file is truncated"));
    return true;
}

} // namespace

bool readBackupFileInfo(const QString &path, BackupFileInfo *out, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(why,
                    QStringLiteral("cannot read ") + path + QStringLiteral(": ") + f.errorString());
    *out = BackupFileInfo();
    const QByteArray head = f.read(kSqliteMagic.size());
    if (head == kSqliteMagic || head.startsWith(kPgMagic)) {
        out->engine =
            head == kSqliteMagic ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
        // A bare backup has no header, so payloadOffset stays 0 and the whole file is the payload.
        out->payloadSize = f.size();
        return true;
    }
    if (!head.startsWith(kMarker) || !f.seek(kMarker.size()))
        return fail(why, QStringLiteral("not a backup file of this program"));
    const QByteArray line = f.readLine(kMaxHeader);
    if (!line.endsWith('\n'))
        return fail(why, QStringLiteral("backup file header is damaged"));
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(why, QStringLiteral("backup file header is damaged"));
    const QJsonObject o = doc.object();
    out->hasHeader = true;
    out->engine = o.value(QStringLiteral("engine")).toString();
    out->database = o.value(QStringLiteral("database")).toString();
    out->setNo = o.value(QStringLiteral("setNo")).toString();
    out->setName = o.value(QStringLiteral("setName")).toString();
    out->company = o.value(QStringLiteral("company")).toString();
    out->date = QDateTime::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODate);
    out->passwordHash = o.value(QStringLiteral("passwordHash")).toString();
    out->payloadOffset = f.pos();
    // A missing or non-numeric payloadSize becomes -1 and is refused below. The size check also
    // catches extra or missing bytes: offset 200 with payloadSize 1000 needs a file of exactly
    // 1200 bytes.
    out->payloadSize = qint64(o.value(QStringLiteral("payloadSize")).toDouble(-1));
    if (out->engine != QLatin1String("sqlite") && out->engine != QLatin1String("postgresql"))
        return fail(why, QStringLiteral("backup file header names no engine"));
    if (out->payloadSize < 0 || f.size() != out->payloadOffset + out->payloadSize)
        return fail(why, QStringLiteral("backup file is truncated"));
    return true;
}

bool writeBackupContainer(const QString &target, const BackupFileInfo &info,
                          const QString &payloadPath, QString *why)
{
    QFile in(payloadPath);
    if (!in.open(QIODevice::ReadOnly))
        return fail(why, payloadPath + QStringLiteral(": ") + in.errorString());
    QJsonObject o;
    o.insert(QStringLiteral("engine"), info.engine);
    o.insert(QStringLiteral("database"), info.database);
    o.insert(QStringLiteral("setNo"), info.setNo);
    o.insert(QStringLiteral("setName"), info.setName);
    o.insert(QStringLiteral("company"), info.company);
    o.insert(QStringLiteral("date"), info.date.toString(Qt::ISODate));
    o.insert(QStringLiteral("passwordHash"), info.passwordHash);
    o.insert(QStringLiteral("payloadSize"), double(in.size()));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(why, target + QStringLiteral(": ") + out.errorString());
    // Compact JSON carries no raw newline, so the header is exactly two lines and the single
    // readLine in readBackupFileInfo gets all of it.
    const QByteArray header =
        kMarker + QJsonDocument(o).toJson(QJsonDocument::Compact) + QByteArray("\n");
    if (out.write(header) != header.size())
        return fail(why, target + QStringLiteral(": ") + out.errorString());
    if (!copyBytes(in, out, -1, why))
        return false;
    if (!out.flush())
        return fail(why, target + QStringLiteral(": ") + out.errorString());
    return true;
}

bool extractPayload(const QString &path, const BackupFileInfo &info, const QString &to,
                    QString *why)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(info.payloadOffset))
        return fail(why, path + QStringLiteral(": ") + in.errorString());
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(why, to + QStringLiteral(": ") + out.errorString());
    return copyBytes(in, out, info.payloadSize, why) && out.flush();
}

} // namespace varelo
