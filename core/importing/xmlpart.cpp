/*
 * Runs one zip member through expat block by block and turns the parser's callbacks into
 * PartHandler calls with prefix-free names. parsePart locates and opens the member, then repeats
 * the same steps: take expat's own buffer, inflate up to kBlock bytes into it, add them to a
 * running total, and parse. A read of zero bytes ends the document. A handler stops the parser by
 * setting problem, and a document type declaration is refused the same way. The helpers below read
 * attributes and numbers from expat's null-terminated name/value arrays.
 */
#include "xmlpart.h"

#include <cstring>

#include <expat.h>

namespace varelo::xlsx {

namespace {

const QString kDtd = QStringLiteral("文件含有文档类型定义（DTD/实体），为安全起见不能导入！");
const QString kEntity = QStringLiteral("文件含有未知的实体引用，为安全起见不能导入！");

// 262,144 bytes, also the size asked of XML_GetBuffer, so each read fits the buffer.
constexpr int kBlock = 1 << 18; // bytes inflated and parsed at a time

// A part's XML through expat. The parts are read with the prefixes they declare, no namespace
// processing: a name is compared by its local part.
class PartParser
{
public:
    PartParser(PartHandler &handler)
        : m_handler(handler)
        , m_parser(XML_ParserCreate(nullptr))
    {
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &PartParser::onStart, &PartParser::onEnd);
        XML_SetCharacterDataHandler(m_parser, &PartParser::onText);
        XML_SetStartDoctypeDeclHandler(m_parser, &PartParser::onDoctype);
        // Parameter entities are never parsed; together with the doctype refusal, no DTD content
        // is used.
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~PartParser() { XML_ParserFree(m_parser); }
    PartParser(const PartParser &) = delete;
    PartParser &operator=(const PartParser &) = delete;

    // False when the part stops: a problem of the handler, a fault of the XML.
    bool parse(int bytes, bool last)
    {
        // last is true only for the zero-byte final read, which lets expat report a document left
        // unclosed.
        return XML_ParseBuffer(m_parser, bytes, last) == XML_STATUS_OK;
    }
    void *buffer() { return XML_GetBuffer(m_parser, kBlock); }
    QString error() const
    {
        const XML_Error code = XML_GetErrorCode(m_parser);
        // An undefined entity keeps its own message, which parsePart returns without the part's
        // name.
        if (code == XML_ERROR_UNDEFINED_ENTITY)
            return kEntity;
        return QStringLiteral("%1（第%2行）")
            .arg(QString::fromLatin1(XML_ErrorString(code)))
            .arg(XML_GetCurrentLineNumber(m_parser));
    }

private:
    void stopOnProblem()
    {
        // Only the start-tag and doctype callbacks call this; the end and text callbacks do not
        // check problem.
        if (!m_handler.problem.isEmpty())
            XML_StopParser(m_parser, XML_FALSE);
    }
    static void XMLCALL onStart(void *self, const XML_Char *name, const XML_Char **atts)
    {
        auto *p = static_cast<PartParser *>(self);
        p->m_handler.start(localName(name), atts);
        p->stopOnProblem();
    }
    static void XMLCALL onEnd(void *self, const XML_Char *name)
    {
        static_cast<PartParser *>(self)->m_handler.end(localName(name));
    }
    static void XMLCALL onText(void *self, const XML_Char *s, int len)
    {
        static_cast<PartParser *>(self)->m_handler.text(s, len);
    }
    // Any DOCTYPE sets problem and stops the parser before its subsets are read.
    static void XMLCALL onDoctype(void *self, const XML_Char *, const XML_Char *, const XML_Char *,
                                  int)
    {
        auto *p = static_cast<PartParser *>(self);
        p->m_handler.problem = kDtd;
        p->stopOnProblem();
    }

    PartHandler &m_handler;
    XML_Parser m_parser;
};

Result failure(const QString &why)
{
    return Result::failure(badFile(why));
}

} // namespace

QString badFile(const QString &why)
{
    return QStringLiteral("文件不是有效的 .xlsx 文件：%1").arg(why);
}

const char *attribute(const char **atts, const char *name)
{
    const char *value = nullptr;
    for (; *atts; atts += 2) {
        // Namespace declarations are skipped: localName("xmlns:r") is "r", which would otherwise
        // be taken for a cell's r attribute. A later match replaces an earlier one.
        if (is(localName(atts[0]), name) && std::strncmp(atts[0], "xmlns", 5) != 0)
            value = atts[1];
    }
    return value;
}

void attributes(const char **atts, const char *const names[3], const char *values[3])
{
    values[0] = values[1] = values[2] = nullptr;
    for (; *atts; atts += 2) {
        const char *name = localName(atts[0]);
        for (int i = 0; i < 3; ++i) {
            if (is(name, names[i]) && std::strncmp(atts[0], "xmlns", 5) != 0)
                values[i] = atts[1];
        }
    }
}

QString fromUtf8(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

int toInt(const char *s)
{
    if (!s)
        return 0;
    int v = 0;
    const char *p = s;
    // The fast path takes up to nine digits, which always fit an int, so "12" gives 12. Anything
    // else, such as "-3", " 5" or a tenth digit, goes to QString::toInt, which gives 0 when it
    // cannot parse the text.
    for (; *p >= '0' && *p <= '9' && p - s < 9; ++p)
        v = v * 10 + (*p - '0');
    if (!*p && p != s)
        return v;
    return QString::fromUtf8(s).toInt(); // signs, spaces and the rest as before
}

Result parsePart(unzFile zip, const QString &name, bool optional, qint64 maxInflated,
                 PartHandler &handler)
{
    if (unzLocateFile(zip, name.toUtf8().constData(), 1) != UNZ_OK)
        return optional ? Result::success() : failure(QStringLiteral("缺少") + name);
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return failure(QStringLiteral("无法解压") + name);
    PartParser parser(handler);
    qint64 total = 0;
    bool tooLarge = false;
    bool broken = false;
    bool parsed = true;
    for (;;) {
        char *block = static_cast<char *>(parser.buffer());
        // A null buffer from expat is treated like a failed read.
        const int n = block ? unzReadCurrentFile(zip, block, kBlock) : -1;
        if (n < 0) {
            broken = true;
            break;
        }
        total += n;
        // The total is checked before the block is parsed, so bytes past the limit never reach the
        // handler.
        if (total > maxInflated) {
            tooLarge = true;
            break;
        }
        // n == 0 means the member is fully read: that call parses it as the last block and the
        // loop ends.
        if (!(parsed = parser.parse(n, n == 0)) || n == 0)
            break;
    }
    // Closed on every path out of the loop.
    unzCloseCurrentFile(zip);
    // The size limit is reported first, then a handler's problem, then a broken read, then the XML
    // error. A handler's problem also makes parsing fail, so its message must come before the
    // parser's.
    if (tooLarge)
        return Result::failure(
            QStringLiteral("文件解压后超过%1 MB，不能导入（可能是恶意构造的文件）！")
                .arg(maxInflated / (1024 * 1024)));
    if (!handler.problem.isEmpty())
        return Result::failure(handler.problem);
    if (broken)
        return failure(QStringLiteral("无法解压") + name);
    if (!parsed) {
        const QString error = parser.error();
        return error == kEntity ? Result::failure(error)
                                : failure(name + QStringLiteral("：") + error);
    }
    return Result::success();
}

} // namespace varelo::xlsx
