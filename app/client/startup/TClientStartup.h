#pragma once

#include "TfrmSplash.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class TDM;
class TUI;

// The client from nothing to its running main window: connection to WF-MAG,
// sign-in, WF-MAG structures, firm, settings, shop database and its
// structures, order warehouse, web API, then the main window. Any stage that
// fails or is cancelled stops the start-up; End frees everything created.
class TClientStartup
{
public:
    struct Options {
        QString programFolder; // holds OLNK5_MSSQLCon.ini and OLNK5_log.ini (default: LocalSettingsFolder())
        QString programName;   // names the per-user files (default: LocalSettingsFolder())
    };

    // The progress bar's maximum and the structure versions this build requires.
    static constexpr int kProgressMax = 19;
    static const char *const kApplicationTitle;  // "Ostrolink ST5 Klient"
    static const char *const kMainWindowCaption; // the main window's own caption

    explicit TClientStartup(const Options &options = Options());
    ~TClientStartup();

    TClientStartup(const TClientStartup &) = delete;
    TClientStartup &operator=(const TClientStartup &) = delete;

    // What the last stage builds: the main window over the connected data
    // module (owned by the start-up), the newer-version command it offers,
    // the shop's admin pages opener and its release.
    std::function<QWidget *(TDM *dm)> CreateMainWindow;
    std::function<void(QWidget *mainWindow)> ShowNewerVersion;
    std::function<void(TDM *dm)> CreateAdminPages;
    std::function<void()> FreeAdminPages;

    // Stages up to the shown main window; false when the start-up stopped.
    bool Start();
    // Runs the message loop until the main window closes.
    int Exec();
    // Frees the splash, the main window, the web API wrappers, the admin pages
    // opener, TUI and TDM, in this order. Safe to call more than once.
    void End();
    // Start, Exec, End: 0 after the main window closed, 1 after a stop.
    int Run();

    TDM *DM() const { return m_dm.get(); }
    TUI *UI() const { return m_ui.get(); }
    TfrmSplash *Splash() const { return m_splash.data(); }
    QWidget *MainWindow() const { return m_mainWindow.data(); }
    // The last stage reached (1..16), for the operator's log and tests.
    int Stage() const { return m_stage; }

private:
    void step(const QString &label, int position);
    void position(int position);
    bool connectWFMag();
    bool signIn();
    bool wfmagStructures();
    bool chooseFirm();
    bool loadSettings();
    bool shopDatabase();
    bool orderWarehouse();
    bool webApi();
    bool createMainWindow();

    Options m_options;
    std::unique_ptr<TUI> m_ui;
    QPointer<TfrmSplash> m_splash;
    std::unique_ptr<TDM> m_dm;
    QPointer<QWidget> m_mainWindow;
    bool m_servicesCreated = false;
    bool m_adminPagesCreated = false;
    int m_stage = 0;
};
