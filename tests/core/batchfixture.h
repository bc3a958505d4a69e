#pragma once

// Running batch files in the batch tests.

#include "cli/batch.h"
#include "data/tdm.h"

#include <QTextStream>

namespace varelo::test {

// Runs the text of a batch file on the account set; what the run prints goes to *out.
inline Result runBatchText(TDM &dm, const QByteArray &json, QString *out = nullptr,
                           const BatchOptions &options = {})
{
    QString text;
    QTextStream s(&text);
    const Result r = runBatch(dm, json, s, options);
    s.flush();
    if (out)
        *out = text;
    return r;
}

} // namespace varelo::test
