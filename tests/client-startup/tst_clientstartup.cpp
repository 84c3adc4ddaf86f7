// The client's start-up against both stand-ins, with every window answered as
// an operator would: where each path stops, what it says, and that every stop
// frees what the start-up created.

#include "app/client/startup/TClientStartup.h"
#include "core/engine/TDM.h"
#include "core/engine/TSession.h"
#include "core/erp/MSSQLStructure.h"
#include "core/erp/SqlRun.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/IniFile.h"
#include "core/shop/ShopStructVersion.h"
#include "core/shop/webapi/TSoteSOAP.h"
#include "tests/client-startup/DialogDriver.h"
#include "tests/client-startup/SplashRecorder.h"
#include "tests/support/ShopStandIn.h"
#include "tests/support/TestMariaDb.h"
#include "tests/support/WindowStacking.h"
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/TfFirmChange.h"
#include "ui/dialogs/TfrmSplash.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Settings of one firm as the configurator stores them; tests change a copy.
struct FirmSettings {
    // Left null by default, which configureFirms (via isNull) takes as "use the MariaDB server's
    // own password". Any other value is stored as given, even an empty but non-null string.
    // firmRule sets a wrong one so the shop database refuses the connection.
    QString mysqlPassword;
    QString webApiPassword = QStringLiteral("webapi-demo");
    // Written as the firm's default order warehouse. A value of 0 makes the start-up stop at the
    // OrderWarehouse stage, as shopUpgradedFromNothingThenNoWarehouse expects.
    int warehouse = 1;
};

} // namespace

