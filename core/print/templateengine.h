#pragma once

#include "data/result.h"
#include "printjob.h"

#include <functional>

namespace varelo::print {

// A template rendered with a job's rows. A flowing document is one section whose detail table
// the layout breaks over pages; fixed-row printing gives one section per page, each holding the
// same header and footer and exactly the style's number of rows.
struct RenderedHtml
{
    QStringList sections;
    bool fixedPages = false;
    // A list template ({{#columns}}): the width its shown columns take on screen, in pixels at
    // 96 dpi, so that the page can turn and the type shrink to fit them (0: not a list).
    int listWidth = 0;
    // A flowing document whose long row list (the detail rows of a bill, the rows of a list)
    // renders on demand, a page's worth at a time: sections[0] holds rowsMarker() where the rows
    // go and rowHtml(from, count) gives the HTML of rows [from, from + count). Empty when the
    // template places its rows otherwise (nested, repeated): then the sections hold them.
    int rowCount = 0;
    std::function<QString(int from, int count)> rowHtml;
};

// Where the rows of a streamed document go in its section.
QString rowsMarker();

// Renders an HTML template (mustache): sections {{#frdbMaster}} and {{#frdbDetail}} over the rows,
// every column by its name, the variables bGDHDY, iGDHS, var1 … var4, the company columns,
// 页码/总页数 (fixed-row pages) and the helpers {{#大写}}…{{/大写}}, {{#数字}}…{{/数字}} and
// {{#短日期}}…{{/短日期}}. Values are HTML-escaped unless the template writes {{{name}}}. A
// template that does not parse fails with "模板有错误：" and the parser's message.
// With `rowsOnDemand` a flowing template's rows are left to out->rowHtml where they can be.
Result renderHtml(const QString &templateText, const PrintJob &job, const PrintContext &ctx,
                  const PageRule &rule, RenderedHtml *out, bool rowsOnDemand = false);

// Renders a plain-text template (receipts) for a printer `width` columns wide (a Chinese
// character takes two): nothing is escaped, {{分隔线}} is a line of "-", {{#居中}}…{{/居中}} and
// {{#右对齐}}…{{/右对齐}} place a line, a tab puts the rest of its line at the right edge, and
// longer lines wrap at the width.
Result renderText(const QString &templateText, const PrintJob &job, const PrintContext &ctx,
                  int width, QString *out);

// The names a template of this job can use, for the designer's list: variables, helpers and
// the columns of the master and the detail rows.
QStringList templateNames(const PrintJob &job);

// The columns a text of `text` takes on a fixed-pitch printer (wide characters count two).
int displayWidth(const QString &text);

} // namespace varelo::print
