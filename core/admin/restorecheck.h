#pragma once

#include "data/connection.h"
#include "data/result.h"

#include <QString>
#include <QStringList>

namespace varelo {

class TDM;

// The one check a restored copy passes before it may replace the live set: it opens as an
// account set (company, parameters, an operator) and its books add up. Failure carries the
// reason in the detail. *company gets the company name of the copy.
Result verifyRestoredSet(TDM &dm, QString *company);

// Embedded engine: the differences between the objects of the database file `file`
// (sqlite_master) and those the creation script and the program's own opening steps make, one a
// line; empty when they are the same. Triggers, views or indexes of its own, missing or changed
// tables all count.
QString sqliteSchemaDifference(const QString &file);

// Server: checks the table of contents of a pg_dump archive (`pg_restore -l`) against the
// objects of `scratch`, a database the creation script has just built. Only the set's own
// tables, sequences, views, indexes, constraints and their data may appear, and every table's
// data must. On success *list is the list for `pg_restore -L`: the data entries alone, in the
// order the script creates the tables (parents before the lines that refer to them).
bool archiveDataList(const QString &listing, Connection &scratch, QString *list, QString *why);

} // namespace varelo
