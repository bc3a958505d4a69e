#include "export/exporter.h"
#include "importing/sheet.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

using namespace varelo;

namespace {

// Reads four bytes starting at at as an unsigned little-endian number, the way zip headers store
// them; bytes 01 02 00 00 give 0x0201, that is 513.
quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
           quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}

quint16 le16(const QByteArray &b, qsizetype at)
{
    // The two-byte counterpart of le32; each byte passes through quint8 first, so a byte above
    // 0x7F is not sign-extended.
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// One member of a zip archive (stored or deflated), enough to read back an .xlsx.
QByteArray zipEntry(const QString &path, const QString &name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray zip = f.readAll();
    // Finds the end-of-central-directory record by its signature, searching back from the end of
    // the file where the record sits.
    const qsizetype eocd = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0)
        return {};
    // Offset 10 of that record holds the total entry count, and offset 16 holds the start of the
    // central directory.
    const int entries = le16(zip, eocd + 10);
    qsizetype p = le32(zip, eocd + 16);
    for (int i = 0; i < entries; ++i) {
        // Central directory header fields: compression method at 10, compressed and uncompressed
        // sizes at 20 and 24, name, extra and comment lengths at 28, 30 and 32, and the local
        // header's offset at 42. The fixed part is 46 bytes and the name follows it.
        const int method = le16(zip, p + 10);
        const quint32 csize = le32(zip, p + 20), usize = le32(zip, p + 24);
        const int nlen = le16(zip, p + 28), elen = le16(zip, p + 30), clen = le16(zip, p + 32);
        const quint32 local = le32(zip, p + 42);
        const QString entry = QString::fromUtf8(zip.mid(p + 46, nlen));
        // Advances past this header whether or not it matches, so the next pass reads the
        // following entry.
        p += 46 + nlen + elen + clen;
        if (entry != name)
            continue;
        // The data starts after the 30-byte local header plus that header's own name and extra
        // lengths, read at 26 and 28; these can differ from the central directory's lengths.
        const qsizetype data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        const QByteArray raw = zip.mid(data, csize);
        // Method 0 means stored, so the raw bytes are the member itself.
        if (method == 0)
            return raw;
        QByteArray out(usize, Qt::Uninitialized);
        z_stream zs{};
        // Negative window bits make zlib expect raw deflate data with no zlib header, which is how
        // zip stores a deflated member.
        inflateInit2(&zs, -MAX_WBITS);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
        zs.avail_in = uInt(raw.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        const int rc = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        // The output buffer is sized to the recorded uncompressed size, so Z_STREAM_END means the
        // whole member fit; any other result yields an empty array.
        return rc == Z_STREAM_END ? out : QByteArray();
    }
    return {};
}

QString readText(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty string, which then fails the contains checks.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Decodes the \uN escapes of an RTF file back into text.
QString rtfDecoded(const QString &rtf)
{
    QString out;
    static const QRegularExpression esc(QStringLiteral("\\\\u(-?\\d+)\\?"));
    qsizetype last = 0;
    auto it = esc.globalMatch(rtf);
    while (it.hasNext()) {
        const auto m = it.next();
        out += rtf.mid(last, m.capturedStart() - last);
        out += QChar(ushort(short(m.captured(1).toInt())));
        last = m.capturedEnd();
    }
    // Text after the last escape is kept as it stands.
    return out + rtf.mid(last);
}

ExportTable sampleTable()
{
    ExportTable t;
    t.title = QStringLiteral("仓库");
    t.captions = {QStringLiteral("序号"), QStringLiteral("仓库名称"), QStringLiteral("电话"),
                  QStringLiteral("排序")};
    // Row 2 carries quotes, braces, a backslash, a tab and HTML markup in one value, plus an empty
    // phone and 2.5; row 3 has a surrogate pair and a comma.
    t.rows = {
        {1, QStringLiteral("一号仓库"), QStringLiteral("010-1234"), 1},
        {2, QStringLiteral("北京\"东\"库 {a}\\b\t<c>&"), QVariant(), 2.5},
        {3, QStringLiteral("𠀀扩展字"), QStringLiteral("x,y"), 3},
    };
    return t;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void extension_data();
    void extension();
    void formatNames();
    void chineseSurvives_data();
    void chineseSurvives();
    void xlsxKeepsNumbersAndText();
    void unwritablePathFails();
    void csvBytes();
    void streamedXlsx();
};

void TestExport::extension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");
    // A name keeps its suffix when it already ends with the format's extension in any letter case,
    // with .html counting for Htm. Otherwise the extension is appended, even after another suffix
    // such as .xls or .doc.
    QTest::newRow("appended") << "仓库" << int(ExportFormat::Xlsx) << "仓库.xlsx";
    QTest::newRow("already there") << "a.txt" << int(ExportFormat::Txt) << "a.txt";
    QTest::newRow("other case") << "a.TXT" << int(ExportFormat::Txt) << "a.TXT";
    QTest::newRow("mixed case xlsx") << "b.XlSx" << int(ExportFormat::Xlsx) << "b.XlSx";
    QTest::newRow("other format") << "a.xls" << int(ExportFormat::Txt) << "a.xls.txt";
    QTest::newRow("html counts as htm") << "page.HTML" << int(ExportFormat::Htm) << "page.HTML";
    QTest::newRow("no dot") << "reporttxt" << int(ExportFormat::Txt) << "reporttxt.txt";
    QTest::newRow("rtf") << "/tmp/x.doc" << int(ExportFormat::Rtf) << "/tmp/x.doc.rtf";
}

void TestExport::extension()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QString, expected);
    QCOMPARE(withExportExtension(name, ExportFormat(format)), expected);
}

