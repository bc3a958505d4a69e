/*
 * Reads one worksheet of an .xlsx archive into rows of text, streaming each XML part through
 * parsePart. XlsxReader opens the zip and reads the workbook and its relations to find the chosen
 * sheet's part. It then reads the styles, which tell which cell formats are dates, and the shared
 * strings, and last the sheet itself through SheetHandler. SheetHandler turns each cell into text:
 * shared strings are looked up, flags become one of two words, numbers are kept as written or
 * reformatted, and date serials become dates. Each finished row either goes to the sink or is
 * collected for takeHeader.
 */
#include "sheet.h"
#include "xmlpart.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>

#include <string>
#include <vector>

#include <unzip.h>

namespace varelo {

namespace {

using namespace xlsx;

// _xHHHH_ stands for a character XML cannot carry.
QString unescape(const QString &s)
{
    // Text with no "_x" is returned as it is, which avoids a copy for most cells.
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Needs the seven characters "_xHHHH_" with the closing underscore at i + 6; "_x000A_"
        // becomes a line feed, while a run whose four characters are not hex is copied through
        // unchanged.
        if (s.at(i) == QLatin1Char('_') && i + 6 < s.size() && s.at(i + 1) == QLatin1Char('x') &&
            s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = s.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                // Skips the rest of the escape; the loop's ++i passes the closing underscore.
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// The text of <si> and <is> elements: their <t> parts, phonetic runs left out.
class RichText
{
public:
    // Called at each <si> or <is>, so text from the previous item does not carry over.
    void reset()
    {
        m_text.clear();
        m_inT = 0;
        m_phonetic = 0;
    }
    // Uses counters rather than flags, so nested elements stay balanced; text counts only inside a
    // <t> that is not within an <rPh>.
    void start(const char *name)
    {
        if (is(name, "rPh"))
            ++m_phonetic;
        else if (is(name, "t"))
            ++m_inT;
    }
    void end(const char *name)
    {
        if (is(name, "rPh"))
            --m_phonetic;
        else if (is(name, "t"))
            --m_inT;
    }
    void text(const char *s, int len)
    {
        if (m_inT > 0 && m_phonetic == 0)
            m_text.append(s, size_t(len));
    }
    // The raw UTF-8, which SheetHandler's per-column cache compares before any conversion.
    const std::string &bytes() const { return m_text; }
    QString value() const
    {
        return unescape(QString::fromUtf8(m_text.data(), qsizetype(m_text.size())));
    }

private:
    std::string m_text;
    int m_inT = 0;
    int m_phonetic = 0;
};

// "AB12" -> 27 (0-based column); -1 when the reference has no letters.
int columnOf(const char *ref)
{
    if (!ref)
        return -1;
    qint64 col = 0;
    int letters = 0;
    // Only upper-case letters count, and the first digit ends the loop. For "AB12", A gives 1, B
    // gives 1*26+2 = 28, and the result is 28-1 = 27.
    for (const char *c = ref; *c >= 'A' && *c <= 'Z'; ++c) {
        col = col * 26 + (*c - 'A' + 1);
        ++letters;
        // Stops at 1 << 20, so a long run of letters cannot overflow col.
        if (col > 1 << 20)
            return 1 << 20;
    }
    return letters ? int(col - 1) : -1;
}

// A decimal as a spreadsheet writes it ("12", "-3.25") that a double gives back as the same
// text: its number text is itself.
bool isPlainDecimal(const std::string &s)
{
    size_t i = 0;
    const size_t n = s.size();
    // A leading minus is allowed; "-3.25" has one integer digit and the fraction "25", giving
    // three significant digits, so it passes.
    const bool negative = n > 0 && s[0] == '-';
    if (negative)
        ++i;
    const size_t intStart = i;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i;
    const size_t intDigits = i - intStart;
    // Rejects an empty integer part (".5", "-") and leading zeros ("007").
    if (intDigits == 0 || (intDigits > 1 && s[intStart] == '0'))
        return false;
    const bool zeroInt = intDigits == 1 && s[intStart] == '0';
    if (i == n) // an integer: |value| < 1e15, and "-0" reads back as "0"
        return intDigits <= 15 && !(negative && zeroInt);
    if (s[i] != '.')
        return false;
    const size_t fracStart = ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i;
    // A fraction must have digits and no trailing zero, so "3.50" and "3." are refused, since a
    // double prints them back as "3.5" and "3".
    if (i != n || i == fracStart || s[n - 1] == '0')
        return false;
    size_t leadingZeros = 0;
    // "0.0001" has three leading zeros in its fraction and passes; "0.00001" has four and is
    // refused.
    if (zeroInt) {
        while (s[fracStart + leadingZeros] == '0')
            ++leadingZeros;
        if (leadingZeros > 3) // below 1e-4 the number text has an exponent
            return false;
    }
    // Neither the integer zero of "0.xxx" nor the fraction's leading zeros are significant. More
    // than 15 significant digits would not survive the trip through a double.
    const size_t significant = (zeroInt ? 0 : intDigits) + (n - fracStart) - leadingZeros;
    return significant <= 15;
}

class XlsxReader
{
public:
    XlsxReader(const QString &path, const SheetReadOptions &options)
        : m_options(options)
    {
        // A failed open leaves m_zip null, which sheetNames() and read() report as not a zip
        // archive.
        m_zip = unzOpen64(QFile::encodeName(path).constData());
    }
    ~XlsxReader()
    {
        if (m_zip)
            unzClose(m_zip);
    }

    Result sheetNames(QStringList *names)
    {
        if (!m_zip)
            return fail(QStringLiteral("不是zip压缩文件"));
        Result r = readWorkbook();
        if (r)
            *names = m_sheetNames;
        return r;
    }

    void setSink(const SheetRowSink &sink) { m_sink = sink; }

    Result read(SheetTable *out)
    {
        if (!m_zip)
            return fail(QStringLiteral("不是zip压缩文件"));
        Result r = readWorkbook();
        if (!r)
            return r;
        int index = 0;
        if (!m_options.sheet.isEmpty()) {
            // The position in m_sheetNames also indexes m_sheetTargets, because readWorkbook
            // appends to both together for each <sheet>.
            index = int(m_sheetNames.indexOf(m_options.sheet));
            if (index < 0)
                return Result::failure(
                    QStringLiteral("文件中没有名为“%1”的工作表！").arg(m_options.sheet));
        }
        // Reached with index 0 when no sheet name was asked for; a workbook with no <sheet> fails
        // here.
        if (m_sheetTargets.isEmpty())
            return fail(QStringLiteral("没有工作表"));
        // The target is a relation Id, which the relations map turns into the part's path inside
        // the zip.
        const QString target = m_relations.value(m_sheetTargets.at(index));
        if (target.isEmpty())
            return fail(QStringLiteral("找不到工作表"));
        // Styles and shared strings are read only once the sheet is known to exist; both parts are
        // optional.
        if (!(r = readStyles()) || !(r = readSharedStrings()))
            return r;
        return readSheetPart(target, out);
    }

private:
    static Result fail(const QString &why) { return Result::failure(badFile(why)); }
    Result withPart(const QString &name, bool optional, PartHandler &handler)
    {
        return parsePart(m_zip, name, optional, m_options.maxInflated, handler);
    }

    Result readWorkbook();
    Result readStyles();
    Result readSharedStrings();
    Result readSheetPart(const QString &part, SheetTable *out);

    // True when a d, m or y of either case appears outside quoted text and outside brackets.
    // "yyyy-mm-dd" is a date, while "[Red]0.00" and "#,##0.00" are not.
    static bool isDateFormatCode(const QString &code)
    {
        bool inQuote = false;
        bool inBracket = false;
        for (const QChar c : code) {
            if (c == QLatin1Char('"'))
                inQuote = !inQuote;
            else if (!inQuote && c == QLatin1Char('['))
                inBracket = true;
            else if (inBracket && c == QLatin1Char(']'))
                inBracket = false;
            else if (!inQuote && !inBracket && QStringLiteral("dmyDMY").contains(c))
                return true;
        }
        return false;
    }

    friend class SheetHandler;

    // style is the cell's s attribute, an index into the cellXfs entries that readStyles listed in
    // file order; an index past their end is not a date.
    bool isDateStyle(int style) const
    {
        return style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style);
    }

    QString numberText(const QString &v, int style) const
    {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            return v;
        // A date style turns the serial into a date counted from 1899-12-30, or from 1904-01-01 in
        // the 1904 system; serials of 2958466 and above fall through to plain number text.
        if (isDateStyle(style) && d >= 0 && d < 2958466) {
            const QDate base = m_date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
            const qint64 days = qint64(d);
            const QDate date = base.addDays(days);
            // The fraction is rounded to whole seconds. 45000.5 gives 43200 seconds and prints
            // 12:00:00, while a fraction rounding to 86400 seconds moves to the next day and
            // prints the date alone.
            const int seconds = qRound((d - double(days)) * 86400.0);
            if (seconds == 0 || seconds == 86400)
                return date.addDays(seconds ? 1 : 0).toString(QStringLiteral("yyyy-MM-dd"));
            return QDateTime(date, QTime(0, 0).addSecs(seconds))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        // Whole numbers below 1e15 print without a decimal point ("42.0" gives "42"); the rest use
        // 15 significant digits.
        if (d == double(qint64(d)) && qAbs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }

    SheetReadOptions m_options;
    SheetRowSink m_sink; // rows handed on as they are read instead of kept
    unzFile m_zip = nullptr;
    // Lets readWorkbook run once per reader, though both sheetNames() and read() call it.
    bool m_workbookRead = false;
    QStringList m_sheetNames;
    QStringList m_sheetTargets; // relation IDs
    QHash<QString, QString> m_relations;
    // One flag per cellXfs entry, in the order the entries appear.
    QList<bool> m_dateStyles;
    bool m_date1904 = false;
    // Shared strings in <si> order; a cell of type s holds its index here.
    QStringList m_shared;
};

Result XlsxReader::readWorkbook()
{
    if (m_workbookRead)
        return Result::success();
    // Set before parsing, so a failed read is not tried again on the next call.
    m_workbookRead = true;
    struct Workbook : PartHandler
    {
        XlsxReader &r;
        explicit Workbook(XlsxReader &r)
            : r(r)
        {
        }
        void start(const char *name, const char **atts) override
        {
            if (is(name, "sheet")) {
                // Both lists grow together, one entry per <sheet>; attribute() finds "r:id" by its
                // local name "id".
                r.m_sheetNames << fromUtf8(attribute(atts, "name"));
                r.m_sheetTargets << fromUtf8(attribute(atts, "id"));
            } else if (is(name, "workbookPr")) {
                const char *v = attribute(atts, "date1904");
                // date1904 accepts "1" or "true"; when it is absent the 1900 system is used.
                r.m_date1904 = v && (is(v, "1") || is(v, "true"));
            }
        }
    } workbook(*this);
    Result r = withPart(QStringLiteral("xl/workbook.xml"), false, workbook);
    if (!r)
        return r;
    struct Relations : PartHandler
    {
        QHash<QString, QString> &relations;
        explicit Relations(QHash<QString, QString> &relations)
            : relations(relations)
        {
        }
        void start(const char *name, const char **atts) override
        {
            if (!is(name, "Relationship"))
                return;
            QString t = fromUtf8(attribute(atts, "Target"));
            // An absolute target loses its slash ("/xl/worksheets/sheet1.xml"), and a relative one
            // goes under xl/ ("worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml").
            if (t.startsWith(QLatin1Char('/')))
                t = t.mid(1);
            else
                t = QStringLiteral("xl/") + t;
            relations.insert(fromUtf8(attribute(atts, "Id")), t);
        }
    } relations(m_relations);
    return withPart(QStringLiteral("xl/_rels/workbook.xml.rels"), false, relations);
}

Result XlsxReader::readStyles()
{
    struct Styles : PartHandler
    {
        QList<bool> &dateStyles;
        QHash<int, bool> customDate;
        // xf elements also appear outside cellXfs, so only those inside it are counted, which
        // keeps dateStyles aligned with the cells' s indexes.
        bool inXfs = false;
        explicit Styles(QList<bool> &dateStyles)
            : dateStyles(dateStyles)
        {
        }
        void start(const char *name, const char **atts) override
        {
            if (is(name, "numFmt")) {
                // Custom formats are remembered by id, with whether their code is a date; an xf
                // consults only the formats met before it.
                customDate.insert(toInt(attribute(atts, "numFmtId")),
                                  isDateFormatCode(fromUtf8(attribute(atts, "formatCode"))));
            } else if (is(name, "cellXfs")) {
                inXfs = true;
            } else if (inXfs && is(name, "xf")) {
                const int id = toInt(attribute(atts, "numFmtId"));
                // Ids in these ranges are taken as built-in date formats, but a custom numFmt with
                // the same id overrides this.
                const bool builtinDate = (id >= 14 && id <= 22) || (id >= 45 && id <= 47) ||
                                         (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
                dateStyles.append(customDate.contains(id) ? customDate.value(id) : builtinDate);
            }
        }
        void end(const char *name) override
        {
            if (is(name, "cellXfs"))
                inXfs = false;
        }
    } styles(m_dateStyles);
    // A missing styles part leaves dateStyles empty, so no cell is read as a date.
    return withPart(QStringLiteral("xl/styles.xml"), true, styles);
}

Result XlsxReader::readSharedStrings()
{
    struct Shared : PartHandler
    {
        QStringList &shared;
        RichText rich;
        bool inItem = false;
        explicit Shared(QStringList &shared)
            : shared(shared)
        {
        }
        void start(const char *name, const char **) override
        {
            if (is(name, "si")) {
                inItem = true;
                rich.reset();
            } else if (inItem) {
                rich.start(name);
            }
        }
        void end(const char *name) override
        {
            if (is(name, "si")) {
                inItem = false;
                // Appended at each </si>, so positions equal the indexes that cells refer to.
                shared.append(rich.value());
            } else if (inItem) {
                rich.end(name);
            }
        }
        void text(const char *s, int len) override
        {
            if (inItem)
                rich.text(s, len);
        }
    } shared(m_shared);
    // Without the part the list stays empty, and any shared-string cell then fails its index
    // check.
    return withPart(QStringLiteral("xl/sharedStrings.xml"), true, shared);
}

// The cells of the sheet: a formula's cached value, never the formula.
class SheetHandler : public PartHandler
{
public:
    SheetHandler(const XlsxReader &reader)
        : m_reader(reader)
    {
    }
    QList<QStringList> rows;
    QList<int> numbers;

    void start(const char *name, const char **atts) override
    {
        if (m_inCell) {
            // Inside <f> every nested element only raises the depth, so formula text never reaches
            // m_raw and the cached <v> is read instead.
            if (m_skip > 0 || is(name, "f")) {
                ++m_skip;
            } else if (m_inInline > 0) {
                // Elements inside <is> go to RichText, which picks out the <t> runs; the depth
                // tells when </is> closes.
                ++m_inInline;
                m_rich.start(name);
            } else if (is(name, "v")) {
                m_raw.clear();
                m_inValue = true;
            } else if (is(name, "is")) {
                m_rich.reset();
                m_inInline = 1;
                m_isInline = true;
            }
        } else if (is(name, "c")) {
            startCell(atts);
        } else if (is(name, "row")) {
            const int r = toInt(attribute(atts, "r"));
            // A row without a usable r follows the previous one; the first such row is 1.
            m_rowNo = r > 0 ? r : m_rowNo + 1;
            m_row = QStringList();
            // m_width is the widest row so far, which spares reallocations for the next row.
            m_row.reserve(m_width);
            m_nextCol = 0;
        }
    }

    void end(const char *name) override
    {
        if (m_inCell) {
            if (m_skip > 0) {
                --m_skip;
            } else if (m_inInline > 0) {
                // The depth reaching zero means </is> itself, which is not passed to RichText.
                if (--m_inInline > 0)
                    m_rich.end(name);
            } else if (is(name, "v")) {
                m_inValue = false;
            } else if (is(name, "c")) {
                m_inCell = false;
                endCell();
            }
        } else if (is(name, "row")) {
            m_width = qMax(m_width, int(m_row.size()));
            if (m_reader.m_sink) {
                // A sink returning false sets problem. The parser checks problem after each start
                // tag, so the part stops at the next element.
                if (!m_reader.m_sink(std::move(m_row), m_rowNo))
                    problem = QStringLiteral("读取已停止");
            } else {
                rows.append(std::move(m_row));
                numbers.append(m_rowNo);
            }
            m_row = QStringList();
        }
    }

    void text(const char *s, int len) override
    {
        if (m_skip > 0)
            return;
        if (m_inInline > 0)
            m_rich.text(s, len);
        else if (m_inValue)
            m_raw.append(s, size_t(len));
    }

private:
    enum class Type { Number, Shared, Flag, Text };

    void startCell(const char **atts)
    {
        static const char *const names[3] = {"r", "t", "s"};
        const char *values[3];
        attributes(atts, names, values);
        int col = columnOf(values[0]);
        // A cell whose r has no letters takes the column after the previous cell.
        if (col < 0)
            col = m_nextCol;
        // Sets problem and leaves m_inCell false; the parser stops right after this start tag.
        if (col >= m_reader.m_options.maxColumns) {
            problem = QStringLiteral("第%1行的列数超过%2列，不能导入！")
                          .arg(m_rowNo)
                          .arg(m_reader.m_options.maxColumns);
            return;
        }
        m_nextCol = col + 1;
        m_col = col;
        const char *t = values[1];
        m_type = Type::Number;
        // A missing or unknown t is a number; "str", "e" and "inlineStr" are taken as text.
        if (t && is(t, "s"))
            m_type = Type::Shared;
        else if (t && is(t, "b"))
            m_type = Type::Flag;
        else if (t && (is(t, "str") || is(t, "e") || is(t, "inlineStr")))
            m_type = Type::Text;
        // A missing s gives style 0.
        m_style = toInt(values[2]);
        m_inCell = true;
        m_isInline = false;
        m_inValue = false;
        m_inInline = 0;
        m_skip = 0;
        m_raw.clear();
    }

    // A repeated text in a column shares the previous cell's string.
    struct Last
    {
        bool set = false;
        bool isInline = false;
        Type type = Type::Number;
        int style = 0;
        std::string bytes;
        QString value;
        // Cached text is reused only when the inline flag, type, style and raw bytes all equal
        // those of the previous cell in this column.
        bool matches(bool i, Type t, int s, const std::string &b) const
        {
            return set && isInline == i && type == t && style == s && bytes == b;
        }
    };

    void endCell()
    {
        const std::string &bytes = m_isInline ? m_rich.bytes() : m_raw;
        QString value;
        // Shared strings skip the cache, since they already come ready from m_shared.
        if (m_type == Type::Shared && !m_isInline) {
            value = sharedString();
            if (!problem.isEmpty())
                return;
        } else {
            // The cache has one entry per column and grows on demand.
            if (size_t(m_col) >= m_last.size())
                m_last.resize(size_t(m_col) + 1);
            Last &last = m_last[size_t(m_col)];
            // In a column of repeated values, the text is converted once and the QString is shared
            // after that.
            if (last.matches(m_isInline, m_type, m_style, bytes)) {
                value = last.value;
            } else {
                value = cellText();
                last.set = true;
                last.isInline = m_isInline;
                last.type = m_type;
                last.style = m_style;
                last.bytes.assign(bytes);
                last.value = value;
            }
        }
        // Gaps are filled with empty strings, so cells in A and C give ["a", "", "c"]; a column
        // already present is overwritten.
        while (m_row.size() < m_col)
            m_row.append(QString());
        if (m_row.size() == m_col)
            m_row.append(std::move(value));
        else
            m_row[m_col] = std::move(value);
    }

    QString sharedString()
    {
        bool ok = false;
        const int i = QString::fromUtf8(m_raw.data(), qsizetype(m_raw.size())).toInt(&ok);
        // A non-numeric or out-of-range index fails the whole part.
        if (!ok || i < 0 || i >= m_reader.m_shared.size()) {
            problem = badFile(QStringLiteral("共享字符串编号错误"));
            return {};
        }
        return m_reader.m_shared.at(i);
    }

    QString cellText() const
    {
        // An inline string is taken as text whatever its t says.
        if (m_isInline)
            return m_rich.value();
        const QString raw = QString::fromUtf8(m_raw.data(), qsizetype(m_raw.size()));
        switch (m_type) {
        case Type::Flag:
            return raw.trimmed() == QLatin1String("1") ? QStringLiteral("是")
                                                       : QStringLiteral("否");
        case Type::Text:
            return unescape(raw);
        case Type::Shared:
            break;
        case Type::Number:
            if (raw.isEmpty())
                return raw;
            // A plain decimal outside a date style is kept exactly as written; anything else, such
            // as "1E-5" or a date serial, goes through numberText.
            if (!m_reader.isDateStyle(m_style) && isPlainDecimal(m_raw))
                return raw;
            return m_reader.numberText(raw, m_style);
        }
        return raw;
    }

    const XlsxReader &m_reader;
    QStringList m_row;
    int m_rowNo = 0;
    int m_nextCol = 0;
    int m_width = 0;
    // the cell being read
    bool m_inCell = false;
    int m_col = 0;
    Type m_type = Type::Number;
    int m_style = 0;
    bool m_isInline = false;
    bool m_inValue = false;
    int m_inInline = 0; // depth inside <is>
    int m_skip = 0;     // depth inside <f>
    std::string m_raw;
    RichText m_rich;
    std::vector<Last> m_last;
};

Result XlsxReader::readSheetPart(const QString &part, SheetTable *out)
{
    SheetHandler sheet(*this);
    const Result r = withPart(part, false, sheet);
    if (!r)
        return r;
    // Without a sink the collected rows go to takeHeader; with one, these lists are empty because
    // each row went to the sink.
    takeHeader(std::move(sheet.rows), std::move(sheet.numbers), out);
    return Result::success();
}

} // namespace

Result readXlsx(const QString &path, const SheetReadOptions &options, SheetTable *out)
{
    XlsxReader reader(path, options);
    return reader.read(out);
}

Result readXlsxRows(const QString &path, const SheetReadOptions &options, const SheetRowSink &sink)
{
    XlsxReader reader(path, options);
    reader.setSink(sink);
    // read() needs a table, but the rows reach the sink instead.
    SheetTable unused;
    return reader.read(&unused);
}

QStringList xlsxSheetNames(const QString &path, QString *error)
{
    // Default options; only the workbook part and its relations are read.
    SheetReadOptions options;
    XlsxReader reader(path, options);
    QStringList names;
    const Result r = reader.sheetNames(&names);
    // The message is copied only on failure and only when error is given.
    if (!r && error)
        *error = r.message;
    return names;
}

} // namespace varelo
