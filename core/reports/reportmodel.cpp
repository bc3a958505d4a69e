#include "reportmodel.h"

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
    endResetModel();
}

Result ReportModel::open(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                         int decimals)
{
    const bool paged = d.kind == ReportKind::Detail;
    QStringList names;
    QList<QMetaType> types;
    QList<QVariantList> rows;
    int count = 0;
    const Result r = runGuarded(
        [&] {
            Statement first = q.statement;
            if (paged) {
                count = sql::scalar(conn, q.count.sql, q.count.values, 0).toInt();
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
            if (!paged)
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
        if (paged) {
            m_pages.insert(0, rows);
            m_recent << 0;
        } else {
            m_rows = std::move(rows);
        }
    } else {
        m_rowCount = 0;
    }
    endResetModel();
    return r;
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
            st.sql += QStringLiteral(" limit ? offset ?");
            st.values << kPageRows << qint64(index) * kPageRows;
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
    const QVariant v = value(row, column);
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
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
    return section == 0 ? QStringLiteral("序号") : m_names.at(section);
}

} // namespace varelo::reports
