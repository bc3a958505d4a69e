/*
 * Builds the static catalogue of report descriptors. Helper functions assemble, for each family of
 * reports (stock details and summaries, purchase and sales, money, plain lists), the view select,
 * group and order clauses, the condition fields, the drill-down target and the print variables,
 * and build() lists each report once. Summaries over the ledger also carry a GroupedSummary: a
 * second, two-level statement that sums the base table per ID key in an inner select and joins the
 * names on in an outer one. allReports() builds the list on first use and keeps it, and
 * findReport() looks a descriptor up by title or window class before trying menu captions.
 */
#include "reportdescriptor.h"

#include <QRegularExpression>

namespace varelo::reports {

namespace {

// The fill statements of the condition combos: each reads one name column of a base table in ID
// order.
const QString kDepts = QStringLiteral("select 部门名称 from 部门表 order by ID");
const QString kCompanies = QStringLiteral("select 单位名称 from 往来单位表 order by ID");
const QString kSuppliers =
    QStringLiteral("select 单位名称 from 往来单位表 where 供应商=1 order by ID");
const QString kCustomers =
    QStringLiteral("select 单位名称 from 往来单位表 where 客户=1 order by ID");
const QString kProducts = QStringLiteral("select 货品名称 from 货品表 order by ID");
const QString kTypes = QStringLiteral("select 类别名称 from 货品类别表 order by ID");
const QString kWarehouses = QStringLiteral("select 仓库名称 from 仓库表 order by ID");
const QString kEmployees = QStringLiteral("select 员工姓名 from 员工表 order by ID");
const QString kUsers = QStringLiteral("select 用户名 from 用户表 order by ID");
const QString kAccounts = QStringLiteral("select 帐户名称 from 帐户表 order by ID");
// The product combo of a type field: products whose type contains the type's text.
const QString kProductsOfType = QStringLiteral("#货品按类别");

// Builds a condition field from UTF-8 literals: `column` is the view column the control's text is
// compared against with `compare`, and `fill` is either a select statement or a '#' key such as
// kProductsOfType that fills the combo.
ReportField field(const char *control, const char *caption, const char *column, Compare compare,
                  const QString &fill)
{
    ReportField f;
    f.control = QString::fromUtf8(control);
    f.caption = QString::fromUtf8(caption);
    f.column = QString::fromUtf8(column);
    f.compare = compare;
    f.fill = fill;
    return f;
}

// The warehouse condition of the stock details and summaries, on control cbbCK and the view's 仓库
// column; callers choose only the comparison (Equal for details, Like for summaries).
ReportField warehouse(Compare c)
{
    return field("cbbCK", "仓库：", "仓库", c, kWarehouses);
}

// Shorthand used throughout build() to turn the UTF-8 literals into QString.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The movement summaries of the stock ledger: the stored amounts summed per dimension and
// product (never quantity × unit price, which loses rows whose amount is not that product).
const QString kMovementSums = QStringLiteral(
    "sum(入库数量) as 入库数量,sum(入库金额) as 入库金额,sum(出库数量) as 出库数量,sum(出库金额) "
    "as 出库金额");

// Example: dimension "部门" with base "not(部门 is null)" gives "select 货品ID,部门,货品编号,货品名称,单位,sum(入库数量)
// as 入库数量,… from view库存明细表 where not(部门 is null)"; an empty dimension leaves only the product
// columns. movementGroup() must group on the same non-summed columns.
QString movementSummary(const QString &dimension, const QString &base)
{
    const QString dim = dimension.isEmpty() ? QString() : dimension + QLatin1Char(',');
    return QStringLiteral("select 货品ID,") + dim + QStringLiteral("货品编号,货品名称,单位,") +
           kMovementSums + QStringLiteral(" from view库存明细表 where ") + base;
}

// A dimension of the grouped summaries: the view's column, the ledger's column grouped on, and
// the table, alias and column of its name (no table: a column of the ledger itself).
struct GroupDim
{
    // The view's column name that groupDim() matches.
    const char *column;
    // The ledger column the inner select groups on.
    const char *key;
    // The name table joined in the outer select; an empty string marks a dimension that is a
    // column of the ledger itself.
    const char *table;
    const char *alias;
    const char *name;

