#include "ShotEnv.h"

#include "TAppConfig.h"
#include "TDM.h"
#include "TSoteSOAP.h"
#include "TUI.h"
#include "TWFMagFirmClass.h"
#include "TWFMagSQLConnClass.h"
#include "TWFMagUserClass.h"

#include <QTextStream>

ShotEnv::ShotEnv() = default;

ShotEnv::~ShotEnv()
{
    if (m_services)
        m_dm->FreeWebApi();
    m_dm.reset();
    m_ui.reset();
}

bool ShotEnv::Connect(const ShotContext &ctx, QString *errorOut)
{
    QString error;
    const auto fail = [&](const QString &text) {
        QTextStream(stderr) << "shot environment: " << text << Qt::endl;
        if (errorOut)
            *errorOut = text;
        return false;
    };
    if (!TUI::Instance())
        m_ui = std::make_unique<TUI>();
    m_dm = std::make_unique<TDM>(ctx.configDir, QStringLiteral("OLNK5_client"));
    QString status;
    if (!m_dm->WFMagSQLConn()->LoadFromIni(&error))
        return fail(error);
    m_dm->WFMagSQLConn()->TestConnection(m_dm->MSConn(), status, &error);
    if (status != QLatin1String("OK"))
        return fail(error);
    const int userId = TWFMagUserClass::CheckWFMagUser(m_dm->MSConn(), ctx.login, ctx.password, true);
    if (userId < 1)
        return fail(QStringLiteral("operator %1 not signed in").arg(ctx.login));
    m_dm->WFMagUser()->SignedIn(userId, ctx.login);
    const FirmQueries::FirmChoice choice = FirmQueries::ChooseFirm(m_dm->MSConn(), m_dm->WFMagSQLConn()->ShopId(), userId, true);
    if (choice.outcome != FirmQueries::FirmChoice::FirmChosen)
        return fail(QStringLiteral("no single firm for the operator: %1").arg(choice.message));
    m_dm->SetFirm(choice.firmId);
    TAppConfig *config = m_dm->AppConfig();
    if (!config->Load(&error))
        return fail(error);
    if (!config->mySQLConfigDB()->OpenConnection(m_dm->myConn(), &error))
        return fail(error);
    m_dm->CreateWebApi(config->GetAdmHostURL(true, true));
    m_services = true;
    QString code;
    m_dm->WebApi()->WebAPI()->SignIn(config->SOTEConfigDB()->WebAPILogin, config->SOTEConfigDB()->WebAPIPasswd, code, QString(),
                                     &error);
    if (!code.isEmpty())
        return fail(error);
    m_dm->PrepareArticleStockExpression();
    return true;
}
