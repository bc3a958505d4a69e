#include "admin/actionregistry.h"
#include "admin/navpictures.h"
#include "admin/startsequence.h"
#include "admin/tfrmmain.h"
#include "data/tdm.h"
#include "framework/appcontext.h"
#include "framework/messages.h"
#include "framework/qttranslations.h"
#include "sessions/setsessions.h"
#include "startup/tfrmdbserverinfo.h"
#include "startup/tfrmselectaccount.h"
#include "startup/tfrmstart.h"
#include "util/allocator.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>

using namespace varelo;

namespace {
// Chinese text needs a font that has it; the default of a bare X server often has none.
void chooseFont()
{
    const QStringList families = QFontDatabase::families();
    for (const char *name : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC",
                             "Source Han Sans SC", "WenQuanYi Zen Hei", "AR PL UMing CN"}) {
        const QString family = QString::fromUtf8(name);
        if (families.contains(family)) {
            QFont f = QApplication::font();
            f.setFamilies({family, f.family()});
            f.setPointSize(10);
            QApplication::setFont(f);
            return;
        }
    }
}
} // namespace

int main(int argc, char **argv)
{
    varelo::tuneAllocator();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varelo"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    ui::installQtTranslations(&app);
    chooseFont();
    QApplication::setWindowIcon(ui::applicationIcon());

    // The server, then the account set: a cancel ends the program without a word.
    ServerInfo server;
    std::unique_ptr<Connection> master;
    QString accountSetName, databaseName;
    if (!ui::chooseServerAndAccountSet(&server, &master, &accountSetName, &databaseName))
        return 0;

    ui::AppContext &ctx = ui::app();
    ctx.server = server;
    ctx.accountSetName = accountSetName;
    ctx.databaseName = databaseName;

    auto splash = std::make_unique<ui::TfrmStart>();
    splash->showAndWait();

    auto mainWindow = std::make_unique<ui::TfrmMain>();
    mainWindow->createNavigation();

    QString error;
    std::unique_ptr<TDM> dm = TDM::connect(server, databaseName, &error);
    if (!dm) {
        ui::InfoBox(QStringLiteral("连接 ") + server.displayName() + QStringLiteral(" 上的 ") +
                    databaseName + QStringLiteral(" 出错！"));
        return 1;
    }
    // Registered for as long as the set is open: operations that need the set alone name us.
    std::unique_ptr<SetSession> session =
        SetSession::open(server, databaseName, QStringLiteral("系统导航"), &error);
    if (!session) {
        ui::InfoBox(error);
        return 1;
    }
    ctx.session = session.get();
    ctx.dm = dm.get();
    // Nobody uses the start-up connection to the master database any more.
    master.reset();

    splash->hide();
    splash.reset();
    mainWindow->showMaximized();
    const int rc = app.exec();

    mainWindow.reset();
    ctx.dm = nullptr;
    dm.reset(); // writes the log row "系统"/"退出"
    ctx.session = nullptr;
    session.reset();
    return rc;
}
