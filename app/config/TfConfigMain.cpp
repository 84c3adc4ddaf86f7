/*
 * Shows the firm's settings in two tabs of editors and keeps them in the working (Tmp) copy of the
 * application config. The constructor loads the lookup lists from the MS SQL database, copies the
 * stored settings into the working copy and fills the controls. Any watched editor that loses
 * focus writes every control back. Saving checks the working copy, moves it into the stored
 * settings, and restores the stored copy if the database refuses. Lookup ids live in m_lookups so
 * that an id missing from its list survives. m_busy refuses clicks while a test, picker or
 * structure check waits with the event loop running, and m_loading stops writes while the controls
 * are filled.
 */
#include "app/config/TfConfigMain.h"

#include "ui/common/ProgramIcons.h"

#include "app/config/TWarehouseCheckModel.h"
#include "core/engine/TDM.h"
#include "core/erp/SqlRun.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/TBusyWait.h"
#include "core/shop/ShopStructVersion.h"
#include "core/shop/webapi/TSoteSOAP.h"
#include "ui/common/TfAbout.h"
#include "ui/common/TLblButtonEdit.h"
#include "ui/common/TLblComboBox.h"
#include "ui/common/TLblDBLookupComboBox.h"
#include "ui/common/TLblSpinEdit.h"
#include "ui/common/TLblTextEdit.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/FormPlacement.h"
#include "ui/dialogs/StartupSteps.h"
#include "ui/dialogs/TfGetInvent.h"
#include "ui/dialogs/TfmySQLItemList.h"
#include "ui/dialogs/TQueryRowsModel.h"

#ifdef OLNK5_HAVE_BROWSER
#include "ui/browser/TfCheckAppVersion.h"
#include "ui/browser/TSoteWWW.h"
#else
#include "ui/systembrowser/SystemBrowserPages.h"
#endif

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

// Object name of the window, also the key under which its placement is saved and restored.
const char *const TfConfigMain::kFormName = "fAppMain";
const char *const TfConfigMain::kCaption = "Konfigurator";
// Prices of the current firm. :IdFirmy is bound to the firm's id in loadList, as for the next two
// lists.
const char *const TfConfigMain::kPriceSql = "select id_ceny, nazwa from dbo.cena where id_firmy = :IdFirmy";
// Only contractors with ODBIORCA = 1, sorted by name, for the default order contractor.
const char *const TfConfigMain::kContractorSql = "select ID_KONTRAHENTA, NAZWA, NAZWA_PELNA, NIP \r\n"
                                                 "from dbo.KONTRAHENT \r\n"
                                                 "where ID_FIRMY = :IdFirmy and ODBIORCA = 1\r\n"
                                                 "order by NAZWA";
const char *const TfConfigMain::kWarehouseSql = "select ID_MAGAZYNU, NAZWA\r\n"
                                                "from dbo.MAGAZYN\r\n"
                                                "where ID_FIRMY = :IdFirmy\r\n"
                                                "order by NAZWA";
// Name of the transport service, found by its catalogue index in one warehouse; the first column
// of the row is shown.
const char *const TfConfigMain::kServiceNameSql =
    "select nazwa from dbo.artykul where indeks_katalogowy = :IndeksKat and id_magazynu = :IdMag";
// Category tree node of the chosen service, used to open the service picker at that node.
const char *const TfConfigMain::kServiceNodeSql = "select ID_KATEGORII_TREE\r\n"
                                                  "from dbo.ARTYKUL\r\n"
                                                  "where ID_MAGAZYNU = :IdMag and INDEKS_KATALOGOWY = :IndeksKat";
// Fallback node: the first service of the warehouse by name, used when the chosen one is not
// found.
const char *const TfConfigMain::kFirstServiceNodeSql = "select ID_KATEGORII_TREE, NAZWA\r\n"
                                                       "from dbo.ARTYKUL\r\n"
                                                       "where ID_MAGAZYNU = :IdMag and RODZAJ = 'Usługa'\r\n"
                                                       "order by NAZWA";
// Runs on the shop database; :id is one stored status id.
const char *const TfConfigMain::kStatusNameSql = "select opt_name from st_order_status where id = :id";
// Source of the status picker's list, with the name column renamed to name.
const char *const TfConfigMain::kStatusListSql = "SELECT id, opt_name as name FROM st_order_status";
// Shown in every status field when the shop database cannot be opened.
const char *const TfConfigMain::kNoShopConnection = "Skonfiguruj połączenie z serwerem mySQL.";

