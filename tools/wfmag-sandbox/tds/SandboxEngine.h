#pragma once

// The engine the sandbox program and the product tests serve: WF-MAG's own
// database when it is built, otherwise the bare engine with an empty database
// of the same name.

#include "tools/wfmag-sandbox/engine/SqlEngine.h"
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"

#include <memory>

namespace wfmag {

// The database a login lands in when it names none.
QString sandboxDatabaseName();

// Opens the engine on dataDir (empty = in memory), with demo data or empty.
std::unique_ptr<Engine> openSandboxEngine(const QString &dataDir, bool demoData, QString *error = nullptr);

} // namespace wfmag
