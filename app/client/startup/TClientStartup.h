#pragma once

#include "ui/dialogs/StartupRunner.h"

#include <QString>
#include <QWidget>

#include <functional>

class TDM;

// The client from nothing to its running main window: connection to WF-MAG,
// sign-in, WF-MAG structures, firm, settings, shop database and its
// structures, order warehouse, web API, then the main window. Any stage that
// fails or is cancelled stops the start-up; End frees everything created.
class TClientStartup : public StartupRunner
{
public:
    using Options = StartupRunner::Options;

    // The progress bar's maximum.
    static constexpr int kProgressMax = 19;
    static const char *const kApplicationTitle;  // "Ostrolink ST5 Klient"
    static const char *const kMainWindowCaption; // the main window's own caption

    explicit TClientStartup(const Options &options = Options());
    ~TClientStartup() override;

    // What the last stage builds: the main window over the connected data
    // module (owned by the start-up), the newer-version command it offers,
    // the shop's admin pages opener and its release.
    std::function<QWidget *(TDM *dm)> CreateMainWindow;
    std::function<void(QWidget *mainWindow)> ShowNewerVersion;
    std::function<void(TDM *dm)> CreateAdminPages;
    std::function<void()> FreeAdminPages;

private:
    // The client's differences; the callbacks reach self's members only when they run.
    static StartupRunner::Program program(TClientStartup *self);
};