void TestExport::formatNames()
{
    // Format names match in any case, html names Htm, and an unknown name gives an empty optional.
    QCOMPARE(exportFormatFromName("XLSX"), std::optional(ExportFormat::Xlsx));
    QCOMPARE(exportFormatFromName("html"), std::optional(ExportFormat::Htm));
    QCOMPARE(exportFormatFromName("csv"), std::optional(ExportFormat::Csv));
    QVERIFY(!exportFormatFromName("xls").has_value());
    QTemporaryDir dir;
    // The string overload of exportTable reports failure for a format name it does not know.
    QVERIFY(!exportTable(QStringLiteral("pdf"), dir.filePath("a.pdf"), sampleTable()).ok);
}

void TestExport::chineseSurvives_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
    QTest::newRow("txt") << int(ExportFormat::Txt);
    QTest::newRow("htm") << int(ExportFormat::Htm);
    QTest::newRow("rtf") << int(ExportFormat::Rtf);
    QTest::newRow("csv") << int(ExportFormat::Csv);
}

void TestExport::chineseSurvives()
{
    QFETCH(int, format);
    const auto fmt = ExportFormat(format);
    QTemporaryDir dir;
    // The file name goes through withExportExtension, so each row writes a file with its own
    // format's extension.
    const QString path = dir.filePath(withExportExtension(QStringLiteral("导出"), fmt));
    const Result r = exportTable(fmt, path, sampleTable());
    QVERIFY2(r.ok, qPrintable(r.detail));

    QString text;
    switch (fmt) {
    case ExportFormat::Xlsx:
        // Cell text lives in the shared strings part and the sheet name in the workbook part, so
        // both parts are searched.
        text = QString::fromUtf8(zipEntry(path, QStringLiteral("xl/sharedStrings.xml"))) +
               QString::fromUtf8(zipEntry(path, QStringLiteral("xl/workbook.xml")));
        QVERIFY(text.contains(QStringLiteral("name=\"仓库\""))); // the sheet is named
        break;
    case ExportFormat::Rtf: {
        const QByteArray raw = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        for (char c : raw)
            QVERIFY2(uchar(c) < 0x80, "RTF must stay 7-bit");
        text = rtfDecoded(QString::fromLatin1(raw));
        QVERIFY(text.contains(QStringLiteral("\\{a\\}\\\\b"))); // braces and backslash escaped
        break;
    }
    default:
        text = readText(path);
        break;
    }
    for (const QString &s : {QStringLiteral("仓库名称"), QStringLiteral("一号仓库"),
                             QStringLiteral("𠀀扩展字"), QStringLiteral("序号")})
        QVERIFY2(text.contains(s), qPrintable(s));

    if (fmt == ExportFormat::Txt) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("\xEF\xBB\xBF")); // UTF-8 marked for Windows readers
        const QStringList lines = text.remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.at(0), QStringLiteral("序号\t仓库名称\t电话\t排序"));
        QCOMPARE(lines.at(1), QStringLiteral("1\t一号仓库\t010-1234\t1"));
        // A tab inside a value must not split the cell.
        QCOMPARE(lines.at(2).count(QLatin1Char('\t')), 3);
        QCOMPARE(lines.at(2).section(QLatin1Char('\t'), 3), QStringLiteral("2.5"));
    }
    if (fmt == ExportFormat::Htm) {
        QVERIFY(text.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        // The angle brackets and ampersand of the sample name must appear only as entities.
        QVERIFY(text.contains(QStringLiteral("&lt;c&gt;&amp;")));
        QVERIFY(!text.contains(QStringLiteral("<c>")));
    }
    if (fmt == ExportFormat::Csv) {
        // Inner quotes are doubled inside a quoted field, and the value holding a comma is quoted.
        QVERIFY(text.contains(QStringLiteral("\"北京\"\"东\"\"库")));
        QVERIFY(text.contains(QStringLiteral("\"x,y\"")));
    }
}

