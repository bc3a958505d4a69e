#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace varelo {

class TDM;

struct PrintCommandOptions
{
    QString style; // empty: the category's last style, as the print dialog selects it
    QString billNo;
    QString where; // COLUMN=TEXT
    QString pdf;
};

// varelo-cli print DB CATEGORY …: writes the category's rows through a style to a PDF file.
// A report's title prints the report with the conditions of `parser` (as varelo-cli report).
int runPrintCommand(TDM &dm, const QString &category, const PrintCommandOptions &options,
                    QTextStream &out, QTextStream &err, const QCommandLineParser *parser = nullptr);

} // namespace varelo
