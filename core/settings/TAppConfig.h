#pragma once

#include "core/settings/TConfigRecord.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>

class IOperatorMessages;

// Shop MySQL settings.
class TmySQLConfig : public TConfigRecord<TmySQLConfig>
{
public:
    QString Server;
    QString User;
    QString Pass;
    QString DBName;
    QString DBCodding;
    int Port = 0;
    // Seconds a connection waits to connect, for an answer or to send
    // (0 or less: the default of ShopConnection).
    int Timeout = 0;

    template <class V>
    void VisitFields(V &&v)
    {
        v("mySQLConfig_Server", Server, QString());
        v("mySQLConfig_User", User, QString());
        v("mySQLConfig_Pass", Pass, QString());
        v("mySQLConfig_DBName", DBName, QString());
        v("mySQLConfig_DBCodding", DBCodding, QStringLiteral("utf8"));
        v("mySQLConfig_Port", Port, 3306, ConfigText::IntRule::FallbackToDefault);
        v("mySQLConfig_Timeout", Timeout, 30, ConfigText::IntRule::FallbackToDefault);
    }
    void AfterLoad();

    // Configures and opens the connection from these settings. Never raises:
    // false with the reason in error; when tell is given, the reason is also
    // shown to the operator ("Połączenie z mySQL").
    bool OpenConnection(QSqlDatabase &connection, QString *error = nullptr, IOperatorMessages *tell = nullptr) const;
};

// Shop storefront, admin host, admin panel and web API settings.
class TSOTEConfig : public TConfigRecord<TSOTEConfig>
{
public:
    QString ShopURL;
    QString AdmHostProtocol;
    QString AdmHostUser;
    QString AdmHostPasswd;
    QString AdmHostAdddress;
    QString PnlLogin;
    QString PnlPasswd;
    QString PnlPIN;
    QString WebAPILogin;
    QString WebAPIPasswd;

    template <class V>
    void VisitFields(V &&v)
    {
        v("SOTE_ShopURL", ShopURL, QString());
        v("SOTE_AdmHostProtocol", AdmHostProtocol, QStringLiteral("http://"));
        v("SOTE_AdmHostUser", AdmHostUser, QString());
        v("SOTE_AdmHostPasswd", AdmHostPasswd, QString());
        v("SOTE_AdmHostAdddress", AdmHostAdddress, QString());
        v("SOTE_PnlLogin", PnlLogin, QString());
        v("SOTE_PnlPasswd", PnlPasswd, QString());
        v("SOTE_PnlPIN", PnlPIN, QString());
        v("SOTE_WebAPILogin", WebAPILogin, QString());
        v("SOTE_WebAPIPasswd", WebAPIPasswd, QString());
    }
    void AfterLoad();
};

// WF-MAG side settings: prices, warehouses, intervals, switches, statuses.
class TWFMAGConfig : public TConfigRecord<TWFMAGConfig>
{
public:
    int CenaDetalicza = 0;
    int CenaHurtowaA = 0;
    int CenaHurtowaB = 0;
    int CenaHurtowaC = 0;
    int IdKontrahentaZam = 0;
    int SyncTimePrice = 0;
    int SyncTimeStock = 0;
    int SyncTimeOrder = 0;
    int SyncTimeInventData = 0;
    int DomyslnyMagazyn = 0;
    QString SumujMagazyny;
    bool SyncStockSetAvailability = false;
    bool bSyncInventDataName = false;
    bool bSyncInventDataCode = false;
    bool bSyncInventDataDescription = false;
    bool bSyncInventDataProducer = false;
    QString IndeksKatUslTransp;
    int IDStatusSOTEPoPrzepisaniu = 0;
    int IDStatusSOTEWFMagC = 0;
    int IDStatusSOTEWFMagZ = 0;
    int IDStatusSOTEWFMagA = 0;
    int IDStatusSOTEWFMagY = 0;
    // How many days the run journal keeps its runs and resolved problems
    // (open problems stay until resolved).
    int HistoriaDni = kDefaultHistoryDays;
    static constexpr int kDefaultHistoryDays = 30;
    static constexpr int kMaxHistoryDays = 3650;
    // HistoriaDni as the journal applies it: 1 to kMaxHistoryDays days.
    int HistoryDays() const { return HistoriaDni < 1 ? 1 : HistoriaDni > kMaxHistoryDays ? kMaxHistoryDays : HistoriaDni; }

    // The warehouses of WFMAG_SumujMagazyny: ids separated by commas, blanks
    // and empty parts allowed ("1, 3," is 1 and 3; empty is none). Anything
    // else gives false and a message that names the setting.
    static bool ParseWarehouseList(const QString &text, QList<int> &ids, QString &error);

