// The configurator's start-up against both stand-ins, with every window
// answered as an administrator would: where it differs from the client's
// (quiet first connection test, every firm offered, an unreachable shop
// database tolerated) and that every end frees what it created.

#include "app/client/startup/TClientStartup.h"
#include "app/config/TConfigStartup.h"
#include "app/config/TfConfigMain.h"
#include "core/erp/TWFMagFirmClass.h"
#include "tests/client-startup/DialogDriver.h"
#include "tests/client-startup/SplashRecorder.h"
#include "tests/config/ConfigStandIns.h"
#include "tests/support/WindowStacking.h"
#include "ui/common/TLblButtonEdit.h"
#include "ui/common/TLblTextEdit.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/TfFirmChange.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

class TestConfigStartup : public QObject
{
    Q_OBJECT

    ConfigStandIns m_s;

    // Builds a handler for the WF-Mag sign-in dialog: it fills the user and password edits by
    // their object names and then presses OK through DialogDriver::clickLater, the same way every
    // handler here presses a button.
    static std::function<void(QWidget *)> signIn(const QString &login, const QString &password)
    {
        // Login and password are captured by value because the handler runs long after signIn has
        // returned.
        return [login, password](QWidget *w) {
            w->findChild<QLineEdit *>(QStringLiteral("cxTxtUser"))->setText(login);
            w->findChild<QLineEdit *>(QStringLiteral("cxTxtPassword"))->setText(password);
            DialogDriver::clickLater(w->findChild<QPushButton *>(QStringLiteral("cxBtnOK")));
        };
    }
    // Only the pointer is captured, not a copy of the text, so callers pass string literals that
    // outlive the handler.
    static std::function<void(QWidget *)> press(const char *button)
    {
        return [button](QWidget *w) { DialogDriver::clickLater(w->findChild<QPushButton *>(QString::fromLatin1(button))); };
    }
    // The firm dialog: checks which firms it offers and picks one by id.
    static std::function<void(QWidget *)> pickFirm(const QStringList &names, int firm)
    {
        // The name column of every row is collected in model order and compared as a whole list,
        // so the test also fails when a firm is missing, added or reordered. If that QCOMPARE
        // fails it returns from this lambda only, so no firm is picked and OK is never pressed.
        return [names, firm](QWidget *w) {
            auto *grid = w->findChild<QTableView *>(QStringLiteral("cxGrdFirms"));
            const QAbstractItemModel *m = grid->model();
            QStringList shown;
            // Stays -1 when no row carries the id, and the QVERIFY below then fails. If two rows
            // had the same id, the later one would win.
            int row = -1;
            for (int r = 0; r < m->rowCount(); ++r) {
                shown << m->index(r, TfFirmChange::kColNazwa).data().toString();
                if (m->index(r, TfFirmChange::kColId).data().toInt() == firm)
                    row = r;
            }
            QCOMPARE(shown, names);
            QVERIFY(row >= 0);
            // The chosen row is made current on its name column before OK, so the dialog reads the
            // selection from the grid's current index.
            grid->setCurrentIndex(m->index(row, TfFirmChange::kColNazwa));
            DialogDriver::clickLater(w->findChild<QPushButton *>(QStringLiteral("cxBtnOK")));
        };
    }

    // What the splash shows on a start-up that reaches the settings window;
    // shop: what follows the shop database's label.
    static QStringList splashOfAStart(const QString &shop1, const QString &shop2 = QString())
    {
        // Entries have the form text|position, as the splash recorder reports them. Positions 1 to
        // 12 are the same for every start that reaches the firm choice and the MySQL sign-in; only
        // positions 13 and 14 depend on the shop database.
        const QString wfmag = QStringLiteral("Sprawdzanie poprawności struktur danych MSSQL...|");
        const QString firm = QStringLiteral("Wybór firmy w WF-Magu...|");
        // The list opens with the maximum of 16, which is also the last position fullPath expects.
        QStringList shown{QStringLiteral("max 16"),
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
                          shop1};
        // An empty shop2 means a single shop entry. For example, a wrong password gives only
        // "Logowanie do serwera mySQL...|14", so the positions jump from 12 to 14.
        if (!shop2.isEmpty())
            shown << shop2;
        // Positions 15 and 16 close every start that reaches the settings window.
        return shown << QStringLiteral("Tworzenie głównej formy aplikacji...|15") << QStringLiteral("Start...|16");
    }

