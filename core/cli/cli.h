#pragma once

#include <QStringList>
#include <QTextStream>

namespace varelo {

// varelo-cli: the same core without windows. Returns the process exit code; results go to
// `out`, errors to `err`.
int runCli(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace varelo
