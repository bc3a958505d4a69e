#pragma once

#include "data/result.h"

#include <QString>
#include <QVariantList>
#include <functional>

namespace varelo {

class Connection;

// A piece of SQL with the values bound to its "?" placeholders, in order. A where part of a list
// is one of these (text beginning with " and " plus its values); so is every statement a dialog
// saves.
struct Statement
{
    QString sql;
    QVariantList values;

    bool isEmpty() const { return sql.isEmpty(); }
    Statement &operator+=(const Statement &other)
    {
        sql += other.sql;
        values += other.values;
        return *this;
    }
    friend Statement operator+(Statement a, const Statement &b) { return a += b; }
    friend bool operator==(const Statement &a, const Statement &b)
    {
        return a.sql == b.sql && a.values == b.values;
    }
};

// The three parts of a list statement: select part (up to and including a WHERE clause), where
// part (extra conditions, each beginning with " and ") and order part. The statement run is their
// plain concatenation.
struct ListQuery
{
    Statement select;
    Statement where;
    QString order;

    Statement statement() const { return select + where + Statement{order, {}}; }
};

// Runs the statements in order in one writing transaction; an empty statement ends the list (as a
// trailing ";" did). On any failure everything is rolled back and `failMessage` is returned.
Result runStatements(Connection &conn, const QList<Statement> &statements,
                     const QString &failMessage);

// Same, with the statements built inside the transaction (so that values such as the next sort
// position are read under the writer's lock).
Result runStatements(Connection &conn, const std::function<QList<Statement>()> &build,
                     const QString &failMessage);

} // namespace varelo
