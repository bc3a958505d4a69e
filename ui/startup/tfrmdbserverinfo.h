#pragma once

#include "data/connection.h"
#include "data/serverinfo.h"
#include "framework/tfrmbase.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace varelo::ui {

// "数据库服务器信息": chooses the embedded data folder (empty server name) or a PostgreSQL
// server ("host[:port]") and how to log in, opens its master database, creates the catalogue
// tables when missing and remembers the choices in SQLServer.ini.
class TfrmDBServerInfo : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmDBServerInfo(QWidget *parent = nullptr);
    ~TfrmDBServerInfo() override;

    // After OK: the server, its display name and the open master connection.
    const ServerInfo &server() const { return m_server; }
    QString serverName() const { return m_serverName; }
    std::unique_ptr<Connection> takeMaster() { return std::move(m_master); }

    QComboBox *ComboBox1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QComboBox *cboSslMode = nullptr;     // 加密连接
    QLineEdit *edtSslRootCert = nullptr; // CA file of verify-full
    QToolButton *btnSslRootCert = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPWD = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    void moveOnFrom(QWidget *w) override;

private:
    bool filledIn() const;
    void loadSettings();
    void switchAuthentication();
    void switchEncryption();
    void chooseRootCert();
    SslMode chosenSslMode() const;
    void chooseServer();
    void onOk();

    QStringList m_recent;
    ServerInfo m_server;
    QString m_serverName;
    std::unique_ptr<Connection> m_master;
};

// Shows the server dialog; true with the server and its open master connection on OK.
bool SelectServer(ServerInfo *server, std::unique_ptr<Connection> *master);

} // namespace varelo::ui
