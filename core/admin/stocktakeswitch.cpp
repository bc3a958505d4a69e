/*
 * Switches the 盘点 flag of 企业信息表 on and off. Each direction has a guard that throws a Refusal; the
 * check functions run only the guard, and start or end run it again inside the transaction before
 * the update, so a state that changed in the meantime is still refused.
 */
#include "stocktakeswitch.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"

namespace varelo {

namespace {
void guardStart(TDM &dm)
{
    if (!dm.isOpeningDone())
        throw Refusal(QStringLiteral("期初设置尚未完成！"));
    if (dm.isStocktaking())
        throw Refusal(QStringLiteral("已经是盘点状态！"));
}

void guardEnd(TDM &dm)
{
    if (!dm.isStocktaking())
        throw Refusal(QStringLiteral("非盘点进行状态中!"));
}
} // namespace

Result checkStartStocktake(TDM &dm)
{
    return runGuarded([&] { guardStart(dm); }, QStringLiteral("盘点启动出现错误!"));
}

Result startStocktake(TDM &dm)
{
    return runTransaction(
        dm.conn(),
        [&] {
            guardStart(dm);
            sql::execute(dm.conn(), QStringLiteral("update 企业信息表 set 盘点=1"));
        },
        QStringLiteral("盘点启动出现错误!"));
}

Result checkEndStocktake(TDM &dm)
{
    return runGuarded([&] { guardEnd(dm); }, QStringLiteral("结束盘点出现错误!"));
}

Result endStocktake(TDM &dm)
{
    return runTransaction(
        dm.conn(),
        [&] {
            guardEnd(dm);
            sql::execute(dm.conn(), QStringLiteral("update 企业信息表 set 盘点=0"));
        },
        QStringLiteral("结束盘点出现错误!"));
}

} // namespace varelo
