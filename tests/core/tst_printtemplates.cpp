/*
 * Checks the print pipeline from data to output. It covers amounts written in Chinese capitals,
 * the mustache-style placeholders over a PrintJob's master and detail rows, pages with a fixed row
 * count, the limits on nesting and expansion, fixed-width receipt text, the print style store in
 * the database, the templates shipped with the program, and rows rendered on demand. billJob and
 * render supply the usual fixture: one bill with known amounts and a PrintContext with two
 * decimals, a company name and a print date, so every expected string below can be traced back to
 * those values. The database-backed tests take their backend from the column that
 * test::addBackendColumn adds.
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"
#include "inventoryfixture.h"
#include "pos/receipt.h"
#include "print/printsource.h"
#include "print/printstyles.h"
#include "print/templateengine.h"
#include "reports/reportdescriptor.h"
#include "testsupport.h"
#include "util/amountwords.h"
#include "util/paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace varelo;
using namespace varelo::print;

namespace {

// A bill of `lines` lines: 单号, 日期 and 总金额 in the master, 货品名称/数量/金额 in the lines.
PrintJob billJob(int lines)
{
    // The detail's 金额 is i × 10.5 and the master's 总金额 is their sum: billJob(2) gives 10.50 +
    // 21.00 = 31.50, and billJob(25) gives 325 × 10.5 = 3412.50.
    PrintJob job;
    job.category = QStringLiteral("入库单");
    job.master.fields = {QStringLiteral("ID"), QStringLiteral("单号"), QStringLiteral("日期"),
                         QStringLiteral("总金额")};
    double total = 0;
    job.detail.fields = {QStringLiteral("ID"), QStringLiteral("货品名称"), QStringLiteral("数量"),
                         QStringLiteral("金额")};
    for (int i = 1; i <= lines; ++i) {
        // Each row's values follow the order of detail.fields: ID, name, quantity, amount; the
        // quantity equals the line number.
        job.detail.rows.append({i, QStringLiteral("货品%1").arg(i), double(i), i * 10.5});
        total += i * 10.5;
    }
    // The master row is appended after the loop because its 总金额 needs every line's amount first.
    job.master.rows.append({1, QStringLiteral("RK200905040001"), QDate(2009, 5, 4), total});
    // Only var1 is set, which is why the variables case expects "甲///0".
    job.vars = {QStringLiteral("甲"), QString(), QString(), QString()};
    return job;
}

// Wraps renderHtml with a fixed context. On failure it returns "ERROR " followed by the engine's
// message, so a test can compare errors and output as one string. Otherwise it joins the sections
// (pages) with '|'; sections receives them one by one when asked.
QString render(const QString &tmpl, const PrintJob &job, const PageRule &rule = {},
               QStringList *sections = nullptr)
{
    PrintContext ctx;
    // With two decimals, numbers print as 3.00 and 31.50 rather than 3 and 31.5.
    ctx.decimals = 2;
    ctx.company.insert(QStringLiteral("公司名称"), QStringLiteral("测试公司"));
    // The print date differs from the bill's own date (2009-05-04), so the two can never be
    // mistaken for each other in expected output.
    ctx.printDate = QDate(2009, 5, 6);
    RenderedHtml out;
    const Result r = renderHtml(tmpl, job, ctx, rule, &out);
    if (!r)
        return QStringLiteral("ERROR ") + r.message;
    if (sections)
        *sections = out.sections;
    return out.sections.join(QStringLiteral("|"));
}

} // namespace

class TestPrintTemplates : public QObject
{
    Q_OBJECT
private slots:
    void capitals_data();
    void capitals();
    void placeholders_data();
    void placeholders();
    void fixedRowsPages();
    void boundedRendering_data();
    void boundedRendering();
    void onlyCurrentRecord();
    void receiptText();
    void styles_data();
    void styles();
    void shippedStyles_data();
    void shippedStyles();
    void categoryJob_data();
    void categoryJob();
    void rowsOnDemand_data();
    void rowsOnDemand();
};

// Each row traces one rule of the capitals. A run of zeros inside the number is read once as 零
// (1001 → 壹仟零壹元整). An amount without fen ends in 整. A negative amount gets a leading 负. The amount
// is rounded to the fen first, so 2.005 reads as 2.01.
void TestPrintTemplates::capitals_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "零元整";
    QTest::newRow("five fen") << 0.05 << "伍分";
    QTest::newRow("ten") << 10.0 << "壹拾元整";
    QTest::newRow("ten and a half") << 10.5 << "壹拾元伍角整";
    QTest::newRow("example") << 1234.50 << "壹仟贰佰叁拾肆元伍角整";
    // Here 角 is zero but 分 is not, so a 零 stands before 壹分.
    QTest::newRow("hundred million and a fen") << 100000000.01 << "壹亿元零壹分";
    QTest::newRow("negative") << -1234.5 << "负壹仟贰佰叁拾肆元伍角整";
    QTest::newRow("negative fen") << -0.05 << "负伍分";
    QTest::newRow("inner zeros") << 1001.0 << "壹仟零壹元整";
    // The empty thousands between the 亿 and 万 groups collapse into a single 零.
    QTest::newRow("empty ten-thousands") << 100010000.0 << "壹亿零壹万元整";
    QTest::newRow("gap below wan") << 10500.0 << "壹万零伍佰元整";
    // A yuan amount with no 角 but some 分 takes 零 between them: 3.07 → 叁元零柒分.
    QTest::newRow("yuan and fen") << 3.07 << "叁元零柒分";
    QTest::newRow("jiao and fen") << 0.15 << "壹角伍分";
    QTest::newRow("rounded to fen") << 2.005 << "贰元零壹分";
    QTest::newRow("ten million") << 10000000.0 << "壹仟万元整";
}

void TestPrintTemplates::capitals()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(amountInCapitals(amount), text);
}

void TestPrintTemplates::placeholders_data()
{
    // Every template below is rendered against billJob(2), whose extras hold "extra" = "<b>&".
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("expected");
    QTest::newRow("master column") << "{{#frdbMaster}}{{单号}}{{/frdbMaster}}"
                                   << "RK200905040001";
    QTest::newRow("date as YYYY-MM-DD") << "{{#frdbMaster}}{{日期}}{{/frdbMaster}}"
                                        << "2009-05-04";
    QTest::newRow("amount with decimals") << "{{#frdbMaster}}{{总金额}}{{/frdbMaster}}"
                                          << "31.50";
    QTest::newRow("detail rows with serial")
        << "{{#frdbDetail}}{{序号}}:{{货品名称}}={{金额}};{{/frdbDetail}}"
        << "1:货品1=10.50;2:货品2=21.00;";
    // The 大写 section turns its rendered content into capitals: 31.50 → 叁拾壹元伍角整.
    QTest::newRow("capitals helper") << "{{#frdbMaster}}{{#大写}}{{总金额}}{{/大写}}{{/frdbMaster}}"
                                     << "叁拾壹元伍角整";
    QTest::newRow("number helper") << "{{#数字}}3{{/数字}}"
                                   << "3.00";
    QTest::newRow("date helper") << "{{#短日期}}2009-05-04 10:11:12{{/短日期}}"
                                 << "2009-05-04";
    // var2 and var3 are empty. The bGDHDY section renders nothing and iGDHS prints 0 when the job
    // sets no fixed rows.
    QTest::newRow("variables") << "{{var1}}/{{var2}}/{{#bGDHDY}}是{{/bGDHDY}}/{{iGDHS}}"
                               << "甲///0";
    // Company fields are reachable both with the 企业. prefix and bare.
    QTest::newRow("company") << "{{企业.公司名称}} {{公司名称}} {{打印日期}}"
                             << "测试公司 测试公司 2009-05-06";
    // 合计.X sums a detail column: quantities 1 + 2 = 3, amounts 10.5 + 21 = 31.5.
    QTest::newRow("sums") << "{{合计.数量}} {{合计.金额}}"
                          << "3.00 31.50";
    // Double braces escape HTML; triple braces output the value raw.
    QTest::newRow("escaped") << "{{extra}}"
                             << "&lt;b&gt;&amp;";
    QTest::newRow("raw on purpose") << "{{{extra}}}"
                                    << "<b>&";
    // Without a fixed-row PageRule there are no pages, so 页码 prints empty and its section renders
    // nothing.
    QTest::newRow("flowing page number empty") << "[{{页码}}]{{#页码}}x{{/页码}}"
                                               << "[]";
    // An unclosed section fails. Only the start of the message is fixed, and placeholders compares
    // that prefix alone.
    QTest::newRow("unclosed section") << "{{#frdbMaster}}"
                                      << "ERROR 模板有错误：";
}

void TestPrintTemplates::placeholders()
{
    QFETCH(QString, tmpl);
    QFETCH(QString, expected);
    PrintJob job = billJob(2);
    job.extras.insert(QStringLiteral("extra"), QStringLiteral("<b>&"));
    const QString out = render(tmpl, job);
    if (expected.startsWith(QLatin1String("ERROR")))
        QVERIFY2(out.startsWith(expected), qPrintable(out));
    else
        QCOMPARE(out, expected);
}

void TestPrintTemplates::fixedRowsPages()
{
    // 25 lines at 10 a page: three pages, the last padded with 5 empty rows; header and footer
    // on each page
    const QString tmpl =
        "H{{#frdbMaster}}{{单号}}{{/frdbMaster}} {{页码}}/{{总页数}}\n"
        "{{#frdbDetail}}[{{#空行}}-{{/空行}}{{^空行}}{{货品名称}}{{/空行}}]{{/frdbDetail}}\n"
        "F{{#frdbMaster}}{{#大写}}{{总金额}}{{/大写}}{{/frdbMaster}}";
    QStringList pages;
    // PageRule{true, 10} turns fixed rows on with 10 rows a page, and pages receives each page
    // separately.
    render(tmpl, billJob(25), PageRule{true, 10}, &pages);
    QCOMPARE(pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        // The header repeats on every page with its own number and the page count, e.g.
        // "HRK200905040001 2/3\n" on the second.
        QVERIFY(pages[p].startsWith(QStringLiteral("HRK200905040001 %1/3\n").arg(p + 1)));
        // Each page holds exactly ten bracketed rows: real lines first, then 空行 padding.
        QCOMPARE(pages[p].count(QLatin1Char('[')), 10);
        QVERIFY(pages[p].contains(QStringLiteral("F叁仟肆佰壹拾257元")) == false);
        // The footer carries the total of the whole bill, not of the page: 25·26/2·10.5 = 3412.5
        // on every page.
        QVERIFY(pages[p].contains(QStringLiteral("\nF") + amountInCapitals(25 * 26 / 2 * 10.5)));
    }
    QVERIFY(pages[0].contains(QStringLiteral("[货品1][货品2]")));
    QVERIFY(pages[1].contains(QStringLiteral("[货品11]")));
    QVERIFY(pages[2].contains(QStringLiteral("[货品25][-][-][-][-][-]")));
    QVERIFY(!pages[2].contains(QStringLiteral("货品26")));

    // exactly full pages add no empty page; no lines still give one page of padding
    render(tmpl, billJob(20), PageRule{true, 10}, &pages);
    // Twenty lines at ten a page fill two pages exactly, with no third empty page.
    QCOMPARE(pages.size(), 2);
    // Zero lines at four a page still give one page, made of four padding rows.
    render(tmpl, billJob(0), PageRule{true, 4}, &pages);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].count(QStringLiteral("[-]")), 4);
}

void TestPrintTemplates::boundedRendering_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("refusal"); // empty: rendered
    // Builds depth frdbMaster sections nested around "x" with the given delimiters. For depth 2:
    // {{#frdbMaster}}{{#frdbMaster}}x{{/frdbMaster}}{{/frdbMaster}}.
    auto nested = [](int depth, const char *open, const char *close) {
        QString t;
        for (int i = 0; i < depth; ++i)
            t += QString::fromUtf8(open) + QStringLiteral("#frdbMaster") + QString::fromUtf8(close);
        t += QStringLiteral("x");
        for (int i = 0; i < depth; ++i)
            t += QString::fromUtf8(open) + QStringLiteral("/frdbMaster") + QString::fromUtf8(close);
        return t;
    };
    // Twenty levels break the 8-level limit named in the message, however few rows there are.
    QTest::newRow("20 nested sections over 3 rows")
        << nested(20, "{{", "}}") << 3 << "打印样式的区段嵌套过深（超过8层），无法打印！";
    // The mustache set-delimiter tag switches to <% %>, and the depth is still counted under the
    // new delimiters.
    QTest::newRow("20 nested with other delimiters")
        << "{{=<% %>=}}" + nested(20, "<%", "%>") << 3
        << "打印样式的区段嵌套过深（超过8层），无法打印！";
    // Three levels over 200 rows expand 200³ = 8,000,000 times, above the 5,000,000 in the
    // message. Eight levels over 3 rows expand 3⁸ = 6,561 times and render.
    QTest::newRow("three nested over 200 rows")
        << nested(3, "{{", "}}") << 200 << "打印样式要展开的内容过多（超过5000000次），无法打印！";
    QTest::newRow("8 nested over 3 rows") << nested(8, "{{", "}}") << 3 << "";
    // A thousand rows of two cells each stay far below the expansion limit.
    QTest::newRow("rows and their cells")
        << "{{#frdbMaster}}{{#cells}}{{text}}{{/cells}}{{/frdbMaster}}" << 1000 << "";
}

void TestPrintTemplates::boundedRendering()
{
    QFETCH(QString, tmpl);
    QFETCH(int, rows);
    QFETCH(QString, refusal);
    PrintJob job;
    job.master.fields = {QStringLiteral("ID"), QStringLiteral("名称")};
    job.master.widths = {5, 10};
    for (int i = 1; i <= rows; ++i)
        job.master.rows.append({i, QStringLiteral("行%1").arg(i)});
    const QString text = render(tmpl, job);
    // An empty refusal only requires that no error came back; the output itself is not compared.
    if (refusal.isEmpty())
        QVERIFY2(!text.startsWith(QStringLiteral("ERROR")), qPrintable(text.left(200)));
    else
        QCOMPARE(text, QStringLiteral("ERROR ") + refusal);
}

void TestPrintTemplates::onlyCurrentRecord()
{
    PrintJob job;
    job.category = QStringLiteral("仓库表");
    job.master.fields = {QStringLiteral("ID"), QStringLiteral("仓库名称")};
    // Captions differ from the field names, and the columns list prints the captions.
    job.master.captions = {QStringLiteral("序号"), QStringLiteral("名称")};
    job.master.widths = {30, 90};
    for (int i = 1; i <= 3; ++i)
        job.master.rows.append({i * 7, QStringLiteral("仓库%1").arg(i)});
    const QString tmpl = "{{#columns}}{{caption}}:{{width}};{{/columns}}"
                         "{{#frdbMaster}}<{{#cells}}{{text}},{{/cells}}>{{/frdbMaster}}";
    // Widths print as percentages of the visible total: 30 and 90 of 120 give 25 and 75. The first
    // cell prints 1, 2, 3 rather than the stored IDs 7, 14, 21.
    QCOMPARE(render(tmpl, job), QString("序号:25;名称:75;<1,仓库1,><2,仓库2,><3,仓库3,>"));
    // currentRow counts from 0, so 1 picks 仓库2; its first cell still prints 2, its position among
    // all rows.
    job.currentRow = 1;
    job.onlyCurrent = true;
    QCOMPARE(render(tmpl, job), QString("序号:25;名称:75;<2,仓库2,>"));
    // hidden columns are left out of the generic list
    job.master.widths = {30, 0};
    // The name column's width 0 drops it from both columns and cells. 序号 then takes 30 of 30, that
    // is 100.
    QCOMPARE(render(tmpl, job), QString("序号:100;<2,>"));
}

void TestPrintTemplates::receiptText()
{
    PrintJob job = billJob(1);
    // Index 1 is 货品名称 in billJob's field order. The name is wider than the 20-column line, so it
    // must wrap.
    job.detail.rows[0][1] = QStringLiteral("很长的货品名称超过一行的宽度");
    PrintContext ctx;
    ctx.company.insert(QStringLiteral("公司名称"), QStringLiteral("小店"));
    QString text;
    const Result r = renderText("{{#居中}}{{企业.公司名称}}{{/居中}}\n{{分隔线}}\n"
                                "{{#frdbDetail}}{{货品名称}}\n{{#右对齐}}{{金额}}{{/右对齐}}\n"
                                "{{/frdbDetail}}<&>{{宽度}}",
                                job, ctx, 20, &text);
    QVERIFY2(r.ok, qPrintable(r.message));
    const QStringList lines = text.split('\n');
    // The first wrapped line fits ten characters in 20 columns, so each character takes two. 小店
    // therefore takes 4 columns, and (20 − 4) / 2 = 8 spaces lead.
    QCOMPARE(lines.value(0), QString("        小店"));
    QCOMPARE(lines.value(1), QString(20, '-'));
    // The name breaks after ten characters; the remaining four go to the next line.
    QCOMPARE(lines.value(2), QString("很长的货品名称超过一"));
    QCOMPARE(lines.value(3), QString("行的宽度"));
    // 10.50 is right-aligned: 15 spaces plus 5 characters make 20.
    QCOMPARE(lines.value(4), QString("               10.50"));
    // Text rendering does not escape HTML, so the literal <&> stays as written.
    QCOMPARE(lines.value(5), QString("<&>20"));
    for (const QString &l : lines)
        QVERIFY(displayWidth(l) <= 20);
}

void TestPrintTemplates::styles_data()
{
    test::addBackendColumn();
}

void TestPrintTemplates::styles()
{
    VARELO_TEST_SERVER(server);
    auto dm = test::freshTDM(server);
    QVERIFY(dm);
    Connection &c = dm->conn();

    // a category without styles: nothing to fetch
    PrintStyle s;
    // A category with no styles at all fails with a generic message rather than returning an empty
    // style.
    Result r = fetchStyle(c, QStringLiteral("没有的类别"), QString(), &s);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QString("获取报表出现错误！"));

    // a new style starts as a copy of the system template
    const QString cat = QStringLiteral("入库单");
    QList<PrintStyle> before = loadStyles(c, cat);
    QVERIFY(!before.isEmpty());
    // The category's system style is listed first.
    QVERIFY(before.first().system);
    qint64 id = 0;
    // false, 0 means no fixed rows. id receives the new style's key, which the later calls use.
    r = addStyle(c, cat, QStringLiteral("我的样式"), false, 0, &id);
    QVERIFY2(r.ok, qPrintable(r.detail));
    QVERIFY(fetchStyle(c, cat, QStringLiteral("我的样式"), &s).ok);
    // The new style copies the system template's text.
    QCOMPARE(s.templateText, before.first().templateText);
    QVERIFY(!s.system);
    QCOMPARE(loadStyles(c, cat).last().id, id); // the print dialog selects the last added

    // a changed style keeps the clerk's design
    QVERIFY(saveTemplate(c, id, QStringLiteral("<p>{{单号}} 自己的</p>")).ok);
    r = changeStyle(c, id, QStringLiteral("改名样式"), true, 12);
    QVERIFY2(r.ok, qPrintable(r.detail));
    QVERIFY(fetchStyle(c, cat, QStringLiteral("改名样式"), &s).ok);
    QCOMPARE(s.templateText, QString("<p>{{单号}} 自己的</p>"));
    QVERIFY(s.fixedRows);
    QCOMPARE(s.fixedRowCount, 12);

    // refusals change nothing
    const qint64 sys = before.first().id;
    // The system style refuses both change and deletion; the checks below confirm nothing was
    // altered.
    QCOMPARE(changeStyle(c, sys, QStringLiteral("x"), false, 0).message,
             QString("系统样式不能被修改！"));
    QCOMPARE(deleteStyle(c, sys).message, QString("系统样式不能被删除！"));
    QCOMPARE(addStyle(c, cat, QStringLiteral("改名样式"), false, 0).message,
             QString("样式名称已经存在！"));
    // A name of only spaces counts as empty.
    QCOMPARE(addStyle(c, cat, QStringLiteral("  "), false, 0).message,
             QString("样式名称不能为空！"));
    // Fixed rows switched on with a count of 0 are refused.
    QCOMPARE(changeStyle(c, id, QStringLiteral("改名样式"), true, 0).message,
             QString("固定行数必须大于0！"));
    // After all the refusals there is still just the one style added beyond the original list.
    QCOMPARE(loadStyles(c, cat).size(), before.size() + 1);
    QVERIFY(fetchStyle(c, cat, before.first().name, &s).ok);
    QCOMPARE(s.templateText, before.first().templateText);

    QVERIFY(deleteStyle(c, id).ok);
    QCOMPARE(loadStyles(c, cat).size(), before.size());

    // a category without a system style: the new style's template is empty
    QVERIFY(addStyle(c, QStringLiteral("报表X"), QStringLiteral("新"), false, 0).ok);
    QVERIFY(fetchStyle(c, QStringLiteral("报表X"), QStringLiteral("新"), &s).ok);
    QVERIFY(s.templateText.isEmpty());

    // the designer may change a system template: only the style manager protects it
    QVERIFY(saveTemplate(c, sys, QStringLiteral("<p>改过</p>")).ok);
    QVERIFY(fetchStyle(c, cat, before.first().name, &s).ok);
    QCOMPARE(s.templateText, QString("<p>改过</p>"));
}

void TestPrintTemplates::shippedStyles_data()
{
    test::addBackendColumn();
}

void TestPrintTemplates::shippedStyles()
{
    VARELO_TEST_SERVER(server);
    QString dbName;
    // dbName is kept so the same data set can be reopened below.
    auto dm = test::freshTDM(server, &dbName);
    QVERIFY(dm);

    // The shipped file is a JSON array of rows, each with a 类别 and the template text in 文件.
    QFile f(sharePath(QStringLiteral("templates/打印表.dat")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(f.readAll()).array();
    // every bill kind prints, the lists share the generic template
    QStringList categories;
    for (const QJsonValue &v : rows) {
        categories << v[QStringLiteral("类别")].toString();
        if (v[QStringLiteral("类别")].toString() == QStringLiteral("仓库表"))
            QCOMPARE(v[QStringLiteral("文件")].toString(), genericListTemplate());
    }
    // Every bill kind's header table must have a shipped category.
    for (const BillKind &k : billKinds())
        QVERIFY2(categories.contains(k.headerTable), qPrintable(k.headerTable));
    // every report prints with its own system style; the till's receipt is seeded, and no
    // style is seeded that nothing prints
    for (const reports::ReportDescriptor &d : reports::allReports())
        QVERIFY2(categories.contains(d.title), qPrintable(d.title));
    QVERIFY(categories.contains(receiptCategory()));
    QVERIFY(!categories.contains(QStringLiteral("POS小票")));
    for (const QJsonValue &v : rows) {
        // a bill's template sums a figure its header carries
        if (v[QStringLiteral("类别")].toString() != QStringLiteral("组装拆卸单"))
            continue;
        PrintJob assembly;
        assembly.master.fields = {QStringLiteral("ID"), QStringLiteral("单号"),
                                  QStringLiteral("金额")};
        assembly.master.rows = {{1, QStringLiteral("ZZ1"), 120.0}};
        const QString text = render(v[QStringLiteral("文件")].toString(), assembly);
        // The job has no detail rows, so 120.00 and its capitals can only come from the master's
        // 金额.
        QVERIFY2(text.contains(QStringLiteral("合计金额：120.00")) &&
                     text.contains(QStringLiteral("壹佰贰拾元整")),
                 qPrintable(text));
    }
    const int shipped = int(rows.size());
    // A fresh data set holds exactly one style row for each shipped entry.
    QCOMPARE(sql::scalar(dm->conn(), "select count(*) from 打印表").toInt(), shipped);

    // every shipped template parses and renders against an empty job
    for (const QJsonValue &v : rows) {
        RenderedHtml html;
        PrintJob job;
        // Default context, no page rule and an empty job: each shipped template must still parse
        // and render.
        const Result r = renderHtml(v[QStringLiteral("文件")].toString(), job, PrintContext{},
                                    PageRule{}, &html);
        QVERIFY2(r.ok, qPrintable(v[QStringLiteral("类别")].toString() + r.message));
    }

    // a set that lost system styles (made before they shipped) gets them back when opened;
    // the clerk's own styles stay as they are
    QVERIFY(addStyle(dm->conn(), QStringLiteral("入库单"), QStringLiteral("自己的"), false, 0).ok);
    // Removes the system styles of two categories directly in SQL, as an older data set would lack
    // them.
    test::execOk(*dm, "delete from 打印表 where 系统=1 and 类别 in ('入库单','仓库表')");
    // Closing the connection first makes connect open the set anew, which restores the missing
    // styles.
    dm.reset();
    QString error;
    dm = TDM::connect(server, dbName, &error);
    QVERIFY2(dm, qPrintable(error));
    // Restoring them gives the shipped count plus the clerk's own style, which survives.
    QCOMPARE(sql::scalar(dm->conn(), "select count(*) from 打印表").toInt(), shipped + 1);
    QVERIFY(
        sql::exists(dm->conn(), "select 1 from 打印表 where 类别='入库单' and 样式名称='自己的'"));

    // a list without a shipped style gets the generic one once
    QVERIFY(ensureListStyle(dm->conn(), QStringLiteral("某报表")).ok);
    // The second call must add nothing; the list below holds one style.
    QVERIFY(ensureListStyle(dm->conn(), QStringLiteral("某报表")).ok);
    const QList<PrintStyle> list = loadStyles(dm->conn(), QStringLiteral("某报表"));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().templateText, genericListTemplate());
}

void TestPrintTemplates::categoryJob_data()
{
    test::addBackendColumn();
}

void TestPrintTemplates::categoryJob()
{
    VARELO_TEST_SERVER(server);
    int wh = 0;
    // The setup callback records the first warehouse's ID and succeeds only if it was added.
    auto dm = test::openedAccountSet(server, [&](TDM &d) {
        wh = test::addWarehouse(d, QStringLiteral("一号库"));
        test::addWarehouse(d, QStringLiteral("二号库"));
        return wh > 0;
    });
    QVERIFY(dm);
    const int p = test::addProduct(*dm, QStringLiteral("A01"), QStringLiteral("螺丝"));
    // Saves a stock-in bill of 2 units at 3.5 in warehouse wh and returns its number, empty on
    // failure.
    const QString no = test::saveBill(*dm, BillKindId::StockIn, wh, {{p, 2, 3.5}});
    QVERIFY(!no.isEmpty());

    PrintJob job;
    // {no, {}, {}} selects the bill by its number.
    QVERIFY(loadCategoryJob(*dm, QStringLiteral("入库单"), {no, {}, {}}, &job).ok);
    QCOMPARE(job.master.rows.size(), 1);
    QCOMPARE(job.detail.rows.size(), 1);
    // The master carries the warehouse's name in 仓库, which prints as 一号库.
    QVERIFY(job.master.fields.contains(QStringLiteral("仓库")));
    QCOMPARE(render("{{#frdbMaster}}{{单号}} {{仓库}}{{/frdbMaster}}"
                    "{{#frdbDetail}} {{货品名称}} {{数量}}{{/frdbDetail}}",
                    job),
             no + " 一号库 螺丝 2.00");

    PrintJob list;
    // A field and value pair filters the list: 仓库名称 = 二号库 gives the one warehouse.
    QVERIFY(loadCategoryJob(*dm, QStringLiteral("仓库表"), {{}, "仓库名称", "二号库"}, &list).ok);
    QCOMPARE(list.master.rows.size(), 1);
    // a column that comes from the command line is checked against the table's own columns
    QCOMPARE(
        loadCategoryJob(*dm, QStringLiteral("仓库表"), {{}, "1=1 or 仓库名称", "x"}, &list).message,
        QString("没有这个字段：1=1 or 仓库名称"));
    QCOMPARE(loadCategoryJob(*dm, QStringLiteral("没有的表"), {}, &list).message,
             QString("没有这个表或视图：没有的表"));
    // A bill category with no bill number fails.
    QVERIFY(!loadCategoryJob(*dm, QStringLiteral("入库单"), {}, &list).ok);

    // a query list prints the headers of its bills
    PrintJob bills;
    // The query list filtered by 单号 finds the one saved bill.
    QVERIFY(loadCategoryJob(*dm, QStringLiteral("入库单查询"), {{}, "单号", no}, &bills).ok);
    QCOMPARE(bills.master.rows.size(), 1);
}

// Rows rendered on demand, in any chunks, put back where the marker stands give exactly the
// document rendered whole; templates whose rows cannot be cut out render whole.
void TestPrintTemplates::rowsOnDemand_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("cut");
    const QString billTmpl = QStringLiteral(
        "<h1>{{#frdbMaster}}{{单号}}{{/frdbMaster}}</h1><table><thead><tr><th>名称</th></tr>"
        "</thead>{{#frdbDetail}}<tr><td>{{序号}} {{货品名称}} {{var1}}</td></tr>\n{{/frdbDetail}}"
        "</table><p>{{合计.金额}} {{#frdbMaster}}{{#大写}}{{总金额}}{{/大写}}{{/frdbMaster}}</p>");
    // A bill's rows form one top-level detail section, so they can be cut out.
    QTest::newRow("bill") << billTmpl << false << true;
    // The generic list reads its rows from the master; the list flag in rowsOnDemand moves the
    // rows there.
    QTest::newRow("generic list") << genericListTemplate() << true << true;
    // This case and the three after it stop the cut: rows appearing twice, rows nested in another
    // section, an inverted section over the rows, and changed delimiters.
    QTest::newRow("rows twice") << QStringLiteral("{{#frdbDetail}}a{{/frdbDetail}}"
                                                  "{{#frdbDetail}}b{{/frdbDetail}}")
                                << false << false;
    QTest::newRow("rows inside a section")
        << QStringLiteral(
               "{{#frdbMaster}}{{#frdbDetail}}{{货品名称}}{{/frdbDetail}}{{/frdbMaster}}")
        << false << false;
    QTest::newRow("rows asked empty")
        << QStringLiteral(
               "{{#frdbDetail}}{{货品名称}}{{/frdbDetail}}{{^frdbDetail}}无{{/frdbDetail}}")
        << false << false;
    QTest::newRow("delimiters changed")
        << QStringLiteral("{{=<% %>=}}<%#frdbDetail%><%货品名称%><%/frdbDetail%>") << false
        << false;
}

void TestPrintTemplates::rowsOnDemand()
{
    QFETCH(QString, tmpl);
    QFETCH(bool, list);
    QFETCH(bool, cut);
    // 137 rows are not a multiple of the 40-row chunks, so the last chunk comes up short.
    PrintJob job = billJob(137);
    if (list) {
        // For the list case the lines become master rows, with captions equal to the field names,
        // a width for each of the four fields, and no detail.
        job.master = job.detail;
        job.master.captions = job.master.fields;
        job.master.widths = {40, 120, 60, 60};
        job.detail = {};
    }
    PrintContext ctx;
    ctx.company.insert(QStringLiteral("公司名称"), QStringLiteral("测试公司"));
    RenderedHtml whole, streamed;
    QVERIFY(renderHtml(tmpl, job, ctx, {}, &whole).ok);
    // Without the last argument renderHtml renders the whole document and gives no row callback.
    QVERIFY(!whole.rowHtml);
    QVERIFY(renderHtml(tmpl, job, ctx, {}, &streamed, true).ok);
    // Passing true asks for rows on demand; rowHtml is set only when the template allows the cut.
    QCOMPARE(bool(streamed.rowHtml), cut);
    if (!cut) {
        QCOMPARE(streamed.sections, whole.sections);
        return;
    }
    QCOMPARE(streamed.rowCount, 137);
    // A cut document is one section holding a single marker where the rows go.
    QCOMPARE(streamed.sections.size(), 1);
    QCOMPARE(streamed.sections.first().count(rowsMarker()), 1);
    QString rows;
    // Chunks start at 0, 40, 80 and 120; the last asks for 40 and gets the 17 that remain.
    for (int from = 0; from < streamed.rowCount; from += 40)
        rows += streamed.rowHtml(from, 40);
    QCOMPARE(QString(streamed.sections.first()).replace(rowsMarker(), rows),
             whole.sections.first());
    // a range past the end gives only what there is
    QCOMPARE(streamed.rowHtml(130, 40), streamed.rowHtml(130, 7));
    QCOMPARE(streamed.rowHtml(200, 5), QString());
}

QTEST_GUILESS_MAIN(TestPrintTemplates)
#include "tst_printtemplates.moc"
