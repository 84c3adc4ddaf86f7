#pragma once

// WF-MAG's own database inside the sandbox: its tables, views, user types and
// stored procedures, and the demo data set.

#include "SqlEngine.h"

namespace wfmag {

enum class Seed { Empty, Demo };

// Name of the WF-MAG database the sandbox serves.
QString defaultDatabaseName(); // "WFMAG_DEMO"

// Opens the engine on dataDir (empty = in memory) with the WF-MAG database
// installed: on a new store its objects are created (and, with Seed::Demo, the
// demo data loaded); master gets [dbo].[WAPRODBREG] listing it. Procedures are
// registered on every open.
std::unique_ptr<Engine> openWfmag(const QString &dataDir, Seed seed, QString *error = nullptr);

} // namespace wfmag
