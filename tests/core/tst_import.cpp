/*
 * Tests reading spreadsheet and CSV files into tables, and importing their rows into a fresh data
 * set both in process and through the built command-line tool. Helpers in the anonymous namespace
 * build .xlsx packages by hand from worksheet XML pieces zipped with writeZip, so each test
 * controls the exact form of every cell. tableRows flattens a table or view into sorted text so
 * two sets can be compared without their IDs. The parsing tests need no server. The database tests
 * take a backend column, seed a set with the kSource batch and import files built in a temporary
 * directory; several check that a failed, cancelled or dry-run import leaves the rows exactly as
 * before.
 */
#include "batchfixture.h"
#include "clisupport.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "export/exporter.h"
#include "importing/importer.h"
#include "testsupport.h"
#include "util/booknumber.h"
#include "zipfile.h"

#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>


using namespace varelo;
using namespace varelo::test;

namespace {

// Builds the workbook part listing each sheet by name; sheet i (counting from 0) gets sheetId i+1
// and relationship id rId(i+1), which must match the ids relsXml writes. For two names the sheets
// get rId1 and rId2.
QByteArray workbookXml(const QStringList &sheets)
{
    QByteArray x = R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    for (int i = 0; i < sheets.size(); ++i)
        x += QString::fromUtf8(R"(<sheet name="%1" sheetId="%2" r:id="rId%2"/>)")
                 .arg(sheets.at(i))
                 .arg(i + 1)
                 .toUtf8();
    return x + "</sheets></workbook>";
}

// Builds the relationships part linking rId1..rIdN to worksheets/sheet1.xml..sheetN.xml, the same
// numbering writeXlsx uses for its part names, so rId2 resolves to sheet2.xml.
QByteArray relsXml(int sheets)
{
    QByteArray x = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (int i = 1; i <= sheets; ++i)
        x += QString::fromUtf8(R"(<Relationship Id="rId%1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet%1.xml"/>)")
                 .arg(i)
                 .toUtf8();
    return x + "</Relationships>";
}

// Wraps row XML in a worksheet with a sheetData element; prolog goes between the XML declaration
// and the root element, which is where the hostile-file cases put a DOCTYPE.
QByteArray sheetXml(const QByteArray &rows, const QByteArray &prolog = {})
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)" + prolog +
           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}

// A workbook with one sheet per entry (named 表1, 表2, ...), plus shared strings and styles.
void writeXlsx(const QString &path, const QList<QByteArray> &sheets,
               const QByteArray &shared = {}, const QByteArray &styles = {})
{
    QStringList names;
    QList<QPair<QString, QByteArray>> parts;
    // Sheet i is stored as xl/worksheets/sheet(i+1).xml and named 表(i+1), matching the ids
    // workbookXml and relsXml produce for the same index.
    for (int i = 0; i < sheets.size(); ++i) {
        names << QStringLiteral("表%1").arg(i + 1);
        parts.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheets.at(i)});
    }
    parts.append({"xl/workbook.xml", workbookXml(names)});
    parts.append({"xl/_rels/workbook.xml.rels", relsXml(int(sheets.size()))});
    // Shared strings and styles are added only when given; sheets that use only inline strings and
    // no style indexes need neither part.
    if (!shared.isEmpty())
        parts.append({"xl/sharedStrings.xml", shared});
    if (!styles.isEmpty())
        parts.append({"xl/styles.xml", styles});
    // A failing QVERIFY returns only from this helper; the failure is recorded and the calling
    // test goes on, so its own checks on the file fail afterwards.
    QVERIFY(writeZip(path, parts));
}

QString cliPath()
{
    // The binary path comes from the VARELO_CLI_PATH macro, expanded as a string literal.
    return QStringLiteral(VARELO_CLI_PATH);
}

