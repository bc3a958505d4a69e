/*
 * Lets the user choose the local data file (an empty server name) or a server, how to log in and
 * how to encrypt the link, then opens that server's master database before accepting. The
 * constructor builds the widgets, wires their signals, loads the stored settings and then runs
 * switchAuthentication and switchEncryption once so that enabled states match the loaded values.
 * onOk checks the inputs, builds a ServerInfo and opens the master connection. Only when that
 * succeeds does it save the settings and keep the server, its display name and the connection for
 * server, serverName and takeMaster. SelectServer runs the whole exchange for callers.
 */
#include "tfrmdbserverinfo.h"

#include "framework/messages.h"
#include "serversettings.h"
#include "startup/catalogue.h"
#include "tfrmsqllist.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace varelo::ui {

namespace {
// The recent list holds at most this many server names; withRecent drops the oldest names beyond
// it.
constexpr int kMaxRecent = 8;

// Returns recent with name moved to the front, listed once, and cut to kMaxRecent entries; an
// empty name leaves the list as it was. For example, ["a","b","c"] with "b" gives ["b","a","c"],
// and a full list of eight with a new "z" puts "z" first and drops the old eighth entry.
QStringList withRecent(QStringList recent, const QString &name)
{
    if (name.isEmpty())
        return recent;
    // Removing the name before prepending it keeps each name once, so choosing a listed server
    // only moves it up.
    recent.removeAll(name);
    recent.prepend(name);
    while (recent.size() > kMaxRecent)
        recent.removeLast();
    return recent;
}
} // namespace

