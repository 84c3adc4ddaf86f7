#pragma once

// Both stand-ins and a data module connected to them, as the client has them
// after its start-up: the WF-MAG sandbox (demo data, integrator objects
// upgraded), the shop sandbox on a fresh test MariaDB database (integrator
// tables created), the web API signed in.

#include "MSSQLStructure.h"
#include "shop-sandbox/SandboxInstance.h"
#include "WfmagSandboxInstance.h"
#include "SqlRun.h"
#include "SandboxEngine.h"
#include "ShopStructVersion.h"
#include "TAppConfig.h"
#include "TDM.h"
#include "TSoteSOAP.h"
#include "TWFMagSQLConnClass.h"
#include "TestMariaDb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

struct EngineStage {
    QTemporaryDir folder;
    wfmag::SandboxInstance wfmag;
    QString shopDb;
    std::unique_ptr<shopsandbox::SandboxInstance> shop;
    std::unique_ptr<TDM> dm;

    bool start(shopsandbox::SandboxConfig::Seed seed, QString *error)
    {
        qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("home")).toUtf8());
        if (!wfmag.start(error))
            return false;
        shopDb = TestMariaDb::createDatabase(QStringLiteral("engine"), error);
        if (shopDb.isEmpty())
            return false;
        TestMariaDb::Server s;
        TestMariaDb::server(&s);
        shopsandbox::SandboxConfig config;
        config.mysqlHost = s.host;
        config.mysqlPort = s.port;
        config.mysqlUser = s.user;
        config.mysqlPassword = s.password;
        config.mysqlDatabase = shopDb;
        config.seed = seed;
        shop = std::make_unique<shopsandbox::SandboxInstance>(config);
        if (!shop->start(error))
            return false;

        dm = std::make_unique<TDM>(folder.path(), QStringLiteral("OLNK5_client"));
        dm->WFMagSQLConn()->SetParams(QStringLiteral("127.0.0.1,%1").arg(wfmag.port()), wfmag.database());
        QString status;
        dm->WFMagSQLConn()->TestConnection(dm->MSConn(), status, error);
        if (status != QLatin1String("OK"))
            return false;
        MSSQLStructure::UpgradeRun run;
        if (!run.Run(dm->MSConn())) {
            *error = QStringLiteral("WF-MAG upgrade failed");
            return false;
        }
        dm->SetFirm(1);
        TmySQLConfig *my = dm->AppConfig()->mySQLConfigDB();
        my->Server = s.host;
        my->Port = s.port;
        my->User = s.user;
        my->Pass = s.password;
        my->DBName = shopDb;
        if (!my->OpenConnection(dm->myConn(), error))
            return false;
        if (!RunSoteMySQLStructUpgrade(dm->myConn(), TSoteMySQLUpgradeReport())) {
            *error = QStringLiteral("shop upgrade failed");
            return false;
        }
        TWFMAGConfig *wf = dm->AppConfig()->WFMAGConfigDB();
        wf->DomyslnyMagazyn = 1;
        wf->CenaDetalicza = 1;
        wf->CenaHurtowaA = 2;
        wf->CenaHurtowaB = 3;
        wf->CenaHurtowaC = 4;
        dm->PrepareArticleStockExpression();
        CreateSoteServices(shop->backendUrl(), dm->MSConn(), dm->myConn());
        QString code;
        SoteWebAPI->SignIn(QStringLiteral("webapi"), QStringLiteral("webapi-demo"), code, QString(), error);
        return code.isEmpty();
    }

    // Runs SQL on the shop database (statements separated by ";" line ends).
    QString shopSql(const QString &sql)
    {
        QString error;
        shop->runSql(sql, &error);
        return error;
    }
    QVariant shopValue(const QString &sql)
    {
        QSqlQuery q(dm->myConn());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    QString wfmagSql(const QString &sql)
    {
        QSqlQuery q(dm->MSConn());
        QString error;
        SqlRun::Exec(q, sql, {}, &error);
        return error;
    }

    ~EngineStage()
    {
        FreeSoteServices();
        dm.reset();
        if (shop)
            shop->stop();
        wfmag.stop();
        if (!shopDb.isEmpty())
            TestMariaDb::dropDatabase(shopDb);
    }
};
