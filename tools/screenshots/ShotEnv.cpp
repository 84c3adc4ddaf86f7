/*
 * Builds data modules for screenshot code. Connect keeps a TUI (made only if none exists), a TDM
 * and a TSession signed in as the demo operator as members. DemoFirm returns a standalone TDM
 * prepared without an operator.
 */
#include "tools/screenshots/ShotEnv.h"

#include "core/engine/TDM.h"
#include "core/engine/TSession.h"
#include "ui/common/TUI.h"

#include <QTextStream>

ShotEnv::ShotEnv() = default;

ShotEnv::~ShotEnv()
{
    // The session was built on m_dm.get(), so it is released before the data module.
    m_session.reset();
    m_dm.reset();
    m_ui.reset();
}

bool ShotEnv::Connect(const ShotContext &ctx, QString *errorOut)
{
    // When a TUI already exists, m_ui stays empty and UI() returns nullptr.
    if (!TUI::Instance())
        m_ui = std::make_unique<TUI>();
    m_dm = std::make_unique<TDM>(ctx.configDir, QStringLiteral("OLNK5_client"));
    m_session = std::make_unique<TSession>(m_dm.get());
    QString error;
    if (m_session->Open(ctx.login, ctx.password, 0, &error))
        return true;
    QTextStream(stderr) << "shot environment: " << error << Qt::endl;
    if (errorOut)
        *errorOut = error;
    return false;
}

std::unique_ptr<TDM> ShotEnv::DemoFirm(const ShotContext &ctx, const QString &programName, bool shop)
{
    auto dm = std::make_unique<TDM>(ctx.configDir, programName);
    TSession session(dm.get());
    QString error;
    bool ok = session.ConnectWFMag(&error);
    if (ok) {
        dm->SetFirm(1);
        // The shop database is opened only when shop is true.
        ok = session.LoadSettings(&error) && (!shop || session.OpenShopDatabase(&error));
    }
    if (ok)
        return dm;
    QTextStream(stderr) << "shot environment: " << error << Qt::endl;
    return nullptr;
}
