/*
 * Holds a bill's lines in memory as a Qt table model whose columns depend on a kind: the eight
 * base fields first, then the kind's extra line columns. setKind rebuilds the columns and drops
 * all lines, so it must run before setLines or appendLine for a bill of a new kind. appendLine,
 * replaceLine and removeLine each send the view's notifications and then linesChanged. data maps
 * each column to a BillLine member by field name, falling back to the line's extra map. It also
 * formats number fields for display with the set decimals.
 */
#include "billlinesmodel.h"

#include "framework/cellformat.h"

namespace varelo {

namespace {
const QStringList kBaseFields = {QStringLiteral("ID"),       QStringLiteral("货品编号"),
                                 QStringLiteral("货品名称"), QStringLiteral("单位"),
                                 QStringLiteral("数量"),     QStringLiteral("单价"),
                                 QStringLiteral("金额"),     QStringLiteral("备注")};

// Decides right alignment and number formatting; the prefixes cover 帐面数量, 帐面金额, 成本价 and 成本金额
// without naming each one.
bool isNumberField(const QString &f)
{
    return f == QStringLiteral("数量") || f == QStringLiteral("单价") ||
           f == QStringLiteral("金额") || f.startsWith(QStringLiteral("帐面")) ||
           f.startsWith(QStringLiteral("成本")) || f == QStringLiteral("折扣") ||
           f == QStringLiteral("实价");
}
} // namespace

BillLinesModel::BillLinesModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    // Starts with the stock-in columns, so the grid has columns before any kind is set.
    setKind(billKind(BillKindId::StockIn));
}

void BillLinesModel::setKind(const BillKind &kind)
{
    beginResetModel();
    // Captions and visibility changed earlier are discarded here; every column comes back visible
    // with its default caption.
    m_columns.clear();
    for (const QString &f : kBaseFields)
        m_columns.append({f, f == QLatin1String("ID") ? QStringLiteral("序号") : f, true});
    for (const QString &f : kind.extraLineColumns)
        m_columns.append({f, f, true});
    m_lines.clear();
    endResetModel();
    emit linesChanged();
}

void BillLinesModel::setLines(const QList<BillLine> &lines)
{
    beginResetModel();
    m_lines = lines;
    endResetModel();
    emit linesChanged();
}

int BillLinesModel::appendLine(const BillLine &line)
{
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(line);
    endInsertRows();
    emit linesChanged();
    return row;
}

void BillLinesModel::replaceLine(int row, const BillLine &line)
{
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines[row] = line;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit linesChanged();
}

void BillLinesModel::removeLine(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    beginRemoveRows({}, row, row);
    m_lines.removeAt(row);
    endRemoveRows();
    // The row numbers below the removed line change.
    if (row < m_lines.size())
        emit dataChanged(index(row, 0), index(int(m_lines.size()) - 1, 0));
    emit linesChanged();
}

double BillLinesModel::sumOfAmounts() const
{
    double sum = 0;
    for (const BillLine &l : m_lines)
        sum += l.amount;
    return sum;
}

int BillLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int BillLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BillLinesModel::value(const BillLine &l, int column) const
{
    const QString &f = m_columns.at(column).field;
    if (f == QStringLiteral("货品编号"))
        return l.productCode;
    if (f == QStringLiteral("货品名称"))
        return l.productName;
    if (f == QStringLiteral("单位"))
        return l.unit;
    if (f == QStringLiteral("数量"))
        return l.quantity;
    if (f == QStringLiteral("单价"))
        return l.price;
    if (f == QStringLiteral("金额"))
        return l.amount;
    if (f == QStringLiteral("备注"))
        return l.memo;
    // Any other field is read from extra. A field the line lacks yields an invalid QVariant, which
    // data shows as 0 when it is a number field.
    return l.extra.value(f);
}

QVariant BillLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size() || index.column() >= m_columns.size())
        return {};
    const QString &f = m_columns.at(index.column()).field;
    if (role == Qt::TextAlignmentRole) {
        // Column 0 is right-aligned too, because the line number is drawn there.
        if (index.column() == 0 || isNumberField(f))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (index.column() == 0)
        return m_lines.at(index.row()).id; // the grid draws the line number over it
    const QVariant v = value(m_lines.at(index.row()), index.column());
    // Only the display role is rounded; the edit role returns the raw double. An editor therefore
    // sees 3.14159 while the grid shows it with m_decimals digits.
    if (role == Qt::DisplayRole && isNumberField(f))
        return formatNumber(v.toDouble(), m_decimals);
    return v;
}

QVariant BillLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < m_columns.size() ? m_columns.at(section).caption : QVariant();
}

QString BillLinesModel::fieldName(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).field : QString();
}

int BillLinesModel::columnOf(const QString &name) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        // The comparison ignores case, so "id" finds column 0; the first match is returned.
        if (m_columns.at(c).field.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

QString BillLinesModel::caption(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).caption : QString();
}

void BillLinesModel::setCaption(int column, const QString &caption)
{
    // An unchanged caption sends no headerDataChanged.
    if (column < 0 || column >= m_columns.size() || m_columns.at(column).caption == caption)
        return;
    m_columns[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

bool BillLinesModel::isFieldVisible(int column) const
{
    return column >= 0 && column < m_columns.size() && m_columns.at(column).visible;
}

void BillLinesModel::setFieldVisible(int column, bool visible)
{
    // This only stores the flag; no signal is sent.
    if (column >= 0 && column < m_columns.size())
        m_columns[column].visible = visible;
}

} // namespace varelo
