// varelo-bench: the proof that the books add up over a large set (a ledger of a million rows,
// 20,000 products, 3,000 counterparties, 12 periods) against the bare grouped queries that
// compute the same sums, and its memory peak.
#include "benchsupport.h"
#include "data/connection.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "integrity/integrityservice.h"

#include <QElapsedTimer>

namespace varelo {

namespace {

using namespace varelo::bench;

// Twelve periods of purchase receipts of ten lines each, posted as the audit posts them: one
// ledger row per line, a summary and an opening ledger row per product and period, the current
// stock and the counterparties' payables. Built set-based.
void fill(TDM &dm, int products, int companies, int ledgerRows)
{
    const int periods = 12;
    const int bills = std::max(periods, (ledgerRows - periods * products) / 10);
    const QVariant day = dm.conn().dialect().date(QDate(2026, 1, 15));
    exec(dm, QStringLiteral("insert into 仓库表(仓库名称,排序) values('总仓',1)"));
    exec(dm,
         QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                        "insert into 货品表(货品编号,货品名称,单位,停用,排序) select 'B'||i,"
                        "'货品'||i,'个',0,i from n"),
         {products});
    exec(dm,
         QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                        "insert into 往来单位表(单位代码,单位名称,供应商,排序) select 'G'||i,"
                        "'供应商'||i,1,i from n"),
         {companies});
    exec(dm,
         QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<12) "
                        "insert into 帐套信息表(年度,期间,起始日期) select 2026,i,? from n"),
         {day});
    exec(dm, QStringLiteral("update 企业信息表 set 期初=1,当前年度=2026,当前期间=12"));
    exec(dm,
         QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                        "insert into 采购收货单(单号,日期,操作员ID,年度,期间,仓库ID,往来单位ID,"
                        "业务类型,总金额,审核) select 'CG'||i,?,1,2026,((i-1)%12)+1,"
                        "(select min(ID) from 仓库表),((i-1)%?)+(select min(ID) from 往来单位表 "
                        "where ID<>0),'采购收货',25,1 from n"),
         {bills, day, companies});
    exec(dm,
         QStringLiteral("with recursive k(j) as (select 1 union all select j+1 from k where j<10) "
                        "insert into 采购收货单子表(单号,货品ID,数量,单价,金额,排序) select h.单号,"
                        "((h.ID*10+k.j)%?)+(select min(ID) from 货品表),1,2.5,2.5,k.j from "
                        "采购收货单 h, k"),
         {products});
    exec(dm, QStringLiteral("insert into 库存明细表(年度,期间,主表ID,子表ID,IOFlag,业务类型,单号,"
                            "日期,仓库ID,往来单位ID,操作员ID,货品ID,入库数量,入库单价,入库金额) "
                            "select h.年度,h.期间,h.ID,d.ID,5,'采购收货',h.单号,h.日期,h.仓库ID,"
                            "h.往来单位ID,1,d.货品ID,d.数量,d.单价,d.金额 from 采购收货单子表 d "
                            "join 采购收货单 h on h.单号=d.单号"));
    // Every product has a row in every period: opening = the balance before it.
    exec(dm,
         QStringLiteral(
             "insert into 库存汇总表(年度,期间,仓库ID,货品ID,期初数量,期初金额,入库数量,入库金额,"
             "出库数量,出库金额,结存数量,结存金额) select 2026,x.p,x.w,x.g,x.cq-x.iq,x.ca-x.ia,"
             "x.iq,x.ia,0,0,x.cq,x.ca from (select c.期间 as p,w.ID as w,g.ID as g,"
             "coalesce(m.iq,0) as iq,coalesce(m.ia,0) as ia,sum(coalesce(m.iq,0)) over (partition "
             "by g.ID order by c.期间) as cq,sum(coalesce(m.ia,0)) over (partition by g.ID order "
             "by c.期间) as ca from 货品表 g cross join 帐套信息表 c cross join 仓库表 w left join "
             "(select 期间,货品ID,sum(入库数量) as iq,sum(入库金额) as ia from 库存明细表 group by "
             "期间,货品ID) m on m.期间=c.期间 and m.货品ID=g.ID) x"));
    exec(dm, QStringLiteral("insert into 库存明细表(年度,期间,货品ID,仓库ID,业务类型,结存数量,"
                            "结存金额) select 年度,期间,货品ID,仓库ID,'期初库存',期初数量,期初金额 "
                            "from 库存汇总表"));
    exec(dm, QStringLiteral("insert into 期初库存表(仓库ID,货品ID,数量,成本价,金额,排序) select "
                            "仓库ID,货品ID,0,0,0,货品ID from 库存汇总表 where 期间=1"));
    exec(dm, QStringLiteral("insert into 当前库存表(仓库ID,货品ID,数量,金额) select 仓库ID,货品ID,"
                            "结存数量,结存金额 from 库存汇总表 where 期间=12"));
    exec(dm, QStringLiteral("insert into 当前应收应付表(单位ID,应收款,应付款) select 往来单位ID,0,"
                            "sum(总金额) from 采购收货单 group by 往来单位ID"));
    QSqlQuery(dm.conn().db())
        .exec(QStringLiteral("analyze")); // not a statement the server prepares
}

} // namespace

} // namespace varelo

