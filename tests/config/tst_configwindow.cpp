// The configurator's settings window over both stand-ins: every binding from
// the control through the working copy and the stored text back into a fresh
// window, the enabling rules, the warehouse list, saving and the close
// question, the connection tests and the pickers.

#include "app/config/TfConfigMain.h"
#include "app/config/TWarehouseCheckModel.h"
#include "core/shop/ShopStructVersion.h"
#include "tests/client-startup/DialogDriver.h"
#include "tests/config/ConfigStandIns.h"
#include "tests/support/MessageBoxWatcher.h"
#include "tests/support/TestMariaDb.h"
#include "ui/common/TLblButtonEdit.h"
#include "ui/common/TLblComboBox.h"
#include "ui/common/TLblDBLookupComboBox.h"
#include "ui/common/TLblSpinEdit.h"
#include "ui/common/TLblTextEdit.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/TfGetInvent.h"
#include "ui/dialogs/TfmySQLItemList.h"
#include "ui/dialogs/TQueryRowsModel.h"

#ifdef OLNK5_TEST_BROWSER
#include "ui/browser/EmbeddedBrowser.h"
#include "ui/browser/TfIEBrowser.h"
#include "ui/browser/TSoteWWW.h"
#endif

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTableView>
#include <QTcpServer>
#include <QToolButton>
#include <QTreeView>

#include <climits>

namespace {

// A control of the window and the setting it edits, with a value to put in.
struct Binding {
    // Object name of the control, found by findChild on the window.
    const char *control;
    // The setting's name as it appears before "=" in the stored text.
    const char *key;
    QVariant value; // text, int (spin, lookup key) or bool (check box)
};

// Puts b.value into the control found by type. Lookups are tried first and set by key through
// SetKeyValue; plain combo boxes are set by their shown text, and text that is not listed gives
// findText -1 and so no selection. A widget of none of these types is left unchanged.
void setControl(TfConfigMain &w, const Binding &b)
{
    QWidget *c = w.findChild<QWidget *>(QLatin1String(b.control));
    // QVERIFY2 returns only from this function, so callers check currentTestFailed after each
    // call.
    QVERIFY2(c, b.control);
    if (auto *lookup = qobject_cast<TLblDBLookupComboBox *>(c))
        QVERIFY2(lookup->SetKeyValue(b.value), b.control);
    else if (auto *combo = qobject_cast<QComboBox *>(c))
        combo->setCurrentIndex(combo->findText(b.value.toString()));
    else if (auto *spin = qobject_cast<QSpinBox *>(c))
        spin->setValue(b.value.toInt());
    else if (auto *check = qobject_cast<QCheckBox *>(c))
        check->setChecked(b.value.toBool());
    else if (auto *edit = qobject_cast<QLineEdit *>(c))
        edit->setText(b.value.toString());
}

// Reads the control back in the same type order setControl uses. A lookup's key is returned as an
// int so it compares equal to the int in the binding. An unknown widget gives an invalid QVariant,
// which matches no binding value.
QVariant controlValue(TfConfigMain &w, const Binding &b)
{
    QWidget *c = w.findChild<QWidget *>(QLatin1String(b.control));
    if (auto *lookup = qobject_cast<TLblDBLookupComboBox *>(c))
        return lookup->KeyValue().toInt();
    if (auto *combo = qobject_cast<QComboBox *>(c))
        return combo->currentText();
    if (auto *spin = qobject_cast<QSpinBox *>(c))
        return spin->value();
    if (auto *check = qobject_cast<QCheckBox *>(c))
        return check->isChecked();
    if (auto *edit = qobject_cast<QLineEdit *>(c))
        return edit->text();
    return QVariant();
}

// Turns a binding value into its stored form: booleans become "1" or "0", and everything else uses
// toString, so -7 gives "-7" and INT_MAX gives "2147483647".
QString textOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

} // namespace

class TestConfigWindow : public QObject
{
    Q_OBJECT

    ConfigStandIns m_s;
    std::unique_ptr<TUI> m_ui;

    std::unique_ptr<TDM> loadedDM(int firm = 1)
    {
        auto dm = m_s.connectedDM(firm);
        if (dm)
            dm->AppConfig()->Load();
        return dm;
    }

