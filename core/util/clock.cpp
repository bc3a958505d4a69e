#include "clock.h"

#include <QElapsedTimer>
#include <QMutex>

namespace varelo {

QDateTime now()
{
    static QMutex mutex;
    static QElapsedTimer since;
    static QDateTime base;
    QMutexLocker lock(&mutex);
    if (!since.isValid() || since.elapsed() >= 1000) {
        const QDateTime local = QDateTime::currentDateTime();
        // A fixed offset, so that adding milliseconds needs no time-zone rules.
        base = local.toOffsetFromUtc(local.offsetFromUtc());
        since.start();
        return base;
    }
    return base.addMSecs(since.elapsed());
}

} // namespace varelo
