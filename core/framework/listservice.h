#pragma once

#include "data/result.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace varelo {

class TDM;

// A table whose rows point at a list's row through a column: "select … from table where
// column=<ID>" must give no row before the list's row may be deleted.
struct ReferenceCheck
{
    QString table;
    QString column;
    QString condition; // further fixed condition of the query (e.g. "金额<>0"); empty = none
};

// Whether no reference check finds a row pointing at `id` (checked in the given order, the
// first hit ends the check). Throws SqlError.
bool isUnreferenced(TDM &dm, const QList<ReferenceCheck> &checks, qint64 id);

// Deletes the row `id` of `table` in one transaction, checking the references again inside it
// (so a reference added meanwhile by another workstation still refuses). Refusal message:
// "记录已被引用,不能被删除!".
Result deleteListRecord(TDM &dm, const QString &table, qint64 id,
                        const QList<ReferenceCheck> &checks = {});

// Swaps the 排序 values of two rows of `table` in one transaction.
Result swapSortOrder(TDM &dm, const QString &table, qint64 id, qint64 neighbourId);

// The first row of `table` after the sort position `afterSort` (in 排序 order) whose `column`
// contains `text`; nothing when there is none or the search cannot run (unknown table or
// column, table without 排序). `column` must be one of `allowedColumns`.
std::optional<qint64> searchNext(TDM &dm, const QString &table, const QString &column,
                                 const QString &text, const QVariant &afterSort,
                                 const QStringList &allowedColumns);

} // namespace varelo
