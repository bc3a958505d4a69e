#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace varelo::reports {

// What a report shows and how its rows are held.
enum class ReportKind {
    List,         // a bounded list (current stock, balances, over/short stock): read at once
    Detail,       // one row per ledger row: rows fetched as the grid needs them
    Summary,      // grouped rows: read at once (bounded by the master data)
    Ledger,       // stock ledger of one product in one warehouse, with a running balance
    Distribution, // current stock with one column per warehouse
};

// How a condition field compares its column with the typed text.
enum class Compare { Equal, Like };

// Which range of time the condition band offers.
enum class TimeRange { None, Dates, YearPeriod };

// Row background of a detail: the "out" colour (R 255 G 121 B 255) when the rule holds, the "in"
// colour (R 172 G 255 B 169) otherwise.
enum class RowColour {
    None,
    OutQuantity,    // 出库数量 > 0
    ReturnQuantity, // 退货数量 > 0
    EvenIOFlag,     // IOFlag even (returns of sales and retail)
    MoneyOut,       // 收支 = "支出"
};

// Which bill a detail row opens.
enum class BillDrill { None, ByIOFlag, Money };

// The four report variables of printing.
enum class PrintVars {
    Empty,         // four empty texts
    Dates,         // from, to, var3 field, var4 field
    YearPeriod,    // year, period, var3 field, var4 field
    CurrentPeriod, // the current year and period
    FieldDates,    // var3 field, from, to
    Field,         // var1 = var3 field
};

// One field of the condition band.
struct ReportField
{
    QString control; // cbbDepart, cbbCK, cbbType, cbbProduct
    QString caption; // "部门："
    QString column;  // the column of the statement compared ("部门")
    Compare compare = Compare::Like;
    // The fixed statement that fills the combo's list; "#业务类型" for the business types.
    QString fill;
    QString requiredMessage; // refused with this message when empty
    bool matchEmpty = false; // compared even when empty (a LIKE with an empty text)
    QString productControl;  // a type field: the product combo it refills
};

// A summary row's value handed to its detail: the row's column goes into the detail's field
// and is compared for equality.
struct DrillValue
{
    QString rowColumn;
    QString control;
};

// A summary grouped on IDs over the ledger table itself, the names joined onto the grouped
// rows afterwards: grouping every ledger row through the view's joins by its names costs several
// times more. Rows whose names coincide are added up once more after the join, so the result
// is the one of the view's grouping. The statement is
//   outer + inner + inner conditions + innerGroup + joins + outer conditions + outerGroup + order.
struct GroupedSummary
{
    QString outer; // "select g.货品ID,d.部门名称 as 部门,...,sum(g.入库数量) as 入库数量 from ("
    QString inner; // "select 部门ID,货品ID,sum(入库数量) as 入库数量 from 库存明细表 where 1=1"
    QString innerGroup; // " group by 部门ID,货品ID"
    QString joins; // ") g left join 部门表 d on d.ID = g.部门ID ... where d.部门名称 is not null"
    QString outerGroup; // " group by d.部门名称,g.货品ID,..."
    QString order;
    // Condition columns of the grouped dimensions, compared after the join: the view's column
    // and the joined expression that gives it. Other condition columns are compared on the
    // ledger rows before grouping.
    QHash<QString, QString> outerColumns;
    // The parts again for other shapes of the same sums: the ledger table, its base condition,
    // the columns summed there, and the outer sums over them ("sum(g.销售金额) as 销售金额,...").
    QString table, base, sums;
    QStringList columns;
    // Every ledger row of the base reaches the grid (no row is left out after the join).
    bool keepsEveryRow = false;
    bool isEmpty() const { return inner.isEmpty(); }
};

struct ReportDescriptor
{
    QString windowClass; // TfrmListKCMX
    QString action;      // actKCMX
    QString title;       // window title, print category and layout key ("库存明细表")
    QString menuCaption; // the action's caption when it differs from the title
    ReportKind kind = ReportKind::Detail;
    // Statement parts: select part up to its base condition, then the conditions, then the
    // group part, then the order part.
    QString select;
    QString group;
    QString order;
    // Summaries over a ledger view: the same result computed from the ledger table. The
    // statement above stays the plain form of the report (the reference of the tests).
    GroupedSummary grouped;
    TimeRange range = TimeRange::Dates;
    QList<ReportField> fields;
    // Summaries: the detail they drill into (its title), the row's values it gets, and whether
    // the warehouse field and the year/period go along.
    QString drillTarget;
    QList<DrillValue> drill;
    bool drillOneDay = false; // the row's 日期 becomes both dates (cashier)
    BillDrill bill = BillDrill::None;
    RowColour colour = RowColour::None;
    PrintVars print = PrintVars::Dates;
    QString printVar3; // control whose text is var3
    QString printVar4; // control whose text is var4
    QString helpTopic = QStringLiteral("报表\\报表与帐簿.html");

    const ReportField *field(const QString &control) const;
    bool hasField(const QString &control) const { return field(control) != nullptr; }
    QString dimensionColumn() const; // the column of cbbDepart, empty when none
};

// Every report of the program, in menu order.
const QList<ReportDescriptor> &allReports();
// The report with this title, window class or menu caption; null when none.
const ReportDescriptor *findReport(const QString &name);

// The business types of the business-type combo: the fixed movements around the stock-in and
// stock-out types of the account set.
QStringList businessTypeList(const QStringList &ioTypes);

} // namespace varelo::reports
