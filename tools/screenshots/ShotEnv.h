#pragma once
// A data module connected to the demo stand-ins the way the client's start-up
// connects it (TSession: connection file, operator sign-in, structures,
// firm, settings, shop database, web API), for shots of windows that need the engine:
//
//     ShotEnv env;
//     if (!env.Connect(ctx)) return;      // prints why
//     TfAppMain window(env.DM());
#include "tools/screenshots/ShotRegistry.h"

#include <QString>

#include <memory>

class TDM;
class TSession;
class TUI;

class ShotEnv
{
public:
    ShotEnv();
    ~ShotEnv();

    // false (and the reason on the error output) when a stage fails.
    bool Connect(const ShotContext &ctx, QString *error = nullptr);
    TDM *DM() const { return m_dm.get(); }

    // A data module on the demo databases without an operator: the
    // connection file's WF-MAG, firm 1 with its settings and, when asked, the
    // shop database; nullptr (and the reason on the error output) when one fails.
    static std::unique_ptr<TDM> DemoFirm(const ShotContext &ctx, const QString &programName, bool shop);
    TUI *UI() const { return m_ui.get(); }

private:
    std::unique_ptr<TUI> m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TSession> m_session;
};
