/*
 * Runs the start-up as a table of steps built by steps() and walked by Start: each step may show a
 * splash label and progress position, calls its member action, shows the positions listed for its
 * outcome, then stops or goes on after a failure. Stages the Program does not list are dropped
 * from the table, and two steps run only when a condition member says so. The runner owns TUI, the
 * splash, the data module and the session; Exec waits for the main window to close, and End frees
 * everything in a fixed order, also from the destructor.
 */
#include "ui/dialogs/StartupRunner.h"

#include "core/engine/TDM.h"
#include "core/engine/TSession.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/Helpers.h"
#include "core/shell/Platform.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/StartupSteps.h"
#include "ui/dialogs/TfWFMAGLogin.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

StartupRunner::StartupRunner(const Options &options, Program program)
    : m_options(options)
    , m_program(std::move(program))
{
}

StartupRunner::~StartupRunner()
{
    // End frees only what still exists and nulls what it frees, so running it again after Run
    // finds nothing left.
    End();
}

std::vector<StartupRunner::Step> StartupRunner::steps()
{
    using S = StartupStage;
    using R = StartupRunner;
    const Program &p = m_program;
    // This choice also changes how shopDatabase itself opens the connection and reports a failure.
    const OnFailure shop = p.shopDatabaseStops ? OnFailure::Stop : OnFailure::GoOn;
    // Positions are shown before the stop is checked, so when asked a failed settings step still
    // moves the bar to 11 before the start-up stops.
    const std::vector<int> settingsFailed = p.positionAfterSettingsFailure ? std::vector<int>{11} : std::vector<int>{};
    const OnFailure stop = OnFailure::Stop, goOn = OnFailure::GoOn;
    // clang-format off
    std::vector<Step> table{
        // stage, label, position, action, positions after success and after failure, on failure, runs if
        {S::Application,     QStringLiteral("Inicjowanie aplikacji..."),                         0,                &R::application,      {},       {},             stop},
        {S::DataModule,      {},                                                                 -1,               &R::dataModule,       {1},      {},             stop},
        {S::WFMagConnection, QStringLiteral("Łączenie z MSSQL..."),                              2,                &R::connectionFile,   {3},      {3},            goOn},
        {S::WFMagConnection, {},                                                                 -1,               &R::storedConnection, {4},      {4},            goOn},
        {S::WFMagConnection, {},                                                                 -1,               &R::askForConnection, {},       {},             stop, &R::wfmagNotConnected},
        {S::SignIn,          QStringLiteral("Logowanie do WF-Maga..."),                          5,                &R::signIn,           {6},      {6},            stop},
        {S::WFMagStructures, p.wfmagStructuresLabel,                                             7,                &R::wfmagStructures,  {8},      {8},            stop},
        {S::Firm,            QStringLiteral("Wybór firmy w WF-Magu..."),                         9,                &R::firm,             {10},     {10},           stop},
        {S::Settings,        {},                                                                 -1,               &R::settings,         {11},     settingsFailed, stop},
        {S::ShopDatabase,    QStringLiteral("Logowanie do serwera mySQL..."),                    12,               &R::shopDatabase,     {},       {14},           shop},
        {S::ShopDatabase,    QStringLiteral("Sprawdzanie poprawności struktur danych mySQL..."), 13,               &R::shopStructures,   {14},     {14},           stop, &R::shopConnected},
        {S::OrderWarehouse,  {},                                                                 -1,               &R::orderWarehouse,   {15, 16}, {},             stop},
        {S::WebApi,          QStringLiteral("Logowanie do webAPI..."),                           17,               &R::webApi,           {},       {},             stop},
        {S::MainWindow,      p.windowLabel,                                                      p.windowPosition, &R::createWindow,     {},       {},             stop},
        {S::MainWindow,      QStringLiteral("Start..."),                                         p.progressMax,    &R::adminPagesAfter,  {},       {},             stop},
        {S::MainWindow,      {},                                                                 -1,               &R::closeSplash,      {},       {},             stop},
    };
    // clang-format on
    table.erase(std::remove_if(table.begin(), table.end(), [this](const Step &s) { return !runs(s.stage); }), table.end());
    // The erase above used runs(): e.g. a program whose stage list lacks ShopDatabase loses both
    // shop steps, while the application, data module and main window steps always stay.
    return table;
}

bool StartupRunner::application()
{
    // The program's title, kept apart from Qt's display name, which the
    // window system would append to every window and message box caption.
    TUI::SetApplicationTitle(m_program.applicationTitle);
    Platform::SetBrowserEmulationMode();
    return true;
}

bool StartupRunner::dataModule()
{
    // TDM is made first because TSession gets its raw pointer; End resets the session before TDM
    // for the same reason.
    m_dm = std::make_unique<TDM>(m_options.programFolder, m_options.programName);
    m_session = std::make_unique<TSession>(m_dm.get());
    return true;
}

