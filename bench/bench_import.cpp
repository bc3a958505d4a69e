// varelo-bench: 100,000 products read from .xlsx, checked as the dialog checks them and imported
// in one transaction, against the bare inserts of the same rows through one prepared statement.
#include "benchsupport.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "export/exporter.h"
#include "importing/importer.h"
#include "importing/sheetfeed.h"
#include "masterdata/dictionaries.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace varelo;
using namespace varelo::bench;

namespace {

// Header of the workbook, in the order productRow fills its cells; bareInserts reads the cells
// back by these positions (0 the code, 8 to 10 the prices, 12 the flag).
const QStringList kColumns = {"货品编号", "货品名称", "类别", "条形码", "规格", "型号", "颜色",
                              "单位",     "零售价",   "批发价", "采购价", "备注", "停用"};

// Row i gets a distinct code and barcode: i = 42 gives P000042 and 690000000042. The note cell is
// filled only on every tenth row and the flag is 是 only on every 97th, so the import meets blank
// cells and both flag values.
QVariantList productRow(int i)
{
    const QString n = QString::number(i);
    return {QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("货品") + n,
            QStringLiteral("五金"),
            QStringLiteral("69%1").arg(i, 10, 10, QLatin1Char('0')),
            QStringLiteral("规格") + QString::number(i % 50),
            QStringLiteral("M") + QString::number(i % 7),
            QStringLiteral("红"),
            QStringLiteral("个"),
            double(i % 1000) + 0.5,
            double(i % 1000) + 0.25,
            double(i % 1000),
            i % 10 == 0 ? QStringLiteral("备注") + n : QString(),
            i % 97 == 0 ? QStringLiteral("是") : QStringLiteral("否")};
}

// Saves one product type in the given set and returns its new id, narrowed to int.
int typeId(TDM &dm)
{
    qint64 id = 0;
    must(saveDictionaryRecord(dm, *dictionary(QStringLiteral("ProductType")), 1, 0,
                              {{QStringLiteral("类别名称"), QStringLiteral("五金")}}, &id),
         QStringLiteral("product type"));
    return int(id);
}

// The same rows straight into 货品表: one prepared insert, one transaction.
double bareInserts(TDM &dm, const SheetTable &sheet, int type)
{
    QElapsedTimer t;
    t.start();
    must(runTransaction(
             dm.conn(),
             [&] {
                 const QString insert = QStringLiteral(
                     "insert into 货品表 (货品编号,货品名称,类别ID,条形码,规格,型号,颜色,单位,零售价,"
                     "批发价,采购价,备注,停用,排序) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
                 // The sort order is the row's position plus one, and the type id comes from the
                 // caller rather than the type cell; r.value(11) gives an empty string when a row
                 // has fewer than twelve cells.
                 for (int i = 0; i < sheet.rows.size(); ++i) {
                     const QStringList &r = sheet.rows.at(i);
                     sql::execute(dm.conn(), insert,
                                  {r.at(0), r.at(1), type, r.at(3), r.at(4), r.at(5), r.at(6),
                                   r.at(7), r.at(8).toDouble(), r.at(9).toDouble(),
                                   r.at(10).toDouble(), r.value(11),
                                   r.at(12) == QStringLiteral("是") ? 1 : 0, i + 1});
                 }
             },
             QStringLiteral("bare inserts")),
         QStringLiteral("bare inserts"));
    // Measured after runTransaction returns, so the commit is in the figure.
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

namespace varelo {

void benchImport(const ServerInfo &server, bool quick)
{
    // quick gives 5,000 rows instead of 100,000; the same count is checked against report.added
    // below.
    const int count = quick ? 5000 : 100000;
    const QString backend = backendName(server);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("products.xlsx"));
    ExportLayout layout;
    layout.xlsxConstantMemory = true;
    must(exportRows(
             ExportFormat::Xlsx, path, QStringLiteral("货品"),
             [&](const ExportHead &head, const ExportRow &row) {
                 head(kColumns);
                 // Rows are numbered from 1, so the full run writes codes P000001 to P100000; a
                 // failed row write ends the callback with a failure result.
                 for (int i = 1; i <= count; ++i) {
                     if (!row(productRow(i)))
                         return Result::failure(QStringLiteral("write"));
                 }
                 return Result::success();
             },
             layout),
         QStringLiteral("write the workbook"));

    // Three separate sets, so the streamed import, the window-style import and the bare inserts
    // each write into their own product table and never meet each other's codes.
    ScratchSet core(server, QStringLiteral("bimport"));
    ScratchSet checked(server, QStringLiteral("bimportchk"));
    ScratchSet base(server, QStringLiteral("bimportbase"));
    // Each set needs its product type before rows go in; only the base set's id is kept, for
    // bareInserts.
    typeId(*core);
    typeId(*checked);
    const int baseType = typeId(*base);
    const ImportKind &kind = *importKind(QStringLiteral("货品"));

    // what the command line does: the file read on a thread of its own while its rows are
    // checked and written
    resetPeak();
    QElapsedTimer t;
    t.start();
    ImportReport report;
    {
        SheetTable streamed;
        SheetFeed feed(path, {}, &streamed);
        must(feed.start(), QStringLiteral("read the workbook"));
        Importer importer(*core, kind, streamed, mapHeader(kind, streamed.header, {}));
        ImportOptions options;
        options.source = &feed;
        must(importer.run(options, &report), QStringLiteral("import"));
    }
    const double totalMs = double(t.nsecsElapsed()) / 1e6;
    const double peak = peakMiB();
    // A short or troubled import ends the run with exit code 2 instead of printing a time for work
    // that was not done.
    if (report.added != count || !report.problems.isEmpty()) {
        out() << "import added " << report.added << " of " << count << " rows, "
              << report.problems.size() << " problems" << Qt::endl;
        ::exit(2);
    }

    // the window's steps: the file read whole, checked (a dry run), then imported
    t.restart();
    // The whole workbook is read into memory here, unlike the streamed run above; this read is
    // timed on its own.
    SheetTable sheet;
    must(readSheet(path, {}, &sheet), QStringLiteral("read the workbook"));
    const double readMs = double(t.nsecsElapsed()) / 1e6;
    Importer importer(*checked, kind, sheet, mapHeader(kind, sheet.header, {}));
    ImportOptions dry;
    dry.dryRun = true;
    t.restart();
    // The dry run and the real import use the same importer and set, and both write into the same
    // report, so only the real run's added count is checked below.
    must(importer.run(dry, &report), QStringLiteral("check"));
    const double checkMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    must(importer.run({}, &report), QStringLiteral("import"));
    const double importMs = double(t.nsecsElapsed()) / 1e6;
    if (report.added != count)
        ::exit(2);
    // The baseline goes last, into its own set, from rows already in memory, so no file reading is
    // in it.
    const double baseMs = bareInserts(*base, sheet, baseType);

    printTime(backend, QStringLiteral("import %1 products from .xlsx (read, check, write)").arg(count),
              totalMs, baseMs, false);
    printTime(backend, QStringLiteral("import %1 products (check and write only)").arg(count),
              importMs, baseMs, false);
    out() << backend
          << QStringLiteral(" import: reading the .xlsx %1ms, checking alone (dry run) %2ms, "
                            "peak=%3MiB")
                 .arg(readMs, 0, 'f', 1)
                 .arg(checkMs, 0, 'f', 1)
                            .arg(peak, 0, 'f', 1)
          << Qt::endl;
}

} // namespace varelo
