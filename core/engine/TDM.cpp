/*
 * Keeps two named Qt database connections, an ODBC one for the article database and a MySQL one
 * for the shop, plus the integrator, configuration, run journal and the objects built on them,
 * which share those connections. Every shop statement goes through ShopRead, ShopReadText or
 * ShopWrite: a dropped connection is reopened once, and each loss that could not be recovered is
 * counted in m_shopFailures. Background runs come from four timers; each tick passes holdTick and
 * a busy flag, then RunBackgroundSync or the orders run, which compare the failure count before
 * and after, journal the outcome and report it through reportRun.
 */
#include "core/engine/TDM.h"

#include "core/engine/ITrayNotifier.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TRunJournal.h"
#include "core/engine/TSyncSwitches.h"
#include "core/erp/MSSQLStructure.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/erp/TWFMagUserClass.h"
#include "core/settings/ShopConnection.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/Helpers.h"
#include "core/shell/IniFile.h"
#include "core/shell/StopRequest.h"
#include "core/shell/TBusyWait.h"
#include "core/shop/ShopStructVersion.h"
#include "core/shop/webapi/SoapTransport.h"
#include "core/shop/webapi/TSoteSOAP.h"

#include <QAtomicInt>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QSysInfo>
#include <QElapsedTimer>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

// The text columns are read as varchar(8000): the ODBC driver reads text into
// a buffer sized by the column's declared length, in UTF-8, where a Polish
// letter takes two bytes; a text longer in UTF-8 than its column would read
// as empty. The values stay code page 1250 varchar; only
// the declared length grows, so the whole text always fits.
const char *const TDM::kArtsToExportSql =
    "select \r\n"
    "\t  NazwaProduktu = cast(a.NAZWA as varchar(8000))\r\n"
    "\t, IndeksKatalogowy = cast(a.INDEKS_KATALOGOWY as varchar(8000))\r\n"
    "\t, OpisProduktu = cast(A.OPIS as varchar(8000))\r\n"
    "\t, Producent = cast(a.PRODUCENT as varchar(8000))\r\n"
    "        , Stan = a.STAN - a.ZAREZERWOWANO \r\n"
    "\t, CenaDetalN = ca.CENA_NETTO\r\n"
    "\t, CenaDetalB = ca.CENA_BRUTTO\r\n"
    "\t, CenaHurtAN = chA.CENA_NETTO\r\n"
    "\t, CenaHurtAB = chA.CENA_BRUTTO\r\n"
    "\t, CenaHurtBN = chB.CENA_NETTO\r\n"
    "\t, CenaHurtBB = chB.CENA_BRUTTO\r\n"
    "\t, CenaHurtCN = chC.CENA_NETTO\r\n"
    "\t, CenaHurtCB = chC.CENA_BRUTTO\r\n"
    "\t, VatSprzedazy = cast(A.VAT_SPRZEDAZY as varchar(8000))\r\n"
    "\t, StawkaVat = sv.STAWKA\r\n"
    "        , AdresUrl = ''\r\n"
    "from dbo.artykul a\r\n"
    "left join dbo.CENA_ARTYKULU ca on (ca.ID_ARTYKULU = a.ID_ARTYKULU and ca.ID_CENY = :idCenyDetal)\r\n"
    "left join dbo.CENA_ARTYKULU chA on (chA.ID_ARTYKULU = a.ID_ARTYKULU and chA.ID_CENY = :idCenyHurtA)\r\n"
    "left join dbo.CENA_ARTYKULU chB on (chB.ID_ARTYKULU = a.ID_ARTYKULU and chB.ID_CENY = :idCenyHurtB)\r\n"
    "left join dbo.CENA_ARTYKULU chC on (chC.ID_ARTYKULU = a.ID_ARTYKULU and chC.ID_CENY = :idCenyHurtC)\r\n"
    "left join dbo.STAWKA_VAT sv on (sv.KOD_VAT = a.VAT_SPRZEDAZY)\r\n"
    "where a.ID_ARTYKULU = :idArtykulu";

// Reads one shop product for comparison, with column aliases named like those of the article
// query. The left joins still return a product that has no producer, wholesale row or tax row,
// with nulls in those columns; a product with several wholesale rows comes back as several rows.
const char *const TDM::kArtDataToCompareSql = "select\r\n"
                                              "  p.opt_name as NazwaProduktu\r\n"
                                              ", p.code as IndeksKatalogowy\r\n"
                                              ", p.opt_description as OpisProduktu\r\n"
                                              ", pr.opt_name as Producent\r\n"
                                              ", p.stock as Stan\r\n"
                                              ", p.price as CenaDetalN\r\n"
                                              ", hurt.price_a as CenaHurtAN\r\n"
                                              ", hurt.price_b as CenaHurtBN\r\n"
                                              ", hurt.price_c as CenaHurtCN\r\n"
                                              ", t.vat as StawkaVat\r\n"
                                              ", p.availability_id\r\n"
                                              "from st_product p\r\n"
                                              "left join st_producer pr on (pr.id = p.producer_id)\r\n"
                                              "left join st_product_has_wholesale hurt on (p.id = hurt.product_id)\r\n"
                                              "left join st_tax t on (p.tax_id = t.id)\r\n"
                                              "where p.id = :Id";

