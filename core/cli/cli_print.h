#pragma once

#include "data/serverinfo.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace varelo {

// varelo-cli print DB CATEGORY [--style NAME] [--bill NO | --where COLUMN=TEXT] --pdf FILE:
// writes the category's rows through a style to a PDF file, as the operator of --operator with
// the right of the window that shows the rows.
int runPrintCommand(const ServerInfo &server, const QString &dbName, const QString &category,
                    const QCommandLineParser &p, QTextStream &out, QTextStream &err);

} // namespace varelo
