/*
 * Turns a style's mustache template and a PrintJob into output: HTML sections for the page layout
 * (renderHtml) or fixed-width text lines (renderText). rootData builds the variables and helper
 * lambdas every template sees, RowBuilder turns master and detail rows into mustache row objects,
 * and renderSections compiles the template, checks its expansion cost with checkTemplateCost, then
 * renders once for a flowing document or once per page for fixed-row printing. With rows on
 * demand, a flowing template's row section is cut out by cutRowSection and later rendered a page
 * at a time through RenderedHtml::rowHtml from a shared copy of the job. renderText swaps
 * alignment tags for markers before rendering, then places, pads and wraps the resulting lines to
 * the given width.
 */
#include "templateengine.h"

#include "framework/cellformat.h"

#include "util/amountwords.h"

#include <QDateTime>
#include <QMetaType>

#include <functional>
#include <vector>

#include <kainjow/mustache.hpp>

namespace varelo::print {

namespace mu = kainjow::mustache;

namespace {

// Mustache works on std::string, so every QString crosses over as UTF-8 and comes back through
// fromUtf8.
std::string utf8(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Works on bytes; the five escaped characters are ASCII, so UTF-8 multibyte sequences pass through
// unchanged.
std::string htmlEscape(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only floating types count as numbers: they align right and are summed, while integer columns
// print as text.
bool isNumberType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

// The text a value prints as: numbers with the account set's decimals, dates as YYYY-MM-DD.
QString valueText(const QVariant &v, int decimals)
{
    // Null or invalid values print as empty text.
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return formatNumber(v.toDouble(), decimals);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A date-time at exactly midnight prints as a date only, e.g. 2024-03-05 00:00:00 prints
        // "2024-03-05".
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::Bool:
        // Booleans print as 1 or 0 rather than as Qt's true/false text.
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

double parseNumber(QString text, bool *ok)
{
    // Both comma forms are removed before parsing, so "1,234.5" reads as 1234.5.
    text.remove(QLatin1Char(',')).remove(QChar(u'，'));
    return text.trimmed().toDouble(ok);
}

const std::string kSerial = "序号";
const std::string kBlank = "空行";

// Builds the mustache rows of one set of rows. The keys are converted once.
class RowBuilder
{
public:
    // The builder keeps a pointer to `rows`, so the PrintRows must outlive it (see RowState
    // below).
    RowBuilder(const PrintRows &rows, int decimals)
        : m_rows(&rows)
        , m_decimals(decimals)
    {
        for (const QString &f : rows.fields)
            m_keys.push_back(utf8(f));
        // When the rows carry their own 序号 field, row() keeps that value instead of setting the
        // running number.
        m_hasSerial = rows.fields.contains(QStringLiteral("序号"));
        // Only columns with a positive width and a matching field are shown, in field order; these
        // form `cells` and `columns`.
        for (int c = 0; c < rows.widths.size() && c < rows.fields.size(); ++c) {
            if (rows.widths.at(c) > 0)
                m_shown.push_back(c);
        }
    }

    mu::data row(int index, int serial) const
    {
        // `index` selects the row, and `serial` is the number printed as 序号 and for an ID column.
        const QVariantList &values = m_rows->rows.at(index);
        mu::data obj{mu::data::type::object};
        mu::list cells;
        for (size_t c = 0; c < m_keys.size(); ++c) {
            // A row shorter than the field list prints empty text for its missing fields.
            const QVariant v = int(c) < values.size() ? values.at(int(c)) : QVariant();
            obj.set(m_keys[c], utf8(valueText(v, m_decimals)));
        }
        if (!m_hasSerial)
            obj.set(kSerial, std::to_string(serial));
        // 空行 is false on real rows and true on padding rows, so a template can tell them apart.
        obj.set(kBlank, false);
        if (!m_shown.empty()) {
            for (int c : m_shown) {
                const QVariant v = c < values.size() ? values.at(c) : QVariant();
                mu::data cell{mu::data::type::object};
                // the first list column is the ID, shown as the row number like the grid does
                cell.set("text", c == 0 && m_rows->fields.value(0).compare(QLatin1String("ID"),
                                                                           Qt::CaseInsensitive) == 0
                                     ? std::to_string(serial)
                                     : utf8(valueText(v, m_decimals)));
                // Alignment follows the value's type, so a null value in a number column aligns
                // left.
                cell.set("align", isNumberType(v.typeId()) ? "right" : "left");
                cells.push_back(cell);
            }
            obj.set("cells", cells);
        }
        return obj;
    }

    // A padding row of fixed-row printing: every column empty.
    mu::data blank() const
    {
        mu::data obj{mu::data::type::object};
        // Every field key is set empty so that the row's tags print nothing instead of being
        // looked up in the enclosing data.
        for (const std::string &k : m_keys)
            obj.set(k, std::string());
        if (!m_hasSerial)
            obj.set(kSerial, std::string());
        obj.set(kBlank, true);
        if (!m_shown.empty()) {
            mu::list cells;
            for (size_t i = 0; i < m_shown.size(); ++i) {
                mu::data cell{mu::data::type::object};
                cell.set("text", std::string());
                cell.set("align", "left");
                cells.push_back(cell);
            }
            obj.set("cells", cells);
        }
        return obj;
    }

    int shownCount() const { return int(m_shown.size()); }

    // Widths become whole percentages of the shown total, at least 1: widths 30, 50 and 20 give
    // 30, 50 and 20; widths 1 and 200 give 1 (0 raised to 1) and 99.
    mu::data columns() const
    {
        mu::list out;
        int total = 0;
        for (int c : m_shown)
            total += m_rows->widths.at(c);
        for (int c : m_shown) {
            mu::data col{mu::data::type::object};
            const QString caption = m_rows->captions.value(c);
            col.set("caption", utf8(caption.isEmpty() ? m_rows->fields.at(c) : caption));
            col.set("name", m_keys[size_t(c)]);
            col.set("width",
                    std::to_string(total > 0 ? qMax(1, m_rows->widths.at(c) * 100 / total) : 1));
            out.push_back(col);
        }
        return mu::data(out);
    }

    // Sums of the number columns (合计.数量, 合计.金额 …).
    mu::data sums() const
    {
        mu::data obj{mu::data::type::object};
        // A column gets a sum only if at least one of its values is a Double or Float; other
        // columns have no 合计 entry.
        for (size_t c = 0; c < m_keys.size(); ++c) {
            double sum = 0;
            bool any = false;
            for (const QVariantList &r : m_rows->rows) {
                if (int(c) < r.size() && isNumberType(r.at(int(c)).typeId())) {
                    sum += r.at(int(c)).toDouble();
                    any = true;
                }
            }
            if (any)
                obj.set(m_keys[c], utf8(QString::number(sum, 'f', m_decimals)));
        }
        return obj;
    }

private:
    const PrintRows *m_rows;
    int m_decimals;
    std::vector<std::string> m_keys;
    std::vector<int> m_shown;
    bool m_hasSerial = false;
};

using Escape = std::function<std::string(const std::string &)>;

// The variables and helpers every template sees.
mu::data rootData(const PrintJob &job, const PrintContext &ctx, const PageRule &rule,
                  const Escape &escape)
{
    mu::data root{mu::data::type::object};
    // Company values are set both at the top level and under 企业, so {{公司名称}} and {{企业.公司名称}} both
    // resolve.
    for (auto it = ctx.company.begin(); it != ctx.company.end(); ++it)
        root.set(utf8(it.key()), utf8(valueText(it.value(), ctx.decimals)));
    mu::data company{mu::data::type::object};
    for (auto it = ctx.company.begin(); it != ctx.company.end(); ++it)
        company.set(utf8(it.key()), utf8(valueText(it.value(), ctx.decimals)));
    root.set("企业", company);
    root.set("类别", utf8(job.category));
    root.set("打印日期", utf8(ctx.printDate.toString(QStringLiteral("yyyy-MM-dd"))));
    root.set("打印人", utf8(ctx.operatorName));
    // bGDHDY is a boolean so it can open a section; iGDHS is text, printed as 0 when rows are not
    // fixed.
    root.set("bGDHDY", rule.fixedRows);
    root.set("iGDHS", std::to_string(rule.rowsPerPage));
    // var1 to var4 come from job.vars by position; missing ones are empty.
    for (int i = 0; i < 4; ++i)
        root.set("var" + std::to_string(i + 1), utf8(job.vars.value(i)));
    for (auto it = job.extras.begin(); it != job.extras.end(); ++it) {
        const QString text = valueText(it.value(), ctx.decimals);
        // an empty extra is false, so that {{#name}}…{{/name}} leaves its line out
        if (text.isEmpty())
            root.set(utf8(it.key()), false);
        else
            root.set(utf8(it.key()), utf8(text));
    }

    const int decimals = ctx.decimals;
    // 大写 renders its body first, then prints the amount in capitals; a body that doesn't parse as
    // a number prints nothing.
    root.set("大写", mu::lambda2{[escape](const std::string &text, const mu::renderer &render) {
                 bool ok = false;
                 const double v = parseNumber(fromUtf8(render(text)), &ok);
                 return ok ? escape(utf8(amountInCapitals(v))) : std::string();
             }});
    // 数字 reformats a parsed number with the account set's decimals ("1,234.5" becomes "1234.50"
    // with 2) and returns it unescaped; other text is returned escaped.
    root.set("数字",
             mu::lambda2{[escape, decimals](const std::string &text, const mu::renderer &render) {
                 const QString s = fromUtf8(render(text));
                 bool ok = false;
                 const double v = parseNumber(s, &ok);
                 return ok ? utf8(QString::number(v, 'f', decimals)) : escape(utf8(s));
             }});
    // 短日期 keeps the date part of any text starting with a valid yyyy-MM-dd date; other text prints
    // trimmed and escaped.
    root.set("短日期", mu::lambda2{[escape](const std::string &text, const mu::renderer &render) {
                 const QString s = fromUtf8(render(text)).trimmed();
                 // "2024-03-05 10:20:00", "2024-03-05T10:20:00" and "2024-03-05" print the date
                 const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
                 return escape(utf8(d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : s));
             }});
    return root;
}

// A style is data a user can edit, and nested sections multiply: {{#frdbMaster}} inside
// {{#frdbMaster}} renders rows × rows times. The nesting, the number of section bodies rendered
// and the text produced are bounded, and a style past them is refused instead of rendered.
constexpr int kMaxSectionDepth = 8;
// With 1000 rows, {{#frdbMaster}} nested twice renders 1000 + 1,000,000 bodies and passes; a third
// level would reach 1e9 and is refused.
constexpr double kMaxSectionRenders = 5e6;
// 256 MiB; the refusal message prints it as 256 by shifting back down.
constexpr size_t kMaxOutputBytes = size_t(256) << 20;

// Thrown from the render callback to stop a render that passes the output limit.
struct OutputTooLarge
{
};

// Walks the section tags of a template (with changed delimiters too) and counts how many times
// their bodies would be rendered, each list section by its length.
Result checkTemplateCost(const std::string &text,
                         const std::function<double(const std::string &)> &listSize, double renders)
{
    // Delimiter changes ({{=<% %>=}}) are followed, so sections written with other delimiters are
    // counted too.
    std::string open = "{{", close = "}}";
    std::vector<std::pair<std::string, double>> stack; // name, renders of its body
    double total = 0;
    size_t pos = 0;
    auto trim = [](std::string s) {
        const size_t b = s.find_first_not_of(" \t\r\n");
        const size_t e = s.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    while ((pos = text.find(open, pos)) != std::string::npos) {
        size_t start = pos + open.size();
        std::string end = close;
        // A triple-mustache tag ends at "}}}", which is only recognised while the default
        // delimiters are in use.
        if (open == "{{" && start < text.size() && text[start] == '{') { // {{{name}}}
            ++start;
            end = "}}}";
        }
        const size_t stop = text.find(end, start);
        if (stop == std::string::npos)
            break; // the parser reports it
        const std::string tag = trim(text.substr(start, stop - start));
        pos = stop + end.size();
        if (tag.size() > 2 && tag.front() == '=' && tag.back() == '=') {
            const std::string inner = trim(tag.substr(1, tag.size() - 2));
            const size_t space = inner.find_first_of(" \t");
            if (space != std::string::npos) {
                open = inner.substr(0, space);
                close = trim(inner.substr(space));
            }
            continue;
        }
        if (tag.empty())
            continue;
        if (tag.front() == '#' || tag.front() == '^') {
            const std::string name = trim(tag.substr(1));
            // A section body renders as often as its parent body times the list length for '#'; an
            // inverted '^' section renders at most once per parent.
            const double parent = stack.empty() ? renders : stack.back().second;
            const double body = tag.front() == '#' ? parent * listSize(name) : parent;
            stack.emplace_back(name, body);
            if (int(stack.size()) > kMaxSectionDepth)
                return Result::failure(
                    QStringLiteral("打印样式的区段嵌套过深（超过%1层），无法打印！")
                        .arg(kMaxSectionDepth));
            // `total` adds the renders of all sections, nested and sibling, starting from the
            // number of page renders.
            total += body;
            if (total > kMaxSectionRenders)
                return Result::failure(
                    QStringLiteral("打印样式要展开的内容过多（超过%1次），无法打印！")
                        .arg(qint64(kMaxSectionRenders)));
        } else if (tag.front() == '/' && !stack.empty()) {
            // A closing tag pops the innermost section without checking its name; names are
            // matched by the mustache parser.
            stack.pop_back();
        }
    }
    return Result::success();
}

struct Compiled
{
    std::unique_ptr<mu::mustache> tmpl;
    Result result;
};

// The custom escape is set only on a valid template; an invalid one is returned with the parser's
// message in `result`.
Compiled compile(const QString &templateText, const Escape &escape)
{
    Compiled c;
    c.tmpl = std::make_unique<mu::mustache>(utf8(templateText));
    if (!c.tmpl->is_valid())
        c.result =
            Result::failure(QStringLiteral("模板有错误：") + fromUtf8(c.tmpl->error_message()));
    else
        c.tmpl->set_custom_escape(escape);
    return c;
}

const QString kRowsMarker = QStringLiteral("<!--varelo-rows-->");

// Cuts the one section over the rows out of a template: `outer` keeps the rest with the marker
// in its place, `rows` the section itself. False when the rows' name is used elsewhere, the
// section sits inside another one or the delimiters change: then the whole template renders.
bool cutRowSection(const QString &text, const QString &name, QString *outer, QString *rows)
{
    // The row section's name must appear exactly twice, once in its opening tag and once in its
    // closing tag, and no delimiter change may occur.
    if (text.contains(QStringLiteral("{{=")) || text.count(name) != 2)
        return false;
    const QString open = QStringLiteral("{{#") + name + QStringLiteral("}}");
    const QString close = QStringLiteral("{{/") + name + QStringLiteral("}}");
    const qsizetype from = text.indexOf(open);
    const qsizetype to = text.indexOf(close);
    if (from < 0 || to < from)
        return false;
    const QString before = text.left(from);
    // A net count of zero opened sections before the opening tag means the row section is at the
    // top level.
    const qsizetype depth = before.count(QStringLiteral("{{#")) +
                            before.count(QStringLiteral("{{^")) -
                            before.count(QStringLiteral("{{/"));
    if (depth != 0)
        return false;
    *rows = text.mid(from, to + close.size() - from);
    *outer = before + kRowsMarker + text.mid(to + close.size());
    return true;
}

// Renders the template once per page (fixed rows) or once (flowing). With `stream`, a flowing
// template's row section is kept apart and renders on demand through stream->rowHtml.
Result renderSections(const QString &templateText, const PrintJob &job, const PrintContext &ctx,
                      const PageRule &rule, const Escape &escape, QStringList *sections,
                      RenderedHtml *stream = nullptr)
{
    // The template is compiled before any data is built, so a syntax error is reported without
    // touching the rows.
    Compiled c = compile(templateText, escape);
    if (!c.result)
        return c.result;

    mu::data root = rootData(job, ctx, rule, escape);
    const RowBuilder master(job.master, ctx.decimals);
    const RowBuilder detail(job.detail, ctx.decimals);
    const bool hasDetail = !job.detail.fields.isEmpty();

    // "仅打印一笔" keeps the current master row only
    QList<int> masterRows;
    if (job.onlyCurrent) {
        // With 仅打印一笔, a negative currentRow means row 0, and a row past the end leaves masterRows
        // empty.
        const int r = job.currentRow >= 0 ? job.currentRow : 0;
        if (r < job.master.rows.size())
            masterRows.append(r);
    } else {
        for (int r = 0; r < job.master.rows.size(); ++r)
            masterRows.append(r);
    }
    // columns always describes the master rows; with detail rows, detailColumns and the detail
    // sums are added.
    root.set("columns", master.columns());
    if (hasDetail) {
        root.set("合计", detail.sums());
        root.set("detailColumns", detail.columns());
    } else {
        root.set("合计", master.sums());
    }

    auto masterList = [&](int from, int count, bool pad) {
        mu::list l;
        // A padded list always has `count` entries; an unpadded one holds only the rows left from
        // `from`.
        l.reserve(size_t(pad ? count : qMax(0, qMin(count, int(masterRows.size()) - from))));
        for (int i = from; i < from + count; ++i) {
            if (i < masterRows.size())
                // the row number the grid shows
                l.push_back(master.row(masterRows.at(i), masterRows.at(i) + 1));
            else if (pad)
                l.push_back(master.blank());
        }
        return l;
    };
    auto detailList = [&](int from, int count, bool pad) {
        mu::list l;
        for (int i = from; i < from + count; ++i) {
            if (i < job.detail.rows.size())
                l.push_back(detail.row(i, i + 1));
            else if (pad)
                l.push_back(detail.blank());
        }
        return l;
    };

    const bool fixed = rule.fixedRows && rule.rowsPerPage > 0;
    const double pageRows = fixed ? rule.rowsPerPage : 0;
    // For example 25 rows at 10 per page give (25 + 9) / 10 = 3 pages; zero rows still give 1
    // page.
    const double pageCount =
        fixed ? qMax(1, ((hasDetail ? int(job.detail.rows.size()) : int(masterRows.size())) +
                         rule.rowsPerPage - 1) /
                            rule.rowsPerPage)
              : 1;
    const Result cost = checkTemplateCost(
        utf8(templateText),
        [&](const std::string &name) -> double {
            // Row sections count as one page of rows when printed with fixed rows and as all rows
            // otherwise; column lists count as the wider of the two shown sets, and any other
            // section counts once.
            if (name == "frdbMaster")
                return fixed && !hasDetail ? pageRows : double(masterRows.size());
            if (name == "frdbDetail")
                return fixed && hasDetail ? pageRows : double(job.detail.rows.size());
            if (name == "columns" || name == "detailColumns" || name == "cells")
                return qMax(master.shownCount(), detail.shownCount());
            return 1;
        },
        pageCount);
    if (!cost)
        return cost;
    // `produced` counts bytes over all renders of this call, so the limit covers every page
    // together.
    size_t produced = 0;

    auto renderOne = [&]() -> Result {
        std::string text;
        try {
            // Each output piece is counted before it is appended, so the render stops as soon as
            // the total passes the limit.
            c.tmpl->render(root, [&text, &produced](const std::string &piece) {
                produced += piece.size();
                if (produced > kMaxOutputBytes)
                    throw OutputTooLarge{};
                text += piece;
            });
        } catch (const OutputTooLarge &) {
            return Result::failure(QStringLiteral("打印样式输出的内容过多（超过%1MB），无法打印！")
                                       .arg(qint64(kMaxOutputBytes >> 20)));
        }
        // Rendering can also leave the template invalid, and then its error is reported instead of
        // the text.
        if (!c.tmpl->is_valid())
            return Result::failure(QStringLiteral("模板有错误：") +
                                   fromUtf8(c.tmpl->error_message()));
        sections->append(fromUtf8(text));
        return Result::success();
    };

    if (!fixed) {
        // page numbers of a flowing document are known only to the layout, which prints them
        root.set("页码", false);
        root.set("总页数", false);
        const QString rowsName =
            hasDetail ? QStringLiteral("frdbDetail") : QStringLiteral("frdbMaster");
        QString outer, rowsText;
        // When the cut fails or either part doesn't compile, the whole template renders with all
        // rows at once below.
        if (stream && cutRowSection(templateText, rowsName, &outer, &rowsText)) {
            Compiled rowsTmpl = compile(rowsText, escape);
            Compiled outerTmpl = compile(outer, escape);
            if (rowsTmpl.result && outerTmpl.result) {
                // With detail rows, the outer part still lists the master rows, as the page header
                // shows them.
                if (hasDetail)
                    root.set("frdbMaster", masterList(0, int(masterRows.size()), false));
                c.tmpl = std::move(outerTmpl.tmpl);
                const Result r = renderOne();
                if (!r)
                    return r;
                // The rows render later, a page at a time, from a state of their own.
                struct RowState
                {
                    PrintJob job;
                    QList<int> order;
                    RowBuilder builder;
                    mu::data root;
                    std::unique_ptr<mu::mustache> tmpl;
                    std::string name;
                };
                auto state = std::make_shared<RowState>(RowState{
                    job, masterRows, RowBuilder(hasDetail ? job.detail : job.master, ctx.decimals),
                    root, std::move(rowsTmpl.tmpl), utf8(rowsName)});
                // the builder reads the state's own copy of the rows
                state->builder =
                    RowBuilder(hasDetail ? state->job.detail : state->job.master, ctx.decimals);
                // rowCount lets the caller know how many rows it may ask rowHtml for.
                stream->rowCount = hasDetail ? int(job.detail.rows.size()) : int(masterRows.size());
                stream->rowHtml = [state, hasDetail](int from, int count) {
                    mu::list l;
                    // The requested range is clamped to the rows that exist, and a negative `from`
                    // starts at 0.
                    const int end =
                        qMin(from + count, hasDetail ? int(state->job.detail.rows.size())
                                                     : int(state->order.size()));
                    for (int i = qMax(0, from); i < end; ++i) {
                        // Master rows print in masterRows order and are numbered by their original
                        // position plus one.
                        const int row = hasDetail ? i : state->order.at(i);
                        l.push_back(state->builder.row(row, row + 1));
                    }
                    state->root.set(state->name, l);
                    return fromUtf8(state->tmpl->render(state->root));
                };
                return Result::success();
            }
        }
        // Flowing output without a stream: both row lists are complete and the template renders
        // once.
        root.set("frdbMaster", masterList(0, int(masterRows.size()), false));
        root.set("frdbDetail", detailList(0, int(job.detail.rows.size()), false));
        return renderOne();
    }

    // Fixed rows: the detail rows (or the list's rows) in pages of exactly rowsPerPage.
    const int n = rule.rowsPerPage;
    const int rowCount = hasDetail ? int(job.detail.rows.size()) : int(masterRows.size());
    // Each page gets exactly n rows; the last page is padded with blank rows whose 空行 is true.
    const int pages = qMax(1, (rowCount + n - 1) / n);
    if (hasDetail)
        root.set("frdbMaster", masterList(0, int(masterRows.size()), false));
    for (int p = 0; p < pages; ++p) {
        if (hasDetail)
            root.set("frdbDetail", detailList(p * n, n, true));
        else
            root.set("frdbMaster", masterList(p * n, n, true));
        // 页码 and 总页数 are set per page, so fixed-row templates can print "page p of pages".
        root.set("页码", std::to_string(p + 1));
        root.set("总页数", std::to_string(pages));
        const Result r = renderOne();
        if (!r)
            return r;
    }
    return Result::success();
}

// Code points in these ranges take two columns in text output, all others one.
bool isWide(char32_t u)
{
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
           (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6) || u >= 0x20000;
}

// Splits a line into pieces of at most `width` columns.
QStringList wrapLine(const QString &line, int width)
{
    QStringList out;
    QString current;
    int used = 0;
    for (const char32_t u : line.toUcs4()) {
        const int w = isWide(u) ? 2 : 1;
        // A character that doesn't fit starts a new piece, but a piece never stays empty, so one
        // character wider than `width` still goes through.
        if (used + w > width && !current.isEmpty()) {
            out.append(current);
            current.clear();
            used = 0;
        }
        current += QString::fromUcs4(&u, 1);
        used += w;
    }
    // An empty line gives one empty piece, so blank lines are kept.
    out.append(current);
    return out;
}

} // namespace

QString rowsMarker()
{
    return kRowsMarker;
}

// Counts columns the same way wrapLine does, so padding computed from it lines up with wrapped
// pieces.
int displayWidth(const QString &text)
{
    int w = 0;
    for (const char32_t u : text.toUcs4())
        w += isWide(u) ? 2 : 1;
    return w;
}

Result renderHtml(const QString &templateText, const PrintJob &job, const PrintContext &ctx,
                  const PageRule &rule, RenderedHtml *out, bool rowsOnDemand)
{
    out->sections.clear();
    // Fixed pages follow the rule: fixedRows must be set and rowsPerPage must be positive.
    out->fixedPages = rule.fixedRows && rule.rowsPerPage > 0;
    out->listWidth = 0;
    // The list width is summed only for templates that lay out grid columns; negative widths count
    // as 0.
    if (templateText.contains(QStringLiteral("{{#columns}}"))) {
        for (int w : job.master.widths)
            out->listWidth += qMax(0, w);
    }
    out->rowCount = 0;
    out->rowHtml = nullptr;
    const Result r = renderSections(templateText, job, ctx, rule, htmlEscape, &out->sections,
                                    rowsOnDemand ? out : nullptr);
    // On failure no partial sections or stream stay behind for the caller.
    if (!r) {
        out->sections.clear();
        out->rowHtml = nullptr;
    }
    return r;
}

Result renderText(const QString &templateText, const PrintJob &job, const PrintContext &ctx,
                  int width, QString *out)
{
    out->clear();
    // Widths under 8 are raised to 8.
    width = qMax(width, 8);
    const Escape none = [](const std::string &s) { return s; };
    QString tmpl = templateText;
    // the placing helpers work on whole lines, so they are given through the root data
    QStringList sections;
    PrintJob textJob = job;
    // 宽度 and 分隔线 are given as extras, so a template can print a separator line exactly `width`
    // characters wide.
    textJob.extras.insert(QStringLiteral("宽度"), width);
    textJob.extras.insert(QStringLiteral("分隔线"), QString(width, QLatin1Char('-')));
    // The template is checked as written, so errors point at the user's text before the alignment
    // tags are replaced.
    Compiled check = compile(tmpl, none);
    if (!check.result)
        return check.result;

    // Markers the line pass below turns into centred and right-aligned lines.
    const QString centre = QStringLiteral("\x01C");
    const QString right = QStringLiteral("\x01R");
    // The 居中 and 右对齐 section tags become markers, and the marked lines are aligned after
    // rendering.
    tmpl.replace(QStringLiteral("{{#居中}}"), centre)
        .replace(QStringLiteral("{{/居中}}"), QString());
    tmpl.replace(QStringLiteral("{{#右对齐}}"), right)
        .replace(QStringLiteral("{{/右对齐}}"), QString());
    // Text is rendered as one flowing section with no escaping and no fixed-row paging.
    const Result r = renderSections(tmpl, textJob, ctx, PageRule{}, none, &sections);
    if (!r)
        return r;
    QStringList lines;
    for (const QString &line : sections.join(QString()).split(QLatin1Char('\n'))) {
        QString text = line;
        int align = 0;
        if (text.contains(centre)) {
            align = 1;
            text.remove(centre);
        } else if (text.contains(right)) {
            align = 2;
            text.remove(right);
        }
        const int tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            // a tab puts the rest of the line at the right edge (amounts on a receipt)
            const QString left = text.left(tab);
            const QString rest = text.mid(tab + 1).remove(QLatin1Char('\t'));
            // For example, with width 32, left "合计" (4 columns) and "12.50" (5 columns) are 23
            // spaces apart.
            const int gap = width - displayWidth(left) - displayWidth(rest);
            if (gap >= 1) {
                lines.append(left + QString(gap, QLatin1Char(' ')) + rest);
            } else {
                lines.append(wrapLine(left, width));
                lines.append(QString(qMax(0, width - displayWidth(rest)), QLatin1Char(' ')) + rest);
            }
            continue;
        }
        for (const QString &piece : wrapLine(text, width)) {
            const int pad = width - displayWidth(piece);
            // Centring uses half the spare columns, rounded down; lines that fill the width are
            // not padded.
            if (align == 1 && pad > 0)
                lines.append(QString(pad / 2, QLatin1Char(' ')) + piece);
            else if (align == 2 && pad > 0)
                lines.append(QString(pad, QLatin1Char(' ')) + piece);
            else
                lines.append(piece);
        }
    }
    *out = lines.join(QLatin1Char('\n'));
    return Result::success();
}

// Lists the tags a template can use for this job: fixed names first, then the extras, the master
// fields, the detail fields not yet listed, and a 合计 entry per field.
QStringList templateNames(const PrintJob &job)
{
    QStringList names = {QStringLiteral("{{#frdbMaster}}…{{/frdbMaster}}"),
                         QStringLiteral("{{#frdbDetail}}…{{/frdbDetail}}"),
                         QStringLiteral("{{var1}}"),
                         QStringLiteral("{{var2}}"),
                         QStringLiteral("{{var3}}"),
                         QStringLiteral("{{var4}}"),
                         QStringLiteral("{{bGDHDY}}"),
                         QStringLiteral("{{iGDHS}}"),
                         QStringLiteral("{{页码}}"),
                         QStringLiteral("{{总页数}}"),
                         QStringLiteral("{{打印日期}}"),
                         QStringLiteral("{{打印人}}"),
                         QStringLiteral("{{企业.公司名称}}"),
                         QStringLiteral("{{企业.地址}}"),
                         QStringLiteral("{{企业.电话}}"),
                         QStringLiteral("{{#大写}}{{总金额}}{{/大写}}"),
                         QStringLiteral("{{#数字}}…{{/数字}}"),
                         QStringLiteral("{{#短日期}}…{{/短日期}}"),
                         QStringLiteral("{{序号}}")};
    for (auto it = job.extras.begin(); it != job.extras.end(); ++it)
        names.append(QStringLiteral("{{%1}}").arg(it.key()));
    for (const QString &f : job.master.fields)
        names.append(QStringLiteral("{{%1}}").arg(f));
    for (const QString &f : job.detail.fields) {
        const QString n = QStringLiteral("{{%1}}").arg(f);
        if (!names.contains(n))
            names.append(n);
    }
    // 合计 entries follow the detail fields when there are any, as renderSections takes sums from
    // the detail rows then.
    for (const QString &f : job.detail.fields.isEmpty() ? job.master.fields : job.detail.fields)
        names.append(QStringLiteral("{{合计.%1}}").arg(f));
    return names;
}

} // namespace varelo::print