namespace {

// Shared by all instances so that each TDM gets its own connection-name suffix; a second
// addDatabase under a name already in use would replace the first instance's connection.
QAtomicInt instanceCounter;

// MySQL client errors of a connection that went away or cannot be made
// (2002, 2003: no server; 2006, 2013, 2055: lost; 1927, 4031: ended by the
// server), and Qt's errors of a connection that is not open.
bool isLostConnectionError(const QSqlError &e)
{
    // Built once on first call; codes are compared as the text nativeErrorCode returns.
    static const QStringList codes{QStringLiteral("2002"), QStringLiteral("2003"), QStringLiteral("2006"), QStringLiteral("2013"),
                                   QStringLiteral("2055"), QStringLiteral("1927"), QStringLiteral("4031")};
    const QString text = e.text();
    // The text tests catch losses that carry no native code, such as Qt's own errors for a
    // connection that is closed or has no driver.
    return codes.contains(e.nativeErrorCode()) || text.contains(QLatin1String("server has gone away"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("Lost connection"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("database not open"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("Driver not loaded"), Qt::CaseInsensitive);
}

} // namespace

// The first instance gets suffix "0", so its connections are named "MSConn#0" and "myConn#0", the
// next "MSConn#1" and "myConn#1".
TDM::TDM(const QString &programFolder, const QString &programName)
    : m_connectionSuffix(QString::number(instanceCounter.fetchAndAddRelaxed(1)))
    , m_artsToExportSql(QString::fromUtf8(kArtsToExportSql))
{
    // An empty folder falls back to the local settings folder; a given folder gets a trailing
    // delimiter so that file names can be appended to it.
    const QString folder = programFolder.isEmpty() ? LocalSettingsFolder() : IncludeTrailingPathDelimiter(programFolder);
    const QString name = programName.isEmpty() ? ProgramBaseName() : programName;
    // addDatabase only registers the connections; neither is opened here (the shop one opens in
    // ConnectShopDatabase or on first use through ensureShopOpen).
    m_msConn = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("MSConn#") + m_connectionSuffix);
    m_myConn = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("myConn#") + m_connectionSuffix);

    // User, firm and configuration are made before the integrator, which takes pointers to them;
    // the destructor resets them in the reverse order.
    m_sqlConn = std::make_unique<TWFMagSQLConnClass>(folder, QStringLiteral("OLNK5"));
    m_user = std::make_unique<TWFMagUserClass>(m_msConn, QStringLiteral("Varnel/Ostrolink_ST5/") + name);
    m_firm = std::make_unique<TWFMagFirmClass>(0, m_msConn);
    m_config = std::make_unique<TAppConfig>(m_msConn);
    m_integrator = std::make_unique<TIntegratorClass>(this, m_msConn, m_firm.get(), m_user.get(), m_config.get(), m_myConn);
    m_journal = std::make_unique<TRunJournal>(m_myConn);
    m_journal->Program = name;
    m_journal->Workstation = QSysInfo::machineHostName();
    m_journal->Log = [this](const QString &text) { WriteLog(text); };

    // Log settings come from the same folder as the connection settings.
    m_log.LoadSettings(folder);

    // The timers exist from construction but only StartBackgroundSync sets their intervals and
    // starts them.
    for (auto *t : {&m_tmrPrices, &m_tmrStock, &m_tmrOrders, &m_tmrInventData})
        *t = std::make_unique<QTimer>();
    // The timer itself is the context object, so each connection ends when its timer is destroyed.
    QObject::connect(m_tmrPrices.get(), &QTimer::timeout, m_tmrPrices.get(), [this] { tmrPricesTimer(); });
    QObject::connect(m_tmrStock.get(), &QTimer::timeout, m_tmrStock.get(), [this] { tmrStockTimer(); });
    QObject::connect(m_tmrOrders.get(), &QTimer::timeout, m_tmrOrders.get(), [this] { tmrOrdersTimer(); });
    QObject::connect(m_tmrInventData.get(), &QTimer::timeout, m_tmrInventData.get(), [this] { tmrInventDataTimer(); });
    UnhandledError = [](const QString &) {}; // the run's own outcome entry names it

    // A missing or unreadable ini file leaves the URL empty, and CheckForNewerVersion then makes
    // no request.
    IniFile ini(m_sqlConn->IniFileName());
    if (ini.load())
        m_versionCheckUrl = ini.value(QStringLiteral("VersionCheck"), QStringLiteral("URL")).trimmed();
}

// Frees the web API first, since it was built on both connections, and stops the timers so no tick
// starts a run during teardown.
TDM::~TDM()
{
    FreeWebApi();
    for (auto *t : {&m_tmrPrices, &m_tmrStock, &m_tmrOrders, &m_tmrInventData})
        (*t)->stop();
    // Clearing the list models drops their queries on the shop connection before that connection
    // is closed and removed.
    for (QSqlQueryModel *m : {&m_availability, &m_producers, &m_deliveries, &m_currencies, &m_billing, &m_statuses})
        m->clear();
    m_journal.reset();
    m_integrator.reset();
    m_config.reset();
    m_firm.reset();
    m_user.reset();
    m_sqlConn.reset();
    // The names are saved first: once the members are reset to empty handles they no longer tell
    // the connection names. Emptying every handle before removeDatabase keeps Qt from finding the
    // connection still in use.
    const QString ms = m_msConn.connectionName();
    const QString my = m_myConn.connectionName();
    m_msConn.close();
    m_myConn.close();
    m_msConn = QSqlDatabase();
    m_myConn = QSqlDatabase();
    QSqlDatabase::removeDatabase(ms);
    QSqlDatabase::removeDatabase(my);
}

// At most one web API object exists at a time; the pointer returned stays owned by TDM and is
// invalid after FreeWebApi or the next CreateWebApi.
TSoteServices *TDM::CreateWebApi(const QString &baseAddress)
{
    FreeWebApi();
    m_webApi = std::make_unique<TSoteServices>(baseAddress, m_msConn, m_myConn);
    return m_webApi.get();
}

void TDM::FreeWebApi()
{
    // Ownership moves into Release; m_webApi is null afterwards, so a second call passes an empty
    // pointer.
    TSoteServices::Release(std::move(m_webApi));
}

// The error text is only written on failure and only when a pointer is given; on success it is
// left untouched.
bool TDM::ShopExec(QSqlQuery &query, const QString &sql, const SqlParams &params, QString *error, bool read)
{
    const bool ok = read ? ShopRead(query, sql, params) : ShopWrite(query, sql, params);
    if (!ok && error)
        *error = ShopQueryError(query);
    return ok;
}

// The configuration receives both the firm and the shop id of the current connection settings.
void TDM::SetFirm(int firmId)
{
    m_firm->SetFirmId(firmId);
    m_config->SetFirmId(firmId);
    m_config->SetShopId(m_sqlConn->ShopId());
}

// When the shop cannot be opened the model is emptied, so a list never shows rows from an earlier
// connection.
void TDM::refresh(QSqlQueryModel &model, const char *sql)
{
    if (!ensureShopOpen()) {
        model.clear();
        return;
    }
    model.setQuery(QString::fromLatin1(sql), m_myConn);
    // Runs the query once more only when the error was a lost connection and reopening worked; any
    // other error stays in the model's lastError.
    if (model.lastError().isValid() && isLostConnectionError(model.lastError()) && reopenShop())
        model.setQuery(QString::fromLatin1(sql), m_myConn);
}

void TDM::RefreshAvailabilityList()
{
    refresh(m_availability, "SELECT id, opt_availability_name as name FROM st_availability;");
}
void TDM::RefreshProducerList()
{
    refresh(m_producers, "SELECT id, opt_name as name FROM st_producer;");
}
void TDM::RefreshOrderCurrencyList()
{
    refresh(m_currencies, "SELECT id, exchange, shortcut FROM st_order_currency;");
}
void TDM::RefreshOrderDeliveryList()
{
    refresh(m_deliveries, "SELECT * FROM st_order_delivery s;");
}
void TDM::RefreshOrderStatusList()
{
    refresh(m_statuses, "select id, opt_name as name, type from st_order_status");
}
void TDM::RefreshOrderBillingList()
{
    refresh(m_billing, "SELECT id, name, surname, company, vat_number\r\n"
                       "FROM st_order_user_data_billing\r\n"
                       "where id in (select distinct order_user_data_billing_id from st_order);");
}

// Always starts from the base statement, so this undoes any stock line set by
// PrepareArticleStockExpression. Element 5 of the CRLF split is the "Stan =" line (0 is "select ",
// then name, index, description, producer), so the given line must bring its own leading comma.
void TDM::SetArtsToExportStockLine(const QString &line)
{
    QStringList lines = QString::fromUtf8(kArtsToExportSql).split(QStringLiteral("\r\n"));
    lines[5] = line;
    m_artsToExportSql = lines.join(QStringLiteral("\r\n"));
}

double TDM::GetMSSQLStructVersion()
{
    return MSSQLStructure::GetMSSQLStructVersion(m_msConn);
}

double TDM::GetMySQLStructVersion()
{
    return ::GetMySQLStructVersion(m_myConn);
}

// Returns an empty string when the prepare or exec fails and when no row exists, so callers cannot
// tell a missing setting from a failed read.
QString TDM::GetExtraSetting(int firmId, int operatorId, const QString &name)
{
    QSqlQuery q(m_msConn);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "select wartosc from dbo.OLNK5_tDodatkoweUstawienia where id_firmy = :idFirmy and id_uzytkownika = :idUzytkownika and parametr = :Parametr")))
        return QString();
    q.bindValue(QStringLiteral(":idFirmy"), firmId);
    q.bindValue(QStringLiteral(":idUzytkownika"), operatorId);
    q.bindValue(QStringLiteral(":Parametr"), name);
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString();
}

