// The embedded browser window: a product's edit page in the shop's admin panel,
// signed in with the demo settings of firm 1.
#include "tools/screenshots/ShotEnv.h"
#include "tools/screenshots/ShotRegistry.h"

#include "core/engine/TDM.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/settings/TAppConfig.h"
#include "ui/browser/TfIEBrowser.h"
#include "ui/browser/TSoteWWW.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

OLNK5_SHOT("browser")
{
    // A null result ends the shot before any window is made, so no file is written.
    const std::unique_ptr<TDM> dm = ShotEnv::DemoFirm(ctx, QStringLiteral("olnk5-screenshots"), true);
    if (!dm)
        return;
    TAppConfig *config = dm->AppConfig();
    QSqlQuery q(dm->myConn());
    q.exec(QStringLiteral("select min(id) from st_product where code = 'ART-0001'"));
    // Falls back to product id 1 only when no result row can be read at all.
    const qint64 product = q.next() ? q.value(0).toLongLong() : 1;

    TSoteWWW pages;
    // The page object takes its parameters from the configuration's shop settings before any page
    // is opened.
    pages.SetParams(*config->SOTEConfigDB());
    TfIEBrowser browser(nullptr, QStringLiteral("ShowProduct"), nullptr);
    browser.resize(860, 560);
    browser.show();
    pages.ShowProductPage(QString::number(product), &browser, true);
    QElapsedTimer t;
    t.start();
    // Pumps events in 50 ms slices while the page is still loading, giving up after 30 seconds so
    // a stalled load is still captured as it stands.
    while (browser.Busy() && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ctx.save(&browser, QStringLiteral("browser-product-page"));
}
