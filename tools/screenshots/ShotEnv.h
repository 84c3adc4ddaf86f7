#pragma once
// A data module connected to the demo stand-ins the way the client's start-up
// connects it (connection file, operator sign-in, firm, settings, shop
// database, web API), for shots of windows that need the engine:
//
//     ShotEnv env;
//     if (!env.Connect(ctx)) return;      // prints why
//     TfAppMain window(env.DM());
#include "ShotRegistry.h"

#include <QString>

#include <memory>

class TDM;
class TUI;

class ShotEnv
{
public:
    ShotEnv();
    ~ShotEnv();

    // false (and the reason on the error output) when a stage fails.
    bool Connect(const ShotContext &ctx, QString *error = nullptr);
    TDM *DM() const { return m_dm.get(); }
    TUI *UI() const { return m_ui.get(); }

private:
    std::unique_ptr<TUI> m_ui;
    std::unique_ptr<TDM> m_dm;
    bool m_services = false;
};