void TestExport::xlsxKeepsNumbersAndText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("n.xlsx"));
    QVERIFY(exportTable(ExportFormat::Xlsx, path, sampleTable()).ok);
    const QString sheet =
        QString::fromUtf8(zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY(!sheet.isEmpty());
    // Numbers are numeric cells (no t="s"), so a spreadsheet can add them up.
    QVERIFY(sheet.contains(QStringLiteral("<c r=\"D3\"><v>2.5</v></c>")));
    // B2 is the first data row's name, a text cell that refers into the shared strings; sheet row
    // 1 holds the captions.
    QVERIFY(sheet.contains(QStringLiteral("<c r=\"B2\" t=\"s\">")));
    // The empty phone of row 3 leaves no cell.
    QVERIFY(!sheet.contains(QStringLiteral("r=\"C3\"")));
}

void TestExport::unwritablePathFails()
{
    const ExportTable t = sampleTable();
    // Each of these formats must fail on a missing folder with the same user message.
    for (auto f : {ExportFormat::Xlsx, ExportFormat::Txt, ExportFormat::Htm, ExportFormat::Rtf}) {
        const Result r =
            exportTable(f, QStringLiteral("/nonexistent-dir/x.") + exportExtension(f), t);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("导出文件出现错误！"));
    }
}

