/*
 * Reads and writes the settings text of one firm and shop in an MS SQL table and parses it into
 * the MySQL, SOTE and WF-MAG settings objects. Each kind has a DB copy, filled by Load and written
 * by Save, and a Tmp copy for editing; CopyToTmp and CopyFromTmp move values between the two, and
 * IsModified compares their ToString texts. Save checks every text value and the warehouse list
 * before writing anything.
 */
#include "core/settings/TAppConfig.h"

#include "core/settings/ShopConnection.h"
#include "core/shell/IOperatorMessages.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// Reads at most one row for the firm and shop pair.
const char *const TAppConfig::kLoadSql =
    "select top 1 * from dbo.OLNK5_tFirmaUstawienia where ID_FIRMY = :IdFirmy and SHOPID = :ShopId";

// Inserts the row when the firm and shop pair has none and updates it otherwise, in one batch.
const char *const TAppConfig::kSaveSql =
    "if (not exists(select ID_FIRMY from dbo.OLNK5_tFirmaUstawienia where ID_FIRMY = :IdFirmy and SHOPID = :ShopId))\r\n"
    "begin\r\n"
    "\tinsert into dbo.OLNK5_tFirmaUstawienia (ID_FIRMY, SHOPID, USTAWIENIA)\r\n"
    "\tvalues (:IdFirmy, :ShopId, :Ustawienia)\r\n"
    "end\r\n"
    "else\r\n"
    "begin\r\n"
    "\tupdate dbo.OLNK5_tFirmaUstawienia set USTAWIENIA = :Ustawienia\r\n"
    "\t\twhere ID_FIRMY = :IdFirmy and SHOPID = :ShopId\r\n"
    "end;";

void TmySQLConfig::AfterLoad()
{
    if (DBCodding.isEmpty())
        DBCodding = QStringLiteral("utf8");
    // Same rule as ShopConnection::EffectiveTimeout: a value below 1 becomes 30.
    if (Timeout < 1)
        Timeout = ShopConnection::kDefaultTimeoutSeconds;
}

void TSOTEConfig::AfterLoad()
{
    if (AdmHostProtocol.isEmpty())
        AdmHostProtocol = QStringLiteral("http://");
}

bool TmySQLConfig::OpenConnection(QSqlDatabase &connection, QString *error, IOperatorMessages *tell) const
{
    QString message;
    ShopConnection::Configure(connection, *this);
    // The driver always talks Unicode (utf8mb4) with the server, which converts
    // from whatever character set the shop's tables use; DBCodding is kept in
    // the settings for the record.
    if (!connection.open())
        message = ShopConnection::OpenErrorText(connection);
    // error is always overwritten, so it ends up empty when the connection opened.
    if (error)
        *error = message;
    if (!message.isEmpty() && tell)
        tell->ShowMessage(QStringLiteral("Wystąpił błąd:\r\n") + message, MessageBoxStyle::ErrorOk,
                          QStringLiteral("Połączenie z mySQL"));
    return message.isEmpty();
}

TAppConfig::TAppConfig(const QSqlDatabase &msConnection)
    : m_msConnection(msConnection)
    , m_mySQLConfigDB(std::make_unique<TmySQLConfig>())
    , m_mySQLConfigTmp(std::make_unique<TmySQLConfig>())
    , m_SOTEConfigDB(std::make_unique<TSOTEConfig>())
    , m_SOTEConfigTmp(std::make_unique<TSOTEConfig>())
    , m_WFMAGConfigDB(std::make_unique<TWFMAGConfig>())
    , m_WFMAGConfigTmp(std::make_unique<TWFMAGConfig>())
{
}

TAppConfig::~TAppConfig() = default;

bool TAppConfig::Load(QString *error)
{
    QSqlQuery q(m_msConnection);
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromUtf8(kLoadSql))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    q.bindValue(QStringLiteral(":IdFirmy"), m_firmId);
    q.bindValue(QStringLiteral(":ShopId"), m_shopId);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    QString text;
    // When no row matches, text stays empty and is still passed to each LoadFromText.
    if (q.next())
        text = q.value(QStringLiteral("USTAWIENIA")).toString();
    q.finish();

    // Parsed into locals first, so a failure in any of the three parses leaves all DB copies
    // unchanged; Assign runs only after all three succeed.
    TmySQLConfig my;
    TSOTEConfig sote;
    TWFMAGConfig wf;
    // The parses share error, and the first failure stops the rest, so its message is the one
    // returned.
    if (!my.LoadFromText(text, error) || !sote.LoadFromText(text, error) || !wf.LoadFromText(text, error))
        return false;
    m_mySQLConfigDB->Assign(my);
    m_SOTEConfigDB->Assign(sote);
    m_WFMAGConfigDB->Assign(wf);
    return true;
}