// One batch updates the row when it exists and inserts it otherwise, so a setting is never stored
// twice for the same firm, user and name.
void TDM::SetExtraSetting(int firmId, int operatorId, const QString &value, const QString &name)
{
    QSqlQuery q(m_msConn);
    if (!q.prepare(QStringLiteral(
            "if exists(select wartosc from dbo.OLNK5_tDodatkoweUstawienia where id_firmy = :idFirmy and id_uzytkownika = :idUzytkownika and parametr = :Parametr)\r\n"
            "begin\r\n"
            " update dbo.OLNK5_tDodatkoweUstawienia set wartosc = :Wartosc where id_firmy = :idFirmy and id_uzytkownika = :idUzytkownika and parametr = :Parametr\r\n"
            "end\r\n"
            "else\r\n"
            "begin\r\n"
            " insert into dbo.OLNK5_tDodatkoweUstawienia (wartosc, id_firmy, id_uzytkownika, parametr)\r\n"
            "   values(:Wartosc, :idFirmy, :idUzytkownika, :Parametr)\r\n"
            "end")))
        return;
    q.bindValue(QStringLiteral(":idFirmy"), firmId);
    q.bindValue(QStringLiteral(":idUzytkownika"), operatorId);
    q.bindValue(QStringLiteral(":Parametr"), name);
    q.bindValue(QStringLiteral(":Wartosc"), value);
    q.exec(); // errors are ignored
    // Drains any further result sets of the batch before the query is destroyed.
    while (q.nextResult()) {
    }
}

// Counts days from 30 December 1899, so 1 January 1900 gives 2; CheckForNewerVersion stores and
// compares these numbers.
int TDM::DayNumber(const QDate &date)
{
    return int(QDate(1899, 12, 30).daysTo(date));
}

