/*
 * Runs only the stock checks of IntegrityService and gathers each difference it reports as one
 * line of the returned text.
 */
#include "bookscheck.h"

#include "integrity/integrityservice.h"

#include <QStringList>

namespace varelo {

QString stockBooksDiscrepancy(TDM &dm)
{
    QStringList problems;
    IntegrityOptions stock;
    stock.stockOnly = true;
    IntegrityService(dm).run(stock, [&](const IntegrityDifference &d) { problems << d.line(); });
    return problems.join(QLatin1Char('\n'));
}

} // namespace varelo
