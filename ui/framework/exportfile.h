#pragma once

#include "export/exporter.h"

#include <QString>

class QWidget;

namespace varelo::ui {

// "另存为" for exporting a list or report: the formats offered (the comma-separated file only
// with `withCsv`), the window title as the file name. False when the user cancels.
bool askExportFile(QWidget *parent, bool withCsv, QString *fileName, ExportFormat *format);

} // namespace varelo::ui
