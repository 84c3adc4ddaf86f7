#pragma once

// Both stand-ins and a data module connected to them, as the client has them
// after its start-up: the WF-MAG sandbox (demo data, integrator objects
// upgraded), the shop sandbox on a fresh test MariaDB database (integrator
// tables created), the web API signed in.

#include "core/engine/TDM.h"
#include "core/engine/TSession.h"
#include "core/erp/MSSQLStructure.h"
#include "core/erp/SqlRun.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/settings/TAppConfig.h"
#include "core/shop/ShopStructVersion.h"
#include "tests/support/StandIns.h"
#include "tools/wfmag-sandbox/tds/SandboxEngine.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

struct EngineStage : StandIns {
    QTemporaryDir folder;
    std::unique_ptr<TDM> dm;

    bool start(shopsandbox::SandboxConfig::Seed seed, QString *error)
    {
        qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("home")).toUtf8());
        if (!StandIns::start(QStringLiteral("engine"), seed, error))
            return false;
        dm = wfmagConnectedDM(error);
        if (!dm)
            return false;
        MSSQLStructure::UpgradeRun run;
        if (!run.Run(dm->MSConn())) {
            *error = QStringLiteral("WF-MAG upgrade failed");
            return false;
        }
        if (!joinFirmAndShop(dm.get(), error))
            return false;
        if (!RunSoteMySQLStructUpgrade(dm->myConn(), TSoteMySQLUpgradeReport())) {
            *error = QStringLiteral("shop upgrade failed");
            return false;
        }
        return true;
    }

    // A data module in folder (its settings files and log) with its WF-MAG
    // connection open; nullptr with the reason in *error.
    std::unique_ptr<TDM> wfmagConnectedDM(QString *error)
    {
        auto d = std::make_unique<TDM>(folder.path(), QStringLiteral("OLNK5_client"));
        d->WFMagSQLConn()->SetParams(wfmagServer(), wfmag.database());
        if (!TSession(d.get()).TestWFMag(error))
            return nullptr;
        return d;
    }

    // Firm 1 chosen (WF-MAG's integrator objects must be there), the shop
    // database opened, the warehouse and price kinds every engine test
    // counts on, and the workstation's own web API services signed in.
    bool joinFirmAndShop(TDM *d, QString *error)
    {
        d->SetFirm(1);
        TmySQLConfig *my = d->AppConfig()->mySQLConfigDB();
        my->Server = server.host;
        my->Port = server.port;
        my->User = server.user;
        my->Pass = server.password;
        my->DBName = shopDb;
        TSession session(d);
        if (!session.OpenShopDatabase(error))
            return false;
        TWFMAGConfig *wf = d->AppConfig()->WFMAGConfigDB();
        wf->DomyslnyMagazyn = 1;
        wf->CenaDetalicza = 1;
        wf->CenaHurtowaA = 2;
        wf->CenaHurtowaB = 3;
        wf->CenaHurtowaC = 4;
        d->PrepareArticleStockExpression();
        TSOTEConfig *sote = d->AppConfig()->SOTEConfigDB();
        sote->AdmHostProtocol = QStringLiteral("http://");
        sote->AdmHostAdddress = adminAddress();
        sote->WebAPILogin = QStringLiteral("webapi");
        sote->WebAPIPasswd = QStringLiteral("webapi-demo");
        return session.SignInWebApi(error); // the services stay with the data module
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

    ~EngineStage() { dm.reset(); }
};
