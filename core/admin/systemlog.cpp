/*
 * Deletes every system log row, then logs the clearing, in one transaction; the insert comes last
 * so it survives.
 */
#include "systemlog.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"

namespace varelo {

Result clearSystemLog(TDM &dm)
{
    return runTransaction(
        dm.conn(),
        [&] {
            sql::execute(dm.conn(), QStringLiteral("delete from 系统日志"));
            dm.insertLog(QStringLiteral("系统日志"), QStringLiteral("清除"));
        },
        QStringLiteral("清除系统日志出现错误！"));
}

} // namespace varelo
