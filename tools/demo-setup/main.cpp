// olnk5-demo-setup: prepares a demo firm and shop for the synchronisation,
// as an administrator would with the configurator: the connection file, the
// integrator's objects in both databases, the settings row of firm 1 and the
// links of the shop's products to WF-MAG articles with the same index.
// Passwords come only from the environment and are never printed.

#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TSession.h"
#include "core/erp/MSSQLStructure.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/erp/WFMagFunctions.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/Platform.h"
#include "core/shop/ShopStructVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>

int main(int argc, char *argv[])
{
    Platform::KeepSecretsInProcess(); // passwords are held from here on: no core dumps
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Konfiguracja demonstracyjnej firmy i sklepu Ostrolink ST5.\n"
        "Hasła: OLNK5_DEMO_MYSQL_PASSWORD (MySQL sklepu), OLNK5_DEMO_WEBAPI_PASSWORD (web API, domyślnie webapi-demo), "
        "OLNK5_DEMO_PANEL_PASSWORD (panel administracyjny, domyślnie admin-demo)."));
    parser.addHelpOption();
    // Registers an option that takes a value and returns it, so parser.value() can read that
    // option later. An empty default leaves the option with no default, and parser.value() then
    // gives an empty string when the option is absent.
    auto opt = [&](const char *name, const char *text, const char *value, const char *def = "") {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromUtf8(text), QString::fromLatin1(value),
                             QString::fromLatin1(def));
        parser.addOption(o);
        return o;
    };
    const auto configDir = opt("config-dir", "Folder na OLNK5_MSSQLCon.ini.", "folder");
    const auto wfmagServer = opt("wfmag-server", "Serwer WF-MAG (host,port).", "serwer");
    const auto wfmagDb = opt("wfmag-db", "Baza WF-MAG.", "baza", "WFMAG_DEMO");
    const auto mysqlHost = opt("mysql-host", "Serwer MySQL sklepu.", "host", "127.0.0.1");
    const auto mysqlPort = opt("mysql-port", "Port MySQL sklepu.", "port", "3306");
    const auto mysqlUser = opt("mysql-user", "Użytkownik MySQL sklepu.", "user");
    const auto mysqlDb = opt("mysql-db", "Baza sklepu.", "baza");
    const auto adminHost = opt("admin-host", "Adres zaplecza sklepu bez protokołu (np. 127.0.0.1:8080/backend.php).", "adres");
    const auto interval = opt("interval", "Interwał synchronizacji w tle w minutach.", "min", "5");
    const auto mysqlTimeout = opt("mysql-timeout", "Czas oczekiwania na serwer MySQL sklepu w sekundach.", "s", "30");
    // Handles --help and rejects unknown options before any connection is made.
    parser.process(app);

    TDM dm(parser.value(configDir), QStringLiteral("olnk5-demo-setup"));
    TWFMagSQLConnClass *conn = dm.WFMagSQLConn();
    QString message;
    // Loads what the connection file already holds. SetParams then replaces the server and
    // database with the command-line values.
    conn->LoadFromIni(&message);
    conn->SetParams(parser.value(wfmagServer), parser.value(wfmagDb));
    // The connection file is written only after the WF-MAG test passes. Both failures report
    // through the same message.
    if (!TSession(&dm).TestWFMag(&message) || !conn->SaveToIni(&message)) {
        err << message << "\n";
        return 1;
    }
    // Brings the integrator's objects in the WF-MAG database up to date. Each progress line is
    // printed with a "WF-MAG: " prefix, and a failed run ends the program with code 1.
    MSSQLStructure::UpgradeRun wfUpgrade;
    wfUpgrade.memo = [&out](const QString &line) { out << "WF-MAG: " << line << "\n"; };
    if (!wfUpgrade.Run(dm.MSConn()))
        return 1;

    // Firm 1 is selected before Load, so both Load and the later Save act on that firm's settings.
    dm.SetFirm(1);
    TAppConfig *config = dm.AppConfig();
    QString error;
    if (!config->Load(&error)) {
        err << error << "\n";
        return 1;
    }
    TmySQLConfig *my = config->mySQLConfigDB();
    my->Server = parser.value(mysqlHost);
    // toInt() yields 0 for a missing or non-numeric value, and the same holds for the timeout, the
    // interval and the statuses' fallbacks.
    my->Port = parser.value(mysqlPort).toInt();
    my->User = parser.value(mysqlUser);
    // Unlike the panel and web API passwords, this one has no default and stays empty when the
    // variable is unset.
    my->Pass = qEnvironmentVariable("OLNK5_DEMO_MYSQL_PASSWORD");
    my->DBName = parser.value(mysqlDb);
    my->DBCodding = QStringLiteral("utf8");
    my->Timeout = parser.value(mysqlTimeout).toInt();
    // The shop connection must be open here, because the structure upgrade and statusOfType both
    // use dm.myConn().
    if (!my->OpenConnection(dm.myConn(), &message)) {
        err << message << "\n";
        return 1;
    }
    TSoteMySQLUpgradeReport report;
    report.memo = [&out](const QString &line) { out << "Sklep: " << line << "\n"; };
    if (!RunSoteMySQLStructUpgrade(dm.myConn(), report))
        return 1;

    // Returns the lowest id of st_order_status rows of the given type. It returns -1 when the
    // query fails or finds no row, and that -1 is then saved as the status setting.
    auto statusOfType = [&dm](const char *type) {
        QSqlQuery q(dm.myConn());
        q.prepare(QStringLiteral("select id from st_order_status where type = :t order by id"));
        q.bindValue(QStringLiteral(":t"), QString::fromLatin1(type));
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    TSOTEConfig *sote = config->SOTEConfigDB();
    sote->AdmHostProtocol = QStringLiteral("http://");
    sote->AdmHostAdddress = parser.value(adminHost);
    sote->ShopURL = QStringLiteral("http://") + parser.value(adminHost).section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
    sote->PnlLogin = QStringLiteral("admin");
    sote->PnlPasswd = qEnvironmentVariable("OLNK5_DEMO_PANEL_PASSWORD", QStringLiteral("admin-demo"));
    sote->WebAPILogin = QStringLiteral("webapi");
    sote->WebAPIPasswd = qEnvironmentVariable("OLNK5_DEMO_WEBAPI_PASSWORD", QStringLiteral("webapi-demo"));
    TWFMAGConfig *wf = config->WFMAGConfigDB();
    wf->CenaDetalicza = 1;
    wf->CenaHurtowaA = 2;
    wf->CenaHurtowaB = 3;
    wf->CenaHurtowaC = 4;
    wf->IdKontrahentaZam = 1;
    wf->DomyslnyMagazyn = 1;
    const int minutes = parser.value(interval).toInt();
    // One command-line interval drives all four background synchronisations.
    wf->SyncTimePrice = wf->SyncTimeStock = wf->SyncTimeOrder = wf->SyncTimeInventData = minutes;
    wf->SyncStockSetAvailability = true;
    wf->bSyncInventDataName = wf->bSyncInventDataDescription = wf->bSyncInventDataProducer = true;
    wf->IndeksKatUslTransp = QStringLiteral("USL-TRANSPORT");
    wf->IDStatusSOTEPoPrzepisaniu = statusOfType("ST_IN_PROGRESS");
    wf->IDStatusSOTEWFMagZ = statusOfType("ST_COMPLETED");
    wf->IDStatusSOTEWFMagA = statusOfType("ST_CANCELED");
    if (!config->Save(&error)) {
        err << error << "\n";
        return 1;
    }
    // Reached only after every connection, upgrade and the settings save have succeeded.
    out << "Zapisano ustawienia firmy 1 dla sklepu " << conn->ShopId() << ".\n";

    // Links: every shop product whose code is a catalogue index of warehouse 1.
    QSqlQuery products(dm.myConn());
    products.setForwardOnly(true);
    // Products already present in ol_wfmag_product_ext are skipped, so a second run only tries the
    // ones still unlinked.
    products.exec(
        QStringLiteral("select id, code from st_product where id not in (select product_id from ol_wfmag_product_ext)"));
    // The rows are read into a list first, so the forward-only result is finished before
    // LinkProduct works on the databases.
    QList<QPair<qint64, QString>> list;
    while (products.next())
        list.append({products.value(0).toLongLong(), products.value(1).toString()});
    int linked = 0;
    for (const auto &p : std::as_const(list)) {
        // A positive id means WF-MAG warehouse 1 has an article with the product's code. Only then
        // is LinkProduct called, and a product counts only when that call returns true.
        if (WFMag::FindArticleId(dm.MSConn(), p.second, 1) > 0 && dm.Integrator()->LinkProduct(p.second, p.first))
            ++linked;
    }
    out << "Połączono produktów sklepu z artykułami WF-MAG: " << linked << ".\n";
    return 0;
}
