#pragma once

#include "data/result.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace varelo {

// A table to write out, independent of any grid: column captions and rows of values. Numbers
// stay numbers (a spreadsheet can add them up); text is written as it is.
struct ExportTable
{
    QString title; // sheet name / document title; may be empty
    QStringList captions;
    QList<QVariantList> rows;
};

enum class ExportFormat { Xlsx, Txt, Htm, Rtf, Csv };

// "xlsx", "txt", "htm" (or "html"), "rtf", "csv", ignoring case; nothing for others.
std::optional<ExportFormat> exportFormatFromName(const QString &name);
// The extension written for a format, without the dot.
QString exportExtension(ExportFormat format);
// The file name with ".<extension>" appended unless it already ends in it (ignoring case); an
// .html name counts as ending in .htm.
QString withExportExtension(const QString &fileName, ExportFormat format);

// Where the writers get their rows: a source calls `head` once with the captions, then `row` for
// each row in order, and fails when `row` returns false (the file could not take it). A source
// may read page after page from the database, so that no writer holds a whole result.
using ExportHead = std::function<void(const QStringList &captions)>;
using ExportRow = std::function<bool(const QVariantList &row)>;
using ExportRowSource = std::function<Result(const ExportHead &head, const ExportRow &row)>;

// The parts of a layout that depend on what is written.
struct ExportLayout
{
    // Width of each column in half-width characters (rtf cells, xlsx columns), given the
    // captions; the captions' own widths when unset.
    std::function<QList<int>(const QStringList &captions)> widths;
    // Every xlsx column this wide when above 0, else its width + 2.
    double xlsxColumnWidth = 0;
    // Control characters in rtf text print as spaces instead of line breaks and tabs.
    bool rtfSingleLine = false;
    // xlsx rows go out as they come, compressed beside them (inline strings, no shared table,
    // memory independent of the rows); for exports of rows not known in advance.
    bool xlsxConstantMemory = false;
};

// The widths of columns in half-width characters (a wide character counts two) over the
// captions and the rows, each between `minimum` and 60.
QList<int> exportColumnWidths(const QStringList &captions, const QList<QVariantList> &rows,
                              int minimum);

// Whether a value goes out as a number, and the text of a value in a cell.
bool isExportNumber(const QVariant &v);
QString exportCellText(const QVariant &v);

// Writes the rows of a source to `path` in the format; a source that fails leaves no new file.
// Failure message: "导出文件出现错误！".
Result exportRows(ExportFormat format, const QString &path, const QString &title,
                  const ExportRowSource &source, const ExportLayout &layout = {});
// Same for the text formats (csv, txt, htm, rtf) onto an open device (standard output).
Result exportRows(ExportFormat format, QIODevice *device, const QString &title,
                  const ExportRowSource &source, const ExportLayout &layout = {});

// Writes the table to `path` in the format. Failure message: "导出文件出现错误！".
Result exportTable(ExportFormat format, const QString &path, const ExportTable &table);
// Same with the format given by name (see exportFormatFromName).
Result exportTable(const QString &format, const QString &path, const ExportTable &table);

// The file content of a text format (csv, txt, htm, rtf); empty for xlsx.
QByteArray renderTable(ExportFormat format, const ExportTable &table);

} // namespace varelo
