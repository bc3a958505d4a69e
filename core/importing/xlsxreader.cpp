#include "sheet.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <unzip.h>

namespace varelo {

namespace {

const QString kBadFile = QStringLiteral("文件不是有效的 .xlsx 文件：%1");

// The part of the zip being read, as a device for the XML reader: inflates as it is read and
// fails once the part grows past the limit (a zip bomb never reaches memory).
class ZipPartDevice : public QIODevice
{
public:
    ZipPartDevice(unzFile zip, qint64 limit)
        : m_zip(zip)
        , m_limit(limit)
    {
    }
    bool tooLarge() const { return m_tooLarge; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_tooLarge)
            return -1;
        const int n = unzReadCurrentFile(m_zip, data, unsigned(qMin<qint64>(maxSize, 1 << 20)));
        if (n < 0)
            return -1;
        m_total += n;
        if (m_total > m_limit) {
            m_tooLarge = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    unzFile m_zip;
    qint64 m_limit;
    qint64 m_total = 0;
    bool m_tooLarge = false;
};

class XlsxReader
{
public:
    XlsxReader(const QString &path, const SheetReadOptions &options)
        : m_options(options)
    {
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

    Result read(SheetTable *out)
    {
        if (!m_zip)
            return fail(QStringLiteral("不是zip压缩文件"));
        Result r = readWorkbook();
        if (!r)
            return r;
        int index = 0;
        if (!m_options.sheet.isEmpty()) {
            index = int(m_sheetNames.indexOf(m_options.sheet));
            if (index < 0)
                return Result::failure(
                    QStringLiteral("文件中没有名为“%1”的工作表！").arg(m_options.sheet));
        }
        if (m_sheetTargets.isEmpty())
            return fail(QStringLiteral("没有工作表"));
        const QString target = m_relations.value(m_sheetTargets.at(index));
        if (target.isEmpty())
            return fail(QStringLiteral("找不到工作表"));
        if (!(r = readStyles()) || !(r = readSharedStrings()))
            return r;
        return readSheetPart(target, out);
    }

private:
    static Result fail(const QString &why) { return Result::failure(kBadFile.arg(why)); }

    // Runs `body` on the XML of a part; a missing optional part is fine.
    Result withPart(const QString &name, bool optional,
                    const std::function<void(QXmlStreamReader &)> &body)
    {
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 1) != UNZ_OK)
            return optional ? Result::success() : fail(QStringLiteral("缺少") + name);
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return fail(QStringLiteral("无法解压") + name);
        ZipPartDevice dev(m_zip, m_options.maxInflated);
        dev.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&dev);
        m_problem.clear();
        body(xml);
        const bool tooLarge = dev.tooLarge();
        unzCloseCurrentFile(m_zip);
        if (tooLarge)
            return Result::failure(
                QStringLiteral("文件解压后超过%1 MB，不能导入（可能是恶意构造的文件）！")
                    .arg(m_options.maxInflated / (1024 * 1024)));
        if (!m_problem.isEmpty())
            return Result::failure(m_problem);
        if (xml.hasError())
            return fail(name + QStringLiteral("：") + xml.errorString());
        return Result::success();
    }

    // False (with the message kept) for a DTD: entities, external ones above all, are never
    // expanded.
    bool next(QXmlStreamReader &xml)
    {
        if (xml.readNext() == QXmlStreamReader::DTD) {
            m_problem = QStringLiteral("文件含有文档类型定义（DTD/实体），为安全起见不能导入！");
            return false;
        }
        if (xml.tokenType() == QXmlStreamReader::EntityReference) {
            m_problem = QStringLiteral("文件含有未知的实体引用，为安全起见不能导入！");
            return false;
        }
        return !xml.atEnd() && !xml.hasError();
    }

