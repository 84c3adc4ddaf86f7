#pragma once

#include <QMainWindow>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListView;
class QPushButton;
class QSqlDatabase;
class QTabWidget;
class TDM;
class TLblButtonEdit;
class TLblComboBox;
class TLblDBLookupComboBox;
class TLblSpinEdit;
class TLblTextEdit;
class TQueryRowsModel;
class TWarehouseCheckModel;
class TmySQLConfig;

// The configurator's main window (form "fAppMain", caption "Konfigurator"):
// the settings of one WF-MAG firm and one shop. Every control edits the
// working copy of the settings record; "Zapisz zmiany" makes the working copy
// the stored one and writes it to the WF-MAG database. The connection tests
// and pickers work on the working copy and store nothing.
class TfConfigMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfConfigMain(TDM *dm, QWidget *parent = nullptr);
    ~TfConfigMain() override;

    static const char *const kFormName; // "fAppMain"
    static const char *const kCaption;  // "Konfigurator"
    static const char *const kPriceSql;
    static const char *const kContractorSql;
    static const char *const kWarehouseSql;
    static const char *const kServiceNameSql;
    static const char *const kServiceNodeSql;
    static const char *const kFirstServiceNodeSql;
    static const char *const kStatusNameSql;
    static const char *const kStatusListSql;
    static const char *const kNoShopConnection; // status fields without a shop connection

    // Every control from the working copy (and the names of the chosen
    // status and service), or every control into the working copy.
    void LoadSettingsToControls();
    void StoreControlsToSettings();

    // "Zapisz zmiany": false (and a message box) when the settings could not be stored.
    bool cxBtnSaveClick();
    // The button itself: saves, confirms the save, then checks the integrator's
    // tables of the saved shop database (below). False when nothing was saved.
    bool SaveButtonClick();
    // The integrator's tables in the shop database of these settings: when
    // their structure version is not the required one the administrator is
    // asked, and on Yes they are upgraded in the start-up's dialog. Done once
    // per shop connection (server, port, database, user) while the window is
    // open; the first successful "Testuj" and every save call it. False when
    // the database could not be reached or its tables stay as they were.
    bool CheckShopStructures(const TmySQLConfig &shop);
    // The close rules: true when the window may close.
    bool FormCloseQuery();

    // "Testuj", "Test" and the pickers. The tests return what they found
    // (the panel test: whether the panel showed the signed-in page).
    bool cxBtnmyTestClick();
    bool cxBtnSoteTestClick();
    void albeSOTEStatusPoPrzepisaniuDoMagPropertiesButtonClick();
    void albeSOTEStatusDlaMagCPropertiesButtonClick();
    void albeSOTEStatusDlaMagZPropertiesButtonClick();
    void albeSOTEStatusDlaMagAPropertiesButtonClick();
    void albeSOTEStatusDlaMagYPropertiesButtonClick();
    void albeUslKosztTranspPropertiesButtonClick();
    // The second button of the service and status fields: the setting back
    // to none (service: empty index; status: -1), in the working copy.
    void ClearPickedValue(TLblButtonEdit *field);
    void cxBtnIsNewerVerClick();
    void cxBtnAboutClick();

    // The one-row record edited by the price, contractor and warehouse lists.
    struct LookupRecord {
        int IDCenaDetaliczna = 0;
        int IDCenaHurtowaA = 0;
        int IDCenaHurtowaB = 0;
        int IDCenaHurtowaC = 0;
        int IdKontrahenta = 0;
        int IdMagazynuDomyslnego = 0;
    };
    const LookupRecord &Lookups() const { return m_lookups; }

    TQueryRowsModel *PriceModel() const { return m_prices; }
    TQueryRowsModel *ContractorModel() const { return m_contractors; }
    TQueryRowsModel *WarehouseModel() const { return m_warehouses; }
    TWarehouseCheckModel *WarehouseCheckModel() const { return m_warehouseChecks; }
    // The WF-MAG category node the service picker opens on: that of the
    // chosen service, else that of the first service of the warehouse (0: none).
    int ServiceCategoryTreeId() const;
    // True while a test or picker runs (a second one does not start, the window does not close).
    bool IsBusy() const { return m_busy; }

    QTabWidget *cxPgCtrl = nullptr;
    // Page "&Połączenia", group "SOTE: mySQL".
    QGroupBox *cxGrpBxMySQL = nullptr;
    TLblTextEdit *cxTxtMyServer = nullptr;
    TLblTextEdit *cxTxtMyUser = nullptr;
    TLblTextEdit *cxTxtMyDBName = nullptr;
    TLblComboBox *cxCmbBxMyCodding = nullptr;
    TLblTextEdit *cxTxtMyPass = nullptr;
    TLblSpinEdit *cxSpnEdtMyPort = nullptr;
    QPushButton *cxBtnmyTest = nullptr;
    // Group "SOTE: WebAPI".
    QGroupBox *cxGrpBxSote = nullptr;
    TLblTextEdit *cxTxtShopURL = nullptr;
    TLblComboBox *cxCmbBxAdmProtocol = nullptr;
    TLblTextEdit *cxTxtAdmUser = nullptr;
    TLblTextEdit *cxTxtAdmPasswd = nullptr;
    TLblTextEdit *cxTxtAdmAddress = nullptr;
    TLblTextEdit *cxTxtPnlLogin = nullptr;
    TLblTextEdit *cxTxtPnlPasswd = nullptr;
    TLblTextEdit *cxTxtWebAPILogin = nullptr;
    TLblTextEdit *cxTxtWebAPIPasswd = nullptr;
    QPushButton *cxBtnSoteTest = nullptr;
    // Page "U&stawienia".
    TLblDBLookupComboBox *cxLkpCenaDetaliczna = nullptr;
    TLblDBLookupComboBox *cxLkpCenaHurtowaA = nullptr;
    TLblDBLookupComboBox *cxLkpCenaHurtowaB = nullptr;
    TLblDBLookupComboBox *cxLkpCenaHurtowaC = nullptr;
    TLblDBLookupComboBox *cxLkpKontrahent = nullptr;
    TLblButtonEdit *albeUslKosztTransp = nullptr;
    TLblButtonEdit *albeSOTEStatusPoPrzepisaniuDoMag = nullptr;
    TLblButtonEdit *albeSOTEStatusDlaMagC = nullptr;
    TLblButtonEdit *albeSOTEStatusDlaMagZ = nullptr;
    TLblButtonEdit *albeSOTEStatusDlaMagA = nullptr;
    TLblButtonEdit *albeSOTEStatusDlaMagY = nullptr;
    TLblSpinEdit *cxSpnEdtSyncStock = nullptr;
    TLblSpinEdit *cxSpnEdtSyncOrder = nullptr;
    TLblSpinEdit *cxSpnEdtSyncPrice = nullptr;
    TLblSpinEdit *cxSpnEdtSyncInventData = nullptr;
    TLblSpinEdit *cxSpnEdtHistoryDays = nullptr;
    QCheckBox *cxChckBxSetAvailability = nullptr;
    QCheckBox *cxChckBxInventDataName = nullptr;
    QCheckBox *cxChckBxInventDataCode = nullptr;
    QCheckBox *cxChckBxInventDataDescription = nullptr;
    QCheckBox *cxChckBxInventDataProducer = nullptr;
    TLblDBLookupComboBox *cxLkpMagazyn = nullptr;
    QListView *cxChckLstSumujMagazyny = nullptr;
    // Along the bottom.
    QPushButton *cxBtnAbout = nullptr;
    QPushButton *cxBtnIsNewerVer = nullptr;
    QPushButton *cxBtnSave = nullptr;
    QPushButton *cxBtnClose = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildConnectionsPage();
    QWidget *buildSettingsPage();
    void openLists();
    void loadList(TQueryRowsModel *model, const char *sql);
    void updateEnabled();
    void loadLookups();
    void postLookups();
    void showServiceName();
    void showStatusNames();
    // The five status names read through an open shop connection; none: the
    // fields say the connection is to be set up.
    void showStatusNames(QSqlDatabase *shop);
    void pickStatus(TLblButtonEdit *field, int &setting, const QString &title);
    int shownWarehouse() const;
    void confirmWebApiTest(bool signedIn, bool panel);

    TDM *m_dm;
    TQueryRowsModel *m_prices;
    TQueryRowsModel *m_contractors;
    TQueryRowsModel *m_warehouses;
    TWarehouseCheckModel *m_warehouseChecks;
    LookupRecord m_lookups;
    bool m_loading = false;
    bool m_busy = false;
    bool m_closing = false;
    QString m_shopStructuresCheckedFor; // the shop connection whose tables were checked
};
