#include "checkrun.h"

#include "inventory/billkind.h"

#include <cmath>

namespace varelo {

namespace {

const QString kLedger = QStringLiteral("库存明细表");
const QString kTol = QStringLiteral(" cross join (select cast(? as double precision) as tol) t ");

// One figure of a ledger group compared with what the bill's line makes of it.
struct Figure
{
    const char *name;     // caption
    const char *ledger;   // sum over the ledger rows of the line
    QString expected;     // over the header h and the line d
};

// What the audit of one line of a kind posts, as expressions over the header h and the line d.
struct LineRule
{
    QString rows; // number of ledger rows
    QList<Figure> figures;
    QString businessType; // empty: not compared (the kinds that write several texts)
    QString warehouse;    // the header's warehouse column
    bool balancedAmounts = false; // the in-amount equals the out-amount (transfers)
};

LineRule ruleFor(const BillKind &k)
{
    LineRule r;
    r.rows = QStringLiteral("1");
    r.warehouse = QStringLiteral("h.仓库ID");
    const QString qty = QStringLiteral("d.数量");
    const QString zero = QStringLiteral("0");
    auto inbound = [&](const QString &amount) {
        r.figures = {{"入库数量", "iq", qty}, {"出库数量", "oq", zero}};
        if (!amount.isEmpty())
            r.figures.append({"入库金额", "ia", amount});
        r.businessType = QStringLiteral("h.业务类型");
    };
    auto outbound = [&](const QString &amount) {
        r.figures = {{"入库数量", "iq", zero}, {"出库数量", "oq", qty}};
        if (!amount.isEmpty())
            r.figures.append({"出库金额", "oa", amount});
        r.businessType = QStringLiteral("h.业务类型");
    };
    switch (k.id) {
    case BillKindId::StockIn:
    case BillKindId::PurchaseReceipt:
        inbound(QStringLiteral("d.金额"));
        break;
    case BillKindId::StockOut:
    case BillKindId::PurchaseReturn:
        // An emptying issue carries the remaining value, not the line's amount.
        outbound({});
        break;
    case BillKindId::SalesDelivery:
        outbound(QStringLiteral("d.成本金额"));
        r.figures.append({"销售金额", "sa", QStringLiteral("d.金额")});
        break;
    case BillKindId::SalesReturn:
        inbound(QStringLiteral("d.成本金额"));
        r.figures.append({"退货金额", "ra", QStringLiteral("d.金额")});
        break;
    case BillKindId::Transfer:
        r.rows = QStringLiteral("2");
        r.warehouse = QStringLiteral("h.调出仓库ID");
        r.figures = {{"入库数量", "iq", qty}, {"出库数量", "oq", qty}};
        r.balancedAmounts = true;
        break;
    case BillKindId::Assembly:
        r.figures = {{"入库数量", "iq",
                      QStringLiteral("case when h.业务类型='拆卸' then d.数量 else 0 end")},
                     {"出库数量", "oq",
                      QStringLiteral("case when h.业务类型='拆卸' then 0 else d.数量 end")}};
        break;
    case BillKindId::Stocktake:
        // Counted as booked: nothing posted. The book figures are stored on the line at audit.
        r.rows = QStringLiteral("case when d.数量=d.帐面数量 and (case when d.数量=0 then 0 else "
                                "d.金额 end)=d.帐面金额 then 0 else 1 end");
        r.figures = {{"入库数量", "iq",
                      QStringLiteral("case when d.数量>=d.帐面数量 then d.数量-d.帐面数量 else 0 "
                                     "end")},
                     {"出库数量", "oq",
                      QStringLiteral("case when d.数量<d.帐面数量 then d.帐面数量-d.数量 else 0 "
                                     "end")}};
        break;
    default:
        break;
    }
    return r;
}

bool goodsKind(const BillKind &k)
{
    return k.hasLines() && k.hasAudit && k.ioFlag >= 0;
}

IntegrityDifference billDifference(const BillKind &k, const QString &billNo, int year, int period,
                                   const QVariant &w, const QVariant &p, const QString &table,
                                   const QString &what, double expected, double found)
{
    IntegrityDifference d;
    d.area = IntegrityArea::BillLedger;
    d.table = table;
    d.year = year;
    d.period = period;
    d.warehouseId = w;
    d.productId = p;
    d.billNo = billNo;
    d.billTable = k.headerTable;
    d.what = what;
    d.expected = expected;
    d.found = found;
    return d;
}

} // namespace

void checkBillsAgainstLedger(CheckRun &run)
{
    for (const BillKind &k : billKinds()) {
        if (!goodsKind(k) || run.cancelled())
            continue;
        const LineRule rule = ruleFor(k);
        QVariantList v;
        const QString hFilter = run.periodFilter(QStringLiteral("h."), &v);
        QStringList expected{QStringLiteral("h.单号 as bn"), QStringLiteral("h.年度 as y"),
                             QStringLiteral("h.期间 as p"), rule.warehouse + QStringLiteral(" as w"),
                             QStringLiteral("d.ID as lid"), QStringLiteral("d.货品ID as pid"),
                             rule.rows + QStringLiteral(" as erows")};
        QStringList headerProduct; // the assembled (or dismantled) product of the header
        for (int i = 0; i < rule.figures.size(); ++i)
            expected << QStringLiteral("%1 as e%2").arg(rule.figures.at(i).expected).arg(i);
        if (!rule.businessType.isEmpty())
            expected << rule.businessType + QStringLiteral(" as ebt");
        // Table names come from the fixed kind table.
        QString source = QStringLiteral("select %1 from %2 h join %3 d on d.单号=h.单号 where "
                                        "h.审核=1%4")
                             .arg(expected.join(QLatin1Char(',')), k.headerTable, k.lineTable,
                                  hFilter);
        if (k.id == BillKindId::Assembly) {
            run.periodFilter(QStringLiteral("h."), &v);
            source += QStringLiteral(
                          " union all select h.单号,h.年度,h.期间,h.仓库ID,h.ID,h.货品ID,1,"
                          "case when h.业务类型='拆卸' then 0 else h.数量 end,"
                          "case when h.业务类型='拆卸' then h.数量 else 0 end from %1 h where "
                          "h.审核=1%2")
                          .arg(k.headerTable, hFilter);
        }
        v << k.ioFlag;
        const QString lFilter = run.periodFilter(QString(), &v);
        v << run.tolerance();
        QStringList differs{QStringLiteral("coalesce(l.n,0)<>e.erows")};
        QStringList columns{QStringLiteral("e.bn"),  QStringLiteral("e.y"),
                            QStringLiteral("e.p"),   QStringLiteral("e.w"),
                            QStringLiteral("e.pid"), QStringLiteral("e.erows"),
                            QStringLiteral("l.n")};
        for (int i = 0; i < rule.figures.size(); ++i) {
            const QString ledger = QString::fromLatin1(rule.figures.at(i).ledger);
            differs << QStringLiteral("abs(coalesce(l.%1,0)-e.e%2)>t.tol").arg(ledger).arg(i);
            columns << QStringLiteral("e.e%1").arg(i) << QStringLiteral("l.") + ledger;
        }
        if (!rule.businessType.isEmpty())
            differs << QStringLiteral("(l.n is not null and (l.bt1<>e.ebt or l.bt2<>e.ebt))");
        if (rule.balancedAmounts)
            differs << QStringLiteral("abs(coalesce(l.ia,0)-coalesce(l.oa,0))>t.tol");
        columns << QStringLiteral("l.ia") << QStringLiteral("l.oa");
        const QString statement =
            QStringLiteral(
                "select %1 from (%2) e left join (select 单号,子表ID,货品ID,count(*) as n,"
                "sum(coalesce(入库数量,0)) as iq,sum(coalesce(入库金额,0)) as ia,"
                "sum(coalesce(出库数量,0)) as oq,sum(coalesce(出库金额,0)) as oa,"
                "sum(coalesce(销售金额,0)) as sa,sum(coalesce(退货金额,0)) as ra,"
                "min(业务类型) as bt1,max(业务类型) as bt2 from 库存明细表 where IOFlag=?%3 "
                "group by 单号,子表ID,货品ID) l on l.单号=e.bn and l.子表ID=e.lid and "
                "l.货品ID=e.pid")
                .arg(columns.join(QLatin1Char(',')), source, lFilter) +
            kTol + QStringLiteral("where ") + differs.join(QStringLiteral(" or "));
        run.scan(statement, v, [&](const QSqlQuery &r) {
            const QString bn = r.value(0).toString();
            const int y = r.value(1).toInt(), p = r.value(2).toInt();
            const QVariant w = r.value(3), g = r.value(4);
            const double rows = r.value(5).toDouble(), n = r.value(6).toDouble();
            bool reported = false;
            if (rows != n) {
                run.add(billDifference(k, bn, y, p, w, g, kLedger, QStringLiteral("明细行数"),
                                       rows, n));
                reported = true;
            }
            for (int i = 0; i < rule.figures.size(); ++i) {
                const double e = r.value(7 + 2 * i).toDouble();
                const double f = r.value(8 + 2 * i).toDouble();
                if (n != 0 && std::fabs(e - f) > run.tolerance()) {
                    run.add(billDifference(k, bn, y, p, w, g, kLedger,
                                           QString::fromUtf8(rule.figures.at(i).name), e, f));
                    reported = true;
                }
            }
            const int amounts = 7 + 2 * int(rule.figures.size());
            if (rule.balancedAmounts && n != 0 &&
                std::fabs(r.value(amounts).toDouble() - r.value(amounts + 1).toDouble()) >
                    run.tolerance()) {
                run.add(billDifference(k, bn, y, p, w, g, kLedger, QStringLiteral("入库金额"),
                                       r.value(amounts + 1).toDouble(),
                                       r.value(amounts).toDouble()));
                reported = true;
            }
            if (!reported) // only the business type differs
                run.add(billDifference(k, bn, y, p, w, g, kLedger, QStringLiteral("业务类型"), 0,
                                       0));
        });
    }
}

void checkOrphanLedgerRows(CheckRun &run)
{
    auto orphan = [&](const BillKind *k, const QSqlQuery &r) {
        IntegrityDifference d;
        d.area = IntegrityArea::BillLedger;
        d.table = kLedger;
        d.billNo = r.value(0).toString();
        d.year = r.value(1).toInt();
        d.period = r.value(2).toInt();
        d.warehouseId = r.value(3);
        d.productId = r.value(4);
        if (k)
            d.billTable = k->headerTable;
        const int state = r.value(6).toInt(); // 0 no bill, 1 unaudited, 2 no such line
        d.what = state == 0   ? QStringLiteral("无对应单据的明细行")
                 : state == 1 ? QStringLiteral("未审核单据的明细行")
                              : QStringLiteral("无对应单据行的明细行");
        d.expected = 0;
        d.found = r.value(5).toDouble();
        run.add(d);
    };
    for (const BillKind &k : billKinds()) {
        if (!goodsKind(k) || run.cancelled())
            continue;
        QVariantList v{k.ioFlag};
        const QString filter = run.periodFilter(QStringLiteral("l."), &v);
        QString noLine = QStringLiteral("not exists (select 1 from %1 d where d.单号=l.单号 and "
                                        "d.ID=l.子表ID and d.货品ID=l.货品ID)")
                             .arg(k.lineTable);
        if (k.id == BillKindId::Assembly)
            noLine += QStringLiteral(" and not (l.子表ID=h.ID and l.货品ID=h.货品ID)");
        // Table names come from the fixed kind table.
        run.scan(QStringLiteral("select l.单号,l.年度,l.期间,min(l.仓库ID),l.货品ID,count(*),"
                                "case when max(h.ID) is null then 0 when max(h.审核)<>1 then 1 "
                                "else 2 end from 库存明细表 l left join %1 h on h.单号=l.单号 "
                                "where l.IOFlag=? and l.单号 is not null%2 and (h.ID is null or "
                                "h.审核<>1 or (%3)) group by l.单号,l.年度,l.期间,l.子表ID,l.货品ID")
                     .arg(k.headerTable, filter, noLine),
                 v, [&](const QSqlQuery &r) { orphan(&k, r); });
    }
    // Till tickets keep their number in POS单号表 once paid; a suspended one posts nothing.
    QVariantList v;
    const QString filter = run.periodFilter(QStringLiteral("l."), &v);
    run.scan(QStringLiteral("select l.单号,l.年度,l.期间,min(l.仓库ID),l.货品ID,count(*),0 from "
                            "库存明细表 l where l.单号 is not null%1 and (l.IOFlag is null or "
                            "l.IOFlag not between 0 and 10 or (l.IOFlag in (9,10) and (not "
                            "exists (select 1 from POS单号表 n where n.单号=l.单号) or exists "
                            "(select 1 from POS单 s where s.单号=l.单号)))) group by l.单号,"
                            "l.年度,l.期间,l.货品ID")
                 .arg(filter),
             v, [&](const QSqlQuery &r) { orphan(billKindByTable(QStringLiteral("POS单")), r); });
}

void checkBillPeriods(CheckRun &run)
{
    for (const BillKind &k : billKinds()) {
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
                     d.expected = 1;
                     d.found = 0;
                     run.add(d);
                 });
    }
}

void checkBillNumbers(CheckRun &run)
{
    QStringList all;
    for (const BillKind &k : billKinds()) {
        if (run.cancelled())
            return;
        all << QStringLiteral("select 单号,'%1' as 表 from %1").arg(k.headerTable);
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
        if (!k.hasLines() || run.cancelled())
            continue;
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
        QVariantList v{run.tolerance()};
        const QString filter = run.periodFilter(QStringLiteral("h."), &v);
        run.scan(QStringLiteral("select d.单号,h.年度,h.期间,h.仓库ID,d.货品ID,d.数量*d.单价,d.金额 "
                                "from %1 d join %2 h on h.单号=d.单号") .arg(k.lineTable, k.headerTable) +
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
                     d.expected = r.value(5).toDouble();
                     d.found = r.value(6).toDouble();
                     run.add(d);
                 });
    }
}

} // namespace varelo
