#include "cli/cli.h"
#include "util/allocator.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    varelo::tuneAllocator();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    return varelo::runCli(args, out, err);
}