    template <class V>
    void VisitFields(V &&v)
    {
        v("WFMAG_CenaDetalicza", CenaDetalicza, 0);
        v("WFMAG_CenaHurtowaA", CenaHurtowaA, 0);
        v("WFMAG_CenaHurtowaB", CenaHurtowaB, 0);
        v("WFMAG_CenaHurtowaC", CenaHurtowaC, 0);
        v("WFMAG_IdKontrahentaZam", IdKontrahentaZam, 0);
        v("WFMAG_SyncTimePrice", SyncTimePrice, 0);
        v("WFMAG_SyncTimeStock", SyncTimeStock, 0);
        v("WFMAG_SyncTimeOrder", SyncTimeOrder, 0);
        v("WFMAG_SyncTimeInventData", SyncTimeInventData, 0);
        v("WFMAG_DomyslnyMagazyn", DomyslnyMagazyn, 0);
        v("WFMAG_SumujMagazyny", SumujMagazyny, QString());
        v("WFMAG_SyncStockSetAvailability", SyncStockSetAvailability, false);
        v("WFMAG_bSyncInventDataName", bSyncInventDataName, false);
        v("WFMAG_bSyncInventDataCode", bSyncInventDataCode, false);
        v("WFMAG_bSyncInventDataDescription", bSyncInventDataDescription, false);
        v("WFMAG_bSyncInventDataProducer", bSyncInventDataProducer, false);
        v("WFMAG_IndeksKatUslTransp", IndeksKatUslTransp, QString());
        v("WFMAG_IDStatusSOTEPoPrzepisaniu", IDStatusSOTEPoPrzepisaniu, -1);
        v("WFMAG_IDStatusSOTEWFMagC", IDStatusSOTEWFMagC, -1);
        v("WFMAG_IDStatusSOTEWFMagZ", IDStatusSOTEWFMagZ, -1);
        v("WFMAG_IDStatusSOTEWFMagA", IDStatusSOTEWFMagA, -1);
        v("WFMAG_IDStatusSOTEWFMagY", IDStatusSOTEWFMagY, -1);
        v("WFMAG_HistoriaDni", HistoriaDni, kDefaultHistoryDays, ConfigText::IntRule::FallbackToDefault);
    }
};

// The settings of one WF-MAG firm and one shop, stored as key=value text in
// dbo.OLNK5_tFirmaUstawienia of the WF-MAG database; a stored set and the
// configurator's working copy.
class TAppConfig
{
public:
    // Uses, does not own, the WF-MAG connection (where the settings are stored).
    explicit TAppConfig(const QSqlDatabase &msConnection);
    ~TAppConfig();

    TmySQLConfig *mySQLConfigDB() const { return m_mySQLConfigDB.get(); }
    TmySQLConfig *mySQLConfigTmp() const { return m_mySQLConfigTmp.get(); }
    TSOTEConfig *SOTEConfigDB() const { return m_SOTEConfigDB.get(); }
    TSOTEConfig *SOTEConfigTmp() const { return m_SOTEConfigTmp.get(); }
    TWFMAGConfig *WFMAGConfigDB() const { return m_WFMAGConfigDB.get(); }
    TWFMAGConfig *WFMAGConfigTmp() const { return m_WFMAGConfigTmp.get(); }

    // The firm chosen at start-up and the shop id of the connection file.
    void SetFirmId(int firmId) { m_firmId = firmId; }
    void SetShopId(const QString &shopId) { m_shopId = shopId; }
    int CurrentFirmId() const { return m_firmId; }
    const QString &ShopId() const { return m_shopId; }

    // Reads the row of the current firm and shop into the stored records (no
    // row: every setting takes its default). false with error on a query
    // error or a malformed integer setting.
    bool Load(QString *error = nullptr);
    // Writes the stored records into that row.
    bool Save(QString *error = nullptr);

    // The whole settings text of the stored records.
    QString SettingsText() const;

    bool IsModified() const;
    void CopyToTmp();
    void CopyFromTmp();

    TSOTEConfig *GetSOTEConfig(bool stored) const;
    // protocol + [user ":" password "@"] + address; nothing is escaped.
    QString GetAdmHostURL(bool stored, bool withCredentials) const;

    static const char *const kLoadSql;
    static const char *const kSaveSql;

private:
    QSqlDatabase m_msConnection;
    int m_firmId = 0;
    QString m_shopId = QStringLiteral("STANDARD");
    std::unique_ptr<TmySQLConfig> m_mySQLConfigDB, m_mySQLConfigTmp;
    std::unique_ptr<TSOTEConfig> m_SOTEConfigDB, m_SOTEConfigTmp;
    std::unique_ptr<TWFMAGConfig> m_WFMAGConfigDB, m_WFMAGConfigTmp;
};
