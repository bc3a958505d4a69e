/*
 * Checks, saves, loads and audits bills of every kind through the TDM data module, with each
 * kind's tables, columns and rules taken from its BillKind. save rounds a working copy of the
 * bill, recomputes its total and runs check, the stock-bill checks and, for prices fixed at
 * average cost, checkLineAmounts, in that order. It then writes the header and replaces all lines
 * in one transaction, and copies the work back to the caller only when that transaction succeeds.
 * audit and unaudit both go through post, which runs checkGuards, a log row and postBill or
 * unpostBill inside one retrying transaction. Reads outside a transaction go through runGuarded,
 * and each starts from a default value (0, false, empty) that the guarded body overwrites.
 */
#include "billservice.h"

#include "billposting.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "stockbills.h"
#include "util/booknumber.h"

#include <QSqlRecord>

namespace varelo {

namespace {

// Failure messages chosen by direction: post and auditGuards pick the audit one or the unaudit one
// for their Result.
const QString kAuditFailed = QStringLiteral("审核失败！");
const QString kUnauditFailed = QStringLiteral("反审核失败！");

bool blank(const QVariant &v)
{
    return v.toString().trimmed().isEmpty();
}

// A header column's value as stored: an optional reference not chosen is -1.
QVariant headerValue(const Bill &bill, const BillKind &kind, const QString &column)
{
    // Optional references the clerk left empty are stored as -1 rather than null, so a purchase
    // bill with no salesman writes -1 in that column. A missing 业务类型 becomes an empty string; any
    // other missing column passes through as an invalid QVariant.
    const QVariant v = bill.fields.value(column);
    if (kind.optionalRefColumns.contains(column) && (!v.isValid() || v.isNull()))
        return -1;
    if (!v.isValid() && column == QStringLiteral("业务类型"))
        return QString();
    return v;
}

QString joined(const QStringList &parts)
{
    return parts.join(QLatin1Char(','));
}

// Builds the bound-parameter list for an insert; placeholders(3) gives "?,?,?", matching the count
// of values the caller binds.
QString placeholders(qsizetype n)
{
    QStringList q;
    q.fill(QStringLiteral("?"), n);
    return joined(q);
}

} // namespace

BillService::BillService(TDM &dm)
    : m_dm(dm)
{
}

// Returns the first problem found as a message and the field to focus, or an empty BillCheck when
// the bill passes. Stock bill kinds are judged wholly by checkStockBill, so none of the checks
// below apply to them.
BillCheck BillService::check(const Bill &bill)
{
    const BillKind &kind = bill.kindInfo();
    if (isStockBillKind(kind.id))
        return checkStockBill(bill);
    if (bill.billNo.trimmed().isEmpty())
        return {QStringLiteral("请输入单号!"), QStringLiteral("单号")};
    // Only kinds whose header has a 仓库ID column need a warehouse; an id of 0 or less counts as not
    // chosen.
    if (kind.hasHeaderColumn(QStringLiteral("仓库ID")) && bill.warehouseId() <= 0)
        return {QStringLiteral("请输入仓库！"), QStringLiteral("仓库ID")};
    switch (kind.id) {
    case BillKindId::StockIn:
    case BillKindId::StockOut:
        if (bill.businessType().isEmpty())
            return {kind.id == BillKindId::StockIn ? QStringLiteral("请输入入库类型!")
                                                   : QStringLiteral("请输入出库类型!"),
                    QStringLiteral("业务类型")};
        break;
    case BillKindId::PurchaseReceipt:
    case BillKindId::PurchaseReturn:
    case BillKindId::SalesDelivery:
    case BillKindId::SalesReturn:
        // Only a negative counterparty id is refused here, so an id of 0 passes this check.
        if (bill.counterpartyId() < 0)
            return {QStringLiteral("请输入往来单位！"), QStringLiteral("往来单位ID")};
        break;
    case BillKindId::Payment:
    case BillKindId::Receipt: {
        const bool pay = kind.id == BillKindId::Payment;
        if (bill.fields.value(QStringLiteral("帐户ID")).toInt() <= 0)
            return {pay ? QStringLiteral("请输入付款帐户！") : QStringLiteral("请输入收款帐户！"),
                    QStringLiteral("帐户ID")};
        if (bill.fields.value(QStringLiteral("收支类型")).toString().trimmed().isEmpty())
            return {pay ? QStringLiteral("请输入收支类型") : QStringLiteral("请输入收支类型!"),
                    QStringLiteral("收支类型")};
        // A bill of nothing moves no money: it is refused, not saved as 0.
        if (bill.fields.value(QStringLiteral("金额")).toDouble() == 0)
            return {pay ? QStringLiteral("付款金额不能为0，请输入金额！")
                        : QStringLiteral("收款金额不能为0，请输入金额！"),
                    QStringLiteral("金额")};
        break;
    }
    default:
        break;
    }
    // Runs after the kind-specific checks, so a payment or receipt with a bad account is reported
    // before any line problem.
    if (kind.hasLines() && bill.lines.isEmpty())
        return {QStringLiteral("请输入货品"), QStringLiteral("lines")};
    // Numbers the books cannot hold exactly, NaN and infinity never reach the tables.
    for (auto it = bill.fields.cbegin(); it != bill.fields.cend(); ++it) {
        // Only fields held as doubles are tested; integers and strings in fields are never
        // rejected here.
        if (it->typeId() == QMetaType::Double && !isBookNumber(it->toDouble()))
            return {bookNumberMessage(it.key()), it.key()};
    }
    for (const BillLine &l : bill.lines) {
        // Each pair joins a line figure to its column name, so the message names the figure that
        // failed, while the focus stays on the lines grid.
        for (const auto &[v, what] : {std::pair{l.quantity, "数量"}, std::pair{l.price, "单价"},
                                      std::pair{l.amount, "金额"}}) {
            if (!isBookNumber(v))
                return {bookNumberMessage(QString::fromUtf8(what)), QStringLiteral("lines")};
        }
        for (auto it = l.extra.cbegin(); it != l.extra.cend(); ++it) {
            if (it->typeId() == QMetaType::Double && !isBookNumber(it->toDouble()))
                return {bookNumberMessage(it.key()), QStringLiteral("lines")};
        }
    }
    // The total is tested last because save computes it from the rounded line amounts just before
    // calling check.
    if (!isBookNumber(bill.total))
        return {bookNumberMessage(QStringLiteral("总金额")), QStringLiteral("lines")};
    return {};
}

// Used by save only when prices are fixed at average cost: each line's amount must equal the
// rounded quantity × price, and the message gives the 1-based row number.
BillCheck BillService::checkLineAmounts(const Bill &bill)
{
    const QString bookQty = QStringLiteral("帐面数量"), bookAmount = QStringLiteral("帐面金额");
    for (int i = 0; i < bill.lines.size(); ++i) {
        // A copy, so recalcLine rounds it without touching the bill being saved.
        BillLine l = bill.lines.at(i);
        // A stocktake line counted as booked carries the book amount as it stands.
        if (l.extra.contains(bookQty) && l.quantity == l.extra.value(bookQty).toDouble() &&
            l.amount == l.extra.value(bookAmount).toDouble())
            continue;
        const double amount = l.amount;
        recalcLine(l);
        // The unit price shown for an amount that emptied the stock is the rounded quotient.
        const bool priceOfAmount =
            l.quantity != 0 && m_dm.roundAmount(amount / l.quantity) == l.price;
        if (l.amount != amount && !priceOfAmount)
            return {QStringLiteral("第%1行货品的金额与数量×单价不符，不能保存！").arg(i + 1),
                    QStringLiteral("lines")};
    }
    return {};
}

// A date is accepted when it is valid and not before the current period's start; no upper bound is
// checked here. If reading the period fails, that failure is returned instead of a date message.
Result BillService::checkDate(const QDate &date)
{
    bool ok = false;
    const Result read = runGuarded(
        [&] {
            const QDate start = m_dm.currentPeriodStart();
            // Before the opening is completed there is no period; its missing start date reads
            // as the earliest date.
            ok = date.isValid() && (!start.isValid() || start <= date);
        },
        QStringLiteral("保存出现错误!"));
    if (!read)
        return read;
    return ok ? Result::success()
              : Result::failure(QStringLiteral("单据日期不在本期间内，请重新输入日期!"));
}

// Returns an empty string if the number cannot be drawn. The number shown here is a preview: save
// draws a new one for a new bill, both before its checks and again inside its transaction.
QString BillService::newBillNo(BillKindId kind, const QDate &date)
{
    QString no;
    const BillKind &k = billKind(kind);
    runGuarded([&] { no = m_dm.newBillNo(k.headerTable, k.prefix, date); }, QString());
    return no;
}

// Sums the unrounded line amounts and rounds once, so the total is the rounded sum rather than a
// sum of separately rounded amounts.
double BillService::recalcTotal(const QList<BillLine> &lines)
{
    double sum = 0;
    for (const BillLine &l : lines)
        sum += l.amount;
    double total = 0;
    runGuarded([&] { total = m_dm.roundAmount(sum); }, QString());
    return total;
}

// Quantity and price are rounded first and the amount is computed from those rounded figures, so
// the stored amount always matches the stored quantity × price.
void BillService::recalcLine(BillLine &line)
{
    runGuarded(
        [&] {
            line.quantity = m_dm.roundAmount(line.quantity);
            line.price = m_dm.roundAmount(line.price);
            line.amount = m_dm.roundAmount(line.quantity * line.price);
        },
        QString());
}

double BillService::defaultPrice(PriceSource source, int warehouseId, int productId)
{
    double price = 0;
    runGuarded(
        [&] {
            // Both average-cost sources read the warehouse's average cost; wholesale and purchase
            // prices depend on the product alone, and the warehouse is ignored.
            switch (source) {
            case PriceSource::AverageCost:
            case PriceSource::AverageCostEditable:
                price = m_dm.averageCost(productId, warehouseId);
                break;
            case PriceSource::WholesalePrice:
                price = m_dm.wholesalePrice(productId);
                break;
            case PriceSource::PurchasePrice:
                price = m_dm.purchasePrice(productId);
                break;
            }
        },
        QString());
    return price;
}

bool BillService::priceEditable(PriceSource source)
{
    // Only plain AverageCost consults the 允许修改出库价 setting; AverageCostEditable and every other
    // source can always be edited. save derives fixedPrice from the same rule.
    if (source != PriceSource::AverageCost)
        return true;
    bool editable = false;
    runGuarded([&] { editable = m_dm.allowEditOutPrice(); }, QString());
    return editable;
}

ProductInfo BillService::product(int productId)
{
    ProductInfo p;
    runGuarded(
        [&] {
            QSqlQuery &q = sql::exec(m_dm.conn(),
                                     QStringLiteral("select ID,货品编号,货品名称,类别,单位 from "
                                                    "view货品表 where ID=?"),
                                     {productId});
            // With no such product, found stays false and the other fields keep their defaults.
            if (q.next()) {
                p.found = true;
                p.id = q.value(0).toInt();
                p.code = q.value(1).toString();
                p.name = q.value(2).toString();
                p.typeName = q.value(3).toString();
                p.unit = q.value(4).toString();
            }
            q.finish();
        },
        QString());
    return p;
}

Result BillService::save(Bill &bill, BillMode mode)
{
    const BillKind &kind = bill.kindInfo();
    // Only New and Modify can be saved; any other mode is refused before anything is read.
    if (mode != BillMode::New && mode != BillMode::Modify)
        return Result::failure(QStringLiteral("保存出现错误!"), QStringLiteral("bad mode"));
    if (const Result d = checkDate(bill.date); !d)
        return d;

    // All changes go to this copy; the caller's bill is replaced only after the transaction
    // commits, so a failed save leaves it as it was.
    Bill work = bill;
    Connection &conn = m_dm.conn();
    const Dialect &d = conn.dialect();
    bool fixedPrice = false; // the lines' prices are the average cost, not typed

    // Rounded once here so that the total is the rounded sum of exactly what is stored.
    Result prep = runGuarded(
        [&] {
            // Drawn here so that check does not refuse the new bill for an empty number; the
            // number actually stored is drawn again inside the transaction.
            if (mode == BillMode::New)
                work.billNo = m_dm.newBillNo(kind.headerTable, kind.prefix, work.date);
            // Purchase and sales bills carry their fixed business type on the header.
            if (!kind.businessType.isEmpty())
                work.setBusinessType(kind.businessType);
            // The amount of a payment or receipt is stored rounded like a line amount.
            if (kind.id == BillKindId::Payment || kind.id == BillKindId::Receipt)
                work.fields.insert(
                    QStringLiteral("金额"),
                    m_dm.roundAmount(work.fields.value(QStringLiteral("金额")).toDouble()));
            // Each line figure is rounded as given, not recomputed, so an amount typed apart from
            // quantity × price survives. Only checkLineAmounts catches that, and only when prices
            // are fixed.
            for (BillLine &l : work.lines) {
                l.quantity = m_dm.roundAmount(l.quantity);
                l.price = m_dm.roundAmount(l.price);
                l.amount = m_dm.roundAmount(l.amount);
            }
            prepareStockBill(m_dm, work);
            // Read inside the guard because the setting comes from the database.
            fixedPrice = kind.priceSource == PriceSource::AverageCost && !m_dm.allowEditOutPrice();
        },
        QStringLiteral("保存出现错误!"));
    if (!prep)
        return prep;
    // Computed after prepareStockBill so that the total covers the lines as they will be stored.
    work.total = recalcTotal(work.lines);

    // The checks run in a chain that stops at the first failure, so later checks assume the
    // earlier ones passed.
    BillCheck c = check(work);
    if (c.ok())
        c = checkStockBillAmounts(m_dm, work);
    if (c.ok() && fixedPrice)
        c = checkLineAmounts(work);
    if (!c.ok())
        return Result::failure(c.message);

    // The column order here must match the value order in headerValues: common columns, then 总金额
    // when the kind has a total, then the kind's own columns.
    QStringList common = {QStringLiteral("单号"), QStringLiteral("日期"),
                          QStringLiteral("操作员ID"), QStringLiteral("备注")};
    if (kind.hasTotal)
        common << QStringLiteral("总金额");
    const QStringList headerCols = common + kind.headerColumns;
    // The order must match the value list built for each line below; extra columns come last in
    // both.
    const QStringList lineCols =
        QStringList{QStringLiteral("单号"), QStringLiteral("货品ID"), QStringLiteral("数量"),
                    QStringLiteral("单价"), QStringLiteral("金额"),   QStringLiteral("备注"),
                    QStringLiteral("排序")} +
        kind.extraLineColumns;
    // Table and column names come from the fixed kind table.
    const QString insertLine =
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(kind.lineTable, joined(lineCols), placeholders(lineCols.size()));

    auto headerValues = [&](const Bill &b) {
        QVariantList v = {b.billNo, d.date(b.date), b.operatorId, b.memo};
        if (kind.hasTotal)
            v << b.total;
        for (const QString &col : kind.headerColumns)
            v << headerValue(b, kind, col);
        return v;
    };

    const Result r = runTransaction(
        conn,
        [&] {
            if (mode == BillMode::New) {
                // Year and period are set only when the bill is created; an update never rewrites
                // them.
                m_dm.getCurrentPeriod(&work.year, &work.period);
                work.operatorId = m_dm.user().id;
                work.audited = false;
                // The two extra placeholders are for 年度 and 期间, which are appended after
                // headerValues.
                const QString insertHeader =
                    QStringLiteral("insert into %1 (%2,年度,期间) values (%3)")
                        .arg(kind.headerTable, joined(headerCols),
                             placeholders(headerCols.size() + 2));
                // Drawn inside the transaction, and drawn again when another workstation
                // stored the same number first.
                work.billNo = m_dm.insertWithNewBillNo(
                    kind.headerTable, kind.prefix, work.date, [&](const QString &no) {
                        work.billNo = no;
                        QVariantList values = headerValues(work);
                        values << work.year << work.period;
                        work.id = sql::insert(conn, insertHeader, values);
                    });
            } else {
                QStringList sets;
                for (const QString &col : headerCols)
                    sets << col + QStringLiteral("=?");
                QVariantList values = headerValues(work);
                // The bill number goes last, binding the where clause after all the set values.
                values << work.billNo;
                // Only an unaudited bill may change: another workstation may have audited it
                // since it was loaded, and its lines are then in the ledger.
                const int n =
                    sql::execute(conn,
                                 QStringLiteral("update %1 set %2 where 单号=? and 审核=0")
                                     .arg(kind.headerTable, joined(sets)),
                                 values);
                // Zero rows means the bill was audited or deleted since it was loaded, and the
                // refusal rolls back the whole transaction.
                if (n != 1)
                    throw Refusal(QStringLiteral("该单据已审核或已删除，不能修改！"));
                // The update does not return the row's ID, so it is read back by bill number.
                work.id =
                    sql::scalar(
                        conn,
                        QStringLiteral("select ID from %1 where 单号=?").arg(kind.headerTable),
                        {work.billNo})
                        .toLongLong();
            }
            // Kinds without lines are finished once the header is written.
            if (!kind.hasLines())
                return;
            // A modify replaces every line, so the old line IDs are gone and the new lines get new
            // ones.
            sql::execute(conn, QStringLiteral("delete from %1 where 单号=?").arg(kind.lineTable),
                         {work.billNo});
            // All lines of one save share one sort number, taken after the delete.
            const int sort = m_dm.nextSortOrder(kind.lineTable);
            for (BillLine &l : work.lines) {
                l.sortOrder = sort;
                QVariantList v = {work.billNo, l.productId, l.quantity, l.price,
                                  l.amount,    l.memo,      sort};
                // A missing extra value is stored as 0.
                for (const QString &col : kind.extraLineColumns)
                    v << l.extra.value(col, 0);
                sql::execute(conn, insertLine, v);
            }
        },
        QStringLiteral("保存出现错误!"));
    // work now carries the stored number, ID, year, period and sort order, and these reach the
    // caller only here.
    if (r)
        bill = work;
    return r;
}

Result BillService::load(BillKindId kindId, const QString &billNo, Bill *bill)
{
    const BillKind &kind = billKind(kindId);
    // The bill reaches the caller only at the end of the body, so when the bill is missing or a
    // read fails, *bill is left untouched.
    return runGuarded(
        [&] {
            Connection &conn = m_dm.conn();
            QSqlQuery q = sql::select(
                conn, QStringLiteral("select * from %1 where 单号=?").arg(kind.headerView()),
                {billNo});
            if (!q.next())
                throw Refusal(QStringLiteral("单据不存在！"));
            Bill b;
            b.kind = kindId;
            const QSqlRecord rec = q.record();
            // Columns the header view lacks read as an invalid QVariant, so the numeric fields
            // built from them fall back to 0 or false.
            auto val = [&](const QString &name) {
                const int i = rec.indexOf(name);
                return i < 0 ? QVariant() : q.value(i);
            };
            // names keeps every column of the view, while fields keeps only the kind's header
            // columns, as save expects them back.
            for (int i = 0; i < rec.count(); ++i)
                b.names.insert(rec.fieldName(i), q.value(i));
            b.id = val(QStringLiteral("ID")).toLongLong();
            b.billNo = val(QStringLiteral("单号")).toString();
            b.date = val(QStringLiteral("日期")).toDate();
            b.operatorId = val(QStringLiteral("操作员ID")).toInt();
            b.memo = val(QStringLiteral("备注")).toString();
            b.total = val(QStringLiteral("总金额")).toDouble();
            b.year = val(QStringLiteral("年度")).toInt();
            b.period = val(QStringLiteral("期间")).toInt();
            b.audited = val(QStringLiteral("审核")).toInt() != 0;
            b.checker = val(QStringLiteral("审核人")).toString();
            b.auditDate = val(QStringLiteral("审核日期")).toDate();
            for (const QString &col : kind.headerColumns)
                b.fields.insert(col, val(col));
            q.finish(); // before the next statement on this connection

            if (kind.hasLines()) {
                // Lines come back in ID order, which is their insert order within a save.
                QSqlQuery l =
                    sql::select(conn,
                                QStringLiteral("select * from %1 where 单号=? order by ID")
                                    .arg(kind.lineView()),
                                {billNo});
                const QSqlRecord lr = l.record();
                auto c = [&lr](const char *name) { return lr.indexOf(QString::fromUtf8(name)); };
                // Column positions are looked up once, and any a view lacks is -1 and reads as
                // null for every line.
                const int cId = c("ID"), cProduct = c("货品ID"), cCode = c("货品编号"),
                          cName = c("货品名称"), cUnit = c("单位"), cQty = c("数量"),
                          cPrice = c("单价"), cAmount = c("金额"), cMemo = c("备注"),
                          cSort = c("排序");
                QList<int> extraCols;
                for (const QString &col : kind.extraLineColumns)
                    extraCols << lr.indexOf(col);
                auto get = [&l](int i) { return i < 0 ? QVariant() : l.value(i); };
                while (l.next()) {
                    BillLine line;
                    line.id = get(cId).toLongLong();
                    line.productId = get(cProduct).toInt();
                    line.productCode = get(cCode).toString();
                    line.productName = get(cName).toString();
                    line.unit = get(cUnit).toString();
                    line.quantity = get(cQty).toDouble();
                    line.price = get(cPrice).toDouble();
                    line.amount = get(cAmount).toDouble();
                    line.memo = get(cMemo).toString();
                    line.sortOrder = get(cSort).toInt();
                    for (int i = 0; i < extraCols.size(); ++i)
                        line.extra.insert(kind.extraLineColumns.at(i), get(extraCols.at(i)));
                    b.lines.append(line);
                }
            }
            *bill = b;
        },
        QStringLiteral("读取单据出现错误!"));
}

// No audit or unaudit runs before the opening is done. During a stocktake only stocktake bills may
// be posted, and outside one only the other kinds may, in both directions.
void BillService::checkGuards(const BillKind &kind, const PostingState &state)
{
    if (!state.openingDone)
        throw Refusal(QStringLiteral("期初设置尚未完成！不能对单据进行审核！"));
    const bool isStocktakeBill = kind.id == BillKindId::Stocktake;
    if (state.stocktaking && !isStocktakeBill)
        throw Refusal(QStringLiteral("系统处于盘点进行状态,不能进行审核与反审核,请先结束盘点!"));
    if (!state.stocktaking && isStocktakeBill)
        throw Refusal(QStringLiteral("系统处于非盘点进行状态,不能进行审核与反审核,请先启动盘点!"));
}

// The same guards as post, checked outside any transaction. Here audited is the bill's current
// state, so true means an unaudit is being asked for, and that is allowed only in the period the
// bill was audited in.
Result BillService::auditGuards(BillKindId kindId, bool audited, int year, int period)
{
    const BillKind &kind = billKind(kindId);
    return runGuarded(
        [&] {
            const PostingState state = m_dm.postingState();
            checkGuards(kind, state);
            if (audited && (state.year != year || state.period != period))
                throw Refusal(QStringLiteral("非本期单据不能反审核！"));
        },
        audited ? kUnauditFailed : kAuditFailed);
}

Result BillService::audit(BillKindId kindId, const QString &billNo)
{
    return post(kindId, billNo, true);
}

Result BillService::unaudit(BillKindId kindId, const QString &billNo)
{
    return post(kindId, billNo, false);
}

Result BillService::post(BillKindId kindId, const QString &billNo, bool audit)
{
    const BillKind &kind = billKind(kindId);
    const QString failed = audit ? kAuditFailed : kUnauditFailed;
    PostingRules *rules = postingRulesFor(kindId);
    // Kinds without posting rules or without an audit are refused before any transaction starts,
    // with a detail naming the kind.
    if (!rules || !kind.hasAudit)
        return Result::failure(failed, QStringLiteral("no postings for ") + kind.title);
    // The log row goes with the work: one commit per audit.
    return runRetryingTransaction(
        m_dm.conn(),
        [&] {
            // Read inside the body, so a retried attempt checks the guards again against the state
            // as it stands then.
            const PostingState state = m_dm.postingState();
            checkGuards(kind, state);
            // Written before the stock rows are locked: other audits of the same products wait
            // for those locks only as long as the posting itself takes.
            m_dm.insertLog(kind.title,
                           audit ? QStringLiteral("审核单据") : QStringLiteral("反审核单据"));
            if (audit)
                postBill(m_dm, kind, billNo, *rules, state);
            else
                unpostBill(m_dm, kind, billNo, *rules, state);
        },
        failed);
}

} // namespace varelo
