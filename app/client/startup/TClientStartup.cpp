#include "TClientStartup.h"

#include "Helpers.h"
#include "Platform.h"
#include "StartupSteps.h"
#include "TAppConfig.h"
#include "TDM.h"
#include "TSoteSOAP.h"
#include "TUI.h"
#include "TWFMagSQLConnClass.h"
#include "TWFMagUserClass.h"
#include "TfWFMAGLogin.h"
#include "TfrmSplash.h"

#ifdef OLNK5_HAVE_MAIN_WINDOW
#include "TfAppMain.h"
#endif
#ifdef OLNK5_HAVE_PRODUCT_COMMANDS
#include "TCustomerCommands.h"
#include "TOrderCommands.h"
#include "TProductCommands.h"
#endif
#ifdef OLNK5_HAVE_ADMIN_PAGES
#include "TSoteWWW.h"
#else
#include "SystemBrowserPages.h"
#endif

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

const char *const TClientStartup::kApplicationTitle = "Ostrolink ST5 Klient";
const char *const TClientStartup::kMainWindowCaption = "Ostrolink ST5 - Klient";

namespace {

const QString kRunConfigurator = QStringLiteral("Uruchom ponownie program konfiguracyjny.");

#ifdef OLNK5_HAVE_MAIN_WINDOW
QWidget *clientMainWindow(TDM *dm)
{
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
void createAdminPages(TDM *dm)
{
    CreateSoteAdminPages(*dm->AppConfig()->SOTEConfigDB());
}
void freeAdminPages()
{
    FreeSoteAdminPages();
}
#else
// Without the embedded browser the pages open in the system's browser.
void createAdminPages(TDM *dm)
{
    CreateSoteSystemBrowserPages(*dm->AppConfig()->SOTEConfigDB());
}
void freeAdminPages()
{
    FreeSoteSystemBrowserPages();
}
#endif

} // namespace

TClientStartup::TClientStartup(const Options &options)
    : CreateMainWindow(clientMainWindow)
    , ShowNewerVersion(showNewerVersion)
    , CreateAdminPages(createAdminPages)
    , FreeAdminPages(freeAdminPages)
    , m_options(options)
{
}

TClientStartup::~TClientStartup()
{
    End();
}

void TClientStartup::position(int position)
{
    if (m_splash)
        m_splash->SetPosition(position);
}

void TClientStartup::step(const QString &label, int pos)
{
    if (m_splash)
        m_splash->SetMessage(label);
    position(pos);
}

bool TClientStartup::Start()
{
    // Stage 1: Qt gives every top-level window its own task-bar entry; nothing to do.
    m_stage = 2;
    m_ui = std::make_unique<TUI>();

    m_stage = 3;
    m_splash = new TfrmSplash;
    m_splash->show();
    m_splash->SetMaximum(kProgressMax);
    step(QStringLiteral("Inicjowanie aplikacji..."), 0);

    m_stage = 4;
    // The program's title, kept apart from Qt's display name, which the
    // window system would append to every window and message box caption.
    TUI::SetApplicationTitle(QString::fromUtf8(kApplicationTitle));

    m_stage = 5;
    Platform::SetBrowserEmulationMode();

    m_stage = 6;
    m_dm = std::make_unique<TDM>(m_options.programFolder, m_options.programName);
    position(1);

    m_stage = 7;
    if (!connectWFMag())
        return false;
    m_stage = 8;
    if (!signIn())
        return false;
    m_stage = 9;
    if (!wfmagStructures())
        return false;
    m_stage = 10;
    if (!chooseFirm())
        return false;
    m_stage = 11;
    if (!loadSettings())
        return false;
    m_stage = 12;
    if (!shopDatabase())
        return false;
    m_stage = 13;
    if (!orderWarehouse())
        return false;
    m_stage = 14;
    if (!webApi())
        return false;
    m_stage = 15;
    return createMainWindow();
}

bool TClientStartup::connectWFMag()
{
    step(QStringLiteral("Łączenie z MSSQL..."), 2);
    TMessageBoxes boxes(m_splash);
    m_dm->WFMagSQLConn()->LoadFromIni(nullptr, &boxes);
    position(3);
    bool connected = StartupSteps::TestStoredConnection(m_splash, m_dm.get(), false);
    position(4);
    if (!connected)
        connected = StartupSteps::AskForConnection(m_splash, m_dm.get());
    return connected;
}

bool TClientStartup::signIn()
{
    step(QStringLiteral("Logowanie do WF-Maga..."), 5);
    const bool signedIn = TfWFMAGLogin::ShowLogin(m_splash, m_dm->WFMagUser(), m_dm->MSConn());
    position(6);
    return signedIn;
}

bool TClientStartup::wfmagStructures()
{
    step(QStringLiteral("Sprawdzanie poprawności struktur danych..."), 7);
    const bool ok = StartupSteps::CheckWFMagStructures(m_splash, m_dm.get(), false);
    position(8);
    return ok;
}

bool TClientStartup::chooseFirm()
{
    step(QStringLiteral("Wybór firmy w WF-Magu..."), 9);
    const bool ok = StartupSteps::ChooseFirm(m_splash, m_dm.get(), true, m_ui->Ini());
    position(10);
    return ok;
}

bool TClientStartup::loadSettings()
{
    QString error;
    // Settings that cannot be read would start the client on defaults: the
    // operator is told, as for the other settings faults, to see the configurator.
    if (!m_dm->AppConfig()->Load(&error)) {
        TUI::ShowMessageBox(m_splash, QStringLiteral("Wystąpił błąd:\r\n") + error + QStringLiteral("\r\n") + kRunConfigurator,
                            MessageBoxStyle::ErrorOk, QStringLiteral("Konfiguracja"));
        position(11);
        return false;
    }
    position(11);
    return true;
}

bool TClientStartup::shopDatabase()
{
    step(QStringLiteral("Logowanie do serwera mySQL..."), 12);
    QString error;
    m_dm->AppConfig()->mySQLConfigDB()->OpenConnection(m_dm->myConn(), &error);
    if (!error.isEmpty()) {
        TUI::ShowMessageBox(m_splash, QStringLiteral("Wystąpił błąd:\r\n") + error + QStringLiteral("\r\n") + kRunConfigurator,
                            MessageBoxStyle::ErrorOk, QStringLiteral("mySQL"));
        position(14);
        return false;
    }
    step(QStringLiteral("Sprawdzanie poprawności struktur danych mySQL..."), 13);
    const bool ok = StartupSteps::CheckShopStructures(m_splash, m_dm.get());
    position(14);
    return ok;
}

bool TClientStartup::orderWarehouse()
{
    if (m_dm->AppConfig()->WFMAGConfigDB()->DomyslnyMagazyn < 1) {
        TUI::ShowMessageBox(m_splash,
                            QStringLiteral("Nie został wybrany domyślny magazyn dla zamówień.") + QStringLiteral("\r\n")
                                + kRunConfigurator,
                            MessageBoxStyle::ErrorOk, QStringLiteral("Konfiguracja"));
        return false;
    }
    position(15);
    position(16);
    return true;
}

bool TClientStartup::webApi()
{
    step(QStringLiteral("Logowanie do webAPI..."), 17);
    TAppConfig *config = m_dm->AppConfig();
    m_dm->CreateWebApi(config->GetAdmHostURL(true, true));
    m_servicesCreated = true;
    QString code, message;
    m_dm->WebApi()->WebAPI()->SignIn(config->SOTEConfigDB()->WebAPILogin, config->SOTEConfigDB()->WebAPIPasswd, code, QString(),
                                     &message);
    if (!code.isEmpty()) {
        TUI::ShowMessageBox(m_splash, QStringLiteral("Wystąpił błąd:\r\n") + message + QStringLiteral("\r\n") + kRunConfigurator,
                            MessageBoxStyle::ErrorOk, QStringLiteral("mySQL"));
        return false;
    }
    return true;
}

bool TClientStartup::createMainWindow()
{
    step(QStringLiteral("Start..."), 18);
    m_dm->PrepareArticleStockExpression();
    if (CreateAdminPages) {
        CreateAdminPages(m_dm.get());
        m_adminPagesCreated = true;
    }
    QWidget *w = CreateMainWindow(m_dm.get());
    if (!w)
        return false;
    m_mainWindow = w;
    w->setWindowTitle(w->windowTitle() + QStringLiteral(" [ver. %1]").arg(GetFileVersionString()));
    m_ui->SetMainWindow(w);
    w->show();

    if (m_dm->CheckForNewerVersion()) {
        QCoreApplication::processEvents();
        if (ShowNewerVersion)
            ShowNewerVersion(w);
        QCoreApplication::processEvents();
    }

    step(QStringLiteral("Start..."), kProgressMax);
    delete m_splash.data();
    QCoreApplication::processEvents();
    m_stage = 15;
    return true;
}

int TClientStartup::Exec()
{
    if (!m_mainWindow)
        return 1;
    // The loop ends when the main window closes (a close it refuses keeps it
    // open), not when another window does.
    QApplication::setQuitOnLastWindowClosed(false);
    QEventLoop loop;
    QPointer<QWidget> window = m_mainWindow;
    struct CloseWatcher : QObject {
        std::function<void()> closed;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Close)
                QTimer::singleShot(0, this, closed);
            return false;
        }
    } watcher;
    watcher.closed = [&loop, window] {
        if (!window || !window->isVisible())
            loop.quit();
    };
    m_mainWindow->installEventFilter(&watcher);
    QObject::connect(m_mainWindow.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(&watcher);
    return 0;
}

void TClientStartup::End()
{
    m_stage = 16;
    if (m_splash) {
        m_splash->close();
        delete m_splash.data();
        QCoreApplication::processEvents();
    }
    delete m_mainWindow.data();
    if (m_servicesCreated) {
        m_dm->FreeWebApi();
        m_servicesCreated = false;
    }
    if (m_adminPagesCreated) {
        if (FreeAdminPages)
            FreeAdminPages();
        m_adminPagesCreated = false;
    }
    m_ui.reset();
    m_dm.reset();
}

int TClientStartup::Run()
{
    const bool started = Start();
    const int code = started ? Exec() : 1;
    End();
    return code;
}
