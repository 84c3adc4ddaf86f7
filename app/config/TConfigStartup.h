#pragma once

#include "TfrmSplash.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class TDM;
class TUI;

// The configurator from nothing to its settings window: connection to
// WF-MAG, sign-in, WF-MAG structures, firm (any the operator may use,
// configured or not), settings, and the shop database when it can be
// reached. A shop database that cannot be reached does not stop it: the
// connection is one of the things set up in the window. Nothing of the web
// API, background work or program versions runs at start-up. Any other stage
// that fails or is cancelled stops the start-up; End frees what was created.
class TConfigStartup
{
public:
    struct Options {
        QString programFolder; // holds OLNK5_MSSQLCon.ini and OLNK5_log.ini (default: LocalSettingsFolder())
        QString programName;   // names the per-user files (default: LocalSettingsFolder())
    };

    static constexpr int kProgressMax = 16;
    static const char *const kApplicationTitle; // "Ostrolink ST Config"

    explicit TConfigStartup(const Options &options = Options());
    ~TConfigStartup();

    TConfigStartup(const TConfigStartup &) = delete;
    TConfigStartup &operator=(const TConfigStartup &) = delete;

    // Stages up to the shown settings window; false when the start-up stopped.
    bool Start();
    // Runs the message loop until the settings window closes.
    int Exec();
    // Frees the splash, the window, the admin pages opener, TUI and TDM.
    // Safe to call more than once.
    void End();
    // Start, Exec, End: 0 after the window closed, 1 after a stop.
    int Run();

    TDM *DM() const { return m_dm.get(); }
    TUI *UI() const { return m_ui.get(); }
    TfrmSplash *Splash() const { return m_splash.data(); }
    QWidget *MainWindow() const { return m_mainWindow.data(); }
    // The last stage reached (1..13), for the log and tests.
    int Stage() const { return m_stage; }
    // Whether the shop database answered at start-up (the window works without it).
    bool ShopConnected() const { return m_shopConnected; }
    // The highest progress position shown.
    int LastPosition() const { return m_lastPosition; }

private:
    void step(const QString &label, int position);
    void position(int position);
    bool connectWFMag();
    bool signIn();
    bool wfmagStructures();
    bool chooseFirm();
    bool loadSettings();
    bool shopDatabase();
    bool createMainWindow();

    Options m_options;
    std::unique_ptr<TUI> m_ui;
    QPointer<TfrmSplash> m_splash;
    std::unique_ptr<TDM> m_dm;
    QPointer<QWidget> m_mainWindow;
    bool m_adminPagesCreated = false;
    bool m_shopConnected = false;
    int m_stage = 0;
    int m_lastPosition = 0;
};
