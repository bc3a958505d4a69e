#include "bookscheck.h"

#include "integrity/integrityservice.h"

#include <QStringList>

namespace varelo {

QString stockBooksDiscrepancy(TDM &dm)
{
    QStringList problems;
    IntegrityService(dm).run({}, [&](const IntegrityDifference &d) { problems << d.line(); });
    return problems.join(QLatin1Char('\n'));
}

} // namespace varelo
