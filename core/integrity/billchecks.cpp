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
    static const QStringList sums = {QStringLiteral("iq"), QStringLiteral("oq"),
                                     QStringLiteral("ia"), QStringLiteral("oa"),
                                     QStringLiteral("sa"), QStringLiteral("ra")};
    for (const BillKind &k : billKinds()) {
        if (!goodsKind(k) || run.cancelled())
            continue;
        const LineRule rule = ruleFor(k);
        const bool typed = !rule.businessType.isEmpty();
        QVariantList v;
        // The lines as the audit posts them and the ledger rows of the kind, grouped together by
        // line (an outer join without the join: one pass over each side).
        auto expectedBranch = [&](const QString &lineId, const QString &product,
                                  const QString &rows, const QStringList &figures,
                                  const QString &from) {
            QStringList c{QStringLiteral("h.单号 as bn"), lineId + QStringLiteral(" as lid"),
                          product + QStringLiteral(" as pid"), QStringLiteral("h.年度 as y"),
                          QStringLiteral("h.期间 as p"), rule.warehouse + QStringLiteral(" as w"),
                          QStringLiteral("1 as ise"), rows + QStringLiteral(" as erows"),
                          QStringLiteral("0 as n")};
            for (int i = 0; i < figures.size(); ++i)
                c << QStringLiteral("%1 as e%2").arg(figures.at(i)).arg(i);
            for (const QString &sum : sums)
                c << QStringLiteral("0.0 as ") + sum;
            if (typed)
                c << rule.businessType + QStringLiteral(" as ebt")
                  << QStringLiteral("null as lbt");
            const QString filter = run.periodFilter(QStringLiteral("h."), &v);
            return QStringLiteral("select %1 from %2 where h.审核=1%3")
                .arg(c.join(QLatin1Char(',')), from, filter);
        };
        QStringList figures;
        for (const Figure &f : rule.figures)
            figures << f.expected;
        // Table names come from the fixed kind table.
        QString source = expectedBranch(
            QStringLiteral("d.ID"), QStringLiteral("d.货品ID"), rule.rows, figures,
            QStringLiteral("%1 h join %2 d on d.单号=h.单号").arg(k.headerTable, k.lineTable));
        if (k.id == BillKindId::Assembly)
            source += QStringLiteral(" union all ") +
                      expectedBranch(QStringLiteral("h.ID"), QStringLiteral("h.货品ID"),
                                     QStringLiteral("1"),
                                     {QStringLiteral("case when h.业务类型='拆卸' then 0 else h.数量 end"),
                                      QStringLiteral("case when h.业务类型='拆卸' then h.数量 else 0 end")},
                                     QStringLiteral("%1 h").arg(k.headerTable));
        QStringList ledger{QStringLiteral("单号"), QStringLiteral("子表ID"), QStringLiteral("货品ID"),
                           QStringLiteral("年度"), QStringLiteral("期间"), QStringLiteral("仓库ID"),
                           QStringLiteral("0"),    QStringLiteral("0"),    QStringLiteral("1")};
        for (int i = 0; i < figures.size(); ++i)
            ledger << QStringLiteral("0.0");
        ledger << QStringLiteral("coalesce(入库数量,0)") << QStringLiteral("coalesce(出库数量,0)")
               << QStringLiteral("coalesce(入库金额,0)") << QStringLiteral("coalesce(出库金额,0)")
               << QStringLiteral("coalesce(销售金额,0)") << QStringLiteral("coalesce(退货金额,0)");
        if (typed)
            ledger << QStringLiteral("null") << QStringLiteral("业务类型");
        v << k.ioFlag;
        const QString lFilter = run.periodFilter(QString(), &v);
        source += QStringLiteral(" union all select %1 from 库存明细表 where IOFlag=? and 单号 is "
                                 "not null%2")
                      .arg(ledger.join(QLatin1Char(',')), lFilter);

        QStringList columns{QStringLiteral("bn"),     QStringLiteral("max(y)"),
                            QStringLiteral("max(p)"), QStringLiteral("max(w)"),
                            QStringLiteral("pid"),    QStringLiteral("sum(erows)"),
                            QStringLiteral("sum(n)")};
        QStringList differs{QStringLiteral("sum(erows)<>sum(n)")};
        for (int i = 0; i < rule.figures.size(); ++i) {
            const QString sum = QString::fromLatin1(rule.figures.at(i).ledger);
            columns << QStringLiteral("sum(e%1)").arg(i) << QStringLiteral("sum(%1)").arg(sum);
            differs << QStringLiteral("abs(sum(%1)-sum(e%2))>?").arg(sum).arg(i);
            v << run.tolerance();
        }
        columns << QStringLiteral("sum(ia)") << QStringLiteral("sum(oa)");
        if (typed)
            differs << QStringLiteral("max(ebt)<>min(lbt) or max(ebt)<>max(lbt)");
        if (rule.balancedAmounts) {
            differs << QStringLiteral("abs(sum(ia)-sum(oa))>?");
            v << run.tolerance();
        }
        const QString statement =
            QStringLiteral("select %1 from (%2) x group by bn,lid,pid having sum(ise)>0 and (%3)")
                .arg(columns.join(QLatin1Char(',')), source,
                     differs.join(QStringLiteral(" or ")));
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