// Asks at most once in eight days: with a stored day of 45000, the check is skipped through day
// 45007 and made on 45008. A stored value that does not parse counts as never checked.
bool TDM::CheckForNewerVersion()
{
    const int today = DayNumber(Today());
    const QString last = GetExtraSetting(0, 0, QStringLiteral("LAST_VER_CHECK"));
    if (!last.isEmpty()) {
        bool ok = false;
        const int lastDay = last.trimmed().toInt(&ok);
        if (ok && lastDay + 7 >= today)
            return false;
    }
    bool newer = false;
    const QUrl base(m_versionCheckUrl);
    // Only http and https addresses are asked; for any other address the day is still stored
    // below, so the next attempt also waits a week.
    if (!m_versionCheckUrl.isEmpty() && base.isValid()
        && (base.scheme() == QLatin1String("http") || base.scheme() == QLatin1String("https"))) {
        QUrl url = base;
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("appType"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("appVer"), GetFileVersionString());
        url.setQuery(query);
        QNetworkAccessManager nam;
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "text/html, */*");
        // The request is awaited in a local event loop that quits on whichever comes first, the
        // reply finishing or the single-shot timeout.
        QNetworkReply *reply = nam.get(request);
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(VersionCheckTimeoutMs);
        {
            // No command starts while the answer is awaited: input is dropped.
            const TBusyWait busy;
            loop.exec();
        }
        // A reply still unfinished means the timeout fired first; it is aborted and counts as no
        // newer version.
        if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
            newer = reply->readAll().contains("operation=download");
        else
            reply->abort();
        reply->deleteLater();
    }
    // Stored whatever the outcome, so a failed or timed-out request is not repeated before the
    // week is over.
    SetExtraSetting(0, 0, QString::number(today), QStringLiteral("LAST_VER_CHECK"));
    return newer;
}

// These three pass the shop id from the connection settings, so the firm counts depend on which
// shop is configured.
int TDM::CountFirms(int operatorId, bool onlyConfigured)
{
    return FirmQueries::CountFirms(m_msConn, m_sqlConn->ShopId(), operatorId, onlyConfigured);
}

int TDM::FirstFirmId(int operatorId, bool onlyConfigured)
{
    return FirmQueries::FirstFirmId(m_msConn, m_sqlConn->ShopId(), operatorId, onlyConfigured);
}

int TDM::CountConfiguredFirms()
{
    return FirmQueries::CountConfiguredFirms(m_msConn, m_sqlConn->ShopId());
}

// The timeout comes from the temporary shop settings. On failure the connection stays closed and
// the error text comes from ShopConnection.
bool TDM::ConnectShopDatabase(const QString &server, int port, const QString &charset, const QString &password,
                              const QString &user, const QString &database, QString *error)
{
    Q_UNUSED(charset) // the driver always talks Unicode with the server
    ShopConnection::Configure(m_myConn, server, port, database, user, password, m_config->mySQLConfigTmp()->Timeout);
    if (m_myConn.open())
        return true;
    if (error)
        *error = ShopConnection::OpenErrorText(m_myConn);
    return false;
}

// Database text made only of characters below 0x100 is read again as UTF-8 bytes: a Polish letter
// that arrived as two Latin-1 characters becomes one letter. When those bytes are not valid UTF-8
// the text is kept as it was.
QString TDM::ShopErrorText(const QSqlError &error)
{
    QString database = error.databaseText();
    const bool latin1 = std::all_of(database.cbegin(), database.cend(), [](QChar c) { return c.unicode() < 0x100; });
    if (latin1) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(database.toLatin1());
        if (!utf8.hasError())
            database = decoded;
    }
    // Whichever of the two texts is empty is left out; both present are joined with a space,
    // database text first.
    const QString driver = error.driverText();
    if (database.isEmpty())
        return driver;
    return driver.isEmpty() ? database : database + QLatin1Char(' ') + driver;
}

bool TDM::IsConnectionLost(const QSqlQuery &query)
{
    return isLostConnectionError(query.lastError());
}

// Closing first makes open() reconnect even when Qt still holds the connection as open. A failed
// open keeps its text for ShopQueryError and counts as a shop failure.
bool TDM::reopenShop()
{
    m_myConn.close();
    if (m_myConn.open()) {
        m_shopOpenError.clear();
        return true;
    }
    m_shopOpenError = ShopConnection::OpenErrorText(m_myConn);
    noteShopFailure(m_shopOpenError);
    return false;
}

bool TDM::ensureShopOpen()
{
    // A failed reopening leaves the connection closed: it is opened again at
    // its next use, however long the server was away.
    return m_myConn.isOpen() || reopenShop();
}

// RunBackgroundSync compares this counter before and after a run to find losses that the writes
// themselves ignored.
void TDM::noteShopFailure(const QString &text)
{
    ++m_shopFailures;
    m_lastShopFailure = text;
}

// While the connection is closed after a failed reopening, the open error is reported instead of
// the query's error, which would only say the connection is not open.
QString TDM::ShopQueryError(const QSqlQuery &query) const
{
    if (!m_myConn.isOpen() && !m_shopOpenError.isEmpty())
        return m_shopOpenError;
    const QString text = ShopErrorText(query.lastError());
    if (IsConnectionLost(query))
        return QStringLiteral("Utracono połączenie z bazą danych sklepu: ") + text;
    return text.isEmpty() ? QStringLiteral("Błąd bazy danych sklepu.") : text;
}