// Runs the built varelo-cli; its standard output goes to *out.
int runImportCli(const ServerInfo &server, const QStringList &args, QString *out,
                  QString *err = nullptr, const QString &password = {})
{
    QProcess p;
    // The password goes to the tool through the environment rather than its arguments.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty password is still inserted, so a VARELO_PASSWORD inherited from the system
    // environment never reaches the tool.
    env.insert(QStringLiteral("VARELO_PASSWORD"), password);
    p.setProcessEnvironment(env);
    // cliServerArgs supplies the server connection arguments ahead of the command's own arguments.
    p.start(cliPath(), cliServerArgs(server) + args);
    // A run still going after 300000 ms (five minutes) yields -1 without any output being read.
    if (!p.waitForFinished(300000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    // Standard error is always read into e, even when the caller passes no err pointer.
    const QString e = QString::fromUtf8(p.readAllStandardError());
    if (err)
        *err = e;
    // A crash also yields -1, so callers can tell it from the tool's own exit codes; the tests
    // expect 0, 1 and 3.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The rows of a table or view as text, without IDs and sort order (they differ between sets),
// sorted so that two sets compare row by row.
QStringList tableRows(TDM &dm, const QString &source)
{
    QStringList out;
    // Every column of every row is read, then filtered per key below.
    for (const QVariantMap &r : sql::rows(dm.conn(), QStringLiteral("select * from %1").arg(source))) {
        QStringList cells;
        for (auto it = r.begin(); it != r.end(); ++it) {
            const QString k = it.key().toLower();
            // Any lower-cased key ending in "id" is dropped, which covers id itself and the
            // reference columns, along with 排序; IDs and sort order are assigned per set and would
            // never match.
            if (k == QLatin1String("id") || k.endsWith(QLatin1String("id")) || k == QStringLiteral("排序"))
                continue;
            QString v = it.value().toString();
            bool ok = false;
            // A value that parses as a number is rewritten with 12 significant digits, so "2.50"
            // and 2.5, or 100 and 100.0 from different backends, both give the same text; empty
            // values stay empty.
            const double d = v.toDouble(&ok);
            if (ok && !v.isEmpty())
                v = QString::number(d, 'g', 12);
            // Keys are lower-cased so backends that report column names in a different case give
            // the same text.
            cells << it.key().toLower() + QLatin1Char('=') + v;
        }
        out << cells.join(QLatin1Char('|'));
    }
    // Sorting makes the result independent of the order in which the select returns rows.
    out.sort();
    return out;
}

// Puts the output table before the options so tests can leave the options off and get the
// defaults.
Result readRows(const QString &path, SheetTable *t, const SheetReadOptions &o = {})
{
    return readSheet(path, o, t);
}

// Reads the file whole, looks the kind up by name, maps the header with any overrides and runs the
// importer; the read or run Result goes to *result when given. If the read fails the report stays
// default-constructed. kindName must name a known kind, since the returned pointer is dereferenced
// directly.
ImportReport importFile(TDM &dm, const QString &kindName, const QString &path,
                        const ImportOptions &options = {}, Result *result = nullptr,
                        const QHash<QString, QString> &overrides = {})
{
    ImportReport report;
    SheetTable sheet;
    Result r = readSheet(path, {}, &sheet);
    if (r) {
        const ImportKind *kind = importKind(kindName);
        Importer importer(dm, *kind, sheet, mapHeader(*kind, sheet.header, overrides));
        r = importer.run(options, &report);
    }
    if (result)
        *result = r;
    return report;
}

void writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Seed batch of master data: two warehouses, two departments, two employees, two counterparties,
// two product types, two products, one currency and two accounts. Values include text with commas,
// quotes and line breaks, numbers given both as JSON numbers and as text, and boolean flags, so a
// round trip exercises quoting and type conversion.
const QByteArray kSource = R"({
  "steps": [
    {"op": "warehouse", "仓库名称": "总库", "负责人": "张三", "地址": "一路1号", "电话": "010-1"},
    {"op": "warehouse", "仓库名称": "分库"},
    {"op": "department", "部门代码": "D01", "部门名称": "销售部"},
    {"op": "department", "部门代码": "D02", "部门名称": "采购部"},
    {"op": "employee", "员工代码": "E01", "员工姓名": "李四", "部门": "销售部"},
    {"op": "employee", "员工代码": "E02", "员工姓名": "王五"},
    {"op": "counterparty", "单位代码": "S01", "单位名称": "甲供应商", "供应商": true, "电话": "1"},
    {"op": "counterparty", "单位代码": "C01", "单位名称": "乙客户", "客户": true, "外协厂商": true,
     "单位地址": "二路, \u0022东\u0022\n3号"},
    {"op": "product-type", "类别名称": "五金"},
    {"op": "product-type", "类别名称": "电器"},
    {"op": "product", "货品编号": "P01", "货品名称": "螺丝", "类别": "五金", "单位": "个",
     "采购价": 1.5, "零售价": "3", "库存上限": 100, "条形码": "690001", "停用": true},
    {"op": "product", "货品编号": "P02", "货品名称": "台灯", "类别": "电器", "规格": "10W",
     "备注": "第一行\n第二行", "批发价": 20.25},
    {"op": "currency", "货币代码": "USD", "货币名称": "美元", "货币汇率": 7.1},
    {"op": "account", "帐户代码": "A01", "帐户名称": "现金", "帐户类型": "现金", "币种": "美元"},
    {"op": "account", "帐户代码": "A02", "帐户名称": "工行", "帐户类型": "银行", "开户银行": "工商银行",
     "银行帐号": "6222", "币种": "美元"}
  ]})";

// Opening figures that refer to kSource's warehouses, products, accounts and counterparties by
// name or code, so this batch must run after kSource.
const QByteArray kOpening = R"({
  "steps": [
    {"op": "opening-stock", "仓库": "总库", "货品": "P01", "数量": 10, "成本价": 1.25},
    {"op": "opening-stock", "仓库": "分库", "货品": "P02", "数量": 3, "成本价": 18},
    {"op": "account-balance", "帐户": "工行", "金额": 1000.5},
    {"op": "counterparty-balance", "往来单位": "甲供应商", "应付款": 300},
    {"op": "counterparty-balance", "往来单位": "乙客户", "应收款": 120.75}
  ]})";

} // namespace

// Each name_data slot supplies the rows for its test. The database tests only add the backend
// column, so they run once for each backend addBackendColumn lists.
class TestImport : public QObject
{
    Q_OBJECT
private slots:
    void csvFiles_data();
    void csvFiles();
    void xlsxCells();
    void xlsxForms_data();
    void xlsxForms();
    void hostileFiles_data();
    void hostileFiles();
    void headerMapping();
    void roundTrip_data();
    void roundTrip();
    void rowProblems_data() { addBackendColumn(); }
    void rowProblems();
    void updateSkipAndCancel_data() { addBackendColumn(); }
    void updateSkipAndCancel();
    void openingFigures_data() { addBackendColumn(); }
    void openingFigures();
    void commandLine_data() { addBackendColumn(); }
    void commandLine();
    void numberTexts_data() { addBackendColumn(); }
    void numberTexts();
    void streamedFile_data() { addBackendColumn(); }
    void streamedFile();
};

void TestImport::csvFiles_data()
{
    // Each row gives the raw bytes, an encoding name (empty to let the reader detect it), the
    // expected header, and the last data row with its line number.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("lastRow");
    QTest::addColumn<int>("lastRowNumber");
    const QStringList header{"货品编号", "货品名称"};
    const QByteArray utf8 = QStringLiteral("货品编号,货品名称\r\nP01,螺丝\r\n\r\nP02,台灯\r\n").toUtf8();
    QTest::newRow("utf-8") << utf8 << QString() << header << QStringList{"P02", "台灯"} << 4;
    // The UTF-8 byte order mark must be dropped, or it would cling to the first header and 货品编号
    // would no longer match.
    QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + utf8 << QString() << header
                                    << QStringList{"P02", "台灯"} << 4;
    // Stops the data function early if the Qt build has no GB18030 encoder.
    QStringEncoder gb("GB18030");
    QVERIFY(gb.isValid());
    // Semicolon-separated and with single newlines; the expected row keeps " P01 " with its
    // spaces, so cells are not trimmed while reading.
    const QByteArray gbBytes = gb.encode(QStringLiteral("货品编号;货品名称\n P01 ;螺丝\n"));
    // Given no encoding, the reader must recognise GB18030 from the bytes alone; the next row
    // names the encoding and expects the same result.
    QTest::newRow("gb18030 detected") << gbBytes << QString() << header
                                      << QStringList{" P01 ", "螺丝"} << 2;
    QTest::newRow("gb18030 chosen") << gbBytes << QStringLiteral("gb18030") << header
                                    << QStringList{" P01 ", "螺丝"} << 2;
    // Tab-separated: once tab is the separator, the comma in 螺,丝 is plain data.
    QTest::newRow("tab") << QStringLiteral("货品编号\t货品名称\nP01\t螺,丝\n").toUtf8() << QString()
                         << header << QStringList{"P01", "螺,丝"} << 2;
    QTest::newRow("quoted line breaks")
        << QStringLiteral("货品编号,货品名称\n\"P\"\"1\",\"第一行\n第二行\"\nP02,\"台灯\"\n").toUtf8()
        << QString() << header << QStringList{"P02", "台灯"} << 4;
}

