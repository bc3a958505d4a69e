#pragma once

#include "exporter.h"

namespace varelo {

// Writes one sheet of rows to an .xlsx file as they come, holding only a block of the sheet:
// inline strings, a bold header, numbers as numbers. The sheet is compressed on a thread of its
// own (fastest deflate) while the next rows are laid out. For exports whose rows are not known
// in advance (reports of a million rows); a source that fails leaves no file.
// `widths` gives each column's width in characters from the captions.
Result writeStreamedXlsx(const QString &path, const QString &sheetName,
                         const ExportRowSource &source,
                         const std::function<QList<double>(const QStringList &)> &widths);

} // namespace varelo