// Test slots run in declaration order and share one MSSQL sandbox, one MariaDB server and one shop
// database. Each slot therefore rewrites what it relies on: the connection file, the firm settings
// rows and the structure versions. Rows inserted only for one test are deleted again before that
// test can return.
class TestClientStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Started in initTestCase. Its port and database name feed the connection file and every
    // helper data module.
    wfmag::SandboxInstance m_wfmag;
    // Held by pointer because it can only be built once initTestCase knows the shop database name.
    // It stays null if initTestCase fails earlier, which is why cleanupTestCase checks it.
    std::unique_ptr<shopsandbox::SandboxInstance> m_shop;
    // Filled by TestMariaDb::server; host, port, user and password are copied into each configured
    // firm's MySQL settings.
    TestMariaDb::Server m_server;
    // Name of the database created for the shop. It stays empty when creation failed, and then
    // cleanupTestCase drops nothing.
    QString m_shopDb;

    // Created in initTestCase, and given both to helper data modules and to the start-up, so both
    // read and write settings in the same place.
    QString configDir() const { return m_dir.filePath(QStringLiteral("config")); }
    // The start-up looks for its stored connection here. Removing the file makes it ask for
    // connection parameters first.
    QString iniPath() const { return configDir() + QStringLiteral("/OLNK5_MSSQLCon.ini"); }
    QString wfmagServer() const { return QStringLiteral("127.0.0.1,%1").arg(m_wfmag.port()); }

    void writeConnectionFile()
    {
        // Truncate replaces whatever an earlier test or the connection dialog stored. A failed
        // QVERIFY returns only from this helper, so the caller goes on with the failure recorded.
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Writes CRLF line ends, and the values match what connectionDialogUntilStored reads back
        // through IniFile.
        f.write(QStringLiteral("[Connection]\r\nHostName=%1\r\nDBName=%2\r\n").arg(wfmagServer(), m_wfmag.database()).toUtf8());
    }

    // Runs fn with a data module connected to the WF-MAG sandbox (not the start-up's).
    void withWfmag(const std::function<void(TDM &)> &fn)
    {
        // Uses its own connection name so it never shares a connection with the start-up. The
        // module is destroyed when withWfmag returns, so nothing it opened outlives the call.
        TDM dm(configDir(), QStringLiteral("tst_helper"));
        // Parameters are set directly instead of from the ini file, so helpers work even while a
        // test has removed that file.
        dm.WFMagSQLConn()->SetParams(wfmagServer(), m_wfmag.database());
        QString message;
        // If the sandbox is unreachable the check fails and returns here, so fn never runs on an
        // unconnected module.
        QVERIFY2(TSession(&dm).TestWFMag(&message), qPrintable(message));
        fn(dm);
    }
    void wfmagSql(const QString &sql)
    {
        // Each statement gets a fresh data module. Statements take no bound values, and SqlRun's
        // error text becomes the failure message.
        withWfmag([&](TDM &dm) {
            QSqlQuery q(dm.MSConn());
            QString error;
            QVERIFY2(SqlRun::Exec(q, sql, {}, &error), qPrintable(error));
        });
    }
    void ensureWfmagUpgraded()
    {
        withWfmag([](TDM &dm) {
            // Upgrades only on a version mismatch, so repeated calls leave a database already at
            // the required version untouched.
            if (!MSSQLStructure::VersionMatches(dm.GetMSSQLStructVersion())) {
                MSSQLStructure::UpgradeRun run;
                QVERIFY(run.Run(dm.MSConn()));
            }
        });
    }
    // Settings rows of exactly these firms (all alike).
    void configureFirms(const QList<int> &firms, const FirmSettings &s = FirmSettings())
    {
        ensureWfmagUpgraded();
        // Clears every settings row first, so exactly the listed firms are configured. An empty
        // list leaves none, which is the "none configured" case.
        wfmagSql(QStringLiteral("delete from dbo.OLNK5_tFirmaUstawienia"));
        for (int firm : firms) {
            // One data module per firm. SetFirm comes before Load and Save, which work on the firm
            // set.
            withWfmag([&](TDM &dm) {
                dm.SetFirm(firm);
                TAppConfig *c = dm.AppConfig();
                QVERIFY(c->Load());
                TmySQLConfig *my = c->mySQLConfigDB();
                my->Server = m_server.host;
                my->Port = m_server.port;
                my->User = m_server.user;
                my->Pass = s.mysqlPassword.isNull() ? m_server.password : s.mysqlPassword;
                my->DBName = m_shopDb;
                TSOTEConfig *sote = c->SOTEConfigDB();
                sote->AdmHostProtocol = QStringLiteral("http://");
                sote->AdmHostAdddress = QStringLiteral("127.0.0.1:%1/backend.php").arg(m_shop->port());
                sote->WebAPILogin = QStringLiteral("webapi");
                sote->WebAPIPasswd = s.webApiPassword;
                c->WFMAGConfigDB()->DomyslnyMagazyn = s.warehouse;
                c->WFMAGConfigDB()->CenaDetalicza = 1;
                QString error;
                // Save reports its own error text, which becomes the failure message.
                QVERIFY2(c->Save(&error), qPrintable(error));
            });
        }
    }
    void ensureShopUpgraded()
    {
        // Uses its own connection name "tst_shop", separate from anything the start-up opens.
        QSqlDatabase db = TestMariaDb::connection(QStringLiteral("tst_shop"), m_shopDb);
        QVERIFY(db.open());
        // Upgrades only when the shop's MySQL structure version differs from the required one, so
        // later calls change nothing.
        if (!SoteMySQLStructVersionMatches(GetMySQLStructVersion(db)))
            QVERIFY(RunSoteMySQLStructUpgrade(db, TSoteMySQLUpgradeReport()));
        // Order matters: close, drop the last handle, then remove the connection. Removing a
        // connection while a QSqlDatabase still refers to it makes Qt warn that it is still in
        // use.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_shop"));
    }

    static std::function<void(QWidget *)> signIn(const QString &login, const QString &password)
    {
        // Fills both fields by object name, then queues the OK click. The driver's poll returns
        // before the dialog acts, and whatever window OK opens is answered by a later poll.
        return [login, password](QWidget *w) {
            w->findChild<QLineEdit *>(QStringLiteral("cxTxtUser"))->setText(login);
            w->findChild<QLineEdit *>(QStringLiteral("cxTxtPassword"))->setText(password);
            DialogDriver::clickLater(w->findChild<QPushButton *>(QStringLiteral("cxBtnOK")));
        };
    }
    static std::function<void(QWidget *)> press(const char *button)
    {
        // A button not found is ignored by clickLater, so a wrong object name leaves the window
        // unanswered rather than crashing.
        return [button](QWidget *w) { DialogDriver::clickLater(w->findChild<QPushButton *>(QString::fromLatin1(button))); };
    }
    // Ticks the backup box, runs the upgrade, then closes with the relabelled button.
    static void runUpgrade(QWidget *w)
    {
        // Runs as one queued call so the driver's poll returns before the upgrade starts inside
        // the dialog. click() runs the execute slot synchronously, so by the QCOMPARE the cancel
        // button has already been relabelled by a finished run.
        QTimer::singleShot(0, w, [w] {
            w->findChild<QCheckBox *>(QStringLiteral("cxChckBxBackup"))->setChecked(true);
            w->findChild<QPushButton *>(QStringLiteral("cxBtnExecute"))->click();
            auto *close = w->findChild<QPushButton *>(QStringLiteral("cxBtnCancel"));
            QCOMPARE(close->text(), QStringLiteral("Zamknij"));
            close->click();
        });
    }

    // Start-up, then the end stage; the driver answers the windows meanwhile.
    struct Outcome {
        // Value of Start(); false for every path that stops before the main window.
        bool started = false;
        StartupStage stage = StartupStage::NotStarted;
        // Stays 0 when the start-up has no data module when Start returns.
        int firmId = 0;
        // Stays empty when no main window was created.
        QString caption;
    };
    void runStartup(DialogDriver &driver, Outcome &o, const std::function<void(TClientStartup &)> &whileRunning = {})
    {
        {
            // The inner scope makes the start-up's destructor run before the leftover checks
            // below. Meanwhile the driver's 20 ms timer answers windows inside each modal loop
            // Start opens.
            TClientStartup startup({configDir(), QStringLiteral("OLNK5_client")});
            o.started = startup.Start();
            o.stage = startup.Stage();
            // The data module may be absent when the start-up stopped early, so it is only read if
            // present.
            if (startup.DM())
                o.firmId = startup.DM()->WFMagFirm()->FirmId();
            if (startup.MainWindow())
                o.caption = startup.MainWindow()->windowTitle();
            // Runs after Start and before End; fullPath uses it to inspect the running client and
            // to run its message loop.
            if (whileRunning)
                whileRunning(startup);
            startup.End();
            // Everything the start-up created is gone.
            QCOMPARE(startup.DM(), nullptr);
            QCOMPARE(TUI::Instance(), nullptr); // the web API services went with the data module
        }
        // Lets events queued during the start-up run before connections and windows are counted.
        QCoreApplication::processEvents();
        const QStringList connections = QSqlDatabase::connectionNames();
        // Fails if any registered connection name contains '#', listing all names so the leftover
        // can be found.
        QVERIFY2(connections.filter(QStringLiteral("#")).isEmpty(), qPrintable(connections.join(QLatin1Char(' '))));
        // Any top-level widget still existing fails the test, named by its object name and class.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(false, qPrintable(QStringLiteral("window left: ") + w->objectName() + QLatin1Char(' ')
                                       + w->metaObject()->className()));
        // Every window the driver saw had to be expected, and every step had to be used. A step
        // still pending means an expected window never came.
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(QStringLiteral(" / "))));
        QCOMPARE(driver.pending(), 0);
    }