TfrmDBServerInfo::TfrmDBServerInfo(QWidget *parent)
    : TfrmBase(parent)
{
    setObjectName(QStringLiteral("TfrmDBServerInfo"));
    setWindowTitle(QStringLiteral("数据库服务器信息"));

    auto *lay = new QGridLayout(this);
    auto *lblServer = new QLabel(QStringLiteral("服务器名称(&S)"));
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(220);
    // The placeholder shows only while the text is empty, which is the case filledIn,
    // switchEncryption and onOk all treat as the local data file.
    ComboBox1->lineEdit()->setPlaceholderText(QStringLiteral("(空白表示本机数据文件)"));
    lblServer->setBuddy(ComboBox1);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    // NoFocus keeps the button out of the Tab order, so Tab moves from the server name straight to
    // the next field.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(lblServer, 0, 0);
    lay->addWidget(ComboBox1, 0, 1);
    lay->addWidget(SpeedButton1, 0, 2);
    auto *hint = new QLabel(QStringLiteral("(多台电脑共用数据时填写服务器：主机[:端口])"));
    hint->setStyleSheet(QStringLiteral("color: gray"));
    lay->addWidget(hint, 1, 1, 1, 2);

    auto *lblSsl = new QLabel(QStringLiteral("加密连接(&E)"));
    cboSslMode = new QComboBox;
    cboSslMode->setObjectName(QStringLiteral("cboSslMode"));
    // Each item carries its SslMode as an int in its user data. chosenSslMode and loadSettings go
    // by that data rather than by position, and Prefer comes first because loadSettings falls back
    // to index 0.
    cboSslMode->addItem(QStringLiteral("自动（服务器支持时加密）"), int(SslMode::Prefer));
    cboSslMode->addItem(QStringLiteral("不加密"), int(SslMode::Disable));
    cboSslMode->addItem(QStringLiteral("加密（require）"), int(SslMode::Require));
    cboSslMode->addItem(QStringLiteral("加密并校验服务器证书（verify-full）"), int(SslMode::VerifyFull));
    lblSsl->setBuddy(cboSslMode);
    lay->addWidget(lblSsl, 2, 0);
    lay->addWidget(cboSslMode, 2, 1, 1, 2);
    auto *lblCa = new QLabel(QStringLiteral("CA 证书文件(&F)"));
    edtSslRootCert = new QLineEdit;
    edtSslRootCert->setObjectName(QStringLiteral("edtSslRootCert"));
    edtSslRootCert->setPlaceholderText(QStringLiteral("(空白表示 ~/.postgresql/root.crt)"));
    lblCa->setBuddy(edtSslRootCert);
    btnSslRootCert = new QToolButton;
    btnSslRootCert->setObjectName(QStringLiteral("btnSslRootCert"));
    btnSslRootCert->setText(QStringLiteral("..."));
    btnSslRootCert->setToolTip(QStringLiteral("选择 CA 证书文件"));
    btnSslRootCert->setFocusPolicy(Qt::StrongFocus);
    lay->addWidget(lblCa, 3, 0);
    lay->addWidget(edtSslRootCert, 3, 1);
    lay->addWidget(btnSslRootCert, 3, 2);

    CheckBox1 = new QCheckBox(QStringLiteral("如果SQL Server已停止，则启动它(&A)"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    lay->addWidget(CheckBox1, 4, 0, 1, 3);

    auto *group = new QGroupBox(QStringLiteral("连接使用"));
    auto *g = new QGridLayout(group);
    RadioButton1 = new QRadioButton(QStringLiteral("Windows 身份验证(&W)"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("SQL Server 身份验证(&Q)"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // Checked by default so that one of the two is already set before loadSettings picks one from
    // the stored login type.
    RadioButton2->setChecked(true);
    edtUser = new QLineEdit;
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtPWD = new QLineEdit;
    edtPWD->setObjectName(QStringLiteral("edtPWD"));
    edtPWD->setEchoMode(QLineEdit::Password);
    auto *lblUser = new QLabel(QStringLiteral("用户名(&L)"));
    lblUser->setBuddy(edtUser);
    auto *lblPwd = new QLabel(QStringLiteral("密  码(&P)"));
    lblPwd->setBuddy(edtPWD);
    CheckBox2 = new QCheckBox(QStringLiteral("保存用户名和密码(&R)"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    g->addWidget(RadioButton1, 0, 0, 1, 2);
    g->addWidget(RadioButton2, 1, 0, 1, 2);
    g->addWidget(lblUser, 2, 0);
    g->addWidget(edtUser, 2, 1);
    g->addWidget(lblPwd, 3, 0);
    g->addWidget(edtPWD, 3, 1);
    g->addWidget(CheckBox2, 4, 1);
    g->setColumnMinimumWidth(0, 80);
    lay->addWidget(group, 5, 0, 1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("确定(&O)"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消(&C)"));
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    lay->addLayout(buttons, 6, 0, 1, 3);

    // Both buttons are connected because one toggles off while the other toggles on.
    // switchAuthentication reads only RadioButton2, so the last call reflects the final choice.
    connect(RadioButton1, &QRadioButton::toggled, this, &TfrmDBServerInfo::switchAuthentication);
    connect(RadioButton2, &QRadioButton::toggled, this, &TfrmDBServerInfo::switchAuthentication);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmDBServerInfo::chooseServer);
    // Typing the server name can switch between the local data file and a server, so the
    // encryption controls follow the text as it changes.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TfrmDBServerInfo::switchEncryption);
    connect(cboSslMode, &QComboBox::currentIndexChanged, this, &TfrmDBServerInfo::switchEncryption);
    connect(btnSslRootCert, &QToolButton::clicked, this, &TfrmDBServerInfo::chooseRootCert);
    connect(Button1, &QPushButton::clicked, this, &TfrmDBServerInfo::onOk);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // Loading must come first so the switches derive enabled and visible states from the loaded
    // values. setChecked emits toggled only when the state actually changes, so these explicit
    // calls cover the case where nothing changes.
    loadSettings();
    switchAuthentication();
    switchEncryption();
}

TfrmDBServerInfo::~TfrmDBServerInfo() = default;

// moveOnFrom uses this to decide whether Enter may press 确定.
bool TfrmDBServerInfo::filledIn() const
{
    // The data folder needs no login; a server needs a user and a password unless the system's
    // user logs in.
    if (ComboBox1->currentText().trimmed().isEmpty() || RadioButton1->isChecked())
        return true;
    // The user name is trimmed before the test but the password is not, so a password made only of
    // spaces counts as filled in.
    return !edtUser->text().trimmed().isEmpty() && !edtPWD->text().isEmpty();
}

void TfrmDBServerInfo::moveOnFrom(QWidget *w)
{
    // Enter in a field presses 确定 once everything it needs is there.
    const bool field = w == edtUser || w == edtPWD || w == ComboBox1 || w == ComboBox1->lineEdit() ||
                       w == cboSslMode || w == edtSslRootCert;
    // When something is still missing, or the widget is not one of these fields,
    // TfrmBase::moveOnFrom decides what Enter does.
    if (field && filledIn()) {
        Button1->click();
        return;
    }
    TfrmBase::moveOnFrom(w);
}

void TfrmDBServerInfo::loadSettings()
{
    const ServerSettings s = ServerSettings::load();
    m_recent = s.recent;
    if (!s.name.isEmpty()) {
        // The saved name is added as a drop-down item as well as set as the text. Recent names are
        // kept only in m_recent, for chooseServer.
        ComboBox1->addItem(s.name);
        ComboBox1->setCurrentText(s.name);
    } else {
        ComboBox1->setCurrentText(QString());
    }
    // The stored user and password are shown, and the save box ticked, only when flag is 1;
    // otherwise the fields stay empty.
    if (s.flag == 1) {
        edtUser->setText(s.userId);
        edtPWD->setText(s.password);
        CheckBox2->setChecked(true);
    }
    CheckBox1->setChecked(s.autoStart == 1);
    // A missing or unknown stored mode name falls back to Prefer. qMax turns a findData result of
    // -1 into index 0, which is Prefer.
    const int mode = cboSslMode->findData(int(sslModeFromName(s.sslMode).value_or(SslMode::Prefer)));
    cboSslMode->setCurrentIndex(qMax(0, mode));
    edtSslRootCert->setText(s.sslRootCert);
    if (s.loginType == 1)
        RadioButton1->setChecked(true);
    else
        RadioButton2->setChecked(true);
}

void TfrmDBServerInfo::switchAuthentication()
{
    const bool sqlAuth = RadioButton2->isChecked();
    edtUser->setEnabled(sqlAuth);
    edtPWD->setEnabled(sqlAuth);
    CheckBox2->setVisible(sqlAuth);
}

SslMode TfrmDBServerInfo::chosenSslMode() const
{
    // Turns the int stored as item data in the constructor back into the enum.
    return SslMode(cboSslMode->currentData().toInt());
}

void TfrmDBServerInfo::switchEncryption()
{
    // The data folder has no link to encrypt; only verify-full checks against a CA file.
    const bool server = !ComboBox1->currentText().trimmed().isEmpty();
    cboSslMode->setEnabled(server);
    // With server "db:5432" and require, the mode box is enabled but the CA field and its button
    // are not. With an empty name, all three are disabled.
    const bool verify = server && chosenSslMode() == SslMode::VerifyFull;
    edtSslRootCert->setEnabled(verify);
    btnSslRootCert->setEnabled(verify);
}

void TfrmDBServerInfo::chooseRootCert()
{
    const QString current = edtSslRootCert->text().trimmed();
    // The dialog starts in the folder of the typed file if there is one, otherwise in the home
    // folder.
    QFileDialog dlg(this, QStringLiteral("选择 CA 证书文件"),
                    current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath(),
                    QStringLiteral("证书 (*.crt *.pem *.cer);;所有文件 (*)"));
    dlg.setObjectName(QStringLiteral("dlgSslRootCert"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
        // The path is stored with native separators; onOk later makes it absolute before putting
        // it into the connection settings.
        edtSslRootCert->setText(QDir::toNativeSeparators(dlg.selectedFiles().constFirst()));
        edtSslRootCert->setFocus();
    }
}

void TfrmDBServerInfo::chooseServer()
{
    // The typed name is put at the front when it is not already among the recent names, so the
    // list offers it before it has ever connected.
    QStringList servers = m_recent;
    const QString current = ComboBox1->currentText().trimmed();
    if (!current.isEmpty() && !servers.contains(current))
        servers.prepend(current);
    TfrmSQLList list(servers, this);
    // Cancelling, or accepting with nothing selected, leaves the server name unchanged.
    if (list.exec() == QDialog::Accepted && !list.selectedServer().isEmpty())
        ComboBox1->setCurrentText(list.selectedServer());
}

void TfrmDBServerInfo::onOk()
{
    // An empty name is the embedded data folder, which needs no login.
    const QString name = ComboBox1->currentText().trimmed();
    // 1 means the system's user logs in and 2 means user and password, the same values
    // loadSettings reads back.
    const int loginType = RadioButton1->isChecked() ? 1 : 2;
    // Only the user name is required here; an empty password still goes on to the connection
    // attempt.
    if (!name.isEmpty() && loginType == 2 && edtUser->text().isEmpty()) {
        InfoBox(QStringLiteral("用户名不能为空！"));
        edtUser->setFocus();
        return;
    }
    const SslMode sslMode = chosenSslMode();
    const QString rootCert = edtSslRootCert->text().trimmed();
    // The CA file is checked only when it will be used: a server, verify-full and a typed path. An
    // empty path is passed on without a check.
    if (!name.isEmpty() && sslMode == SslMode::VerifyFull && !rootCert.isEmpty()) {
        const QString problem = sslRootCertProblem(rootCert);
        if (!problem.isEmpty()) {
            InfoBox(problem);
            edtSslRootCert->setFocus();
            return;
        }
    }
    // A server that is stopped cannot be started from here: the connection attempt decides.
    ServerInfo server =
        ServerInfo::fromServerName(name, loginType, edtUser->text(), edtPWD->text());
    // Encryption settings are applied only when fromServerName chose the Postgres backend;
    // otherwise ServerInfo keeps its own values.
    if (server.backend == Backend::Postgres) {
        server.sslMode = sslMode;
        if (sslMode == SslMode::VerifyFull && !rootCert.isEmpty())
            server.sslRootCert = QFileInfo(rootCert).absoluteFilePath();
    }
    const QString shownName = server.displayName();

    // The wait cursor is restored before any message box, so the box is not shown under it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // Opens (or creates) the master database and creates the catalogue tables when missing.
    std::unique_ptr<Connection> master = Catalogue::openMaster(server, &error);
    QApplication::restoreOverrideCursor();
    if (!master) {
        const QString tablesFailed = QStringLiteral("创建主帐套表出现错误！");
        QString shown = QStringLiteral("未能连接到") + shownName + QStringLiteral("！");
        // Catalogue-table failures get their fixed text and SSL failures their full error. Any
        // other error becomes a plain cannot-connect message naming the server.
        if (error.startsWith(tablesFailed))
            shown = tablesFailed;
        else if (error.startsWith(kSslFailurePrefix))
            shown = error; // says what to check, unlike the plain failure
        InfoBox(shown);
        return;
    }

    // Settings are saved only after the connection succeeds, so a failed attempt keeps the stored
    // choices and the recent list as they were.
    ServerSettings s;
    s.name = name;
    s.userId = edtUser->text();
    s.password = edtPWD->text();
    s.flag = CheckBox2->isChecked() ? 1 : 0;
    s.autoStart = CheckBox1->isChecked() ? 1 : 0;
    s.loginType = loginType;
    // Connecting to "b" with recent ["a","b"] stores ["b","a"]; the local data file's empty name
    // leaves the list as it is.
    s.recent = withRecent(m_recent, name);
    s.sslMode = sslModeName(sslMode);
    s.sslRootCert = rootCert;
    s.save();

    // These three values are what server(), serverName() and takeMaster() hand out after accept.
    m_server = server;
    m_serverName = shownName;
    m_master = std::move(master);
    QDialog::accept();
}

// Returns false on cancel and leaves *server and *master as they were. On OK the master connection
// is moved out before the dialog is destroyed.
bool SelectServer(ServerInfo *server, std::unique_ptr<Connection> *master)
{
    TfrmDBServerInfo dlg;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *server = dlg.server();
    *master = dlg.takeMaster();
    return true;
}

} // namespace varelo::ui
