/*
 * Keeps one process-wide map from action or dialog names to openers; registering a name again
 * replaces its opener, and running an absent or empty one tells the user.
 */
#include "actionregistry.h"

#include "framework/messages.h"

#include <QHash>

namespace varelo::ui {

namespace {
QHash<QString, ActionOpener> &registry()
{
    // Built on the first call, so it exists whenever any registration runs.
    static QHash<QString, ActionOpener> r;
    return r;
}
} // namespace

void registerAction(const QString &name, ActionOpener opener)
{
    registry().insert(name, std::move(opener));
}

void unregisterAction(const QString &name)
{
    registry().remove(name);
}

bool isActionRegistered(const QString &name)
{
    return registry().contains(name);
}

bool runRegisteredAction(const QString &name)
{
    const auto it = registry().constFind(name);
    if (it == registry().constEnd() || !it.value()) {
        InfoBox(QStringLiteral("该功能尚未安装。"));
        return false;
    }
    // A copy: the opener may re-register while it runs.
    const ActionOpener opener = it.value();
    return opener();
}

} // namespace varelo::ui
