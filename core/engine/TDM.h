#pragma once

#include "core/engine/TMissingArtsTable.h"
#include "core/engine/TRunOutcome.h"
#include "core/erp/SqlRun.h"
#include "core/shell/TOperationLog.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>

#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;
class TAppConfig;
class TIntegratorClass;
class ITrayNotifier;
class TRunJournal;
class TSoteServices;
class QTimer;
struct TSyncSwitches;
class TWFMagFirmClass;
class TWFMagSQLConnClass;
class TWFMagUserClass;

// The data module of both programs: owns the WF-MAG connection MSConn (ODBC)
// and the shop connection myConn (MySQL) for the whole run, and the objects
// that hang on them: connection data, operator, firm, settings.
class TDM
{
public:
    // programFolder holds OLNK5_MSSQLCon.ini and OLNK5_log.ini; programName
    // names the per-user files. Both default to the running program's
    // (the folder: LocalSettingsFolder, the per-user one when installed).
    explicit TDM(const QString &programFolder = QString(), const QString &programName = QString());
    ~TDM();

    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    QSqlDatabase &MSConn() { return m_msConn; }
    QSqlDatabase &myConn() { return m_myConn; }

    TWFMagSQLConnClass *WFMagSQLConn() const { return m_sqlConn.get(); }
    TWFMagUserClass *WFMagUser() const { return m_user.get(); }
    TWFMagFirmClass *WFMagFirm() const { return m_firm.get(); }
    TAppConfig *AppConfig() const { return m_config.get(); }
    TIntegratorClass *Integrator() const { return m_integrator.get(); }
    // The run journal of the background runs (on a connection of its own).
    TRunJournal *Journal() const { return m_journal.get(); }

    // The shop's web API services; null until CreateWebApi and after
    // FreeWebApi. Whoever uses them asks here at each use: an event handled
    // during a web API wait may free them.
    TSoteServices *WebApi() const { return m_webApi.get(); }
    // Creates them for baseAddress (the admin host address with credentials),
    // replacing any there are; not signed in yet.
    TSoteServices *CreateWebApi(const QString &baseAddress);
    // Frees them (those of an operation still running go when it has ended).
    void FreeWebApi();

    // The firm chosen at start-up; the settings record follows it (and the
    // shop id of the connection file).
    void SetFirm(int firmId);

    // Lookup lists of the client's grids (opened on first refresh).
    QSqlQueryModel *MyQryAvailabilityList() { return &m_availability; }
    QSqlQueryModel *MyQryProducerList() { return &m_producers; }
    QSqlQueryModel *MyQryOrderDeliveryList() { return &m_deliveries; }
    QSqlQueryModel *MyQryOrderCurrencyList() { return &m_currencies; }
    QSqlQueryModel *MyQryOrderUserBilingList() { return &m_billing; }
    QSqlQueryModel *MyQryOrderStatus() { return &m_statuses; }
    void RefreshAvailabilityList();
    void RefreshProducerList();
    void RefreshOrderCurrencyList();
    void RefreshOrderDeliveryList();
    void RefreshOrderBillingList();
    void RefreshOrderStatusList();

    TMissingArtsTable *vtSoteOrderMissingArts() { return &m_missingArts; }

    // The article export query (WF-MAG) as it stands now: its stock line is
    // rewritten when the settings sum several warehouses.
    const QString &msQryArtsToExportSql() const { return m_artsToExportSql; }
    void SetArtsToExportStockLine(const QString &line);
    static const char *const kArtsToExportSql;
    static const char *const kArtDataToCompareSql;

    double GetMSSQLStructVersion();
    double GetMySQLStructVersion();

    QString GetExtraSetting(int firmId, int operatorId, const QString &name);
    void SetExtraSetting(int firmId, int operatorId, const QString &value, const QString &name);

    // At most one check in eight days (LAST_VER_CHECK of firm 0, operator 0).
    // The version-check address comes from the connection file (section
    // "VersionCheck", key "URL"); empty: no request, but the date is stored.
    bool CheckForNewerVersion();
    void SetVersionCheckURL(const QString &url) { m_versionCheckUrl = url; }
    const QString &VersionCheckURL() const { return m_versionCheckUrl; }
    // Today's day number (day 0 = 30 December 1899); replaceable for tests.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };
    int VersionCheckTimeoutMs = 15000;

    // Firm counts on MSConn with the connection file's shop id.
    int CountFirms(int operatorId, bool onlyConfigured);
    int FirstFirmId(int operatorId, bool onlyConfigured);
    int CountConfiguredFirms();

    // Configurator: (re)connects myConn with the given values; false with the
    // reason in error.
    bool ConnectShopDatabase(const QString &server, int port, const QString &charset, const QString &password,
                             const QString &user, const QString &database, QString *error = nullptr);