void TestImport::csvFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QStringList, header);
    QFETCH(QStringList, lastRow);
    QFETCH(int, lastRowNumber);
    // The empty encoding of the "detected" rows is passed through unchanged.
    SheetReadOptions o;
    o.encoding = encoding;
    SheetTable t;
    const Result r = parseCsv(bytes, o, &t);
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(t.header, header);
    QCOMPARE(t.rows.last(), lastRow);
    QCOMPARE(t.rowNumbers.last(), lastRowNumber);
    // Only this row also checks the first row, where the doubled quote and the embedded line break
    // are.
    if (QByteArray(QTest::currentDataTag()) == "quoted line breaks")
        QCOMPARE(t.rows.first(), (QStringList{"P\"1", "第一行\n第二行"}));
}

void TestImport::xlsxCells()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cells.xlsx");
    // Shared string 1 is rich text in two runs plus a phonetic rPh run; the expected header 货品名称
    // shows the runs are joined and the phonetic text left out.
    const QByteArray shared = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>货品编号</t></si><si><r><t>货品</t></r><r><t>名称</t></r><rPh><t>ピン</t></rPh></si><si><t>螺丝</t></si></sst>)";
    // Style index 1 uses the custom format 164 and style index 2 the built-in format 14; the
    // expected texts of E3 and E4 show both styles read as dates.
    const QByteArray styles = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/></numFmts><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
    // a merged title cell spreads over B1:C1 in the header; rows keep their spreadsheet numbers
    const QByteArray first = sheetXml(
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1"/><c r="D1" t="inlineStr"><is><t>停用</t></is></c><c r="E1" t="str"><v>日期</v></c><c r="F1" t="inlineStr"><is><t>数量</t></is></c></row>)"
        R"(<row r="3"><c r="A3" t="inlineStr"><is><t>P_x0031_</t></is></c><c r="B3" t="s"><v>2</v></c><c r="D3" t="b"><v>1</v></c><c r="E3" s="1"><v>45292</v></c><c r="F3"><f>1+1</f><v>2.5</v></c></row>)"
        R"(<row r="4"><c r="A4"><v>1002</v></c><c r="D4" t="b"><v>0</v></c><c r="E4" s="2"><v>45292.5</v></c><c r="F4"><v>0.1</v></c></row>)");
    // A second sheet checks that the first sheet is read by default and that another can be chosen
    // by name.
    const QByteArray second = sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>第二张</t></is></c></row><row r="2"><c r="A2"><v>7</v></c></row>)");
    writeXlsx(path, {first, second}, shared, styles);
    SheetTable t;
    Result r = readRows(path, &t);
    QVERIFY2(r.ok, qPrintable(r.message));
    // C1 is an empty cell, so column C keeps an empty header. Row 2 does not appear in the XML, so
    // it does not appear in rows, and row numbers come from each row's r attribute.
    QCOMPARE(t.header, (QStringList{"货品编号", "货品名称", "", "停用", "日期", "数量"}));
    QCOMPARE(t.rowNumbers, (QList<int>{3, 4}));
    // P_x0031_ reads as P1 through the escaped-character form, boolean 1 and 0 read as 是 and 否,
    // the serial under a date style reads as a date and a fraction of .5 adds 12:00:00, and the
    // formula cell gives its cached value 2.5.
    QCOMPARE(t.rows.at(0), (QStringList{"P1", "螺丝", "", "是", "2024-01-01", "2.5"}));
    QCOMPARE(t.rows.at(1), (QStringList{"1002", "", "", "否", "2024-01-01 12:00:00", "0.1"}));
    // Sheet names come back in workbook order.
    QCOMPARE(xlsxSheetNames(path), (QStringList{"表1", "表2"}));

    // The same SheetTable is reused; each read replaces its header and rows.
    SheetReadOptions named;
    named.sheet = QStringLiteral("表2");
    QVERIFY(readRows(path, &t, named).ok);
    QCOMPARE(t.header, QStringList{"第二张"});
    QCOMPARE(t.rows, QList<QStringList>{QStringList{"7"}});
    // An unknown sheet name fails with a message naming it rather than falling back to the first
    // sheet.
    named.sheet = QStringLiteral("表9");
    r = readRows(path, &t, named);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("文件中没有名为“表9”的工作表！"));
}

