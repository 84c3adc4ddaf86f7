#pragma once

// The start-up of both desktop programs: one table of steps (stage, label,
// progress position, action, what a failure does) run over the splash. What
// tells the client's start-up from the configurator's is data (Program):
// which stages run, labels, positions, the owner of the dialogs, whether a
// shop database that cannot be opened stops it, the window factory.

#include "ui/dialogs/TfrmSplash.h"

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TDM;
class TSession;
class TUI;

// The stages in the order they run; Stage() names the last one reached.
enum class StartupStage {
    NotStarted,
    Application, // TUI, the splash and the program's title
    DataModule,
    WFMagConnection,
    SignIn,
    WFMagStructures,
    Firm,
    Settings,
    ShopDatabase, // opened, and its structures checked
    OrderWarehouse,
    WebApi,
    MainWindow,
    Started, // the main window shown, the splash gone
    Ended,
};
Q_DECLARE_METATYPE(StartupStage)

class StartupRunner
{
public:
    struct Options {
        QString programFolder; // holds OLNK5_MSSQLCon.ini and OLNK5_log.ini (default: LocalSettingsFolder())
        QString programName;   // names the per-user files (default: LocalSettingsFolder())
    };

    struct Program {
        QString applicationTitle;
        int progressMax = 0;
        // The stages this program runs besides the application and the data
        // module; every one not named is left out.
        std::vector<StartupStage> stages;
        // The splash owns the dialogs and message boxes; otherwise they have no owner.
        bool splashOwnsDialogs = true;
        // A connection file that cannot be read or does not work is not told
        // about: the connection dialog follows at once.
        bool quietStoredConnection = false;
        QString wfmagStructuresLabel;
        // The configurator's wording of the upgrade question, and its choice
        // among every firm the operator may use, configured or not.
        bool configurator = false;
        // Added to the text of settings that cannot be read.
        QString settingsFailureAdvice;
        bool positionAfterSettingsFailure = true;
        // A shop database that cannot be opened stops the start-up; otherwise
        // it is only logged with this text before the reason, and its structure
        // check waits until the connection is set up.
        bool shopDatabaseStops = true;
        QString shopDatabaseLogText;
        QString windowLabel;
        int windowPosition = 0;
        // The main window over the connected data module; null stops the start-up.
        std::function<QWidget *(TDM *dm)> createWindow;
        // Shown while the splash is still there (then afterShown runs), or after it closed.
        bool showWindowBeforeSplashCloses = true;
        std::function<void(QWidget *window, TDM *dm)> afterShown;
        // The shop's admin pages opener: made before the window, or after it
        // with "Start..."; false when none was made (nothing to free).
        std::function<bool(TDM *dm)> createAdminPages;
        std::function<void()> freeAdminPages;
        bool adminPagesBeforeWindow = true;
        // The message loop also ends when the window is hidden (a close that
        // asks first hides it only after the answer).
        bool endsWhenHidden = false;
    };

    StartupRunner(const Options &options, Program program);
    virtual ~StartupRunner();

    StartupRunner(const StartupRunner &) = delete;
    StartupRunner &operator=(const StartupRunner &) = delete;

    // The steps up to the shown main window; false when the start-up stopped.
    bool Start();
    // Runs the message loop until the main window closes.
    int Exec();
    // Frees the splash, the main window, the web API services, the admin
    // pages opener, TUI and TDM, in this order. Safe to call more than once.
    void End();
    // Start, Exec, End: 0 after the main window closed, 1 after a stop.
    int Run();

    TDM *DM() const { return m_dm.get(); }
    TUI *UI() const { return m_ui.get(); }
    TfrmSplash *Splash() const { return m_splash.data(); }
    QWidget *MainWindow() const { return m_mainWindow.data(); }
    // The last stage reached, for the log and tests.
    StartupStage Stage() const { return m_stage; }
    // Whether the shop database answered at start-up.
    bool ShopConnected() const { return m_shopConnected; }
    // The highest progress position shown.
    int LastPosition() const { return m_lastPosition; }

private:
    enum class OnFailure { Stop, GoOn };
    struct Step {
        StartupStage stage;
        QString label;     // shown as the step begins; empty: the label shown stays
        int position = -1; // shown as the step begins; -1: none
        bool (StartupRunner::*action)() = nullptr;
        std::vector<int> afterSuccess; // positions shown after the action
        std::vector<int> afterFailure;
        OnFailure onFailure = OnFailure::Stop;
        bool (StartupRunner::*runsIf)() const = nullptr; // null: always
    };
    std::vector<Step> steps();
    bool runs(StartupStage stage) const;
    QWidget *owner() const;
    // Shows text in an error box; false, for the step that failed.
    bool showError(const QString &text, const QString &caption) const;
    void position(int position);

    // The actions of the steps, and the conditions some of them run on.
    bool application();
    bool dataModule();
    bool connectionFile();
    bool storedConnection();
    bool askForConnection();
    bool wfmagNotConnected() const;
    bool signIn();
    bool wfmagStructures();
    bool firm();
    bool settings();
    bool shopDatabase();
    bool shopStructures();
    bool shopConnected() const;
    bool orderWarehouse();
    bool webApi();
    bool createWindow();
    bool adminPagesAfter();
    bool closeSplash();
    void createAdminPages();

    Options m_options;
    Program m_program;
    std::unique_ptr<TUI> m_ui;
    QPointer<TfrmSplash> m_splash;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TSession> m_session;
    QPointer<QWidget> m_mainWindow;
    bool m_adminPagesCreated = false;
    bool m_wfmagConnected = false;
    bool m_shopConnected = false;
    StartupStage m_stage = StartupStage::NotStarted;
    int m_lastPosition = 0;
};
