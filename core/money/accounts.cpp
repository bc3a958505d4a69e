/*
 * Describes the account dictionary and keeps the opening balances of accounts (当前帐户表) and
 * counterparties (当前应收应付表). Each write runs in runTransaction: a Refusal or a failing statement
 * inside the lambda becomes the Result returned, under the message 保存出现错误!. Saving a balance first
 * refuses once opening setup is done or when a figure is negative or not a valid number, then
 * makes sure the balance row exists, then updates it. The readers query the views and report
 * found=false when the row is missing.
 */
#include "accounts.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "masterdata/dictionaries.h"
#include "util/booknumber.h"

namespace varelo {

const DictionaryDescriptor &accountDescriptor()
{
    // The descriptor is built once by a lambda called straight away, and every call returns that
    // same static object.
    static const DictionaryDescriptor d = [] {
        DictionaryDescriptor d;
        d.key = QStringLiteral("Account");
        d.table = QStringLiteral("帐户表");
        d.listSource = QStringLiteral("view帐户表");
        d.title = QStringLiteral("帐户");
        d.pickColumn = QStringLiteral("帐户名称");
        const QString typeColumn = QStringLiteral("帐户类型");
        const QString bank = QStringLiteral("银行");
        DictionaryField type =
            choiceField(typeColumn, QStringLiteral("帐户类型："), QStringLiteral("rgType"),
                        {QStringLiteral("现金"), bank});
        // The stored values stay 现金 and 银行. The captions only change the text shown for the two
        // options.
        type.choiceCaptions = {QStringLiteral("现金帐户"), QStringLiteral("银行帐户")};
        type.defaultChoice = 1;
        DictionaryField bankName =
            textField(QStringLiteral("开户银行"), QStringLiteral("开户银行："),
                      QStringLiteral("edtBank"), 100, QStringLiteral("开户银行不能为空!"));
        // The bank name and account number are required only while the type column holds 银行, so a
        // cash account can leave both empty.
        bankName.requiredIfColumn = typeColumn;
        bankName.requiredIfValue = bank;
        DictionaryField number =
            textField(QStringLiteral("银行帐号"), QStringLiteral("银行帐号："),
                      QStringLiteral("edtAccount"), 50, QStringLiteral("银行帐号不能为空!"));
        number.requiredIfColumn = typeColumn;
        number.requiredIfValue = bank;
        d.fields = {
            textField(QStringLiteral("帐户代码"), QStringLiteral("帐户代码："),
                      QStringLiteral("edtNumber"), 50),
            textField(QStringLiteral("帐户名称"), QStringLiteral("帐户名称："),
                      QStringLiteral("edtName"), 100, QStringLiteral("请输入帐户名称")),
            type,
            bankName,
            number,
            keyField(QStringLiteral("币种ID"), QStringLiteral("币种："),
                     QStringLiteral("edtMoneyType"), QStringLiteral("币种表"),
                     QStringLiteral("币种"), QStringLiteral("币种"),
                     QStringLiteral("无此货币类型,请重新输入!"), DictionaryField::OnMiss::Select,
                     QStringLiteral("请选择币种!")),
        };
        // The columns checked first, in this order: account name, currency, bank name, account
        // number.
        d.checkOrder = {QStringLiteral("帐户名称"), QStringLiteral("币种ID"),
                        QStringLiteral("开户银行"), QStringLiteral("银行帐号")};
        // A zero balance row does not hold the account back (and stays behind).
        d.references = {
            {QStringLiteral("帐户收支明细表"), QStringLiteral("帐户ID")},
            {QStringLiteral("当前帐户表"), QStringLiteral("帐户ID"), QStringLiteral("金额<>0")}};
        d.focusAfterAdd = QStringLiteral("edtNumber");
        d.exportButton = true;
        d.filterButton = true;
        d.batchOp = QStringLiteral("account");
        return d;
    }();
    return d;
}

namespace {

const QString kLocked = QStringLiteral("期初设置已完成，不能修改期初余额！");
const QString kNegative = QStringLiteral("期初余额不能为负数！");

void insertIfMissing(TDM &dm, const QString &exists, const QString &insert, int id)
{
    // A check followed by an insert. The caller's transaction holds the two together, and the same
    // id is bound to both statements.
    if (!sql::exists(dm.conn(), exists, {id}))
        sql::execute(dm.conn(), insert, {id});
}

void ensureAccountRow(TDM &dm, int accountId)
{
    insertIfMissing(dm, QStringLiteral("select 1 from 当前帐户表 where 帐户ID=?"),
                    QStringLiteral("insert into 当前帐户表 (帐户ID,金额) values(?,0)"), accountId);
}

void ensureCounterpartyRow(TDM &dm, int counterpartyId)
{
    insertIfMissing(
        dm, QStringLiteral("select 1 from 当前应收应付表 where 单位ID=?"),
        QStringLiteral("insert into 当前应收应付表 (单位ID,应收款,应付款) values(?,0,0)"),
        counterpartyId);
}

} // namespace

Result ensureAccountBalanceRow(TDM &dm, int accountId)
{
    // The row is ensured in a transaction of its own, so the call can be made on its own and still
    // gets a Result.
    return runTransaction(
        dm.conn(), [&] { ensureAccountRow(dm, accountId); }, QStringLiteral("保存出现错误!"));
}

Result ensureCounterpartyBalanceRow(TDM &dm, int counterpartyId)
{
    return runTransaction(
        dm.conn(), [&] { ensureCounterpartyRow(dm, counterpartyId); },
        QStringLiteral("保存出现错误!"));
}

AccountBalance accountBalance(TDM &dm, int accountId)
{
    // If there is no view row, found stays false and the other members keep their defaults.
    AccountBalance b;
    QSqlQuery q = sql::select(dm.conn(),
                              QStringLiteral("select 帐户,金额 from view当前帐户表 where 帐户ID=?"),
                              {accountId});
    if (q.next()) {
        b.found = true;
        b.account = q.value(0).toString();
        b.amount = q.value(1).toDouble();
    }
    return b;
}

CounterpartyBalance counterpartyBalance(TDM &dm, int counterpartyId)
{
    CounterpartyBalance b;
    QSqlQuery q = sql::select(
        dm.conn(),
        QStringLiteral("select 往来单位,应收款,应付款 from view当前应收应付表 where 单位ID=?"),
        {counterpartyId});
    if (q.next()) {
        b.found = true;
        b.counterparty = q.value(0).toString();
        b.receivable = q.value(1).toDouble();
        b.payable = q.value(2).toDouble();
    }
    return b;
}

Result saveAccountBalance(TDM &dm, int accountId, double amount)
{
    return runTransaction(
        dm.conn(),
        [&] {
            // The lock is checked first, so after opening setup is done this message is given even
            // for an invalid amount.
            if (dm.isOpeningDone())
                throw Refusal(kLocked);
            // The value is checked as a book number before its sign, so a value that is not a
            // valid book number is refused before it is compared with 0.
            requireBookNumber(amount, QStringLiteral("金额"));
            if (amount < 0)
                throw Refusal(kNegative);
            // The account must exist before a balance row is created, so no balance row is made
            // for an unknown ID.
            if (!sql::exists(dm.conn(), QStringLiteral("select 1 from 帐户表 where ID=?"),
                             {accountId}))
                throw Refusal(QStringLiteral("无此帐户请检查输入！"));
            // The update below needs the row to exist; an account that never had a balance row
            // would otherwise be left unchanged with no error.
            ensureAccountRow(dm, accountId);
            sql::execute(dm.conn(), QStringLiteral("update 当前帐户表 set 金额=? where 帐户ID=?"),
                         {dm.roundAmount(amount), accountId});
        },
        QStringLiteral("保存出现错误!"));
}

Result saveCounterpartyBalance(TDM &dm, int counterpartyId, double receivable, double payable)
{
    return runTransaction(
        dm.conn(),
        [&] {
            if (dm.isOpeningDone())
                throw Refusal(kLocked);
            requireBookNumber(receivable, QStringLiteral("应收款"));
            requireBookNumber(payable, QStringLiteral("应付款"));
            // One negative figure refuses the whole save, so neither value is written.
            if (receivable < 0 || payable < 0)
                throw Refusal(kNegative);
            if (!sql::exists(dm.conn(), QStringLiteral("select 1 from 往来单位表 where ID=?"),
                             {counterpartyId}))
                throw Refusal(QStringLiteral("无此往来单位请检查输入！"));
            // As with accounts, the row is made first so the update has a row to change. Both
            // figures are rounded before they are stored.
            ensureCounterpartyRow(dm, counterpartyId);
            sql::execute(
                dm.conn(),
                QStringLiteral("update 当前应收应付表 set 应收款=?,应付款=? where 单位ID=?"),
                {dm.roundAmount(receivable), dm.roundAmount(payable), counterpartyId});
        },
        QStringLiteral("保存出现错误!"));
}

} // namespace varelo
