/*
 * Holds a test at a named step: the variable is read once per process, and the empty loop waits
 * until standard input ends or a read fails.
 */
#include "stoppoint.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>

namespace varelo {

void stopPoint(const char *step)
{
    static const QByteArray wanted = qgetenv("VARELO_TEST_STOP_AT");
    if (wanted.isEmpty() || wanted != step)
        return;
    std::fprintf(stderr, "varelo-stop: %s\n", step);
    std::fflush(stderr);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
}

} // namespace varelo
