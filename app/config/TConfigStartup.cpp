#include "TConfigStartup.h"

#include "Helpers.h"
#include "Platform.h"
#include "StartupSteps.h"
#include "TAppConfig.h"
#include "TDM.h"
#include "TfConfigMain.h"
#include "TfrmSplash.h"
#include "TfWFMAGLogin.h"
#include "TUI.h"
#include "TWFMagSQLConnClass.h"

#ifdef OLNK5_HAVE_BROWSER
#include "TSoteWWW.h"
#endif

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

const char *const TConfigStartup::kApplicationTitle = "Ostrolink ST Config";

TConfigStartup::TConfigStartup(const Options &options)
    : m_options(options)
{
}

TConfigStartup::~TConfigStartup()
{
    End();
}

void TConfigStartup::position(int position)
{
    m_lastPosition = std::max(m_lastPosition, position);
    if (m_splash)
        m_splash->SetPosition(position);
}

void TConfigStartup::step(const QString &label, int pos)
{
    if (m_splash)
        m_splash->SetMessage(label);
    position(pos);
}

bool TConfigStartup::Start()
{
    // Stage 1: the application, TUI and the splash; no dialog of the
    // sequence has an owner window.
    m_stage = 1;
    m_ui = std::make_unique<TUI>();
    m_splash = new TfrmSplash;
    m_splash->show();
    m_splash->SetMaximum(kProgressMax);
    step(QStringLiteral("Inicjowanie aplikacji..."), 0);
    // The program's title, kept apart from Qt's display name, which the
    // window system would append to every window and message box caption.
    TUI::SetApplicationTitle(QString::fromUtf8(kApplicationTitle));

    m_stage = 2;
    Platform::SetBrowserEmulationMode();

    m_stage = 3;
    m_dm = std::make_unique<TDM>(m_options.programFolder, m_options.programName);
    position(1);

    m_stage = 4;
    if (!connectWFMag())
        return false;
    m_stage = 5;
    if (!signIn())
        return false;
    m_stage = 6;
    if (!wfmagStructures())
        return false;
    m_stage = 7;
    if (!chooseFirm())
        return false;
    m_stage = 8;
    if (!loadSettings())
        return false;
    m_stage = 9;
    if (!shopDatabase())
        return false;
    m_stage = 10;
    return createMainWindow();
}

bool TConfigStartup::connectWFMag()
{
    step(QStringLiteral("Łączenie z MSSQL..."), 2);
    QString message;
    m_dm->WFMagSQLConn()->LoadFromIni(&message);
    position(3);
    // A stored connection that does not work leads straight to the dialog.
    bool connected = StartupSteps::TestStoredConnection(nullptr, m_dm.get(), true);
    position(4);
    if (!connected)
        connected = StartupSteps::AskForConnection(nullptr, m_dm.get());
    return connected;
}

bool TConfigStartup::signIn()
{
    step(QStringLiteral("Logowanie do WF-Maga..."), 5);
    const bool signedIn = TfWFMAGLogin::ShowLogin(nullptr, m_dm->WFMagUser(), m_dm->MSConn());
    position(6);
    return signedIn;
}

bool TConfigStartup::wfmagStructures()
{
    step(QStringLiteral("Sprawdzanie poprawności struktur danych MSSQL..."), 7);
    const bool ok = StartupSteps::CheckWFMagStructures(nullptr, m_dm.get(), true);
    position(8);
    return ok;
}

bool TConfigStartup::chooseFirm()
{
    step(QStringLiteral("Wybór firmy w WF-Magu..."), 9);
    // Every firm the operator may use, configured or not: here a firm gets configured.
    const bool ok = StartupSteps::ChooseFirm(nullptr, m_dm.get(), false, m_ui->Ini());
    position(10);
    return ok;
}

bool TConfigStartup::loadSettings()
{
    QString error;
    // A firm without a settings row gets the defaults. Settings that cannot
    // be read are not replaced by defaults behind the operator's back: saving
    // those would overwrite the row.
    if (!m_dm->AppConfig()->Load(&error)) {
        TUI::ShowMessageBox(nullptr, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk,
                            QStringLiteral("Konfiguracja"));
        return false;
    }
    position(11);
    return true;
}

bool TConfigStartup::shopDatabase()
{
    step(QStringLiteral("Logowanie do serwera mySQL..."), 12);
    QString error;
    m_shopConnected = m_dm->AppConfig()->mySQLConfigDB()->OpenConnection(m_dm->myConn(), &error);
    if (!m_shopConnected) {
        // Tolerated: the structure check waits until the connection is set up.
        m_dm->WriteLog(QStringLiteral("Konfigurator: brak połączenia z bazą sklepu: ") + error);
        position(14);
        return true;
    }
    step(QStringLiteral("Sprawdzanie poprawności struktur danych mySQL..."), 13);
    const bool ok = StartupSteps::CheckShopStructures(nullptr, m_dm.get());
    position(14);
    return ok;
}

bool TConfigStartup::createMainWindow()
{
    step(QStringLiteral("Tworzenie głównej formy aplikacji..."), 15);
    auto *w = new TfConfigMain(m_dm.get());
    m_mainWindow = w;
    w->setWindowTitle(QString::fromUtf8(TfConfigMain::kCaption) + QStringLiteral(" [ver. %1]").arg(GetFileVersionString()));
    m_ui->SetMainWindow(w);
    step(QStringLiteral("Start..."), kProgressMax);

    m_stage = 11;
#ifdef OLNK5_HAVE_BROWSER
    // Its parameters come from the window's working copy at each panel test.
    delete SoteAdminPages;
    SoteAdminPages = new TSoteWWW;
    m_adminPagesCreated = true;
#endif

    m_stage = 12;
    m_splash->hide();
    delete m_splash.data();
    QCoreApplication::processEvents();
    w->show();
    return true;
}

int TConfigStartup::Exec()
{
    if (!m_mainWindow)
        return 1;
    // The loop ends when the settings window closes (a close it refuses keeps
    // it open), not when another window (the browser) does. A close that
    // asks first hides the window only after the answer, inside the close
    // event, so the window is looked at again whenever it is hidden (a
    // minimised window stays visible in this sense).
    QApplication::setQuitOnLastWindowClosed(false);
    QEventLoop loop;
    QPointer<QWidget> window = m_mainWindow;
    struct CloseWatcher : QObject {
        std::function<void()> closed;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Close || e->type() == QEvent::Hide)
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

void TConfigStartup::End()
{
    m_stage = 13;
    if (m_splash) {
        m_splash->close();
        delete m_splash.data();
        QCoreApplication::processEvents();
    }
    delete m_mainWindow.data();
#ifdef OLNK5_HAVE_BROWSER
    if (m_adminPagesCreated) {
        FreeSoteAdminPages();
        m_adminPagesCreated = false;
    }
#endif
    m_ui.reset();
    m_dm.reset();
}

int TConfigStartup::Run()
{
    const bool started = Start();
    const int code = started ? Exec() : 1;
    End();
    return code;
}
