#pragma once

#include "framework/layoutstore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QTableView;
class QWidget;

namespace varelo {
class TDM;
class ListModel;
} // namespace varelo

namespace varelo::ui {

// Keeps a grid's column widths in 表格宽度 under a key (the list's table name). The widths are
// applied once when the grid is first filled and survive requeries; they are saved at close.
// Saved widths for another column count are ignored until the next save.
class TSetGridWidth : public QObject
{
    Q_OBJECT
public:
    TSetGridWidth(QTableView *grid, TDM *dm, const QString &key, QObject *parent = nullptr);

    // Applies the saved widths; without usable ones sizes the columns to their contents.
    void applyWidths();
    // Widens the columns narrower than what they show now (never narrows one the user widened).
    void growToContents();
    // Writes the current widths (hidden columns keep the width they had when shown). Errors
    // are ignored.
    void saveWidths();
    QList<int> currentWidths() const;
    bool rowIsNew() const { return m_isNew; }

private:
    void remember(int column, int width);
    void restore();

    QTableView *m_grid;
    TDM *m_dm;
    QString m_key;
    QList<int> m_widths; // last known width of every column
    bool m_isNew = false;
    bool m_restoring = false;
};

// The columns whose captions and visibility a TGridVisableCol keeps: a list's dataset or a
// report's rows.
struct DisplayedColumns
{
    std::function<int()> count;
    std::function<QString(int)> field;
    std::function<QString(int)> caption;
    std::function<bool(int)> visible;
    std::function<int(const QString &)> columnOf; // -1 when absent
    std::function<void(int, const QString &, bool)> apply;
};

// The columns of a model that names, captions and shows its fields (a list's or a report's).
template <class Model> DisplayedColumns displayedColumns(Model *model)
{
    return {[model] { return int(model->columnCount()); },
            [model](int c) { return model->fieldName(c); },
            [model](int c) { return model->caption(c); },
            [model](int c) { return model->isFieldVisible(c); },
            [model](const QString &f) { return model->columnOf(f); },
            [model](int c, const QString &caption, bool shown) {
                model->setCaption(c, caption);
                model->setFieldVisible(c, shown);
            }};
}

// Keeps column captions and visibility of a list's dataset in 表格显示 under a key.
class TGridVisableCol : public QObject
{
    Q_OBJECT
public:
    TGridVisableCol(TDM *dm, const QString &key, ListModel *model, QObject *parent = nullptr);
    TGridVisableCol(TDM *dm, const QString &key, DisplayedColumns columns,
                    QObject *parent = nullptr);

    // Loads the rows (creating them from the dataset the first time, and for fields added
    // since) and gives every field its caption and visibility.
    void applyDisplay();
    // The set-up dialog "列配置" on the loaded rows; the caller applies the display afterwards.
    void setupDialog(QWidget *parent);
    const QList<layout::ColumnDisplay> &rows() const { return m_rows; }

private:
    TDM *m_dm;
    QString m_key;
    DisplayedColumns m_columns;
    QList<layout::ColumnDisplay> m_rows;
    bool m_loaded = false;
};

// Keeps a dialog's position and size in FormInfo under the form's object name.
class TformInfo
{
public:
    TformInfo(QWidget *form, TDM *dm);
    // Moves the form to its saved place; a form seen for the first time gets its row.
    void restorePosition();
    void savePosition();

private:
    QWidget *m_form;
    TDM *m_dm;
};

} // namespace varelo::ui
