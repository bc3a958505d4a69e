#include "exportfile.h"

#include <QFileDialog>
#include <QList>
#include <QPair>

namespace varelo::ui {

// Asks for a save file name and format in a Qt file dialog. Its filters are the offered formats
// and its file name is preset to the parent's window title, and the chosen filter is mapped back
// to its ExportFormat.
bool askExportFile(QWidget *parent, bool withCsv, QString *fileName, ExportFormat *format)
{
    QList<QPair<QString, ExportFormat>> filters = {
        {QStringLiteral("Excel表格 (*.xlsx)"), ExportFormat::Xlsx},
        {QStringLiteral("文本文件 (*.txt)"), ExportFormat::Txt},
        {QStringLiteral("网页 (*.htm *.html)"), ExportFormat::Htm},
        {QStringLiteral("Word文件 (*.rtf)"), ExportFormat::Rtf},
    };
    if (withCsv)
        filters.append({QStringLiteral("逗号分隔文件 (*.csv)"), ExportFormat::Csv});
    QStringList names;
    for (const auto &f : filters)
        names << f.first;
    QFileDialog dlg(parent, QStringLiteral("另存为"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(names);
    // parent is dereferenced here, so it must not be null.
    dlg.selectFile(parent->windowTitle());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    // An unmatched filter gives -1, which qMax turns into 0, so the format falls back to Xlsx.
    const int index = int(names.indexOf(dlg.selectedNameFilter()));
    *fileName = dlg.selectedFiles().constFirst();
    *format = filters.value(qMax(0, index)).second;
    return true;
}

} // namespace varelo::ui
