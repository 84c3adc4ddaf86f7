// The configurator: both pages of the settings window, a status picker and
// the transport-cost service picker, over the demo firm and shop.
#include "tools/screenshots/ShotEnv.h"
#include "tools/screenshots/ShotRegistry.h"

#if __has_include("TfConfigMain.h")
#include "app/config/TfConfigMain.h"
#include "core/engine/TDM.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/settings/TAppConfig.h"
#include "ui/dialogs/TfGetInvent.h"
#include "ui/dialogs/TfmySQLItemList.h"

#include <QTabWidget>
#include <QTextStream>

OLNK5_SHOT("configurator")
{
    // With no demo engine nothing in this group is captured.
    auto dm = ShotEnv::DemoFirm(ctx, QStringLiteral("olnk5-screenshots"), false);
    if (!dm)
        return;
    {
        // Scoped so the settings window and the service picker are destroyed before the status
        // picker below is built.
        TfConfigMain window(dm.get());
        window.setWindowTitle(window.windowTitle() + QStringLiteral(" [ver. 5.0.0.0]"));
        window.show();
        ctx.save(&window, QStringLiteral("config-connections"));
        // Selecting the second tab between the two saves yields both pages of one window.
        window.cxPgCtrl->setCurrentIndex(1);
        ctx.save(&window, QStringLiteral("config-settings"));
        window.hide();
        // The extra SQL condition narrows the article list to services.
        TfGetInvent picker(nullptr, dm.get(), "and a.rodzaj='Usługa'");
        picker.setWindowTitle(QStringLiteral("Wybierz usługę dla kosztów transportu"));
        // Opens the picker on the category that the settings window holds for services.
        picker.LocateCategoryTreeId(window.ServiceCategoryTreeId());
        ctx.save(&picker, QStringLiteral("config-service-picker"));
    }
    {
        QString error;
        // The status picker is captured only if the shop database connection opens; otherwise the
        // error text is dropped and the shot ends there.
        if (dm->AppConfig()->mySQLConfigDB()->OpenConnection(dm->myConn(), &error)) {
            TfmySQLItemList picker(nullptr, dm->myConn(), dm->AppConfig()->WFMAGConfigDB()->IDStatusSOTEWFMagZ,
                                   QStringLiteral("Wybierz status dla zmówienia, które w WF-Magu ma status Z"),
                                   QString::fromUtf8(TfConfigMain::kStatusListSql));
            ctx.save(&picker, QStringLiteral("config-status-picker"));
        }
    }
}
#endif
