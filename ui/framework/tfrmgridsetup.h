#pragma once

#include "framework/layoutstore.h"
#include "tfrmbase.h"

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace varelo {
class TDM;
}

namespace varelo::ui {

// "修改": caption and visibility of one column.
class TfrmEditCol : public TfrmBase
{
    Q_OBJECT
public:
    TfrmEditCol(const QString &caption, bool shown, QWidget *parent = nullptr);
    QString displayLabel() const;
    bool isShown() const;
    void accept() override; // refuses an empty caption

private:
    QLineEdit *m_edtDisplayLabel;
    QCheckBox *m_chk1;
};

// "列配置": the display rows of one grid; each change is saved at once.
class TfrmGridSetup : public TfrmBase
{
    Q_OBJECT
public:
    TfrmGridSetup(TDM &dm, const QList<layout::ColumnDisplay> &rows, QWidget *parent = nullptr);
    const QList<layout::ColumnDisplay> &rows() const { return m_rows; }
    // "修改显示" on the current row.
    void changeCurrent();
    void setCurrentRow(int row);

private:
    void fill();

    TDM &m_dm;
    QList<layout::ColumnDisplay> m_rows;
    QTableWidget *m_grid;
};

} // namespace varelo::ui
