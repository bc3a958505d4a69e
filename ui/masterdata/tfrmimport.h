#pragma once

#include "importing/importer.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace varelo::ui {

// 导入… / 导入期初…: choose a file and a kind, map its columns (a grid with a sample), check every
// row (a grid of problems, nothing written), then import all rows in one transaction with
// progress and cancel, and show what was added, updated and skipped.
class TfrmImport : public QDialog
{
    Q_OBJECT
public:
    // `opening`: the opening figures (期初库存, 往来期初, 帐户期初) instead of the master data.
    explicit TfrmImport(bool opening, QWidget *parent = nullptr);

    // Loads a file (what the 浏览… button does after the file dialog).
    void setFile(const QString &path);
    QString lastSummary() const { return m_summary; }

private:
    void browse();
    void loadFile();
    void showMapping();
    QHash<QString, QString> chosenMapping() const;
    const ImportKind *kind() const;
    bool run(bool dryRun);
    void showProblems();
    void exportProblems();

    bool m_opening;
    QLineEdit *m_file;
    QComboBox *m_kind;
    QComboBox *m_sheet;
    QComboBox *m_encoding;
    QCheckBox *m_update;
    QCheckBox *m_skipBad;
    QTableWidget *m_mapping;
    QTableWidget *m_problems;
    QLabel *m_status;
    QPushButton *m_check;
    QPushButton *m_import;
    QPushButton *m_export;
    SheetTable m_sheetData;
    ImportReport m_report;
    QString m_summary;
    bool m_loading = false;
    QString m_chosenPath; // the file whose sheets the window offers
};

// Opens the window modally over the main window.
void openImport(bool opening, QWidget *parent = nullptr);

} // namespace varelo::ui
