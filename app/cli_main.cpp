#include "cli/cli.h"
#include "printdocument.h"
#include "util/allocator.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

int main(int argc, char **argv)
{
    varelo::tuneAllocator();
    // Our options are ours alone: Qt would take some of them for itself (--style, --platform …),
    // so the application sees only the program name and the arguments are read here.
    QStringList args;
    bool printing = false;
    for (int i = 0; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
        // Only printing lays out text, which needs the GUI application (without a screen:
        // offscreen).
        printing = printing || (i > 0 && qstrcmp(argv[i], "print") == 0);
    }
    int appArgc = 1;
    char *appArgv[] = {argv[0], nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (printing) {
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
