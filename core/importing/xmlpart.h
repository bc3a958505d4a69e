#pragma once

#include "data/result.h"

#include <QString>

#include <cstring>

#include <unzip.h>

// Reading the XML parts of a .xlsx file: each part is inflated block by block into a streaming
// parser that hands the elements and their text to a handler.
namespace varelo::xlsx {

// "文件不是有效的 .xlsx 文件：<why>"
QString badFile(const QString &why);

// What reads one part: the elements (local names) and the text as the parser meets them. A
// problem set in a handler stops the part.
class PartHandler
{
public:
    virtual ~PartHandler() = default;
    virtual void start(const char *name, const char **atts) = 0;
    virtual void end(const char *) {}
    virtual void text(const char *, int) {}
    QString problem;
};

// Runs part `name` of the zip through `handler`. The part fails once it inflates past
// `maxInflated` bytes (a zip bomb never reaches memory); a document type definition (and so any
// entity, external ones above all) is refused before it is read. A missing optional part is
// fine.
Result parsePart(unzFile zip, const QString &name, bool optional, qint64 maxInflated,
                 PartHandler &handler);

// Names are compared without their prefix ("x:c" is "c"). Inline: a sheet has millions.
inline const char *localName(const char *name)
{
    const char *colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}
inline bool is(const char *name, const char *want)
{
    return std::strcmp(name, want) == 0;
}
// The value of the last attribute with that local name; null when there is none.
const char *attribute(const char **atts, const char *name);
// The values of three attributes in one pass (a cell's r, t and s).
void attributes(const char **atts, const char *const names[3], const char *values[3]);
QString fromUtf8(const char *utf8);
// The number an attribute holds, 0 when none.
int toInt(const char *s);

} // namespace varelo::xlsx
