/*
 * Holds a report's result for a grid: `open` runs `readReportStart`, which reads everything for
 * most kinds but only the first page for detail reports, and `adopt` installs that read and resets
 * the model. Detail reports then read further pages on demand through `page` and `readPage`. Only
 * the most recently used pages stay in memory, and the total row count is found by a background
 * thread on a second connection. A shared set of connections that are streaming an export stops
 * the model from querying on those connections. Ledger reports get their running balance
 * recomputed on every row read at once.
 */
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

#include <algorithm>
#include <limits>
#include <memory>

namespace varelo::reports {

namespace {
// Connections currently inside `streamReportRows`. While a connection is in this set, `page` and
// `fetchMore` read nothing and the fallback count is skipped on it.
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

// Restores the schema's case of a driver's lower-cased column name. For example, "ioflag" gives
// "IOFlag", "货品id" gives "货品ID" and "id" gives "ID"; any other name comes back unchanged.
QString schemaName(const QString &driverName)
{
    if (driverName.compare(QStringLiteral("ioflag"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("IOFlag");
    if (driverName.endsWith(QStringLiteral("id"), Qt::CaseInsensitive))
        return driverName.left(driverName.size() - 2) + QStringLiteral("ID");
    return driverName;
}

// Each index is -1 when the result has no column of that name; `apply` then leaves rows untouched
// unless all six columns other than 结存单价 exist.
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

// The first row's balance is taken as delivered, as the opening balance. Each later row gets in +
// previous balance − out, rounded to `m_decimals`. For example, a previous balance of 10 and 100,
// then a row with in 5/60 and out 3/30, gives 12 and 130, with price 130/12 = 10.83 at two
// decimals. A zero quantity forces the money and the price to 0.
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

ReportModel::~ReportModel()
{
    // The count's thread holds a copy of the statement only; it is waited for, not cut off.
    if (m_counter)
        m_counter->wait();
}

// Bumping the generation makes a background count that is still running drop its result when it
// finishes.
void ReportModel::clear()
{
    beginResetModel();
    ++m_generation;
    m_rows.clear();
    m_pages.clear();
    m_recent.clear();
    m_rowCount = 0;
    m_atEnd = true;
    endResetModel();
}

namespace {
// Reads the cursor to its end, copying the first `cols` values of each row.
QList<QVariantList> remainingRows(QSqlQuery &s, int cols)
{
    QList<QVariantList> rows;
    while (s.next()) {
        QVariantList row;
        row.reserve(cols);
        for (int i = 0; i < cols; ++i)
            row << s.value(i);
        rows << row;
    }
    return rows;
}
} // namespace

QList<QVariantList> ReportModel::readRows(const Statement &st) const
{
    QSqlQuery s = sql::select(*m_conn, st.sql, st.values);
    return remainingRows(s, int(m_names.size()));
}

// `out` is reset first, so a failed read leaves it empty. Column names come from `q.columnNames`
// where given, otherwise from `schemaName` of the driver's field name. The field types are kept
// for right-aligning number columns.
Result readReportStart(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                       int decimals, int pageRows, ReportFirstRead *out)
{
    *out = {};
    const bool paged = d.kind == ReportKind::Detail;
    return runGuarded(
        [&] {
            Statement first = q.statement;
            // Only detail reports are paged; every other kind reads its whole result here.
            if (paged) {
                first.sql += QStringLiteral(" limit ? offset 0");
                first.values << pageRows;
            }
            QSqlQuery s = sql::select(conn, first.sql, first.values);
            const QSqlRecord rec = s.record();
            for (int i = 0; i < rec.count(); ++i) {
                out->names << (i < q.columnNames.size() ? q.columnNames.at(i)
                                                        : schemaName(rec.fieldName(i)));
                out->types << rec.field(i).metaType();
            }
            out->rows = remainingRows(s, rec.count());
            if (d.kind == ReportKind::Ledger) {
                RunningBalance b(out->names, decimals);
                for (QVariantList &row : out->rows)
                    b.apply(row);
            }
        },
        QStringLiteral("查询出错！"));
}

Result ReportModel::open(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                         int decimals)
{
    ReportFirstRead first;
    const Result r = readReportStart(conn, d, q, decimals, m_nextPageRows, &first);
    return adopt(conn, d, q, decimals, r, std::move(first));
}

// On a failed read the model ends with no rows and at its end. On success, a detail read that
// fills a whole page leaves the end open: with 1000 rows per page and 1000 rows read, `fetchMore`
// later reads page 1, finds it empty and only then marks the end.
Result ReportModel::adopt(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                          int decimals, const Result &r, ReportFirstRead first)
{
    m_decimals = decimals;
    const bool paged = d.kind == ReportKind::Detail;
    const int pageRows = m_nextPageRows;
    QStringList names = std::move(first.names);
    QList<QMetaType> types = std::move(first.types);
    QList<QVariantList> rows = std::move(first.rows);
    const int count = int(rows.size());
    beginResetModel();
    ++m_generation;
    m_conn = &conn;
    m_desc = &d;
    m_query = q;
    m_pages.clear();
    m_recent.clear();
    m_rows.clear();
    m_paged = paged;
    m_pageRows = pageRows;
    m_pagesRead = paged ? 1 : 0;
    if (r) {
        m_names = names;
        m_types = types;
        m_rowCount = count;
        m_atEnd = !paged || count < pageRows;
        if (paged) {
            // Page 0 starts out held and counts as the most recently used page.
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
    // The count runs only while more rows may follow and background counting is enabled.
    if (r && !m_atEnd && m_countInBackground)
        startCount();
    return r;
}

Result countReportRows(Connection &conn, const ReportQuery &q, qint64 *rows)
{
    return runGuarded(
        [&] {
            // The count wraps `q.body` when it has one, otherwise the full statement, as a
            // subquery: "select count(*) from (…) c".
            const Statement &body = q.body.sql.isEmpty() ? q.statement : q.body;
            *rows = sql::scalar(conn,
                                QStringLiteral("select count(*) from (") + body.sql +
                                    QStringLiteral(") c"),
                                body.values, 0)
                        .toLongLong();
        },
        QStringLiteral("查询出错！"));
}

// Grows the row count to the counted total in one insertion, clamped to the int range. It never
// shrinks the rows already shown, and it does nothing once the end is known.
void ReportModel::setCounted(qint64 rows)
{
    if (m_atEnd)
        return;
    m_atEnd = true;
    const int total = int(qMin<qint64>(rows, std::numeric_limits<int>::max()));
    if (total > m_rowCount) {
        beginInsertRows({}, m_rowCount, total - 1);
        m_rowCount = total;
        endInsertRows();
    }
    emit rowsCounted(m_rowCount);
}

Result ReportModel::countNow()
{
    if (m_atEnd || !m_conn)
        return Result::success();
    qint64 n = 0;
    const Result r = countReportRows(*m_conn, m_query, &n);
    if (r)
        setCounted(n);
    return r;
}

void ReportModel::startCount()
{
    // The thread gets copies of the connection spec and the query, and opens its own connection
    // from the spec. A count of -1 left in `rows` means that the thread could not open a
    // connection or could not count.
    const Connection::Spec spec = m_conn->spec();
    const ReportQuery q = m_query;
    const int generation = m_generation;
    auto rows = std::make_shared<qint64>(-1);
    QThread *t = QThread::create([=] {
        std::unique_ptr<Connection> conn = spec.open();
        qint64 n = 0;
        if (conn && countReportRows(*conn, q, &n))
            *rows = n;
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    connect(t, &QThread::finished, this, [this, rows, generation] {
        // A count started before a later `clear` or `adopt` belongs to an older result and is
        // dropped.
        if (generation != m_generation)
            return;
        if (*rows >= 0)
            setCounted(*rows);
        else if (!isStreaming(m_conn))
            countNow(); // no second connection: count on the report's own
    });
    if (m_counter)
        m_counter->wait(); // at most one count at a time
    m_counter = t;
    t->start(QThread::LowPriority);
}

// Only the root of a paged report whose end is still unknown can fetch more.
bool ReportModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_paged && !m_atEnd;
}

void ReportModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent) || isStreaming(m_conn))
        return;
    // The next page follows the rows shown so far: with 2000 rows shown and 1000 rows per page,
    // page 2 is read. A page shorter than `m_pageRows` marks the end.
    const int index = m_rowCount / m_pageRows;
    const QList<QVariantList> *p = page(index);
    if (!p)
        return;
    const int n = int(p->size());
    if (n > 0) {
        beginInsertRows({}, m_rowCount, m_rowCount + n - 1);
        m_rowCount += n;
        endInsertRows();
    }
    if (n < m_pageRows && !m_atEnd) {
        m_atEnd = true;
        emit rowsCounted(m_rowCount);
    }
}

// The pages held are kept in least-recently-used order in `m_recent`. A hit moves the page to the
// back of that list. A miss reads the page and drops the oldest pages until fewer than
// `kPagesKept` remain. A read error returns null and shows no message.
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
    const Result r = runGuarded([&] { rows = readPage(index); }, QString());
    if (!r)
        return nullptr;
    ++m_pagesRead;
    while (m_recent.size() >= kPagesKept)
        m_pages.remove(m_recent.takeFirst());
    m_recent << index;
    return &*m_pages.insert(index, rows);
}

// Chooses how to read a page. If the previous page is held, rows are read after its last key. If
// the next page is held, rows are read before its first key in reverse order. Past the middle of a
// counted result, rows are read by offset from the end. Otherwise a plain limit/offset on the full
// statement is used. The key-based reads need both `keys` and `body`.
QList<QVariantList> ReportModel::readPage(int index) const
{
    // The order's key values of a held row; empty when a key is missing or null.
    auto keyOf = [this](const QVariantList &row) {
        QVariantList key;
        for (const QString &k : m_query.keys) {
            const int c = columnOf(k);
            if (c < 0 || row.value(c).isNull())
                return QVariantList();
            key << row.value(c);
        }
        return key;
    };
    QString descending;
    for (const QString &k : m_query.keys)
        descending += (descending.isEmpty() ? QStringLiteral(" order by ") : QStringLiteral(","))
                      + k + QStringLiteral(" desc");
    // Appends a row-value comparison, such as "and (k1,k2) > (?,?)", to `body`, followed by the
    // given order and a limit. `body` must therefore end inside a where clause.
    auto after = [&](const QVariantList &key, const char *cmp, const QString &order, int limit) {
        const QString marks =
            QStringList(QList<QString>(key.size(), QStringLiteral("?"))).join(QLatin1Char(','));
        Statement st = m_query.body;
        st.sql += QStringLiteral(" and (") + m_query.keys.join(QLatin1Char(',')) +
                  QStringLiteral(") ") + QLatin1String(cmp) + QStringLiteral(" (") + marks +
                  QLatin1Char(')') + order + QStringLiteral(" limit ?");
        st.values << key << limit;
        return st;
    };
    const bool keyed = !m_query.keys.isEmpty() && !m_query.body.sql.isEmpty();
    const auto before = m_pages.constFind(index - 1);
    if (keyed && before != m_pages.constEnd() && !before->isEmpty()) {
        // The page after a page held: on from its last row along the order's index.
        const QVariantList key = keyOf(before->last());
        if (!key.isEmpty())
            return readRows(after(key, ">", m_query.order, m_pageRows));
    }
    const qint64 start = qint64(index) * m_pageRows;
    const auto next = m_pages.constFind(index + 1);
    if (keyed && next != m_pages.constEnd() && !next->isEmpty()) {
        // The page before a page held (scrolling up from the end): back from its first row.
        const QVariantList key = keyOf(next->first());
        if (!key.isEmpty()) {
            QList<QVariantList> rows = readRows(after(key, "<", descending, m_pageRows));
            std::reverse(rows.begin(), rows.end());
            return rows;
        }
    }
    // For example, with 10500 rows, 1000 rows per page and page 9: start is 9000, n is 1000 and
    // the offset is 500 in descending order. Reversing those rows gives rows 9000 to 9999.
    if (keyed && m_atEnd && start > qint64(m_rowCount) / 2) {
        // Nearer the end of a counted result: from the end in the reverse order.
        const qint64 n = qMin<qint64>(m_pageRows, m_rowCount - start);
        if (n <= 0)
            return {};
        Statement st = m_query.body;
        st.sql += descending + QStringLiteral(" limit ? offset ?");
        st.values << n << qint64(m_rowCount) - start - n;
        QList<QVariantList> rows = readRows(st);
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
    Statement st = m_query.statement;
    st.sql += QStringLiteral(" limit ? offset ?");
    st.values << m_pageRows << start;
    return readRows(st);
}

// Counts the rows actually in memory: a whole unpaged result, or only the pages held now.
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

// In a paged report a value outside the held pages is read from the database. For example, row
// 2345 at 1000 rows per page is entry 345 of page 2.
QVariant ReportModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_names.size())
        return {};
    if (!m_paged)
        return m_rows.at(row).value(column);
    const QList<QVariantList> *p = page(row / m_pageRows);
    if (!p)
        return {};
    const int i = row % m_pageRows;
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
    // Column 0 always shows the row number, whatever the statement puts there.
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
    // 0 when the report has no colour rule, 2 when `isOutRow` holds for the row (the "out"
    // colour), and 1 otherwise.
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

// Captions are keyed by the lower-cased column name, so they keep applying when the columns are
// reordered. Column 0 is always "序号".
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
    // The row-number column keeps its fixed caption.
    if (column <= 0 || column >= m_names.size())
        return;
    m_captions.insert(m_names.at(column).toLower(), caption);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// A choice made by the user wins; otherwise `hiddenByDefault` decides, and every column shows when
// no report is open.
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
    // Column 0 is always stored as visible.
    m_shown.insert(m_names.at(column).toLower(), column == 0 || visible);
}

// "ID", names longer than two characters ending in ID (such as "货品ID"), IOFlag and 排序 are hidden.
// For example, "结存数量" is hidden in every report kind except Ledger.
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
