/*
 * Turns a CSV file into a SheetTable. It strips a UTF-8 byte-order mark, decodes the text as UTF-8
 * or GB18030, and splits it into rows and fields, honouring quotes and the delimiter (given in the
 * options or detected from the header line). Each row records the physical line it starts on.
 * takeHeader then makes the first non-blank row the header and drops blank rows. readSheet first
 * checks the file's existence, size and suffix through checkSheetFile, then hands .xlsx/.xlsm
 * files to readXlsx and every other accepted file to readCsv.
 */
#include "sheet.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <iconv.h>

namespace varelo {

namespace {

// Shared by readCsv and checkSheetFile; %1 takes the file path.
const QString kReadFailed = QStringLiteral("无法读取文件：%1");

// The delimiter of the header line: the one of comma, semicolon and tab found most often
// outside quotes (comma when none is found).
QChar detectDelimiter(const QString &text)
{
    // A doubled quote toggles `quoted` twice and leaves it unchanged. Ties go to the earlier
    // candidate because the comparison is strict: two commas and two semicolons give a comma.
    int counts[3] = {0, 0, 0};
    const QChar candidates[3] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted) {
            for (int i = 0; i < 3; ++i) {
                if (c == candidates[i])
                    ++counts[i];
            }
        }
    }
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (counts[i] > counts[best])
            best = i;
    }
    return candidates[best];
}

// Converts the whole buffer with a single iconv call into a buffer of twice the input size plus 16
// bytes. Any failure of that call returns false, as does a converter that cannot be opened. The
// descriptor is closed before the result is checked, and the buffer is then cut to the bytes
// actually written.
bool iconvGb18030(const QByteArray &bytes, QString *out)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return false;
    QByteArray utf8(bytes.size() * 2 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *dst = utf8.data();
    size_t outLeft = size_t(utf8.size());
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1))
        return false;
    utf8.truncate(utf8.size() - qsizetype(outLeft));
    *out = QString::fromUtf8(utf8);
    return true;
}

} // namespace

// Decodes the whole buffer only to learn whether the decoder flagged an error; the decoded text is
// thrown away.
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = d.decode(bytes);
    Q_UNUSED(s);
    return !d.hasError();
}

// When Qt's decoder exists but reports an error, iconv still gets a second attempt at the same
// bytes.
bool decodeGb18030(const QByteArray &bytes, QString *out)
{
    // Qt offers GB18030 when it is built with ICU; the C library's iconv otherwise.
    QStringDecoder d("GB18030", QStringDecoder::Flag::Stateless);
    if (d.isValid()) {
        *out = d.decode(bytes);
        if (!d.hasError())
            return true;
    }
    return iconvGb18030(bytes, out);
}

// A row with no cells, or with cells holding only whitespace, such as {"", " "}, counts as blank.
bool isBlankRow(const QStringList &row)
{
    for (const QString &c : row) {
        for (const QChar ch : c) {
            if (!ch.isSpace())
                return false;
        }
    }
    return true;
}

// Skips leading blank rows, makes the first non-blank row the header with trimmed captions, and
// keeps every later non-blank row together with its source line number, so problems can cite the
// line in the file. If every row is blank, `out` stays an empty table.
void takeHeader(QList<QStringList> rows, QList<int> numbers, SheetTable *out)
{
    *out = SheetTable{};
    int i = 0;
    while (i < rows.size() && isBlankRow(rows.at(i)))
        ++i;
    if (i >= rows.size())
        return;
    out->header = rows.at(i);
    for (QString &h : out->header)
        h = h.trimmed();
    out->headerRow = numbers.at(i);
    out->rows.reserve(rows.size() - i - 1);
    out->rowNumbers.reserve(rows.size() - i - 1);
    for (++i; i < rows.size(); ++i) {
        if (isBlankRow(rows.at(i)))
            continue;
        out->rows.append(std::move(rows[i]));
        out->rowNumbers.append(numbers.at(i));
    }
}

