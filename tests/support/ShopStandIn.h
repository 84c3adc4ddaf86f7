#pragma once

// The shop sandbox as the tests start it: over a database of the test run's
// MariaDB server. For tests that link shop_sandbox_lib and have tools/ on
// their include path.

#include "tools/shop-sandbox/SandboxInstance.h"
#include "tests/support/TestMariaDb.h"

namespace standins {

// The shop sandbox's settings for a database of the test run's MariaDB server.
inline shopsandbox::SandboxConfig shopConfig(const QString &database, shopsandbox::SandboxConfig::Seed seed)
{
    TestMariaDb::Server s;
    TestMariaDb::server(&s);
    shopsandbox::SandboxConfig config;
    config.mysqlHost = s.host;
    config.mysqlPort = s.port;
    config.mysqlUser = s.user;
    config.mysqlPassword = s.password;
    config.mysqlDatabase = database;
    config.seed = seed;
    return config;
}

} // namespace standins
