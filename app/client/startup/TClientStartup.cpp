/*
 * Sets up the client's start-up on the shared StartupRunner. The constructor hands the runner a
 * program of eight stages with callbacks, and fills four public function members with defaults
 * picked by build flags. The callbacks capture only the object pointer and read those members when
 * the runner calls them. So the members may be replaced after construction, and an empty one is
 * skipped. Build flags choose between the full main window with its command sets and a bare
 * captioned window, and between embedded and system-browser admin pages.
 */
#include "app/client/startup/TClientStartup.h"

#include "core/engine/TDM.h"
#include "core/settings/TAppConfig.h"

#ifdef OLNK5_HAVE_MAIN_WINDOW
#include "app/client/mainwindow/TfAppMain.h"
#endif
#ifdef OLNK5_HAVE_PRODUCT_COMMANDS
#include "app/client/commands/TCustomerCommands.h"
#include "app/client/commands/TOrderCommands.h"
#include "app/client/commands/TProductCommands.h"
#endif
#ifdef OLNK5_HAVE_ADMIN_PAGES
#include "ui/browser/TSoteWWW.h"
#else
#include "ui/systembrowser/SystemBrowserPages.h"
#endif

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>

const char *const TClientStartup::kApplicationTitle = "Ostrolink ST5 Klient";
const char *const TClientStartup::kMainWindowCaption = "Ostrolink ST5 - Klient";

namespace {

#ifdef OLNK5_HAVE_MAIN_WINDOW
QWidget *clientMainWindow(TDM *dm)
{
    // The command sets are installed on the window before it is handed back.
    auto *window = new TfAppMain(dm);
#ifdef OLNK5_HAVE_PRODUCT_COMMANDS
    InstallProductCommands(window);
    InstallCustomerCommands(window);
    InstallOrderCommands(window);
#endif
    return window;
}

void showNewerVersion(QWidget *window)
{
    // qobject_cast gives null for any other widget, so a window that is not a TfAppMain triggers
    // nothing.
    if (auto *main = qobject_cast<TfAppMain *>(window))
        main->actAppIsNewerVer()->trigger();
}
#else
// A build without the client's main window: an empty window with its caption.
QWidget *clientMainWindow(TDM *)
{
    auto *w = new QMainWindow;
    w->setObjectName(QStringLiteral("fAppMain"));
    w->setWindowTitle(QString::fromUtf8(TClientStartup::kMainWindowCaption));
    auto *label = new QLabel(QStringLiteral("Ostrolink ST5"), w);
    label->setAlignment(Qt::AlignCenter);
    w->setCentralWidget(label);
    w->resize(900, 600);
    return w;
}

void showNewerVersion(QWidget *) {}
#endif

#ifdef OLNK5_HAVE_ADMIN_PAGES
void makeAdminPages(TDM *dm)
{
    CreateSoteAdminPages(*dm->AppConfig()->SOTEConfigDB());
}
void freeAdminPages()
{
    FreeSoteAdminPages();
}
#else
// Without the embedded browser the pages open in the system's browser.
void makeAdminPages(TDM *dm)
{
    CreateSoteSystemBrowserPages(*dm->AppConfig()->SOTEConfigDB());
}
void freeAdminPages()
{
    FreeSoteSystemBrowserPages();
}
#endif

} // namespace

// program(this) runs before the function members below are initialised. It only stores the pointer
// in its lambdas, which read the members later, when the runner calls them.
TClientStartup::TClientStartup(const Options &options)
    : StartupRunner(options, program(this))
    , CreateMainWindow(clientMainWindow)
    , ShowNewerVersion(showNewerVersion)
    , CreateAdminPages(makeAdminPages)
    , FreeAdminPages(freeAdminPages)
{
}

TClientStartup::~TClientStartup()
{
    // Before the members that End's callbacks reach are gone.
    End();
}

StartupRunner::Program TClientStartup::program(TClientStartup *self)
{
    Program p;
    p.applicationTitle = QString::fromUtf8(kApplicationTitle);
    p.progressMax = kProgressMax;
    p.stages = {StartupStage::WFMagConnection, StartupStage::SignIn,       StartupStage::WFMagStructures, StartupStage::Firm,
                StartupStage::Settings,        StartupStage::ShopDatabase, StartupStage::OrderWarehouse,  StartupStage::WebApi};
    p.wfmagStructuresLabel = QStringLiteral("Sprawdzanie poprawności struktur danych...");
    // Settings that cannot be read would start the client on defaults: the
    // operator is told, as for the other settings faults, to see the configurator.
    p.settingsFailureAdvice = QStringLiteral("\r\nUruchom ponownie program konfiguracyjny.");
    p.windowLabel = QStringLiteral("Start...");
    // Progress position at the window stage: 18 of kProgressMax (19).
    p.windowPosition = 18;
    p.createWindow = [self](TDM *dm) { return self->CreateMainWindow(dm); };
    p.afterShown = [self](QWidget *window, TDM *dm) {
        // Events are processed before and after the newer-version command, so that work queued up
        // to now, and whatever the command queues, is handled in between.
        if (dm->CheckForNewerVersion()) {
            QCoreApplication::processEvents();
            if (self->ShowNewerVersion)
                self->ShowNewerVersion(window);
            QCoreApplication::processEvents();
        }
    };
    p.createAdminPages = [self](TDM *dm) {
        // With no opener set the runner is told false, as no pages were made.
        if (!self->CreateAdminPages)
            return false;
        self->CreateAdminPages(dm);
        return true;
    };
    p.freeAdminPages = [self] {
        if (self->FreeAdminPages)
            self->FreeAdminPages();
    };
    return p;
}
