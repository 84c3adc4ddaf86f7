// The client's start-up windows: the splash, the connection and sign-in
// dialogs, the firm choice and both structure upgrade windows.
#include "tools/screenshots/ShotEnv.h"
#include "tools/screenshots/ShotRegistry.h"

#include "core/engine/TDM.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/erp/TWFMagUserClass.h"
#include "ui/dialogs/TfFirmChange.h"
#include "ui/dialogs/TfGetWFMagSQLConn.h"
#include "ui/dialogs/TfrmSplash.h"
#include "ui/dialogs/TfSOTESQLStructUpdate.h"
#include "ui/dialogs/TfWFMAGLogin.h"
#include "ui/dialogs/TfWFMAGSQLStructUpdate.h"

#include "core/settings/TAppConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

OLNK5_SHOT("startup")
{
    {
        // The splash needs no database, so it is captured before the demo firm is set up.
        TfrmSplash splash;
        splash.show();
        splash.SetMaximum(19);
        splash.SetMessage(QStringLiteral("Sprawdzanie poprawności struktur danych..."));
        // The maximum is set before the position, showing step 7 of 19.
        splash.SetPosition(7);
        ctx.save(&splash, QStringLiteral("startup-splash"));
    }
    // From here on, every dialog works on the demo firm's connections.
    auto dm = ShotEnv::DemoFirm(ctx, QStringLiteral("olnk5-screenshots"), true);
    if (!dm)
        return;
    {
        TfGetWFMagSQLConn dialog(nullptr, dm->WFMagSQLConn()->DBName(), dm->WFMagSQLConn()->HostName(), dm->WFMagSQLConn());
        // The database list is filled before the grab.
        dialog.FillDatabaseList(false);
        ctx.save(&dialog, QStringLiteral("startup-connection"));
    }
    {
        TfWFMAGLogin dialog(nullptr, ctx.login, dm->MSConn());
        // A sample password is typed so the field is not empty in the picture.
        dialog.cxTxtPassword()->setText(QStringLiteral("hasło"));
        ctx.save(&dialog, QStringLiteral("startup-login"));
    }
    {
        // Validates ctx.login and ctx.password through CheckWFMagUser; the id it returns is passed
        // to the firm dialog.
        const int userId = TWFMagUserClass::CheckWFMagUser(dm->MSConn(), ctx.login, ctx.password, true);
        TfFirmChange dialog(nullptr, false, nullptr, userId, dm->MSConn(), dm->WFMagSQLConn()->ShopId());
        ctx.save(&dialog, QStringLiteral("startup-firm"));
    }
    {
        // The demo database is at the required version: a run checks every step and succeeds.
        TfWFMAGSQLStructUpdate dialog(nullptr, dm->MSConn());
        dialog.cxChckBxBackup()->setChecked(true);
        // Shown before Execute and grabbed only after Execute returns, so the picture holds the
        // finished run.
        dialog.show();
        dialog.Execute();
        ctx.save(&dialog, QStringLiteral("startup-wfmag-upgrade"));
    }
    {
        // The shop upgrade window is captured without being run.
        TfSOTESQLStructUpdate dialog(nullptr, dm->myConn());
        ctx.save(&dialog, QStringLiteral("startup-shop-upgrade"));
    }
}
