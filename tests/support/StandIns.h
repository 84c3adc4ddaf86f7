#pragma once

// Both outside systems of a test, as the tests start them: the WF-MAG sandbox
// (demo firm, TDS on a free loopback port, reached through FreeTDS) and the
// shop sandbox (web API and panel on a free loopback port) over a database of
// its own on the test run's MariaDB server. Stopped, and the shop database
// dropped, at the end. For tests that link wfmag_sandbox_testing and
// shop_sandbox_lib and have tools/ on their include path.

#include "tests/support/ShopStandIn.h"
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"

#include <QStringList>

#include <functional>
#include <memory>

struct StandIns {
    wfmag::SandboxInstance wfmag;
    std::unique_ptr<shopsandbox::SandboxInstance> shop;
    TestMariaDb::Server server;
    QString shopDb;

    // Starts WF-MAG, creates the shop database (its name begins with prefix)
    // and starts the shop over it with seed; edit may change the shop's
    // settings first. False with the reason in *error.
    bool start(const QString &prefix, shopsandbox::SandboxConfig::Seed seed, QString *error,
               const std::function<void(shopsandbox::SandboxConfig &)> &edit = {})
    {
        if (!wfmag.start(error) || !TestMariaDb::server(&server, error))
            return false;
        shopDb = TestMariaDb::createDatabase(prefix, error);
        if (shopDb.isEmpty())
            return false;
        shopsandbox::SandboxConfig config = standins::shopConfig(shopDb, seed);
        if (edit)
            edit(config);
        shop = std::make_unique<shopsandbox::SandboxInstance>(config);
        return shop->start(error);
    }

    void stop()
    {
        if (shop)
            shop->stop();
        wfmag.stop();
        if (!shopDb.isEmpty())
            TestMariaDb::dropDatabase(shopDb);
        shopDb.clear();
    }
    ~StandIns() { stop(); }

    // WF-MAG's server as a connection file and the settings name it ("127.0.0.1,port").
    QString wfmagServer() const { return QStringLiteral("127.0.0.1,%1").arg(wfmag.port()); }
    // The shop's admin host as the settings name it ("127.0.0.1:port/backend.php").
    QString adminAddress() const { return QStringLiteral("127.0.0.1:%1/backend.php").arg(shop->port()); }

    // The arguments of olnk5-demo-setup that write a workstation's connection
    // file into configDir and the demo firm's settings for both stand-ins; a
    // test with proxies before WF-MAG or MariaDB names the proxies' ports.
    QStringList demoSetupArguments(const QString &configDir, int wfmagPort = 0, int mysqlPort = 0) const
    {
        return {
            QStringLiteral("--config-dir"),   configDir,
            QStringLiteral("--wfmag-server"), QStringLiteral("127.0.0.1,%1").arg(wfmagPort > 0 ? wfmagPort : int(wfmag.port())),
            QStringLiteral("--mysql-host"),   server.host,
            QStringLiteral("--mysql-port"),   QString::number(mysqlPort > 0 ? mysqlPort : server.port),
            QStringLiteral("--mysql-user"),   server.user,
            QStringLiteral("--mysql-db"),     shopDb,
            QStringLiteral("--admin-host"),   adminAddress()};
    }
};
