#pragma once

#include "data/result.h"
#include "startup/catalogue.h"

#include <QList>
#include <QString>

namespace varelo {

class TDM;

// One figure of the check after a year-end: the old set's value and the new set's.
struct YearEndFigure
{
    QString what;
    double oldValue = 0;
    double newValue = 0;
    bool matches() const { return oldValue == newValue; }
};

struct YearEndReport
{
    QList<YearEndFigure> figures;
    // A failed run had created the new set and removed it again.
    bool newSetRemoved = false;
    bool allMatch() const;
    // One line per figure: "what: old / new", marked when they differ.
    QStringList lines() const;
};

// Year-end carry-forward: a new account set for the next year, listed in the catalogue, holding
// the master data, settings, operators and rights, templates and current balances of the old
// set, and its current stock as opening stock, in the state before the opening is completed.
// All or nothing: on any failure the new database and its catalogue row are removed and the old
// set is left as it was (apart from its log row).
class YearEndService
{
public:
    // `dm`: the old account set; `master`: the catalogue of the same server.
    YearEndService(TDM &dm, Connection &master);

    // The tables carried over, in copy order; every column they have is copied.
    static const QStringList &copiedTableNames();
    struct CopiedTable
    {
        QString table;
        QStringList columns;
    };
    // The copied tables with their columns as `conn`'s schema has them.
    static QList<CopiedTable> copiedTables(Connection &conn);

    // Checks the entries ("帐套编号不能为空！", ..., the database name rule, a catalogued name
    // or number: "帐套编号…已经存在！请重新输入。"), refuses while another program has the old
    // set open (naming it), builds the new set under a temporary name (see Catalogue::build)
    // and checks it against the old one before it is renamed and listed: opening stock = old
    // current stock per warehouse and product, and every row of every copied table equal over
    // all its columns. Success: "年终结存完成！请重新启动系统进入新帐套！"; a failed run or
    // check: "年终结存失败！" (the check's figures are in *report either way).
    Result run(const AccountSetRow &row, YearEndReport *report = nullptr,
               const ProgressFn &progress = {});

private:
    Result checkEntries(const AccountSetRow &row);
    void copy(Connection &target, const ProgressFn &progress);
    void carryStock(Connection &target);
    YearEndReport verify(Connection &target);

    TDM &m_dm;
    Connection &m_master;
};

} // namespace varelo