    // Holds what run() copies out of the startup object, because End() and the end of its scope
    // free the objects it came from.
    struct Outcome {
        bool started = false;
        StartupStage stage = StartupStage::NotStarted;
        // Remains 0 when the run produced no DM.
        int firmId = 0;
        int lastPosition = 0;
        bool shopConnected = false;
        bool shopOpen = false;
        QString caption;
        QStringList statusTexts;
        // The port of the mySQL record the DM holds, as text. It is filled only when a settings
        // window exists.
        QString storedPortLine;
    };

    // Runs one configurator start in an inner scope, copies its state into o, lets whileRunning
    // act (it may enter the event loop through Exec), then calls End(). After the scope closes it
    // checks that End() left nothing behind: no DM, no TUI, no connection name containing "#", no
    // top-level window, and no surprises or leftovers in the driver.
    void run(DialogDriver &driver, Outcome &o, const std::function<void(TConfigStartup &)> &whileRunning = {})
    {
        {
            // The startup object lives only in this block, so its destructor has run before any of
            // the leak checks below.
            TConfigStartup startup({m_s.configDir(), QStringLiteral("OLNK5_config")});
            o.started = startup.Start();
            o.stage = startup.Stage();
            o.lastPosition = startup.LastPosition();
            o.shopConnected = startup.ShopConnected();
            // DM() is read only when it is non-null, so a start that stopped early leaves firmId
            // and shopOpen at their defaults.
            if (startup.DM()) {
                o.firmId = startup.DM()->WFMagFirm()->FirmId();
                o.shopOpen = startup.DM()->myConn().isOpen();
            }
            // qobject_cast gives null when there is no settings window, so caption, statusTexts
            // and storedPortLine stay empty.
            if (auto *w = qobject_cast<TfConfigMain *>(startup.MainWindow())) {
                o.caption = w->windowTitle();
                // Order: after the copy, then the mappings for C, Z, A and Y. Tests compare
                // statusTexts by position in this order.
                for (TLblButtonEdit *e : {w->albeSOTEStatusPoPrzepisaniuDoMag, w->albeSOTEStatusDlaMagC, w->albeSOTEStatusDlaMagZ,
                                          w->albeSOTEStatusDlaMagA, w->albeSOTEStatusDlaMagY})
                    o.statusTexts << e->text();
                o.storedPortLine = QString::number(startup.DM()->AppConfig()->mySQLConfigDB()->Port);
            }
            // The hook runs before End(), while the window and the DM still exist.
            if (whileRunning)
                whileRunning(startup);
            startup.End();
            // Both checks run right after End() and before the destructor, so End() itself must
            // free the DM and the UI singleton.
            QCOMPARE(startup.DM(), nullptr);
            QCOMPARE(TUI::Instance(), nullptr);
        }
        // Lets posted events run before the window and connection checks.
        QCoreApplication::processEvents();
        const QStringList connections = QSqlDatabase::connectionNames();
        // Any connection whose name contains "#" fails the test, and every remaining name is
        // listed in the message.
        QVERIFY2(connections.filter(QStringLiteral("#")).isEmpty(), qPrintable(connections.join(QLatin1Char(' '))));
        // Any top-level widget still alive fails the test and is reported by its object name.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(false, qPrintable(QStringLiteral("window left: ") + w->objectName()));
        // The driver must have met no window it had no script for, and every scripted window must
        // have come (pending is 0).
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(QStringLiteral(" / "))));
        QCOMPARE(driver.pending(), 0);
    }