// Forms of cells spreadsheet programs write: every one reads as the text the cell shows.
void TestImport::xlsxForms_data()
{
    // Each row gives one worksheet's XML and the data rows expected under a single header cell 甲.
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QList<QStringList>>("rows");
    const QByteArray head = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>甲</t></is></c></row>)";
    // numbers as written stay; other forms read as the number they are
    QTest::newRow("numbers") << sheetXml(head + R"(<row r="2"><c r="A2"><v>12</v></c><c r="B2"><v>-3.25</v></c><c r="C2"><v>0.001</v></c><c r="D2"><v>123456789012345</v></c><c r="E2"><v>0.00012</v></c></row>)"
                                                R"(<row r="3"><c r="A3"><v>1.50</v></c><c r="B3"><v>1E3</v></c><c r="C3"><v>-0</v></c><c r="D3"><v>1234567890123456</v></c><c r="E3"><v>0.00001</v></c><c r="F3"><v> 7 </v></c><c r="G3"><v>2.0</v></c><c r="H3"><v>0.30000000000000004</v></c><c r="I3"><v>abc</v></c></row>)")
                             << QList<QStringList>{{"12", "-3.25", "0.001", "123456789012345", "0.00012"},
                                                   {"1.5", "1000", "0", "1.23456789012346e+15", "1e-05", "7", "2", "0.3", "abc"}};
    // the same text in a column under another type reads by its own type
    QTest::newRow("repeated texts") << sheetXml(head + R"(<row r="2"><c r="A2" t="b"><v>1</v></c></row><row r="3"><c r="A3"><v>1</v></c></row><row r="4"><c r="A4" t="str"><v>1</v></c></row>)"
                                                       R"(<row r="5"><c r="A5" t="inlineStr"><is><t>1</t></is></c></row><row r="6"><c r="A6" t="inlineStr"><is><t>1</t></is></c></row>)")
                                    << QList<QStringList>{{"是"}, {"1"}, {"1"}, {"1"}, {"1"}};
    // Elements under an x: prefix bound to the spreadsheet namespace must read like unprefixed
    // ones. Row 2 starts at B2, so column A comes out empty, and the formula cell gives its cached
    // 2.
    QTest::newRow("prefixed names")
        << QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
                      R"(<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>甲</x:t></x:is></x:c></x:row><x:row r="2"><x:c r="B2" t="inlineStr"><x:is><x:t>乙</x:t></x:is></x:c><x:c r="C2"><x:f>1+1</x:f><x:v>2</x:v></x:c></x:row>)"
                      "</x:sheetData></x:worksheet>")
        << QList<QStringList>{{"", "乙", "2"}};
    // Entity and character references are resolved in plain text, while CDATA content is kept as
    // written, so &amp; stays. D2 declares an xmlns:r prefix but is placed by its own unprefixed r
    // attribute, so 5 lands in column D after an empty C.
    QTest::newRow("references and CDATA")
        << sheetXml(head + R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a&amp;b&#x4E2D;&lt;</t></is></c><c r="B2" t="inlineStr"><is><t><![CDATA[<x>&amp;]]></t></is></c><c xmlns:r="urn:x" r="D2"><v>5</v></c></row>)")
        << QList<QStringList>{{"a&b中<", "<x>&amp;", "", "5"}};
}

void TestImport::xlsxForms()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QList<QStringList>, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath("forms.xlsx");
    // The sheet becomes the only one of a fresh workbook with no shared strings or styles.
    writeXlsx(path, {sheet});
    SheetTable t;
    const Result r = readRows(path, &t);
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(t.rows, rows);
}

void TestImport::hostileFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("message");
    // 3 MiB of spaces compresses to very little but exceeds the 1 MiB maxInflated the test sets,
    // so the read must stop on the inflated size.
    QTest::newRow("zip bomb") << "bomb.xlsx"
                              << sheetXml(QByteArray(3 * 1024 * 1024, ' '))
                              << "文件解压后超过1 MB，不能导入（可能是恶意构造的文件）！";
    // Any DOCTYPE is refused, whether the entity it declares is external (this row) or internal
    // (the next).
    QTest::newRow("external entity")
        << "xxe.xlsx"
        << sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&xxe;</t></is></c></row>)",
                    R"(<!DOCTYPE worksheet [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>)")
        << "文件含有文档类型定义（DTD/实体），为安全起见不能导入！";
    QTest::newRow("entity expansion")
        << "laugh.xlsx"
        << sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&a;</t></is></c></row>)",
                    R"(<!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa">]>)")
        << "文件含有文档类型定义（DTD/实体），为安全起见不能导入！";
    // Without a DTD, &xxe; is an undeclared entity and gets its own message.
    QTest::newRow("undeclared entity")
        << "entity.xlsx"
        << sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&xxe;</t></is></c></row>)")
        << "文件含有未知的实体引用，为安全起见不能导入！";
    // The XML parser's error for a tag closed out of order is passed on with the part name and
    // line number.
    QTest::newRow("broken xml")
        << "broken.xlsx" << sheetXml(R"(<row r="1"><c r="A1"><v>1</c></row>)")
        << "文件不是有效的 .xlsx 文件：xl/worksheets/sheet1.xml：mismatched tag（第1行）";
    // EQXD is column 100000 (5·26³ + 17·26² + 24·26 + 4), far past the 1000-column limit named in
    // the message.
    QTest::newRow("100000 columns")
        << "wide.xlsx"
        << sheetXml(R"(<row r="1"><c r="A1"><v>1</v></c><c r="EQXD1"><v>2</v></c></row>)")
        << "第1行的列数超过1000列，不能导入！";
    // The .xls and .csv names are not zipped; the old-format file is ten zero bytes and is refused
    // on its extension.
    QTest::newRow("old format") << "old.xls" << QByteArray()
                                << "不能读取旧的 .xls 格式，请在电子表格程序中另存为 .xlsx 后再导入！";
    QTest::newRow("not a zip") << "text.xlsx" << QByteArray("no zip")
                               << "文件不是有效的 .xlsx 文件：不是zip压缩文件";
    // A sparse 1 GiB CSV must be refused with the 512 MB size message.
    QTest::newRow("1 GB file") << "huge.csv" << QByteArray()
                               << "文件太大（超过512 MB），请分成几个文件导入！";
}

void TestImport::hostileFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, sheet);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // text.xlsx has to stay raw bytes for the not-a-zip case, so it is tested before the general
    // .xlsx branch.
    if (name == QLatin1String("text.xlsx")) {
        writeText(path, sheet);
    } else if (name.endsWith(QLatin1String(".xlsx"))) {
        writeXlsx(path, {sheet});
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // sparse: takes no room on the disk
        QVERIFY(f.resize(name == QLatin1String("huge.csv") ? (1ll << 30) : 10));
    }
    SheetReadOptions o;
    // A 1 MiB inflation limit keeps the bomb case small; the other cases stay far below it.
    o.maxInflated = 1024 * 1024;
    SheetTable t;
    const Result r = readSheet(path, o, &t);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, message);
}

