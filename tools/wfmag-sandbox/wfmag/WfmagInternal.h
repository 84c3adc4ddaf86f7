#pragma once

// Parts of the WF-MAG installation shared between its source files.

#include "tools/wfmag-sandbox/wfmag/WfmagSql.h"

namespace wfmag::detail {

// Rows WF-MAG carries in every database, even without any firm set up.
bool loadBaseData(sql::Runner &db, QString *error);

// The demo data set (firms, operators, articles, contractors ...).
bool loadDemoData(sql::Runner &db, QString *error);

// Native bodies of WF-MAG's order procedures.
QVector<ProcedureDef> orderProcedures();

} // namespace wfmag::detail
