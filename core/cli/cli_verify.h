#pragma once

#include "data/serverinfo.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace varelo {

// verify DB [--period YYYY-MM] [--json]: the proof that the books add up, read-only. Exit 0
// when everything agrees, 3 with one line (or one JSON object) per difference, 1 on error.
int runVerifyCommand(const QStringList &args, const QCommandLineParser &parser,
                     const ServerInfo &server, QTextStream &out, QTextStream &err);

} // namespace varelo
