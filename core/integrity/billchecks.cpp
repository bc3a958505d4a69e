/*
 * Checks the bill tables of every kind from billKinds(): audited bills must fall in a period of
 * 帐套信息表, bill numbers must be unique within and across header tables, lines must have a header,
 * and priced lines must hold amount = quantity × price. Table names come from each BillKind and
 * are built into the SQL; each hit becomes an IntegrityDifference added to the run. Each kind loop
 * checks for cancellation.
 */
#include "checkrun.h"

#include "inventory/billkind.h"

namespace varelo {

namespace {

const QString kTol = QStringLiteral(" cross join (select cast(? as double precision) as tol) t ");

} // namespace

void checkBillPeriods(CheckRun &run)
{
    for (const BillKind &k : billKinds()) {
        // Only audited bills are checked, so kinds without an audit flag are skipped; on
        // cancellation the loop runs out without scanning.
        if (!k.hasAudit || run.cancelled())
            continue;
        QVariantList v;
        const QString filter = run.periodFilter(QStringLiteral("h."), &v);
        run.scan(QStringLiteral("select h.单号,h.年度,h.期间 from %1 h where h.审核=1%2 and not "
                                "exists (select 1 from 帐套信息表 c where c.年度=h.年度 and "
                                "c.期间=h.期间)")
                     .arg(k.headerTable, filter),
                 v, [&](const QSqlQuery &r) {
                     IntegrityDifference d;
                     d.area = IntegrityArea::BillLedger;
                     d.table = k.headerTable;
                     d.billTable = k.headerTable;
                     d.billNo = r.value(0).toString();
                     d.year = r.value(1).toInt();
                     d.period = r.value(2).toInt();
                     d.what = QStringLiteral("审核期间不在帐套期间内");
                     // Expected 1 and found 0 mark the missing period rather than a measured
                     // figure.
                     d.expected = 1;
                     d.found = 0;
                     run.add(d);
                 });
    }
}

void checkBillNumbers(CheckRun &run)
{
    // Collects one select per header table, each tagging its rows with the table's name, for the
    // cross-table test after the loop.
    QStringList all;
    for (const BillKind &k : billKinds()) {
        if (run.cancelled())
            return;
        all << QStringLiteral("select 单号,'%1' as 表 from %1").arg(k.headerTable);
        // Duplicates inside one table; found is how often the number occurs.
        run.scan(QStringLiteral("select 单号,count(*) from %1 group by 单号 having count(*)>1")
                     .arg(k.headerTable),
                 {}, [&](const QSqlQuery &r) {
                     IntegrityDifference d;
                     d.area = IntegrityArea::BillNumbers;
                     d.table = d.billTable = k.headerTable;
                     d.billNo = r.value(0).toString();
                     d.what = QStringLiteral("单号重复");
                     d.expected = 1;
                     d.found = r.value(1).toDouble();
                     run.add(d);
                 });
    }
    // A number in two header tables: the ledger finds a bill's rows by its number alone.
    run.scan(QStringLiteral("select 单号,min(表),max(表),count(*) from (%1) x group by 单号 having "
                            "count(*)>1 and min(表)<>max(表)")
                 .arg(all.join(QStringLiteral(" union all "))),
             {}, [&](const QSqlQuery &r) {
                 // Only numbers spread over different tables are kept. The lowest and highest
                 // table names are shown, while found counts every occurrence. Example: one row in
                 // each of two tables gives found 2; a number also duplicated within one table is
                 // reported there too.
                 IntegrityDifference d;
                 d.area = IntegrityArea::BillNumbers;
                 d.table = r.value(1).toString() + QLatin1Char('/') + r.value(2).toString();
                 d.billNo = r.value(0).toString();
                 d.what = QStringLiteral("单号重复");
                 d.expected = 1;
                 d.found = r.value(3).toDouble();
                 run.add(d);
             });
}

void checkLines(CheckRun &run)
{
    for (const BillKind &k : billKinds()) {
        // Kinds without a line table are skipped.
        if (!k.hasLines() || run.cancelled())
            continue;
        // Found is the number of lines whose 单号 has no header.
        run.scan(QStringLiteral("select d.单号,count(*) from %1 d where not exists (select 1 from "
                                "%2 h where h.单号=d.单号) group by d.单号")
                     .arg(k.lineTable, k.headerTable),
                 {}, [&](const QSqlQuery &r) {
                     IntegrityDifference d;
                     d.area = IntegrityArea::BillNumbers;
                     d.table = k.lineTable;
                     d.billNo = r.value(0).toString();
                     d.billTable = k.headerTable;
                     d.what = QStringLiteral("无表头的单据行");
                     d.expected = 0;
                     d.found = r.value(1).toDouble();
                     run.add(d);
                 });
        // The purchase and sales lines are priced: amount = quantity × price, within the
        // rounding of the stored places of either.
        const bool priced = k.id == BillKindId::PurchaseReceipt ||
                            k.id == BillKindId::PurchaseReturn ||
                            k.id == BillKindId::SalesDelivery || k.id == BillKindId::SalesReturn;
        if (!priced)
            continue;
        // The tolerance comes first for kTol; the period filter's values follow, since the filter
        // is appended after the where clause.
        QVariantList v{run.tolerance()};
        const QString filter = run.periodFilter(QStringLiteral("h."), &v);
        // The allowed gap grows with the quantity. Example with tolerance 0.01: quantity 3, price
        // 0.3333, amount 1.00 gives a product of 0.9999 and a gap of 0.0001, within 0.01×(1+3) =
        // 0.04.
        run.scan(
            QStringLiteral("select d.单号,h.年度,h.期间,h.仓库ID,d.货品ID,d.数量*d.单价,d.金额 "
                           "from %1 d join %2 h on h.单号=d.单号")
                    .arg(k.lineTable, k.headerTable) +
                kTol +
                QStringLiteral("where abs(coalesce(d.金额,0)-coalesce(d.数量,0)*coalesce(d.单价,"
                               "0))>t.tol*(1+abs(coalesce(d.数量,0)))") +
                filter,
            v, [&](const QSqlQuery &r) {
                IntegrityDifference d;
                d.area = IntegrityArea::BillNumbers;
                d.table = k.lineTable;
                d.billNo = r.value(0).toString();
                d.billTable = k.headerTable;
                d.year = r.value(1).toInt();
                d.period = r.value(2).toInt();
                d.warehouseId = r.value(3);
                d.productId = r.value(4);
                d.what = QStringLiteral("金额(数量×单价)");
                // d.数量*d.单价 has no coalesce here, so a NULL quantity or price reads as an expected
                // 0.
                d.expected = r.value(5).toDouble();
                d.found = r.value(6).toDouble();
                run.add(d);
            });
    }
}

} // namespace varelo
