#pragma once

#include <QDate>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace varelo {

class ListModel;
class TDM;

namespace print {

// Rows handed to a template: the field names and each row's values in that order. The display
// part (captions and widths of the visible columns) serves the generic list template.
struct PrintRows
{
    QStringList fields;
    QList<QVariantList> rows;
    QStringList captions; // parallel to fields; empty: the field name
    QList<int> widths;    // parallel to fields; 0: the column is not shown

    bool isEmpty() const { return rows.isEmpty(); }
    // Every row of a list model; the first column (ID) is shown as the running row number, as
    // the grid shows it. `widths` are the grid's column widths (empty: equal widths).
    static PrintRows fromListModel(const ListModel &model, const QList<int> &widths = {});
    // Widths a grid would give the columns sized to their contents (caption and the first few
    // hundred rows), in pixels at 96 dpi: what a list prints with when it has no saved widths.
    QList<int> contentWidths() const;
};

// One print request: what every caller (list, bill, report, point of sale) hands to printing.
struct PrintJob
{
    QString category;    // the category of 打印表 whose styles print it
    PrintRows master;    // frdbMaster
    PrintRows detail;    // frdbDetail; no fields = no detail rows
    int currentRow = -1; // the master row that "仅打印一笔" prints (-1: the first)
    bool onlyCurrent = false;
    QStringList vars;   // var1 … var4
    QVariantMap extras; // further named variables of the caller
};

// What the templates read beside the rows: the account set's decimal places, the company row
// (企业信息表) and who prints when.
struct PrintContext
{
    int decimals = 2;
    QVariantMap company;
    QString operatorName;
    QDate printDate = QDate::currentDate();
};
// Reads the context of the account set. Throws SqlError.
PrintContext loadPrintContext(TDM &dm);

// Fixed-row printing of the chosen style.
struct PageRule
{
    bool fixedRows = false; // 固定行打印
    int rowsPerPage = 0;    // 固定行数
};

} // namespace print
} // namespace varelo
