#pragma once

#include "framework/layoutstore.h"

#include <QObject>

class QTableView;

namespace varelo {
class BillLinesModel;
class TDM;
} // namespace varelo

namespace varelo::ui {

// Keeps the captions and visibility of a bill's line grid in 表格显示 under the line table's
// name, as the column keeper of the lists does for their data sets.
class BillGridColumns : public QObject
{
    Q_OBJECT
public:
    BillGridColumns(TDM *dm, const QString &key, BillLinesModel *model, QTableView *grid,
                    QObject *parent = nullptr);

    // Loads the rows (creating the missing ones from the model) and applies them.
    void applyDisplay();
    // "表格设置": the set-up dialog on the rows, then applies them again.
    void setupDialog(QWidget *parent);

private:
    TDM *m_dm;
    QString m_key;
    BillLinesModel *m_model;
    QTableView *m_grid;
    QList<layout::ColumnDisplay> m_rows;
    bool m_loaded = false;
};

} // namespace varelo::ui
