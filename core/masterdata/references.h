#pragma once

#include "data/tdm.h"

namespace varelo {

// Looks up a row of a master table by typed text, the way the dialogs do (TDM's Find… of the
// table: code or name containing the text, first hit). `exactFirst` tries a row whose name (or
// code) equals the text before that, so that "五金" finds 五金 and not 五金配件. Tables without a
// look-up give "not found". Throws SqlError.
LookupResult findReference(TDM &dm, const QString &table, const QString &text,
                           bool exactFirst = false);

// The name column of a master table ("部门名称" for 部门表); empty for an unknown table.
QString referenceNameColumn(const QString &table);

} // namespace varelo
