#pragma once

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
int runPrintCommand(TDM &dm, const QString &category, const PrintCommandOptions &options,
                    QTextStream &out, QTextStream &err);

} // namespace varelo