void TestImport::headerMapping()
{
    // Kinds are found by several names: 货品表 and 货品资料 give the same kind, 员工 resolves to the kind
    // named 职员, and 用户 is no kind.
    const ImportKind *kind = importKind(QStringLiteral("货品表"));
    QVERIFY(kind);
    QCOMPARE(importKind(QStringLiteral("货品资料")), kind);
    QCOMPARE(importKind(QStringLiteral("员工"))->name, QStringLiteral("职员"));
    QVERIFY(!importKind(QStringLiteral("用户")));
    // captions, column names and the list's names; case and spaces of both widths ignored
    const QStringList header{"货品　编号：", "品名", "类别", "ＢＡＲ", "零售价", "ID"};
    QString problem;
    ImportMapping m = mapHeader(*kind, header, {}, &problem);
    QVERIFY(problem.isEmpty());
    QCOMPARE(m.columnOf.at(kind->fieldIndex("货品编号")), 0);
    QCOMPARE(m.columnOf.at(kind->fieldIndex("货品名称")), -1);
    QCOMPARE(m.columnOf.at(kind->fieldIndex("类别")), 2);
    QCOMPARE(m.columnOf.at(kind->fieldIndex("零售价")), 4);
    // Overrides are keyed by header text, compared without regard to case or width, so "bar" picks
    // up the full-width ＢＡＲ. An empty target unmaps the column, so 零售价 goes back to -1.
    m = mapHeader(*kind, header, {{"品名", "货品名称"}, {"bar", "条形码"}, {"零售价", ""}},
                  &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(m.columnOf.at(kind->fieldIndex("货品名称")), 1);
    QCOMPARE(m.columnOf.at(kind->fieldIndex("条形码")), 3);
    QCOMPARE(m.columnOf.at(kind->fieldIndex("零售价")), -1);
    // An override naming a field the kind lacks leaves a problem message naming that field.
    mapHeader(*kind, header, {{"品名", "尺码"}}, &problem);
    QCOMPARE(problem, QStringLiteral("货品没有“尺码”字段！"));
}

void TestImport::roundTrip_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("format");
    // Four rows: each backend with each export format.
    for (const char *b : {"sqlite", "postgresql"}) {
        for (const char *f : {"xlsx", "csv"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(b, f))) << b << f;
    }
}

void TestImport::roundTrip()
{
    VARELO_TEST_SERVER(server);
    QFETCH(QString, format);
    QString sourceDb, targetDb;
    // Two fresh sets: source gets kSource and kOpening, target only the currency; each kind is
    // exported from source by the tool and imported into target.
    auto source = freshTDM(server, &sourceDb);
    auto target = freshTDM(server, &targetDb);
    QVERIFY(source && target);
    QString out;
    Result r = runBatchText(*source, kSource, &out);
    QVERIFY2(r.ok, qPrintable(r.message + out));
    r = runBatchText(*source, kOpening, &out);
    QVERIFY2(r.ok, qPrintable(r.message + out));
    // the currency the accounts name comes with the set in real life
    QVERIFY(runBatchText(*target, R"({"steps":[{"op":"currency","货币代码":"USD","货币名称":"美元","货币汇率":7.1}]})").ok);

    // kind, the list exported, the table compared
    const QList<QStringList> kinds = {
        {"货品类别", "货品类别表", "货品类别表"},   {"货品", "view货品表", "view货品表"},
        {"往来单位", "往来单位表", "往来单位表"},   {"仓库", "仓库表", "仓库表"},
        {"部门", "部门表", "部门表"},               {"职员", "view员工表", "view员工表"},
        {"帐户", "view帐户表", "view帐户表"},       {"期初库存", "view期初库存表", "view期初库存表"},
        {"往来期初", "view当前应收应付表", "view当前应收应付表"},
        {"帐户期初", "view当前帐户表", "view当前帐户表"},
    };
    QTemporaryDir dir;
    // Kinds are imported in order of dependence: product types before products, departments before
    // employees, warehouses and products before opening stock.
    for (const QStringList &k : kinds) {
        const QString file = dir.filePath(k.at(0) + QLatin1Char('.') + format);
        QString err;
        // The exported list is often a view with joined names, such as view货品表, so the import must
        // map its captions back to the kind's fields.
        QCOMPARE(runCliOn(server, {"query", sourceDb, k.at(1), "--format", format, "--out", file},
                          &out, &err),
                 0);
        // the retail customer and the seeded rows are in both sets already
        const ImportReport report = importFile(*target, k.at(0), file, {true, true}, &r);
        QVERIFY2(r.ok, qPrintable(k.at(0) + ": " + r.message + r.detail));
        // the retail customer is kept by the system: it stays as it is
        if (k.at(0) == QStringLiteral("往来单位")) {
            // The only problem for 往来单位 is the system-kept retail customer row; it is skipped, so
            // the tables still match.
            QCOMPARE(report.problems.size(), 1);
            QCOMPARE(report.problems.at(0).message, QStringLiteral("系统保留帐户,不能被修改!"));
            QCOMPARE(report.skipped, 1);
        } else {
            QVERIFY2(report.problems.isEmpty(),
                 qPrintable(k.at(0) + ": " + report.problems.value(0).message + " row " +
                                QString::number(report.problems.value(0).row)));
        }
        // Compared by content through tableRows, since IDs assigned in the target differ from
        // those in the source.
        QCOMPARE(tableRows(*target, k.at(2)), tableRows(*source, k.at(2)));
    }
}