namespace {

// Separates a prepare failure from an exec failure: ShopWrite may repeat only a statement that
// never reached execution.
enum class Stage { Done, PrepareFailed, ExecFailed };

Stage prepareAndExec(QSqlQuery &query, const QString &sql, const SqlParams &params)
{
    if (!query.prepare(sql))
        return Stage::PrepareFailed;
    for (const auto &p : params)
        query.bindValue(p.first, p.second);
    return query.exec() ? Stage::Done : Stage::ExecFailed;
}

} // namespace

bool TDM::ShopRead(QSqlQuery &query, const QString &sql, const SqlParams &params)
{
    // The caller's query is replaced at once, so a failure never leaves it holding an earlier
    // result.
    query = QSqlQuery(m_myConn);
    if (!ensureShopOpen())
        return false;
    // Made again after ensureShopOpen, which may have reopened the connection, so the query is
    // tied to the open connection.
    query = QSqlQuery(m_myConn);
    if (prepareAndExec(query, sql, params) == Stage::Done)
        return true;
    // One retry at most, and only when the error was a lost connection and reopening worked; other
    // errors return with the query holding them.
    if (!IsConnectionLost(query) || !reopenShop())
        return false;
    query = QSqlQuery(m_myConn);
    if (prepareAndExec(query, sql, params) == Stage::Done)
        return true;
    // Only a loss on the retry is counted; a first loss that reopening recovered is not a shop
    // failure.
    if (IsConnectionLost(query))
        noteShopFailure(ShopQueryError(query));
    return false;
}

// The same retry rules as ShopRead, for statement text without parameters, run without prepare.
bool TDM::ShopReadText(QSqlQuery &query, const QString &sql)
{
    query = QSqlQuery(m_myConn);
    if (!ensureShopOpen())
        return false;
    query = QSqlQuery(m_myConn);
    if (query.exec(sql))
        return true;
    if (!IsConnectionLost(query) || !reopenShop())
        return false;
    query = QSqlQuery(m_myConn);
    if (query.exec(sql))
        return true;
    if (IsConnectionLost(query))
        noteShopFailure(ShopQueryError(query));
    return false;
}

// Unlike reads, a write is repeated only when the loss came at prepare, when nothing can have been
// run on the server.
bool TDM::ShopWrite(QSqlQuery &query, const QString &sql, const SqlParams &params)
{
    query = QSqlQuery(m_myConn);
    if (!ensureShopOpen())
        return false;
    query = QSqlQuery(m_myConn);
    const Stage stage = prepareAndExec(query, sql, params);
    if (stage == Stage::Done)
        return true;
    // Any other error returns at once, its text left in the query for ShopQueryError.
    if (!IsConnectionLost(query))
        return false;
    if (stage == Stage::ExecFailed) {
        // It may have been carried out: never twice. The connection is
        // opened again for the next statement.
        noteShopFailure(ShopQueryError(query));
        reopenShop();
        return false;
    }
    // Prepare failed on a lost connection: reopen, then prepare and execute once more.
    if (!reopenShop())
        return false;
    query = QSqlQuery(m_myConn);
    if (prepareAndExec(query, sql, params) == Stage::Done)
        return true;
    if (IsConnectionLost(query))
        noteShopFailure(ShopQueryError(query));
    return false;
}

// The stock expression sums over the default warehouse unless the list setting parses and names
// warehouses: a list parsed to 1 and 3 gives "in (1,3)", summing stock minus reserved over every
// article row with the same catalogue index in those warehouses.
void TDM::PrepareArticleStockExpression()
{
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    QString warehouses = QString::number(wf->DomyslnyMagazyn);
    QList<int> ids;
    m_stockSettingError.clear();
    if (!TWFMAGConfig::ParseWarehouseList(wf->SumujMagazyny, ids, m_stockSettingError)) {
        // The stock of the order warehouse alone would be understated: the
        // runs that write stock refuse to start with this message.
        WriteLog(m_stockSettingError);
    } else if (!ids.isEmpty()) {
        // A list that parses but is empty leaves the default warehouse.
        QStringList list;
        for (const int id : std::as_const(ids))
            list << QString::number(id); // only whole numbers go into the statement
        warehouses = list.join(QLatin1Char(','));
    }
    // Starts from the base statement each time, so repeated calls never stack replacements.
    QStringList lines = QString::fromUtf8(kArtsToExportSql).split(QStringLiteral("\r\n"));
    for (QString &line : lines) {
        // The line is found by its text, not its position; only the first match is replaced.
        if (line.contains(QLatin1String(", Stan ="))) {
            line =
                QStringLiteral(
                    ", Stan = (select sum(astan.STAN - astan.ZAREZERWOWANO) from dbo.ARTYKUL astan  where astan.Indeks_katalogowy = a.indeks_katalogowy and astan.id_magazynu in (%1))")
                    .arg(warehouses);
            break;
        }
    }
    m_artsToExportSql = lines.join(QStringLiteral("\r\n"));
}

// Without a tray notifier nothing is shown; callers still write their own log entry.
void TDM::balloon(const QString &title, const QString &text, int icon)
{
    if (m_tray)
        m_tray->ShowBalloon(title, text, ITrayNotifier::Icon(icon), 60000);
}

