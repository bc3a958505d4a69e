// varelo-bench: printing. A bill of 1,000 lines and a list of 10,000 rows rendered through their
// templates to PDF, against a bare QTextDocument laying out the same cells as one table; and the
// time until the preview can show the list's first page.
#include "print/printstyles.h"
#include "print/templateengine.h"
#include "printdocument.h"
#include "util/paths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextStream>

#include <malloc.h>

using namespace varelo;

namespace {

QString shippedTemplate(const QString &category)
{
    QFile f(sharePath(QStringLiteral("templates/打印表.dat")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Returns the 文件 of the first entry whose category matches and whose style is 默认样式; a missing
    // file or no match gives an empty string.
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("类别")).toString() == category &&
            o.value(QStringLiteral("样式名称")).toString() == QStringLiteral("默认样式"))
            return o.value(QStringLiteral("文件")).toString();
    }
    return {};
}

void setUp(QPdfWriter &w)
{
    // Both sides print to the same 300 dpi A4 portrait page with 15 mm margins, so their layouts
    // compare.
    w.setResolution(300);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

// The same cells as one HTML table, laid out and printed by QTextDocument alone.
double baselineMs(const print::PrintRows &rows, const QString &path)
{
    QElapsedTimer t;
    t.start();
    // Building the HTML is timed too, as rendering the template is on the core side.
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                                  "width=\"100%\"><thead><tr>");
    for (const QString &f : rows.fields)
        html += QStringLiteral("<th>") + f.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead>");
    for (const QVariantList &r : rows.rows) {
        html += QStringLiteral("<tr>");
        for (const QVariant &v : r) {
            // Doubles print with two decimals, so 2.5 shows as "2.50"; other values use their
            // string form.
            const QString text = v.typeId() == QMetaType::Double
                                     ? QString::number(v.toDouble(), 'f', 2)
                                     : v.toString();
            html += QStringLiteral("<td>") + text.toHtmlEscaped() + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    QTextDocument doc;
    doc.setHtml(html);
    QPdfWriter w(path);
    setUp(w);
    doc.print(&w);
    return double(t.nsecsElapsed()) / 1e6;
}

double coreMs(const QString &tmpl, const print::PrintJob &job, const QString &path, int *pages)
{
    QElapsedTimer t;
    t.start();
    print::RenderedHtml html;
    print::PrintContext ctx;
    ctx.company.insert(QStringLiteral("公司名称"), QStringLiteral("基准公司"));
    // A failed render returns -1 and leaves *pages unchanged.
    if (!print::renderHtml(tmpl, job, ctx, {}, &html, true))
        return -1;
    print::PrintDocument doc(html);
    QPdfWriter w(path);
    setUp(w);
    doc.printTo(&w);
    *pages = doc.pageCount();
    return double(t.nsecsElapsed()) / 1e6;
}

// What the preview does before it shows anything: render, lay out in steps until page 1 is
// placed, paint page 1 to an image.
double firstPageMs(const QString &tmpl, const print::PrintJob &job, const QString &path)
{
    QElapsedTimer t;
    t.start();
    print::RenderedHtml html;
    // Unlike coreMs, no company context is given.
    if (!print::renderHtml(tmpl, job, {}, {}, &html, true))
        return -1;
    print::PrintDocument doc(html);
    QPdfWriter w(path);
    setUp(w);
    doc.beginLayout(&w);
    // Layout proceeds in steps of 100 until a page exists or layoutMore returns true.
    while (doc.pageCount() == 0 && !doc.layoutMore(100))
        ;
    // A quarter-size image with the painter scaled by 0.25 holds the whole first page.
    QImage image(w.width() / 4, w.height() / 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(0.25, 0.25);
    doc.paintPage(painter, 0);
    // Ending the painter completes painting before the timer is read.
    painter.end();
    return double(t.nsecsElapsed()) / 1e6;
}

// A line of /proc/self/status in kB (VmRSS, VmHWM); 0 where there is none.
qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The memory one core run adds at its peak over what the process held before, in MB (-1 when the
// system cannot reset its peak mark).
double peakMb(const QString &tmpl, const print::PrintJob &job, const QString &path)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the peak RSS mark; when that fails no peak can be measured,
    // hence -1.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    // hand what earlier runs freed back to the system, so that reuse of it does not hide growth
    malloc_trim(0);
    // The mark is reset again after malloc_trim so the peak is taken from the trimmed level.
    if (QFile f(QStringLiteral("/proc/self/clear_refs")); f.open(QIODevice::WriteOnly))
        f.write("5");
    const qint64 before = statusKb("VmRSS:");
    int pages = 0;
    coreMs(tmpl, job, path, &pages);
    // Peak minus the earlier resident size, in kB, over 1024: 51,200 kB gives 50 MB.
    return double(statusKb("VmHWM:") - before) / 1024.0;
}

void run(QTextStream &out, const QString &name, const QString &tmpl, const print::PrintJob &job,
         const print::PrintRows &cells, int rounds)
{
    QTemporaryDir dir;
    QList<double> core, base;
    int pages = 0;
    // Core and baseline alternate each round so both meet similar machine load.
    for (int i = 0; i < rounds; ++i) {
        // alternate so that both sides meet the same machine load
        core << coreMs(tmpl, job, dir.filePath(QStringLiteral("core.pdf")), &pages);
        base << baselineMs(cells, dir.filePath(QStringLiteral("base.pdf")));
    }
    std::sort(core.begin(), core.end());
    std::sort(base.begin(), base.end());
    // Sorted lists give the median at size/2: the middle of 3 rounds, or the single run.
    const double c = core.at(core.size() / 2), b = base.at(base.size() / 2);
    out << "print " << name
        << QStringLiteral(": core %1ms baseline %2ms ratio=%3 pages=%4")
               .arg(c, 0, 'f', 1)
               .arg(b, 0, 'f', 1)
               .arg(b > 0 ? c / b : 0, 0, 'f', 2)
               .arg(pages)
        << Qt::endl;
    // Memory comes from one extra untimed core run on its own file.
    out << "print " << name
        << QStringLiteral(" peak memory: core +%1MB")
               .arg(peakMb(tmpl, job, dir.filePath(QStringLiteral("peak.pdf"))), 0, 'f', 1)
        << Qt::endl;
}

} // namespace

void benchPrint(bool quick)
{
    QTextStream out(stdout);
    const int rounds = quick ? 1 : 3;

    // a stock-in bill of 1,000 lines
    const int lines = quick ? 100 : 1000;
    print::PrintJob bill;
    bill.category = QStringLiteral("入库单");
    bill.master.fields = {QStringLiteral("单号"), QStringLiteral("日期"), QStringLiteral("仓库"),
                          QStringLiteral("总金额"), QStringLiteral("操作员")};
    bill.detail.fields = {QStringLiteral("货品编号"), QStringLiteral("货品名称"),
                          QStringLiteral("规格"),     QStringLiteral("单位"),
                          QStringLiteral("数量"),     QStringLiteral("单价"),
                          QStringLiteral("金额"),     QStringLiteral("备注")};
    double total = 0;
    // Quantities cycle 1 to 50, so 1000 lines total 20 × 1275 × 2.5 = 63,750.
    for (int i = 0; i < lines; ++i) {
        bill.detail.rows.append({QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')),
                                 QStringLiteral("基准货品%1").arg(i), QStringLiteral("10x20"),
                                 QStringLiteral("个"), double(i % 50 + 1), 2.5, (i % 50 + 1) * 2.5,
                                 QString()});
        total += (i % 50 + 1) * 2.5;
    }
    bill.master.rows.append({QStringLiteral("YK202401010001"), QStringLiteral("2024-01-01"),
                             QStringLiteral("一号库"), total, QStringLiteral("管理员")});
    // The baseline lays out the detail rows only, not the header fields.
    run(out, QStringLiteral("bill %1 lines to PDF").arg(lines), shippedTemplate(bill.category),
        bill, bill.detail, rounds);

    // a list of 10,000 rows with six visible columns
    const int rows = quick ? 1000 : 10000;
    print::PrintJob list;
    list.category = QStringLiteral("货品表");
    list.master.fields = {QStringLiteral("ID"),       QStringLiteral("货品编号"),
                          QStringLiteral("货品名称"), QStringLiteral("单位"),
                          QStringLiteral("规格"),     QStringLiteral("零售价")};
    list.master.captions = list.master.fields;
    list.master.widths = {40, 80, 160, 40, 80, 60};
    // Retail prices cycle from 3.5 to 9.5 by i % 7.
    for (int i = 0; i < rows; ++i)
        list.master.rows.append({i + 1, QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')),
                                 QStringLiteral("基准货品%1").arg(i), QStringLiteral("个"),
                                 QStringLiteral("10x20"), 3.5 + i % 7});
    run(out, QStringLiteral("list %1 rows to PDF").arg(rows), print::genericListTemplate(), list,
        list.master, rounds);

    QTemporaryDir dir;
    QList<double> first;
    // Preview time is the median over the same number of rounds.
    for (int i = 0; i < rounds; ++i)
        first << firstPageMs(print::genericListTemplate(), list,
                             dir.filePath(QStringLiteral("preview.pdf")));
    std::sort(first.begin(), first.end());
    out << "print list " << rows
        << QStringLiteral(" rows first preview page: core %1ms")
               .arg(first.at(first.size() / 2), 0, 'f', 1)
        << Qt::endl;
}
