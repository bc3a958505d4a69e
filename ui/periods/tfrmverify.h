#pragma once

#include "framework/tfrmbase.h"
#include "integrity/integrity.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace varelo::ui {

// "账实核对": runs the proof that the books add up with a progress bar and a cancel button,
// then shows "帐实相符" with what was checked, or a sortable grid of the differences that can be
// exported and printed; a double-click opens the bill (or the ledger rows) behind a row. The
// administrator may repair the derived figures.
class TfrmVerify : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmVerify(QWidget *parent = nullptr);

    // "开始核对": runs the proof; true when the books agree.
    bool start();
    // "修复": repair after a confirmation; true when the books agree afterwards.
    bool repair();
    void exportList();
    void printList();
    // Opens what lies behind the grid row (bill in view mode, else the ledger rows).
    void openRow(int row);

    QProgressBar *ProgressBar1;
    QLabel *lblResult;
    QTableView *grid;
    QPushButton *btnStart;
    QPushButton *btnCancel;
    QPushButton *btnRepair;
    QPushButton *btnExport;
    QPushButton *btnPrint;
    QPushButton *btnClose;

    const QList<IntegrityDifference> &differences() const { return m_differences; }
    QStandardItemModel *model() const { return m_model; }

private:
    void addRow(const IntegrityDifference &d);
    QList<QVariantList> rows() const;

    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QList<IntegrityDifference> m_differences;
    bool m_running = false;
    bool m_cancel = false;
};

bool RunVerify();

} // namespace varelo::ui