// The tray is stored even when null, which silences later balloons; the timers start either way.
void TDM::StartBackgroundSync(ITrayNotifier *tray)
{
    m_tray = tray;
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    QString summary;
    struct Kind {
        QTimer *timer;
        int minutes;
        const char *text;
    };
    const Kind kinds[] = {{m_tmrPrices.get(), wf->SyncTimePrice, "Ceny co %1 min"},
                          {m_tmrStock.get(), wf->SyncTimeStock, "Stany co %1 min"},
                          {m_tmrOrders.get(), wf->SyncTimeOrder, "Zamowienia co %1 min"},
                          {m_tmrInventData.get(), wf->SyncTimeInventData, "Dane towarów co %1 min"}};
    // Each kind with an interval of at least one minute is started, e.g. 15 minutes gives 900000
    // ms; a smaller value stops that timer and leaves it out of the summary.
    for (const Kind &k : kinds) {
        if (k.minutes < 1) {
            k.timer->stop();
            continue;
        }
        // Longer intervals than a timer can hold are clamped to about 24 days.
        k.timer->setInterval(int(std::min<qint64>(qint64(k.minutes) * 60000, std::numeric_limits<int>::max())));
        k.timer->start();
        if (!summary.isEmpty())
            summary += QStringLiteral("\r\n");
        summary += QString::fromUtf8(k.text).arg(k.minutes);
    }
    if (!tray)
        return;
    const QString title = QStringLiteral("Synchronizacja w tle");
    if (!summary.isEmpty()) {
        balloon(title, QStringLiteral("Synchronizacja w tle została uruchomiona.\r\n") + summary, ITrayNotifier::Information);
        WriteLog(QStringLiteral("[Synchronizacja w tle] Synchronizacja w tle została uruchomiona.\r\n") + summary);
    } else {
        const QString text = QStringLiteral(
            "Synchronizacja w tle nie została uruchomiona!\r\nNie ustawiono automatycznej synchronizacji w konfiguratorze.");
        balloon(title, text, ITrayNotifier::Warning);
        WriteLog(QStringLiteral("[Synchronizacja w tle] ") + text);
    }
}

// Only stops the timers; a run in progress ends normally. With a null tray nothing is reported and
// the stored tray is left unchanged.
void TDM::StopBackgroundSync(ITrayNotifier *tray)
{
    for (auto *t : {&m_tmrPrices, &m_tmrStock, &m_tmrOrders, &m_tmrInventData})
        (*t)->stop();
    if (!tray)
        return;
    m_tray = tray;
    const QString text = QStringLiteral("Synchronizacja w tle została zatrzymana.");
    balloon(QStringLiteral("Synchronizacja w tle"), text, ITrayNotifier::Information);
    WriteLog(text);
}

// True while any one of the four timers runs.
bool TDM::IsBackgroundSyncActive() const
{
    return m_tmrPrices->isActive() || m_tmrStock->isActive() || m_tmrOrders->isActive() || m_tmrInventData->isActive();
}

namespace {

// Capped at 86399999 ms (23:59:59.999) because QTime wraps past midnight; 3725000 ms gives
// "01:02:05".
QString elapsedText(const QElapsedTimer &t)
{
    return QTime(0, 0).addMSecs(int(std::min<qint64>(t.elapsed(), 86399999))).toString(QStringLiteral("HH:mm:ss"));
}

// Clears a busy flag however the run ends.
struct BusyGuard {
    // The destructor clears the flag on every return path of the run, so a tick of the same kind
    // is refused only while its own run is in progress.
    bool &flag;
    explicit BusyGuard(bool &f)
        : flag(f)
    {
        flag = true;
    }
    ~BusyGuard() { flag = false; }
};

} // namespace

// Retention is read from the configuration at each run, so a changed history length applies from
// the next run on.
void TDM::beginJournalRun(const QString &kind)
{
    m_journal->RetentionDays = m_config->WFMAGConfigDB()->HistoryDays();
    m_journal->BeginRun(kind);
}

// Zero problems give an empty string, so the balloon text is left unchanged.
QString TDM::problemsLine(int problems)
{
    return problems > 0 ? QStringLiteral("\r\nProblemy zapisane w historii: %1 (kliknij, aby zobaczyć).").arg(problems)
                        : QString();
}

namespace {

const QString kInterruptedText = QStringLiteral("Przerwano na żądanie zatrzymania programu.");

// Empty lines and lines carrying the web API's stopped text are dropped, so an interrupted call is
// not listed as an error.
QStringList errorLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (!line.contains(stwebapi::TSoapProxy::stoppedText()))
            lines << line;
    return lines;
}

// Interrupted and any value outside the switch map to an interrupted journal outcome.
TRunJournal::Outcome journalOutcome(TRunOutcome::Result result)
{
    switch (result) {
    case TRunOutcome::Result::Ok: return TRunJournal::Outcome::Ok;
    case TRunOutcome::Result::Failed: return TRunJournal::Outcome::Failed;
    case TRunOutcome::Result::Interrupted: break;
    }
    return TRunJournal::Outcome::Interrupted;
}

} // namespace

// The Last* fields are set before the balloon, the log entry and RunFinished, so a RunFinished
// handler already sees this run's values.
void TDM::reportRun(TRunOutcome &outcome, const QString &text, const QString &logPrefix, const QString &balloonTitle,
                    const QString &balloonText, int balloonIcon)
{
    LastOutcome = outcome;
    LastRunOk = outcome.Ok();
    LastRunText = text;
    if (!balloonText.isEmpty())
        balloon(balloonTitle, balloonText, balloonIcon);
    // One entry per run, whatever happened in it.
    WriteLog(logPrefix + text);
    if (RunFinished)
        RunFinished(outcome, text);
}