// A failed QCOMPARE or QVERIFY inside run() returns only from run(). The macro checks
// currentTestFailed and returns from the calling test, so its own checks never run on a
// half-filled Outcome.
#define RUN(...) \
    do { \
        run(__VA_ARGS__); \
        if (QTest::currentTestFailed()) \
            return; \
    } while (false)

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_s.start(QStringLiteral("configstartup"), &error), qPrintable(error));
        m_s.ensureWfmagUpgraded();
        m_s.ensureShopUpgraded();
    }

    // A stored connection that does not work brings the connection dialog at
    // once, without the warning the client shows first.
    void brokenStoredConnectionGoesToTheDialog()
    {
        // The stored connection names a database that does not exist, so the first connection
        // attempt fails.
        m_s.writeConnectionFile(QStringLiteral("NIE_MA_TAKIEJ"));
        DialogDriver d;
        d.window(QStringLiteral("fGetWFMagSQLConn"), [this](QWidget *w) {
            w->findChild<QComboBox *>(QStringLiteral("cxCmbBxDatabase"))->setEditText(m_s.wfmag.database());
            DialogDriver::clickLater(w->findChild<QPushButton *>(QStringLiteral("cxBtnOK")));
        });
        // Cancelling the sign-in ends the start at the SignIn stage.
        d.window(QStringLiteral("fWFMAGLogin"), press("cxBtnCancel"));
        Outcome o;
        RUN(d, o);
        QVERIFY(!o.started);
        QCOMPARE(o.stage, StartupStage::SignIn);
        // Only these two windows in this order: no message box comes before the connection dialog.
        QCOMPARE(d.seen, (QStringList{QStringLiteral("fGetWFMagSQLConn"), QStringLiteral("fWFMAGLogin")}));
    }

    // Every firm the operator may use is offered, configured or not; a firm
    // without settings opens on the defaults, its shop connection closed.
    void firmWithoutSettings_data()
    {
        QTest::addColumn<QList<int>>("configured");
        QTest::newRow("no firm configured") << QList<int>{};
        QTest::newRow("only the other firm configured") << QList<int>{1};
    }
    // Firm 2 is chosen in both rows. In the second row only firm 1 has settings, so firm 2 still
    // has none.
    void firmWithoutSettings()
    {
        QFETCH(QList<int>, configured);
        m_s.writeConnectionFile();
        // Removes every firm's settings row, so the configured list alone decides which firms have
        // settings.
        m_s.wfmagSql(QStringLiteral("delete from dbo.OLNK5_tFirmaUstawienia"));
        for (int firm : configured)
            m_s.configureFirm(firm);
        DialogDriver d;
        d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("admin")));
        d.window(QStringLiteral("fFirmChange"), pickFirm({QStringLiteral("Hurtownia Wisła"), QStringLiteral("Ostrolink")}, 2));
        Outcome o;
        bool defaults = false;
        RUN(d, o, [&](TConfigStartup &s) {
            const TAppConfig *c = s.DM()->AppConfig();
            // The defaults are what an empty settings text gives.
            TmySQLConfig my;
            // Loading an empty text into fresh records gives the defaults; comparing ToString()
            // output compares every field at once.
            TSOTEConfig sote;
            TWFMAGConfig wf;
            my.LoadFromText(QString());
            sote.LoadFromText(QString());
            wf.LoadFromText(QString());
            defaults = c->mySQLConfigDB()->ToString() == my.ToString() && c->SOTEConfigDB()->ToString() == sote.ToString()
                       && c->WFMAGConfigDB()->ToString() == wf.ToString();
            // Closing without a change asks nothing and stores nothing.
            QTimer::singleShot(50, s.MainWindow(), [&s] { s.MainWindow()->close(); });
            // Exec() returns only after the timed close, and without a change the close asks
            // nothing, so 0 is expected without any box script.
            QCOMPARE(s.Exec(), 0);
        });
        QVERIFY(o.started);
        QCOMPARE(o.firmId, 2);
        QVERIFY(defaults);
        // 3306 is the port of the default mySQL record.
        QCOMPARE(o.storedPortLine, QStringLiteral("3306"));
        QVERIFY(!o.shopConnected);
        // All five status fields show the hint because the shop connection is closed.
        QCOMPARE(o.statusTexts, QStringList(5, QStringLiteral("Skonfiguruj połączenie z serwerem mySQL.")));
        // An empty stored text for firm 2 shows that neither the start nor the close wrote a row
        // for it.
        QCOMPARE(m_s.storedText(2), QString());
    }

    // A wrong shop password: the configurator opens with the shop connection
    // closed, while the client with the same settings stops at its MySQL stage.
    void wrongShopPassword()
    {
        m_s.writeConnectionFile();
        m_s.wfmagSql(QStringLiteral("delete from dbo.OLNK5_tFirmaUstawienia"));
        // Only the shop password in firm 1's stored settings is wrong; everything else is as
        // configureFirm writes it.
        m_s.configureFirm(1, [](TAppConfig &c) { c.mySQLConfigDB()->Pass = QStringLiteral("zle-haslo"); });
        {
            DialogDriver d;
            d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("admin")));
            d.window(QStringLiteral("fFirmChange"),
                     pickFirm({QStringLiteral("Hurtownia Wisła"), QStringLiteral("Ostrolink")}, 1));
            // Records what the splash shows during this run only.
            SplashRecorder splash;
            Outcome o;
            RUN(d, o);
            // No structure check without the connection.
            QCOMPARE(splash.shown, splashOfAStart(QStringLiteral("Logowanie do serwera mySQL...|14")));
            QVERIFY(o.started);
            QCOMPARE(o.stage, StartupStage::Started);
            QVERIFY(!o.shopConnected);
            QVERIFY(!o.shopOpen);
            // No message box appeared, so the failed shop connection was tolerated silently.
            QVERIFY(d.captions.isEmpty());
            // Even with the shop step skipped, the progress reaches kProgressMax.
            QCOMPARE(o.lastPosition, TConfigStartup::kProgressMax);
            QCOMPARE(o.caption, QStringLiteral("Konfigurator [ver. %1]").arg(QStringLiteral(OLNK5_VERSION_STRING)));
            QCOMPARE(o.statusTexts, QStringList(5, QStringLiteral("Skonfiguruj połączenie z serwerem mySQL.")));
        }
        {
            DialogDriver d;
            d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("admin")));
            // One box script for the client's MySQL error, answered with the default button.
            d.box();
            bool started = true;
            StartupStage stage = StartupStage::NotStarted;
            {
                // The same stored firm settings, read by the client under its own configuration
                // name.
                TClientStartup client({m_s.configDir(), QStringLiteral("OLNK5_client")});
                started = client.Start();
                stage = client.Stage();
                client.End();
            }
            QVERIFY(!started);
            // The client stops at its shop database stage, where the configurator went on.
            QCOMPARE(stage, StartupStage::ShopDatabase);
            QCOMPARE(d.captions, QStringList(QStringLiteral("mySQL")));
        }
    }

    // Everything in order: the shop database is connected and checked, the
    // window shows the stored status names, closing it ends the loop.
    void fullPath()
    {
        m_s.writeConnectionFile();
        m_s.wfmagSql(QStringLiteral("delete from dbo.OLNK5_tFirmaUstawienia"));
        // Mapping Z is set to status 3 so the window has one stored status name to show.
        m_s.configureFirm(1, [](TAppConfig &c) { c.WFMAGConfigDB()->IDStatusSOTEWFMagZ = 3; });
        DialogDriver d;
        d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("admin")));
        d.window(QStringLiteral("fFirmChange"), pickFirm({QStringLiteral("Hurtownia Wisła"), QStringLiteral("Ostrolink")}, 1));
        Outcome o;
        int exitCode = -1;
        bool splashGone = false;
        SplashRecorder splash;
        RUN(d, o, [&](TConfigStartup &s) {
            // Read inside the hook: by the time the settings window is running, the splash has
            // already been freed.
            splashGone = s.Splash() == nullptr;
            // The single-shot timer is tied to the main window, so the close happens inside Exec()
            // and the loop then returns.
            QTimer::singleShot(50, s.MainWindow(), [&s] { s.MainWindow()->close(); });
            exitCode = s.Exec();
        });
        QVERIFY(o.started);
        QVERIFY(o.shopConnected);
        QVERIFY(splashGone);
        QCOMPARE(exitCode, 0);
        // 16 is the maximum that splashOfAStart also opens with.
        QCOMPARE(o.lastPosition, 16);
        // With a working connection, positions 13 and 14 are both structure checks.
        QCOMPARE(splash.shown, splashOfAStart(QStringLiteral("Sprawdzanie poprawności struktur danych mySQL...|13"),
                                              QStringLiteral("Sprawdzanie poprawności struktur danych mySQL...|14")));
        // Unset statuses (-1) show nothing; status 3 shows its name.
        QCOMPARE(o.statusTexts, (QStringList{QString(), QString(), QStringLiteral("W realizacji"), QString(), QString()}));
    }

    // Under a window manager the sign-in, its error box and the firm dialog
    // come above the splash, with their captions alone as titles.
    void startupWindowsAboveTheSplash()
    {
        QString why;
        // Skips with the reason UnderWindowManager gives, because stacking can only be checked
        // when a window manager places the windows.
        if (!WindowStacking::UnderWindowManager(&why))
            QSKIP(qPrintable(why));
        m_s.writeConnectionFile();
        QStringList problems;
        // Wraps a handler so that stacking and title problems are collected rather than failing at
        // once. The wrapped action still runs, so the whole sequence finishes and every problem is
        // reported together at the end.
        auto above = [&problems](std::function<void(QWidget *)> act) {
            return [&problems, act](QWidget *w) {
                QWidget *splash = WindowStacking::Splash();
                const QString caption = w->windowTitle();
                // A missing splash and a window below the splash are both recorded under the
                // dialog's caption.
                if (!splash)
                    problems << caption + QStringLiteral(": no splash");
                else if (const QString p = WindowStacking::CheckAbove(w, splash); !p.isEmpty())
                    problems << caption + QStringLiteral(": ") + p;
                // The title as the window manager shows it must not contain "Ostrolink" or an em
                // dash, that is, it must be the caption alone.
                const QString title = WindowStacking::Title(w);
                if (title.contains(QLatin1String("Ostrolink")) || title.contains(QStringLiteral("—")))
                    problems << caption + QStringLiteral(": title ") + title;
                act(w);
            };
        };
        DialogDriver d;
        // Sequence: a wrong password, its error box confirmed with OK, a right password, then the
        // firm dialog cancelled, so the start must not succeed.
        d.window(QStringLiteral("fWFMAGLogin"), above(signIn(QStringLiteral("ADMIN"), QStringLiteral("nie-to-haslo"))));
        d.window(QStringLiteral("MessageForm"), above(press("OK")));
        d.window(QStringLiteral("fWFMAGLogin"), above(signIn(QStringLiteral("ADMIN"), QStringLiteral("admin"))));
        d.window(QStringLiteral("fFirmChange"), above(press("cxBtnCancel")));
        Outcome o;
        RUN(d, o);
        QVERIFY(!o.started);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The close question after a change: Yes stores and ends, No ends
    // without storing, Cancel keeps the window (a later No then ends it).
    // The program ends in each case: the loop returns.
    void closeQuestionEndsTheProgram_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("stored");
        // Each row lists the box answers in order and whether the firm's stored text should differ
        // afterwards.
        QTest::newRow("Tak") << QStringList{QStringLiteral("Yes")} << true;
        QTest::newRow("Nie") << QStringList{QStringLiteral("No")} << false;
        QTest::newRow("Anuluj, then Nie") << QStringList{QStringLiteral("Cancel"), QStringLiteral("No")} << false;
    }
    void closeQuestionEndsTheProgram()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, stored);
        m_s.writeConnectionFile();
        m_s.wfmagSql(QStringLiteral("delete from dbo.OLNK5_tFirmaUstawienia"));
        m_s.configureFirm(1);
        // The text before the run; only a Yes answer may change it.
        const QString before = m_s.storedText(1);
        DialogDriver d;
        d.window(QStringLiteral("fWFMAGLogin"), signIn(QStringLiteral("ADMIN"), QStringLiteral("admin")));
        d.window(QStringLiteral("fFirmChange"), pickFirm({QStringLiteral("Hurtownia Wisła"), QStringLiteral("Ostrolink")}, 1));
        for (const QString &answer : answers)
            d.box(answer);
        Outcome o;
        int exitCode = -1;
        bool hung = false;
        QList<bool> visibleAfterAnswer;
        RUN(d, o, [&](TConfigStartup &s) {
            auto *w = qobject_cast<TfConfigMain *>(s.MainWindow());
            QVERIFY(w);
            // The URL change marks the settings as modified, so the close below asks the question.
            w->cxTxtShopURL->setText(QStringLiteral("https://sklep.example.pl/zmieniony"));
            // First close attempt, 50 ms after the loop starts.
            QTimer::singleShot(50, w, [w] { w->close(); });
            // With two answers (Cancel then No), a second close 1.5 s later first records whether
            // Cancel left the window visible and then asks again.
            if (answers.size() > 1)
                QTimer::singleShot(1500, w, [w, &visibleAfterAnswer] {
                    visibleAfterAnswer << w->isVisible();
                    w->close();
                });
            // A loop that keeps waiting for a hidden window is a hang: the
            // guard ends it and the test fails.
            QTimer::singleShot(15000, w, [w, &hung] {
                // Reached only if the loop is still running after 15 s. Deleting the window ends
                // it, and the flag makes the test fail.
                hung = true;
                w->deleteLater();
            });
            exitCode = s.Exec();
        });
        QVERIFY2(!hung, "the configurator kept running after the close question");
        QCOMPARE(exitCode, 0);
        // One "Uwaga" question per answer: with Cancel and then No the question appears twice.
        QCOMPARE(d.captions, QStringList(answers.size(), QStringLiteral("Uwaga")));
        // A single entry is expected only in the two-answer row, and it must be true.
        QCOMPARE(visibleAfterAnswer, answers.size() > 1 ? QList<bool>{true} : QList<bool>{});
        // The stored text changes exactly when the answer was Yes.
        QCOMPARE(m_s.storedText(1) != before, stored);
    }

    void cleanupTestCase()
    {
        m_s.stop();
    }
};

QTEST_MAIN(TestConfigStartup)
#include "tst_configstartup.moc"
