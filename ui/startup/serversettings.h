#pragma once

#include <QString>
#include <QStringList>

namespace varelo::ui {

// The settings file SQLServer.ini, section "SQLServer". The password is never written into the
// file: it goes to the system keyring when one is available (and saving was asked for),
// otherwise it is not kept at all; "PassWord" always holds an empty text.
struct ServerSettings
{
    QString name;       // "Name": server name last used (empty: the embedded data folder)
    QString userId;     // "UserID"
    QString password;   // from the keyring, never from the file
    int flag = 0;       // "Flag": 1 = fill login name and password when the dialog opens
    int autoStart = 0;  // "AutoStart"
    int loginType = 2;  // "LoginType": 1 = operating-system user, 2 = login and password
    QStringList recent; // "Recent": servers used before, for the server list
    QString sslMode;     // "SslMode": the link's encryption as libpq names it (empty: prefer)
    QString sslRootCert; // "SslRootCert": CA file of verify-full (a path, no secret)

    // $VARELO_CONFIG_DIR/SQLServer.ini, else ~/.config/Varelo/SQLServer.ini.
    static QString filePath();
    static ServerSettings load();
    // Writes the keys; keeps the password in the keyring when `flag` is 1, removes it otherwise.
    void save() const;

    // Whether a system keyring is used (built with it and not switched off by
    // VARELO_NO_KEYRING=1).
    static bool keyringEnabled();
};

} // namespace varelo::ui
