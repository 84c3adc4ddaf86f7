#pragma once

// Both stand-ins for the configurator's tests: the WF-MAG sandbox (TDS over
// FreeTDS), a shop database on the test run's MariaDB with the shop sandbox's
// demo data, and the shop sandbox serving its web API and panel.

#include "core/engine/TDM.h"
#include "core/engine/TSession.h"
#include "core/erp/MSSQLStructure.h"
#include "core/erp/SqlRun.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/settings/TAppConfig.h"
#include "core/shop/ShopStructVersion.h"
#include "tests/support/StandIns.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

class ConfigStandIns : public StandIns
{
public:
    QTemporaryDir dir;

    // The config directory is "config" inside the temporary directory, and iniPath places
    // OLNK5_MSSQLCon.ini there.
    QString configDir() const { return dir.filePath(QStringLiteral("config")); }
    QString iniPath() const { return configDir() + QStringLiteral("/OLNK5_MSSQLCon.ini"); }

    bool start(const QString &name, QString *error)
    {
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        return QDir().mkpath(configDir()) && StandIns::start(name, shopsandbox::SandboxConfig::Seed::Demo, error);
    }

    void writeConnectionFile(const QString &database = QString())
    {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Writes CRLF lines; an empty database argument falls back to the sandbox's database name.
        f.write(QStringLiteral("[Connection]\r\nHostName=%1\r\nDBName=%2\r\n")
                    .arg(wfmagServer(), database.isEmpty() ? wfmag.database() : database)
                    .toUtf8());
    }

    // A data module connected to the WF-MAG sandbox with the firm chosen.
    std::unique_ptr<TDM> connectedDM(int firm)
    {
        auto dm = std::make_unique<TDM>(configDir(), QStringLiteral("tst_config"));
        dm->WFMagSQLConn()->SetParams(wfmagServer(), wfmag.database());
        // Returns null when TestWFMag fails, and only then is the firm left unset; storedText
        // turns null into "<no connection>".
        if (!TSession(dm.get()).TestWFMag(nullptr))
            return nullptr;
        dm->SetFirm(firm);
        return dm;
    }

    void wfmagSql(const QString &sql)
    {
        // Goes through a firm 1 module, so the statement runs on the WF-MAG database.
        auto dm = connectedDM(1);
        QVERIFY(dm);
        QSqlQuery q(dm->MSConn());
        QString error;
        QVERIFY2(SqlRun::Exec(q, sql, {}, &error), qPrintable(error));
    }

    void ensureWfmagUpgraded()
    {
        auto dm = connectedDM(1);
        QVERIFY(dm);
        if (!MSSQLStructure::VersionMatches(dm->GetMSSQLStructVersion())) {
            MSSQLStructure::UpgradeRun run;
            QVERIFY(run.Run(dm->MSConn()));
        }
    }

    void ensureShopUpgraded()
    {
        {
            QSqlDatabase db = TestMariaDb::connection(QStringLiteral("tst_config_shop"), shopDb);
            QVERIFY(db.open());
            // Upgrades only when the stored shop version does not match.
            if (!SoteMySQLStructVersionMatches(GetMySQLStructVersion(db)))
                QVERIFY(RunSoteMySQLStructUpgrade(db, TSoteMySQLUpgradeReport()));
            // The QSqlDatabase copy leaves scope in the inner block before removeDatabase, so the
            // connection is not in use when it is removed.
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst_config_shop"));
    }

    // The settings of a firm that reach both stand-ins; edit changes them before they are stored.
    void configureFirm(int firm, const std::function<void(TAppConfig &)> &edit = {})
    {
        auto dm = connectedDM(firm);
        QVERIFY(dm);
        TAppConfig *c = dm->AppConfig();
        QVERIFY(c->Load());
        TmySQLConfig *my = c->mySQLConfigDB();
        // Points the shop settings at the test MariaDB and at the shop sandbox's admin with the
        // demo logins; the default warehouse and retail price fields are set to 1.
        my->Server = server.host;
        my->Port = server.port;
        my->User = server.user;
        my->Pass = server.password;
        my->DBName = shopDb;
        TSOTEConfig *sote = c->SOTEConfigDB();
        sote->AdmHostProtocol = QStringLiteral("http://");
        sote->AdmHostAdddress = adminAddress();
        sote->PnlLogin = QStringLiteral("admin");
        sote->PnlPasswd = QStringLiteral("admin-demo");
        sote->WebAPILogin = QStringLiteral("webapi");
        sote->WebAPIPasswd = QStringLiteral("webapi-demo");
        c->WFMAGConfigDB()->DomyslnyMagazyn = 1;
        c->WFMAGConfigDB()->CenaDetalicza = 1;
        // edit runs after these defaults and before Save, so it can override any of them.
        if (edit)
            edit(*c);
        QString error;
        QVERIFY2(c->Save(&error), qPrintable(error));
    }

    // The settings text stored for the firm (empty when there is no row).
    QString storedText(int firm)
    {
        auto dm = connectedDM(firm);
        if (!dm)
            return QStringLiteral("<no connection>");
        QSqlQuery q(dm->MSConn());
        // Returns an empty string both when the query fails and when the firm has no row.
        if (!SqlRun::Open(q, QStringLiteral("select USTAWIENIA from dbo.OLNK5_tFirmaUstawienia where ID_FIRMY = :f"),
                          {{QStringLiteral(":f"), firm}})
            || !q.next())
            return QString();
        return q.value(0).toString();
    }
};