    // The outer select's expression for the dimension's name: "d.部门名称" for 部门, or "g.业务类型" for the
    // ledger's own column, read from the grouped subquery g.
    QString expr() const
    {
        return *table ? s(alias) + QLatin1Char('.') + s(name) : QStringLiteral("g.") + s(key);
    }
    // Example: 部门 gives " left join 部门表 d on d.ID = g.部门ID". The left join keeps grouped rows
    // whose ID has no name row; their name reads null, which the not-null outer condition can then
    // drop.
    QString join() const
    {
        return *table ? QStringLiteral(" left join ") + s(table) + QLatin1Char(' ') + s(alias) +
                            QStringLiteral(" on ") + s(alias) + QStringLiteral(".ID = g.") + s(key)
                      : QString();
    }
};

// Exact match on the view column; any other column, including the empty dimension of product
// reports, gives nullptr. The table is static, so the returned pointer stays valid for the
// program's life.
const GroupDim *groupDim(const QString &column)
{
    static const GroupDim dims[] = {
        {"部门", "部门ID", "部门表", "d", "部门名称"},
        {"对方单位", "往来单位ID", "往来单位表", "c", "单位名称"},
        {"业务员", "业务员ID", "员工表", "e", "员工姓名"},
        {"操作员", "操作员ID", "用户表", "u", "用户名"},
        {"帐户", "帐户ID", "帐户表", "a", "帐户名称"},
        {"业务类型", "业务类型", "", "", ""},
    };
    for (const GroupDim &d : dims) {
        if (column == s(d.column))
            return &d;
    }
    return nullptr;
}

// A grouped summary over `table`: the inner select sums each ledger column the column list
// sums (once per group of `keys`); the outer select shows `head` and the same sums over the
// grouped rows (every sum(X) becomes sum(g.X)).
GroupedSummary groupedSummary(const QString &table, const QString &base, const QStringList &keys,
                              const QString &head, const QString &sums, const QString &joins,
                              const QString &where, const QString &group, const QString &order)
{
    // Captures the argument of each innermost sum(...), as parentheses are excluded from it:
    // coalesce(sum(销售金额),0) yields 销售金额 just as sum(入库数量) yields 入库数量.
    static const QRegularExpression summed(QStringLiteral("sum\\(([^()]+)\\)"));
    QStringList columns;
    for (auto it = summed.globalMatch(sums); it.hasNext();) {
        const QString c = it.next().captured(1);
        // A column summed more than once in `sums` is summed once in the inner select. For
        // kSalesSums the columns come out as 出库数量, 销售金额, 入库数量, 退货金额, 出库金额, 入库金额, the repeats in
        // the gross-profit term being dropped.
        if (!columns.contains(c))
            columns << c;
    }
    GroupedSummary g;
    g.inner = QStringLiteral("select ") + keys.join(QLatin1Char(','));
    for (const QString &c : columns)
        g.inner += QStringLiteral(",sum(") + c + QStringLiteral(") as ") + c;
    g.inner += QStringLiteral(" from ") + table + QStringLiteral(" where ") + base;
    g.innerGroup = QStringLiteral(" group by ") + keys.join(QLatin1Char(','));
    QString outerSums = sums;
    // Turning every "sum(" into "sum(g." makes the outer select re-sum the inner groups under the
    // same aliases: "sum(入库数量) as 采购数量" becomes "sum(g.入库数量) as 采购数量", so both statements give the
    // same column names.
    outerSums.replace(QStringLiteral("sum("), QStringLiteral("sum(g."));
    // outer ends with "from (" and joins begins with ") g", so the inner select and its group by
    // clause have to go between these two parts.
    g.outer = QStringLiteral("select ") + head + outerSums + QStringLiteral(" from (");
    g.joins = QStringLiteral(") g") + joins + QStringLiteral(" where ") + where;
    g.outerGroup = QStringLiteral(" group by ") + group;
    g.order = QStringLiteral(" order by ") + order;
    g.table = table;
    g.base = base;
    g.columns = columns;
    g.sums = outerSums;
    // True only when the outer where is the literal "1=1", that is when no not-null test drops
    // grouped rows.
    g.keepsEveryRow = where == QStringLiteral("1=1");
    return g;
}

// The movement summaries grouped on the dimension's ID (or the ledger's 业务类型) and the
// product; `notNull`: rows without a name of the dimension are left out.
GroupedSummary movementGrouped(const QString &dimension, bool notNull, const QString &fieldColumn)
{
    // With no dimension (the product summary) dim is null: the keys are just 货品ID and the head,
    // joins and group hold only the product columns.
    const GroupDim *dim = groupDim(dimension);
    const QString expr = dim ? dim->expr() : QString();
    const QString dimKey = dim ? expr + QLatin1Char(',') : QString();
    QStringList keys;
    if (dim)
        keys << s(dim->key);
    keys << QStringLiteral("货品ID");
    QString joins =
        (dim ? dim->join() : QString()) + QStringLiteral(" left join 货品表 p on p.ID = g.货品ID");
    // The product summary's condition field compares against 类别, which the grouped rows lack, so
    // the type table is joined through the product to give t.类别名称.
    const bool byType = fieldColumn == QStringLiteral("类别");
    if (byType)
        joins += QStringLiteral(" left join 货品类别表 t on t.ID = p.类别ID");
    // Example for 部门 with notNull: the inner select sums every ledger row ("1=1") per 部门ID and
    // 货品ID, and the outer select shows d.部门名称 as 部门 and keeps only rows where it is not null; the
    // view query's base condition thus becomes an outer condition on the joined name.
    GroupedSummary g = groupedSummary(
        QStringLiteral("库存明细表"), QStringLiteral("1=1"), keys,
        QStringLiteral("g.货品ID,") +
            (dim ? expr + QStringLiteral(" as ") + dimension + QLatin1Char(',') : QString()) +
            QStringLiteral("p.货品编号,p.货品名称,p.单位,"),
        kMovementSums, joins,
        notNull ? expr + QStringLiteral(" is not null") : QStringLiteral("1=1"),
        dimKey + QStringLiteral("g.货品ID,p.货品编号,p.货品名称,p.单位"),
        dimKey + QStringLiteral("g.货品ID"));
    // Records which outer expression stands for the view column, since the outer select has no
    // column of that name before its alias.
    if (dim)
        g.outerColumns.insert(dimension, expr);
    if (byType)
        g.outerColumns.insert(QStringLiteral("类别"), QStringLiteral("t.类别名称"));
    return g;
}

// The view query's group by clause: the optional dimension and the four product columns
// movementSummary() selects without summing.
QString movementGroup(const QString &dimension)
{
    return QStringLiteral(" group by ") +
           (dimension.isEmpty() ? QString() : dimension + QLatin1Char(',')) +
           QStringLiteral("货品ID,货品编号,货品名称,单位");
}

// A detail of the stock ledger rows matching `base`: the dimension's field first, then the
// warehouse compared exactly; bills open by the row's IOFlag, and cbbDepart and cbbCK feed the
// third and fourth print variables.
ReportDescriptor stockDetail(const char *cls, const char *act, const char *title, const char *menu,
                             const char *base, ReportField dim)
{
    ReportDescriptor d;
    d.windowClass = s(cls);
    d.action = s(act);
    d.title = s(title);
    d.menuCaption = s(menu);
    d.kind = ReportKind::Detail;
    d.select = QStringLiteral("select * from view库存明细表 where ") + s(base);
    d.order = QStringLiteral(" order by 货品ID,ID");
    d.fields = {dim, warehouse(Compare::Equal)};
    d.bill = BillDrill::ByIOFlag;
    d.colour = RowColour::OutQuantity;
    d.printVar3 = QStringLiteral("cbbDepart");
    d.printVar4 = QStringLiteral("cbbCK");
    return d;
}

// A movement summary per dimension and product. The first drill pair passes the row's
// `drillColumn` to the target's cbbDepart; the second, with no column, is paired with cbbCK.
ReportDescriptor stockSummary(const char *cls, const char *act, const char *title,
                              const char *dimension, const char *base, ReportField dim,
                              const char *target, const char *drillColumn)
{
    ReportDescriptor d;
    d.windowClass = s(cls);
    d.action = s(act);
    d.title = s(title);
    d.kind = ReportKind::Summary;
    d.select = movementSummary(s(dimension), s(base));
    d.group = movementGroup(s(dimension));
    // Any base other than "1=1" (here always a not-null test) turns on the grouped statement's
    // not-null filter, since its inner select always reads every row.
    d.grouped = movementGrouped(s(dimension), s(base) != QStringLiteral("1=1"), dim.column);
    // Example: dimension "部门" orders by 部门,货品ID; an empty dimension orders by 货品ID alone.
    d.order = QStringLiteral(" order by ") +
              (*dimension ? s(dimension) + QLatin1Char(',') : QString()) + QStringLiteral("货品ID");
    d.fields = {dim, warehouse(Compare::Like)};
    d.drillTarget = s(target);
    d.drill = {{s(drillColumn), QStringLiteral("cbbDepart")}, {{}, QStringLiteral("cbbCK")}};
    d.printVar3 = QStringLiteral("cbbDepart");
    d.printVar4 = QStringLiteral("cbbCK");
    return d;
}

// Purchase and sales reports over the ledger rows of their IOFlags.
const QString kPurchaseDetailTail = QStringLiteral(
    "业务类型,单号,日期,货品编号,货品名称,类别,单位,入库数量 as 采购数量,入库单价 as 采购单价,"
    "入库金额 as 采购金额,出库数量 as 退货数量,出库单价 as 退货单价,出库金额 as 退货金额,IOFlag");
// Purchases read the ledger's 入库 columns and returns its 出库 columns, under the same aliases as
// kPurchaseDetailTail so that detail and summary show the same names.
const QString kPurchaseSums = QStringLiteral(
    "sum(入库数量) as 采购数量,sum(入库金额) as 采购金额,sum(出库数量) as 退货数量,sum(出库金额) "
    "as 退货金额");
// Gross profit per row is 销售金额 + 入库金额 − 退货金额 − 出库金额 with nulls as 0; e.g. 销售金额 100 and 出库金额 60
// with no return give 40.
const QString kSalesDetailTail = QStringLiteral(
    "业务类型,单号,日期,货品编号,货品名称,类别,单位,出库数量 as 销售数量,销售单价,销售金额,"
    "入库数量 as 退货数量,退货单价,退货金额,(coalesce(销售金额,0)+coalesce(入库金额,0)-"
    "coalesce(退货金额,0)-coalesce(出库金额,0)) as 销售毛利,IOFlag");
// The same gross profit over a group, with coalesce outside each sum so that a group without rows
// of one kind still counts that term as 0 instead of making the whole expression null.
const QString kSalesSums = QStringLiteral(
    "sum(出库数量) as 销售数量,sum(销售金额) as 销售金额,sum(入库数量) as 退货数量,sum(退货金额) "
    "as 退货金额,(coalesce(sum(销售金额),0)-coalesce(sum(出库金额),0)-coalesce(sum(退货金额),0)+"
    "coalesce(sum(入库金额),0)) as 销售毛利");
// The product sales summary also shows 销售成本, the summed 出库金额, ahead of the sales amount.
const QString kProductSalesSums = QStringLiteral(
    "sum(出库数量) as 销售数量,sum(出库金额) as 销售成本,sum(销售金额) as 销售金额,sum(入库数量) "
    "as 退货数量,sum(退货金额) as 退货金额,(coalesce(sum(销售金额),0)-coalesce(sum(出库金额),0)-"
    "coalesce(sum(退货金额),0)+coalesce(sum(入库金额),0)) as 销售毛利");

// The dimension of a purchase or sales report: `column` is the view column compared and grouped
// on, `alias` the name it is shown under, `fill` the combo's statement.
struct TradeDim
{
    const char *column;  // 对方单位, 部门, 业务员; "" for products
    const char *alias;   // 供应商, 客户, 部门, 业务员
    const char *caption; // "供应商："
    QString fill;
};

// The action name drops the eight characters of "TfrmList" from the window class:
// "TfrmListGYSCGMXB" gives "actGYSCGMXB".
ReportDescriptor tradeDetail(const char *cls, const char *title, bool sales, const TradeDim &dim,
                             const char *base)
{
    ReportDescriptor d;
    d.windowClass = s(cls);
    d.action = QStringLiteral("act") + d.windowClass.mid(8);
    d.title = s(title);
    d.kind = ReportKind::Detail;
    QString cols = QStringLiteral("select ID,");
    // The column gets an alias only when the shown name differs: 对方单位 is shown as 供应商 or 客户, while
    // 部门 and 业务员 keep their names.
    if (*dim.column)
        cols +=
            s(dim.column) +
            (s(dim.column) == s(dim.alias) ? QString() : QStringLiteral(" as ") + s(dim.alias)) +
            QLatin1Char(',');
    d.select = cols + (sales ? kSalesDetailTail : kPurchaseDetailTail) +
               QStringLiteral(" from view库存明细表 where ") + s(base);
    d.order = QStringLiteral(" order by ID");
    if (*dim.column)
        d.fields.append(field("cbbDepart", dim.caption, dim.column, Compare::Like, dim.fill));
    // The type combo names cbbProduct as its productControl, and the product combo is filled by
    // the kProductsOfType key, which narrows the products to the chosen type.
    ReportField type = field("cbbType", "类别：", "类别", Compare::Like, kTypes);
    type.productControl = QStringLiteral("cbbProduct");
    d.fields.append(type);
    d.fields.append(field("cbbProduct", "货品：", "货品名称", Compare::Like, kProductsOfType));
    d.bill = BillDrill::ByIOFlag;
    // Sales rows are coloured by EvenIOFlag and purchase rows by ReturnQuantity.
    d.colour = sales ? RowColour::EvenIOFlag : RowColour::ReturnQuantity;
    // Product reports have no dimension field, so the type control feeds the third print variable.
    d.printVar3 = *dim.column ? QStringLiteral("cbbDepart") : QStringLiteral("cbbType");
    return d;
}

// A purchase or sales summary of the ledger rows of `flags`; `notNull`: rows without a name of
// the dimension are left out.
ReportDescriptor tradeSummary(const char *cls, const char *title, bool sales, const TradeDim &dim,
                              const char *flags, bool notNull, const char *target)
{
    ReportDescriptor d;
    d.windowClass = s(cls);
    d.action = QStringLiteral("act") + d.windowClass.mid(8);
    d.title = s(title);
    d.kind = ReportKind::Summary;
    // A constant 序号 column of 0 comes first in the grid.
    QString cols = QStringLiteral("select 0 as 序号,");
    const bool product = !*dim.column;
    const QString shown =
        s(dim.column) == s(dim.alias) ? QString() : QStringLiteral(" as ") + s(dim.alias);
    if (!product)
        cols += s(dim.column) + shown + QLatin1Char(',');
    // Purchases use kPurchaseSums; sales use kProductSalesSums for the product report, which adds
    // 销售成本, and kSalesSums otherwise.
    const QString sums = !sales ? kPurchaseSums : (product ? kProductSalesSums : kSalesSums);
    d.select = cols + QStringLiteral("货品编号,货品名称,") + sums +
               QStringLiteral(" from view库存明细表 where ") +
               (notNull ? QStringLiteral("not(") + s(dim.column) + QStringLiteral(" is null) and ")
                        : QString()) +
               s(flags);
    // The group and order clauses use the same keys: the dimension column, if any, and the product
    // number and name.
    const QString keys = (product ? QString() : s(dim.column) + QLatin1Char(',')) +
                         QStringLiteral("货品编号,货品名称");
    d.group = QStringLiteral(" group by ") + keys;
    d.order = QStringLiteral(" order by ") + keys;
    if (product)
        d.fields.append(field("cbbDepart", "商品：", "货品名称", Compare::Like, kProducts));
    else
        d.fields.append(field("cbbDepart", dim.caption, dim.column, Compare::Like, dim.fill));
    // Grouped on the dimension's ID and the product, then by the names the view groups on.
    const GroupDim *gd = product ? nullptr : groupDim(s(dim.column));
    // Empty for product reports, where gd is null.
    const QString expr = gd ? gd->expr() : QString();
    const QString byName =
        (gd ? expr + QLatin1Char(',') : QString()) + QStringLiteral("p.货品编号,p.货品名称");
    // Unlike movementGrouped(), the inner select keeps the report's IOFlag condition, so it sums
    // only those rows; e.g. the customer sales summary groups 往来单位ID and 货品ID over the flags of
    // salesRetail, then shows c.单位名称 as 客户.
    d.grouped = groupedSummary(
        QStringLiteral("库存明细表"), s(flags),
        gd ? QStringList{s(gd->key), QStringLiteral("货品ID")}
           : QStringList{QStringLiteral("货品ID")},
        QStringLiteral("0 as 序号,") +
            (gd ? expr + QStringLiteral(" as ") + s(dim.alias) + QLatin1Char(',') : QString()) +
            QStringLiteral("p.货品编号,p.货品名称,"),
        sums,
        (gd ? gd->join() : QString()) + QStringLiteral(" left join 货品表 p on p.ID = g.货品ID"),
        notNull ? expr + QStringLiteral(" is not null") : QStringLiteral("1=1"), byName, byName);
    // Product reports filter on the product name, so it is the joined p.货品名称 that stands for the
    // view column.
    if (gd)
        d.grouped.outerColumns.insert(s(dim.column), expr);
    else
        d.grouped.outerColumns.insert(QStringLiteral("货品名称"), QStringLiteral("p.货品名称"));
    d.drillTarget = s(target);
    // Drilling passes the dimension's shown value to cbbDepart and the product name to cbbProduct
    // of the detail.
    if (!product)
        d.drill.append({s(dim.alias), QStringLiteral("cbbDepart")});
    d.drill.append({QStringLiteral("货品名称"), QStringLiteral("cbbProduct")});
    d.printVar3 = QStringLiteral("cbbDepart");
    return d;
}

// An account-ledger detail per counterparty, department or account: the 帐户 column is selected once
// when it is already the report's own column.
ReportDescriptor moneyDetail(const char *cls, const char *title, const char *column,
                             const char *caption, const QString &fill, const char *base)
{
    ReportDescriptor d;
    d.windowClass = s(cls);
    d.action = QStringLiteral("act") + d.windowClass.mid(8);
    d.title = s(title);
    d.kind = ReportKind::Detail;
    const QString col = s(column);
    d.select = QStringLiteral("select ID,") + col +
               (col == QStringLiteral("帐户") ? QStringLiteral(",单号,日期,")
                                              : QStringLiteral(",单号,日期,帐户,")) +
               QStringLiteral("收支类型,收支,收入金额 as 收款金额,支出金额 as 付款金额 from "
                              "view帐户收支明细表 where ") +
               s(base);
    d.order = QStringLiteral(" order by ID");
    d.fields = {field("cbbDepart", caption, column, Compare::Like, fill)};
    d.bill = BillDrill::Money;
    d.colour = RowColour::MoneyOut;
    d.printVar3 = QStringLiteral("cbbDepart");
    return d;
}

// `base` filters the view query; `ledgerBase` is the inner select's own condition, since the
// ledger table has no name columns. A base starting with "not(" adds the not-null outer filter.
// `column` has to be one of groupDim()'s dimensions; the callers pass 对方单位, 部门 and 帐户.
ReportDescriptor moneySummary(const char *cls, const char *title, const char *column,
                              const char *caption, const QString &fill, const char *base,
                              const char *target, const char *ledgerBase = "1=1")
{
    ReportDescriptor d;
    d.windowClass = s(cls);
    d.action = QStringLiteral("act") + d.windowClass.mid(8);
    d.title = s(title);
    d.kind = ReportKind::Summary;
    const QString col = s(column);
    const QString sums = QStringLiteral("sum(收入金额) as 收款金额,sum(支出金额) as 付款金额");
    d.select = QStringLiteral("select 0 as 序号,") + col + QLatin1Char(',') + sums +
               QStringLiteral(" from view帐户收支明细表 where ") + s(base);
    d.group = QStringLiteral(" group by ") + col;
    d.order = QStringLiteral(" order by ") + col;
    const GroupDim *dim = groupDim(col);
    const bool notNull = s(base).startsWith(QStringLiteral("not("));
    // Example: 往来单位收支汇总表 gets the inner condition 往来单位ID<>0, sums 收入金额 and 支出金额 per 往来单位ID, and
    // keeps only rows where c.单位名称 is not null.
    d.grouped = groupedSummary(QStringLiteral("帐户收支明细表"), s(ledgerBase), {s(dim->key)},
                               QStringLiteral("0 as 序号,") + dim->expr() + QStringLiteral(" as ") +
                                   col + QLatin1Char(','),
                               sums, dim->join(),
                               notNull ? dim->expr() + QStringLiteral(" is not null")
                                       : QStringLiteral("1=1"),
                               dim->expr(), dim->expr());
    d.grouped.outerColumns.insert(col, dim->expr());
    d.fields = {field("cbbDepart", caption, column, Compare::Like, fill)};
    d.drillTarget = s(target);
    d.drill = {{col, QStringLiteral("cbbDepart")}};
    d.printVar3 = QStringLiteral("cbbDepart");
    return d;
}

// A list with no time range, no fields and no drill; callers add those they need.
ReportDescriptor plainList(const char *cls, const char *act, const char *title, const char *menu,
                           const char *select, const char *order)
{
    ReportDescriptor d;
    d.windowClass = s(cls);
    d.action = s(act);
    d.title = s(title);
    d.menuCaption = s(menu);
    d.kind = ReportKind::List;
    d.select = s(select);
    d.order = s(order);
    d.range = TimeRange::None;
    return d;
}

// Lists every report. Some entries are changed through all.last() right after being appended, so
// each such change must stay directly below its append.
QList<ReportDescriptor> build()
{
    QList<ReportDescriptor> all;

    // Stock reports.
    {
        ReportDescriptor d = plainList("TfrmListstore", "actListStore", "当前库存表", "",
                                       "select * from view当前库存表 where 1=1", " order by ID");
        d.fields = {field("cbbDepart", "货品类别：", "类别", Compare::Like, kTypes),
                    field("cbbCK", "仓库：", "仓库名称", Compare::Like, kWarehouses)};
        d.print = PrintVars::Empty;
        all.append(d);
    }
    {
        ReportDescriptor d;
        d.windowClass = s("TfrmListKCFB");
        d.action = s("actListKCFB");
        d.title = s("库存分布状况表");
        d.kind = ReportKind::Distribution;
        d.range = TimeRange::None;
        ReportField type = field("cbbDepart", "货品类别：", "类别", Compare::Like, kTypes);
        // With matchEmpty set, the type condition also matches rows without a type.
        type.matchEmpty = true;
        d.fields = {type};
        d.group = s(" group by 货品编号,货品名称,单位,类别");
        d.order = s(" order by 货品编号");
        d.print = PrintVars::Empty;
        all.append(d);
    }
    {
        ReportDescriptor d;
        d.windowClass = s("TfrmListKCHZ");
        d.action = s("actKCHZ");
        d.title = s("库存汇总表");
        d.menuCaption = s("仓库汇总表");
        d.kind = ReportKind::Summary;
        d.select = s("select * from view库存汇总表 where 1=1");
        d.order = s(" order by ID");
        d.range = TimeRange::YearPeriod;
        d.fields = {field("cbbDepart", "货品类别：", "类别", Compare::Like, kTypes),
                    field("cbbCK", "仓库：", "仓库名称", Compare::Like, kWarehouses)};
        d.drillTarget = s("库存明细表");
        d.drill = {{s("货品名称"), s("cbbDepart")}, {s("仓库名称"), s("cbbCK")}};
        d.print = PrintVars::YearPeriod;
        d.printVar3 = s("cbbDepart");
        d.printVar4 = s("cbbCK");
        all.append(d);
    }
    const ReportField deptEq = field("cbbDepart", "部门：", "部门", Compare::Equal, kDepts);
    const ReportField deptLike = field("cbbDepart", "部门：", "部门", Compare::Like, kDepts);
    all.append(stockSummary("TfrmListBMHZ", "actBMHZ", "部门汇总表", "部门", "not(部门 is null)",
                            deptLike, "部门明细表", "部门"));
    all.append(stockSummary("TfrmListWLDWHZ", "actWLDWHZ", "往来单位汇总表", "对方单位",
                            "not(对方单位 is null)",
                            field("cbbDepart", "往来单位：", "对方单位", Compare::Like, kCompanies),
                            "往来单位明细表", "对方单位"));
    all.append(
        stockSummary("TfrmListYWLXHZ", "actYWLXHZ", "业务类型汇总表", "业务类型", "1=1",
                     field("cbbDepart", "业务类型：", "业务类型", Compare::Like, s("#业务类型")),
                     "业务类型明细表", "业务类型"));
    all.append(stockSummary("TfrmListProductHZ", "actProductHZ", "商品汇总表", "", "1=1",
                            field("cbbDepart", "货品类别：", "类别", Compare::Like, kTypes),
                            "货品明细表", "货品名称"));
    {
        ReportDescriptor d;
        d.windowClass = s("TfrmListKCMX");
        d.action = s("actKCMX");
        d.title = s("库存明细表");
        d.menuCaption = s("仓库明细表");
        d.kind = ReportKind::Ledger;
        d.select = s("select ID,部门,仓库,操作员,业务员,对方单位,业务类型,货品编号,货品名称,类别,"
                     "单位,单号,日期,入库数量,入库单价,入库金额,出库数量,出库单价,出库金额,"
                     "结存数量,结存单价,结存金额,IOFlag from view库存明细表 where 1=1");
        d.order = s(" order by ID");
        d.range = TimeRange::YearPeriod;
        ReportField product = field("cbbDepart", "货品：", "货品名称", Compare::Equal, kProducts);
        // Both conditions of the stock ledger carry a message, so the query needs a product and a
        // warehouse.
        product.requiredMessage = s("请输入要查询的货品！");
        ReportField wh = warehouse(Compare::Equal);
        wh.requiredMessage = s("请输入要查询的仓库！");
        d.fields = {product, wh};
        d.bill = BillDrill::ByIOFlag;
        d.colour = RowColour::OutQuantity;
        d.print = PrintVars::YearPeriod;
        d.printVar3 = s("cbbDepart");
        d.printVar4 = s("cbbCK");
        all.append(d);
    }
    all.append(
        stockDetail("TfrmListBMMX", "actBMMX", "部门明细表", "", "not(部门 is null)", deptEq));
    all.append(stockDetail("TfrmListWLDWMX", "actWLDWMX", "往来单位明细表", "",
                           "not(对方单位 is null)",
                           field("cbbDepart", "单位：", "对方单位", Compare::Equal, kCompanies)));
    all.append(
        stockDetail("TfrmListYWLXMX", "actYWLXMX", "业务类型明细表", "", "1=1",
                    field("cbbDepart", "业务类型：", "业务类型", Compare::Equal, s("#业务类型"))));
    all.append(
        stockDetail("TfrmListProductMX", "actProductMX", "货品明细表", "商品明细表", "1=1",
                    field("cbbDepart", "货品名称：", "货品名称", Compare::Equal, kProducts)));
    // The two stock-limit lists differ only in their names and views.
    for (const auto &[cls, act, title, menu, view] :
         {std::tuple{"TfrmListHighStore", "actHighStore", "物资超储表", "超储物资表",
                     "select * from view物资超储表 where 1=1"},
          std::tuple{"TfrmListLowStore", "actListLowStore", "物资短缺表", "短缺物资表",
                     "select * from view物资短缺表 where 1=1"}}) {
        ReportDescriptor d = plainList(cls, act, title, menu, view, " order by 货品ID,ID");
        d.fields = {field("cbbDepart", "货品类别：", "类别", Compare::Equal, kTypes),
                    warehouse(Compare::Equal)};
        d.print = PrintVars::CurrentPeriod;
        all.append(d);
    }

    // Purchase and sales reports.
    const TradeDim supplier{"对方单位", "供应商", "供应商：", kSuppliers};
    const TradeDim customer{"对方单位", "客户", "客户：", kCustomers};
    const TradeDim dept{"部门", "部门", "部门：", kDepts};
    const TradeDim salesman{"业务员", "业务员", "业务员：", kEmployees};
    const TradeDim product{"", "", "", {}};
    // The IOFlag conditions: purchases use the pair passed as `purchase`, sales the pair passed as
    // `sales`, and the customer and product sales reports use `salesRetail`, which adds the two
    // flags the cashier reports read.
    const char *purchase = "(IOFlag=5 or IOFlag=6) ";
    const char *sales = "(IOFlag=7 or IOFlag=8) ";
    const char *salesRetail = "(IOFlag=7 or IOFlag=8 or IOFlag=9 or IOFlag=10) ";
    all.append(tradeDetail("TfrmListGYSCGMXB", "供应商采购明细表", false, supplier, purchase));
    all.append(tradeSummary("TfrmListGYSCGHZB", "供应商采购汇总表", false, supplier, purchase,
                            false, "供应商采购明细表"));
    // Replaces the name derived from the window class, which would be "actGYSCGHZB".
    all.last().action = s("actListGYSCGHZB");
    all.append(tradeDetail("TfrmListBMCGMXB", "部门采购明细表", false, dept,
                           "not(部门 is null) and (IOFlag=5 or IOFlag=6) "));
    all.append(tradeSummary("TfrmListBMCGHZB", "部门采购汇总表", false, dept, purchase, true,
                            "部门采购明细表"));
    all.append(tradeDetail("TfrmListYWYCGMXB", "业务员采购明细表", false, salesman,
                           "not(业务员 is null) and (IOFlag=5 or IOFlag=6) "));
    all.append(tradeSummary("TfrmListYWYCGHZB", "业务员采购汇总表", false, salesman, purchase, true,
                            "业务员采购明细表"));
    all.append(tradeDetail("TfrmListSPCGMXB", "商品采购明细表", false, product, purchase));
    all.append(tradeSummary("TfrmListSPCGHZB", "商品采购汇总表", false, product, purchase, false,
                            "商品采购明细表"));
    all.append(tradeDetail("TfrmListKHXSMXB", "客户销售明细表", true, customer, salesRetail));
    all.append(tradeSummary("TfrmListKHXSHZB", "客户销售汇总表", true, customer, salesRetail, false,
                            "客户销售明细表"));
    all.append(tradeDetail("TfrmListBMXSMXB", "部门销售明细表", true, dept,
                           "not(部门 is null) and (IOFlag=7 or IOFlag=8) "));
    all.append(tradeSummary("TfrmListBMXSHZB", "部门销售汇总表", true, dept, sales, true,
                            "部门销售明细表"));
    all.append(tradeDetail("TfrmListYWYXSMXB", "业务员销售明细表", true, salesman,
                           "not(业务员 is null) and (IOFlag=7 or IOFlag=8)"));
    all.append(tradeSummary("TfrmListYWYXSHZB", "业务员销售汇总表", true, salesman, sales, true,
                            "业务员销售明细表"));
    all.append(tradeDetail("TfrmListSPXSMXB", "商品销售明细表", true, product, salesRetail));
    all.append(tradeSummary("TfrmListSPXSHZB", "商品销售汇总表", true, product, salesRetail, false,
                            "商品销售明细表"));

    // Cashier reports over the retail ledger rows.
    {
        ReportDescriptor d;
        d.windowClass = s("TfrmListSYYPOSMXB");
        d.action = s("actSYYPOSMXB");
        d.title = s("收银员销售日明细表");
        d.kind = ReportKind::Detail;
        // The operator is shown as 收银员, followed by the same columns as the other sales details.
        d.select = s("select ID,操作员 as 收银员,") + kSalesDetailTail +
                   s(" from view库存明细表 where (IOFlag=9 or IOFlag=10) ");
        d.order = s(" order by 日期,ID");
        ReportField type = field("cbbType", "类别：", "类别", Compare::Like, kTypes);
        type.productControl = s("cbbProduct");
        d.fields = {field("cbbDepart", "收银员：", "操作员", Compare::Like, kUsers), type,
                    field("cbbProduct", "货品：", "货品名称", Compare::Like, kProductsOfType)};
        d.bill = BillDrill::ByIOFlag;
        d.colour = RowColour::EvenIOFlag;
        d.printVar3 = s("cbbDepart");
        all.append(d);
    }
    {
        ReportDescriptor d;
        d.windowClass = s("TfrmListSYYPOSHZB");
        d.action = s("actSYYPOSHZB");
        d.title = s("收银员销售日汇总表");
        d.kind = ReportKind::Summary;
        const QString retail = s("(IOFlag=9 or IOFlag=10) ");
        d.select = s("select 0 as 序号,操作员 as 收银员,日期,") + kSalesSums +
                   s(" from view库存明细表 where ") + retail;
        d.group = s(" group by 操作员,日期");
        d.order = s(" order by 日期,操作员");
        d.fields = {field("cbbDepart", "收银员：", "操作员", Compare::Like, kUsers)};
        const GroupDim *cashier = groupDim(s("操作员"));
        // Grouped on the operator's ID and the date, so each cashier has one row per day; the
        // outer select shows u.用户名 as 收银员 and orders by date, then name.
        d.grouped = groupedSummary(s("库存明细表"), retail, {s(cashier->key), s("日期")},
                                   s("0 as 序号,") + cashier->expr() + s(" as 收银员,g.日期,"),
                                   kSalesSums, cashier->join(), s("1=1"),
                                   cashier->expr() + s(",g.日期"), s("g.日期,") + cashier->expr());
        d.grouped.outerColumns.insert(s("操作员"), cashier->expr());
        d.drillTarget = s("收银员销售日明细表");
        d.drill = {{s("收银员"), s("cbbDepart")}};
        // Drilling opens the detail on the row's single day.
        d.drillOneDay = true;
        d.printVar3 = s("cbbDepart");
        all.append(d);
    }

    // Finance reports.
    {
        ReportDescriptor d =
            plainList("TfrmListYSYFYE", "actYSYFYE", "应收应付款", "",
                      "select * from view当前应收应付表 where 1=1", " order by ID");
        d.fields = {field("cbbDepart", "往来单位：", "往来单位", Compare::Like, kCompanies)};
        d.print = PrintVars::Field;
        d.printVar3 = s("cbbDepart");
        // These two lists have no help topic.
        d.helpTopic.clear();
        all.append(d);
    }
    {
        ReportDescriptor d = plainList("TfrmListZHYE", "actZHYE", "帐户余额", "",
                                       "select * from view当前帐户表 where 1=1", " order by ID");
        ReportField f = field("cbbDepart", "帐户：", "帐户", Compare::Like, kAccounts);
        f.matchEmpty = true;
        d.fields = {f};
        d.print = PrintVars::Field;
        d.printVar3 = s("cbbDepart");
        d.helpTopic.clear();
        all.append(d);
    }
    // The till's takings (counterparty 0, the seeded 零售客户) belong to the account reports only.
    all.append(moneyDetail("TfrmListWLDWSZMXB", "往来单位收支明细表", "对方单位", "往来单位：",
                           kCompanies, "not(对方单位 is null) and 往来单位ID<>0"));
    all.append(moneySummary("TfrmListWLDWSZHZB", "往来单位收支汇总表", "对方单位", "往来单位：",
                            kCompanies, "not(对方单位 is null) and 往来单位ID<>0",
                            "往来单位收支明细表", "往来单位ID<>0"));
    // Prints the field and its dates instead of the default print variables.
    all.last().print = PrintVars::FieldDates;
    all.append(moneyDetail("TfrmListBMSZMXB", "部门收支明细表", "部门", "部门：", kDepts,
                           "not(部门 is null)"));
    all.append(moneySummary("TfrmListBMSZHZb", "部门收支汇总表", "部门", "部门：", kDepts,
                            "not(部门 is null)", "部门收支明细表"));
    // The derived name would end in a lower-case "b", taken from the window class; this sets
    // "actBMSZHZB".
    all.last().action = s("actBMSZHZB");
    all.append(
        moneyDetail("TfrmListZHSZMXB", "帐户收支明细表", "帐户", "帐户：", kAccounts, "1=1"));
    all.append(moneySummary("TfrmListZHSZHZB", "帐户收支汇总表", "帐户", "帐户：", kAccounts, "1=1",
                            "帐户收支明细表"));
    return all;
}

} // namespace

// Returns the first field on `control`, or nullptr; the pointer is into `fields` and lasts as long
// as the descriptor.
const ReportField *ReportDescriptor::field(const QString &control) const
{
    for (const ReportField &f : fields) {
        if (f.control == control)
            return &f;
    }
    return nullptr;
}

// The column of the cbbDepart field, or an empty string when the report has none.
QString ReportDescriptor::dimensionColumn() const
{
    const ReportField *f = field(QStringLiteral("cbbDepart"));
    return f ? f->column : QString();
}

// Built once on first call; as the list is never changed afterwards, pointers into it stay valid.
const QList<ReportDescriptor> &allReports()
{
    static const QList<ReportDescriptor> reports = build();
    return reports;
}

// Titles and window classes are tried on every report before any menu caption, so a caption never
// shadows a title; e.g. "仓库明细表" matches no title and finds 库存明细表 by its caption. The name is
// trimmed first; nullptr when nothing matches.
const ReportDescriptor *findReport(const QString &name)
{
    const QString n = name.trimmed();
    for (const ReportDescriptor &d : allReports()) {
        if (d.title == n || d.windowClass == n)
            return &d;
    }
    for (const ReportDescriptor &d : allReports()) {
        // The isEmpty test keeps reports without a menu caption from matching an empty name.
        if (!d.menuCaption.isEmpty() && d.menuCaption == n)
            return &d;
    }
    return nullptr;
}

// The business-type choices: the four trade movements, then `ioTypes`, then the movement names
// stored in the ledger. removeDuplicates keeps each name's first place, so a type repeated in
// `ioTypes` stays where it first appears.
QStringList businessTypeList(const QStringList &ioTypes)
{
    QStringList out = {QStringLiteral("采购收货"), QStringLiteral("采购退货"),
                       QStringLiteral("销售出货"), QStringLiteral("销售退货")};
    out += ioTypes;
    // The names the ledger stores, so that each choice finds its rows.
    out += {QStringLiteral("调拨入库"), QStringLiteral("调拨出库"), QStringLiteral("组装入库"),
            QStringLiteral("组装出库"), QStringLiteral("拆卸入库"), QStringLiteral("拆卸出库"),
            QStringLiteral("盘盈入库"), QStringLiteral("盘亏出库"), QStringLiteral("前台销售"),
            QStringLiteral("前台退货")};
    // a stock-in or stock-out type of the set may carry the name of a trade movement
    out.removeDuplicates();
    return out;
}

} // namespace varelo::reports