bool StartupRunner::connectionFile()
{
    TMessageBoxes boxes(owner());
    // Quiet mode hands over no message sink instead of the boxes; both outcomes go on and move the
    // bar to 3.
    return m_dm->WFMagSQLConn()->LoadFromIni(nullptr, m_program.quietStoredConnection ? nullptr : &boxes);
}

bool StartupRunner::storedConnection()
{
    // Kept because askForConnection runs only when this test failed (wfmagNotConnected).
    m_wfmagConnected = StartupSteps::TestStoredConnection(owner(), m_dm.get(), m_program.quietStoredConnection);
    return m_wfmagConnected;
}

bool StartupRunner::askForConnection()
{
    // Fails, and so stops the start-up, only when the operator cancels the connection dialog.
    return StartupSteps::AskForConnection(owner(), m_dm.get());
}

bool StartupRunner::wfmagNotConnected() const
{
    return !m_wfmagConnected;
}

bool StartupRunner::signIn()
{
    return TfWFMAGLogin::ShowLogin(owner(), m_dm->WFMagUser(), m_dm->MSConn());
}

bool StartupRunner::wfmagStructures()
{
    return StartupSteps::CheckWFMagStructures(owner(), m_dm.get(), m_program.configurator);
}

bool StartupRunner::firm()
{
    // The configurator chooses among all firms (onlyConfigured false), the client only among
    // configured ones; the UI settings are handed to the firm dialog.
    return StartupSteps::ChooseFirm(owner(), m_dm.get(), !m_program.configurator, m_ui->Ini());
}

bool StartupRunner::settings()
{
    QString error;
    // On a failed load the error plus the program's advice is shown, and showError's false fails
    // the step; a success shows nothing.
    return m_session->LoadSettings(&error) || showError(error + m_program.settingsFailureAdvice, QStringLiteral("Konfiguracja"));
}

bool StartupRunner::shopStructures()
{
    return StartupSteps::CheckShopStructures(owner(), m_dm.get());
}

bool StartupRunner::shopConnected() const
{
    return m_shopConnected;
}

bool StartupRunner::orderWarehouse()
{
    QString error;
    return m_session->CheckOrderWarehouse(&error) || showError(error, QStringLiteral("Konfiguracja"));
}

bool StartupRunner::webApi()
{
    QString error;
    // Reported under the shop database's caption, as it always was.
    return m_session->SignInWebApi(&error) || showError(error, QStringLiteral("mySQL"));
}

bool StartupRunner::adminPagesAfter()
{
    // When the pages come before the window, createWindow has already made them, so this step
    // makes them only in the other case and never twice.
    if (!m_program.adminPagesBeforeWindow)
        createAdminPages();
    return true;
}

bool StartupRunner::runs(StartupStage stage) const
{
    // Application, DataModule and MainWindow always run; every other stage must be in
    // Program.stages, where a duplicate changes nothing.
    return stage == StartupStage::Application || stage == StartupStage::DataModule || stage == StartupStage::MainWindow
           || std::find(m_program.stages.begin(), m_program.stages.end(), stage) != m_program.stages.end();
}

QWidget *StartupRunner::owner() const
{
    // Null when the splash does not own dialogs, and also once the splash is deleted, since the
    // QPointer clears itself.
    return m_program.splashOwnsDialogs ? m_splash.data() : nullptr;
}

bool StartupRunner::showError(const QString &text, const QString &caption) const
{
    TUI::ShowMessageBox(owner(), text, MessageBoxStyle::ErrorOk, caption);
    return false;
}

void StartupRunner::position(int position)
{
    // LastPosition keeps the highest value ever asked for, while the splash is given each value as
    // it comes, even a lower one.
    m_lastPosition = std::max(m_lastPosition, position);
    if (m_splash)
        m_splash->SetPosition(position);
}

bool StartupRunner::Start()
{
    // Set before TUI and the splash are made, so any stop from here on reports at least
    // Application.
    m_stage = StartupStage::Application;
    m_ui = std::make_unique<TUI>();
    m_splash = new TfrmSplash;
    m_splash->show();
    m_splash->SetMaximum(m_program.progressMax);
    // steps() is built once here; changes to the Program after this point do not change the table.
    for (const Step &step : steps()) {
        // A skipped step shows neither its label nor its positions, e.g. with a working stored
        // connection askForConnection is skipped and the bar stays at 4.
        if (step.runsIf && !(this->*step.runsIf)())
            continue;
        m_stage = step.stage;
        if (!step.label.isEmpty() && m_splash)
            m_splash->SetMessage(step.label);
        if (step.position >= 0)
            position(step.position);
        const bool ok = (this->*step.action)();
        for (int p : ok ? step.afterSuccess : step.afterFailure)
            position(p);
        // A GoOn failure falls through to the next step, which lets the connection steps try the
        // next way of connecting.
        if (!ok && step.onFailure == OnFailure::Stop)
            return false;
    }
    // Reached only after every remaining step, closeSplash included, returned true or went on.
    m_stage = StartupStage::Started;
    return true;
}

