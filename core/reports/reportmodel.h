#pragma once

#include "data/result.h"
#include "reportquery.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QThread>

namespace varelo {
class Connection;
}

namespace varelo::reports {

// What a report's first read takes from the database: its columns and the first page (a
// detail) or every row (lists and summaries).
struct ReportFirstRead
{
    QStringList names;
    QList<QMetaType> types;
    QList<QVariantList> rows;
};

// The first read of a report on any connection (the window runs it on a connection of a worker
// thread, so that it can be cancelled). `pageRows` bounds a detail's first page.
Result readReportStart(Connection &conn, const ReportDescriptor &d, const ReportQuery &q,
                       int decimals, int pageRows, ReportFirstRead *out);

// The rows of a report for its grid. Details are read a page at a time as the grid scrolls to
// them (fetchMore adds the next page; a few pages are kept and pages let go are read again when
// the grid comes back to them), so a report of a million rows never sits in memory; lists and
// summaries, bounded by the master data, are read at once. The stock ledger detail gets its
// running balance here, never in the books. The first column shows the row number ("序号").
//
// A detail also counts its rows (on a connection of its own in the background, so the window
// never waits); once the count is known the grid has every row, and a page far from those held
// (the end, a row dragged to) is read directly: on from a neighbour held along the order's
// index, else from the nearer end of the order.
class ReportModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ReportModel(QObject *parent = nullptr);
    ~ReportModel() override;

    // Runs the report's statement on `conn` (kept for the pages read later). `decimals` rounds
    // the running balance.
    Result open(Connection &conn, const ReportDescriptor &d, const ReportQuery &q, int decimals);
    // The same with the first read done elsewhere (readReportStart with nextPageRows(), its
    // result `read`); later pages are read on `conn`.
    Result adopt(Connection &conn, const ReportDescriptor &d, const ReportQuery &q, int decimals,
                 const Result &read, ReportFirstRead first);
    int nextPageRows() const { return m_nextPageRows; }
    // Empties the grid (a report opens empty until its conditions are given).
    void clear();
    const ReportDescriptor *descriptor() const { return m_desc; }
    const ReportQuery &query() const { return m_query; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    bool isEmpty() const { return m_rowCount == 0; }
    bool isPaged() const { return m_paged; }
    QStringList fieldNames() const { return m_names; }
    int columnOf(const QString &name) const; // ignoring case; -1 when absent
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &name) const { return value(row, columnOf(name)); }
    QString displayText(int row, int column) const;
    // The column's caption (the field name unless the user gave another) and whether the grid
    // shows it (identifiers, flags and unfilled balance columns are hidden until shown).
    QString caption(int column) const;
    void setCaption(int column, const QString &caption);
    bool isFieldVisible(int column) const;
    void setFieldVisible(int column, bool visible);
    QString fieldName(int column) const { return m_names.value(column); }
    // Rows held in memory now (for the memory figures).
    int rowsHeld() const;

    // Whether every row of the result is counted (always for lists and summaries).
    bool isCounted() const { return m_atEnd; }
    // Counts a detail's rows now on its own connection, unless already known.
    Result countNow();
    // Rows per page read (from the next open; the tests use small pages).
    void setPageRows(int rows) { m_nextPageRows = qMax(1, rows); }
    int pageRows() const { return m_pageRows; }
    // Pages read from the database since the last open (the first page included).
    int pagesRead() const { return m_pagesRead; }
    // Whether open() counts a detail's rows in the background (the window); off by default.
    void setCountInBackground(bool on) { m_countInBackground = on; }

    // 0: the report colours no rows; 1: an "in" row; 2: an "out" row (returns, issues,
    // payments). The window turns it into the background colour.
    static constexpr int RowStateRole = Qt::UserRole + 1;

    static constexpr int kPageRows = 500;
    static constexpr int kPagesKept = 16;

signals:
    // The number of rows of the result is known (the grid now has them all).
    void rowsCounted(int rows);

private:
    const QList<QVariantList> *page(int index) const;
    QList<QVariantList> readPage(int index) const;
    void setCounted(qint64 rows);
    void startCount();
    QList<QVariantList> readRows(const Statement &st) const;
    bool isNumberColumn(int column) const;

    Connection *m_conn = nullptr;
    const ReportDescriptor *m_desc = nullptr;
    ReportQuery m_query;
    QStringList m_names;
    QList<QMetaType> m_types;
    int m_rowCount = 0;
    int m_decimals = -1;
    QHash<QString, QString> m_captions; // by lower-case field name
    QHash<QString, bool> m_shown;
    bool m_paged = false;
    bool m_atEnd = true; // every row of the result is counted in m_rowCount
    QList<QVariantList> m_rows; // whole results
    mutable QHash<int, QList<QVariantList>> m_pages;
    mutable QList<int> m_recent; // page numbers, most recent last
    int m_pageRows = kPageRows;
    int m_nextPageRows = kPageRows;
    mutable int m_pagesRead = 0;
    bool m_countInBackground = false;
    int m_generation = 0; // a count started before the last open is not taken
    QPointer<QThread> m_counter;
};

// The number of rows of a detail's result.
Result countReportRows(Connection &conn, const ReportQuery &q, qint64 *rows);

// Whether an export is reading a result forward only on `conn`. The server ends such a result
// when another statement runs on the connection, so models read no pages meanwhile.
bool isStreaming(const Connection *conn);
void setStreaming(const Connection *conn, bool on);

// Columns a report's grid hides until the user shows them: identifiers, flags, the sort order
// and, outside the stock ledger detail, the balance columns the ledger leaves at zero.
bool hiddenByDefault(const ReportDescriptor &d, const QString &column);

// Column names as our schema writes them: the server folds unquoted names to lower case.
QString schemaName(const QString &driverName);

// The running balance of the stock ledger detail, applied to rows in order: the first row's
// balance is the opening; each following row's quantity and amount are the previous ones plus
// in minus out, rounded; a zero quantity zeroes amount and unit price.
class RunningBalance
{
public:
    RunningBalance(const QStringList &names, int decimals);
    void apply(QVariantList &row);

private:
    int m_inQ, m_inM, m_outQ, m_outM, m_balQ, m_balP, m_balM;
    int m_decimals;
    bool m_first = true;
    double m_q = 0, m_m = 0;
};

} // namespace varelo::reports