void TestImport::rowProblems()
{
    VARELO_TEST_SERVER(server);
    auto dm = freshTDM(server);
    QVERIFY(dm);
    QVERIFY(runBatchText(*dm, kSource).ok);
    // Taken after seeding, so a rejected file can be shown to change nothing.
    const QStringList before = tableRows(*dm, QStringLiteral("货品表"));
    QTemporaryDir dir;
    const QString path = dir.filePath("p.csv");
    writeText(path, QStringLiteral("货品编号,货品名称,货品类别,零售价,停用,单位\n"
                                   "N01,新货,五金,2,否,个\n"
                                   "N02,,五金,2,,\n"
                                   "N03,扳手,木工,abc,也许,\n"
                                   "N01,重复,五金,1e12,,\n"
                                   "p01,已有,五金,,,\n"
                                   "N05,坏\x01字,五金,,,一二三四五六七八九十一二三四五六七八九十一\n")
                        .toUtf8());
    Result r;
    // Default options: with any problem present, no row is written.
    const ImportReport report = importFile(*dm, "货品", path, {}, &r);
    QVERIFY(r.ok);
    QStringList got;
    for (const ImportProblem &p : report.problems)
        got << QStringLiteral("%1|%2|%3|%4").arg(p.row).arg(p.column, p.value, p.message);
    const QStringList expected{
        QStringLiteral("3|货品名称||请输入货品名称"),
        QStringLiteral("4|货品类别|木工|无此货品类别请检查输入！"),
        QStringLiteral("4|停用|也许|停用应填“是”或“否”！"),
        QStringLiteral("5|零售价|1e12|") + bookNumberMessage("零售价"),
        QStringLiteral("5|货品编号|N01|货品编号“N01”在文件中重复（第2行）！"),
        QStringLiteral("6|货品编号|p01|货品编号“p01”已被其他货品使用，请输入另一个编号！"),
        QStringLiteral("7|货品名称|坏\x01字|货品名称含有控制字符，请检查输入！"),
        QStringLiteral("7|单位|一二三四五六七八九十一二三四五六七八九十一|单位最多20个字符！"),
    };
    // Joined into one string so a mismatch prints the whole list; problems come in row order, and
    // in row 5 the 零售价 problem comes before the repeated code.
    QCOMPARE(got.join('\n'), expected.join('\n'));
    QCOMPARE(report.badRows.size(), 5);
    QVERIFY(!report.written);
    QCOMPARE(tableRows(*dm, QStringLiteral("货品表")), before);
}

void TestImport::updateSkipAndCancel()
{
    VARELO_TEST_SERVER(server);
    auto dm = freshTDM(server);
    QVERIFY(dm);
    QVERIFY(runBatchText(*dm, kSource).ok);
    QTemporaryDir dir;
    const QString path = dir.filePath("p.xlsx");
    // Built with the exporter: P01 exists and gets updated, N01 is new, and N02 with an empty name
    // is the one bad row.
    ExportTable t;
    t.captions = QStringList{"货品编号", "货品名称", "类别", "采购价"};
    t.rows = {{"P01", "螺丝钉", "五金", 2.5}, {"N01", "锤子", "五金", 9}, {"N02", "", "五金", 1}};
    QVERIFY(exportTable(ExportFormat::Xlsx, path, t).ok);
    const QStringList before = tableRows(*dm, QStringLiteral("货品表"));

    // cancelled half-way: nothing stays
    ImportOptions cancel{true, true};
    // Returns false once the importing stage has reported any progress, cancelling after at least
    // one row; the whole import must then roll back.
    cancel.progress = [](int done, int, const QString &text) {
        return !(text == QStringLiteral("正在导入......") && done > 0);
    };
    Result r;
    ImportReport report = importFile(*dm, "货品", path, cancel, &r);
    QVERIFY(!r.ok);
    QVERIFY(report.cancelled);
    QCOMPARE(tableRows(*dm, QStringLiteral("货品表")), before);

    // dry run: problems reported, nothing written
    report = importFile(*dm, "货品", path, {true, true, true}, &r);
    QVERIFY(r.ok);
    QCOMPARE(report.problems.size(), 1);
    QCOMPARE(tableRows(*dm, QStringLiteral("货品表")), before);

    // update by code, skip the bad row and write it beside the source
    report = importFile(*dm, "货品", path, {true, true}, &r);
    QVERIFY2(r.ok, qPrintable(r.message + r.detail));
    QCOMPARE(report.added, 1);
    QCOMPARE(report.updated, 1);
    QCOMPARE(report.skipped, 1);
    QCOMPARE(importSummaryText(report, false), QStringLiteral("导入完成：新增1条，更新1条，跳过1条。"));
    // P01 is read through view货品表 to check which values the update replaced and which it kept.
    const QVariantMap p01 = sql::rows(dm->conn(), "select * from view货品表 where 货品编号='P01'").value(0);
    QCOMPARE(p01.value("货品名称").toString(), QStringLiteral("螺丝钉"));
    QCOMPARE(p01.value("采购价").toDouble(), 2.5);
    // columns the file does not give keep their values
    QCOMPARE(p01.value("条形码").toString(), QStringLiteral("690001"));
    QCOMPARE(p01.value("库存上限").toDouble(), 100.0);
    // The source is read again because writeSkippedRows takes the sheet together with the report
    // to copy the skipped rows out of it.
    SheetTable sheet;
    QVERIFY(readSheet(path, {}, &sheet).ok);
    // The name comes from the source: p.xlsx gives p-跳过的行.xlsx.
    const QString skipped = skippedRowsPath(path);
    QCOMPARE(QFileInfo(skipped).fileName(), QStringLiteral("p-跳过的行.xlsx"));
    QVERIFY(writeSkippedRows(skipped, sheet, report).ok);
    SheetTable back;
    QVERIFY(readSheet(skipped, {}, &back).ok);
    // The skipped-rows file puts a 行号 column first with the original line and a 问题 column last
    // with the field and message.
    QCOMPARE(back.header, (QStringList{"行号", "货品编号", "货品名称", "类别", "采购价", "问题"}));
    // N02 is on row 4 because the exported file has its caption row first.
    QCOMPARE(back.rows, QList<QStringList>{(QStringList{"4", "N02", "", "五金", "1", "货品名称：请输入货品名称"})});
}