namespace {

// Which shop database a connection reaches.
QString shopConnectionKey(const TmySQLConfig &my)
{
    // Server, port, database name and user, joined by newline characters. Password and encoding
    // are not part of the key, so changing only those leaves the key, and with it the structure
    // check, as they were.
    return QStringList{my.Server, QString::number(my.Port), my.DBName, my.User}.join(QLatin1Char('\n'));
}

// Position, size and window state are saved and restored.
const int kPlacement = TOBJIni::pfPosition | TOBJIni::pfSize | TOBJIni::pfState;
const int kLabelSpacing = 2;

// The layout cell of a labelled editor: the edit with room for its label.
template <class Edit>
QVBoxLayout *cell(Edit *edit)
{
    // The layout's margins are the room the edit's outside label needs, so a neighbouring cell
    // does not cover the label.
    auto *l = new QVBoxLayout;
    l->setContentsMargins(edit->LabelRoom());
    l->addWidget(edit);
    return l;
}

template <class Edit>
Edit *labelled(QWidget *parent, const char *name, const QString &caption)
{
    auto *e = new Edit(parent);
    e->setObjectName(QLatin1String(name));
    // Label above the editor, kLabelSpacing apart.
    e->SetLabel(caption, lpAbove, kLabelSpacing);
    return e;
}

TLblTextEdit *textEdit(QWidget *parent, const char *name, const QString &caption, bool masked = false)
{
    auto *e = labelled<TLblTextEdit>(parent, name, caption);
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// A value chosen in a picker (the ellipsis button, index 0) that can be set
// back to none (the second button).
TLblButtonEdit *pickerEdit(QWidget *parent, const char *name, const QString &caption)
{
    auto *e = labelled<TLblButtonEdit>(parent, name, caption);
    // Read-only: the value changes only through the picker and the clear button.
    e->setReadOnly(true);
    e->setPlaceholderText(QStringLiteral("(brak)"));
    // AddButton returns the new button's index. The route lambda in buildSettingsPage treats every
    // index but 0 as this clear button.
    const int clear = e->AddButton(QString(), QStringLiteral("Wyczyść (brak)"));
    e->Button(clear)->setIcon(QIcon(QStringLiteral(":/icons/edit-none.svg")));
    e->Button(clear)->setObjectName(QStringLiteral("ClearButton"));
    return e;
}

// An interval in whole minutes: the edit sets no bounds of its own.
TLblSpinEdit *spinEdit(QWidget *parent, const char *name, const QString &caption, int minimum, int maximum)
{
    auto *e = labelled<TLblSpinEdit>(parent, name, caption);
    // Callers give INT_MIN to INT_MAX for the sync intervals, so any int passes here, and 1 to
    // kMaxHistoryDays for the history.
    e->setRange(minimum, maximum);
    e->setMaximumWidth(110);
    return e;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// A fixed drop-down list; a stored value outside the list is shown as one
// more item rather than lost.
void selectText(TLblComboBox *combo, const QString &value)
{
    // Exact, case-sensitive match: a stored UTF8 does not select utf8; it is added as one more
    // item and selected.
    int i = combo->findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i < 0) {
        combo->addItem(value);
        i = combo->count() - 1;
    }
    combo->setCurrentIndex(i);
}

int keyOf(const TLblDBLookupComboBox *combo, int current)
{
    // Returns current when the combo shows no row or its key is not an integer, so clearing a
    // combo never loses the stored id. For example, an invalid key with current 5 gives 5.
    const QVariant key = combo->KeyValue();
    bool ok = false;
    const int value = key.toInt(&ok);
    return key.isValid() && ok ? value : current;
}

} // namespace

// The three query models and the check model are children of the window and are destroyed with it.
TfConfigMain::TfConfigMain(TDM *dm, QWidget *parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_prices(new TQueryRowsModel(this))
    , m_contractors(new TQueryRowsModel(this))
    , m_warehouses(new TQueryRowsModel(this))
    , m_warehouseChecks(new TWarehouseCheckModel(this))
{
    // kFormName doubles as the placement key used by Restore below and by Save in closeEvent.
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(ProgramIcon(QStringLiteral("ostrolink")));
    // Header captions for the contractor drop-down grid built in openLists.
    m_contractors->SetCaption(QStringLiteral("NAZWA"), QStringLiteral("Nazwa"));
    m_contractors->SetCaption(QStringLiteral("NIP"), QStringLiteral("NIP"));
    m_contractors->SetCaption(QStringLiteral("NAZWA_PELNA"), QStringLiteral("Nazwa pełna"));

    auto *central = new QWidget(this);
    cxPgCtrl = new QTabWidget(central);
    cxPgCtrl->setObjectName(QStringLiteral("cxPgCtrl"));
    // Both pages must be built before the focus filters below are installed, because building them
    // creates the watched widgets.
    cxPgCtrl->addTab(buildConnectionsPage(), QStringLiteral("&Połączenia"));
    cxPgCtrl->addTab(buildSettingsPage(), QStringLiteral("U&stawienia"));

    cxBtnAbout = new QPushButton(QStringLiteral("O programie..."), central);
    cxBtnAbout->setObjectName(QStringLiteral("cxBtnAbout"));
    cxBtnIsNewerVer = new QPushButton(QStringLiteral("Czy jest nowsza wersja?"), central);
    cxBtnIsNewerVer->setObjectName(QStringLiteral("cxBtnIsNewerVer"));
    cxBtnSave = new QPushButton(QStringLiteral("Zapisz zmiany"), central);
    cxBtnSave->setObjectName(QStringLiteral("cxBtnSave"));
    cxBtnClose = new QPushButton(QStringLiteral("Zamknij"), central);
    cxBtnClose->setObjectName(QStringLiteral("cxBtnClose"));
    connect(cxBtnAbout, &QPushButton::clicked, this, &TfConfigMain::cxBtnAboutClick);
    connect(cxBtnIsNewerVer, &QPushButton::clicked, this, &TfConfigMain::cxBtnIsNewerVerClick);
    connect(cxBtnSave, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    // close goes through closeEvent, which asks about unsaved changes.
    connect(cxBtnClose, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cxBtnAbout);
    buttons->addWidget(cxBtnIsNewerVer);
    buttons->addStretch(1);
    buttons->addWidget(cxBtnSave);
    buttons->addWidget(cxBtnClose);
    auto *main = new QVBoxLayout(central);
    main->addWidget(cxPgCtrl, 1);
    main->addLayout(buttons);
    setCentralWidget(central);

    // Leaving an edit puts its value into the working copy at once.
    for (QWidget *w : {static_cast<QWidget *>(cxTxtMyServer),
                       static_cast<QWidget *>(cxTxtMyUser),
                       static_cast<QWidget *>(cxTxtMyDBName),
                       static_cast<QWidget *>(cxCmbBxMyCodding),
                       static_cast<QWidget *>(cxTxtMyPass),
                       static_cast<QWidget *>(cxTxtShopURL),
                       static_cast<QWidget *>(cxCmbBxAdmProtocol),
                       static_cast<QWidget *>(cxTxtAdmUser),
                       static_cast<QWidget *>(cxTxtAdmPasswd),
                       static_cast<QWidget *>(cxTxtAdmAddress),
                       static_cast<QWidget *>(cxTxtPnlLogin),
                       static_cast<QWidget *>(cxTxtPnlPasswd),
                       static_cast<QWidget *>(cxTxtWebAPILogin),
                       static_cast<QWidget *>(cxTxtWebAPIPasswd),
                       static_cast<QWidget *>(cxSpnEdtSyncStock),
                       static_cast<QWidget *>(cxSpnEdtSyncOrder),
                       static_cast<QWidget *>(cxSpnEdtSyncPrice),
                       static_cast<QWidget *>(cxSpnEdtSyncInventData),
                       static_cast<QWidget *>(cxChckBxSetAvailability),
                       static_cast<QWidget *>(cxChckBxInventDataName),
                       static_cast<QWidget *>(cxChckBxInventDataCode),
                       static_cast<QWidget *>(cxChckBxInventDataDescription),
                       static_cast<QWidget *>(cxChckBxInventDataProducer),
                       static_cast<QWidget *>(cxSpnEdtHistoryDays),
                       static_cast<QWidget *>(cxChckLstSumujMagazyny)})
        w->installEventFilter(this);

    // The start-up checked the tables of the shop database it could open.
    if (m_dm->myConn().isOpen())
        m_shopStructuresCheckedFor = shopConnectionKey(*m_dm->AppConfig()->mySQLConfigDB());

    // Default size; a placement saved earlier overrides it in Restore below.
    resize(880, 640);
    // The lists come first, because the lookup combos can only show a stored id once their rows
    // are loaded.
    openLists();
    // The controls are filled from the working copy, so the working copy must hold the stored
    // settings first.
    m_dm->AppConfig()->CopyToTmp();
    LoadSettingsToControls();
    // Restored last, so the saved geometry wins over the default size.
    FormPlacement::Restore(this, QLatin1String(kFormName), kPlacement);
}

TfConfigMain::~TfConfigMain() = default;

QWidget *TfConfigMain::buildConnectionsPage()
{
    auto *page = new QWidget;

    cxGrpBxMySQL = new QGroupBox(QStringLiteral("SOTE: mySQL"), page);
    cxGrpBxMySQL->setObjectName(QStringLiteral("cxGrpBxMySQL"));
    QWidget *g = cxGrpBxMySQL;
    cxTxtMyServer = textEdit(g, "cxTxtMyServer", QStringLiteral("Serwer"));
    cxTxtMyUser = textEdit(g, "cxTxtMyUser", QStringLiteral("Użytkownik"));
    cxTxtMyDBName = textEdit(g, "cxTxtMyDBName", QStringLiteral("Baza danych"));
    cxCmbBxMyCodding = labelled<TLblComboBox>(g, "cxCmbBxMyCodding", QStringLiteral("Kodowanie"));
    cxCmbBxMyCodding->addItems(
        {QStringLiteral("cp1250"), QStringLiteral("latin1"), QStringLiteral("latin2"), QStringLiteral("utf8")});
    cxTxtMyPass = textEdit(g, "cxTxtMyPass", QStringLiteral("Hasło"), true);
    // Port range 0 to 65535. 3306 shows only until LoadSettingsToControls sets the stored port.
    cxSpnEdtMyPort = spinEdit(g, "cxSpnEdtMyPort", QStringLiteral("Port"), 0, 65535);
    cxSpnEdtMyPort->setValue(3306);
    cxBtnmyTest = new QPushButton(QStringLiteral("Testuj"), g);
    cxBtnmyTest->setObjectName(QStringLiteral("cxBtnmyTest"));
    connect(cxBtnmyTest, &QPushButton::clicked, this, [this] { cxBtnmyTestClick(); });
    auto *my = new QGridLayout(g);
    my->addLayout(cell(cxTxtMyServer), 0, 0);
    my->addLayout(cell(cxTxtMyUser), 0, 1);
    my->addLayout(cell(cxTxtMyDBName), 0, 2);
    my->addLayout(cell(cxCmbBxMyCodding), 1, 0);
    my->addLayout(cell(cxTxtMyPass), 1, 1);
    auto *portRow = new QHBoxLayout;
    portRow->addLayout(cell(cxSpnEdtMyPort));
    portRow->addStretch(1);
    portRow->addWidget(cxBtnmyTest, 0, Qt::AlignBottom);
    my->addLayout(portRow, 1, 2);

    cxGrpBxSote = new QGroupBox(QStringLiteral("SOTE: WebAPI"), page);
    cxGrpBxSote->setObjectName(QStringLiteral("cxGrpBxSote"));
    g = cxGrpBxSote;
    cxTxtShopURL = textEdit(g, "cxTxtShopURL", QStringLiteral("Adres sklepu WWW"));
    cxCmbBxAdmProtocol = labelled<TLblComboBox>(g, "cxCmbBxAdmProtocol", QStringLiteral("Adres panelu administracyjnego"));
    cxCmbBxAdmProtocol->addItems({QStringLiteral("http://"), QStringLiteral("https://")});
    // No label: user and password sit inline in the address row, between the protocol and the
    // address, so the row reads as protocol user:password@address.
    cxTxtAdmUser = new TLblTextEdit(g);
    cxTxtAdmUser->setObjectName(QStringLiteral("cxTxtAdmUser"));
    cxTxtAdmUser->setEchoMode(QLineEdit::Password);
    cxTxtAdmUser->setToolTip(QStringLiteral("Użytkownik serwera WWW przed panelem (może być pusty)"));
    cxTxtAdmUser->setMaximumWidth(110);
    cxTxtAdmPasswd = new TLblTextEdit(g);
    cxTxtAdmPasswd->setObjectName(QStringLiteral("cxTxtAdmPasswd"));
    cxTxtAdmPasswd->setEchoMode(QLineEdit::Password);
    cxTxtAdmPasswd->setToolTip(QStringLiteral("Hasło serwera WWW przed panelem"));
    cxTxtAdmPasswd->setMaximumWidth(110);
    cxTxtAdmAddress = new TLblTextEdit(g);
    cxTxtAdmAddress->setObjectName(QStringLiteral("cxTxtAdmAddress"));
    cxTxtAdmAddress->setToolTip(QStringLiteral("Adres panelu bez protokołu, np. sklep.pl/backend.php"));
    auto *urlRow = new QHBoxLayout;
    // The row takes the combo's label room as its margins, as cell() does, so the protocol combo's
    // label above has space.
    urlRow->setContentsMargins(cxCmbBxAdmProtocol->LabelRoom());
    urlRow->setSpacing(3);
    // The minimum width is half the width its long label asks for.
    cxCmbBxAdmProtocol->setMinimumWidth(cxCmbBxAdmProtocol->EditLabel()->sizeHint().width() / 2);
    urlRow->addWidget(cxCmbBxAdmProtocol);
    urlRow->addWidget(cxTxtAdmUser);
    urlRow->addWidget(new QLabel(QStringLiteral(":"), g));
    urlRow->addWidget(cxTxtAdmPasswd);
    urlRow->addWidget(new QLabel(QStringLiteral("@"), g));
    urlRow->addWidget(cxTxtAdmAddress, 1);

    auto *panel = new QGroupBox(QStringLiteral("Konto dostępowe do panelu"), g);
    panel->setObjectName(QStringLiteral("cxGrpBxPanelAccount"));
    cxTxtPnlLogin = textEdit(panel, "cxTxtPnlLogin", QStringLiteral("Login"));
    cxTxtPnlPasswd = textEdit(panel, "cxTxtPnlPasswd", QStringLiteral("Hasło"), true);
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->addLayout(cell(cxTxtPnlLogin));
    panelLayout->addLayout(cell(cxTxtPnlPasswd));
    auto *webApi = new QGroupBox(QStringLiteral("Konto dostępowe do WebAPI"), g);
    webApi->setObjectName(QStringLiteral("cxGrpBxWebAPIAccount"));
    cxTxtWebAPILogin = textEdit(webApi, "cxTxtWebAPILogin", QStringLiteral("Login"));
    cxTxtWebAPIPasswd = textEdit(webApi, "cxTxtWebAPIPasswd", QStringLiteral("Hasło"), true);
    auto *webApiLayout = new QHBoxLayout(webApi);
    webApiLayout->addLayout(cell(cxTxtWebAPILogin));
    webApiLayout->addLayout(cell(cxTxtWebAPIPasswd));
    auto *accounts = new QHBoxLayout;
    accounts->addWidget(panel, 1);
    accounts->addWidget(webApi, 1);

    cxBtnSoteTest = new QPushButton(QStringLiteral("Test"), g);
    cxBtnSoteTest->setObjectName(QStringLiteral("cxBtnSoteTest"));
    connect(cxBtnSoteTest, &QPushButton::clicked, this, [this] { cxBtnSoteTestClick(); });
    auto *testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(cxBtnSoteTest);

    auto *sote = new QVBoxLayout(g);
    sote->addLayout(cell(cxTxtShopURL));
    sote->addLayout(urlRow);
    sote->addLayout(accounts);
    sote->addLayout(testRow);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(cxGrpBxMySQL);
    layout->addWidget(cxGrpBxSote);
    layout->addStretch(1);
    return page;
}

QWidget *TfConfigMain::buildSettingsPage()
{
    auto *page = new QWidget;

    auto *prices = new QGroupBox(QStringLiteral("Ceny"), page);
    prices->setObjectName(QStringLiteral("cxGrpBxPrices"));
    cxLkpCenaDetaliczna = labelled<TLblDBLookupComboBox>(prices, "cxLkpCenaDetaliczna", QStringLiteral("Cena detaliczna"));
    cxLkpCenaHurtowaA = labelled<TLblDBLookupComboBox>(prices, "cxLkpCenaHurtowaA", QStringLiteral("Cena hurtowa A"));
    cxLkpCenaHurtowaB = labelled<TLblDBLookupComboBox>(prices, "cxLkpCenaHurtowaB", QStringLiteral("Cena hurtowa B"));
    cxLkpCenaHurtowaC = labelled<TLblDBLookupComboBox>(prices, "cxLkpCenaHurtowaC", QStringLiteral("Cena hurtowa C"));
    auto *priceLayout = new QGridLayout(prices);
    priceLayout->addLayout(cell(cxLkpCenaDetaliczna), 0, 0);
    priceLayout->addLayout(cell(cxLkpCenaHurtowaA), 0, 1);
    priceLayout->addLayout(cell(cxLkpCenaHurtowaB), 1, 0);
    priceLayout->addLayout(cell(cxLkpCenaHurtowaC), 1, 1);

    auto *orders = new QGroupBox(QStringLiteral("Zamówienia"), page);
    orders->setObjectName(QStringLiteral("cxGrpBxOrders"));
    cxLkpKontrahent =
        labelled<TLblDBLookupComboBox>(orders, "cxLkpKontrahent", QStringLiteral("Kontrahent domyślny dla zamówień w WF-Magu"));
    // A read-only picker field: the service is chosen in a dialog, not typed.
    albeUslKosztTransp =
        pickerEdit(orders, "albeUslKosztTransp", QStringLiteral("Usługa w WF-Magu dla kosztów transportu z zamówienia SOTE"));
    auto *statusCaption = new QLabel(QStringLiteral("Statusy w SOTE:"), orders);
    albeSOTEStatusPoPrzepisaniuDoMag =
        pickerEdit(orders, "albeSOTEStatusPoPrzepisaniuDoMag", QStringLiteral("Po przepisaniu do WF-Maga"));
    albeSOTEStatusDlaMagC = pickerEdit(orders, "albeSOTEStatusDlaMagC", QStringLiteral("Dla statusu C w WF-Magu"));
    albeSOTEStatusDlaMagZ = pickerEdit(orders, "albeSOTEStatusDlaMagZ", QStringLiteral("Dla statusu Z w WF-Magu"));
    albeSOTEStatusDlaMagA = pickerEdit(orders, "albeSOTEStatusDlaMagA", QStringLiteral("Dla statusu A w WF-Magu"));
    albeSOTEStatusDlaMagY = pickerEdit(orders, "albeSOTEStatusDlaMagY", QStringLiteral("Dla statusu Y w WF-Magu"));
    // The ellipsis button picks a value, the other one sets it back to none.
    const auto route = [this](TLblButtonEdit *field, void (TfConfigMain::*pick)()) {
        // Button 0 (the ellipsis) calls the field's picker; any other index clears the field's
        // value.
        connect(field, &TLblButtonEdit::ButtonClick, this, [this, field, pick](int button) {
            if (button == 0)
                (this->*pick)();
            else
                ClearPickedValue(field);
        });
    };
    route(albeUslKosztTransp, &TfConfigMain::albeUslKosztTranspPropertiesButtonClick);
    route(albeSOTEStatusPoPrzepisaniuDoMag, &TfConfigMain::albeSOTEStatusPoPrzepisaniuDoMagPropertiesButtonClick);
    route(albeSOTEStatusDlaMagC, &TfConfigMain::albeSOTEStatusDlaMagCPropertiesButtonClick);
    route(albeSOTEStatusDlaMagZ, &TfConfigMain::albeSOTEStatusDlaMagZPropertiesButtonClick);
    route(albeSOTEStatusDlaMagA, &TfConfigMain::albeSOTEStatusDlaMagAPropertiesButtonClick);
    route(albeSOTEStatusDlaMagY, &TfConfigMain::albeSOTEStatusDlaMagYPropertiesButtonClick);
    auto *orderLayout = new QGridLayout(orders);
    orderLayout->addLayout(cell(cxLkpKontrahent), 0, 0, 1, 2);
    orderLayout->addLayout(cell(albeUslKosztTransp), 1, 0, 1, 2);
    orderLayout->addWidget(statusCaption, 2, 0, 1, 2);
    orderLayout->addLayout(cell(albeSOTEStatusPoPrzepisaniuDoMag), 3, 0);
    orderLayout->addLayout(cell(albeSOTEStatusDlaMagC), 3, 1);
    orderLayout->addLayout(cell(albeSOTEStatusDlaMagZ), 4, 0);
    orderLayout->addLayout(cell(albeSOTEStatusDlaMagA), 4, 1);
    orderLayout->addLayout(cell(albeSOTEStatusDlaMagY), 5, 0);

    auto *sync = new QGroupBox(QStringLiteral("Synchronizacja automatyczna (0 - wyłączona)"), page);
    sync->setObjectName(QStringLiteral("cxGrpBxSync"));
    // Intervals are in minutes, and 0 turns the job off, as the group caption says. The edit
    // itself accepts any int.
    cxSpnEdtSyncStock = spinEdit(sync, "cxSpnEdtSyncStock", QStringLiteral("Synchronizuj stan co [min.]"), INT_MIN, INT_MAX);
    cxSpnEdtSyncOrder = spinEdit(sync, "cxSpnEdtSyncOrder", QStringLiteral("Sprawdzaj zamówienia co [min.]"), INT_MIN, INT_MAX);
    cxSpnEdtSyncPrice = spinEdit(sync, "cxSpnEdtSyncPrice", QStringLiteral("Synchronizuj ceny co [min.]"), INT_MIN, INT_MAX);
    cxSpnEdtSyncInventData = spinEdit(sync, "cxSpnEdtSyncInventData",
                                      QStringLiteral("Dane o produktach uaktualniaj w sklepie co [min.]"), INT_MIN, INT_MAX);
    cxChckBxSetAvailability = checkBox(sync, "cxChckBxSetAvailability", QStringLiteral("Ustawiaj nazwę dostępności"));
    cxChckBxInventDataName = checkBox(sync, "cxChckBxInventDataName", QStringLiteral("Ustawiaj nazwę produktu"));
    cxChckBxInventDataCode =
        checkBox(sync, "cxChckBxInventDataCode", QStringLiteral("Ustawiaj kod produktu (na indeks katalogowy)"));
    cxChckBxInventDataDescription = checkBox(sync, "cxChckBxInventDataDescription", QStringLiteral("Ustawiaj opis produktu"));
    cxChckBxInventDataProducer = checkBox(sync, "cxChckBxInventDataProducer", QStringLiteral("Ustawiaj producenta produktu"));
    // How long the run journal keeps its runs and resolved problems.
    cxSpnEdtHistoryDays = spinEdit(sync, "cxSpnEdtHistoryDays", QStringLiteral("Historię synchronizacji przechowuj [dni]"), 1,
                                   TWFMAGConfig::kMaxHistoryDays);
    cxSpnEdtHistoryDays->setToolTip(
        QStringLiteral("Starsze przebiegi i rozwiązane problemy są usuwane; otwarte problemy zostają do rozwiązania."));
    // A change of these two intervals enables or disables the check boxes that depend on them.
    for (TLblSpinEdit *spin : {cxSpnEdtSyncStock, cxSpnEdtSyncInventData})
        connect(spin, &QSpinBox::valueChanged, this, &TfConfigMain::updateEnabled);
    auto *syncLayout = new QVBoxLayout(sync);
    syncLayout->addLayout(cell(cxSpnEdtSyncStock));
    syncLayout->addWidget(cxChckBxSetAvailability);
    syncLayout->addLayout(cell(cxSpnEdtSyncOrder));
    syncLayout->addLayout(cell(cxSpnEdtSyncPrice));
    syncLayout->addLayout(cell(cxSpnEdtSyncInventData));
    for (QCheckBox *c :
         {cxChckBxInventDataName, cxChckBxInventDataCode, cxChckBxInventDataDescription, cxChckBxInventDataProducer})
        syncLayout->addWidget(c);
    syncLayout->addLayout(cell(cxSpnEdtHistoryDays));

    auto *stores = new QGroupBox(QStringLiteral("Magazyny"), page);
    stores->setObjectName(QStringLiteral("cxGrpBxWarehouses"));
    cxLkpMagazyn = labelled<TLblDBLookupComboBox>(stores, "cxLkpMagazyn", QStringLiteral("Do&myślny"));
    auto *sumCaption = new QLabel(QStringLiteral("S&umuj stany z magazynów"), stores);
    // The check marks come from the model's flags and setData; NoEditTriggers below only stops the
    // names being edited.
    cxChckLstSumujMagazyny = new QListView(stores);
    cxChckLstSumujMagazyny->setObjectName(QStringLiteral("cxChckLstSumujMagazyny"));
    cxChckLstSumujMagazyny->setModel(m_warehouseChecks);
    cxChckLstSumujMagazyny->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Two columns, filled row by row.
    cxChckLstSumujMagazyny->setFlow(QListView::LeftToRight);
    // With wrapping on and the grid size set in eventFilter, the items fill two per line.
    cxChckLstSumujMagazyny->setWrapping(true);
    cxChckLstSumujMagazyny->setResizeMode(QListView::Adjust);
    cxChckLstSumujMagazyny->setUniformItemSizes(true);
    cxChckLstSumujMagazyny->setMinimumHeight(80);
    // Two columns of the width the list gets: its viewport's resize gives
    // the width to share (the list's own comes before the viewport follows).
    cxChckLstSumujMagazyny->viewport()->installEventFilter(this);
    // The caption's mnemonic moves focus to the list.
    sumCaption->setBuddy(cxChckLstSumujMagazyny);
    auto *storeLayout = new QVBoxLayout(stores);
    storeLayout->addLayout(cell(cxLkpMagazyn));
    storeLayout->addWidget(sumCaption);
    storeLayout->addWidget(cxChckLstSumujMagazyny, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(prices);
    left->addWidget(sync);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(orders);
    right->addWidget(stores, 1);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    return page;
}

void TfConfigMain::loadList(TQueryRowsModel *model, const char *sql)
{
    // The lists come from the MS SQL connection, filtered to the current firm.
    QSqlQuery q(m_dm->MSConn());
    QString error;
    if (!SqlRun::Open(q, QString::fromUtf8(sql), {{QStringLiteral(":IdFirmy"), m_dm->WFMagFirm()->FirmId()}}, &error)) {
        // On failure the list is emptied, so its combos show nothing, and the error is shown; the
        // next list is still loaded.
        model->Clear();
        TUI::ShowMessageBox(this, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        return;
    }
    model->Load(q);
}

// Loads the three lists and ties them to their combos and to the check list; the constructor calls
// it before the settings are shown.
void TfConfigMain::openLists()
{
    loadList(m_prices, kPriceSql);
    loadList(m_contractors, kContractorSql);
    loadList(m_warehouses, kWarehouseSql);

    // A missing field gives a negative index, and std::max then falls back to column 0.
    const int priceKey = m_prices->FieldIndex(QStringLiteral("id_ceny"));
    const int priceName = m_prices->FieldIndex(QStringLiteral("nazwa"));
    for (TLblDBLookupComboBox *c : {cxLkpCenaDetaliczna, cxLkpCenaHurtowaA, cxLkpCenaHurtowaB, cxLkpCenaHurtowaC})
        c->SetLookup(m_prices, std::max(0, priceKey), std::max(0, priceName));

    // The contractor list drops down as a grid with a header: name, NIP, full name.
    auto *grid = new QTableView(cxLkpKontrahent);
    grid->setObjectName(QStringLiteral("cxLkpKontrahentGrid"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setWordWrap(false);
    cxLkpKontrahent->setView(grid);
    const int contractorKey = m_contractors->FieldIndex(QStringLiteral("ID_KONTRAHENTA"));
    const int contractorName = m_contractors->FieldIndex(QStringLiteral("NAZWA"));
    cxLkpKontrahent->SetLookup(m_contractors, std::max(0, contractorKey), std::max(0, contractorName));
    if (contractorKey >= 0) {
        // The id column stays in the model as the key but is hidden from the grid.
        grid->setColumnHidden(contractorKey, true);
        QHeaderView *header = grid->horizontalHeader();
        int visual = 0;
        // Moves name, NIP and full name to visual positions 0, 1 and 2. A field that is not found
        // is skipped and takes no position.
        for (const char *field : {"NAZWA", "NIP", "NAZWA_PELNA"}) {
            const int c = m_contractors->FieldIndex(QLatin1String(field));
            if (c >= 0)
                header->moveSection(header->visualIndex(c), visual++);
        }
        grid->setColumnWidth(m_contractors->FieldIndex(QStringLiteral("NAZWA")), 200);
        grid->setColumnWidth(m_contractors->FieldIndex(QStringLiteral("NIP")), 110);
        grid->setMinimumWidth(560);
    }

    const int warehouseKey = m_warehouses->FieldIndex(QStringLiteral("ID_MAGAZYNU"));
    const int warehouseName = m_warehouses->FieldIndex(QStringLiteral("NAZWA"));
    cxLkpMagazyn->SetLookup(m_warehouses, std::max(0, warehouseKey), std::max(0, warehouseName));
    // The check list is built from the same rows. Load leaves none checked until
    // LoadSettingsToControls applies the stored text.
    m_warehouseChecks->Load(*m_warehouses);

    // Each choice is posted to the one-row record at once.
    for (TLblDBLookupComboBox *c :
         {cxLkpCenaDetaliczna, cxLkpCenaHurtowaA, cxLkpCenaHurtowaB, cxLkpCenaHurtowaC, cxLkpKontrahent, cxLkpMagazyn})
        connect(c, &TLblDBLookupComboBox::KeyValueChanged, this, &TfConfigMain::postLookups);
}

void TfConfigMain::postLookups()
{
    // Filling the combos in loadLookups emits KeyValueChanged, and those signals must not
    // overwrite the ids just read.
    if (m_loading)
        return;
    // keyOf keeps the previous id when the combo shows no row, so an id absent from its list is
    // written back as it was.
    m_lookups.IDCenaDetaliczna = keyOf(cxLkpCenaDetaliczna, m_lookups.IDCenaDetaliczna);
    m_lookups.IDCenaHurtowaA = keyOf(cxLkpCenaHurtowaA, m_lookups.IDCenaHurtowaA);
    m_lookups.IDCenaHurtowaB = keyOf(cxLkpCenaHurtowaB, m_lookups.IDCenaHurtowaB);
    m_lookups.IDCenaHurtowaC = keyOf(cxLkpCenaHurtowaC, m_lookups.IDCenaHurtowaC);
    m_lookups.IdKontrahenta = keyOf(cxLkpKontrahent, m_lookups.IdKontrahenta);
    m_lookups.IdMagazynuDomyslnego = keyOf(cxLkpMagazyn, m_lookups.IdMagazynuDomyslnego);
}

void TfConfigMain::loadLookups()
{
    // m_lookups takes the stored ids before the combos show them, so signals raised while showing
    // cannot replace them.
    const TWFMAGConfig *w = m_dm->AppConfig()->WFMAGConfigTmp();
    m_lookups.IDCenaDetaliczna = w->CenaDetalicza;
    m_lookups.IDCenaHurtowaA = w->CenaHurtowaA;
    m_lookups.IDCenaHurtowaB = w->CenaHurtowaB;
    m_lookups.IDCenaHurtowaC = w->CenaHurtowaC;
    m_lookups.IdKontrahenta = w->IdKontrahentaZam;
    m_lookups.IdMagazynuDomyslnego = w->DomyslnyMagazyn;
    // A stored id that is not in its list shows no row and stays as it is.
    auto show = [](TLblDBLookupComboBox *c, int id) {
        // Example: stored warehouse 7 is no longer in the list. SetKeyValue fails and the combo
        // shows nothing, but m_lookups keeps 7 and saving writes 7 again.
        if (!c->SetKeyValue(id))
            c->setCurrentIndex(-1);
    };
    show(cxLkpCenaDetaliczna, m_lookups.IDCenaDetaliczna);
    show(cxLkpCenaHurtowaA, m_lookups.IDCenaHurtowaA);
    show(cxLkpCenaHurtowaB, m_lookups.IDCenaHurtowaB);
    show(cxLkpCenaHurtowaC, m_lookups.IDCenaHurtowaC);
    show(cxLkpKontrahent, m_lookups.IdKontrahenta);
    show(cxLkpMagazyn, m_lookups.IdMagazynuDomyslnego);
}

// Fills every control from the working copy; the lists must already be loaded.
void TfConfigMain::LoadSettingsToControls()
{
    TAppConfig *config = m_dm->AppConfig();
    const TmySQLConfig *my = config->mySQLConfigTmp();
    const TSOTEConfig *sote = config->SOTEConfigTmp();
    const TWFMAGConfig *w = config->WFMAGConfigTmp();
    // Set while the controls are filled, so that change signals and focus-out filters do not write
    // half-filled controls back into the working copy.
    m_loading = true;
    cxTxtMyServer->setText(my->Server);
    cxTxtMyUser->setText(my->User);
    cxTxtMyDBName->setText(my->DBName);
    selectText(cxCmbBxMyCodding, my->DBCodding);
    cxTxtMyPass->setText(my->Pass);
    cxSpnEdtMyPort->setValue(my->Port);

    cxTxtShopURL->setText(sote->ShopURL);
    selectText(cxCmbBxAdmProtocol, sote->AdmHostProtocol);
    cxTxtAdmUser->setText(sote->AdmHostUser);
    cxTxtAdmPasswd->setText(sote->AdmHostPasswd);
    cxTxtAdmAddress->setText(sote->AdmHostAdddress);
    cxTxtPnlLogin->setText(sote->PnlLogin);
    cxTxtPnlPasswd->setText(sote->PnlPasswd);
    cxTxtWebAPILogin->setText(sote->WebAPILogin);
    cxTxtWebAPIPasswd->setText(sote->WebAPIPasswd);

    cxSpnEdtSyncStock->setValue(w->SyncTimeStock);
    cxSpnEdtSyncOrder->setValue(w->SyncTimeOrder);
    cxSpnEdtSyncPrice->setValue(w->SyncTimePrice);
    cxSpnEdtSyncInventData->setValue(w->SyncTimeInventData);
    cxChckBxSetAvailability->setChecked(w->SyncStockSetAvailability);
    cxChckBxInventDataName->setChecked(w->bSyncInventDataName);
    cxChckBxInventDataCode->setChecked(w->bSyncInventDataCode);
    cxChckBxInventDataDescription->setChecked(w->bSyncInventDataDescription);
    cxChckBxInventDataProducer->setChecked(w->bSyncInventDataProducer);
    // HistoryDays() gives the value the journal applies, which may differ from the stored
    // HistoriaDni; see StoreControlsToSettings.
    cxSpnEdtHistoryDays->setValue(w->HistoryDays());
    loadLookups();
    m_loading = false;
    // Runs after m_loading is cleared, so the spin values set above decide which check boxes are
    // enabled.
    updateEnabled();

    // Names are read from the databases: the service from the MS SQL one, the statuses from the
    // shop one, which is opened and closed for this.
    showServiceName();
    showStatusNames();
    // The marks are applied after openLists has loaded the rows; an id in the text with no
    // warehouse row has nothing to mark.
    m_warehouseChecks->SetCheckedText(w->SumujMagazyny);
}

// Writes every control into the working copy. Picked values (service index, status ids) are not
// written here; the pickers and ClearPickedValue write them.
void TfConfigMain::StoreControlsToSettings()
{
    TAppConfig *config = m_dm->AppConfig();
    TmySQLConfig *my = config->mySQLConfigTmp();
    TSOTEConfig *sote = config->SOTEConfigTmp();
    TWFMAGConfig *w = config->WFMAGConfigTmp();
    // Every control is written on each call, so the working copy matches the screen after a focus
    // change, a test, a pick or a save.
    my->Server = cxTxtMyServer->text();
    my->User = cxTxtMyUser->text();
    my->DBName = cxTxtMyDBName->text();
    my->DBCodding = cxCmbBxMyCodding->currentText();
    my->Pass = cxTxtMyPass->text();
    my->Port = cxSpnEdtMyPort->value();

    sote->ShopURL = cxTxtShopURL->text();
    sote->AdmHostProtocol = cxCmbBxAdmProtocol->currentText();
    sote->AdmHostUser = cxTxtAdmUser->text();
    sote->AdmHostPasswd = cxTxtAdmPasswd->text();
    sote->AdmHostAdddress = cxTxtAdmAddress->text();
    sote->PnlLogin = cxTxtPnlLogin->text();
    sote->PnlPasswd = cxTxtPnlPasswd->text();
    sote->WebAPILogin = cxTxtWebAPILogin->text();
    sote->WebAPIPasswd = cxTxtWebAPIPasswd->text();

    w->SyncTimeStock = cxSpnEdtSyncStock->value();
    w->SyncTimeOrder = cxSpnEdtSyncOrder->value();
    w->SyncTimePrice = cxSpnEdtSyncPrice->value();
    w->SyncTimeInventData = cxSpnEdtSyncInventData->value();
    w->SyncStockSetAvailability = cxChckBxSetAvailability->isChecked();
    w->bSyncInventDataName = cxChckBxInventDataName->isChecked();
    w->bSyncInventDataCode = cxChckBxInventDataCode->isChecked();
    w->bSyncInventDataDescription = cxChckBxInventDataDescription->isChecked();
    w->bSyncInventDataProducer = cxChckBxInventDataProducer->isChecked();
    // A stored value out of range is shown as the journal applies it and kept
    // as stored until it is changed here.
    if (cxSpnEdtHistoryDays->value() != w->HistoryDays())
        w->HistoriaDni = cxSpnEdtHistoryDays->value();
    // Re-reads the combos into m_lookups before they are copied; it does nothing while m_loading
    // is set.
    postLookups();
    w->CenaDetalicza = m_lookups.IDCenaDetaliczna;
    w->CenaHurtowaA = m_lookups.IDCenaHurtowaA;
    w->CenaHurtowaB = m_lookups.IDCenaHurtowaB;
    w->CenaHurtowaC = m_lookups.IDCenaHurtowaC;
    w->IdKontrahentaZam = m_lookups.IdKontrahenta;
    w->DomyslnyMagazyn = m_lookups.IdMagazynuDomyslnego;
    // The checked ids joined by commas, for example "2,5", or empty when none is checked.
    w->SumujMagazyny = m_warehouseChecks->CheckedText();
}

void TfConfigMain::updateEnabled()
{
    // A disabled box keeps its state, and it is saved as it is.
    cxChckBxSetAvailability->setEnabled(cxSpnEdtSyncStock->value() > 0);
    const bool productData = cxSpnEdtSyncInventData->value() > 0;
    for (QCheckBox *c :
         {cxChckBxInventDataName, cxChckBxInventDataCode, cxChckBxInventDataDescription, cxChckBxInventDataProducer})
        c->setEnabled(productData);
}

int TfConfigMain::shownWarehouse() const
{
    // The warehouse chosen in the combo, as posted to m_lookups, which may not be saved yet.
    return m_lookups.IdMagazynuDomyslnego;
}

void TfConfigMain::showServiceName()
{
    const TWFMAGConfig *w = m_dm->AppConfig()->WFMAGConfigTmp();
    QString name;
    QSqlQuery q(m_dm->MSConn());
    // An empty index skips the query, and the field shows empty. The lookup uses the working
    // copy's default warehouse.
    if (!w->IndeksKatUslTransp.isEmpty()
        && SqlRun::Open(q, QString::fromUtf8(kServiceNameSql),
                        {{QStringLiteral(":IndeksKat"), w->IndeksKatUslTransp}, {QStringLiteral(":IdMag"), w->DomyslnyMagazyn}})
        && q.next())
        name = q.value(0).toString().trimmed();
    // Empty when no index is set, when the query fails, or when no service matches.
    albeUslKosztTransp->setText(name);
}

// Opens the shop database with the working copy's settings just for this lookup.
void TfConfigMain::showStatusNames()
{
    QString error;
    QSqlDatabase &shop = m_dm->myConn();
    // Opened on the shared shop connection. On failure every field shows kNoShopConnection.
    if (!m_dm->AppConfig()->mySQLConfigTmp()->OpenConnection(shop, &error)) {
        showStatusNames(nullptr);
        return;
    }
    showStatusNames(&shop);
    // The shared connection is closed after reading, so this call does not leave it open.
    shop.close();
}

// A null shop means no connection, and every field then gets kNoShopConnection.
void TfConfigMain::showStatusNames(QSqlDatabase *shop)
{
    const TWFMAGConfig *w = m_dm->AppConfig()->WFMAGConfigTmp();
    const QList<QPair<TLblButtonEdit *, int>> fields = {
        {albeSOTEStatusPoPrzepisaniuDoMag, w->IDStatusSOTEPoPrzepisaniu},
        {albeSOTEStatusDlaMagC, w->IDStatusSOTEWFMagC},
        {albeSOTEStatusDlaMagZ, w->IDStatusSOTEWFMagZ},
        {albeSOTEStatusDlaMagA, w->IDStatusSOTEWFMagA},
        {albeSOTEStatusDlaMagY, w->IDStatusSOTEWFMagY},
    };
    for (const auto &f : fields) {
        // Starts as the no-connection text. With a connection it is cleared, so an id with no row,
        // such as -1 for none, shows an empty field.
        QString name = QString::fromUtf8(kNoShopConnection);
        if (shop) {
            name.clear();
            QSqlQuery q(*shop);
            // A failed prepare or exec leaves the field empty.
            if (q.prepare(QString::fromUtf8(kStatusNameSql))) {
                q.bindValue(QStringLiteral(":id"), f.second);
                if (q.exec() && q.next())
                    name = q.value(0).toString();
            }
        }
        f.first->setText(name);
        // A text longer than the field is read from its start.
        f.first->setCursorPosition(0);
        f.first->setToolTip(name);
    }
}

// Returns false, with the error shown, when a check fails or the database refuses; the stored
// settings then keep their old values.
bool TfConfigMain::cxBtnSaveClick()
{
    // The working copy first takes what is on screen.
    StoreControlsToSettings();
    TAppConfig *config = m_dm->AppConfig();
    // A value the settings text cannot hold is refused before anything changes.
    QString error;
    QList<int> warehouses;
    // The checks run in order and stop at the first failure, whose message is shown.
    // ParseWarehouseList rejects a check-list text it cannot read.
    if (!config->mySQLConfigTmp()->CheckTextValues(&error) || !config->SOTEConfigTmp()->CheckTextValues(&error)
        || !config->WFMAGConfigTmp()->CheckTextValues(&error)
        || !TWFMAGConfig::ParseWarehouseList(config->WFMAGConfigTmp()->SumujMagazyny, warehouses, error)) {
        TUI::ShowMessageBox(this, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk,
                            QStringLiteral("Konfiguracja"));
        return false;
    }
    // Kept to be put back when the database refuses the row, so that the
    // stored copy goes on saying what the database holds.
    const TmySQLConfig my = *config->mySQLConfigDB();
    const TSOTEConfig sote = *config->SOTEConfigDB();
    const TWFMAGConfig w = *config->WFMAGConfigDB();
    // The working copy replaces the stored settings, which Save then writes.
    config->CopyFromTmp();
    if (!config->Save(&error)) {
        // The stored copy goes back to its values from before CopyFromTmp. The working copy keeps
        // the edits, so the operator can try again.
        config->mySQLConfigDB()->Assign(my);
        config->SOTEConfigDB()->Assign(sote);
        config->WFMAGConfigDB()->Assign(w);
        TUI::ShowMessageBox(this, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        return false;
    }
    m_dm->WriteLog(QStringLiteral("Konfigurator: zapisano ustawienia firmy %1.").arg(config->CurrentFirmId()));
    return true;
}

bool TfConfigMain::SaveButtonClick()
{
    // Refused while busy; a failed save has already shown its error.
    if (m_busy || !cxBtnSaveClick())
        return false;
    TUI::ShowMessageBox(this, QStringLiteral("Ustawienia zostały zapisane."), MessageBoxStyle::InformationOk,
                        QStringLiteral("Konfiguracja"));
    // Checks the structures of the shop database just saved, unless it is the one already checked.
    CheckShopStructures(*m_dm->AppConfig()->mySQLConfigDB());
    return true;
}

// Returns true when nothing needed checking or the check passed. Returns false when the database
// cannot be opened, the check fails, or the window is gone.
bool TfConfigMain::CheckShopStructures(const TmySQLConfig &shop)
{
    const QString key = shopConnectionKey(shop);
    // Busy, or the same server, port, database and user as the last check: nothing to do, and it
    // counts as success.
    if (m_busy || key == m_shopStructuresCheckedFor)
        return true;
    // Opened anew: the connection may still be the one of an earlier test.
    QSqlDatabase &connection = m_dm->myConn();
    connection.close();
    QString error;
    if (!shop.OpenConnection(connection, &error)) {
        // Only logged: no message box is shown for this failure.
        m_dm->WriteLog(QStringLiteral("Konfigurator: nie sprawdzono struktur bazy sklepu, brak połączenia: ") + error);
        return false;
    }
    // Recorded before the check runs, so a failed check is not repeated for this key until the
    // connection settings change.
    m_shopStructuresCheckedFor = key;
    m_busy = true;
    // The check can show dialogs with the event loop running. QPointer tells whether the window
    // was destroyed meanwhile, and if so no member is touched.
    QPointer<TfConfigMain> self(this);
    const bool ok = StartupSteps::CheckShopStructures(this, m_dm);
    if (!self)
        return false;
    m_busy = false;
    // The required version is printed with three decimals.
    m_dm->WriteLog(
        ok ? QStringLiteral("Konfigurator: struktury bazy sklepu w wersji %1.").arg(kSoteRequiredMySQLStructVersion, 0, 'f', 3)
           : QStringLiteral("Konfigurator: struktury bazy sklepu nie zostały uaktualnione."));
    return ok;
}

// Decides whether the window may close: unchanged settings close at once; otherwise Yes saves, No
// discards and Cancel stays.
bool TfConfigMain::FormCloseQuery()
{
    // No close while a test, pick or check is running.
    if (m_busy)
        return false;
    // Stores first, so IsModified sees the edit that still has focus.
    StoreControlsToSettings();
    if (!m_dm->AppConfig()->IsModified())
        return true;
    switch (TUI::ShowMessageBox(this, QStringLiteral("Konfiguracja została zmieniona.\r\nZapisać zmiany?"),
                                MessageBoxStyle::QuestionYesNoCancelDefaultCancel, QStringLiteral("Uwaga"))) {
    case MessageBoxAnswer::Yes: // a save that fails keeps the window open
        return cxBtnSaveClick();
    case MessageBoxAnswer::No: return true;
    default: // Cancel
        return false;
    }
}

void TfConfigMain::closeEvent(QCloseEvent *event)
{
    // A close requested while the question is up (a second click) waits for its answer.
    if (m_closing) {
        event->ignore();
        return;
    }
    // The question box runs an event loop, and a second close request would re-enter here while it
    // is up.
    m_closing = true;
    const bool mayClose = FormCloseQuery();
    m_closing = false;
    if (!mayClose) {
        event->ignore();
        return;
    }
    // Placement is saved only for a close that goes ahead.
    FormPlacement::Save(this, QLatin1String(kFormName));
    event->accept();
}

bool TfConfigMain::eventFilter(QObject *watched, QEvent *event)
{
    // Any watched widget losing focus stores every control, except while the controls are being
    // filled.
    if (event->type() == QEvent::FocusOut && !m_loading)
        StoreControlsToSettings();
    if (cxChckLstSumujMagazyny && watched == cxChckLstSumujMagazyny->viewport() && event->type() == QEvent::Resize) {
        // Example: a viewport 300 wide gives cells 148 wide. Below 124 wide the 60 minimum
        // applies. The height is one text line plus 8.
        const int width = static_cast<QResizeEvent *>(event)->size().width();
        cxChckLstSumujMagazyny->setGridSize(
            QSize(std::max(60, width / 2 - 2), cxChckLstSumujMagazyny->fontMetrics().height() + 8));
    }
    // Events are passed on, not consumed, so the widgets still handle focus and resize themselves.
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------ tests

bool TfConfigMain::cxBtnmyTestClick()
{
    // Refused while another test or picker is running.
    if (m_busy)
        return false;
    // The test uses the values on screen, not only those already stored.
    StoreControlsToSettings();
    const TmySQLConfig *my = m_dm->AppConfig()->mySQLConfigTmp();
    // A server that takes the connection and never answers ends the test
    // within the shop connection's time-outs instead of holding the window.
    QString error;
    bool connected = false;
    {
        // Busy while the server is awaited; clicks meanwhile are dropped.
        m_busy = true;
        const TBusyWait busy;
        // Connects the shared shop connection with the working copy's values.
        connected = m_dm->ConnectShopDatabase(my->Server, my->Port, my->DBCodding, my->Pass, my->User, my->DBName, &error);
        m_busy = false;
    }
    // The connection stays as the test left it (open after a success).
    if (!connected) {
        TUI::ShowMessageBox(this, error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        return false;
    }
    // The status fields show the names from the database that now answers.
    showStatusNames(&m_dm->myConn());
    TUI::ShowMessageBox(this, QStringLiteral("Test konfiguracji mySQLa przebiegł pomyślnie."), MessageBoxStyle::InformationOk,
                        QStringLiteral("Test: mySQL"));
    // A database just reached may lack the integrator's tables.
    CheckShopStructures(*my);
    return true;
}

bool TfConfigMain::cxBtnSoteTestClick()
{
    if (m_busy)
        return false;
    StoreControlsToSettings();
    // Held through the sign-in and the panel test, and cleared before the result box is shown.
    m_busy = true;
    QPointer<TfConfigMain> self(this);
    QString message;
    // A failed sign-in is shown by the web API, in a box of the main window.
    TMessageBoxes boxes;
    // The sign-in waits for the shop with the event loop running: clicks meanwhile find the window busy.
    const TSOTEConfig *webApi = m_dm->AppConfig()->SOTEConfigTmp();
    message = SoteTestWebAPILogin(m_dm->AppConfig()->GetAdmHostURL(false, true), webApi->WebAPILogin, webApi->WebAPIPasswd,
                                  &boxes, m_dm->MSConn(), m_dm->myConn());
    // An empty message means the sign-in succeeded.
    const bool signedIn = message.isEmpty();
    // The window may have been destroyed while the sign-in waited; if so, no member is touched.
    if (!self)
        return false;
    bool panel = false;
#ifdef OLNK5_HAVE_BROWSER
    // The panel is tested only after a good sign-in, and only when the admin pages object exists.
    if (signedIn && SoteAdminPages) {
        const TSOTEConfig *sote = m_dm->AppConfig()->SOTEConfigTmp();
        panel = SoteAdminPages->TestPanel(this, m_dm->AppConfig()->GetAdmHostURL(false, true), sote->PnlLogin, sote->PnlPasswd);
        if (!self)
            return false;
    }
#endif
    m_busy = false;
    confirmWebApiTest(signedIn, panel);
    // True only when both sign-in and panel passed; where the panel is not tested, panel stays
    // false.
    return signedIn && panel;
}

void TfConfigMain::confirmWebApiTest(bool signedIn, bool panel)
{
    // A failed sign-in has shown its own message.
    if (!signedIn)
        return;
    // Chooses among three boxes: sign-in only when the panel could not be tested, full success, or
    // sign-in with a failed panel.
    bool panelTested = false;
#ifdef OLNK5_HAVE_BROWSER
    panelTested = SoteAdminPages != nullptr;
#endif
    if (!panelTested)
        TUI::ShowMessageBox(this, QStringLiteral("Logowanie do WebAPI przebiegło pomyślnie."), MessageBoxStyle::InformationOk,
                            QStringLiteral("Test: WebAPI"));
    else if (panel)
        TUI::ShowMessageBox(this, QStringLiteral("Test WebAPI i panelu administracyjnego przebiegł pomyślnie."),
                            MessageBoxStyle::InformationOk, QStringLiteral("Test: WebAPI"));
    else
        TUI::ShowMessageBox(this,
                            QStringLiteral("Logowanie do WebAPI przebiegło pomyślnie.\r\n"
                                           "Logowanie do panelu administracyjnego nie powiodło się: sprawdź login i hasło "
                                           "panelu oraz stronę w oknie przeglądarki."),
                            MessageBoxStyle::WarningOk, QStringLiteral("Test: WebAPI"));
}

// ------------------------------------------------------------ pickers

void TfConfigMain::pickStatus(TLblButtonEdit *field, int &setting, const QString &title)
{
    if (m_busy)
        return;
    // Stored first, so the working copy holds the connection values on screen before it opens the
    // shop database.
    StoreControlsToSettings();
    QSqlDatabase &shop = m_dm->myConn();
    TMessageBoxes boxes(this);
    // A failed open is reported through boxes, owned by this window, and nothing is picked.
    if (!m_dm->AppConfig()->mySQLConfigTmp()->OpenConnection(shop, nullptr, &boxes))
        return;
    m_busy = true;
    {
        TfmySQLItemList picker(this, shop, setting, title, QString::fromUtf8(kStatusListSql));
        // Only an accepted dialog with a valid focused id changes the setting and the field;
        // cancel leaves both as they were.
        if (picker.exec() == QDialog::Accepted && picker.FocusedId().isValid()) {
            setting = picker.FocusedId().toInt();
            field->setText(picker.FocusedName());
        }
    }
    // Closed after the picker, whether it was accepted or not.
    shop.close();
    m_busy = false;
}

void TfConfigMain::ClearPickedValue(TLblButtonEdit *field)
{
    if (m_busy)
        return;
    StoreControlsToSettings();
    TWFMAGConfig *w = m_dm->AppConfig()->WFMAGConfigTmp();
    // None: no service (empty index), no status (-1).
    if (field == albeUslKosztTransp)
        w->IndeksKatUslTransp.clear();
    else if (field == albeSOTEStatusPoPrzepisaniuDoMag)
        w->IDStatusSOTEPoPrzepisaniu = -1;
    else if (field == albeSOTEStatusDlaMagC)
        w->IDStatusSOTEWFMagC = -1;
    else if (field == albeSOTEStatusDlaMagZ)
        w->IDStatusSOTEWFMagZ = -1;
    else if (field == albeSOTEStatusDlaMagA)
        w->IDStatusSOTEWFMagA = -1;
    else if (field == albeSOTEStatusDlaMagY)
        w->IDStatusSOTEWFMagY = -1;
    else
        return;
    // The text is cleared only for a known field; an unknown one has already returned above.
    field->clear();
}

void TfConfigMain::albeSOTEStatusPoPrzepisaniuDoMagPropertiesButtonClick()
{
    // Passes a reference into the working copy, so pickStatus writes the chosen id straight there.
    pickStatus(albeSOTEStatusPoPrzepisaniuDoMag, m_dm->AppConfig()->WFMAGConfigTmp()->IDStatusSOTEPoPrzepisaniu,
               QStringLiteral("Wybierz status dla zmówienia przepisanego do WF-Maga"));
}

void TfConfigMain::albeSOTEStatusDlaMagCPropertiesButtonClick()
{
    pickStatus(albeSOTEStatusDlaMagC, m_dm->AppConfig()->WFMAGConfigTmp()->IDStatusSOTEWFMagC,
               QStringLiteral("Wybierz status dla zmówienia, które w WF-Magu ma status C"));
}

void TfConfigMain::albeSOTEStatusDlaMagZPropertiesButtonClick()
{
    pickStatus(albeSOTEStatusDlaMagZ, m_dm->AppConfig()->WFMAGConfigTmp()->IDStatusSOTEWFMagZ,
               QStringLiteral("Wybierz status dla zmówienia, które w WF-Magu ma status Z"));
}

void TfConfigMain::albeSOTEStatusDlaMagAPropertiesButtonClick()
{
    pickStatus(albeSOTEStatusDlaMagA, m_dm->AppConfig()->WFMAGConfigTmp()->IDStatusSOTEWFMagA,
               QStringLiteral("Wybierz status dla zmówienia, które w WF-Magu ma status A"));
}

void TfConfigMain::albeSOTEStatusDlaMagYPropertiesButtonClick()
{
    pickStatus(albeSOTEStatusDlaMagY, m_dm->AppConfig()->WFMAGConfigTmp()->IDStatusSOTEWFMagY,
               QStringLiteral("Wybierz status dla zmówienia, które w WF-Magu ma status Y"));
}

void TfConfigMain::albeUslKosztTranspPropertiesButtonClick()
{
    if (m_busy)
        return;
    StoreControlsToSettings();
    // Busy while the modal picker runs.
    m_busy = true;
    {
        // Services only, from the category tree of the warehouse chosen here.
        TfGetInvent picker(this, m_dm, "and a.rodzaj='Usługa'", shownWarehouse());
        picker.setWindowTitle(QStringLiteral("Wybierz usługę dla kosztów transportu"));
        // 0 means no node was found, and then no position is set.
        if (const int node = ServiceCategoryTreeId())
            picker.LocateCategoryTreeId(node);
        picker.SetMultiSelect(false);
        // Accepted with exactly one item selected: its catalogue index goes to the working copy
        // and its name to the field.
        if (picker.exec() == QDialog::Accepted && picker.SelectedCount() == 1) {
            m_dm->AppConfig()->WFMAGConfigTmp()->IndeksKatUslTransp = picker.FocusedIndeksKatalogowy();
            albeUslKosztTransp->setText(picker.FocusedNazwa());
        }
    }
    m_busy = false;
}

// Finds the category tree node at which the service picker opens.
int TfConfigMain::ServiceCategoryTreeId() const
{
    const QString index = m_dm->AppConfig()->WFMAGConfigTmp()->IndeksKatUslTransp;
    const SqlParams warehouse = {{QStringLiteral(":IdMag"), shownWarehouse()}};
    QSqlQuery q(m_dm->MSConn());
    // First choice: the node of the service already chosen, in the warehouse on screen.
    if (!index.isEmpty()
        && SqlRun::Open(q, QString::fromUtf8(kServiceNodeSql), warehouse + SqlParams{{QStringLiteral(":IndeksKat"), index}})
        && q.next())
        return q.value(0).toInt();
    QSqlQuery first(m_dm->MSConn());
    // Otherwise the node of the warehouse's first service by name; 0 when it has none or the query
    // fails.
    if (SqlRun::Open(first, QString::fromUtf8(kFirstServiceNodeSql), warehouse) && first.next())
        return first.value(0).toInt();
    return 0;
}

void TfConfigMain::cxBtnAboutClick()
{
    TfAbout about(this);
    about.exec();
}

void TfConfigMain::cxBtnIsNewerVerClick()
{
#ifdef OLNK5_HAVE_BROWSER
    // With the embedded browser the version page opens in a modal window; otherwise the system
    // browser shows it.
    TfCheckAppVersion window(this, TfCheckAppVersion::PageAddress(m_dm->VersionCheckURL()));
    window.exec();
#else
    SystemBrowser::ShowVersionPage(this, m_dm->VersionCheckURL());
#endif
}
