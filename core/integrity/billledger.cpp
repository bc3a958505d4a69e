#include "checkrun.h"

#include "data/connection.h"
#include "data/rowscan.h"
#include "data/sql.h"
#include "inventory/billkind.h"

#include <QHash>

#include <cmath>
#include <limits>
#include <tuple>

// Audited bills against the ledger rows they posted, and ledger rows no bill explains.
namespace varelo {

namespace {

const QString kLedger = QStringLiteral("库存明细表");

// One figure of a ledger group compared with what the bill's line makes of it.
struct Figure
{
    const char *name;   // caption
    const char *ledger; // sum over the ledger rows of the line
    QString expected;   // over the header h and the line d
};

// What the audit of one line of a kind posts, as expressions over the header h and the line d.
struct LineRule
{
    QString rows; // number of ledger rows
    QList<Figure> figures;
    QString businessType;         // empty: not compared (the kinds that write several texts)
    QString warehouse;            // the header's warehouse column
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

namespace {

const QStringList kSums = {QStringLiteral("iq"), QStringLiteral("oq"), QStringLiteral("ia"),
                           QStringLiteral("oa"), QStringLiteral("sa"), QStringLiteral("ra")};
constexpr int kMaxFigures = 4;

// One line of a bill (number, line, product) beside the ledger rows of its kind that point to
// it. No line: the rows belong to no audited bill line.
struct LineGroup
{
    QString billNo;
    int year = 0, period = 0;
    QVariant warehouse, product;
    qint64 lines = 0;
    double expectedRows = 0, ledgerRows = 0;
    double expected[kMaxFigures] = {}, found[kMaxFigures] = {};
    double inAmount = 0, outAmount = 0;
    bool typeDiffers = false;
};

// Bill number, year, period, warehouse and product from the first five columns.
LineGroup lineGroupAt(const QSqlQuery &r)
{
    LineGroup g;
    g.billNo = r.value(0).toString();
    g.year = r.value(1).toInt();
    g.period = r.value(2).toInt();
    g.warehouse = r.value(3);
    g.product = r.value(4);
    return g;
}

void reportOrphan(CheckRun &run, const BillKind *k, const LineGroup &g)
{
    IntegrityDifference d;
    d.area = IntegrityArea::BillLedger;
    d.table = kLedger;
    d.billNo = g.billNo;
    d.year = g.year;
    d.period = g.period;
    d.warehouseId = g.warehouse;
    d.productId = g.product;
    int state = 0; // 0 no bill, 1 unaudited, 2 no such line
    if (k)
        d.billTable = k->headerTable;
    if (k && k->hasAudit) {
        // Table names come from the fixed kind table.
        const QVariant audited = sql::scalar(
            run.conn(), QStringLiteral("select max(审核) from %1 where 单号=?").arg(k->headerTable),
            {g.billNo});
        state = audited.isNull() ? 0 : audited.toInt() != 1 ? 1 : 2;
    }
    d.what = state == 0   ? QStringLiteral("无对应单据的明细行")
             : state == 1 ? QStringLiteral("未审核单据的明细行")
                          : QStringLiteral("无对应单据行的明细行");
    d.expected = 0;
    d.found = g.ledgerRows;
    run.add(d);
}

// Called for the groups that differ.
void reportLineGroup(CheckRun &run, const BillKind &k, const LineRule &rule, const LineGroup &g)
{
    if (g.lines == 0) {
        reportOrphan(run, &k, g);
        return;
    }
    const double n = g.ledgerRows;
    auto add = [&](const QString &what, double e, double f) {
        run.add(billDifference(k, g.billNo, g.year, g.period, g.warehouse, g.product, kLedger, what,
                               e, f));
    };
    bool reported = false;
    if (g.expectedRows != n) {
        add(QStringLiteral("明细行数"), g.expectedRows, n);
        reported = true;
    }
    for (int i = 0; i < rule.figures.size(); ++i) {
        if (n != 0 && std::fabs(g.expected[i] - g.found[i]) > run.tolerance()) {
            add(QString::fromUtf8(rule.figures.at(i).name), g.expected[i], g.found[i]);
            reported = true;
        }
    }
    if (rule.balancedAmounts && n != 0 && std::fabs(g.inAmount - g.outAmount) > run.tolerance()) {
        add(QStringLiteral("入库金额"), g.outAmount, g.inAmount);
        reported = true;
    }
    if (!reported && g.typeDiffers)
        add(QStringLiteral("业务类型"), 0, 0);
}

// One line to look at again: bill number, line ID, product ID.
struct OneLine
{
    QString billNo;
    QVariant line, product;
};

// A key may hold a NULL ID: compared null-safe.
QString oneLineFilter(CheckRun &run, const OneLine *only, const QString &bill, const QString &line,
                      const QString &product, QVariantList *v)
{
    if (!only)
        return {};
    *v << only->billNo << only->line << only->product;
    const QString same = run.conn().dialect().isSqlite() ? QStringLiteral("is")
                                                         : QStringLiteral("is not distinct from");
    return QStringLiteral(" and %1=? and %2 %4 ? and %3 %4 ?").arg(bill, line, product, same);
}

QString expectedLines(CheckRun &run, const BillKind &k, const LineRule &rule, QVariantList *v,
                      const OneLine *only = nullptr)
{
    auto branch = [&](const QString &lineId, const QString &product, const QString &rows,
                      const QStringList &figures, const QString &from) {
        QStringList c{QStringLiteral("h.单号 as bn"),
                      lineId + QStringLiteral(" as lid"),
                      product + QStringLiteral(" as pid"),
                      QStringLiteral("h.年度 as y"),
                      QStringLiteral("h.期间 as p"),
                      rule.warehouse + QStringLiteral(" as w"),
                      QStringLiteral("1 as ise"),
                      rows + QStringLiteral(" as erows"),
                      QStringLiteral("0 as n")};
        for (int i = 0; i < figures.size(); ++i)
            c << QStringLiteral("%1 as e%2").arg(figures.at(i)).arg(i);
        for (const QString &sum : kSums)
            c << QStringLiteral("0.0 as ") + sum;
        if (!rule.businessType.isEmpty())
            c << rule.businessType + QStringLiteral(" as ebt") << QStringLiteral("null as lbt");
        QString filter = run.periodFilter(QStringLiteral("h."), v);
        filter += oneLineFilter(run, only, QStringLiteral("h.单号"), lineId, product, v);
        return QStringLiteral("select %1 from %2 where h.审核=1%3")
            .arg(c.join(QLatin1Char(',')), from, filter);
    };
    QStringList figures;
    for (const Figure &f : rule.figures)
        figures << f.expected;
    // Table names come from the fixed kind table.
    QString source =
        branch(QStringLiteral("d.ID"), QStringLiteral("d.货品ID"), rule.rows, figures,
               QStringLiteral("%1 h join %2 d on d.单号=h.单号").arg(k.headerTable, k.lineTable));
    if (k.id == BillKindId::Assembly)
        source += QStringLiteral(" union all ") +
                  branch(QStringLiteral("h.ID"), QStringLiteral("h.货品ID"), QStringLiteral("1"),
                         {QStringLiteral("case when h.业务类型='拆卸' then 0 else h.数量 end"),
                          QStringLiteral("case when h.业务类型='拆卸' then h.数量 else 0 end")},
                         QStringLiteral("%1 h").arg(k.headerTable));
    return source;
}

// The engine groups the lines and the ledger rows of the kind together by line (an outer join
// without the join: one pass over each side) and hands over the groups that differ; `only`
// narrows both sides to one line.
void billsAgainstLedgerInEngine(CheckRun &run, const BillKind &k, const LineRule &rule,
                                const OneLine *only = nullptr)
{
    const bool typed = !rule.businessType.isEmpty();
    QVariantList v;
    QString source = expectedLines(run, k, rule, &v, only);
    QStringList ledger{QStringLiteral("单号"), QStringLiteral("子表ID"), QStringLiteral("货品ID"),
                       QStringLiteral("年度"), QStringLiteral("期间"),   QStringLiteral("仓库ID"),
                       QStringLiteral("0"),    QStringLiteral("0"),      QStringLiteral("1")};
    for (int i = 0; i < rule.figures.size(); ++i)
        ledger << QStringLiteral("0.0");
    ledger << QStringLiteral("coalesce(入库数量,0)") << QStringLiteral("coalesce(出库数量,0)")
           << QStringLiteral("coalesce(入库金额,0)") << QStringLiteral("coalesce(出库金额,0)")
           << QStringLiteral("coalesce(销售金额,0)") << QStringLiteral("coalesce(退货金额,0)");
    if (typed)
        ledger << QStringLiteral("null") << QStringLiteral("业务类型");
    v << k.ioFlag;
    QString lFilter = run.periodFilter(QString(), &v);
    lFilter += oneLineFilter(run, only, QStringLiteral("单号"), QStringLiteral("子表ID"),
                             QStringLiteral("货品ID"), &v);
    source += QStringLiteral(" union all select %1 from 库存明细表 where IOFlag=? and 单号 is "
                             "not null%2")
                  .arg(ledger.join(QLatin1Char(',')), lFilter);

    QStringList columns{QStringLiteral("bn"),
                        QStringLiteral("max(y)"),
                        QStringLiteral("max(p)"),
                        QStringLiteral("max(w)"),
                        QStringLiteral("pid"),
                        QStringLiteral("sum(erows)"),
                        QStringLiteral("sum(n)"),
                        QStringLiteral("sum(ise)"),
                        QStringLiteral("sum(ia)"),
                        QStringLiteral("sum(oa)"),
                        typed ? QStringLiteral("case when max(ebt)<>min(lbt) or "
                                               "max(ebt)<>max(lbt) then 1 else 0 end")
                              : QStringLiteral("0")};
    QStringList differs{QStringLiteral("sum(ise)=0"), QStringLiteral("sum(erows)<>sum(n)")};
    for (int i = 0; i < rule.figures.size(); ++i) {
        const QString sum = QString::fromLatin1(rule.figures.at(i).ledger);
        columns << QStringLiteral("sum(e%1)").arg(i) << QStringLiteral("sum(%1)").arg(sum);
        differs << QStringLiteral("abs(sum(%1)-sum(e%2))>?").arg(sum).arg(i);
        v << run.tolerance();
    }
    if (typed)
        differs << QStringLiteral("max(ebt)<>min(lbt) or max(ebt)<>max(lbt)");
    if (rule.balancedAmounts) {
        differs << QStringLiteral("abs(sum(ia)-sum(oa))>?");
        v << run.tolerance();
    }
    const QString statement =
        QStringLiteral("select %1 from (%2) x group by bn,lid,pid having %3")
            .arg(columns.join(QLatin1Char(',')), source, differs.join(QStringLiteral(" or ")));
    run.scan(statement, v, [&](const QSqlQuery &r) {
        LineGroup g = lineGroupAt(r);
        g.expectedRows = r.value(5).toDouble();
        g.ledgerRows = r.value(6).toDouble();
        g.lines = r.value(7).toLongLong();
        g.inAmount = r.value(8).toDouble();
        g.outAmount = r.value(9).toDouble();
        g.typeDiffers = r.value(10).toInt() != 0;
        for (int i = 0; i < rule.figures.size(); ++i) {
            g.expected[i] = r.value(11 + 2 * i).toDouble();
            g.found[i] = r.value(12 + 2 * i).toDouble();
        }
        reportLineGroup(run, k, rule, g);
    });
}

struct LineKey
{
    int bill = 0;
    qint64 line = 0, product = 0;
    bool operator==(const LineKey &o) const
    {
        return bill == o.bill && line == o.line && product == o.product;
    }
};

size_t qHash(const LineKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.bill, k.line, k.product);
}

// What the program keeps per line: only enough to tell whether the line differs (the engine
// then words the difference); one per line of the kind, so kept small.
struct LineSums
{
    int lines = 0, expectedRows = 0, ledgerRows = 0;
    qint16 expectedType = -1, ledgerType = -1; // interned business types, -1 none
    bool mixedTypes = false;
    double differences[kMaxFigures] = {}; // expected − found
    double unbalanced = 0;                // in-amount − out-amount

