#include "reportmodel.h"

#include "framework/cellformat.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "data/transaction.h"

#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QSqlRecord>
#include <QSet>

namespace varelo::reports {

namespace {
QSet<const Connection *> &streamingConnections()
{
    static QSet<const Connection *> set;
    return set;
}
} // namespace

bool isStreaming(const Connection *conn)
{
    return streamingConnections().contains(conn);
}

void setStreaming(const Connection *conn, bool on)
{
    if (on)
        streamingConnections().insert(conn);
    else
        streamingConnections().remove(conn);
}

QString schemaName(const QString &driverName)
{
    if (driverName.compare(QStringLiteral("ioflag"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("IOFlag");
    if (driverName.endsWith(QStringLiteral("id"), Qt::CaseInsensitive))
        return driverName.left(driverName.size() - 2) + QStringLiteral("ID");
    return driverName;
}

RunningBalance::RunningBalance(const QStringList &names, int decimals)
    : m_decimals(decimals)
{
    auto col = [&](const char *n) { return int(names.indexOf(QString::fromUtf8(n))); };
    m_inQ = col("入库数量");
    m_inM = col("入库金额");
    m_outQ = col("出库数量");
    m_outM = col("出库金额");
    m_balQ = col("结存数量");
    m_balP = col("结存单价");
    m_balM = col("结存金额");
}

void RunningBalance::apply(QVariantList &row)
{
    if (m_balQ < 0 || m_balM < 0 || m_inQ < 0 || m_outQ < 0 || m_inM < 0 || m_outM < 0)
        return;
    if (m_first) {
        m_first = false;
        m_q = row.at(m_balQ).toDouble();
        m_m = row.at(m_balM).toDouble();
        return;
    }
    m_q = roundTo(row.at(m_inQ).toDouble() + m_q - row.at(m_outQ).toDouble(), m_decimals);
    m_m = roundTo(row.at(m_inM).toDouble() + m_m - row.at(m_outM).toDouble(), m_decimals);
    double price = 0;
    if (m_q != 0)
        price = roundTo(m_m / m_q, m_decimals);
    else
        m_m = 0;
    row[m_balQ] = m_q;
    row[m_balM] = m_m;
    if (m_balP >= 0)
        row[m_balP] = price;
}

namespace {
bool isNumberType(int id)
{
    return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Double ||
           id == QMetaType::Float;
}
} // namespace

ReportModel::ReportModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void ReportModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_pages.clear();
    m_recent.clear();
    m_rowCount = 0;
    m_atEnd = true;
    endResetModel();
}

Result ReportModel::open(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                         int decimals)
{
    m_decimals = decimals;
    const bool paged = d.kind == ReportKind::Detail;
    QStringList names;
    QList<QMetaType> types;
    QList<QVariantList> rows;
    int count = 0;
    const Result r = runGuarded(
        [&] {
            Statement first = q.statement;
            if (paged) {
                first.sql += QStringLiteral(" limit ? offset 0");
                first.values << kPageRows;
            }
            QSqlQuery s = sql::select(conn, first.sql, first.values);
            const QSqlRecord rec = s.record();
            for (int i = 0; i < rec.count(); ++i) {
                names << (i < q.columnNames.size() ? q.columnNames.at(i)
                                                   : schemaName(rec.fieldName(i)));
                types << rec.field(i).metaType();
            }
            const int cols = rec.count();
            while (s.next()) {
                QVariantList row;
                row.reserve(cols);
                for (int i = 0; i < cols; ++i)
                    row << s.value(i);
                rows << row;
            }
            count = int(rows.size());
            if (d.kind == ReportKind::Ledger) {
                RunningBalance b(names, decimals);
                for (QVariantList &row : rows)
                    b.apply(row);
            }
        },
        QStringLiteral("查询出错！"));
    beginResetModel();
    m_conn = &conn;
    m_desc = &d;
    m_query = q;
    m_pages.clear();
    m_recent.clear();
    m_rows.clear();
    m_paged = paged;
    if (r) {
        m_names = names;
        m_types = types;
        m_rowCount = count;
        m_atEnd = !paged || count < kPageRows;
        if (paged) {
            m_pages.insert(0, rows);
            m_recent << 0;
        } else {
            m_rows = std::move(rows);
        }
    } else {
        m_rowCount = 0;
        m_atEnd = true;
    }
    endResetModel();
    return r;
}

bool ReportModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_paged && !m_atEnd;
}

void ReportModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent) || isStreaming(m_conn))
        return;
    const int index = m_rowCount / kPageRows;
    const QList<QVariantList> *p = page(index);
    if (!p)
        return;
    const int n = int(p->size());
    if (n > 0) {
        beginInsertRows({}, m_rowCount, m_rowCount + n - 1);
        m_rowCount += n;
        endInsertRows();
    }
    m_atEnd = n < kPageRows;
}

