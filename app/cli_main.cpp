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
    // Only printing and charts lay out text, which needs the GUI application (without a screen:
    // offscreen); charts are drawn by widgets.
    bool printing = false, charting = false;
    for (int i = 1; i < argc; ++i) {
        printing = printing || qstrcmp(argv[i], "print") == 0;
        charting = charting || qstrcmp(argv[i], "chart") == 0;
    }
    std::unique_ptr<QCoreApplication> app;
    if (charting) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        varelo::charts::installChartWriter();
    } else if (printing) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
        varelo::print::installPdfWriter();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app->arguments();
    return varelo::runCli(args, out, err);
}
