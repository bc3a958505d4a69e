#include "bookscheck.h"

#include "data/sql.h"
#include "data/tdm.h"

#include <QHash>
#include <QStringList>

namespace varelo {

QString stockBooksDiscrepancy(TDM &dm)
{
    int year = 0, period = 0;
    dm.getCurrentPeriod(&year, &period);
    dm.decimals(); // read now: no other statement may run while a query below streams its rows
    struct Row
    {
        double v[8] = {};
    };
    // (year, period, warehouse, product) → ledger sums of in qty, in amount, out qty, out amount.
    QHash<QString, Row> ledger;
    {
        QSqlQuery q = sql::select(
            dm.conn(),
            QStringLiteral("select 年度,期间,仓库ID,货品ID,sum(入库数量),sum(入库金额),"
                           "sum(出库数量),sum(出库金额) from 库存明细表 where 单号 is not "
                           "null group by 年度,期间,仓库ID,货品ID"));
        while (q.next()) {
            Row r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = dm.roundAmount(q.value(4 + i).toDouble());
            ledger.insert(QStringLiteral("%1/%2/%3/%4")
                              .arg(q.value(0).toInt())
                              .arg(q.value(1).toInt())
                              .arg(q.value(2).toInt())
                              .arg(q.value(3).toInt()),
                          r);
        }
    }
    QHash<QString, QPair<double, double>> current;
    {
        QSqlQuery q = sql::select(dm.conn(),
                                  QStringLiteral("select 仓库ID,货品ID,数量,金额 from 当前库存表"));
        while (q.next())
            current.insert(QStringLiteral("%1/%2").arg(q.value(0).toInt()).arg(q.value(1).toInt()),
                           {q.value(2).toDouble(), q.value(3).toDouble()});
    }
    QSqlQuery q = sql::select(
        dm.conn(),
        QStringLiteral("select 年度,期间,仓库ID,货品ID,期初数量,期初金额,入库数量,入库金额,"
                       "出库数量,出库金额,结存数量,结存金额 from 库存汇总表"));
    QStringList problems;
    while (q.next()) {
        const int y = q.value(0).toInt(), p = q.value(1).toInt();
        const QString pair =
            QStringLiteral("%1/%2").arg(q.value(2).toInt()).arg(q.value(3).toInt());
        const QString key = QStringLiteral("%1/%2/").arg(y).arg(p) + pair;
        double v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = q.value(4 + i).toDouble();
        const QString where = QStringLiteral("row %1: ").arg(key);
        auto show = [](double x) { return QString::number(x, 'g', 17); };
        if (dm.roundAmount(v[0] + v[2] - v[4]) != v[6])
            problems << where + QStringLiteral("quantity %1 + %2 - %3 != %4")
                                    .arg(show(v[0]), show(v[2]), show(v[4]), show(v[6]));
        if (dm.roundAmount(v[1] + v[3] - v[5]) != v[7])
            problems << where + QStringLiteral("amount %1 + %2 - %3 != %4")
                                    .arg(show(v[1]), show(v[3]), show(v[5]), show(v[7]));
        const Row l = ledger.value(key);
        for (int i = 0; i < 4; ++i) {
            if (l.v[i] != v[2 + i])
                problems << where + QStringLiteral("ledger column %1 sums to %2, summary %3")
                                        .arg(i)
                                        .arg(show(l.v[i]), show(v[2 + i]));
        }
        if (y == year && p == period) {
            const auto c = current.value(pair, {qQNaN(), qQNaN()});
            if (c.first != v[6] || c.second != v[7])
                problems << where + QStringLiteral("current stock %1 / %2, balance %3 / %4")
                                        .arg(show(c.first), show(c.second), show(v[6]), show(v[7]));
        }
    }
    return problems.join(QLatin1Char('\n'));
}

} // namespace varelo
