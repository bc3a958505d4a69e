/*
 * Holds the result of one list statement as a read-only Qt table model. requery runs the statement
 * under runGuarded, normalizes the field names and copies every value into fixed-size row blocks.
 * Columns the driver reports as text or unknown then take the type of their first non-null value,
 * and only after that is the model reset and the new data swapped in. displayText, data and
 * toExportTable turn stored values into what is shown. They use captions, visibility and kind
 * overrides kept in hashes keyed by lower-case field name, so these settings outlive a requery.
 */
#include "listmodel.h"

#include "cellformat.h"

#include "data/sql.h"
#include "data/transaction.h"
#include "export/exporter.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace varelo {

namespace {

// Rows of one storage block: about 32,768 cells (a MiB).
int rowsPerBlock(int columns)
{
    // Example: 10 columns give 3,276 rows a block. Zero columns count as one, and more than 32,768
    // columns still give one row.
    return qMax(1, 32768 / qMax(1, columns));
}

} // namespace

ListModel::ListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

Result ListModel::open(Connection &conn, const Statement &statement)
{
    // The statement is stored before it runs, so requery can repeat it later even when this first
    // run fails.
    m_statement = statement;
    return requery(conn);
}

Result ListModel::requery(Connection &conn)
{
    QList<Field> fields;
    // Row after row in blocks of about a MiB: no copying as the result grows, and blocks small
    // enough for the allocator to reuse on the next requery rather than fault in afresh.
    QList<QVariantList> blocks;
    int rowCount = 0;
    QString error;
    const Result r = runGuarded(
        [&] {
            QSqlQuery q = sql::select(conn, m_statement.sql, m_statement.values);
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i) {
                QString name = rec.fieldName(i);
                // The driver's spelling is replaced first by "ID" for any casing of "id", then by
                // the first entry of m_known that matches ignoring case.
                if (name.compare(QStringLiteral("id"), Qt::CaseInsensitive) == 0)
                    name = QStringLiteral("ID");
                for (const QString &k : m_known) {
                    if (k.compare(name, Qt::CaseInsensitive) == 0) {
                        name = k;
                        break;
                    }
                }
                fields.append({name, rec.field(i).metaType()});
            }
            const int cols = int(fields.size());
            const int blockRows = rowsPerBlock(cols);
            while (q.next()) {
                // A new block starts every blockRows rows and is reserved at full size, so
                // appending to it does not reallocate. Row r lands in block r / blockRows at
                // offset (r % blockRows) * cols; with 10 columns, row 5,000 is in block 1 at
                // offset 17,240.
                if (rowCount % blockRows == 0) {
                    blocks.append(QVariantList());
                    blocks.last().reserve(qsizetype(blockRows) * cols);
                }
                QVariantList &block = blocks.last();
                for (int i = 0; i < cols; ++i)
                    block.append(q.value(i));
                ++rowCount;
            }
        },
        QString());
    // The embedded engine reports a column by its declared type ("double precision" reads as
    // text) or, for an expression, by its first value: a text column holding numbers is a
    // number column, as on the server.
    if (r.ok) {
        const int cols = int(fields.size());
        const int blockRows = rowsPerBlock(cols);
        for (int c = 0; c < cols; ++c) {
            const int t = fields.at(c).type.id();
            // Only columns typed as text or unknown are reconsidered; a numeric or date type
            // reported by the driver is kept.
            if (t != QMetaType::QString && t != QMetaType::UnknownType)
                continue;
            for (int row = 0; row < rowCount; ++row) {
                const QVariant &v =
                    blocks.at(row / blockRows).at(qsizetype(row % blockRows) * cols + c);
                // Nulls are skipped, and the first non-null value decides before the loop stops,
                // so a text first value leaves the column as text. Int and LongLong both become
                // LongLong, and Double stays Double.
                if (v.isNull())
                    continue;
                const int vt = v.typeId();
                if (vt == QMetaType::Double || vt == QMetaType::LongLong || vt == QMetaType::Int)
                    fields[c].type = QMetaType(vt == QMetaType::Double ? QMetaType::Double
                                                                       : QMetaType::LongLong);
                break;
            }
        }
    }
    // The reset brackets the swap so attached views re-read everything. On failure the rows are
    // dropped but m_fields from the last good run stays, so columnCount is unchanged while
    // rowCount is 0.
    beginResetModel();
    if (r.ok) {
        m_fields = fields;
        m_blocks = std::move(blocks);
        m_rowCount = rowCount;
    } else {
        m_blocks.clear();
        m_rowCount = 0;
    }
    endResetModel();
    if (!r.ok)
        return Result::failure(r.detail, r.detail);
    return r;
}

int ListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int ListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

bool ListModel::hiddenByDefault(const QString &name)
{
    // Only names longer than two characters count, so "ID" itself stays visible while "仓库ID" is
    // hidden; 排序 must match exactly.
    return name == QStringLiteral("排序") ||
           (name.size() > 2 && name.endsWith(QLatin1String("ID"), Qt::CaseInsensitive));
}

bool ListModel::isFlagName(const QString &name)
{
    static const QStringList flags = {
        QStringLiteral("审核"),           QStringLiteral("停用"),     QStringLiteral("供应商"),
        QStringLiteral("客户"),           QStringLiteral("外协厂商"), QStringLiteral("已勾对"),
        QStringLiteral("期初"),           QStringLiteral("盘点"),     QStringLiteral("允许负库存"),
        QStringLiteral("允许修改出库价"), QStringLiteral("有权限"),   QStringLiteral("固定行打印"),
        QStringLiteral("默认帐套")};
    return flags.contains(name);
}

QString ListModel::displayText(int row, int column) const
{
    // Column 0 shows the 1-based row number, whatever value it holds.
    if (column == 0)
        return QString::number(row + 1);
    const QVariant v = value(row, column);
    if (v.isNull())
        return {};
    const FieldKind kind = fieldKind(column);
    // A yes/no column holding text shows that text; a number reads as the yes or no caption, with
    // any nonzero value meaning yes.
    if (kind == FieldKind::Boolean && v.typeId() != QMetaType::QString)
        return v.toInt() != 0 ? yesCaption() : noCaption();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // A fractional value in a column typed otherwise, such as one whose first value was an
        // integer, is formatted with -1 decimals instead of the account set's places.
        if (m_fields.at(column).type.id() != QMetaType::Double)
            return formatNumber(v.toDouble(), -1);
        return formatCell(v, m_decimals);
    // For integers, -1 is blanked only in hidden-by-default columns other than 排序; a visible
    // column shows it as a number.
    case QMetaType::Int:
    case QMetaType::LongLong:
        // A reference to nothing is stored as -1.
        if (v.toLongLong() == -1 && hiddenByDefault(fieldName(column)) &&
            fieldName(column) != QStringLiteral("排序"))
            return {};
        // An integer value in a column typed Double gets the account set's decimal places once
        // setDecimals has given some.
        if (m_decimals >= 0 && m_fields.at(column).type.id() == QMetaType::Double)
            return formatNumber(v.toDouble(), m_decimals);
        return v.toString();
    default:
        return formatCell(v, m_decimals);
    }
}

QVariant ListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= m_fields.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    // Edit and user roles give the raw stored value, not the display text.
    case Qt::EditRole:
    case Qt::UserRole:
        return value(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // Row numbers and number-kind columns align right; other columns use the view's default.
        if (index.column() == 0 || fieldKind(index.column()) == FieldKind::Number)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= m_fields.size())
        return {};
    return caption(section);
}

QString ListModel::fieldName(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields.at(column).name : QString();
}

QStringList ListModel::fieldNames() const
{
    QStringList names;
    for (const Field &f : m_fields)
        names.append(f.name);
    return names;
}

int ListModel::columnOf(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant ListModel::value(int row, int column) const
{
    // An out-of-range row or column, including -1 from columnOf, yields an invalid QVariant. This
    // is how idAt returns 0 for a missing row or a missing ID column.
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_fields.size())
        return {};
    // This must use the same block size as requery, derived from the current column count, or
    // values would be read from the wrong cell.
    const int blockRows = rowsPerBlock(int(m_fields.size()));
    return m_blocks.at(row / blockRows).at(qsizetype(row % blockRows) * m_fields.size() + column);
}