// Decoding is chosen from the case-folded encoding option. With "gb18030" or "gbk", the text is
// decoded as GB18030. With no option, no BOM and invalid UTF-8, it is also decoded as GB18030.
// With no option or "utf-8"/"utf8", the text must be valid UTF-8, so a file with a BOM but invalid
// UTF-8 fails with the UTF-8 message. Any other name fails.
Result parseCsv(const QByteArray &bytes, const SheetReadOptions &options, SheetTable *out)
{
    QString text;
    const QString enc = options.encoding.toLower();
    QByteArray body = bytes;
    // The mark is removed before decoding, so it does not end up in the first header cell.
    const bool bom = body.startsWith("\xEF\xBB\xBF");
    if (bom)
        body.remove(0, 3);
    if (enc == QLatin1String("gb18030") || enc == QLatin1String("gbk") ||
        (enc.isEmpty() && !bom && !isValidUtf8(body))) {
        if (!decodeGb18030(body, &text))
            return Result::failure(QStringLiteral("文件不是有效的UTF-8或GB18030文本！"));
    } else if (enc.isEmpty() || enc == QLatin1String("utf-8") || enc == QLatin1String("utf8")) {
        if (!isValidUtf8(body))
            return Result::failure(QStringLiteral("文件不是有效的UTF-8文本！"));
        text = QString::fromUtf8(body);
    } else {
        return Result::failure(QStringLiteral("不支持的编码：%1（可选 UTF-8 或 GB18030）").arg(enc));
    }

    const QChar delim = options.delimiter.isNull() ? detectDelimiter(text) : options.delimiter;
    QList<QStringList> rows;
    QList<int> numbers;
    QStringList row;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    int line = 1;      // the physical line being read
    int rowStart = 1;  // the line the current row began on
    // Appends the current field and resets the quote state for the next one. It returns false once
    // the row exceeds `maxColumns`: with a maximum of 3, the fourth field fails.
    const auto endField = [&] {
        row.append(field);
        field.clear();
        wasQuoted = false;
        if (row.size() > options.maxColumns)
            return false;
        return true;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Inside quotes, a doubled quote adds one quote character, and a line break stays in the
        // field while still advancing `line`. The row therefore keeps `rowStart` from the line it
        // began on.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field and only once per field. In ab"c the
        // quote is plain text, and in "ab"c the c after the closing quote is appended, giving abc.
        if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else if (c == delim) {
            if (!endField())
                return Result::failure(QStringLiteral("第%1行的列数超过%2列！")
                                           .arg(rowStart)
                                           .arg(options.maxColumns));
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CRLF counts as one line break, and a lone CR also ends the row.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            if (!endField())
                return Result::failure(QStringLiteral("第%1行的列数超过%2列！")
                                           .arg(rowStart)
                                           .arg(options.maxColumns));
            rows.append(row);
            numbers.append(rowStart);
            row.clear();
            ++line;
            rowStart = line;
        } else {
            field += c;
        }
    }
    // An unterminated quote fails, naming the line on which the row began.
    if (quoted)
        return Result::failure(
            QStringLiteral("第%1行的引号没有结束，请检查文件！").arg(rowStart));
    // Keeps a last row that has no line break after it. `wasQuoted` catches a final "" whose field
    // is empty. A file that ends with a line break adds no extra row here.
    if (!field.isEmpty() || !row.isEmpty() || wasQuoted) {
        if (!endField())
            return Result::failure(
                QStringLiteral("第%1行的列数超过%2列！").arg(rowStart).arg(options.maxColumns));
        rows.append(row);
        numbers.append(rowStart);
    }
    takeHeader(std::move(rows), std::move(numbers), out);
    return Result::success();
}

// The size is checked after opening and before reading, so an oversized file is never read into
// memory.
Result readCsv(const QString &path, const SheetReadOptions &options, SheetTable *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Result::failure(kReadFailed.arg(path), f.errorString());
    if (f.size() > options.maxFileSize)
        return Result::failure(QStringLiteral("文件太大（超过%1 MB），请分成几个文件导入！")
                                   .arg(options.maxFileSize / (1024 * 1024)));
    return parseCsv(f.readAll(), options, out);
}

// Checks run in this order: a regular file, the size limit, the rejection of .xls/.et, then
// .xlsx/.xlsm (sets `*xlsx`) or .csv/.txt. Any other suffix fails after `*xlsx` has been set to
// false.
Result checkSheetFile(const QString &path, const SheetReadOptions &options, bool *xlsx)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Result::failure(kReadFailed.arg(path));
    if (info.size() > options.maxFileSize)
        return Result::failure(QStringLiteral("文件太大（超过%1 MB），请分成几个文件导入！")
                                   .arg(options.maxFileSize / (1024 * 1024)));
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("et"))
        return Result::failure(QStringLiteral(
            "不能读取旧的 .xls 格式，请在电子表格程序中另存为 .xlsx 后再导入！"));
    *xlsx = suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm");
    if (!*xlsx && suffix != QLatin1String("csv") && suffix != QLatin1String("txt"))
        return Result::failure(QStringLiteral("只能导入 .xlsx 或 .csv 文件！"));
    return Result::success();
}

// The suffix alone decides the reader, and the file's contents are not examined.
Result readSheet(const QString &path, const SheetReadOptions &options, SheetTable *out)
{
    bool xlsx = false;
    const Result r = checkSheetFile(path, options, &xlsx);
    if (!r)
        return r;
    return xlsx ? readXlsx(path, options, out) : readCsv(path, options, out);
}

} // namespace varelo
