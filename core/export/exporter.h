#pragma once

#include "data/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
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

// Writes the table to `path` in the format. Failure message: "导出文件出现错误！".
Result exportTable(ExportFormat format, const QString &path, const ExportTable &table);
// Same with the format given by name (see exportFormatFromName).
Result exportTable(const QString &format, const QString &path, const ExportTable &table);

// The file content of a text format (csv, txt, htm, rtf); empty for xlsx.
QByteArray renderTable(ExportFormat format, const ExportTable &table);

} // namespace varelo
