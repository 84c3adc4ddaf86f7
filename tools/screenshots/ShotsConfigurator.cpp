// The configurator: both pages of the settings window, a status picker and
// the transport-cost service picker, over the demo firm and shop.
#include "ShotRegistry.h"

#if __has_include("TfConfigMain.h")
#include "TAppConfig.h"
#include "TDM.h"
#include "TfConfigMain.h"
#include "TfGetInvent.h"
#include "TfmySQLItemList.h"
#include "TWFMagFirmClass.h"
#include "TWFMagSQLConnClass.h"

#include <QTabWidget>
#include <QTextStream>

namespace {

std::unique_ptr<TDM> configDM(const ShotContext &ctx)
{
    auto dm = std::make_unique<TDM>(ctx.configDir, QStringLiteral("olnk5-screenshots"));
    QString message, status;
    dm->WFMagSQLConn()->LoadFromIni(&message);
    dm->WFMagSQLConn()->TestConnection(dm->MSConn(), status, &message);
    if (status != QLatin1String("OK")) {
        QTextStream(stderr) << "WF-MAG: " << message << Qt::endl;
        return nullptr;
    }
    dm->SetFirm(1);
    if (!dm->AppConfig()->Load(&message)) {
        QTextStream(stderr) << "settings: " << message << Qt::endl;
        return nullptr;
    }
    return dm;
}

} // namespace

OLNK5_SHOT("configurator")
{
    auto dm = configDM(ctx);
    if (!dm)
        return;
    {
        TfConfigMain window(dm.get());
        window.setWindowTitle(window.windowTitle() + QStringLiteral(" [ver. 5.0.0.0]"));
        window.show();
        ctx.save(&window, QStringLiteral("config-connections"));
        window.cxPgCtrl->setCurrentIndex(1);
        ctx.save(&window, QStringLiteral("config-settings"));
        window.hide();
        TfGetInvent picker(nullptr, dm.get(), "and a.rodzaj='Usługa'");
        picker.setWindowTitle(QStringLiteral("Wybierz usługę dla kosztów transportu"));
        picker.LocateCategoryTreeId(window.ServiceCategoryTreeId());
        ctx.save(&picker, QStringLiteral("config-service-picker"));
    }
    {
        QString error;
        if (dm->AppConfig()->mySQLConfigDB()->OpenConnection(dm->myConn(), &error)) {
            TfmySQLItemList picker(nullptr, dm->myConn(), dm->AppConfig()->WFMAGConfigDB()->IDStatusSOTEWFMagZ,
                                   QStringLiteral("Wybierz status dla zmówienia, które w WF-Magu ma status Z"),
                                   QString::fromUtf8(TfConfigMain::kStatusListSql));
            ctx.save(&picker, QStringLiteral("config-status-picker"));
        }
    }
}
#endif