    // Shop reads and writes that survive a dropped MySQL connection: when the
    // connection was lost, it is reopened and a read is run once more; a write
    // is run again only when it never reached the server (it failed while
    // being prepared), otherwise it reports its error. query is prepared on
    // myConn with sql and params.
    bool ShopRead(QSqlQuery &query, const QString &sql, const SqlParams &params = {});
    bool ShopWrite(QSqlQuery &query, const QString &sql, const SqlParams &params = {});
    // ShopRead (read) or ShopWrite; when it fails, ShopQueryError goes to error.
    bool ShopExec(QSqlQuery &query, const QString &sql, const SqlParams &params, QString *error, bool read);
    // A read of a statement that takes no parameters (its values, if any,
    // checked whole numbers), sent as it is: one round trip instead of the
    // prepare, execute and close of a prepared statement.
    bool ShopReadText(QSqlQuery &query, const QString &sql);
    static bool IsConnectionLost(const QSqlQuery &query);
    // Why a shop statement of ShopRead, ShopReadText or ShopWrite failed, in
    // Polish words of our own followed by the server's or driver's text: the
    // connection could not be opened, it was lost, or the server's error.
    QString ShopQueryError(const QSqlQuery &query) const;
    // How often a shop statement met a lost or unopenable connection since
    // the program started, and the reason of the last time. A run that saw
    // this change may have lost writes whose errors are otherwise ignored.
    int ShopConnectionFailures() const { return m_shopFailures; }
    const QString &LastShopConnectionFailure() const { return m_lastShopFailure; }
    // The text of a shop database error as the server wrote it. Qt's MySQL
    // driver reads the server's messages as Latin-1 while the server sends
    // UTF-8, so Polish messages (a trigger's, the server's own) come out
    // garbled; they are read again as UTF-8 here.
    static QString ShopErrorText(const QSqlError &error);

    // The stock line of the article export query after the settings are
    // loaded: stock summed over WFMAG_SumujMagazyny (a comma-separated list of
    // warehouse ids), or over the order warehouse alone. An invalid list is
    // logged and kept in StockSettingError: runs that write stock fail with it.
    void PrepareArticleStockExpression();
    const QString &StockSettingError() const { return m_stockSettingError; }

    // ---- Background synchronisation ----
    void StartBackgroundSync(ITrayNotifier *tray);
    void StopBackgroundSync(ITrayNotifier *tray);
    bool IsBackgroundSyncActive() const;
    void RunBackgroundSync(const TSyncSwitches &switches, const QString &kind, const QString &startText);
    void tmrPricesTimer();
    void tmrStockTimer();
    void tmrInventDataTimer();
    void tmrOrdersTimer();
    QTimer *tmrPrices() const { return m_tmrPrices.get(); }
    QTimer *tmrStock() const { return m_tmrStock.get(); }
    QTimer *tmrOrders() const { return m_tmrOrders.get(); }
    QTimer *tmrInventData() const { return m_tmrInventData.get(); }
    // A database error of the status feedback, which ends the orders run
    // (the client shows it in a box; it is in the run's outcome anyway).
    std::function<void(const QString &)> UnhandledError;
    // The outcome of the last background run: its report text, and false
    // when it failed or was interrupted.
    QString LastRunText;
    bool LastRunOk = true;
    // The items the last background run could not handle (written to the journal).
    int LastRunProblems = 0;
    TRunOutcome LastOutcome;
    // Told of every finished run, after it was reported.
    std::function<void(const TRunOutcome &outcome, const QString &text)> RunFinished;
    // A timer's run is in progress (a stop waits for it to end).
    bool RunInProgress() const { return m_busyPrices || m_busyStock || m_busyOrders || m_busyInventData; }

    void WriteLog(const QString &text) const { m_log.WriteLog(text); }
    const TOperationLog &Log() const { return m_log; }

    static int DayNumber(const QDate &date); // day 0 = 30 December 1899

    // How long a tick that came during a web API wait is put off.
    static constexpr int kDeferredTickMs = 1000;

private:
    // Whether a timer's tick must not start its run now: the program is
    // stopping (no run), or a web API call waits (the run starts a moment
    // later).
    bool holdTick(QTimer *timer, void (TDM::*tick)());
    void refresh(QSqlQueryModel &model, const char *sql);
    bool reopenShop();
    // Opens a journal run with the retention of the settings.
    void beginJournalRun(const QString &kind);
    // The line a result balloon gets when the run met problems.
    static QString problemsLine(int problems);
    bool ensureShopOpen();
    void noteShopFailure(const QString &text);
    void reportRun(TRunOutcome &outcome, const QString &text, const QString &logPrefix, const QString &balloonTitle,
                   const QString &balloonText, int balloonIcon);

    QString m_connectionSuffix;
    QSqlDatabase m_msConn;
    QSqlDatabase m_myConn;
    std::unique_ptr<TWFMagSQLConnClass> m_sqlConn;
    std::unique_ptr<TWFMagUserClass> m_user;
    std::unique_ptr<TWFMagFirmClass> m_firm;
    std::unique_ptr<TAppConfig> m_config;
    std::unique_ptr<TIntegratorClass> m_integrator;
    std::unique_ptr<TRunJournal> m_journal;
    std::unique_ptr<TSoteServices> m_webApi;
    TOperationLog m_log;
    QSqlQueryModel m_availability, m_producers, m_deliveries, m_currencies, m_billing, m_statuses;
    TMissingArtsTable m_missingArts;
    QString m_artsToExportSql;
    QString m_stockSettingError;
    QString m_versionCheckUrl;
    int m_shopFailures = 0;
    QString m_lastShopFailure;
    QString m_shopOpenError; // why the last opening of myConn failed (empty: it did not)
    std::unique_ptr<QTimer> m_tmrPrices, m_tmrStock, m_tmrOrders, m_tmrInventData;
    bool m_busyPrices = false, m_busyStock = false, m_busyOrders = false, m_busyInventData = false;
    ITrayNotifier *m_tray = nullptr;
    void balloon(const QString &title, const QString &text, int icon);
};
