/*
 * Makes Chinese (China) the default locale and installs Qt's own translations from Qt's
 * translations folder, trying the qtbase catalogue first and then qt.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace varelo::ui {

bool installQtTranslations(QCoreApplication *app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *qt = new QTranslator(app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), dir) &&
        !qt->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), dir)) {
        // The translator is freed when neither catalogue loads; the default locale stays Chinese
        // anyway.
        delete qt;
        return false;
    }
    app->installTranslator(qt);
    return true;
}

} // namespace varelo::ui
