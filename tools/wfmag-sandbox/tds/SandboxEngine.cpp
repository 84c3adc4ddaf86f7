/*
 * Picks the served engine when the program is built. With WFMAG_SANDBOX_HAVE_DB defined, it opens
 * WF-MAG's database with the chosen seed; otherwise it opens the bare engine, ignores demoData and
 * creates one empty database under the fixed name.
 */
#include "tools/wfmag-sandbox/tds/SandboxEngine.h"

#ifdef WFMAG_SANDBOX_HAVE_DB
#include "tools/wfmag-sandbox/wfmag/WfmagDatabase.h"
#endif

namespace wfmag {

QString sandboxDatabaseName()
{
#ifdef WFMAG_SANDBOX_HAVE_DB
    return defaultDatabaseName();
#else
    return QStringLiteral("WFMAG_DEMO");
#endif
}

std::unique_ptr<Engine> openSandboxEngine(const QString &dataDir, bool demoData, QString *error)
{
#ifdef WFMAG_SANDBOX_HAVE_DB
    return openWfmag(dataDir, demoData ? Seed::Demo : Seed::Empty, error);
#else
    Q_UNUSED(demoData);
    std::unique_ptr<Engine> engine = Engine::open(dataDir, error);
    if (engine && !engine->createDatabase(sandboxDatabaseName(), error))
        return nullptr;
    return engine;
#endif
}

// The default instance runs in memory with demo data.
SandboxInstance::SandboxInstance()
    : SandboxInstance([](QString *error) { return openSandboxEngine(QString(), true, error); }, sandboxDatabaseName())
{
}

} // namespace wfmag