void TestImport::openingFigures()
{
    VARELO_TEST_SERVER(server);
    auto dm = freshTDM(server);
    QVERIFY(dm);
    QVERIFY(runBatchText(*dm, kSource).ok);
    QTemporaryDir dir;
    const QString stock = dir.filePath("s.csv");
    // amount without cost price: the cost is amount ÷ quantity
    writeText(stock, QStringLiteral("仓库,货品编号,货品名称,数量,金额\n总库,P01,,4,10\n分库,,台灯,2,\n"
                                    "总库,P99,,1,1\n总库,P01,,1,1\n")
                         .toUtf8());
    Result r;
    ImportReport report = importFile(*dm, "期初库存", stock, {}, &r);
    QVERIFY(r.ok);
    QStringList got;
    for (const ImportProblem &p : report.problems)
        got << QStringLiteral("%1|%2|%3").arg(p.row).arg(p.column, p.message);
    QCOMPARE(got.join('\n'), (QStringList{"4|货品编号|无此货品请检查输入！",
                               "5|货品编号|该商品已存于仓库中，请重新核对！"}).join('\n'));
    // This run skips the two bad lines and writes the other two, so two rows are added.
    report = importFile(*dm, "期初库存", stock, {false, true}, &r);
    QVERIFY(r.ok);
    QCOMPARE(report.added, 2);
    QCOMPARE(tableRows(*dm, "view期初库存表").size(), 2);
    QCOMPARE(sql::scalar(dm->conn(), "select 成本价 from view期初库存表 where 货品编号='P01'").toDouble(), 2.5);

    const QString balances = dir.filePath("b.csv");
    // The negative receivable for 甲供应商 is refused; 乙客户's 50 is valid.
    writeText(balances, QStringLiteral("单位名称,应收款\n乙客户,50\n甲供应商,-1\n").toUtf8());
    report = importFile(*dm, "往来期初", balances, {}, &r);
    QCOMPARE(report.problems.size(), 1);
    QCOMPARE(report.problems.at(0).message, QStringLiteral("期初余额不能为负数！"));

    // Once the opening period is completed, an import of account balances fails as a whole, with a
    // Result message instead of row problems.
    QVERIFY(runBatchText(*dm, R"({"steps":[{"op":"complete-opening","年度":2024,"期间":1,"起始日期":"2024-01-01"}]})").ok);
    report = importFile(*dm, "帐户期初", balances, {}, &r);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("期初设置已完成，不能修改期初余额！"));
}

void TestImport::commandLine()
{
    VARELO_TEST_SERVER(server);
    QString db;
    auto dm = freshTDM(server, &db);
    QVERIFY(dm);
    QVERIFY(runBatchText(*dm, kSource).ok);
    QTemporaryDir dir;
    const QString good = dir.filePath("good.csv");
    // The headers 名称 and 编码 match no field by themselves; the 部门 import maps them with --map.
    writeText(good, QStringLiteral("名称,编码\nX1,X01\n").toUtf8());
    const QString bad = dir.filePath("bad.csv");
    writeText(bad, QStringLiteral("仓库名称,电话\n总库,1\n新库,2\n").toUtf8());
    QString out, err;

    QCOMPARE(runImportCli(server, {"import-kinds"}, &out), 0);
    QVERIFY(out.contains(QStringLiteral("期初库存 — 期初库存（期初库存表，权限：导入期初）")));

    // problems: listed with their row, nothing written
    QCOMPARE(runImportCli(server, {"import", db, "仓库", bad}, &out, &err), 3);
    QCOMPARE(out, QStringLiteral("第2行 仓库名称 “总库”：仓库名称“总库”已存在，请检查输入！\n"
                                 "检查完成：1行有问题（共1处），没有写入任何记录。\n"));
    QCOMPARE(sql::scalar(dm->conn(), "select count(*) from 仓库表 where 仓库名称='新库'").toInt(), 0);

    // a mapping from the command line, json output
    QCOMPARE(runImportCli(server, {"import", db, "部门表", good, "--map", "名称=部门名称", "--map",
                                    "编码=部门代码", "--json"},
                           &out, &err),
             0);
    // The expected JSON has its keys in alphabetical order, so the output must come in that order
    // to compare equal.
    QCOMPARE(out.trimmed(),
             QString::fromUtf8(R"({"added":1,"kind":"部门","ok":true,"problems":[],"rows":1,"skipped":0,"updated":0,"written":true})"));
    QCOMPARE(sql::scalar(dm->conn(), "select 部门名称 from 部门表 where 部门代码='X01'").toString(),
             QStringLiteral("X1"));

    // skip the bad rows into a file
    const QString skipped = dir.filePath("skipped.csv");
    // --skip-bad writes the bad rows to the given file and exits 0 once the clean 新库 row is added.
    QCOMPARE(runImportCli(server, {"import", db, "仓库", bad, "--skip-bad", skipped}, &out, &err), 0);
    QVERIFY(out.endsWith(QStringLiteral("导入完成：新增1条，更新0条，跳过1条。\n")));
    QVERIFY(QFile::exists(skipped));

    // errors
    QCOMPARE(runImportCli(server, {"import", db, "用户", good}, &out, &err), 1);
    QVERIFY(err.startsWith(QStringLiteral("没有这种导入：用户")));
    QCOMPARE(runImportCli(server, {"import", db, "仓库", dir.filePath("none.xls")}, &out, &err), 1);
    // A role and an operator are created so the tool can log in as 录入员. No rights are granted
    // here, so with the right password the import is refused for lack of permission, and with a
    // wrong one for the password.
    QVERIFY(runBatchText(*dm, R"({"steps":[{"op":"role","角色代码":"009","角色名称":"录入"},
        {"op":"operator","用户名":"录入员","密码":"pw","角色":"录入"}]})").ok);
    QCOMPARE(runImportCli(server, {"import", db, "仓库", good, "--operator", "录入员"}, &out, &err,
                           "pw"),
             1);
    QCOMPARE(err.trimmed(), QStringLiteral("无此项目操作权限！"));
    QCOMPARE(runImportCli(server, {"import", db, "仓库", good, "--operator", "录入员"}, &out, &err,
                           "wrong"),
             1);
    QCOMPARE(err.trimmed(), QStringLiteral("密码不正确！"));
}

