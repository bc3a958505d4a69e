#include "paymentposting.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "inventory/billposting.h"
#include "inventory/stockledger.h"

namespace varelo {

namespace {

// Inserts a balance row; another workstation inserting the same key first is a race worth
// retrying, not a failure.
void insertBalanceRow(Connection &conn, const QString &statement, const QVariantList &values)
{
    try {
        sql::execute(conn, statement, values);
    } catch (const SqlError &e) {
        if (conn.dialect().isUniqueViolation(e.error()))
            throw UniqueRace(e.context(), e.error());
        throw;
    }
}

class MoneyBillPostingRules : public PostingRules
{
public:
    explicit MoneyBillPostingRules(bool receipt)
        : m_receipt(receipt)
    {
    }

    // Header-only bills: nothing per line.
    void postLine(PostingContext &, const PostedLine &) override {}
    void reverseLine(PostingContext &, const PostedLine &) override {}

    void afterPost(PostingContext &ctx) override
    {
        change(ctx, 1);
        const PostedHeader &h = ctx.header;
        Connection &conn = ctx.dm.conn();
        const QString amountColumn =
            m_receipt ? QStringLiteral("收入金额") : QStringLiteral("支出金额");
        // The other amount column keeps its default 0.
        sql::execute(
            conn,
            QStringLiteral("insert into 帐户收支明细表 (单号,日期,部门ID,帐户ID,往来单位ID,"
                           "收支,收支类型,%1,操作员ID,备注,年度,期间) "
                           "values (?,?,?,?,?,?,?,?,?,?,?,?)")
                .arg(amountColumn),
            {h.billNo, conn.dialect().date(h.date), h.departmentId,
             h.value(QStringLiteral("帐户ID")), h.counterpartyId,
             m_receipt ? QStringLiteral("收入") : QStringLiteral("支出"),
             h.value(QStringLiteral("收支类型")), amount(ctx), h.operatorId,
             h.value(QStringLiteral("备注")), h.year, h.period});
    }

    void afterReverse(PostingContext &ctx) override
    {
        sql::execute(ctx.dm.conn(), QStringLiteral("delete from 帐户收支明细表 where 单号=?"),
                     {ctx.header.billNo});
        change(ctx, -1);
    }

private:
    static double amount(const PostingContext &ctx)
    {
        return ctx.header.value(QStringLiteral("金额")).toDouble();
    }

    // sign +1 on audit, -1 on unaudit. A payment lowers the account and the payable; a receipt
    // raises the account and lowers the receivable.
    void change(PostingContext &ctx, int sign)
    {
        const double a = amount(ctx);
        const QVariant company = ctx.header.counterpartyId;
        if (!company.isNull() && company.toInt() != -1)
            changeCounterpartyBalance(ctx.dm, company.toInt(),
                                      m_receipt ? CounterpartyColumn::Receivable
                                                : CounterpartyColumn::Payable,
                                      -sign * a);
        changeAccountBalance(ctx.dm, ctx.header.value(QStringLiteral("帐户ID")).toInt(),
                             (m_receipt ? sign : -sign) * a);
    }

    bool m_receipt;
};

} // namespace

namespace {

// Adds `delta` to `column` of the row of `table` whose `keyColumn` is `key`, stored rounded;
// false when there is no such row. Table and column names come from the callers below.
bool addToBalance(TDM &dm, const QString &table, const QString &keyColumn, const QString &column,
                  int key, double delta)
{
    Connection &conn = dm.conn();
    if (conn.dialect().returningSavesRoundTrip()) {
        // The update locks the row and adds in place; the rounded sum is written back only
        // when the float sum is not already it.
        QSqlQuery &q = sql::exec(conn,
                                 QStringLiteral("update %1 set %3=%3+? where %2=? returning %3")
                                     .arg(table, keyColumn, column),
                                 {delta, key});
        if (!q.next()) {
            q.finish();
            return false;
        }
        const double sum = q.value(0).toDouble();
        q.finish();
        const double rounded = dm.roundAmount(sum);
        if (rounded != sum)
            sql::execute(conn,
                         QStringLiteral("update %1 set %3=? where %2=?").arg(table, keyColumn, column),
                         {rounded, key});
        return true;
    }
    QSqlQuery &q = sql::exec(conn,
                             QStringLiteral("select %3 from %1 where %2=?").arg(table, keyColumn, column)
                                 + conn.dialect().forUpdate(),
                             {key});
    if (!q.next()) {
        q.finish();
        return false;
    }
    const double old = q.value(0).toDouble();
    q.finish();
    sql::execute(conn, QStringLiteral("update %1 set %3=? where %2=?").arg(table, keyColumn, column),
                 {dm.roundAmount(old + delta), key});
    return true;
}

} // namespace

void changeCounterpartyBalance(TDM &dm, int companyId, CounterpartyColumn column, double delta)
{
    const bool receivable = column == CounterpartyColumn::Receivable;
    if (addToBalance(dm, QStringLiteral("当前应收应付表"), QStringLiteral("单位ID"),
                     receivable ? QStringLiteral("应收款") : QStringLiteral("应付款"), companyId,
                     delta))
        return;
    const double v = dm.roundAmount(delta);
    insertBalanceRow(
        dm.conn(), QStringLiteral("insert into 当前应收应付表 (单位ID,应收款,应付款) values (?,?,?)"),
        {companyId, receivable ? v : 0.0, receivable ? 0.0 : v});
}

void changeAccountBalance(TDM &dm, int accountId, double delta)
{
    if (addToBalance(dm, QStringLiteral("当前帐户表"), QStringLiteral("帐户ID"),
                     QStringLiteral("金额"), accountId, delta))
        return;
    insertBalanceRow(dm.conn(), QStringLiteral("insert into 当前帐户表 (帐户ID,金额) values (?,?)"),
                     {accountId, dm.roundAmount(delta)});
}

PostingRules *paymentPostingRulesFor(BillKindId kind)
{
    static MoneyBillPostingRules payment(false);
    static MoneyBillPostingRules receipt(true);
    switch (kind) {
    case BillKindId::Payment:
        return &payment;
    case BillKindId::Receipt:
        return &receipt;
    default:
        return nullptr;
    }
}

} // namespace varelo
