#pragma once

#include "data/result.h"
#include "printjob.h"

#include <QList>

namespace varelo {

class Connection;

namespace print {

// One row of 打印表: a style of a print category.
struct PrintStyle
{
    qint64 id = 0;
    QString category;
    QString name;         // 样式名称
    QString templateText; // 文件
    bool system = false;  // 系统
    bool fixedRows = false;
    int fixedRowCount = 0;

    PageRule pageRule() const { return {fixedRows, fixedRowCount}; }
};

// The styles of a category in the order they were added. Throws SqlError.
QList<PrintStyle> loadStyles(Connection &conn, const QString &category);

// The style named `name` of the category with its template; "获取报表出现错误！" when there is
// none or it cannot be read.
Result fetchStyle(Connection &conn, const QString &category, const QString &name,
                  PrintStyle *out);

// Writes a designed template back into its style; "保存报表出现错误！" on failure.
Result saveTemplate(Connection &conn, qint64 styleId, const QString &templateText);

// The style manager's saves. A new style starts as a copy of the category's system template
// (empty without one); a changed style keeps its own template. System styles are refused
// ("系统样式不能被修改！", "系统样式不能被删除！"); other failures say "保存出现错误！".
Result addStyle(Connection &conn, const QString &category, const QString &name, bool fixedRows,
                int fixedRowCount, qint64 *newId = nullptr);
Result changeStyle(Connection &conn, qint64 id, const QString &name, bool fixedRows,
                   int fixedRowCount);
Result deleteStyle(Connection &conn, qint64 id);

// The template of every list without a template of its own: the visible columns with their
// captions and widths.
QString genericListTemplate();

// Adds the shipped system styles (templates/打印表.dat) that the account set lacks; a set made
// before a category printed gets its styles when it is opened.
Result ensureSystemStyles(Connection &conn);
// Gives a list category without any style the generic list style.
Result ensureListStyle(Connection &conn, const QString &category);

} // namespace print
} // namespace varelo