// Any kind other than "Stany" and "Dane towarów" is recorded as a price run.
void TDM::RunBackgroundSync(const TSyncSwitches &switches, const QString &kind, const QString &startText)
{
    QElapsedTimer started;
    started.start();
    TRunOutcome outcome;
    outcome.kind = kind == QLatin1String("Stany")           ? TRunOutcome::Kind::Stock
                   : kind == QStringLiteral("Dane towarów") ? TRunOutcome::Kind::Data
                                                            : TRunOutcome::Kind::Prices;
    outcome.started = QDateTime::currentDateTime();
    balloon(QStringLiteral("Synchronizacja w tle"), startText, ITrayNotifier::Information);
    WriteLog(QStringLiteral("[Synchronizacja w tle] %1").arg(startText));
    beginJournalRun(TRunJournal::KindOfRunName(kind)); // run journal: the run begins
    QString error;
    int modified = 0;
    // Taken before the run so that losses noted during it can be found afterwards.
    const int shopFailuresBefore = m_shopFailures;
    bool ok = false;
    // When a stop was requested already, the integrator is not called and the run ends as
    // interrupted with no changes.
    if (!StopRequest::Requested())
        ok = m_integrator->SynchronizeLinkedProducts(switches, m_artsToExportSql, error, modified, QString(), true,
                                                     QString::fromUtf8(kArtDataToCompareSql));
    outcome.modified = modified;
    outcome.errors = errorLines(error);
    // Checked after the run, so a stop during it reports Interrupted even when the run returned
    // true; this takes precedence over Failed.
    if (StopRequest::Requested()) {
        outcome.result = TRunOutcome::Result::Interrupted;
    } else if (!ok) {
        outcome.result = TRunOutcome::Result::Failed;
        // A failed run always shows at least one error line.
        if (outcome.errors.isEmpty())
            outcome.errors << QStringLiteral("Synchronizacja nie została dokończona; serwer nie podał przyczyny.");
    } else if (m_shopFailures != shopFailuresBefore) {
        // Writes that ignore their errors (stock, wholesale prices) may have
        // been lost with the connection: the next run writes them again.
        outcome.result = TRunOutcome::Result::Failed;
        outcome.errors << QStringLiteral("Połączenie z bazą danych sklepu zostało przerwane w trakcie synchronizacji; "
                                         "część zmian mogła nie zostać zapisana. ")
                              + m_lastShopFailure;
    }
    outcome.elapsedMs = started.elapsed();
    const QString counts = outcome.CountsText(elapsedText(started));
    const QString title = QStringLiteral("Synchronizacja w tle [%1]").arg(kind);
    QString text;
    int icon = ITrayNotifier::Information;
    switch (outcome.result) {
    case TRunOutcome::Result::Ok: text = QStringLiteral("Uaktualnienie przebiegło pomyślnie.\r\n") + counts; break;
    case TRunOutcome::Result::Failed:
        text = QStringLiteral("Wystąpiły błędy:\r\n") + outcome.errors.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")
               + counts;
        icon = ITrayNotifier::Error;
        break;
    case TRunOutcome::Result::Interrupted:
        text = kInterruptedText + QStringLiteral("\r\n")
               + (outcome.errors.isEmpty() ? QString() : outcome.errors.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
               + counts;
        icon = ITrayNotifier::Warning;
        break;
    }
    // Run journal: the run ends with its outcome and counts.
    LastRunProblems = m_journal->EndRun(journalOutcome(outcome.result), modified, 0, text);
    // The problems line goes into the balloon only; the log and RunFinished get the text without
    // it.
    reportRun(outcome, text, QStringLiteral("[Synchronizacja w tle [%1]] ").arg(kind), title,
              text + problemsLine(LastRunProblems), icon);
}

// Returns true when the tick must not run now, either because the program is stopping or because
// the tick was put off for a web API call in progress.
bool TDM::holdTick(QTimer *timer, void (TDM::*tick)())
{
    // A program that is stopping starts no new run: the run in progress
    // ends, then the program (a tick that came meanwhile would only report
    // one more run as stopped).
    if (StopRequest::Requested())
        return true;
    if (!stwebapi::TSoapProxy::exchangeWaiting())
        return false;
    // Timers run while a web API call waits for its answer; a run started
    // there would find the web API busy for its whole length. It starts a
    // moment later instead, unless background runs were stopped meanwhile.
    QTimer::singleShot(kDeferredTickMs, timer, [this, timer, tick] {
        // A deferred tick runs only while its timer is still active, so StopBackgroundSync cancels
        // it; the tick goes through holdTick again and may be put off once more.
        if (timer->isActive())
            (this->*tick)();
    });
    return true;
}

void TDM::tmrPricesTimer()
{
    // A tick put off or arriving during a price run in progress is dropped; the next interval
    // brings the next run.
    if (holdTick(m_tmrPrices.get(), &TDM::tmrPricesTimer))
        return;
    if (m_busyPrices)
        return;
    BusyGuard busy(m_busyPrices);
    TSyncSwitches s;
    // Read at each tick, so a price interval set to 0 since the timers started runs with the
    // switch off.
    s.prices = m_config->WFMAGConfigDB()->SyncTimePrice > 0;
    RunBackgroundSync(s, QStringLiteral("Ceny"), QStringLiteral("Proces synchronizacji cen wystartował."));
}

void TDM::tmrStockTimer()
{
    if (holdTick(m_tmrStock.get(), &TDM::tmrStockTimer))
        return;
    if (m_busyStock)
        return;
    BusyGuard busy(m_busyStock);
    TSyncSwitches s;
    s.stock = m_config->WFMAGConfigDB()->SyncTimeStock > 0;
    RunBackgroundSync(s, QStringLiteral("Stany"), QStringLiteral("Proces synchronizacji stanów wystartował."));
}

void TDM::tmrInventDataTimer()
{
    if (holdTick(m_tmrInventData.get(), &TDM::tmrInventDataTimer))
        return;
    if (m_busyInventData)
        return;
    BusyGuard busy(m_busyInventData);
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    TSyncSwitches s;
    // Each data field is synchronised only when its own setting is on, besides the interval being
    // positive.
    s.productData = wf->SyncTimeInventData > 0;
    s.name = wf->bSyncInventDataName;
    s.code = wf->bSyncInventDataCode;
    s.description = wf->bSyncInventDataDescription;
    s.producer = wf->bSyncInventDataProducer;
    RunBackgroundSync(s, QStringLiteral("Dane towarów"), QStringLiteral("Proces synchronizacji danych towarów wystartował."));
}

void TDM::tmrOrdersTimer()
{
    if (holdTick(m_tmrOrders.get(), &TDM::tmrOrdersTimer))
        return;
    if (m_busyOrders)
        return;
    BusyGuard busy(m_busyOrders);
    QElapsedTimer started;
    started.start();
    TRunOutcome outcome;
    outcome.kind = TRunOutcome::Kind::Orders;
    outcome.started = QDateTime::currentDateTime();
    balloon(QStringLiteral("Synchronizacja w tle"), QStringLiteral("Wystartowano pobieranie zamówień."),
            ITrayNotifier::Information);
    WriteLog(QStringLiteral("[Synchronizacja zamówień] Wystartowano pobieranie zamówień."));
    beginJournalRun(QStringLiteral("orders")); // run journal: the run begins
    // failed counts skipped orders too; they are taken out below.
    int failed = 0, copied = 0;
    QString error;
    TIntegratorClass::OrderBatchDetails details;
    bool ok = false;
    if (!StopRequest::Requested())
        ok = m_integrator->CopyPendingOrdersToWFMag(&m_missingArts, true, failed, copied, error, &details);
    outcome.copied = copied;
    outcome.heldElsewhere = details.heldElsewhere;
    outcome.skipped = details.skipped;
    // For example five failed with two skipped gives three failures in the outcome.
    outcome.failed = failed - details.skipped;
    outcome.notes = details.notes;
    outcome.errors = errorLines(error);
    // Orders passed over for a reason that is not an error (products not
    // linked) end the run normally, with the reason.
    const bool copyFailed = !ok && !outcome.errors.isEmpty();

    QString statusError;
    bool statusFailed = false;
    // The status update runs even after a failed copy; only a stop request skips it.
    if (!StopRequest::Requested()) {
        statusFailed =
            !m_integrator->UpdateLinkedOrderStatuses(true, statusError, &outcome.statusesChanged, &outcome.statusesFailed);
    }
    outcome.elapsedMs = started.elapsed();

    const QString counts = outcome.CountsText(elapsedText(started));
    const QString notes = outcome.notes.isEmpty()
                              ? QString()
                              : QStringLiteral("\r\nPominięte zamówienia:\r\n") + outcome.notes.join(QStringLiteral("\r\n"));
    const QString title = QStringLiteral("Synchronizacja w tle [Zamówienia]");
    // The tray tells of the copy; the status feedback's failures are in the
    // log, one entry per order, and in this run's outcome.
    QString balloonText;
    int icon = ITrayNotifier::Information;
    // The balloon text is settled before the status results; those change only the outcome and the
    // logged text.
    if (StopRequest::Requested()) {
        outcome.result = TRunOutcome::Result::Interrupted;
        balloonText = kInterruptedText + QStringLiteral("\r\n") + counts;
        icon = ITrayNotifier::Warning;
    } else if (copyFailed) {
        outcome.result = TRunOutcome::Result::Failed;
        balloonText = QStringLiteral("Wystąpiły błędy:\r\n") + error + QStringLiteral("\r\n") + counts;
        icon = ITrayNotifier::Error;
    } else {
        balloonText = (ok ? QStringLiteral("Pobranie zamówień przebiegło pomyślnie.\r\n")
                          : QStringLiteral("Pobranie zamówień zostało zakończone.\r\n"))
                      + counts;
    }
    if (statusFailed) {
        outcome.result = TRunOutcome::Result::Failed;
        outcome.errors << QStringLiteral("Aktualizacja statusów zamówień w sklepie nie powiodła się: ") + statusError;
    } else if (outcome.statusesFailed > 0 && outcome.result == TRunOutcome::Result::Ok) {
        outcome.result = TRunOutcome::Result::Failed;
    }
    if (outcome.statusesFailed > 0)
        outcome.errors << QStringLiteral("Nie udało się zmienić statusu zamówień w sklepie: %1 (szczegóły wyżej w dzienniku).")
                              .arg(outcome.statusesFailed);

    QString text;
    switch (outcome.result) {
    case TRunOutcome::Result::Ok: text = balloonText + notes; break;
    case TRunOutcome::Result::Failed:
        text = QStringLiteral("Wystąpiły błędy:\r\n") + outcome.errors.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")
               + counts + notes;
        break;
    case TRunOutcome::Result::Interrupted:
        text = kInterruptedText + QStringLiteral("\r\n")
               + (outcome.errors.isEmpty() ? QString() : outcome.errors.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
               + counts + notes;
        break;
    }
    // Run journal: the run ends with its outcome and counts.
    LastRunProblems = m_journal->EndRun(journalOutcome(outcome.result), copied, failed, text);
    reportRun(outcome, text, QStringLiteral("[Synchronizacja zamówień] "), title, balloonText + problemsLine(LastRunProblems),
              icon);
    // The constructor set this handler to do nothing, so the call has an effect only when another
    // handler was assigned.
    if (statusFailed && UnhandledError)
        UnhandledError(statusError);
}