// The exact bytes of a csv for every kind of value a report or list hands the writer; a
// million-row file is the same text as a small one (it is written in large blocks).
void TestExport::csvBytes()
{
    ExportTable t;
    t.captions = {QStringLiteral("序号"), QStringLiteral("数"), QStringLiteral("文字")};
    // Each value goes in the middle column of its own row, with the row number from 1 in front and
    // x behind, so each expected line maps to one entry here.
    const QList<QVariant> values = {
        7,
        qlonglong(-12345678901),
        2.0,
        0.1 + 0.2,
        1234567.891,
        -0.5,
        1e20,
        1.5e-7,
        123456789012.345,
        -0.0,
        0.0,
        1.0 / 3,
        99999999999.99,
        float(2.5),
        QVariant(),
        QVariant(QMetaType(QMetaType::Double)),
        QVariant(QMetaType(QMetaType::QString)),
        QString(),
        QStringLiteral("a,b"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("line\nbreak"),
        QStringLiteral("cr\rx"),
        QStringLiteral("中文，逗号,半角"),
        QStringLiteral("𠀀扩展字"),
        true,
        QDate(2026, 1, 2),
        QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)),
        QStringLiteral("2026-12-31"),
    };
    for (int i = 0; i < values.size(); ++i)
        t.rows.append({i + 1, values.at(i), QStringLiteral("x")});
    // Doubles print in shortest form with at most 15 significant digits: 0.1 + 0.2 gives 0.3, 1.0
    // / 3 gives fifteen threes, 1e20 gives 1e+20 and -0.0 gives 0. Nulls of any type and empty
    // strings give empty fields, true gives 1, and dates use ISO form with milliseconds. A field
    // is quoted when it holds a half-width comma, a quote, LF or CR, with inner quotes doubled.
    // Lines end in LF and nothing comes before the header.
    const QByteArray expected = "序号,数,文字\n"
                                "1,7,x\n"
                                "2,-12345678901,x\n"
                                "3,2,x\n"
                                "4,0.3,x\n"
                                "5,1234567.891,x\n"
                                "6,-0.5,x\n"
                                "7,1e+20,x\n"
                                "8,1.5e-07,x\n"
                                "9,123456789012.345,x\n"
                                "10,0,x\n"
                                "11,0,x\n"
                                "12,0.333333333333333,x\n"
                                "13,99999999999.99,x\n"
                                "14,2.5,x\n"
                                "15,,x\n"
                                "16,,x\n"
                                "17,,x\n"
                                "18,,x\n"
                                "19,\"a,b\",x\n"
                                "20,\"say \"\"hi\"\"\",x\n"
                                "21,\"line\nbreak\",x\n"
                                "22,\"cr\rx\",x\n"
                                "23,\"中文，逗号,半角\",x\n"
                                "24,𠀀扩展字,x\n"
                                "25,1,x\n"
                                "26,2026-01-02,x\n"
                                "27,2026-01-02T03:04:05.000,x\n"
                                "28,2026-12-31,x\n";
    QCOMPARE(renderTable(ExportFormat::Csv, t), expected);
    // Text handed over as its UTF-8 bytes (as a report reads it) writes the same.
    ExportTable bytes = t;
    // Each non-null string becomes a QByteArray of its UTF-8 bytes; null strings stay as they are.
    for (QVariantList &row : bytes.rows)
        for (QVariant &v : row)
            if (v.typeId() == QMetaType::QString && !v.isNull())
                v = v.toString().toUtf8();
    QCOMPARE(renderTable(ExportFormat::Csv, bytes), expected);
    // Through a file, many times over: the blocks join without a seam.
    ExportTable many = t;
    // Twelve doublings give 28 × 4096 = 114688 rows.
    for (int i = 0; i < 12; ++i)
        many.rows += many.rows;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.csv"));
    QVERIFY(exportTable(ExportFormat::Csv, path, many).ok);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray body = expected.mid(expected.indexOf('\n') + 1);
    QCOMPARE(f.readAll(), expected + body.repeated((1 << 12) - 1));
}