QVariant ListModel::value(int row, const QString &name) const
{
    return value(row, columnOf(name));
}

qint64 ListModel::idAt(int row) const
{
    return value(row, QStringLiteral("ID")).toLongLong();
}

int ListModel::rowOfId(qint64 id) const
{
    const int col = columnOf(QStringLiteral("ID"));
    if (col < 0)
        return -1;
    // A linear scan that returns the first row holding that ID.
    for (int r = 0; r < m_rowCount; ++r) {
        if (value(r, col).toLongLong() == id)
            return r;
    }
    return -1;
}

ListModel::Display ListModel::display(int column) const
{
    const QString name = fieldName(column);
    // A setting stored under the lower-case name wins. Otherwise column 0 is captioned 序号 and
    // always visible, and other columns are visible unless hiddenByDefault; a column out of range
    // falls through with an empty name.
    const auto it = m_display.constFind(name.toLower());
    if (it != m_display.constEnd())
        return *it;
    return {column == 0 ? QStringLiteral("序号") : name, column == 0 || !hiddenByDefault(name)};
}

QString ListModel::caption(int column) const
{
    return display(column).caption;
}

void ListModel::setCaption(int column, const QString &caption)
{
    if (column < 0 || column >= m_fields.size())
        return;
    // Starts from the display currently in effect, so a caption change keeps the column's
    // visibility.
    Display d = display(column);
    d.caption = caption;
    m_display.insert(fieldName(column).toLower(), d);
    emit headerDataChanged(Qt::Horizontal, column, column);
    emit displayChanged();
}

bool ListModel::isFieldVisible(int column) const
{
    return display(column).visible;
}

void ListModel::setFieldVisible(int column, bool visible)
{
    if (column < 0 || column >= m_fields.size())
        return;
    Display d = display(column);
    // Only displayChanged is emitted, since the header text does not change.
    d.visible = visible;
    m_display.insert(fieldName(column).toLower(), d);
    emit displayChanged();
}

FieldKind ListModel::fieldKind(int column) const
{
    // An explicit setFieldKind override wins over the type-based kind, even for a flag name.
    const auto it = m_kinds.constFind(fieldName(column).toLower());
    if (it != m_kinds.constEnd())
        return *it;
    if (column < 0 || column >= m_fields.size())
        return FieldKind::Text;
    // The type-based kind is refined below: a non-Double number column with a flag name becomes
    // yes/no, so a flag read as a fractional type stays a number.
    const FieldKind kind = fieldKindFor(m_fields.at(column).type, m_fields.at(column).name);
    // 0/1 columns of the schema are yes/no on both engines (the server has no bit type here).
    if (kind == FieldKind::Number && m_fields.at(column).type.id() != QMetaType::Double &&
        isFlagName(m_fields.at(column).name))
        return FieldKind::Boolean;
    return kind;
}

void ListModel::setFieldKind(const QString &name, FieldKind kind)
{
    m_kinds.insert(name.toLower(), kind);
}

QList<FilterField> ListModel::offeredFields() const
{
    QList<FilterField> out;
    for (int c = 0; c < m_fields.size(); ++c) {
        // Only the exact name "ID" is skipped; requery has already turned any casing of it into
        // "ID".
        if (!isFieldVisible(c) || fieldName(c) == QStringLiteral("ID"))
            continue;
        out.append({fieldName(c), fieldKind(c)});
    }
    return out;
}

ExportTable ListModel::toExportTable(const QString &title) const
{
    ExportTable t;
    t.title = title;
    QList<int> cols;
    for (int c = 0; c < m_fields.size(); ++c) {
        if (isFieldVisible(c)) {
            cols.append(c);
            t.captions.append(caption(c));
        }
    }
    for (int r = 0; r < m_rowCount; ++r) {
        QVariantList row;
        for (int c : cols) {
            const QVariant v = value(r, c);
            // Column 0 exports the row number as an integer, and dates and date-times export their
            // display text. Every other value goes out as stored, so a yes/no column exports its 0
            // or 1.
            if (c == 0)
                row.append(r + 1);
            else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
                row.append(displayText(r, c));
            else
                row.append(v);
        }
        t.rows.append(row);
    }
    return t;
}

} // namespace varelo