QString TAppConfig::SettingsText() const
{
    // Each section is followed by CRLF, including the last.
    return m_mySQLConfigDB->ToString() + QStringLiteral("\r\n") + m_SOTEConfigDB->ToString() + QStringLiteral("\r\n")
           + m_WFMAGConfigDB->ToString() + QStringLiteral("\r\n");
}

bool TWFMAGConfig::ParseWarehouseList(const QString &text, QList<int> &ids, QString &error)
{
    ids.clear();
    error.clear();
    // Empty parts are skipped, so "1,,3" gives 1 and 3 and an empty text gives an empty list with
    // success.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        if (id.isEmpty())
            continue;
        // The digit test rejects a sign such as "+3" or "-1", which toInt alone would accept;
        // toInt still fails on overflow, and 0 is rejected by the test below.
        bool digitsOnly = true;
        for (const QChar c : id)
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        bool ok = false;
        const int value = digitsOnly ? id.toInt(&ok) : 0;
        if (!ok || value <= 0) {
            ids.clear();
            error = QStringLiteral("Nieprawidłowa lista magazynów w ustawieniu WFMAG_SumujMagazyny: \"%1\" (\"%2\" nie jest "
                                   "numerem magazynu). Podaj numery magazynów oddzielone przecinkami, np. 1, 3.")
                        .arg(text, id);
            return false;
        }
        ids.append(value);
    }
    return true;
}

bool TAppConfig::Save(QString *error)
{
    if (!m_mySQLConfigDB->CheckTextValues(error) || !m_SOTEConfigDB->CheckTextValues(error)
        || !m_WFMAGConfigDB->CheckTextValues(error))
        return false;
    // The list is only validated here; the parsed ids are discarded and the raw text is what gets
    // saved.
    QList<int> warehouses;
    QString listError;
    if (!TWFMAGConfig::ParseWarehouseList(m_WFMAGConfigDB->SumujMagazyny, warehouses, listError)) {
        if (error)
            *error = listError;
        return false;
    }
    QSqlQuery q(m_msConnection);
    if (!q.prepare(QString::fromUtf8(kSaveSql))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    q.bindValue(QStringLiteral(":IdFirmy"), m_firmId);
    q.bindValue(QStringLiteral(":ShopId"), m_shopId);
    q.bindValue(QStringLiteral(":Ustawienia"), SettingsText());
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

bool TAppConfig::IsModified() const
{
    // Whole serialized texts are compared, so a change in any field of any section counts.
    return m_mySQLConfigDB->ToString() != m_mySQLConfigTmp->ToString()
           || m_SOTEConfigDB->ToString() != m_SOTEConfigTmp->ToString()
           || m_WFMAGConfigDB->ToString() != m_WFMAGConfigTmp->ToString();
}

void TAppConfig::CopyToTmp()
{
    m_mySQLConfigTmp->Assign(*m_mySQLConfigDB);
    m_SOTEConfigTmp->Assign(*m_SOTEConfigDB);
    m_WFMAGConfigTmp->Assign(*m_WFMAGConfigDB);
}

void TAppConfig::CopyFromTmp()
{
    m_mySQLConfigDB->Assign(*m_mySQLConfigTmp);
    m_SOTEConfigDB->Assign(*m_SOTEConfigTmp);
    m_WFMAGConfigDB->Assign(*m_WFMAGConfigTmp);
}

TSOTEConfig *TAppConfig::GetSOTEConfig(bool stored) const
{
    // true selects the saved copy, false the copy being edited.
    return stored ? m_SOTEConfigDB.get() : m_SOTEConfigTmp.get();
}

QString TAppConfig::GetAdmHostURL(bool stored, bool withCredentials) const
{
    const TSOTEConfig *c = GetSOTEConfig(stored);
    if (withCredentials && !c->AdmHostUser.isEmpty() && !c->AdmHostPasswd.isEmpty())
        return c->AdmHostProtocol + c->AdmHostUser + QLatin1Char(':') + c->AdmHostPasswd + QLatin1Char('@') + c->AdmHostAdddress;
    return c->AdmHostProtocol + c->AdmHostAdddress;
}
