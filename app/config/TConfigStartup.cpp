#include "app/config/TConfigStartup.h"

#include "app/config/TfConfigMain.h"

#ifdef OLNK5_HAVE_BROWSER
#include "ui/browser/TSoteWWW.h"
#endif

const char *const TConfigStartup::kApplicationTitle = "Ostrolink ST Config";

TConfigStartup::TConfigStartup(const Options &options)
    : StartupRunner(options, program())
{
}

StartupRunner::Program TConfigStartup::program()
{
    Program p;
    p.applicationTitle = QString::fromUtf8(kApplicationTitle);
    p.progressMax = kProgressMax;
    p.stages = {StartupStage::WFMagConnection, StartupStage::SignIn,      StartupStage::WFMagStructures, StartupStage::Firm,
                StartupStage::Settings,        StartupStage::ShopDatabase};
    p.splashOwnsDialogs = false;
    // A stored connection that does not work leads straight to the dialog.
    p.quietStoredConnection = true;
    p.wfmagStructuresLabel = QStringLiteral("Sprawdzanie poprawności struktur danych MSSQL...");
    // Every firm the operator may use, configured or not: here a firm gets configured.
    p.configurator = true;
    // A firm without a settings row gets the defaults. Settings that cannot
    // be read are not replaced by defaults behind the operator's back: saving
    // those would overwrite the row.
    p.positionAfterSettingsFailure = false;
    p.shopDatabaseStops = false;
    p.shopDatabaseLogText = QStringLiteral("Konfigurator: brak połączenia z bazą sklepu: ");
    p.windowLabel = QStringLiteral("Tworzenie głównej formy aplikacji...");
    p.windowPosition = 15;
    p.createWindow = [](TDM *dm) { return new TfConfigMain(dm); };
    p.showWindowBeforeSplashCloses = false;
#ifdef OLNK5_HAVE_BROWSER
    // Its parameters come from the window's working copy at each panel test.
    p.createAdminPages = [](TDM *) {
        delete SoteAdminPages;
        SoteAdminPages = new TSoteWWW;
        return true;
    };
    p.freeAdminPages = FreeSoteAdminPages;
#endif
    p.adminPagesBeforeWindow = false;
    p.endsWhenHidden = true;
    return p;
}