// Large exports write their sheet as the rows come (compressed beside): read back, the file
// gives the same cells as the whole-table writer's, over many compressed blocks.
void TestExport::streamedXlsx()
{
    const QString longText = QString(40000, QLatin1Char('x'));
    // Three row kinds are repeated in turn. The first holds numbers and booleans. The second holds
    // awkward text with control and surrogate characters plus empty values. The third holds byte
    // arrays, a long text, a null double and 2^53 + 1 as an integer.
    QList<QVariantList> kinds = {
        {1, 2.5, -3, 0.1, 1e-7, 123456789.125, 0.1 + 0.2, true, false},
        {QStringLiteral("北京\"东\"库 <c>&'"), QStringLiteral(" 前后有空格 "),
         QStringLiteral("a\tb\nc"), QStringLiteral("控制\x01字符"), QStringLiteral("𠀀扩展字"),
         QVariant(), QString(), QStringLiteral("_x0041_")},
        {QByteArray("utf-8 文字"), QByteArray(" lead"), QByteArray("a&b<c"), longText,
         QVariant(QMetaType::fromType<double>()), qlonglong(9007199254740993LL)},
    };
    ExportTable table;
    table.title = QStringLiteral("年度[明细]");
    table.captions = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral(" 丙"),
                      QStringLiteral("丁"), QStringLiteral("戊"), QStringLiteral("己"),
                      QStringLiteral("庚"), QStringLiteral("辛"), QStringLiteral("壬")};
    for (int i = 0; i < 20000; ++i) {
        QVariantList row = kinds.at(i % kinds.size());
        // The first cell becomes text in rows of the second kind and the row index otherwise, so
        // rows of the same kind still differ.
        row[0] = i % kinds.size() == 1 ? QVariant(QStringLiteral("行%1").arg(i)) : QVariant(i);
        table.rows << row;
    }
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.xlsx"));
    const QString streamed = dir.filePath(QStringLiteral("streamed.xlsx"));
    QVERIFY(exportTable(ExportFormat::Xlsx, whole, table).ok);
    // xlsxConstantMemory selects the streamed writer; the column width is then checked on column
    // 9.
    ExportLayout layout;
    layout.xlsxConstantMemory = true;
    layout.xlsxColumnWidth = 14;
    const Result r = exportRows(
        ExportFormat::Xlsx, streamed, table.title,
        [&](const ExportHead &head, const ExportRow &row) {
            head(table.captions);
            for (const QVariantList &values : std::as_const(table.rows))
                row(values);
            return Result::success();
        },
        layout);
    QVERIFY2(r.ok, qPrintable(r.message + r.detail));
    // The size check makes sure the output is large enough for the comparison to run over many
    // compressed blocks.
    QVERIFY(QFileInfo(streamed).size() > 100000);

    SheetTable a, b;
    SheetReadOptions o;
    // Both files are read with the same default options, so their header, rows and row numbers can
    // be compared cell by cell.
    QVERIFY(readSheet(whole, o, &a).ok);
    const Result read = readSheet(streamed, o, &b);
    QVERIFY2(read.ok, qPrintable(read.message));
    QCOMPARE(b.header, a.header);
    QCOMPARE(b.rows.size(), table.rows.size());
    for (int i = 0; i < a.rows.size(); ++i)
        QCOMPARE(b.rows.at(i), a.rows.at(i));
    QCOMPARE(b.rowNumbers, a.rowNumbers);

    const QString workbook =
        QString::fromUtf8(zipEntry(streamed, QStringLiteral("xl/workbook.xml")));
    // The brackets in the title become underscores in the sheet name.
    QVERIFY(workbook.contains(QStringLiteral("name=\"年度_明细_\"")));
    const QString sheet =
        QString::fromUtf8(zipEntry(streamed, QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY(sheet.contains(QStringLiteral(R"(<col min="9" max="9" width="14" customWidth="1"/>)")));
    QVERIFY(sheet.contains(QStringLiteral(R"(<c r="A1" s="1" t="inlineStr">)"))); // bold header
    QVERIFY(sheet.contains(QStringLiteral(R"(<c r="B2"><v>2.5</v></c>)")));

    // a source that fails leaves no file
    const QString failed = dir.filePath(QStringLiteral("failed.xlsx"));
    // This source writes the captions and one row and then fails; exportRows must report the
    // failure and leave no file behind.
    QVERIFY(!exportRows(
                 ExportFormat::Xlsx, failed, table.title,
                 [&](const ExportHead &head, const ExportRow &row) {
                     head(table.captions);
                     row(table.rows.at(0));
                     return Result::failure(QStringLiteral("导出文件出现错误！"));
                 },
                 layout)
                 .ok);
    QVERIFY(!QFile::exists(failed));
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
