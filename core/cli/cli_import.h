#pragma once

#include "cli/clioptions.h"
#include "data/serverinfo.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace varelo {

// The options of the import command.
QList<CliOption> importCliOptions();

// varelo-cli import DB KIND FILE [...]: exit 0 imported (or checked without problems on a dry
// run), 3 problems found and nothing written, 1 error.
int runImportCommand(const QStringList &args, const QCommandLineParser &p,
                     const ServerInfo &server, QTextStream &out, QTextStream &err);
// varelo-cli import-kinds: the kinds, their fields and captions.
int runImportKindsCommand(QTextStream &out);

} // namespace varelo
