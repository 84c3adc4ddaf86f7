#pragma once

// Both stand-ins, a data module connected to them and the UI data module with
// a layout file of its own: what the client has when it opens its main window.
// The shop starts with its basic lists only; each test adds the few rows it
// needs through shop() and wfmag().

#include "tests/engine/EngineStage.h"
#include "ui/common/TUI.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

struct MainWindowStage {
    EngineStage engine;
    std::unique_ptr<TUI> ui;

    bool start(QString *error)
    {
        // The per-user folder (layout file) goes below the engine's temporary folder.
        if (!engine.start(shopsandbox::SandboxConfig::Seed::Empty, error))
            return false;
        ui = std::make_unique<TUI>();
        return true;
    }

    TDM *dm() { return engine.dm.get(); }

    // Runs statements on the shop database; the error text, empty on success.
    QString shop(const QString &sql) { return engine.shopSql(sql); }
    QString wfmag(const QString &sql) { return engine.wfmagSql(sql); }
    QVariant shopValue(const QString &sql) { return engine.shopValue(sql); }

    ~MainWindowStage() { ui.reset(); }
};
