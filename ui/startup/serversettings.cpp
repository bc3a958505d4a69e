/*
 * Reads and writes the SQLServer group of an INI file and keeps the login password out of that
 * file, in the system keyring through QtKeychain when that is built in and not switched off. load
 * reads the keys and then fetches the password only for a saved login-and-password setup with a
 * server name. save writes the keys with PassWord blank, flushes the file, then writes or deletes
 * the keyring entry. Each keyring call runs synchronously in a nested event loop bounded to five
 * seconds.
 */
#include "serversettings.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#ifdef VARELO_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace varelo::ui {

namespace {
const QString kGroup = QStringLiteral("SQLServer");
const QString kService = QStringLiteral("Varelo");

// The keyring entry of a server and login.
QString keyringKey(const QString &server, const QString &user)
{
    // For server "db1" and login "sa" the key is "SQLServer/db1/sa"; each server and login pair
    // has its own entry.
    return QStringLiteral("SQLServer/%1/%2").arg(server, user);
}

#ifdef VARELO_HAVE_KEYCHAIN
// Runs a keychain job to its end. The keyring answers over D-Bus; a bounded wait keeps a
// missing or hung keyring service from stopping the start-up.
bool runJob(QKeychain::Job *job)
{
    // ok is set only by the finished signal. If the five-second timer quits first, ok stays false.
    // Auto-delete is off because the jobs live on the caller's stack. User input is kept out while
    // the loop waits.
    QEventLoop loop;
    bool ok = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
        ok = j->error() == QKeychain::NoError;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job->setAutoDelete(false);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return ok;
}
#endif

// Gives an empty password when the keyring is off, or when the job fails or times out.
QString readPassword(const QString &key)
{
#ifdef VARELO_HAVE_KEYCHAIN
    if (ServerSettings::keyringEnabled()) {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(key);
        if (runJob(&job))
            return job.textData();
    }
#else
    Q_UNUSED(key)
#endif
    return {};
}

// A failed or timed-out write reports nothing; the next load then finds no password.
void writePassword(const QString &key, const QString &password)
{
#ifdef VARELO_HAVE_KEYCHAIN
    if (ServerSettings::keyringEnabled()) {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(key);
        job.setTextData(password);
        runJob(&job);
    }
#else
    Q_UNUSED(key)
    Q_UNUSED(password)
#endif
}

void deletePassword(const QString &key)
{
#ifdef VARELO_HAVE_KEYCHAIN
    if (ServerSettings::keyringEnabled()) {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(key);
        runJob(&job);
    }
#else
    Q_UNUSED(key)
#endif
}
} // namespace

bool ServerSettings::keyringEnabled()
{
#ifdef VARELO_HAVE_KEYCHAIN
    // Any value other than exactly "1", unset included, keeps the keyring on.
    return qEnvironmentVariable("VARELO_NO_KEYRING") != QLatin1String("1");
#else
    return false;
#endif
}

QString ServerSettings::filePath()
{
    // A folder from VARELO_CONFIG_DIR is used as it stands; otherwise the Varelo folder goes under
    // the generic config location, or under ~/.config when that location is empty.
    QString dir = qEnvironmentVariable("VARELO_CONFIG_DIR");
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (dir.isEmpty())
            dir = QDir::homePath() + QStringLiteral("/.config");
        dir += QStringLiteral("/Varelo");
    }
    return QDir(dir).filePath(QStringLiteral("SQLServer.ini"));
}

ServerSettings ServerSettings::load()
{
    ServerSettings s;
    QSettings ini(filePath(), QSettings::IniFormat);
    ini.beginGroup(kGroup);
    s.name = ini.value(QStringLiteral("Name")).toString();
    s.userId = ini.value(QStringLiteral("UserID")).toString();
    s.flag = ini.value(QStringLiteral("Flag"), 0).toInt();
    s.autoStart = ini.value(QStringLiteral("AutoStart"), 0).toInt();
    s.loginType = ini.value(QStringLiteral("LoginType"), 2).toInt();
    s.recent = ini.value(QStringLiteral("Recent")).toStringList();
    s.sslMode = ini.value(QStringLiteral("SslMode")).toString();
    s.sslRootCert = ini.value(QStringLiteral("SslRootCert")).toString();
    ini.endGroup();
    // The keyring is asked only when the login is saved (Flag 1), uses a login and password
    // (LoginType 2) and names a server.
    if (s.flag == 1 && s.loginType == 2 && !s.name.trimmed().isEmpty())
        s.password = readPassword(keyringKey(s.name, s.userId));
    return s;
}

void ServerSettings::save() const
{
    // Creates the folder first so that QSettings can write the file.
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    QSettings ini(filePath(), QSettings::IniFormat);
    ini.beginGroup(kGroup);
    ini.setValue(QStringLiteral("Name"), name);
    ini.setValue(QStringLiteral("UserID"), userId);
    // Writing an empty PassWord also replaces any value left in the file.
    ini.setValue(QStringLiteral("PassWord"), QString());
    ini.setValue(QStringLiteral("Flag"), flag);
    ini.setValue(QStringLiteral("AutoStart"), autoStart);
    ini.setValue(QStringLiteral("LoginType"), loginType);
    ini.setValue(QStringLiteral("SslMode"), sslMode);
    ini.setValue(QStringLiteral("SslRootCert"), sslRootCert);
    // An empty list would be written as "@Invalid()": no list, no key.
    if (recent.isEmpty())
        ini.remove(QStringLiteral("Recent"));
    else
        ini.setValue(QStringLiteral("Recent"), recent);
    ini.endGroup();
    // The file is flushed before the keyring calls, each of which can wait up to five seconds.
    ini.sync();
    // Only a server login has a password worth keeping.
    if (name.trimmed().isEmpty() || loginType != 2)
        return;
    const QString key = keyringKey(name, userId);
    // Clearing Flag or leaving the password empty removes any stored password for this server and
    // login.
    if (flag == 1 && !password.isEmpty())
        writePassword(key, password);
    else
        deletePassword(key);
}

} // namespace varelo::ui
