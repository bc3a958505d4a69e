/*
 * Turns integrity differences into text and JSON: area captions, the period as year-month, the
 * subject as code and name, and numbers printed without trailing zeros. line() builds the one-line
 * text and toJson() the object form, and both leave out references that are null or empty.
 * countsText() joins the report's row counts. integrityLedgerQuery() builds a parameterized select
 * of the ledger rows behind a difference. It reads the money ledger when the difference concerns
 * an account or counterparty and no product, and the stock ledger otherwise.
 */
#include "integrity.h"

#include <QRegularExpression>
#include <QStringList>

namespace varelo {

QString integrityAreaName(IntegrityArea area)
{
    // Each enumerator has a caption; a value outside the enum falls through to the empty string
    // after the switch.
    switch (area) {
    case IntegrityArea::Summary:
        return QStringLiteral("库存汇总");
    case IntegrityArea::LedgerSummary:
        return QStringLiteral("明细与汇总");
    case IntegrityArea::CurrentStock:
        return QStringLiteral("当前库存");
    case IntegrityArea::BillLedger:
        return QStringLiteral("单据与明细");
    case IntegrityArea::Balances:
        return QStringLiteral("往来与帐户余额");
    case IntegrityArea::BillNumbers:
        return QStringLiteral("单号与单据行");
    case IntegrityArea::OpeningStock:
        return QStringLiteral("期初库存");
    }
    return {};
}

bool IntegrityDifference::repairable() const
{
    // Only these derived tables qualify; a difference in any bill or ledger table is not
    // repairable.
    static const QStringList derived = {QStringLiteral("库存汇总表"), QStringLiteral("当前库存表"),
                                        QStringLiteral("当前应收应付表"),
                                        QStringLiteral("当前帐户表")};
    return derived.contains(table);
}

QString IntegrityDifference::periodText() const
{
    if (year == 0)
        return {};
    // The period is zero-padded to two digits, so year 2009, period 5 gives 2009-05.
    return QStringLiteral("%1-%2").arg(year).arg(period, 2, 10, QLatin1Char('0'));
}

namespace {

QString codeAndName(const QString &code, const QString &name)
{
    // The code is dropped when it is empty or equal to the name, so the same text is not printed
    // twice.
    if (code.isEmpty() || code == name)
        return name;
    return code + QLatin1Char(' ') + name;
}

QString number(double v)
{
    // Six fixed decimals are printed, then the trailing zeros and a bare point are stripped: 1.5
    // becomes 1.500000, then 1.5; 3 becomes 3.000000, then 3.
    return QString::number(v, 'f', 6).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

QString IntegrityDifference::subject() const
{
    // Product comes before counterparty, then account, so a difference carrying several IDs names
    // only the first of these.
    if (!productId.isNull())
        return codeAndName(productCode, productName);
    if (!counterpartyId.isNull())
        return codeAndName(counterpartyCode, counterpartyName);
    if (!accountId.isNull())
        return codeAndName(accountCode, accountName);
    return {};
}

QString IntegrityDifference::line() const
{
    QStringList parts{integrityAreaName(area), table};
    if (year != 0)
        parts << QStringLiteral("期间 ") + periodText();
    if (!warehouseId.isNull())
        parts << QStringLiteral("仓库 ") + warehouse;
    // The same precedence as subject() applies here, so the label always matches the reference
    // that subject() names.
    if (!productId.isNull())
        parts << QStringLiteral("货品 ") + subject();
    else if (!counterpartyId.isNull())
        parts << QStringLiteral("往来单位 ") + subject();
    else if (!accountId.isNull())
        parts << QStringLiteral("帐户 ") + subject();
    if (!billNo.isEmpty())
        parts << QStringLiteral("单号 ") + billNo;
    // The difference is found minus expected, so a shortfall shows as negative: expected 10 and
    // found 7.5 give 差额 -2.5.
    parts << what
          << QStringLiteral("应为 %1 实为 %2 差额 %3")
                 .arg(number(expected), number(found), number(difference()));
    return parts.join(QStringLiteral("  "));
}

QJsonObject IntegrityDifference::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("area"), integrityAreaName(area));
    o.insert(QStringLiteral("table"), table);
    if (year != 0)
        o.insert(QStringLiteral("period"), periodText());
    o.insert(QStringLiteral("what"), what);
    if (!warehouseId.isNull())
        o.insert(QStringLiteral("warehouse"), warehouse);
    // Each named reference becomes a nested object with code and name, so products, counterparties
    // and accounts share one shape.
    auto named = [&o](const char *key, const QString &code, const QString &name) {
        o.insert(QLatin1String(key), QJsonObject{{QStringLiteral("code"), code},
                                                 {QStringLiteral("name"), name}});
    };
    // Unlike line(), this writes every reference that is set, not just the first.
    if (!productId.isNull())
        named("product", productCode, productName);
    if (!counterpartyId.isNull())
        named("counterparty", counterpartyCode, counterpartyName);
    if (!accountId.isNull())
        named("account", accountCode, accountName);
    if (!billNo.isEmpty())
        o.insert(QStringLiteral("bill"), billNo);
    if (!billTable.isEmpty())
        o.insert(QStringLiteral("billTable"), billTable);
    o.insert(QStringLiteral("expected"), expected);
    o.insert(QStringLiteral("found"), found);
    o.insert(QStringLiteral("difference"), difference());
    return o;
}

QString IntegrityReport::countsText() const
{
    QStringList parts;
    // Counts keep the order in which the checks added them; an empty list yields an empty string.
    for (const auto &[what, n] : counts)
        parts << QStringLiteral("%1 %2 行").arg(what).arg(n);
    return parts.join(QStringLiteral("，"));
}

} // namespace varelo

namespace varelo {

QString integrityLedgerQuery(const IntegrityDifference &d, QVariantList *values)
{
    QString where;
    // The first condition opens the where clause and each later one adds an "and"; each value is
    // appended in the same order as its placeholder.
    auto add = [&](const char *column, const QVariant &v) {
        where += (where.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) +
                 QString::fromUtf8(column) + QStringLiteral("=?");
        *values << v;
    };
    // Money rows are chosen only when no product is set and an account or counterparty is.
    const bool money = d.productId.isNull() && (!d.accountId.isNull() || !d.counterpartyId.isNull());
    // A bill number narrows either ledger to that bill's rows.
    if (!d.billNo.isEmpty())
        add("单号", d.billNo);
    if (money) {
        if (!d.accountId.isNull())
            add("帐户ID", d.accountId);
        if (!d.counterpartyId.isNull())
            add("往来单位ID", d.counterpartyId);
        return QStringLiteral("select 单号,日期,年度,期间,收支,收支类型,收入金额,支出金额,帐户ID,"
                              "往来单位ID from 帐户收支明细表") +
               where + QStringLiteral(" order by ID");
    }
    // Without a bill number, a stock query needs both a warehouse and a product, or nothing is
    // returned; a period is added only when the difference has one.
    if (d.billNo.isEmpty()) {
        if (d.warehouseId.isNull() || d.productId.isNull())
            return {};
        add("仓库ID", d.warehouseId);
        add("货品ID", d.productId);
        if (d.year != 0) {
            add("年度", d.year);
            add("期间", d.period);
        }
    }
    return QStringLiteral("select 年度,期间,单号,日期,IOFlag,业务类型,仓库ID,货品ID,入库数量,入库金额,"
                          "出库数量,出库金额,结存数量,结存金额 from 库存明细表") +
           where + QStringLiteral(" order by ID");
}

} // namespace varelo
