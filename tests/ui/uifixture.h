#pragma once

#include "data/tdm.h"
#include "framework/appcontext.h"
#include "inventory/tfrmbasebill.h"
#include "inventory/tfrmeditinvoke.h"
#include "testsupport.h"
#include "uitestsupport.h"

#include <QLineEdit>
#include <memory>

namespace varelo::test {

// A fresh embedded account set with the administrator logged in, made the program's current set
// (app().dm, server and database name), as the windows expect after a login. Null on failure.
inline std::unique_ptr<TDM> openCurrentSet(ServerInfo *serverOut = nullptr,
                                           QString *dbNameOut = nullptr)
{
    ServerInfo server;
    if (!serverFor(QStringLiteral("sqlite"), &server))
        return {};
    QString db;
    std::unique_ptr<TDM> dm = freshTDM(server, &db);
    if (!dm)
        return {};
    dm->setUser({1, QStringLiteral("管理员"), 1});
    ui::app().dm = dm.get();
    ui::app().server = server;
    ui::app().databaseName = db;
    if (serverOut)
        *serverOut = server;
    if (dbNameOut)
        *dbNameOut = db;
    return dm;
}

// Undoes openCurrentSet: the windows no longer see the set, then it closes.
inline void closeCurrentSet(std::unique_ptr<TDM> &dm)
{
    ui::app().dm = nullptr;
    dm.reset();
}

// Types a text into a field and leaves it, so that its look-up or check runs.
inline void enter(QLineEdit *field, const QString &text)
{
    field->setText(text);
    emit field->editingFinished();
}

// Adds one line to a bill through the real line editor (a product code or name, the quantity and,
// when given, the unit price), answering No to going on adding. Returns the unit price the editor
// proposed for the product.
inline QString addLineThroughEditor(ui::TfrmBaseBill &w, MessageLog &log, const QString &code,
                                    const QString &qty, const QString &price = {})
{
    QString proposed;
    log.answers = {false};
    whenShown<ui::TfrmEditInvoke>([&proposed, code, qty, price](ui::TfrmEditInvoke *dlg) {
        enter(dlg->edtNumber, code);
        proposed = dlg->edtDJ->text();
        enter(dlg->edtSL, qty);
        if (!price.isEmpty())
            enter(dlg->edtDJ, price);
        dlg->addLine();
    });
    w.addItemClicked();
    return proposed;
}

// Saves a picture of a window when VARELO_SHOTS names a folder, for a look by eye.
inline void shoot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VARELO_SHOTS");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace varelo::test
