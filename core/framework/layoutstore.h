#pragma once

#include "data/result.h"

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace varelo {

class Connection;

// Storage of the layouts users give their grids and dialogs, kept in the account set so that
// every workstation sees them: column widths (表格宽度), column captions and visibility
// (表格显示) and dialog positions (FormInfo). Reads throw SqlError; writes return a Result.
namespace layout {

// The 列宽 text: every width followed by "|", e.g. "30|120|85|".
QString formatWidths(const QList<int> &widths);
// The pieces before each "|"; text after the last "|" is ignored.
QList<int> parseWidths(const QString &text);

struct SavedWidths
{
    int columnCount = 0;
    QList<int> widths;
};
// The saved widths of a grid; nothing when the grid has no row yet.
std::optional<SavedWidths> loadGridWidths(Connection &conn, const QString &key);
// Saves the widths (one row per grid, created when missing).
Result saveGridWidths(Connection &conn, const QString &key, const QList<int> &widths);

struct ColumnDisplay
{
    qint64 id = 0;
    QString field;   // 字段
    QString caption; // 显示名称
    bool shown = true;
};
QList<ColumnDisplay> loadColumnDisplay(Connection &conn, const QString &key);
// Appends display rows for fields of a grid; failure message "设置表格出现错误！".
Result addColumnDisplay(Connection &conn, const QString &key, const QList<ColumnDisplay> &rows);
// Changes one row. Refused for the ID field ("系统字段不允许修改！") and for an empty caption
// ("显示名称不能为空！").
Result changeColumnDisplay(Connection &conn, const ColumnDisplay &row, const QString &caption,
                           bool shown);
// Whether a display row may be changed at all (not the ID field).
bool isSystemField(const QString &field);

// The saved position of a form; nothing when it has none.
std::optional<QRect> loadFormPosition(Connection &conn, const QString &formName);
// Saves the position (row created when missing).
Result saveFormPosition(Connection &conn, const QString &formName, const QRect &rect);

} // namespace layout
} // namespace varelo
