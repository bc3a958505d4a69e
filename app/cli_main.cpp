#include "cli/cli.h"
#include "chartdraw.h"
#include "printdocument.h"
#include "util/allocator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

int main(int argc, char **argv)
{
    varelo::tuneAllocator();
    // Our options are ours alone: Qt would take some of them for itself (--style, --platform …),
    // so the application sees only the program name and the arguments are read here.
    QStringList args;
    // Only printing and charts lay out text, which needs the GUI application (without a screen:
    // offscreen); charts are drawn by widgets.
    bool printing = false, charting = false;
    for (int i = 0; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
        printing = printing || (i > 0 && qstrcmp(argv[i], "print") == 0);
        charting = charting || (i > 0 && qstrcmp(argv[i], "chart") == 0);
    }
    int appArgc = 1;
    char *appArgv[] = {argv[0], nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (charting) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(appArgc, appArgv);
        varelo::charts::installChartWriter();
    } else if (printing) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(appArgc, appArgv);
        varelo::print::installPdfWriter();
    } else {
        app = std::make_unique<QCoreApplication>(appArgc, appArgv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    return varelo::runCli(args, out, err);
}