    // Removes every firm's settings row and writes firm 1's again, so each test starts from one
    // known row. edit, when given, is passed on to configureFirm to change firm 1's values.
    void freshFirm(const std::function<void(TAppConfig &)> &edit = {})
    {
        m_s.wfmagSql(QStringLiteral("delete from dbo.OLNK5_tFirmaUstawienia"));
        m_s.configureFirm(1, edit);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_s.start(QStringLiteral("configwindow"), &error), qPrintable(error));
        m_s.ensureWfmagUpgraded();
        m_s.ensureShopUpgraded();
        // The UI singleton is needed by the windows and dialogs every test opens.
        m_ui = std::make_unique<TUI>();
    }

    void modelsPassTheTester()
    {
        freshFirm();
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        // The three testers watch the models for the rest of the test and fail it through QtTest
        // as soon as a model breaks the item-model rules, including during the change below.
        QAbstractItemModelTester t1(w.WarehouseCheckModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t2(w.PriceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester t3(w.ContractorModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        w.WarehouseCheckModel()->SetCheckedText(QStringLiteral("1,2"));
        // The checked text follows list order: "1,2" when the row for id 1 comes first, otherwise
        // "2,1".
        QCOMPARE(w.WarehouseCheckModel()->CheckedText(), w.WarehouseCheckModel()->Id(0) == 1 ? "1,2" : "2,1");
    }

    // Every control: set it, let the working copy take it, save, load the
    // row in a fresh settings record and a fresh window.
    void everyBindingRoundTrips()
    {
        freshFirm();
        // Values include Polish letters, "=", ":" and "@" inside passwords, a negative interval
        // and INT_MAX, to show they are stored and read back unchanged. The key check below
        // expects, for example, "mySQLConfig_Pass=Zażółć=gęślą jaźń\r\n" verbatim.
        const QList<Binding> bindings = {
            {"cxTxtMyServer", "mySQLConfig_Server", QStringLiteral("sklep.example.pl")},
            {"cxTxtMyUser", "mySQLConfig_User", QStringLiteral("użytkownik_źdźbło")},
            {"cxTxtMyDBName", "mySQLConfig_DBName", QStringLiteral("baza_sklepu")},
            {"cxCmbBxMyCodding", "mySQLConfig_DBCodding", QStringLiteral("latin2")},
            {"cxTxtMyPass", "mySQLConfig_Pass", QStringLiteral("Zażółć=gęślą jaźń")},
            {"cxSpnEdtMyPort", "mySQLConfig_Port", 3307},
            {"cxTxtShopURL", "SOTE_ShopURL", QStringLiteral("https://sklep.example.pl/łódź")},
            {"cxCmbBxAdmProtocol", "SOTE_AdmHostProtocol", QStringLiteral("https://")},
            {"cxTxtAdmUser", "SOTE_AdmHostUser", QStringLiteral("www")},
            {"cxTxtAdmPasswd", "SOTE_AdmHostPasswd", QStringLiteral("hasło:@")},
            {"cxTxtAdmAddress", "SOTE_AdmHostAdddress", QStringLiteral("sklep.example.pl/backend.php")},
            {"cxTxtPnlLogin", "SOTE_PnlLogin", QStringLiteral("Łucja")},
            {"cxTxtPnlPasswd", "SOTE_PnlPasswd", QStringLiteral("ąę")},
            {"cxTxtWebAPILogin", "SOTE_WebAPILogin", QStringLiteral("api")},
            {"cxTxtWebAPIPasswd", "SOTE_WebAPIPasswd", QStringLiteral("Świerszcz")},
            {"cxLkpCenaDetaliczna", "WFMAG_CenaDetalicza", 2},
            {"cxLkpCenaHurtowaA", "WFMAG_CenaHurtowaA", 3},
            {"cxLkpCenaHurtowaB", "WFMAG_CenaHurtowaB", 1},
            {"cxLkpCenaHurtowaC", "WFMAG_CenaHurtowaC", 2},
            {"cxLkpMagazyn", "WFMAG_DomyslnyMagazyn", 2},
            {"cxSpnEdtSyncStock", "WFMAG_SyncTimeStock", 5},
            {"cxSpnEdtSyncOrder", "WFMAG_SyncTimeOrder", -7},
            {"cxSpnEdtSyncPrice", "WFMAG_SyncTimePrice", INT_MAX},
            {"cxSpnEdtSyncInventData", "WFMAG_SyncTimeInventData", 60},
            {"cxChckBxSetAvailability", "WFMAG_SyncStockSetAvailability", true},
            {"cxChckBxInventDataName", "WFMAG_bSyncInventDataName", true},
            {"cxChckBxInventDataCode", "WFMAG_bSyncInventDataCode", false},
            {"cxChckBxInventDataDescription", "WFMAG_bSyncInventDataDescription", true},
            {"cxChckBxInventDataProducer", "WFMAG_bSyncInventDataProducer", true},
            {"cxSpnEdtHistoryDays", "WFMAG_HistoriaDni", 90},
        };
        // The contractor is handled apart from the list because its id is only known from the
        // model's rows.
        int contractor = 0;
        {
            auto dm = loadedDM();
            TfConfigMain w(dm.get());
            w.show();
            for (const Binding &b : bindings) {
                setControl(w, b);
                // A failed check inside setControl returns only from setControl, so the test stops
                // here.
                if (QTest::currentTestFailed())
                    return;
            }
            // The contractor: the last of the list (by name).
            TQueryRowsModel *contractors = w.ContractorModel();
            // At least two rows, so the last row is a real choice rather than the only one.
            QVERIFY(contractors->rowCount() > 1);
            contractor = contractors->Value(contractors->rowCount() - 1, QStringLiteral("ID_KONTRAHENTA")).toInt();
            QVERIFY(w.cxLkpKontrahent->SetKeyValue(contractor));
            // The lookup's key reaches the window's Lookups() at once, without a focus change or a
            // save.
            QCOMPARE(w.Lookups().IdKontrahenta, contractor);
            // Leaving an edit puts its value into the working copy.
            QCOMPARE(dm->AppConfig()->mySQLConfigTmp()->Server, m_s.server.host);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(w.cxTxtMyServer, &out);
            QCOMPARE(dm->AppConfig()->mySQLConfigTmp()->Server, QStringLiteral("sklep.example.pl"));
            // A successful save clears the modified flag on the same DM.
            QVERIFY(w.cxBtnSaveClick());
            QVERIFY(!dm->AppConfig()->IsModified());
        }
        const QString stored = m_s.storedText(1);
        // Every binding must appear as a whole line, key=value ending in CRLF, with booleans
        // written as 1 or 0 by textOf.
        for (const Binding &b : bindings)
            QVERIFY2(stored.contains(QLatin1String(b.key) + QLatin1Char('=') + textOf(b.value) + QStringLiteral("\r\n")), b.key);
        QVERIFY(stored.contains(QStringLiteral("WFMAG_IdKontrahentaZam=%1\r\n").arg(contractor)));
        auto dm = loadedDM();
        // What the client loads is what was saved, to the character.
        QCOMPARE(dm->AppConfig()->SettingsText(), stored);
        TfConfigMain w(dm.get());
        // A fresh window over a freshly loaded DM must show every value again: ints from spin
        // boxes and lookups, strings from combo boxes and edits, and booleans from check boxes.
        for (const Binding &b : bindings)
            QVERIFY2(controlValue(w, b) == b.value, b.control);
        QCOMPARE(w.cxLkpKontrahent->KeyValue().toInt(), contractor);
        // Opening the window and filling its controls must not mark the settings as modified.
        QVERIFY(!dm->AppConfig()->IsModified());
    }

    void spinRanges_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        // The port covers 0 to 65535; the four sync intervals allow the whole int range; the
        // history lies between 1 and 3650 days.
        QTest::newRow("port") << "cxSpnEdtMyPort" << 0 << 65535;
        for (const char *c : {"cxSpnEdtSyncStock", "cxSpnEdtSyncOrder", "cxSpnEdtSyncPrice", "cxSpnEdtSyncInventData"})
            QTest::newRow(c) << c << INT_MIN << INT_MAX;
        QTest::newRow("history days") << "cxSpnEdtHistoryDays" << 1 << 3650;
    }
    void spinRanges()
    {
        QFETCH(QString, control);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        freshFirm();
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        // The control name comes from the data row as a QString; a missing or differently typed
        // control fails the QVERIFY.
        auto *spin = w.findChild<TLblSpinEdit *>(control);
        QVERIFY(spin);
        QCOMPARE(spin->minimum(), minimum);
        QCOMPARE(spin->maximum(), maximum);
    }

    // Switching an interval off greys its boxes without clearing them; they are saved as they are.
    void enableRules()
    {
        // Stock interval 0 and inventory interval 10, with every box ticked, so the window opens
        // with availability greyed and the product boxes enabled.
        freshFirm([](TAppConfig &c) {
            TWFMAGConfig *w = c.WFMAGConfigDB();
            w->SyncTimeStock = 0;
            w->SyncTimeInventData = 10;
            w->SyncStockSetAvailability = true;
            w->bSyncInventDataName = w->bSyncInventDataCode = w->bSyncInventDataDescription = w->bSyncInventDataProducer = true;
        });
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        const QList<QCheckBox *> product = {w.cxChckBxInventDataName, w.cxChckBxInventDataCode, w.cxChckBxInventDataDescription,
                                            w.cxChckBxInventDataProducer};
        // A zero stock interval greys availability, but its tick stays.
        QVERIFY(!w.cxChckBxSetAvailability->isEnabled());
        QVERIFY(w.cxChckBxSetAvailability->isChecked());
        for (QCheckBox *c : product)
            QVERIFY(c->isEnabled());
        // Turning the intervals round: inventory 0 greys the four product boxes, and stock 1
        // enables availability.
        w.cxSpnEdtSyncInventData->setValue(0);
        w.cxSpnEdtSyncStock->setValue(1);
        QVERIFY(w.cxChckBxSetAvailability->isEnabled());
        for (QCheckBox *c : product) {
            QVERIFY(!c->isEnabled());
            QVERIFY(c->isChecked());
        }
        // Greyed boxes are saved with their ticks, next to the zero interval.
        QVERIFY(w.cxBtnSaveClick());
        const QString stored = m_s.storedText(1);
        QVERIFY(stored.contains(QStringLiteral("WFMAG_SyncTimeInventData=0\r\n")));
        QVERIFY(stored.contains(QStringLiteral("WFMAG_bSyncInventDataProducer=1\r\n")));
    }

    // The ",id," rule: 3 is not found in 13; the text is rebuilt in list order.
    void warehouseList_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<int>>("checked");
        QTest::newRow("none") << "" << QList<int>{};
        // A stored "13" must not tick warehouse 1 or 3, and the stored order "13,1" does not
        // matter for which rows are ticked.
        QTest::newRow("13 alone") << "13" << QList<int>{13};
        QTest::newRow("1 and 13") << "13,1" << QList<int>{1, 13};
        // 3 is not in this firm's list, so nothing is ticked.
        QTest::newRow("an id of another firm") << "3" << QList<int>{};
        // The blank makes "2 " fail the match, so only 1 is ticked.
        QTest::newRow("blank after an id") << "2 ,1" << QList<int>{1};
    }
    void warehouseList()
    {
        QFETCH(QString, stored);
        QFETCH(QList<int>, checked);
        // Adds warehouse 13 for firm 1 only when it is missing, so the list holds the three rows
        // counted below.
        m_s.wfmagSql(QStringLiteral("if not exists (select 1 from dbo.MAGAZYN where ID_MAGAZYNU = 13) "
                                    "insert into dbo.MAGAZYN (ID_MAGAZYNU, ID_FIRMY, SYMBOL, NAZWA, OPIS) "
                                    "values (13, 1, 'M13', 'Magazyn 13', '')"));
        // The record gets the text without blanks, for example "2,1" for "2 ,1". The raw update
        // then swaps in the text as given, because the record would not store the blank itself.
        freshFirm([&](TAppConfig &c) { c.WFMAGConfigDB()->SumujMagazyny = stored.simplified().remove(' '); });
        // Stored as given (the record refuses blanks only where they are not allowed).
        m_s.wfmagSql(
            QStringLiteral("update dbo.OLNK5_tFirmaUstawienia set USTAWIENIA = replace(cast(USTAWIENIA as nvarchar(max)), "
                           "N'WFMAG_SumujMagazyny=%1', N'WFMAG_SumujMagazyny=%2')")
                .arg(stored.simplified().remove(' '), stored));
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        TWarehouseCheckModel *m = w.WarehouseCheckModel();
        QCOMPARE(m->rowCount(), 3);
        QStringList expected;
        // Ticks must match the data row, and the expected text is built in list order rather than
        // stored order.
        for (int r = 0; r < m->rowCount(); ++r) {
            QCOMPARE(m->IsChecked(r), checked.contains(m->Id(r)));
            if (m->IsChecked(r))
                expected << QString::number(m->Id(r));
        }
        // Ticking in the list view changes the text.
        w.StoreControlsToSettings();
        QCOMPARE(dm->AppConfig()->WFMAGConfigTmp()->SumujMagazyny, expected.join(QLatin1Char(',')));
        const QModelIndex first = m->index(0);
        // Flips the first row through the model, as a click on its check box would.
        QVERIFY(m->setData(first, m->IsChecked(0) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
        w.StoreControlsToSettings();
        // The id of row 0 must be in the rebuilt text exactly when that row is now ticked; empty
        // parts are skipped so an empty text gives no ids.
        QCOMPARE(dm->AppConfig()
                     ->WFMAGConfigTmp()
                     ->SumujMagazyny.split(QLatin1Char(','), Qt::SkipEmptyParts)
                     .contains(QString::number(m->Id(0))),
                 m->IsChecked(0));

        // At the window's own size the names stand side by side, two to a
        // row, each within its half of the list.
        w.show();
        // The list lives on the second page, so the window is exposed and that page is selected
        // before its layout is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.cxPgCtrl->setCurrentIndex(1);
        QListView *list = w.cxChckLstSumujMagazyny;
        QTRY_VERIFY(list->isVisible());
        QCoreApplication::processEvents();
        // Each cell is half the viewport minus 2, but never less than 60. A 300-pixel viewport
        // gives 148; a 100-pixel one gives 60.
        QCOMPARE(list->gridSize().width(), std::max(60, list->viewport()->width() / 2 - 2));
        // Every cell stays inside the viewport's width, and no two cells overlap.
        for (int r = 0; r < m->rowCount(); ++r) {
            const QRect a = list->visualRect(m->index(r));
            QVERIFY(a.right() <= list->viewport()->width());
            for (int o = r + 1; o < m->rowCount(); ++o)
                QVERIFY(!a.intersects(list->visualRect(m->index(o))));
        }
    }

    // Only the retail price changed: it is stored, nothing else moves.
    void onlyRetailPriceChanged()
    {
        freshFirm();
        const QString before = m_s.storedText(1);
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        QVERIFY(w.cxLkpCenaDetaliczna->SetKeyValue(2));
        QVERIFY(w.cxBtnSaveClick());
        QString expected = before;
        // freshFirm's row holds retail price 1. Only that line changes, and the comparison of the
        // whole text shows that all other lines and their order stay the same.
        expected.replace(QStringLiteral("WFMAG_CenaDetalicza=1\r\n"), QStringLiteral("WFMAG_CenaDetalicza=2\r\n"));
        QCOMPARE(m_s.storedText(1), expected);
    }

    // A line break cannot be stored: the save is refused with the record's
    // message, and neither the database nor the stored copy changes.
    void lineBreakRefused()
    {
        freshFirm();
        const QString before = m_s.storedText(1);
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        // The text would add a second key line if it were stored as it is.
        w.cxTxtPnlLogin->setText(QStringLiteral("admin\r\nSOTE_PnlPasswd=x"));
        MessageBoxWatcher watcher;
        // The save is refused and one box reports it, with the record's message naming the key.
        QVERIFY(!w.cxBtnSaveClick());
        QCOMPARE(watcher.captions, QStringList(QStringLiteral("Konfiguracja")));
        QVERIFY2(watcher.texts.value(0).contains(QStringLiteral("SOTE_PnlLogin nie może zawierać znaku końca wiersza")),
                 qPrintable(watcher.texts.value(0)));
        QCOMPARE(m_s.storedText(1), before);
        // The stored copy of the DM keeps the value freshFirm wrote.
        QCOMPARE(dm->AppConfig()->SOTEConfigDB()->PnlLogin, QStringLiteral("admin"));
    }

    // The close question: Cancel stays, No closes without saving, Yes saves and closes.
    void closeQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Cancel") << "Cancel" << false << false;
        QTest::newRow("No") << "No" << true << false;
        QTest::newRow("Yes") << "Yes" << true << true;
    }
    void closeQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        freshFirm();
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        w.show();
        w.cxTxtShopURL->setText(QStringLiteral("http://nowy.example.pl"));
        // The watcher answers the next message box with the button named in the data row.
        MessageBoxWatcher watcher(answer);
        // The question is asked during close(), so the watcher already holds it when the checks
        // below run.
        w.close();
        QCOMPARE(watcher.captions, QStringList(QStringLiteral("Uwaga")));
        QCOMPARE(watcher.texts, QStringList(QStringLiteral("Konfiguracja została zmieniona.\nZapisać zmiany?")));
        // Only Cancel keeps the window visible.
        QCOMPARE(!w.isVisible(), closed);
        QCOMPARE(m_s.storedText(1).contains(QStringLiteral("SOTE_ShopURL=http://nowy.example.pl\r\n")), saved);
    }

    // After "Zapisz zmiany" with no further change, closing asks nothing.
    void closeAfterSaveAsksNothing()
    {
        freshFirm();
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        w.show();
        // Any change, saved at once, so the next close has nothing unsaved to ask about.
        w.cxSpnEdtSyncOrder->setValue(15);
        QVERIFY(w.cxBtnSaveClick());
        MessageBoxWatcher watcher;
        w.close();
        QVERIFY(watcher.captions.isEmpty());
        QVERIFY(!w.isVisible());
    }

    // The service and every status mapping can be set back to none: the
    // field's second button, stored as an empty index or -1; the other
    // values stay.
    void clearingAPickedValue_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        // A cleared service is stored as an empty index; a cleared status mapping as -1.
        QTest::newRow("transport service") << "albeUslKosztTransp"
                                           << "WFMAG_IndeksKatUslTransp=\r\n";
        QTest::newRow("after the copy") << "albeSOTEStatusPoPrzepisaniuDoMag"
                                        << "WFMAG_IDStatusSOTEPoPrzepisaniu=-1\r\n";
        QTest::newRow("status C") << "albeSOTEStatusDlaMagC"
                                  << "WFMAG_IDStatusSOTEWFMagC=-1\r\n";
        QTest::newRow("status Z") << "albeSOTEStatusDlaMagZ"
                                  << "WFMAG_IDStatusSOTEWFMagZ=-1\r\n";
        QTest::newRow("status A") << "albeSOTEStatusDlaMagA"
                                  << "WFMAG_IDStatusSOTEWFMagA=-1\r\n";
        QTest::newRow("status Y") << "albeSOTEStatusDlaMagY"
                                  << "WFMAG_IDStatusSOTEWFMagY=-1\r\n";
    }
    void clearingAPickedValue()
    {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        // The six lines as freshFirm stores them below; each one not cleared must still be there
        // after the save.
        const QStringList all = {"WFMAG_IndeksKatUslTransp=USL-TRANSPORT\r\n",
                                 "WFMAG_IDStatusSOTEPoPrzepisaniu=2\r\n",
                                 "WFMAG_IDStatusSOTEWFMagC=2\r\n",
                                 "WFMAG_IDStatusSOTEWFMagZ=2\r\n",
                                 "WFMAG_IDStatusSOTEWFMagA=2\r\n",
                                 "WFMAG_IDStatusSOTEWFMagY=2\r\n"};
        freshFirm([](TAppConfig &c) {
            TWFMAGConfig *w = c.WFMAGConfigDB();
            w->IndeksKatUslTransp = QStringLiteral("USL-TRANSPORT");
            // All five status mappings start at 2, so the sum check at the end can tell which one
            // was cleared.
            w->IDStatusSOTEPoPrzepisaniu = w->IDStatusSOTEWFMagC = w->IDStatusSOTEWFMagZ = w->IDStatusSOTEWFMagA =
                w->IDStatusSOTEWFMagY = 2;
        });
        auto dm = loadedDM();
        {
            TfConfigMain w(dm.get());
            w.show();
            auto *edit = w.findChild<TLblButtonEdit *>(field);
            QVERIFY(edit);
            // Button 0 opens the picker; button 1 is the clear button checked below.
            QCOMPARE(edit->ButtonCount(), 2);
            QToolButton *clear = edit->Button(1);
            QCOMPARE(clear->objectName(), QStringLiteral("ClearButton"));
            QVERIFY(!clear->icon().isNull());
            // Clearing empties the field, shows the placeholder instead and marks the settings as
            // modified.
            QTest::mouseClick(clear, Qt::LeftButton);
            QCOMPARE(edit->text(), QString());
            QCOMPARE(edit->placeholderText(), QStringLiteral("(brak)"));
            QVERIFY(dm->AppConfig()->IsModified());
            QVERIFY(w.cxBtnSaveClick());
        }
        const QString text = m_s.storedText(1);
        QVERIFY2(text.contains(stored), qPrintable(text));
        // Lines are matched by their key, the part before "=", so only the cleared key may differ.
        for (const QString &other : all)
            if (other.section(QLatin1Char('='), 0, 0) != stored.section(QLatin1Char('='), 0, 0))
                QVERIFY2(text.contains(other), qPrintable(other));
        // The client reads none.
        auto again = loadedDM();
        const TWFMAGConfig *w = again->AppConfig()->WFMAGConfigDB();
        // For a status row, four mappings stay at 2 and one becomes -1: 2+2+2+2-1 = 7, which is
        // 4*2-1. The service row clears only the index.
        if (field == QLatin1String("albeUslKosztTransp"))
            QVERIFY(w->IndeksKatUslTransp.isEmpty());
        else
            QCOMPARE(w->IDStatusSOTEWFMagC + w->IDStatusSOTEWFMagZ + w->IDStatusSOTEWFMagA + w->IDStatusSOTEWFMagY
                         + w->IDStatusSOTEPoPrzepisaniu,
                     4 * 2 - 1);
    }

    // "Zapisz zmiany" (and the first successful "Testuj") says what it did,
    // then checks the integrator's tables of the shop database: a database
    // without them is upgraded on Yes, left alone on No, and the same
    // connection is not asked about twice.
    void shopTablesCheckedAfterSaveOrTest_data()
    {
        QTest::addColumn<bool>("viaTest");
        QTest::addColumn<bool>("upgrade");
        // A test followed by No is not run; the No path is covered by the save.
        QTest::newRow("save, yes") << false << true;
        QTest::newRow("save, no") << false << false;
        QTest::newRow("test, yes") << true << true;
    }
    void shopTablesCheckedAfterSaveOrTest()
    {
        QFETCH(bool, viaTest);
        QFETCH(bool, upgrade);
        freshFirm();
        QString error;
        const QString fresh = TestMariaDb::createDatabase(QStringLiteral("cfgnew"), &error);
        QVERIFY2(!fresh.isEmpty(), qPrintable(error));
        // Opens its own named connection for each reading and returns -2 when it cannot open. The
        // QSqlDatabase handle goes out of scope before removeDatabase, as Qt requires before a
        // connection is removed.
        auto version = [&fresh] {
            double v = -2;
            {
                QSqlDatabase db = TestMariaDb::connection(QStringLiteral("cfg_version"), fresh);
                if (db.open())
                    v = GetMySQLStructVersion(db);
            }
            QSqlDatabase::removeDatabase(QStringLiteral("cfg_version"));
            return v;
        };
        QCOMPARE(version(), -1.0);
        auto dm = loadedDM();
        {
            TfConfigMain w(dm.get());
            w.show();
            // Only the database name points at the new database; the other connection settings
            // stay as freshFirm stored them.
            w.cxTxtMyDBName->setText(fresh);
            {
                DialogDriver d;
                // Two boxes in order: the confirmation of the test or the save, then the structure
                // question.
                d.box(); // the test's or the save's confirmation
                d.box(upgrade ? QStringLiteral("Yes") : QStringLiteral("No"));
                if (upgrade)
                    d.window(QStringLiteral("fSOTESQLStructUpdate"), [](QWidget *u) {
                        QTimer::singleShot(0, u, [u] {
                            u->findChild<QCheckBox *>(QStringLiteral("cxChckBxBackup"))->setChecked(true);
                            u->findChild<QPushButton *>(QStringLiteral("cxBtnExecute"))->click();
                            u->findChild<QPushButton *>(QStringLiteral("cxBtnCancel"))->click();
                        });
                    });
                QVERIFY(viaTest ? w.cxBtnmyTestClick() : w.SaveButtonClick());
                QCOMPARE(d.unexpected, QStringList());
                QCOMPARE(d.pending(), 0);
                // The first box is the test's or the save's; only the save's text is checked.
                QCOMPARE(d.captions.first(), viaTest ? QStringLiteral("Test: mySQL") : QStringLiteral("Konfiguracja"));
                if (!viaTest)
                    QCOMPARE(d.texts.first(), QStringLiteral("Ustawienia zostały zapisane."));
                // The second box is the structure question, recognised by its caption and the
                // start of its text.
                QCOMPARE(d.captions.at(1), QStringLiteral("Instalacja"));
                QVERIFY(d.texts.at(1).startsWith(
                    QStringLiteral("Wykryto niezgodność struktur danych na serwerze mySQL sklepu SOTE!")));
                // The update raises the version to the required one; after No it stays at -1.
                QCOMPARE(version(), upgrade ? kSoteRequiredMySQLStructVersion : -1.0);
            }

            // The same connection again: confirmed, not asked about.
            DialogDriver again;
            // Only the save's confirmation is expected; a second structure question would be
            // unexpected.
            again.box();
            QVERIFY(w.SaveButtonClick());
            QCOMPARE(again.unexpected, QStringList());
            QCOMPARE(again.captions, QStringList{QStringLiteral("Konfiguracja")});
            QVERIFY(!w.IsBusy());
        }
        // The DM goes first so that its connection to the new database is closed before the
        // database is dropped.
        dm.reset();
        TestMariaDb::dropDatabase(fresh);
    }

    // "Testuj" uses what is typed, saved or not. A good test shows the status
    // names of the database that now answers; a server that takes the
    // connection and never answers ends the test with a clear message.
    void mySqlTest_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("right") << 0;
        QTest::newRow("wrong password") << 1;
        QTest::newRow("port that never answers") << 2;
    }
    void mySqlTest()
    {
        QFETCH(int, kind);
        // A wrong stored password and mapping Z set to 3, so before the test the field shows the
        // hint instead of a status name.
        freshFirm([](TAppConfig &c) {
            c.mySQLConfigDB()->Pass = QStringLiteral("stare-zle");
            c.WFMAGConfigDB()->IDStatusSOTEWFMagZ = 3;
        });
        const QString before = m_s.storedText(1);
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        QCOMPARE(w.albeSOTEStatusDlaMagZ->text(), QStringLiteral("Skonfiguruj połączenie z serwerem mySQL."));
        // Only kind 0 types the right password; for kind 2 the silent server never asks for one.
        w.cxTxtMyPass->setText(kind == 0 ? m_s.server.password : QStringLiteral("nie-to-haslo"));
        // Takes connections (the system completes them) and never says a word.
        QTcpServer silent;
        // Port 0 lets the system choose a free local port, and serverPort gives it to the port
        // spin box.
        if (kind == 2) {
            QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
            w.cxTxtMyServer->setText(QStringLiteral("127.0.0.1"));
            w.cxSpnEdtMyPort->setValue(silent.serverPort());
        }
        MessageBoxWatcher watcher;
        QElapsedTimer took;
        took.start();
        // Returns true only when the typed settings connect.
        QCOMPARE(w.cxBtnmyTestClick(), kind == 0);
        if (kind == 0) {
            QCOMPARE(watcher.captions, QStringList(QStringLiteral("Test: mySQL")));
            QCOMPARE(watcher.texts, QStringList(QStringLiteral("Test konfiguracji mySQLa przebiegł pomyślnie.")));
            // A good test leaves the DM's shop connection open and fills the fields from it: Z
            // gets the name of status 3, and the unset C stays empty.
            QVERIFY(dm->myConn().isOpen());
            QCOMPARE(w.albeSOTEStatusDlaMagZ->text(), QStringLiteral("W realizacji"));
            QCOMPARE(w.albeSOTEStatusDlaMagC->text(), QString());
        } else {
            QCOMPARE(watcher.captions, QStringList(QStringLiteral("Błąd")));
            QVERIFY2(watcher.texts.value(0).startsWith(QStringLiteral("Nie można połączyć się z bazą danych sklepu ")),
                     qPrintable(watcher.texts.value(0)));
            // A failed test closes the connection, and the field keeps the hint.
            QVERIFY(!dm->myConn().isOpen());
            QCOMPARE(w.albeSOTEStatusDlaMagZ->text(), QStringLiteral("Skonfiguruj połączenie z serwerem mySQL."));
        }
        // The time-out ends the wait (the connection's time-out), not the server.
        if (kind == 2)
            QVERIFY2(took.elapsed() < 60000, qPrintable(QString::number(took.elapsed())));
        // The busy cursor is removed on every path.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // A test never stores anything, whatever its result.
        QCOMPARE(m_s.storedText(1), before);
    }

    // "Test": the web API sign-in on the working copy; only a good one goes on to the panel.
    void webApiTest_data()
    {
        QTest::addColumn<QString>("webApiPassword");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("panelPassword");
        QTest::addColumn<bool>("ok");
        // ok is true only when the web API password, the shop address and the panel password are
        // all right.
        QTest::newRow("right") << "webapi-demo" << true << "admin-demo" << true;
        QTest::newRow("wrong web API password") << "nie-to-haslo" << true << "admin-demo" << false;
        QTest::newRow("shop unreachable") << "webapi-demo" << false << "admin-demo" << false;
        QTest::newRow("wrong panel password") << "webapi-demo" << true << "nie-to-haslo" << false;
    }
    void webApiTest()
    {
        QFETCH(QString, webApiPassword);
        QFETCH(bool, reachable);
        QFETCH(QString, panelPassword);
        QFETCH(bool, ok);
        freshFirm();
        const QString before = m_s.storedText(1);
        auto dm = loadedDM();
#ifdef OLNK5_TEST_BROWSER
        // In the browser build a shared admin-pages object is created for this test, with a 20 s
        // wait, and freed again after the window is gone.
        SoteAdminPages = new TSoteWWW;
        SoteAdminPages->SetWaitTimeoutMs(20000);
#endif
        bool result = false;
        MessageBoxWatcher watcher;
        {
            TfConfigMain w(dm.get());
            w.show();
            w.cxTxtWebAPIPasswd->setText(webApiPassword);
            w.cxTxtPnlPasswd->setText(panelPassword);
            if (!reachable)
                w.cxTxtAdmAddress->setText(QStringLiteral("127.0.0.1:1/backend.php"));
            // While the test waits for the shop, clicks and a close request find the window busy.
            bool busySeen = false, secondStarted = true, closedMeanwhile = true;
            // Runs inside the nested loop the running test waits in. It records the busy state,
            // tries to start both tests again and asks the window to close. The flags start at the
            // opposite of what is expected, so a timer that never ran fails the test.
            QTimer::singleShot(0, &w, [&] {
                busySeen = w.IsBusy();
                // The second test is only tried when the first call returns false; either one
                // returning true fails the test.
                secondStarted = w.cxBtnSoteTestClick() || w.cxBtnmyTestClick();
                w.close();
                closedMeanwhile = !w.isVisible();
            });
            result = w.cxBtnSoteTestClick();
            QVERIFY(busySeen);
            QVERIFY(!secondStarted);
            QVERIFY(!closedMeanwhile);
            // Busy ends when the test returns.
            QVERIFY(!w.IsBusy());
#ifdef OLNK5_TEST_BROWSER
            auto *browser = w.findChild<TfIEBrowser *>();
            // A browser window appears exactly when the web API sign-in worked, and then it is
            // visible, not modal, and signed in as the panel password allows.
            const bool webApiOk = webApiPassword == QLatin1String("webapi-demo") && reachable;
            QCOMPARE(browser != nullptr, webApiOk);
            if (browser) {
                QCOMPARE(browser->PlacementKey(), QStringLiteral("AdminTest"));
                QVERIFY(browser->isVisible());
                QVERIFY(!browser->isModal());
                QCOMPARE(SoteAdminPages->SignedIn(), ok);
            }
#endif
        }
#ifdef OLNK5_TEST_BROWSER
        // The result is compared only when the browser is built in; without it, the panel step
        // cannot run.
        FreeSoteAdminPages();
        QCOMPARE(result, ok);
#else
        Q_UNUSED(ok)
        Q_UNUSED(result)
#endif
        if (webApiPassword != QLatin1String("webapi-demo") || !reachable) {
            // A failed web API sign-in ends with one "WebAPI" box, before any panel step.
            QCOMPARE(watcher.captions, QStringList(QStringLiteral("WebAPI")));
        } else {
            // A sign-in that worked is confirmed, with what the panel did.
            QCOMPARE(watcher.captions, QStringList(QStringLiteral("Test: WebAPI")));
#ifdef OLNK5_TEST_BROWSER
            // The confirmation says whether the panel sign-in worked as well.
            QCOMPARE(watcher.texts.first(),
                     ok ? QStringLiteral("Test WebAPI i panelu administracyjnego przebiegł pomyślnie.")
                        : QStringLiteral("Logowanie do WebAPI przebiegło pomyślnie.\n"
                                         "Logowanie do panelu administracyjnego nie powiodło się: "
                                         "sprawdź login i hasło panelu oraz stronę w oknie przeglądarki."));
#endif
        }
        // The test used only the working copy; the stored text is the same as before.
        QCOMPARE(m_s.storedText(1), before);
    }

    // A status picked in the list lands in the working copy, its name in the field; nothing is stored.
    void statusPicker()
    {
        // Mapping C holds 999, which does not match any status the shop lists, so the field opens
        // empty.
        freshFirm([](TAppConfig &c) { c.WFMAGConfigDB()->IDStatusSOTEWFMagC = 999; });
        const QString before = m_s.storedText(1);
        auto dm = loadedDM();
        TfConfigMain w(dm.get());
        QCOMPARE(w.albeSOTEStatusDlaMagC->text(), QString());
        DialogDriver d;
        QString title, focusedName;
        bool selectEnabled = false;
        // Records the picker's state on opening, then makes the row with id 3 current (on column
        // 1) and presses Wybierz.
        d.window(QStringLiteral("fmySQLItemList"), [&](QWidget *dlg) {
            auto *picker = static_cast<TfmySQLItemList *>(dlg);
            title = picker->windowTitle();
            // A stored id that is gone: the first row is focused.
            focusedName = picker->FocusedName();
            selectEnabled = picker->cxBtnSelect->isEnabled();
            const QAbstractItemModel *m = picker->cxGrdObjects->model();
            for (int r = 0; r < m->rowCount(); ++r)
                if (picker->myQryObjects()->record(r).value(QStringLiteral("id")).toInt() == 3)
                    picker->cxGrdObjects->setCurrentIndex(m->index(r, 1));
            DialogDriver::clickLater(picker->cxBtnSelect);
        });
        // The field's first button opens the picker; it returns once the handler has chosen.
        w.albeSOTEStatusDlaMagC->Button(0)->click();
        QCOMPARE(d.pending(), 0);
        QCOMPARE(title, QStringLiteral("Wybierz status dla zmówienia, które w WF-Magu ma status C"));
        QCOMPARE(focusedName, QStringLiteral("Oczekuje na realizację"));
        QVERIFY(selectEnabled);
        QCOMPARE(dm->AppConfig()->WFMAGConfigTmp()->IDStatusSOTEWFMagC, 3);
        QCOMPARE(w.albeSOTEStatusDlaMagC->text(), QStringLiteral("W realizacji"));
        // The picker opened the shop connection only for its list, and it is closed again
        // afterwards.
        QVERIFY(!dm->myConn().isOpen());
        QCOMPARE(m_s.storedText(1), before);
        // Saved, the choice survives.
        QVERIFY(w.cxBtnSaveClick());
        QVERIFY(m_s.storedText(1).contains(QStringLiteral("WFMAG_IDStatusSOTEWFMagC=3\r\n")));
    }

    // The list itself: an empty list and a failing query leave "Wybierz" off.
    void itemListWithoutRows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("box");
        QTest::newRow("empty") << "SELECT id, opt_name as name FROM st_order_status where id < 0" << false;
        QTest::newRow("failing") << "SELECT id, opt_name as name FROM st_no_such_table" << true;
    }
    void itemListWithoutRows()
    {
        QFETCH(QString, sql);
        QFETCH(bool, box);
        freshFirm();
        auto dm = loadedDM();
        QString error;
        // The picker is given the DM's connection, so the connection is opened here first; a
        // failure would leave the error in error.
        QVERIFY(dm->AppConfig()->mySQLConfigDB()->OpenConnection(dm->myConn(), &error));
        MessageBoxWatcher watcher;
        // Built directly, without the settings window, with the title and the query from the data
        // row.
        TfmySQLItemList picker(nullptr, dm->myConn(), 1, QStringLiteral("Tytuł"), sql);
        QCOMPARE(picker.windowTitle(), QStringLiteral("Tytuł"));
        // Wybierz stays off without rows, whether the query returned none or failed.
        QVERIFY(!picker.cxBtnSelect->isEnabled());
        QCOMPARE(picker.myQryObjects()->rowCount(), 0);
        // Only the failing query shows an error box.
        QCOMPARE(watcher.captions, box ? QStringList(QStringLiteral("Wystąpił błąd")) : QStringList());
        dm->myConn().close();
    }

    // The service picker lists services only; the chosen one's index is the setting.
    void servicePicker()
    {
        freshFirm();
        const QString before = m_s.storedText(1);
        auto dm = loadedDM();
        // A service as listed in the article table: its category tree node, its catalogue index
        // and its name, both trimmed.
        struct Service {
            int tree;
            QString index, name;
        };
        QList<Service> services;
        {
            QSqlQuery q(dm->MSConn());
            // Lists only warehouse 1's articles of kind 'Usługa'; these are the only ones the
            // picker may show.
            QVERIFY(SqlRun::Open(q,
                                 QStringLiteral("select ID_KATEGORII_TREE, INDEKS_KATALOGOWY, NAZWA from dbo.ARTYKUL "
                                                "where ID_MAGAZYNU = 1 and RODZAJ = 'Usługa'"),
                                 {}));
            while (q.next())
                services.append({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed()});
        }
        // At least one service is needed to open the picker on its node and to check the choice.
        QVERIFY(!services.isEmpty());
        TfConfigMain w(dm.get());
        DialogDriver d;
        QString title;
        QStringList listed;
        d.window(QStringLiteral("fGetInvent"), [&](QWidget *dlg) {
            auto *picker = static_cast<TfGetInvent *>(dlg);
            title = picker->windowTitle();
            // It opens on a node that holds services, not on the first node of the tree.
            QVERIFY(picker->ArticleModel()->rowCount() > 0);
            // Moves the picker to the first service's category node, and the QVERIFY fails when
            // that node cannot be found.
            QVERIFY(picker->LocateCategoryTreeId(services.first().tree));
            TQueryRowsModel *m = picker->ArticleModel();
            for (int r = 0; r < m->rowCount(); ++r)
                listed << m->Value(r, QStringLiteral("INDEKS_KATALOGOWY")).toString().trimmed();
            // The first listed article is chosen; the checks below only need it to be a service.
            picker->cxGrdArtsDBTV->selectRow(0);
            DialogDriver::clickLater(picker->cxBtnSelect);
        });
        w.albeUslKosztTransp->Button(0)->click();
        QCOMPARE(d.pending(), 0);
        QCOMPARE(title, QStringLiteral("Wybierz usługę dla kosztów transportu"));
        QVERIFY(!listed.isEmpty());
        QStringList serviceIndexes;
        for (const Service &s : services)
            serviceIndexes << s.index;
        // Every index the picker lists at that node must be a service's index.
        for (const QString &index : listed)
            QVERIFY2(serviceIndexes.contains(index), qPrintable(index));
        const QString chosen = dm->AppConfig()->WFMAGConfigTmp()->IndeksKatUslTransp;
        QVERIFY(serviceIndexes.contains(chosen));
        // The field shows the chosen service's name, looked up through its index.
        QCOMPARE(w.albeUslKosztTransp->text(), services.at(serviceIndexes.indexOf(chosen)).name);
        QCOMPARE(m_s.storedText(1), before);
        // Saved and opened again, the field shows the service's name.
        QVERIFY(w.cxBtnSaveClick());
        auto again = loadedDM();
        TfConfigMain w2(again.get());
        // The field's name is looked up again from the saved index when a new window opens.
        QCOMPARE(w2.albeUslKosztTransp->text(), services.at(serviceIndexes.indexOf(chosen)).name);
        // The picker opens again on the chosen service's node.
        QCOMPARE(w2.ServiceCategoryTreeId(), services.at(serviceIndexes.indexOf(chosen)).tree);
    }

    void cleanupTestCase()
    {
        m_ui.reset();
        m_s.stop();
    }
};

// A main of its own instead of QTEST_MAIN, so that in the browser build the WebEngine flags and
// the browser preparation come before the QApplication exists.
int main(int argc, char **argv)
{
#ifdef OLNK5_TEST_BROWSER
    // QTWEBENGINE_CHROMIUM_FLAGS passes these switches to the browser engine. It must be set
    // before the engine starts.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    PrepareEmbeddedBrowser();
#endif
    QApplication app(argc, argv);
    TestConfigWindow test;
    // Runs every slot of the test object with the command-line arguments, and its result is the
    // process exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configwindow.moc"
