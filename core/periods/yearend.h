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

    // The tables carried over, in copy order, with their columns.
    struct CopiedTable
    {
        QString table;
        QStringList columns;
    };
    static const QList<CopiedTable> &copiedTables();

    // Checks the entries ("帐套编号不能为空！", ... and the database name rule), creates and fills
    // the new set, then checks it against the old one: opening stock = old current stock per
    // warehouse and product, the same receivables, payables and account balances, the same row
    // count in every copied table. Success: "年终结存完成！请重新启动系统进入新帐套！"; a failed
    // run or check: "年终结存失败！" (the check's figures are in *report either way).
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