bool StartupRunner::shopDatabase()
{
    QString error;
    // In stopping mode the session opens the database and a failure is shown in a box; otherwise
    // the connection is opened directly and a failure only goes to the log, leaving
    // m_shopConnected false so the structures check is skipped.
    if (m_program.shopDatabaseStops) {
        m_shopConnected = m_session->OpenShopDatabase(&error) || showError(error, QStringLiteral("mySQL"));
    } else {
        m_shopConnected = m_dm->AppConfig()->mySQLConfigDB()->OpenConnection(m_dm->myConn(), &error);
        if (!m_shopConnected)
            m_dm->WriteLog(m_program.shopDatabaseLogText + error);
    }
    return m_shopConnected;
}

void StartupRunner::createAdminPages()
{
    // Only a factory that exists and reports success marks the pages to be freed in End.
    if (m_program.createAdminPages && m_program.createAdminPages(m_dm.get()))
        m_adminPagesCreated = true;
}

bool StartupRunner::createWindow()
{
    // The session the web API was signed in for reads stock as the settings say.
    if (runs(StartupStage::WebApi))
        m_dm->PrepareArticleStockExpression();
    if (m_program.adminPagesBeforeWindow)
        createAdminPages();
    QWidget *w = m_program.createWindow(m_dm.get());
    if (!w)
        return false;
    m_mainWindow = w;
    // The version is appended to the title the factory set, e.g. a title T becomes "T [ver. V]"
    // with V the file version string.
    w->setWindowTitle(w->windowTitle() + QStringLiteral(" [ver. %1]").arg(GetFileVersionString()));
    // From here on, message boxes shown without an owner belong to this window.
    m_ui->SetMainWindow(w);
    if (m_program.showWindowBeforeSplashCloses) {
        w->show();
        if (m_program.afterShown)
            m_program.afterShown(w, m_dm.get());
    }
    return true;
}

bool StartupRunner::closeSplash()
{
    m_splash->hide();
    delete m_splash.data();
    // Lets the hidden and deleted splash leave the screen before the main window is shown below.
    QCoreApplication::processEvents();
    if (!m_program.showWindowBeforeSplashCloses)
        m_mainWindow->show();
    return true;
}

int StartupRunner::Exec()
{
    // No main window means Start did not finish; 1 matches Run's code for a stop.
    if (!m_mainWindow)
        return 1;
    // The loop ends when the main window closes (a close it refuses keeps it
    // open), not when another window (the browser) does. Where a close that
    // asks first hides the window only after the answer, inside the close
    // event, the window is looked at again whenever it is hidden (a minimised
    // window stays visible in this sense).
    QApplication::setQuitOnLastWindowClosed(false);
    QEventLoop loop;
    QPointer<QWidget> window = m_mainWindow;
    struct CloseWatcher : QObject {
        std::function<void()> closed;
        bool onHide = false;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Close || (onHide && e->type() == QEvent::Hide))
                QTimer::singleShot(0, this, closed);
            return false;
        }
    } watcher;
    watcher.onHide = m_program.endsWhenHidden;
    // The window is captured as a QPointer, so a window deleted meanwhile also ends the loop.
    watcher.closed = [&loop, window] {
        if (!window || !window->isVisible())
            loop.quit();
    };
    m_mainWindow->installEventFilter(&watcher);
    // Destroying the window, or the application quitting, ends the loop apart from the filter.
    QObject::connect(m_mainWindow.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
    // The watcher lives on this stack frame, so it is taken off a surviving window before it goes
    // out of scope.
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(&watcher);
    return 0;
}

void StartupRunner::End()
{
    m_stage = StartupStage::Ended;
    if (m_splash) {
        m_splash->close();
        delete m_splash.data();
        QCoreApplication::processEvents();
    }
    // Follows the order the header gives: the window goes before the session, TUI and TDM it was
    // built over.
    delete m_mainWindow.data();
    if (m_session)
        m_session->Close();
    m_session.reset();
    if (m_adminPagesCreated) {
        if (m_program.freeAdminPages)
            m_program.freeAdminPages();
        m_adminPagesCreated = false;
    }
    // TUI and TDM go last; TDM outlives the session, which holds its raw pointer.
    m_ui.reset();
    m_dm.reset();
}

int StartupRunner::Run()
{
    const bool started = Start();
    // Exec is skipped after a stop, but End runs either way, so a start-up that stopped halfway is
    // torn down too.
    const int code = started ? Exec() : 1;
    End();
    return code;
}
