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

void changeCounterpartyBalance(TDM &dm, int companyId, CounterpartyColumn column, double delta)
{
    Connection &conn = dm.conn();
    QSqlQuery &q =
        sql::exec(conn,
                  QStringLiteral("select 应收款,应付款 from 当前应收应付表 where 单位ID=?") +
                      conn.dialect().forUpdate(),
                  {companyId});
    const bool receivable = column == CounterpartyColumn::Receivable;
    if (q.next()) {
        const double old = q.value(receivable ? 0 : 1).toDouble();
        q.finish();
        sql::execute(conn,
                     receivable
                         ? QStringLiteral("update 当前应收应付表 set 应收款=? where 单位ID=?")
                         : QStringLiteral("update 当前应收应付表 set 应付款=? where 单位ID=?"),
                     {dm.roundAmount(old + delta), companyId});
        return;
    }
    q.finish();
    const double v = dm.roundAmount(delta);
    insertBalanceRow(
        conn, QStringLiteral("insert into 当前应收应付表 (单位ID,应收款,应付款) values (?,?,?)"),
        {companyId, receivable ? v : 0.0, receivable ? 0.0 : v});
}

void changeAccountBalance(TDM &dm, int accountId, double delta)
{
    Connection &conn = dm.conn();
    QSqlQuery &q = sql::exec(conn,
                             QStringLiteral("select 金额 from 当前帐户表 where 帐户ID=?") +
                                 conn.dialect().forUpdate(),
                             {accountId});
    if (q.next()) {
        const double old = q.value(0).toDouble();
        q.finish();
        sql::execute(conn, QStringLiteral("update 当前帐户表 set 金额=? where 帐户ID=?"),
                     {dm.roundAmount(old + delta), accountId});
        return;
    }
    q.finish();
    insertBalanceRow(conn, QStringLiteral("insert into 当前帐户表 (帐户ID,金额) values (?,?)"),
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
