#pragma once

#include "bill.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace varelo {

// The lines of a bill being edited, shown in the bill window's grid. Changes stay here until the
// bill is saved. The first column is the line's ID (0 until saved) under "序号", over which the
// grid draws the running line number; the others are the line view's fields by name (货品编号,
// 货品名称, 单位, 数量, 单价, 金额, 备注 and the kind's extra columns), each with a caption and a
// visibility that the grid set-up may change.
class BillLinesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit BillLinesModel(QObject *parent = nullptr);

    // Sets the columns for a kind (its extra line columns are added) and empties the lines.
    void setKind(const BillKind &kind);
    void setLines(const QList<BillLine> &lines);
    const QList<BillLine> &lines() const { return m_lines; }
    const BillLine &line(int row) const { return m_lines.at(row); }
    // Appends a line and returns its row.
    int appendLine(const BillLine &line);
    void replaceLine(int row, const BillLine &line);
    void removeLine(int row);
    // The unrounded sum of the amounts (the bill service rounds it).
    double sumOfAmounts() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    QString fieldName(int column) const;
    int columnOf(const QString &name) const; // -1 when absent
    QString caption(int column) const;
    void setCaption(int column, const QString &caption);
    bool isFieldVisible(int column) const;
    void setFieldVisible(int column, bool visible);
    // The account set's decimals: quantities, prices and amounts show with them, as in the lists.
    void setDecimals(int decimals) { m_decimals = decimals; }

signals:
    void linesChanged();

private:
    QVariant value(const BillLine &l, int column) const;

    struct Column
    {
        QString field;
        QString caption;
        bool visible = true;
    };
    QList<Column> m_columns;
    QList<BillLine> m_lines;
    int m_decimals = -1;
};

} // namespace varelo