    Result readWorkbook()
    {
        if (m_workbookRead)
            return Result::success();
        m_workbookRead = true;
        Result r = withPart(QStringLiteral("xl/workbook.xml"), false, [&](QXmlStreamReader &xml) {
            while (next(xml)) {
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("sheet")) {
                    const auto a = xml.attributes();
                    m_sheetNames << a.value(QLatin1String("name")).toString();
                    QString id;
                    for (const QXmlStreamAttribute &at : a) {
                        if (at.name() == QLatin1String("id"))
                            id = at.value().toString();
                    }
                    m_sheetTargets << id;
                } else if (xml.name() == QLatin1String("workbookPr")) {
                    const QString v = xml.attributes().value(QLatin1String("date1904")).toString();
                    m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
                }
            }
        });
        if (!r)
            return r;
        return withPart(QStringLiteral("xl/_rels/workbook.xml.rels"), false,
                        [&](QXmlStreamReader &xml) {
                            while (next(xml)) {
                                if (!xml.isStartElement() ||
                                    xml.name() != QLatin1String("Relationship"))
                                    continue;
                                const auto a = xml.attributes();
                                QString t = a.value(QLatin1String("Target")).toString();
                                if (t.startsWith(QLatin1Char('/')))
                                    t = t.mid(1);
                                else
                                    t = QStringLiteral("xl/") + t;
                                m_relations.insert(a.value(QLatin1String("Id")).toString(), t);
                            }
                        });
    }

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
            else if (!inQuote && !inBracket &&
                     QStringLiteral("dmyDMY").contains(c))
                return true;
        }
        return false;
    }

    Result readStyles()
    {
        QHash<int, bool> customDate;
        return withPart(QStringLiteral("xl/styles.xml"), true, [&](QXmlStreamReader &xml) {
            bool inXfs = false;
            while (next(xml)) {
                if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
                    inXfs = false;
                if (!xml.isStartElement())
                    continue;
                const auto a = xml.attributes();
                if (xml.name() == QLatin1String("numFmt")) {
                    customDate.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                      isDateFormatCode(a.value(QLatin1String("formatCode"))
                                                           .toString()));
                } else if (xml.name() == QLatin1String("cellXfs")) {
                    inXfs = true;
                } else if (inXfs && xml.name() == QLatin1String("xf")) {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    const bool builtinDate = (id >= 14 && id <= 22) || (id >= 45 && id <= 47) ||
                                             (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
                    m_dateStyles.append(customDate.contains(id) ? customDate.value(id)
                                                                : builtinDate);
                }
            }
        });
    }

    // The text of an <si> or <is> element: its <t> parts, phonetic runs left out.
    QString richText(QXmlStreamReader &xml, QLatin1String end)
    {
        QString text;
        int phonetic = 0;
        while (next(xml)) {
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("rPh"))
                    ++phonetic;
                else if (xml.name() == QLatin1String("t") && phonetic == 0)
                    text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("rPh"))
                    --phonetic;
                else if (xml.name() == end)
                    break;
            }
        }
        return unescape(text);
    }

    // _xHHHH_ stands for a character XML cannot carry.
    static QString unescape(const QString &s)
    {
        if (!s.contains(QLatin1String("_x")))
            return s;
        QString out;
        out.reserve(s.size());
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s.at(i) == QLatin1Char('_') && i + 6 < s.size() && s.at(i + 1) == QLatin1Char('x') &&
                s.at(i + 6) == QLatin1Char('_')) {
                bool ok = false;
                const uint code = s.mid(i + 2, 4).toUInt(&ok, 16);
                if (ok) {
                    out += QChar(char16_t(code));
                    i += 6;
                    continue;
                }
            }
            out += s.at(i);
        }
        return out;
    }

    Result readSharedStrings()
    {
        return withPart(QStringLiteral("xl/sharedStrings.xml"), true, [&](QXmlStreamReader &xml) {
            while (next(xml)) {
                if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                    m_shared.append(richText(xml, QLatin1String("si")));
            }
        });
    }

    // "AB12" -> 27 (0-based column); -1 when the reference has no letters.
    static int columnOf(QStringView ref)
    {
        qint64 col = 0;
        int letters = 0;
        for (const QChar c : ref) {
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
                col = col * 26 + (c.unicode() - 'A' + 1);
                ++letters;
                if (col > 1 << 20)
                    return 1 << 20;
            } else {
                break;
            }
        }
        return letters ? int(col - 1) : -1;
    }

    QString numberText(const QString &v, int style) const
    {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            return v;
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style) && d >= 0 &&
            d < 2958466) {
            const QDate base = m_date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
            const qint64 days = qint64(d);
            const QDate date = base.addDays(days);
            const int seconds = qRound((d - double(days)) * 86400.0);
            if (seconds == 0 || seconds == 86400)
                return date.addDays(seconds ? 1 : 0).toString(QStringLiteral("yyyy-MM-dd"));
            return QDateTime(date, QTime(0, 0).addSecs(seconds))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        if (d == double(qint64(d)) && qAbs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }

    Result readSheetPart(const QString &part, SheetTable *out)
    {
        QList<QStringList> rows;
        QList<int> numbers;
        return [&]() -> Result {
            Result r = withPart(part, false, [&](QXmlStreamReader &xml) {
                int rowNo = 0;
                QStringList row;
                int nextCol = 0;
                while (next(xml)) {
                    if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
                        rows.append(row);
                        numbers.append(rowNo);
                        continue;
                    }
                    if (!xml.isStartElement())
                        continue;
                    if (xml.name() == QLatin1String("row")) {
                        const int r = xml.attributes().value(QLatin1String("r")).toInt();
                        rowNo = r > 0 ? r : rowNo + 1;
                        row.clear();
                        nextCol = 0;
                    } else if (xml.name() == QLatin1String("c")) {
                        const auto a = xml.attributes();
                        int col = columnOf(a.value(QLatin1String("r")));
                        if (col < 0)
                            col = nextCol;
                        if (col >= m_options.maxColumns) {
                            m_problem = QStringLiteral("第%1行的列数超过%2列，不能导入！")
                                            .arg(rowNo)
                                            .arg(m_options.maxColumns);
                            return;
                        }
                        nextCol = col + 1;
                        const QString type = a.value(QLatin1String("t")).toString();
                        const int style = a.value(QLatin1String("s")).toInt();
                        const QString value = cellValue(xml, type, style);
                        if (!m_problem.isEmpty())
                            return;
                        while (row.size() < col)
                            row.append(QString());
                        if (row.size() == col)
                            row.append(value);
                        else
                            row[col] = value;
                    }
                }
            });
            if (!r)
                return r;
            takeHeader(std::move(rows), std::move(numbers), out);
            return Result::success();
        }();
    }

    // The value of a <c> element: a formula's cached value, never the formula.
    QString cellValue(QXmlStreamReader &xml, const QString &type, int style)
    {
        QString raw;
        QString inlineText;
        bool isInline = false;
        while (next(xml)) {
            if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("v")) {
                raw = xml.readElementText();
            } else if (xml.name() == QLatin1String("is")) {
                inlineText = richText(xml, QLatin1String("is"));
                isInline = true;
            } else if (xml.name() == QLatin1String("f")) {
                xml.skipCurrentElement();
            }
        }
        if (isInline)
            return inlineText;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = raw.toInt(&ok);
            if (!ok || i < 0 || i >= m_shared.size()) {
                m_problem = kBadFile.arg(QStringLiteral("共享字符串编号错误"));
                return {};
            }
            return m_shared.at(i);
        }
        if (type == QLatin1String("b"))
            return raw.trimmed() == QLatin1String("1") ? QStringLiteral("是")
                                                         : QStringLiteral("否");
        if (type == QLatin1String("str") || type == QLatin1String("e") ||
            type == QLatin1String("inlineStr"))
            return unescape(raw);
        return raw.isEmpty() ? raw : numberText(raw, style);
    }

    SheetReadOptions m_options;
    unzFile m_zip = nullptr;
    bool m_workbookRead = false;
    QStringList m_sheetNames;
    QStringList m_sheetTargets; // relation IDs
    QHash<QString, QString> m_relations;
    QList<bool> m_dateStyles;
    bool m_date1904 = false;
    QStringList m_shared;
    QString m_problem;
};

} // namespace

Result readXlsx(const QString &path, const SheetReadOptions &options, SheetTable *out)
{
    XlsxReader reader(path, options);
    return reader.read(out);
}

QStringList xlsxSheetNames(const QString &path, QString *error)
{
    SheetReadOptions options;
    XlsxReader reader(path, options);
    QStringList names;
    const Result r = reader.sheetNames(&names);
    if (!r && error)
        *error = r.message;
    return names;
}

} // namespace varelo
