#pragma once

#include "condition.h"
#include "data/result.h"
#include "statement.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QMetaType>

namespace varelo {

class Connection;
struct ExportTable;

// Read-only rows of a list statement, read at once and held in memory (no statement stays open
// on the connection). The first column (normally ID) shows the running row number under the
// caption "序号". Each field carries a caption and a visibility that the layout keepers set;
// they survive a requery by field name.
//
// Shown as a clerk reads it: the other ID columns and 排序 are hidden until shown, yes/no
// columns read 是/否, a reference of -1 (none) is empty, numbers are right-aligned and amounts
// carry the account set's decimal places (setDecimals). The column kinds are the same on both
// engines: a column the embedded engine reports as text but that holds numbers is a number.
class ListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ListModel(QObject *parent = nullptr);

    // Runs the statement and replaces the rows. On failure the rows are left empty and the
    // result carries the database's message.
    Result open(Connection &conn, const Statement &statement);
    // Runs the last statement again.
    Result requery(Connection &conn);
    const Statement &statement() const { return m_statement; }

    // Names as written in our schema: the driver's name is replaced by a known name that
    // matches it ignoring case (PostgreSQL folds unquoted names to lower case); "id" is "ID".
    void setKnownNames(const QStringList &names) { m_known = names; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    bool isEmpty() const { return m_rowCount == 0; }
    QString fieldName(int column) const;
    QStringList fieldNames() const;
    int columnOf(const QString &name) const; // ignoring case; -1 when absent
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &name) const;
    QString displayText(int row, int column) const;
    // The ID of a row (column "ID"); 0 for an invalid row.
    qint64 idAt(int row) const;
    int rowOfId(qint64 id) const; // -1 when no row has it

    QString caption(int column) const;
    void setCaption(int column, const QString &caption);
    bool isFieldVisible(int column) const;
    void setFieldVisible(int column, bool visible);
    FieldKind fieldKind(int column) const;
    // Overrides the kind read from the column type (for example bit columns used as yes/no).
    void setFieldKind(const QString &name, FieldKind kind);
    // Decimal places of amounts shown (fractional numbers); -1 shows them as stored.
    void setDecimals(int decimals) { m_decimals = decimals; }
    int decimals() const { return m_decimals; }
    // Whether a field is hidden until the user shows it: ID columns other than the first
    // and 排序.
    static bool hiddenByDefault(const QString &name);
    // The yes/no columns of the schema (smallint 0/1).
    static bool isFlagName(const QString &name);

    // The fields the filter and the search bar offer: visible, not ID, in column order.
    QList<FilterField> offeredFields() const;
    // The visible columns with their captions and every row as shown (row numbers included).
    ExportTable toExportTable(const QString &title = {}) const;

signals:
    // A caption or visibility changed (the view re-applies hidden columns).
    void displayChanged();

private:
    struct Field
    {
        QString name;
        QMetaType type;
    };
    struct Display
    {
        QString caption;
        bool visible = true;
    };
    Display display(int column) const;

    Statement m_statement;
    QList<Field> m_fields;
    QList<QVariantList> m_blocks; // rowsPerBlock(columns) rows each, row-major
    int m_rowCount = 0;
    QStringList m_known;
    QHash<QString, Display> m_display; // by lower-case field name
    QHash<QString, FieldKind> m_kinds; // by lower-case field name
    int m_decimals = -1;
};

} // namespace varelo
