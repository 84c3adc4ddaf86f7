#pragma once

#include "core/erp/SqlRun.h"

#include <QString>

// Finding WF-MAG articles of one warehouse by what the operator types: the
// text is looked for anywhere in the catalogue index, the trade index, the
// name and the bar code. The database does the search; at most kMaxRows rows
// come back (the first ones found, in no set order), and one more row tells
// that there were more.
namespace ArticleSearch {

constexpr int kMaxRows = 500;

// The search query; extraCondition: further lines of its WHERE clause
// ("and ..."), a fixed text of the program, never anything typed.
QString Sql(const QString &extraCondition = QString());

// The LIKE pattern that finds typed anywhere in a column: the text as WF-MAG
// stores it (code page 1250) with SQL Server's wildcards (%, _, [) and the
// escape character itself taken literally, between two %.
QString ContainsPattern(const QString &typed);

// The parameters of Sql for a warehouse and a typed text.
SqlParams Params(int warehouseId, const QString &typed);

// Runs the search; false (error set) when the query failed.
bool Open(QSqlQuery &q, const QString &sql, int warehouseId, const QString &typed, QString *error = nullptr);

} // namespace ArticleSearch
