/*
 * Opens a working session without any dialog: connects to the MS SQL server, signs the user in,
 * checks its structure version, settles the firm, loads settings, opens the shop's MySQL database,
 * checks its structures and the order warehouse, and signs in to the shop's web API. Open runs
 * these steps in that order and stops at the first that fails, leaving its text in error. Later
 * steps rely on earlier ones: ChooseFirm reads the user id stored by SignIn, and the shop steps
 * use the settings LoadSettings read. Close frees the web API only when SignInWebApi created it.
 */
#include "core/engine/TSession.h"

#include "core/engine/TDM.h"
#include "core/erp/MSSQLStructure.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/erp/TWFMagUserClass.h"
#include "core/settings/TAppConfig.h"
#include "core/shop/ShopStructVersion.h"
#include "core/shop/webapi/TSoteSOAP.h"

#include <QSqlQuery>

namespace {

// Appended to errors that only the configuration program can mend; the leading CR LF puts it on
// its own line.
const QString kRunConfigurator = QStringLiteral("\r\nUruchom ponownie program konfiguracyjny.");

// Lets every step end with return fail(...): sets error only when given, and always returns false.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

TSession::TSession(TDM *dm)
    : m_dm(dm)
{
}

bool TSession::Open(const QString &login, const QString &password, int wantedFirm, QString *error)
{
    // The || chain stops at the first failing step, so later steps never run on a half-open
    // session.
    if (!ConnectWFMag(error) || !SignIn(login, password, error) || !CheckWFMagStructures(error) || !ChooseFirm(wantedFirm, error)
        || !LoadSettings(error) || !OpenShopDatabase(error) || !CheckShopStructures(error) || !CheckOrderWarehouse(error)
        || !SignInWebApi(error))
        return false;
    // Runs only after every step has succeeded.
    m_dm->PrepareArticleStockExpression();
    return true;
}

bool TSession::ConnectWFMag(QString *error)
{
    QString message;
    if (!m_dm->WFMagSQLConn()->LoadFromIni(&message))
        return fail(error, message);
    return TestWFMag(error);
}

bool TSession::TestWFMag(QString *error)
{
    QString message, status;
    if (!m_dm->WFMagSQLConn()->TestConnection(m_dm->MSConn(), status, &message))
        return fail(error, message);
    return true;
}

bool TSession::SignIn(const QString &login, const QString &password, QString *error)
{
    // Any id below 1 is refused with one message, whether the login or the password was wrong.
    const int userId = TWFMagUserClass::CheckWFMagUser(m_dm->MSConn(), login, password, true);
    if (userId < 1)
        return fail(error, QStringLiteral("Niepoprawny login lub hasło."));
    m_dm->WFMagUser()->SignedIn(userId, login);
    return true;
}

bool TSession::CheckWFMagStructures(QString *error)
{
    const double version = m_dm->GetMSSQLStructVersion();
    // The newer-than-program check comes first, so a database ahead of the program gets its own
    // text instead of the generic mismatch.
    if (MSSQLStructure::IsNewerThanProgram(version))
        return fail(error, MSSQLStructure::NewerDatabaseText(version));
    if (!MSSQLStructure::VersionMatches(version))
        return fail(error, QStringLiteral("Wykryto niezgodność struktur danych na serwerze MS SQL!\r\n"
                                          "Uruchom klienta lub konfigurator, aby uaktualnić struktury."));
    return true;
}

bool TSession::ChooseFirm(int wantedFirm, QString *error)
{
    const int userId = m_dm->WFMagUser()->UserId();
    const QString shopId = m_dm->WFMagSQLConn()->ShopId();
    const QString noRights = QStringLiteral("Użytkownik nie ma praw dostępu do firmy %1.").arg(wantedFirm);
    // With FirmChosen, a wantedFirm of 0 or less accepts the chosen firm and any other value must
    // equal it. With ShowDialog, wantedFirm is required and must appear in the first column of the
    // firm list, e.g. 3 with a list of 1 and 3 is allowed. Stop fails with the query's own
    // message.
    const FirmQueries::FirmChoice choice = FirmQueries::ChooseFirm(m_dm->MSConn(), shopId, userId, true);
    int firmId = 0;
    switch (choice.outcome) {
    case FirmQueries::FirmChoice::FirmChosen:
        if (wantedFirm > 0 && wantedFirm != choice.firmId)
            return fail(error, noRights);
        firmId = choice.firmId;
        break;
    case FirmQueries::FirmChoice::ShowDialog: {
        if (wantedFirm < 1)
            return fail(error, QStringLiteral("Użytkownik ma dostęp do kilku firm: wskaż firmę opcją --firm."));
        // The firm asked for must be one the operator could pick in the client.
        QSqlQuery q(m_dm->MSConn());
        q.setForwardOnly(true);
        bool allowed = false;
        // If the list cannot be prepared or run, allowed stays false and the user gets the
        // no-rights message.
        if (q.prepare(FirmQueries::FirmListSql(userId, true))) {
            q.bindValue(QStringLiteral(":SHOPID"), shopId);
            if (q.exec())
                while (q.next())
                    allowed = allowed || q.value(0).toInt() == wantedFirm;
        }
        if (!allowed)
            return fail(error, noRights);
        firmId = wantedFirm;
        break;
    }
    case FirmQueries::FirmChoice::Stop: return fail(error, choice.message);
    }
    m_dm->SetFirm(firmId);
    return true;
}

bool TSession::LoadSettings(QString *error)
{
    QString message;
    if (!m_dm->AppConfig()->Load(&message))
        return fail(error, QStringLiteral("Wystąpił błąd:\r\n") + message);
    return true;
}

bool TSession::OpenShopDatabase(QString *error)
{
    QString message;
    if (!m_dm->AppConfig()->mySQLConfigDB()->OpenConnection(m_dm->myConn(), &message))
        return fail(error, QStringLiteral("Wystąpił błąd:\r\n") + message + kRunConfigurator);
    return true;
}

bool TSession::CheckShopStructures(QString *error)
{
    const double version = m_dm->GetMySQLStructVersion();
    if (SoteMySQLStructIsNewer(version))
        return fail(error, SoteMySQLStructNewerText(version));
    if (!SoteMySQLStructVersionMatches(version))
        return fail(error, QStringLiteral("Wykryto niezgodność struktur danych na serwerze mySQL sklepu SOTE!\r\n"
                                          "Uruchom klienta lub konfigurator, aby uaktualnić struktury."));
    return true;
}

bool TSession::CheckOrderWarehouse(QString *error)
{
    // A DomyslnyMagazyn below 1 counts as no warehouse chosen.
    if (m_dm->AppConfig()->WFMAGConfigDB()->DomyslnyMagazyn < 1)
        return fail(error, QStringLiteral("Nie został wybrany domyślny magazyn dla zamówień.") + kRunConfigurator);
    return true;
}

bool TSession::SignInWebApi(QString *error)
{
    TAppConfig *config = m_dm->AppConfig();
    TSoteServices *services = m_dm->CreateWebApi(config->GetAdmHostURL(true, true));
    // The flag is set right after the services are created and before sign-in, so Close frees them
    // even when sign-in fails.
    m_webApi = true;
    QString code, message;
    services->WebAPI()->SignIn(config->SOTEConfigDB()->WebAPILogin, config->SOTEConfigDB()->WebAPIPasswd, code, QString(),
                               &message);
    // A non-empty code means the sign-in failed; message is shown to the user.
    if (!code.isEmpty())
        return fail(error, QStringLiteral("Wystąpił błąd:\r\n") + message + kRunConfigurator);
    return true;
}

void TSession::Close()
{
    // The flag is cleared after freeing, so a second Close does nothing.
    if (m_webApi) {
        m_dm->FreeWebApi();
        m_webApi = false;
    }
}