// A failed check inside runStartup returns only from runStartup. This macro also returns from the
// test slot, so no later check runs on a half-filled Outcome. The do/while(false) lets it be used
// as one statement.
#define RUN_STARTUP(...) \
    do { \
        runStartup(__VA_ARGS__); \
        if (QTest::currentTestFailed()) \
            return; \
    } while (false)

private slots:
    void initTestCase()
    {
        // Sends settings the application writes under the user's configuration home into the
        // temporary directory instead.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        QVERIFY(QDir().mkpath(configDir()));
        QString error;
        QVERIFY2(m_wfmag.start(&error), qPrintable(error));
        QVERIFY2(TestMariaDb::server(&m_server, &error), qPrintable(error));
        // An empty name signals failure, with the reason in error.
        m_shopDb = TestMariaDb::createDatabase(QStringLiteral("startup"), &error);
        QVERIFY2(!m_shopDb.isEmpty(), qPrintable(error));
        // The shop sandbox is built only after its database exists, seeded with demo data.
        m_shop = std::make_unique<shopsandbox::SandboxInstance>(
            standins::shopConfig(m_shopDb, shopsandbox::SandboxConfig::Seed::Demo));
        QVERIFY2(m_shop->start(&error), qPrintable(error));
    }

    // No connection file: the connection dialog comes, a database the server
    // refuses brings it back, a working one is stored; then the sign-in is
    // cancelled and the start-up stops.
    void connectionDialogUntilStored()
    {
        // With no connection file the start-up begins by saying parameters are missing. The driver
        // queue below follows that order: box, dialog, refusal box, dialog, sign-in.
        QFile::remove(iniPath());
        DialogDriver d;
        d.box(); // "Nie określono parametrów połączenia."
        d.window(QStringLiteral("fGetWFMagSQLConn"), [this](QWidget *w) {
            w->findChild<QComboBox *>(QStringLiteral("cxCmbBxServer"))->setEditText(wfmagServer());
            // A database the server does not have, so the connection is refused and the dialog
            // comes back after the error box.
            w->findChild<QComboBox *>(QStringLiteral("cxCmbBxDatabase"))->setEditText(QStringLiteral("NIE_MA_TAKIEJ"));
            DialogDriver::clickLater(w->findChild<QPushButton *>(QStringLiteral("cxBtnOK")));
        });
        d.box(); // the server's refusal
        d.window(QStringLiteral("fGetWFMagSQLConn"), [this](QWidget *w) {
            // The dialog comes back with what was typed.
            QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("cxCmbBxServer"))->currentText(), wfmagServer());
            w->findChild<QComboBox *>(QStringLiteral("cxCmbBxDatabase"))->setEditText(m_wfmag.database());
            DialogDriver::clickLater(w->findChild<QPushButton *>(QStringLiteral("cxBtnOK")));
        });
        // Cancelling the sign-in stops the start-up at SignIn, before any structure check.
        d.window(QStringLiteral("fWFMAGLogin"), press("cxBtnCancel"));
        Outcome o;
        RUN_STARTUP(d, o);
        QVERIFY(!o.started);
        QCOMPARE(o.stage, StartupStage::SignIn);
        QCOMPARE(d.captions, (QStringList{QStringLiteral("Uwaga"), QStringLiteral("Uwaga")}));
        QCOMPARE(d.texts.at(0), QStringLiteral("Nie określono parametrów połączenia."));
        // Only the start is compared, because the rest is the server's own error text.
        QVERIFY2(d.texts.at(1).startsWith(QStringLiteral("Wystąpił błąd:")), qPrintable(d.texts.at(1)));
        // The stored values equal the second, working answer.
        IniFile ini(iniPath());
        QVERIFY(ini.load());
        QCOMPARE(ini.value(QStringLiteral("Connection"), QStringLiteral("HostName")), wfmagServer());
        QCOMPARE(ini.value(QStringLiteral("Connection"), QStringLiteral("DBName")), m_wfmag.database());
    }

    // A wrong password keeps the sign-in open; missing WF-MAG structures are
    // offered, upgraded to 0.004, and the start-up goes on to the firm rule,
    // which finds no firm configured for this shop.
    void wrongPasswordThenUpgradeFromNothing()
    {
        writeConnectionFile();
        // Precondition: the sandbox still has no structures, reported as -1.0. This holds only
        // because no earlier slot upgrades it; connectionDialogUntilStored stops at sign-in.
        withWfmag([](TDM &dm) { QCOMPARE(dm.GetMSSQLStructVersion(), -1.0); });
        DialogDriver d;
        // Queue: wrong password and its error box, correct sign-in, Yes to the structure question,
        // the upgrade window, then the box saying no firm is configured, since no settings rows
        // exist yet.
        d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("nie-to-haslo")));
        d.box();
        d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("admin")));
        d.box(QStringLiteral("Yes"));
        d.window(QStringLiteral("fWFMAGSQLStructUpdate"), runUpgrade);
        d.box();
        Outcome o;
        RUN_STARTUP(d, o);
        QVERIFY(!o.started);
        QCOMPARE(o.stage, StartupStage::Firm);
        QCOMPARE(d.texts, (QStringList{QStringLiteral("Niepoprawny login lub hasło."),
                                       QStringLiteral("Wykryto niezgodność struktur danych na serwerze MS SQL!\n"
                                                      "Przeprowadzić proces uaktualnienia struktur?"),
                                       QStringLiteral("Brak skonfigurowanych firm. Uruchom ponownie konfigurator.")}));
        QCOMPARE(d.captions,
                 (QStringList{QStringLiteral("Logowanie"), QStringLiteral("Instalacja"), QStringLiteral("Konfiguracja")}));
        // After the run the sandbox reports exactly the required version.
        withWfmag([](TDM &dm) { QCOMPARE(dm.GetMSSQLStructVersion(), MSSQLStructure::kRequiredVersion); });
    }

    // Under a window manager every window of the start-up comes above the
    // splash (which stays above other programs' windows), so the operator
    // sees what has the keyboard; its title is its caption alone. Checked for
    // the connection dialog and its box, the sign-in and its error box, the
    // structure question and the firm dialog.
    void startupWindowsAboveTheSplash()
    {
        QString why;
        // Stacking can only be checked under a window manager; otherwise the slot is skipped with
        // the reason found.
        if (!WindowStacking::UnderWindowManager(&why))
            QSKIP(qPrintable(why));
        QStringList problems;
        // Wraps a handler. It records stacking and title problems first, then always performs the
        // action, so a failed check never leaves a dialog open. The problems are checked once at
        // the end.
        auto above = [&problems](std::function<void(QWidget *)> act) {
            return [&problems, act](QWidget *w) {
                QWidget *splash = WindowStacking::Splash();
                const QString caption = w->windowTitle();
                if (!splash)
                    problems << caption + QStringLiteral(": no splash");
                else if (const QString p = WindowStacking::CheckAbove(w, splash); !p.isEmpty())
                    problems << caption + QStringLiteral(": ") + p;
                const QString title = WindowStacking::Title(w);
                // The window manager's title must be the caption alone: neither the program-name
                // literal nor an em dash may appear.
                if (title.contains(QLatin1String("Ostrolink")) || title.contains(QStringLiteral("—")))
                    problems << caption + QStringLiteral(": title ") + title;
                act(w);
            };
        };
        QFile::remove(iniPath());
        // Upgrades, then adds a history row with a newer version, so the structure question comes.
        // Answering No stops at WFMagStructures.
        ensureWfmagUpgraded();
        wfmagSql(
            QStringLiteral("insert into dbo.OLNK5_tHistoriaWersji (WERSJA, DATA, OPIS) values (0.005, getdate(), 'nowsza')"));
        {
            DialogDriver d;
            // Boxes are added with window("MessageForm", ...) instead of box() so the wrapper can
            // run on them.
            d.window(QStringLiteral("MessageForm"), above(press("OK"))); // no connection stored
            d.window(QStringLiteral("fGetWFMagSQLConn"), above([this](QWidget *w) {
                         w->findChild<QComboBox *>(QStringLiteral("cxCmbBxServer"))->setEditText(wfmagServer());
                         w->findChild<QComboBox *>(QStringLiteral("cxCmbBxDatabase"))->setEditText(m_wfmag.database());
                         DialogDriver::clickLater(w->findChild<QPushButton *>(QStringLiteral("cxBtnOK")));
                     }));
            d.window(QStringLiteral("fWFMAGLogin"), above(signIn(QStringLiteral("ADMIN"), QStringLiteral("nie-to-haslo"))));
            d.window(QStringLiteral("MessageForm"), above(press("OK")));
            d.window(QStringLiteral("fWFMAGLogin"), above(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin"))));
            d.window(QStringLiteral("MessageForm"), above(press("No"))); // the structure question
            Outcome o;
            // Called without RUN_STARTUP so the inserted version row is deleted even when a check
            // failed; the failure return comes only after.
            runStartup(d, o);
            wfmagSql(QStringLiteral("delete from dbo.OLNK5_tHistoriaWersji where WERSJA = 0.005"));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(o.stage, StartupStage::WFMagStructures);
        }
        // The first run stored a working connection file, so the second run goes straight to
        // sign-in. Two configured firms bring the firm dialog, and cancelling it stops at Firm.
        configureFirms({1, 2});
        {
            DialogDriver d;
            d.window(QStringLiteral("fWFMAGLogin"), above(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin"))));
            d.window(QStringLiteral("fFirmChange"), above(press("cxBtnCancel")));
            Outcome o;
            RUN_STARTUP(d, o);
            QCOMPARE(o.stage, StartupStage::Firm);
        }
        // All stacking and title problems from both runs are reported together.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Structures that are not exactly 0.004 (here newer) are offered the
    // upgrade; No stops; the run refuses a newer database, says so, and the
    // window closed with "Anuluj" stops the start-up.
    void wfmagVersionMismatch_data()
    {
        QTest::addColumn<bool>("tryUpgrade");
        QTest::newRow("answered No") << false;
        QTest::newRow("upgrade refused, window cancelled") << true;
    }
    void wfmagVersionMismatch()
    {
        QFETCH(bool, tryUpgrade);
        writeConnectionFile();
        ensureWfmagUpgraded();
        // A version newer than the required one counts as a mismatch too, so the structure
        // question comes.
        wfmagSql(
            QStringLiteral("insert into dbo.OLNK5_tHistoriaWersji (WERSJA, DATA, OPIS) values (0.005, getdate(), 'nowsza')"));
        DialogDriver d;
        d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("admin")));
        QString memo;
        bool executeStillOn = false;
        if (tryUpgrade) {
            d.box(QStringLiteral("Yes"));
            d.window(QStringLiteral("fWFMAGSQLStructUpdate"), [&](QWidget *w) {
                // Queued so the poll returns first. memo and executeStillOn are read right after
                // the synchronous click, then the window is closed with its cancel button.
                QTimer::singleShot(0, w, [&, w] {
                    w->findChild<QCheckBox *>(QStringLiteral("cxChckBxBackup"))->setChecked(true);
                    auto *execute = w->findChild<QPushButton *>(QStringLiteral("cxBtnExecute"));
                    execute->click();
                    memo = w->findChild<QPlainTextEdit *>(QStringLiteral("cxMemo"))->toPlainText();
                    executeStillOn = execute->isEnabled();
                    w->findChild<QPushButton *>(QStringLiteral("cxBtnCancel"))->click();
                });
            });
        } else {
            d.box(QStringLiteral("No"));
        }
        Outcome o;
        runStartup(d, o);
        // Deleted before any failure return, so later slots see the required version again.
        wfmagSql(QStringLiteral("delete from dbo.OLNK5_tHistoriaWersji where WERSJA = 0.005"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!o.started);
        QCOMPARE(o.stage, StartupStage::WFMagStructures);
        // Only the structure question appears as a box; the refusal shows in the window's memo
        // instead.
        QCOMPARE(d.captions, QStringList(QStringLiteral("Instalacja")));
        if (tryUpgrade) {
            QVERIFY2(memo.contains(QStringLiteral("(wersja 0.005)")), qPrintable(memo));
            // The refused run leaves execute enabled, so the window can be run again.
            QVERIFY(executeStillOn);
        }
    }

    // The firm rule: which firm, which dialog, which message. Firms that get
    // that far stop at a shop database that refuses the stored password.
    void firmRule_data()
    {
        QTest::addColumn<QList<int>>("configured");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("dialog"); // "", "pick" or "cancel"
        QTest::addColumn<int>("firm");
        QTest::addColumn<StartupStage>("stage");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        // Shared by rows where a login has no rights to any configured firm.
        const QString noRights = QStringLiteral("Użytkownik nie ma praw dostępu do żadnej ze zdefiniowanych firm.");
        QTest::newRow("none configured") << QList<int>{} << "ADMIN"
                                         << "admin"
                                         << "" << 0 << StartupStage::Firm << "Konfiguracja"
                                         << "Brak skonfigurowanych firm. Uruchom ponownie konfigurator.";
        // One configured firm, but a login without rights to it: stopped at Firm with the rights
        // box and no firm chosen.
        QTest::newRow("no rights to the configured firm") << QList<int>{1} << "ANOWAK"
                                                          << "Hurt2026!"
                                                          << "" << 0 << StartupStage::Firm << "Uprawnienia" << noRights;
        // A single usable firm is taken without the dialog. It then stops at ShopDatabase because
        // of the wrong MySQL password set in firmRule.
        QTest::newRow("one firm, no dialog") << QList<int>{1} << "ADMIN"
                                             << "admin"
                                             << "" << 1 << StartupStage::ShopDatabase << "mySQL"
                                             << "Wystąpił błąd:";
        // Two usable firms bring the dialog; the first sorted row is firm 2, so firm 2 is
        // expected.
        QTest::newRow("two firms, picked in the dialog") << QList<int>{1, 2} << "ADMIN"
                                                         << "admin"
                                                         << "pick" << 2 << StartupStage::ShopDatabase << "mySQL"
                                                         << "Wystąpił błąd:";
        // Cancelling the firm dialog shows no box and leaves no firm chosen.
        QTest::newRow("two firms, dialog cancelled") << QList<int>{1, 2} << "ADMIN"
                                                     << "admin"
                                                     << "cancel" << 0 << StartupStage::Firm << ""
                                                     << "";
        // Of two configured firms this login may use only firm 1, so it is taken without the
        // dialog.
        QTest::newRow("one of two firms the operator may use") << QList<int>{1, 2} << "JKOWALSKI"
                                                               << "zażółć"
                                                               << "" << 1 << StartupStage::ShopDatabase << "mySQL"
                                                               << "Wystąpił błąd:";
    }
    void firmRule()
    {
        QFETCH(QList<int>, configured);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, dialog);
        QFETCH(int, firm);
        QFETCH(StartupStage, stage);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        writeConnectionFile();
        FirmSettings s;
        // Every firm that passes the firm rule then stops at the shop database, so each row ends
        // at Firm or ShopDatabase.
        s.mysqlPassword = QStringLiteral("zle-haslo");
        configureFirms(configured, s);
        DialogDriver d;
        d.window(QStringLiteral("fWFMAGLogin"), signIn(login, password));
        if (dialog == QLatin1String("pick")) {
            d.window(QStringLiteral("fFirmChange"), [](QWidget *w) {
                auto *grid = w->findChild<QTableView *>(QStringLiteral("cxGrdFirms"));
                const QAbstractItemModel *m = grid->model();
                // Both configured firms are listed for this login.
                QCOMPARE(m->rowCount(), 2);
                // Sorted by name: Hurtownia Wisła (2), Ostrolink (1).
                QCOMPARE(m->index(0, TfFirmChange::kColNazwa).data().toString(), QStringLiteral("Hurtownia Wisła"));
                QVERIFY(grid->isColumnHidden(TfFirmChange::kColId));
                // Uses an index of the grid's own model, so row 0 is the first row as sorted; that
                // is firm 2.
                grid->setCurrentIndex(m->index(0, TfFirmChange::kColNazwa));
                DialogDriver::clickLater(w->findChild<QPushButton *>(QStringLiteral("cxBtnOK")));
            });
        } else if (dialog == QLatin1String("cancel")) {
            d.window(QStringLiteral("fFirmChange"), press("cxBtnCancel"));
        }
        // A box is queued only when a caption is expected; the cancel row expects none.
        if (!caption.isEmpty())
            d.box();
        Outcome o;
        RUN_STARTUP(d, o);
        QVERIFY(!o.started);
        QCOMPARE(o.stage, stage);
        QCOMPARE(o.firmId, firm);
        QCOMPARE(d.captions, caption.isEmpty() ? QStringList() : QStringList(caption));
        if (!text.isEmpty()) {
            // value(0) gives an empty string when no box was recorded, so the check fails with a
            // message instead of reading out of range.
            QVERIFY2(d.texts.value(0).startsWith(text), qPrintable(d.texts.value(0)));
            // Shop-database errors also end with the line asking to rerun the configurator.
            if (caption == QLatin1String("mySQL"))
                QVERIFY(d.texts.value(0).endsWith(QStringLiteral("\nUruchom ponownie program konfiguracyjny.")));
        }
    }

    // The shop's integrator tables are created from nothing on the operator's
    // Yes; the missing order warehouse then stops the client with its text.
    void shopUpgradedFromNothingThenNoWarehouse()
    {
        writeConnectionFile();
        FirmSettings s;
        // Warehouse 0 means no default order warehouse, so the start-up stops at OrderWarehouse
        // once the shop check passes.
        s.warehouse = 0;
        // The shop database is still unupgraded here: earlier slots that reach it stop at the
        // wrong MySQL password, and ensureShopUpgraded first runs in webApiRefused.
        configureFirms({1}, s);
        DialogDriver d;
        d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("admin")));
        // Queue: Yes to the shop structure question, the upgrade window, then the warehouse box.
        d.box(QStringLiteral("Yes"));
        d.window(QStringLiteral("fSOTESQLStructUpdate"), runUpgrade);
        d.box();
        Outcome o;
        RUN_STARTUP(d, o);
        QVERIFY(!o.started);
        QCOMPARE(o.stage, StartupStage::OrderWarehouse);
        QCOMPARE(d.captions, (QStringList{QStringLiteral("Instalacja"), QStringLiteral("Konfiguracja")}));
        QCOMPARE(d.texts.at(0), QStringLiteral("Wykryto niezgodność struktur danych na serwerze mySQL sklepu SOTE!\n"
                                               "Przeprowadzić proces uaktualnienia struktur?"));
        QCOMPARE(d.texts.at(1), QStringLiteral("Nie został wybrany domyślny magazyn dla zamówień.\n"
                                               "Uruchom ponownie program konfiguracyjny."));
        // Checked through a separate connection, closed and removed in the same order as
        // ensureShopUpgraded.
        QSqlDatabase db = TestMariaDb::connection(QStringLiteral("tst_shop"), m_shopDb);
        QVERIFY(db.open());
        QCOMPARE(GetMySQLStructVersion(db), kSoteRequiredMySQLStructVersion);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_shop"));
    }

    // A refused web API sign-in is reported under the shop database's caption.
    void webApiRefused()
    {
        writeConnectionFile();
        // The shop structures must match so the start-up gets past the shop check to the web API
        // sign-in.
        ensureShopUpgraded();
        FirmSettings s;
        s.webApiPassword = QStringLiteral("nie-to-haslo");
        configureFirms({1}, s);
        DialogDriver d;
        d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("admin")));
        d.box();
        Outcome o;
        RUN_STARTUP(d, o);
        QVERIFY(!o.started);
        QCOMPARE(o.stage, StartupStage::WebApi);
        // The refusal comes with the "mySQL" caption, though the stage is WebApi.
        QCOMPARE(d.captions, QStringList(QStringLiteral("mySQL")));
        QVERIFY2(d.texts.at(0).startsWith(QStringLiteral("Wystąpił błąd:\n")), qPrintable(d.texts.at(0)));
        QVERIFY(d.texts.at(0).endsWith(QStringLiteral("\nUruchom ponownie program konfiguracyjny.")));
        // The wrong password itself never appears in the text shown.
        QVERIFY(!d.texts.at(0).contains(QStringLiteral("nie-to-haslo")));
    }

    // Everything in order: the main window shows with the version in its
    // caption, the splash is gone, the remembered login fills the sign-in,
    // and closing the window ends the message loop.
    void fullPath()
    {
        writeConnectionFile();
        ensureShopUpgraded();
        configureFirms({1});
        DialogDriver d;
        // Checked after the start-up: a failed check inside the handler would
        // leave the dialog open and the start-up waiting for it.
        QString rememberedUser;
        bool passwordFocused = false;
        // Reads the remembered login before typing anything. qWaitFor processes events for up to
        // 5000 ms until the password field has focus, then signs in as the other tests do.
        d.window(QStringLiteral("fWFMAGLogin"), [&](QWidget *w) {
            rememberedUser = w->findChild<QLineEdit *>(QStringLiteral("cxTxtUser"))->text();
            QLineEdit *password = w->findChild<QLineEdit *>(QStringLiteral("cxTxtPassword"));
            passwordFocused = QTest::qWaitFor([password] { return password->hasFocus(); }, 5000);
            signIn(QStringLiteral("ADMIN"), QStringLiteral("admin"))(w);
        });
        // Starts at -1, so a loop that never ran differs from a clean exit of 0.
        int exitCode = -1;
        bool splashGone = false, servicesSignedIn = false, shopOpen = false, stillOpenAfterNo = false;
        // Installed before the start-up so its event filter sees the splash's show event.
        SplashRecorder splash;
        Outcome o;
        RUN_STARTUP(d, o, [&](TClientStartup &s) {
            splashGone = s.Splash() == nullptr;
            // A non-empty session hash means the web API sign-in completed.
            servicesSignedIn = s.DM()->WebApi() && !s.DM()->WebApi()->WebAPI()->SessionHash.isEmpty();
            shopOpen = s.DM()->myConn().isOpen();
            QPointer<QWidget> w = s.MainWindow();
            QVERIFY(w && w->isVisible());
            // The main window asks before it closes: a No keeps it and the loop running.
            const bool asks = w->inherits("TfAppMain");
            if (asks) {
                // The close at 100 ms is answered No. The close at 1500 ms first records whether
                // the window is still visible, then is answered Yes, which ends the loop. Both
                // timers are parented to w, so they do not fire if it is gone.
                d.box(QStringLiteral("No"));
                d.box(QStringLiteral("Yes"));
                QTimer::singleShot(100, w, [w] { w->close(); });
                QTimer::singleShot(1500, w, [w, &stillOpenAfterNo] {
                    stillOpenAfterNo = w->isVisible();
                    w->close();
                });
            } else {
                // No question is asked, so there is nothing to keep the window open and the flag
                // is set to pass.
                stillOpenAfterNo = true;
                QTimer::singleShot(100, w, [w] { w->close(); });
            }
            // Exec runs the message loop until closing the main window ends it, and returns its
            // exit code.
            exitCode = s.Exec();
        });
        QCOMPARE(rememberedUser, QStringLiteral("ADMIN"));
        QVERIFY(passwordFocused);
        QVERIFY(stillOpenAfterNo);
        QVERIFY(o.started);
        QCOMPARE(o.firmId, 1);
        QCOMPARE(o.caption, QStringLiteral("Ostrolink ST5 - Klient [ver. %1]").arg(QStringLiteral(OLNK5_VERSION_STRING)));
        QVERIFY(splashGone);
        QVERIFY(servicesSignedIn);
        QVERIFY(shopOpen);
        QCOMPARE(exitCode, 0);
        // Every box in this run must carry the close-question caption.
        QVERIFY(d.captions.filter(QStringLiteral("Zamknij aplikację")).size() == d.captions.size());
        const QString wfmag = QStringLiteral("Sprawdzanie poprawności struktur danych...|");
        const QString firm = QStringLiteral("Wybór firmy w WF-Magu...|");
        const QString shopCheck = QStringLiteral("Sprawdzanie poprawności struktur danych mySQL...|");
        // "max 19" comes first because the recorder starts from -1. Each progress position 1 to 19
        // is paired with the label shown at that moment, so adding a start-up step changes the
        // maximum and shifts every later position.
        QCOMPARE(splash.shown, (QStringList{QStringLiteral("max 19"),
                                            QStringLiteral("Inicjowanie aplikacji...|1"),
                                            QStringLiteral("Łączenie z MSSQL...|2"),
                                            QStringLiteral("Łączenie z MSSQL...|3"),
                                            QStringLiteral("Łączenie z MSSQL...|4"),
                                            QStringLiteral("Logowanie do WF-Maga...|5"),
                                            QStringLiteral("Logowanie do WF-Maga...|6"),
                                            wfmag + QLatin1Char('7'),
                                            wfmag + QLatin1Char('8'),
                                            firm + QLatin1Char('9'),
                                            firm + QStringLiteral("10"),
                                            firm + QStringLiteral("11"),
                                            QStringLiteral("Logowanie do serwera mySQL...|12"),
                                            shopCheck + QStringLiteral("13"),
                                            shopCheck + QStringLiteral("14"),
                                            shopCheck + QStringLiteral("15"),
                                            shopCheck + QStringLiteral("16"),
                                            QStringLiteral("Logowanie do webAPI...|17"),
                                            QStringLiteral("Start...|18"),
                                            QStringLiteral("Start...|19")}));
    }

    void cleanupTestCase()
    {
        // Each part is stopped or dropped only if initTestCase got as far as creating it.
        if (m_shop)
            m_shop->stop();
        m_wfmag.stop();
        if (!m_shopDb.isEmpty())
            TestMariaDb::dropDatabase(m_shopDb);
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order, which the
// structure-version preconditions above depend on. The moc include is needed because the Q_OBJECT
// class lives in this .cpp file.
QTEST_MAIN(TestClientStartup)
#include "tst_clientstartup.moc"