const QList<QVariantList> *ReportModel::page(int index) const
{
    auto it = m_pages.constFind(index);
    if (it != m_pages.constEnd()) {
        m_recent.removeOne(index);
        m_recent << index;
        return &it.value();
    }
    if (!m_conn || isStreaming(m_conn))
        return nullptr;
    QList<QVariantList> rows;
    const Result r = runGuarded(
        [&] {
            Statement st = m_query.statement;
            const auto before = m_pages.constFind(index - 1);
            QVariantList last;
            if (before != m_pages.constEnd() && !before->isEmpty() && !m_query.keys.isEmpty()) {
                for (const QString &k : m_query.keys) {
                    const int c = columnOf(k);
                    if (c < 0 || before->last().value(c).isNull()) {
                        last.clear();
                        break;
                    }
                    last << before->last().value(c);
                }
            }
            if (!last.isEmpty()) {
                // The page after a page held: on from its last row along the order's index.
                const QString marks = QStringList(QList<QString>(last.size(), QStringLiteral("?")))
                                          .join(QLatin1Char(','));
                st = m_query.body;
                st.sql += QStringLiteral(" and (") + m_query.keys.join(QLatin1Char(',')) +
                          QStringLiteral(") > (") + marks + QLatin1Char(')') + m_query.order +
                          QStringLiteral(" limit ?");
                st.values << last << kPageRows;
            } else {
                st.sql += QStringLiteral(" limit ? offset ?");
                st.values << kPageRows << qint64(index) * kPageRows;
            }
            QSqlQuery s = sql::select(*m_conn, st.sql, st.values);
            const int cols = int(m_names.size());
            while (s.next()) {
                QVariantList row;
                row.reserve(cols);
                for (int i = 0; i < cols; ++i)
                    row << s.value(i);
                rows << row;
            }
        },
        QString());
    if (!r)
        return nullptr;
    while (m_recent.size() >= kPagesKept)
        m_pages.remove(m_recent.takeFirst());
    m_recent << index;
    return &*m_pages.insert(index, rows);
}

int ReportModel::rowsHeld() const
{
    int n = int(m_rows.size());
    for (const auto &p : m_pages)
        n += int(p.size());
    return n;
}

int ReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int ReportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

int ReportModel::columnOf(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant ReportModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_names.size())
        return {};
    if (!m_paged)
        return m_rows.at(row).value(column);
    const QList<QVariantList> *p = page(row / kPageRows);
    if (!p)
        return {};
    const int i = row % kPageRows;
    return i < p->size() ? p->at(i).value(column) : QVariant();
}

bool ReportModel::isNumberColumn(int column) const
{
    if (column < 0 || column >= m_types.size())
        return false;
    switch (m_types.at(column).id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString ReportModel::displayText(int row, int column) const
{
    if (column == 0)
        return QString::number(row + 1);
    return formatCell(value(row, column), m_decimals);
}

QVariant ReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= m_names.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole:
    case Qt::UserRole:
        return value(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // The embedded engine reports no type for computed columns: the value decides.
        if (index.column() == 0 || isNumberColumn(index.column()) ||
            isNumberType(value(index.row(), index.column()).typeId()))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case RowStateRole: {
        if (!m_desc || m_desc->colour == RowColour::None)
            return 0;
        const int row = index.row();
        return isOutRow(*m_desc, [&](const QString &n) { return value(row, n); }) ? 2 : 1;
    }
    default:
        return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= m_names.size())
        return {};
    return caption(section);
}

QString ReportModel::caption(int column) const
{
    if (column < 0 || column >= m_names.size())
        return {};
    if (column == 0)
        return QStringLiteral("序号");
    return m_captions.value(m_names.at(column).toLower(), m_names.at(column));
}

void ReportModel::setCaption(int column, const QString &caption)
{
    if (column <= 0 || column >= m_names.size())
        return;
    m_captions.insert(m_names.at(column).toLower(), caption);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

bool ReportModel::isFieldVisible(int column) const
{
    if (column < 0 || column >= m_names.size())
        return false;
    if (column == 0) // the row number
        return true;
    const auto it = m_shown.constFind(m_names.at(column).toLower());
    if (it != m_shown.constEnd())
        return *it;
    return !m_desc || !hiddenByDefault(*m_desc, m_names.at(column));
}

void ReportModel::setFieldVisible(int column, bool visible)
{
    if (column < 0 || column >= m_names.size())
        return;
    m_shown.insert(m_names.at(column).toLower(), column == 0 || visible);
}

bool hiddenByDefault(const ReportDescriptor &d, const QString &column)
{
    const QString name = schemaName(column);
    if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return true;
    if (name.size() > 2 && name.endsWith(QLatin1String("ID"), Qt::CaseInsensitive))
        return true;
    if (name.compare(QLatin1String("IOFlag"), Qt::CaseInsensitive) == 0 ||
        name == QStringLiteral("排序"))
        return true;
    // The ledger views carry balance columns that only the stock ledger detail fills.
    return d.kind != ReportKind::Ledger && name.startsWith(QStringLiteral("结存"));
}

} // namespace varelo::reports
