// Shots of the client's main window: its three pages, the wait panel, the
// about box and the version window.
#include "ShotEnv.h"
#include "ShotRegistry.h"

#include "TDM.h"
#include "TfAbout.h"
#include "TSqlListModel.h"
#include "TfAppMain.h"
#include "TWaitPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#ifdef OLNK5_SHOTS_HAVE_BROWSER
#include "TfCheckAppVersion.h"
#endif

OLNK5_SHOT("main-window")
{
    ShotEnv env;
    if (!env.Connect(ctx))
        return;
    TfAppMain window(env.DM());
    window.setWindowTitle(QStringLiteral("Ostrolink ST5 - Klient [ver. %1]").arg(QStringLiteral(OLNK5_VERSION_STRING)));
    window.resize(1360, 820);
    window.show();
    ctx.save(&window, QStringLiteral("main-products"));

    window.SetCurrentPage(TfAppMain::PageCustomers);
    // The first look: only "Połączeni" ticked, a hint when none is linked.
    if (window.MyQryCustList()->rowCount() == 0)
        ctx.save(&window, QStringLiteral("main-customers-empty"));
    window.chkCustomersUnlinked()->setChecked(true);
    ctx.save(&window, QStringLiteral("main-customers"));
    window.chkCustomersLinked()->setChecked(false);
    window.chkCustomersUnlinked()->setChecked(false);
    ctx.save(&window, QStringLiteral("main-customers-no-filter"));
    window.chkCustomersLinked()->setChecked(true);
    window.chkCustomersUnlinked()->setChecked(true);

    window.SetCurrentPage(TfAppMain::PageOrders);
    window.chkOrdersCopied()->setChecked(true);
    window.ShowCommandResult(QStringLiteral("Zamówienie 2026/0001 przepisano do WF-Maga jako zamówienie ZK 1/2026."));
    ctx.save(&window, QStringLiteral("main-orders"));

    window.SetCurrentPage(TfAppMain::PageProducts);
    window.ShowMessagePanel(true, true, QStringLiteral("Proszę czekać trwa dodawanie artykułów..."));
    window.SetProgressMax(10);
    window.SetProgressPosition(4);
    ctx.save(&window, QStringLiteral("main-wait-panel"));
    window.ShowMessagePanel(false, false, QStringLiteral("..."));
    window.hide();
}

OLNK5_SHOT("about")
{
    TfAbout about;
    ctx.save(&about, QStringLiteral("about"));
}

#ifdef OLNK5_SHOTS_HAVE_BROWSER
OLNK5_SHOT("version-window")
{
    TfCheckAppVersion empty(nullptr, TfCheckAppVersion::PageAddress(QString()));
    ctx.save(&empty, QStringLiteral("version-no-address"));
}
#endif