// Numbers in a file read as the product dialog reads typed ones: the same values are stored and
// the same texts refused.
void TestImport::numberTexts()
{
    VARELO_TEST_SERVER(server);
    auto dm = freshTDM(server);
    QVERIFY(dm);
    QVERIFY(runBatchText(*dm, kSource).ok);
    // Accepted forms: exponent, leading plus, leading or trailing dot, surrounding spaces, leading
    // zeros, -0 and a large value with a fraction.
    const QStringList good{"12", "-3.25", "1e3", "+5", ".5", " 7 ", "1.", "00012.50", "0.1",
                           "99999999999.5", "-0"};
    // Refused forms: decimal comma, letters, a doubled sign, two dots, a trailing sign and a unit
    // suffix.
    const QStringList bad{"1,5", "abc", "--1", "1.2.3", "1-", "5元"};
    QString csv = QStringLiteral("货品编号,货品名称,类别,零售价\n");
    const QStringList all = good + bad;
    // Each value is quoted so the comma in 1,5 stays in one cell; value i goes to line i+2 with
    // code Ni.
    for (int i = 0; i < all.size(); ++i)
        csv += QStringLiteral("N%1,货%1,五金,\"%2\"\n").arg(i).arg(all.at(i));
    QTemporaryDir dir;
    const QString path = dir.filePath("n.csv");
    writeText(path, csv.toUtf8());
    Result r;
    ImportReport report = importFile(*dm, "货品", path, {false, true}, &r);
    QVERIFY2(r.ok, qPrintable(r.message + r.detail));
    QStringList got;
    for (const ImportProblem &p : report.problems)
        got << QStringLiteral("%1|%2").arg(p.row).arg(p.message);
    QStringList expected;
    for (int i = 0; i < bad.size(); ++i)
        expected << QStringLiteral("%1|“%2”不是有效的数字！").arg(good.size() + i + 2).arg(bad.at(i));
    QCOMPARE(got, expected);
    QCOMPARE(report.added, good.size());
    for (int i = 0; i < good.size(); ++i) {
        const double stored =
            sql::scalar(dm->conn(), "select 零售价 from 货品表 where 货品编号=?", {QStringLiteral("N%1").arg(i)})
                .toDouble();
        // Each stored value must equal the trimmed text read as a double, for example "00012.50"
        // as 12.5 and " 7 " as 7.
        QCOMPARE(stored, good.at(i).trimmed().toDouble());
    }
}

namespace {

// A sheet of products as inline strings, the header in row 1; `late` goes in after the rows.
QByteArray productSheet(int rows, const QByteArray &late = {})
{
    // Builds one inline-string cell from a column letter, a row number and its text.
    auto cell = [](const char *col, int row, const QString &text) {
        return QStringLiteral(R"(<c r="%1%2" t="inlineStr"><is><t>%3</t></is></c>)")
            .arg(QLatin1String(col))
            .arg(row)
            .arg(text)
            .toUtf8();
    };
    QByteArray x = R"(<row r="1">)" + cell("A", 1, "货品编号") + cell("B", 1, "货品名称") +
                   cell("C", 1, "货品类别") + "</row>";
    // Data rows run from 2 to rows+1, with codes zero-padded to five digits (S00002 up to S05001
    // for 5000 rows); a late row 5003 follows the last one, 5001.
    for (int i = 2; i <= rows + 1; ++i)
        x += QStringLiteral(R"(<row r="%1">)").arg(i).toUtf8() +
             cell("A", i, QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0'))) +
             cell("B", i, QStringLiteral("流货%1").arg(i)) + cell("C", i, QStringLiteral("五金")) +
             "</row>";
    return sheetXml(x + late);
}

} // namespace

// The command line reads an .xlsx beside its import: the rows come in batches while earlier
// ones are checked and written. The set ends as a whole read leaves it, and a problem or a fault
// of the file far down writes nothing.
void TestImport::streamedFile()
{
    VARELO_TEST_SERVER(server);
    QString db;
    auto dm = freshTDM(server, &db);
    QVERIFY(dm);
    QVERIFY(runBatchText(*dm, kSource).ok);
    // A second set, seeded the same way, is fed the same good file in process so the final rows
    // can be compared.
    auto whole = freshTDM(server);
    QVERIFY(whole);
    QVERIFY(runBatchText(*whole, kSource).ok);
    const QStringList before = tableRows(*dm, QStringLiteral("货品表"));
    QTemporaryDir dir;
    // The trailing row of each file comes only after thousands of ordinary rows.
    const int rows = 5000;
    QString out, err;

    // a code repeated near the end: reported with its row, nothing written
    const QString repeated = dir.filePath("repeated.xlsx");
    // Row 5003 repeats S00002 from row 2; the repeat shows up only at the end, and still nothing
    // is kept.
    writeXlsx(
        repeated,
        {productSheet(
            rows,
            R"(<row r="5003"><c r="A5003" t="inlineStr"><is><t>S00002</t></is></c><c r="B5003" t="inlineStr"><is><t>又一个</t></is></c><c r="C5003" t="inlineStr"><is><t>五金</t></is></c></row>)")});
    QCOMPARE(runImportCli(server, {"import", db, "货品", repeated}, &out, &err), 3);
    QCOMPARE(out,
             QStringLiteral("第5003行 货品编号 “S00002”：货品编号“S00002”在文件中重复（第2行）！\n"
                            "检查完成：1行有问题（共1处），没有写入任何记录。\n"));
    QCOMPARE(tableRows(*dm, QStringLiteral("货品表")), before);

    // the file fails after thousands of rows were written: all of them go
    const QString wide = dir.filePath("wide.xlsx");
    // Row 5003 uses column EQXD (100000), so reading fails after the earlier rows; exit 1 and the
    // unchanged table show those rows were rolled back.
    writeXlsx(
        wide,
        {productSheet(
            rows, R"(<row r="5003"><c r="A5003"><v>1</v></c><c r="EQXD5003"><v>2</v></c></row>)")});
    QCOMPARE(runImportCli(server, {"import", db, "货品", wide}, &out, &err), 1);
    QCOMPARE(err.trimmed(), QStringLiteral("第5003行的列数超过1000列，不能导入！"));
    QCOMPARE(tableRows(*dm, QStringLiteral("货品表")), before);

    // a good file: the same rows as the file read whole and imported in the process
    const QString good = dir.filePath("good.xlsx");
    writeXlsx(good, {productSheet(rows)});
    QCOMPARE(runImportCli(server, {"import", db, "货品", good, "--json"}, &out, &err), 0);
    QVERIFY2(out.contains(QStringLiteral(R"("added":5000)")), qPrintable(out + err));
    QVERIFY(out.contains(QStringLiteral(R"("rows":5000)")));
    Result r;
    // Default options, the same as the tool's run above.
    const ImportReport report = importFile(*whole, "货品", good, {}, &r);
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(report.added, rows);
    // Both sets were seeded alike, so after the two imports their product tables must match row
    // for row.
    QCOMPARE(tableRows(*dm, QStringLiteral("货品表")), tableRows(*whole, QStringLiteral("货品表")));
}

// Runs the tests without a GUI application object, as no widgets are used.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