    bool differs(const LineRule &rule, double tolerance) const
    {
        if (lines == 0 || expectedRows != ledgerRows)
            return true;
        if (expectedType >= 0 && ledgerType >= 0 && (mixedTypes || expectedType != ledgerType))
            return true;
        for (int i = 0; i < rule.figures.size(); ++i) {
            if (std::fabs(differences[i]) > tolerance)
                return true;
        }
        return rule.balancedAmounts && std::fabs(unbalanced) > tolerance;
    }
};

// Texts that repeat over many rows, kept once and named by a number.
class Interned
{
public:
    int id(const QByteArray &text)
    {
        const auto it = m_ids.constFind(text);
        if (it != m_ids.cend())
            return *it;
        const QByteArray copy(text.constData(), text.size()); // the scan's bytes are transient
        m_texts.append(copy);
        m_ids.insert(copy, int(m_texts.size() - 1));
        return int(m_texts.size() - 1);
    }
    const QByteArray &text(int id) const { return m_texts.at(id); }

private:
    QHash<QByteArray, int> m_ids;
    QList<QByteArray> m_texts;
};

// Sums the lines whose ID lies in [from, to) (an open end: NULL) and the ledger rows that point
// to them; adds the lines that differ to `differing`. False when there are too many to look at
// alone.
bool sumLinesInProgram(CheckRun &run, const BillKind &k, const LineRule &rule, bool scanLedger,
                       const QVariant &from, const QVariant &to, QList<OneLine> *differing)
{
    const bool typed = !rule.businessType.isEmpty();
    Interned bills, types;
    QHash<LineKey, LineSums> groups;
    auto group = [&](const RowScan &r) -> LineSums & {
        return groups[LineKey{bills.id(r.utf8(0)), idAt(r, 1), idAt(r, 2)}];
    };
    // A NULL line ID falls in the first pass.
    auto range = [&](const QString &line, QVariantList *v) {
        QString c;
        if (!from.isNull()) {
            c += QStringLiteral(" and %1>=?").arg(line);
            *v << from;
        }
        if (!to.isNull()) {
            c += from.isNull() ? QStringLiteral(" and (%1<? or %1 is null)").arg(line)
                               : QStringLiteral(" and %1<?").arg(line);
            *v << to;
        }
        return c;
    };
    // The ledger's columns in the order of the sums the figures name.
    int sumColumn[kMaxFigures] = {};
    for (int i = 0; i < rule.figures.size(); ++i)
        sumColumn[i] = 3 + int(kSums.indexOf(QString::fromLatin1(rule.figures.at(i).ledger)));
    QVariantList v{k.ioFlag};
    QString lFilter = run.periodFilter(QString(), &v);
    lFilter += range(QStringLiteral("子表ID"), &v);
    const QString ioFlag = scanLedger ? run.conn().dialect().withoutIndex(QStringLiteral("IOFlag"))
                                      : QStringLiteral("IOFlag");
    run.read(
        QStringLiteral("select 单号,子表ID,货品ID,入库数量,出库数量,入库金额,出库金额,销售金额,"
                       "退货金额,业务类型 from 库存明细表 where %1=? and 单号 is not null%2")
            .arg(ioFlag, lFilter),
        v, [&](const RowScan &r) {
            LineSums &s = group(r);
            ++s.ledgerRows;
            for (int i = 0; i < rule.figures.size(); ++i)
                s.differences[i] -= r.number(sumColumn[i]);
            s.unbalanced += r.number(5) - r.number(6);
            if (typed && !r.isNull(9)) {
                const qint16 t = qint16(types.id(r.utf8(9)));
                if (s.ledgerType < 0)
                    s.ledgerType = t;
                else if (s.ledgerType != t)
                    s.mixedTypes = true;
            }
        });
    QVariantList ev;
    const QString expected =
        QStringLiteral("select * from (%1) x where 1=1%2")
            .arg(expectedLines(run, k, rule, &ev), range(QStringLiteral("lid"), &ev));
    const int typeColumn = 9 + int(rule.figures.size()) + int(kSums.size());
    run.read(expected, ev, [&](const RowScan &r) {
        LineSums &s = group(r);
        ++s.lines;
        s.expectedRows += int(r.integer(7));
        for (int i = 0; i < rule.figures.size(); ++i)
            s.differences[i] += r.number(9 + i);
        if (typed && !r.isNull(typeColumn))
            s.expectedType = qint16(types.id(r.utf8(typeColumn)));
    });
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (!it->differs(rule, run.tolerance()))
            continue;
        if (differing->size() >= run.options().linesLookedAtAlone)
            return false;
        differing->append({QString::fromUtf8(bills.text(it.key().bill)), idValue(it.key().line),
                           idValue(it.key().product)});
    }
    return true;
}

// The embedded engine sorts both sides to group them, several times slower than reading each
// side once and summing by line in a hash here, in passes over ranges of line IDs.
bool findLinesInProgram(CheckRun &run, const BillKind &k, const LineRule &rule, qint64 all,
                        QList<OneLine> *differing)
{
    // Counted from the index alone.
    const qint64 rows =
        sql::scalar(run.conn(), QStringLiteral("select count(*) from 库存明细表 where IOFlag=?"),
                    {k.ioFlag}, 0)
            .toLongLong();
    // Reading the table in order beats the index once the kind is a good part of it.
    const bool scanLedger = rows * 4 > all;
    // The line IDs (and the assembled products' header IDs) are their tables' row IDs.
    auto idRange = [&](const QString &table, qint64 *low, qint64 *high) {
        QSqlQuery q =
            sql::select(run.conn(), QStringLiteral("select min(ID),max(ID) from %1").arg(table));
        if (q.next() && !q.value(0).isNull()) {
            *low = std::min(*low, q.value(0).toLongLong());
            *high = std::max(*high, q.value(1).toLongLong());
        }
    };
    // The hash of one pass stays near 40 MB at the default, whatever the size of the ledger.
    const qint64 perPass = std::max<qint64>(1, run.options().linesPerPass);
    qint64 low = std::numeric_limits<qint64>::max(), high = 0;
    idRange(k.lineTable, &low, &high);
    if (k.id == BillKindId::Assembly)
        idRange(k.headerTable, &low, &high);
    if (rows == 0 && high < low)
        return true; // no line and no ledger row of the kind
    const qint64 passes =
        high < low ? 1 : std::clamp<qint64>((rows + perPass - 1) / perPass, 1, high - low + 1);
    const qint64 step = high < low ? 1 : (high - low) / passes + 1;
    for (qint64 i = 0; i < passes && !run.cancelled(); ++i) {
        const QVariant from = i == 0 ? QVariant() : QVariant(low + i * step);
        const QVariant to = i == passes - 1 ? QVariant() : QVariant(low + (i + 1) * step);
        if (!sumLinesInProgram(run, k, rule, scanLedger, from, to, differing))
            return false;
    }
    return true;
}

// The server hashes the lines and ledger rows together by line in one narrow statement that
// names only the lines that differ.
bool findLinesInEngine(CheckRun &run, const BillKind &k, const LineRule &rule,
                       QList<OneLine> *differing)
{
    const bool typed = !rule.businessType.isEmpty();
    QVariantList v;
    QStringList expected{QStringLiteral("bn"), QStringLiteral("lid"), QStringLiteral("pid"),
                         QStringLiteral("1"), QStringLiteral("erows")};
    QStringList ledger{QStringLiteral("单号"), QStringLiteral("子表ID"), QStringLiteral("货品ID"),
                       QStringLiteral("0"), QStringLiteral("-1")};
    QStringList differs{QStringLiteral("sum(ise)=0"), QStringLiteral("sum(dn)<>0")};
    static const QHash<QString, QString> ledgerColumn = {
        {QStringLiteral("iq"), QStringLiteral("入库数量")},
        {QStringLiteral("oq"), QStringLiteral("出库数量")},
        {QStringLiteral("ia"), QStringLiteral("入库金额")},
        {QStringLiteral("oa"), QStringLiteral("出库金额")},
        {QStringLiteral("sa"), QStringLiteral("销售金额")},
        {QStringLiteral("ra"), QStringLiteral("退货金额")}};
    QVariantList tolerances;
    for (int i = 0; i < rule.figures.size(); ++i) {
        expected << QStringLiteral("e%1").arg(i);
        ledger << QStringLiteral("-coalesce(%1,0)")
                      .arg(ledgerColumn.value(QString::fromLatin1(rule.figures.at(i).ledger)));
        differs << QStringLiteral("abs(sum(d%1))>?").arg(i);
        tolerances << run.tolerance();
    }
    if (rule.balancedAmounts) {
        expected << QStringLiteral("0.0");
        ledger << QStringLiteral("coalesce(入库金额,0)-coalesce(出库金额,0)");
        differs << QStringLiteral("abs(sum(ub))>?");
        tolerances << run.tolerance();
    }
    if (typed) {
        expected << QStringLiteral("ebt") << QStringLiteral("null");
        ledger << QStringLiteral("null") << QStringLiteral("业务类型");
        differs << QStringLiteral("max(ebt)<>min(lbt) or max(ebt)<>max(lbt)");
    }
    // The first branch names the columns.
    QStringList names{QStringLiteral("bn"), QStringLiteral("lid"), QStringLiteral("pid"),
                      QStringLiteral("ise"), QStringLiteral("dn")};
    for (int i = 0; i < rule.figures.size(); ++i)
        names << QStringLiteral("d%1").arg(i);
    if (rule.balancedAmounts)
        names << QStringLiteral("ub");
    if (typed)
        names << QStringLiteral("ebt") << QStringLiteral("lbt");
    for (int i = 0; i < expected.size(); ++i)
        expected[i] += QStringLiteral(" as ") + names.at(i);
    const QString lines = expectedLines(run, k, rule, &v);
    v << k.ioFlag;
    const QString lFilter = run.periodFilter(QString(), &v);
    v += tolerances;
    const QString statement =
        QStringLiteral("select bn,lid,pid from (select %1 from (%2) e union all select %3 from "
                       "库存明细表 where IOFlag=? and 单号 is not null%4) x group by bn,lid,pid "
                       "having %5 order by bn,lid,pid")
            .arg(expected.join(QLatin1Char(',')), lines, ledger.join(QLatin1Char(',')), lFilter,
                 differs.join(QStringLiteral(" or ")));
    bool few = true;
    run.scan(statement, v, [&](const QSqlQuery &r) {
        if (differing->size() >= run.options().linesLookedAtAlone)
            few = false;
        else
            differing->append({r.value(0).toString(), r.value(1), r.value(2)});
    });
    return few;
}

} // namespace

void checkBillsAgainstLedger(CheckRun &run)
{
    const bool inProgram = run.conn().dialect().isSqlite();
    const qint64 ledgerRows =
        inProgram
            ? sql::scalar(run.conn(), QStringLiteral("select count(*) from 库存明细表"), {}, 0)
                  .toLongLong()
            : 0;
    for (const BillKind &k : billKinds()) {
        if (!goodsKind(k) || run.cancelled())
            continue;
        const LineRule rule = ruleFor(k);
        Q_ASSERT(rule.figures.size() <= kMaxFigures);
        // Find the lines that differ, then let the engine group each of them alone (or the
        // whole kind when there are many) and word its differences.
        QList<OneLine> differing;
        const bool few = inProgram ? findLinesInProgram(run, k, rule, ledgerRows, &differing)
                                   : findLinesInEngine(run, k, rule, &differing);
        if (run.cancelled())
            return;
        if (!few) {
            billsAgainstLedgerInEngine(run, k, rule);
            continue;
        }
        std::sort(differing.begin(), differing.end(), [](const OneLine &a, const OneLine &b) {
            return std::tuple(a.billNo, a.line.toLongLong(), a.product.toLongLong()) <
                   std::tuple(b.billNo, b.line.toLongLong(), b.product.toLongLong());
        });
        for (const OneLine &line : differing)
            billsAgainstLedgerInEngine(run, k, rule, &line);
    }
}

void checkOrphanLedgerRows(CheckRun &run)
{
    // The goods kinds' rows without an audited line are found beside their lines above. Till
    // tickets keep their number in POS单号表 once paid; a suspended one posts nothing.
    QVariantList v;
    const QString filter = run.periodFilter(QStringLiteral("l."), &v);
    run.scan(QStringLiteral("select l.单号,l.年度,l.期间,min(l.仓库ID),l.货品ID,count(*) from "
                            "库存明细表 l where l.单号 is not null%1 and (l.IOFlag is null or "
                            "l.IOFlag not between 0 and 10 or (l.IOFlag in (9,10) and (not "
                            "exists (select 1 from POS单号表 n where n.单号=l.单号) or exists "
                            "(select 1 from POS单 s where s.单号=l.单号)))) group by l.单号,"
                            "l.年度,l.期间,l.货品ID")
                 .arg(filter),
             v, [&](const QSqlQuery &r) {
                 LineGroup g = lineGroupAt(r);
                 g.ledgerRows = r.value(5).toDouble();
                 reportOrphan(run, billKindByTable(QStringLiteral("POS单")), g);
             });
}

} // namespace varelo
