#include "admin/stocktakeswitch.h"
#include "inventory/bookscheck.h"
#include "testsupport.h"
#include "tradefixture.h"

#include <QtTest>

using namespace varelo;
using namespace varelo::test;

namespace {

// Lines enough to fill every block size of the embedded engine's multi-row statements and to
// repeat each product many times within one bill.
constexpr int kLines = 300;

struct Set
{
    std::unique_ptr<TDM> dm;
    int w1 = 0, w2 = 0, company = 0;
    QList<int> p;
};

Set openSet(const ServerInfo &server)
{
    Set s;
    s.dm = openedAccountSet(server, [&](TDM &dm) {
        setAllowNegative(dm, false);
        s.w1 = addWarehouse(dm, "主仓库");
        s.w2 = addWarehouse(dm, "分仓库");
        s.company = addCompany(dm, "华东客户");
        for (int i = 0; i < 6; ++i)
            s.p << addProduct(dm, QStringLiteral("P%1").arg(i + 1));
    });
    return s;
}

// The long bill's lines. Receipts name all six products (two of them new to the warehouse,
// so their summary and opening rows are created by the bill); issues name three, the last
// line of the third emptying its stock; sales returns bring back a product the warehouse no
// longer holds; a stocktake counts the same products again and again.
QList<LineSpec> longLines(BillKindId kind, const Set &s)
{
    QList<LineSpec> lines;
    for (int i = 0; i < kLines; ++i) {
        if (kind == BillKindId::StockIn || kind == BillKindId::PurchaseReceipt)
            lines.append({s.p.at(i % 6), double(1 + i % 4), 1.1 + 0.37 * (i % 7)});
        else if (kind == BillKindId::SalesReturn)
            lines.append({i % 2 ? s.p.at(3) : s.p.at(i % 3), double(1 + i % 2), 20});
        else if (kind == BillKindId::Stocktake)
            lines.append({s.p.at(i % 3), double(50 + (i * 7) % 40), 2.35});
        else
            lines.append(
                {s.p.at(i % 3), double(1 + i % 3), kind == BillKindId::SalesDelivery ? 20 : 2.2});
    }
    return lines;
}

QString saveKind(Set &s, BillKindId kind, const QList<LineSpec> &lines)
{
    switch (kind) {
    case BillKindId::StockIn:
        return saveBill(*s.dm, kind, s.w1, lines, QStringLiteral("其他入库"));
    case BillKindId::StockOut:
        return saveBill(*s.dm, kind, s.w1, lines, QStringLiteral("领用"));
    case BillKindId::Transfer:
    case BillKindId::Stocktake: {
        Bill b;
        b.kind = kind;
        b.date = openingDay().addDays(3);
        if (kind == BillKindId::Transfer) {
            b.fields.insert("调出仓库ID", s.w1);
            b.fields.insert("调入仓库ID", s.w2);
        } else {
            b.setWarehouseId(s.w1);
        }
        appendLines(*s.dm, b, lines);
        return saveNewBill(*s.dm, b, nullptr);
    }
    default:
        return saveTradeBill(*s.dm, kind, s.w1, s.company, lines);
    }
}

bool audited(TDM &dm, BillKindId kind, const QString &no)
{
    const Result r = BillService(dm).audit(kind, no);
    if (!r)
        qWarning() << no << r.message << r.detail;
    return r.ok;
}

// The same stock in both sets: the third product holds exactly what the issues take of it
// (at a value that is no multiple of its price), the fourth moved in and out again.
bool seed(Set &s, const QList<LineSpec> &lines)
{
    double third = 0;
    for (const LineSpec &l : lines) {
        if (l.productId == s.p.at(2))
            third += l.qty;
    }
    const QString in = saveBill(*s.dm, BillKindId::StockIn, s.w1,
                                {{s.p.at(0), 900, 2.37},
                                 {s.p.at(1), 1000, 3.33, 3333.33},
                                 {s.p.at(2), third, 2.3, s.dm->roundAmount(third * 2.3 + 0.07)},
                                 {s.p.at(3), 10, 3.3}});
    if (in.isEmpty() || !audited(*s.dm, BillKindId::StockIn, in))
        return false;
    const QString out =
        saveBill(*s.dm, BillKindId::StockOut, s.w1, {{s.p.at(3), 10, 3.3}}, QStringLiteral("领用"));
    return !out.isEmpty() && audited(*s.dm, BillKindId::StockOut, out);
}

QStringList dump(TDM &dm, const QString &statement, const QStringList &skip = {})
{
    QStringList out;
    QSqlQuery q = sql::select(dm.conn(), statement);
    while (q.next()) {
        QStringList cells;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) {
            if (!skip.contains(rec.fieldName(i), Qt::CaseInsensitive))
                cells << q.value(i).toString();
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The stock books and the figures stored on the bill lines, without what names a bill or a
// row (numbers, IDs): two sets posted alike give the same.
QStringList books(TDM &dm, BillKindId kind)
{
    QStringList out;
    auto add = [&out](const char *tag, const QStringList &rows) {
        for (const QString &r : rows)
            out << QString::fromUtf8(tag) + r;
    };
    add("汇总:",
        dump(dm, "select 年度,期间,仓库ID,货品ID,期初数量,期初金额,入库数量,入库金额,"
                 "出库数量,出库金额,结存数量,结存金额 from 库存汇总表 order by 仓库ID,货品ID"));
    add("当前:", dump(dm, "select 仓库ID,货品ID,数量,金额 from 当前库存表 order by 仓库ID,货品ID"));
    add("期初:", dump(dm, "select 仓库ID,货品ID,数量,成本价,金额,排序 from 期初库存表 order by "
                          "仓库ID,货品ID"));
    add("明细:",
        dump(dm, "select * from 库存明细表 order by ID", {"ID", "主表ID", "子表ID", "单号"}));
    add("往来:", dump(dm, "select 单位ID,应收款,应付款 from 当前应收应付表 order by 单位ID"));
    add("子表:",
        dump(dm, QStringLiteral("select * from %1 order by ID").arg(billKind(kind).lineTable),
             {"ID", "单号", "排序"}));
    return out;
}

} // namespace

// A bill of hundreds of lines, products repeated, is posted with a fixed number of statements:
// it must give exactly the books the same lines give posted one by one as one-line bills, and
// its unaudit must take all of it back.
class TestLongBills : public QObject
{
    Q_OBJECT

private slots:
    void sameBooksAsOneLineBills_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("kind");
        const QList<std::pair<const char *, BillKindId>> kinds = {
            {"stock-in", BillKindId::StockIn},
            {"stock-out", BillKindId::StockOut},
            {"purchase receipt", BillKindId::PurchaseReceipt},
            {"purchase return", BillKindId::PurchaseReturn},
            {"sales delivery", BillKindId::SalesDelivery},
            {"sales return", BillKindId::SalesReturn},
            {"transfer", BillKindId::Transfer},
            {"stocktake", BillKindId::Stocktake}};
        for (const char *backend : {"sqlite", "postgresql"}) {
            for (const auto &[name, kind] : kinds)
                QTest::addRow("%s %s", backend, name) << QString::fromLatin1(backend) << int(kind);
        }
    }

    void sameBooksAsOneLineBills()
    {
        VARELO_TEST_SERVER(server);
        QFETCH(int, kind);
        const BillKindId k = BillKindId(kind);
        Set whole = openSet(server);
        Set single = openSet(server);
        QVERIFY(whole.dm && single.dm);
        QCOMPARE(single.p, whole.p); // the lines name the same products in both sets
        const QList<LineSpec> lines = longLines(k, whole);
        QVERIFY(seed(whole, lines));
        QVERIFY(seed(single, lines));

        const QString no = saveKind(whole, k, lines);
        QVERIFY(!no.isEmpty());
        QStringList singles;
        for (const LineSpec &l : lines) {
            singles << saveKind(single, k, {l});
            QVERIFY(!singles.last().isEmpty());
        }
        if (k == BillKindId::Stocktake) {
            QVERIFY(startStocktake(*whole.dm));
            QVERIFY(startStocktake(*single.dm));
        }
        const QStringList before = postingTablesDump(*whole.dm);
        QVERIFY(audited(*whole.dm, k, no));
        for (const QString &s : singles)
            QVERIFY(audited(*single.dm, k, s));

        QString d = stockBooksDiscrepancy(*whole.dm);
        QVERIFY2(d.isEmpty(), qPrintable(d));
        const QStringList one = books(*whole.dm, k), many = books(*single.dm, k);
        QCOMPARE(one.size(), many.size());
        for (int i = 0; i < one.size(); ++i)
            QCOMPARE(one.at(i), many.at(i));

        // The unaudit takes it all back. The rows a first posting creates (summary, opening,
        // current stock, counterparty balance) stay at zero, so a second audit and unaudit must
        // leave every posting table exactly as the first unaudit did.
        QVERIFY(BillService(*whole.dm).unaudit(k, no));
        d = stockBooksDiscrepancy(*whole.dm);
        QVERIFY2(d.isEmpty(), qPrintable(d));
        const QStringList after = postingTablesDump(*whole.dm);
        if (after.size() == before.size())
            QCOMPARE(after, before);
        QVERIFY(audited(*whole.dm, k, no));
        QVERIFY(BillService(*whole.dm).unaudit(k, no));
        QCOMPARE(postingTablesDump(*whole.dm), after);
    }
};

QTEST_GUILESS_MAIN(TestLongBills)
#include "tst_longbills.moc"