using namespace varelo;
using namespace varelo::bench;

// Called from main with --only verify (or no --only).
void benchVerify(const ServerInfo &server, bool quick)
{
    const QString be = backendName(server);
    const int products = quick ? 2000 : 20000;
    const int companies = quick ? 300 : 3000;
    const int ledgerRows = quick ? 100000 : 1000000;
    ScratchSet set(server, QStringLiteral("bv"));
    fill(set.dm(), products, companies, ledgerRows);
    Connection &conn = set.dm().conn();
    const qint64 rows =
        sql::scalar(conn, QStringLiteral("select count(*) from 库存明细表"), {}, 0).toLongLong();

    // The same sums, bare: the ledger by summary key and by bill line, the bills' lines, the
    // summary and current stock rows, the counterparties' totals; nothing compared.
    const QList<Statement> bare = {
        {QStringLiteral("select 年度,期间,仓库ID,货品ID,count(*),sum(入库数量),sum(入库金额),"
                        "sum(出库数量),sum(出库金额),sum(结存数量),sum(结存金额) from 库存明细表 "
                        "group by 年度,期间,仓库ID,货品ID"),
         {}},
        {QStringLiteral("select 单号,子表ID,货品ID,count(*),sum(入库数量),sum(入库金额),"
                        "sum(出库数量),sum(出库金额) from 库存明细表 where IOFlag=5 group by 单号,"
                        "子表ID,货品ID"),
         {}},
        {QStringLiteral(
             "select h.单号,d.ID,d.货品ID,d.数量,d.金额 from 采购收货单 h join 采购收货单子表 "
             "d on d.单号=h.单号 where h.审核=1"),
         {}},
        {QStringLiteral("select * from 库存汇总表"), {}},
        {QStringLiteral("select * from 当前库存表"), {}},
        {QStringLiteral("select 往来单位ID,sum(总金额) from 采购收货单 where 审核=1 group by "
                        "往来单位ID"),
         {}},
    };
    QList<double> core, base;
    QStringList steps; // each step's time in the last run, to see where the proof spends it
    qint64 differences = 0;
    double peak = 0;
    for (int round = 0; round < (quick ? 1 : 3); ++round) {
        alternate(
            round,
            [&] {
                QElapsedTimer t;
                t.start();
                for (const Statement &s : bare)
                    readAll(conn, s);
                base << t.nsecsElapsed() / 1e6;
            },
            [&] {
                resetPeak();
                QElapsedTimer t;
                t.start();
                QElapsedTimer step;
                QString caption;
                steps.clear();
                auto progress = [&](int, int, const QString &next) {
                    if (!caption.isEmpty())
                        steps << QStringLiteral("%1 %2ms").arg(caption).arg(step.elapsed());
                    caption = next;
                    caption.remove(QStringLiteral("......"));
                    step.start();
                };
                differences = IntegrityService(set.dm()).run({}, {}, progress).differences;
                core << t.nsecsElapsed() / 1e6;
                peak = std::max(peak, peakMiB());
            });
    }
    if (differences != 0) {
        out() << be << " verify: the generated set does not agree (" << differences << ")"
              << Qt::endl;
        ::exit(2);
    }
    out() << be
          << QStringLiteral(" verify %1 ledger rows, %2 products, %3 counterparties, 12 periods: "
                            "core %4ms baseline %5ms ratio=%6 peak=%7MiB")
                 .arg(rows)
                 .arg(products)
                 .arg(companies)
                 .arg(median(core), 0, 'f', 1)
                 .arg(median(base), 0, 'f', 1)
                 .arg(median(core) / median(base), 0, 'f', 2)
                 .arg(peak, 0, 'f', 1)
          << Qt::endl;
    out() << be << " verify steps: " << steps.join(QStringLiteral(", ")) << Qt::endl;
}
