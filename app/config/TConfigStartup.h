#pragma once

#include "ui/dialogs/StartupRunner.h"

// The configurator from nothing to its settings window: connection to
// WF-MAG, sign-in, WF-MAG structures, firm (any the operator may use,
// configured or not), settings, and the shop database when it can be
// reached. A shop database that cannot be reached does not stop it: the
// connection is one of the things set up in the window. Nothing of the web
// API, background work or program versions runs at start-up, and no dialog
// of the sequence has an owner window. Any other stage that fails or is
// cancelled stops the start-up; End frees what was created.
class TConfigStartup : public StartupRunner
{
public:
    using Options = StartupRunner::Options;

    static constexpr int kProgressMax = 16;
    static const char *const kApplicationTitle; // "Ostrolink ST Config"

    explicit TConfigStartup(const Options &options = Options());

private:
    static StartupRunner::Program program();
};
