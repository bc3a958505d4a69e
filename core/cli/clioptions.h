#pragma once

#include "data/result.h"
#include "data/serverinfo.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

namespace varelo {

// One option of varelo-cli: its name (without the dashes), the name of its value (empty for a
// flag) and the value it has when not given.
struct CliOption
{
    QString name;
    QString valueName;
    QString defaultValue;
};

// The rows of the command line, each subsystem's own: the general ones (connection, output,
// batch, backup, print, and --year/--period shared by the period commands and the reports),
// the period commands' and the reports'.
QList<CliOption> generalCliOptions();
QList<CliOption> periodCliOptions();
QList<CliOption> reportCliOptions();

// Every option of varelo-cli, the rows above in order.
QList<CliOption> cliOptionTable();
// The names given more than once in the table (none in a sound table).
QStringList duplicateCliOptions(const QList<CliOption> &table);
// Registers the whole table on the parser, the one place options are added. A name given twice
// is a programming error: it asserts in a debug build and is registered once otherwise.
void addCliOptions(QCommandLineParser &parser);

// --sslmode and --sslrootcert onto a server's link; a failure with the message for an unknown
// mode or an unusable CA file. Without them libpq's PGSSLMODE / PGSSLROOTCERT apply.
Result applySslOptions(const QCommandLineParser &parser, ServerInfo *server);

} // namespace varelo
