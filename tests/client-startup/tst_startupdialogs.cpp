// The start-up dialogs on their own, against the WF-MAG sandbox: what they
// list, clear, refuse and store.

#include "core/erp/MSSQLStructure.h"
#include "core/erp/SqlRun.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "tests/support/MessageBoxWatcher.h"
#include "tools/wfmag-sandbox/tds/SsrpResponder.h"
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/TfFirmChange.h"
#include "ui/dialogs/TfGetWFMagSQLConn.h"
#include "ui/dialogs/TfWFMAGLogin.h"
#include "ui/dialogs/TfWFMAGSQLStructUpdate.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Drives the WF-MAG start-up dialogs for connection, sign-in, firm choice and structure upgrade
// against a sandbox SQL Server that initTestCase starts and cleanupTestCase stops. initTestCase
// points XDG_CONFIG_HOME into a temporary directory, starts the sandbox, builds the shared
// connection object and sets up the QODBC connection "tst_dialogs", which sql, ensureUpgraded and
// several tests reuse. Modal dialogs are driven through execWith, which queues the test steps to
// run inside the dialog's own event loop. MessageBoxWatcher records the captions and texts of the
// boxes shown meanwhile. upgradeDialog starts a second sandbox of its own, which begins with no
// structures.
class TestStartupDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Sandbox server whose port and database name feed server() and every dialog; it is started in
    // initTestCase and stopped in cleanupTestCase.
    wfmag::SandboxInstance m_wfmag;
    // Shared connection settings, built on the temporary directory path with a trailing '/';
    // dialogs get a raw pointer to it, so it must outlive them.
    std::unique_ptr<TWFMagSQLConnClass> m_conn;
    // The "tst_dialogs" connection; cleanupTestCase clears this handle before removeDatabase so no
    // copy of it stays in use.
    QSqlDatabase m_db;

    QString server() const { return QStringLiteral("127.0.0.1,%1").arg(m_wfmag.port()); }

    // Runs fn while the dialog is shown modally; the dialog's result.
    static int execWith(QDialog &dialog, const std::function<void()> &fn)
    {
        // A zero-delay timer with the dialog as context fires only after exec below has entered
        // its event loop, so fn sees the dialog shown.
        QTimer::singleShot(0, &dialog, [&dialog, fn] {
            fn();
            if (dialog.isVisible()) // a failed check must not leave the dialog waiting
                dialog.done(-1);
        });
        // The result is whatever done() received: Accepted or Rejected from the dialog itself, or
        // -1 when fn left it open.
        return dialog.exec();
    }

    // Runs one statement on the shared connection through SqlRun::Exec with no bound values, and
    // fails the test with the reported error text.
    void sql(const QString &text)
    {
        QSqlQuery q(m_db);
        QString error;
        QVERIFY2(SqlRun::Exec(q, text, {}, &error), qPrintable(error));
    }

    void ensureUpgraded()
    {
        // Upgrades only when the stored version differs from the required one, so a second call,
        // or a sandbox already upgraded, skips the run.
        if (!MSSQLStructure::VersionMatches(MSSQLStructure::GetMSSQLStructVersion(m_db))) {
            MSSQLStructure::UpgradeRun run;
            QVERIFY(run.Run(m_db));
        }
    }

private slots:
    void initTestCase()
    {
        // Set before anything reads settings, so settings the dialogs write land under the
        // temporary directory.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        QString error;
        QVERIFY2(m_wfmag.start(&error), qPrintable(error));
        // The directory passed ends with '/'; serverErrors builds its own object the same way with
        // "other/".
        m_conn = std::make_unique<TWFMagSQLConnClass>(m_dir.path() + QLatin1Char('/'), QStringLiteral("OLNK5"));
        m_conn->SetParams(server(), m_wfmag.database());
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("tst_dialogs"));
        QString status;
        // The connection must test as "OK"; the later tests run their queries on m_db after this.
        m_conn->TestConnection(m_db, status, &error);
        QCOMPARE(status, QStringLiteral("OK"));
    }

    // Leaving the server box lists the server's WF-MAG databases; a typed
    // name the server does not list (letter case counts) is cleared.
    void databaseListOnLeavingServer_data()
    {
        // Each row gives the database name typed into the dialog and the name DatabaseName() must
        // return once the list is filled; an empty kept means the typed text was cleared.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("listed") << m_wfmag.database() << m_wfmag.database();
        QTest::newRow("not listed") << "INNA_BAZA"
                                    << "";
        // A lower-case copy of the sandbox name is cleared, so the match with the listed names is
        // case-sensitive.
        QTest::newRow("other letter case") << m_wfmag.database().toLower() << "";
    }
    void databaseListOnLeavingServer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        TfGetWFMagSQLConn dialog(nullptr, typed, server(), m_conn.get());
        MessageBoxWatcher boxes;
        execWith(dialog, [&] {
            // Focus changes only take effect in an active window, so the dialog is made active
            // before focus leaves the server box.
            QApplication::setActiveWindow(&dialog);
            dialog.cxCmbBxServer()->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(dialog.cxCmbBxServer()->hasFocus());
            // Moving focus as the Tab key would is what triggers the listing; the QTRY waits for
            // the single database the sandbox lists.
            dialog.cxCmbBxDatabase()->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(dialog.cxCmbBxDatabase()->count(), 1);
            dialog.reject();
        });
        // Checked after exec returns: in every row the list holds the sandbox's database, whatever
        // was typed.
        QCOMPARE(dialog.cxCmbBxDatabase()->itemText(0), m_wfmag.database());
        QCOMPARE(dialog.DatabaseName(), kept);
        QVERIFY(boxes.texts.isEmpty());
    }

    // Clicking "Anuluj" from the server box tests nothing: an unreachable
    // server gives no error box and the database box keeps its text.
    void leavingServerForCancelTestsNothing()
    {
        // Nothing listens on loopback port 1, so any server test run here would fail and show an
        // error box.
        TfGetWFMagSQLConn dialog(nullptr, QStringLiteral("BAZA"), QStringLiteral("127.0.0.1,1"), m_conn.get());
        MessageBoxWatcher boxes;
        const int result = execWith(dialog, [&] {
            QApplication::setActiveWindow(&dialog);
            dialog.cxCmbBxServer()->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(dialog.cxCmbBxServer()->hasFocus());
            // The click takes focus from the server box, and the dialog must tell this apart from
            // leaving for the database box.
            QTest::mouseClick(dialog.cxBtnCancel(), Qt::LeftButton);
            QTest::qWait(200); // a test started by leaving the box would run now
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(dialog.DatabaseName(), QStringLiteral("BAZA"));
        QVERIFY(boxes.texts.isEmpty());
    }

    // Server errors: the program's login refused means WF-MAG is not installed there.
    void serverErrors()
    {
        // This ini, in a separate directory, names a login the sandbox does not know, so the
        // server answers but refuses it.
        QFile ini(m_dir.filePath(QStringLiteral("other/OLNK5_MSSQLCon.ini")));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("other"))));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Connection]\r\nSqlLogin=nieznany\r\nSqlPassword=x\r\n");
        ini.close();
        TWFMagSQLConnClass other(m_dir.filePath(QStringLiteral("other/")), QStringLiteral("OLNK5"));
        QString message;
        QVERIFY(other.LoadFromIni(&message));
        TfGetWFMagSQLConn dialog(nullptr, QString(), server(), &other);
        MessageBoxWatcher boxes;
        // TestServer(true) shows the error box and returns false; FillDatabaseList(true) then
        // shows a second box and lists nothing.
        QVERIFY(!dialog.TestServer(true));
        dialog.FillDatabaseList(true);
        QCOMPARE(boxes.captions, (QStringList{QStringLiteral("Błąd"), QStringLiteral("Błąd")}));
        QCOMPARE(boxes.texts.value(0), QStringLiteral("Na wybranym serwerze MSSQL nie zainstalowano struktur programu WF-Mag."));
        QCOMPARE(dialog.cxCmbBxDatabase()->count(), 0);
        // Quietly: no box.
        QVERIFY(!dialog.TestServer(false));
        // The count stays at two because TestServer(false) shows no box.
        QCOMPARE(boxes.texts.size(), 2);
    }

    // "Ok" with an empty box warns and stays open; both filled closes with OK.
    void okNeedsBothBoxes()
    {
        TfGetWFMagSQLConn dialog(nullptr, QString(), server(), m_conn.get());
        MessageBoxWatcher boxes;
        const int result = execWith(dialog, [&] {
            // With the database box empty, OK shows one "Uwaga" box and leaves the dialog open.
            dialog.cxBtnOK()->click();
            QTRY_COMPARE(boxes.texts.size(), 1);
            QVERIFY(dialog.isVisible());
            dialog.cxCmbBxDatabase()->setEditText(QStringLiteral("X"));
            // Once both boxes have text, Return triggers the default button and exec returns
            // Accepted.
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(boxes.captions, QStringList(QStringLiteral("Uwaga")));
        QCOMPARE(boxes.texts, QStringList(QStringLiteral("Uzupełnij brakujące dane.")));
    }

    // The server list comes from the SQL Server Browser the first time it drops down.
    void serverListFromBrowser()
    {
        // The responder runs on its own thread so it can answer the browser query while
        // FillServerList runs synchronously on this thread.
        QThread thread;
        thread.start();
        QObject context;
        context.moveToThread(&thread);
        wfmag::SsrpResponder *responder = nullptr;
        quint16 port = 0;
        // BlockingQueuedConnection waits until the lambda has run on the worker thread, so port is
        // set before it is read below; it stays 0 if listen failed.
        QMetaObject::invokeMethod(
            &context,
            [&] {
                // Listening on port 0 takes a free UDP port; the responder announces instance
                // WFMAG on host SANDBOX, pointing at the sandbox's TCP port.
                responder = new wfmag::SsrpResponder(QStringLiteral("SANDBOX"), QStringLiteral("WFMAG"), m_wfmag.port());
                if (responder->listen(QHostAddress::LocalHost, 0))
                    port = responder->udpPort();
            },
            Qt::BlockingQueuedConnection);
        {
            TfGetWFMagSQLConn dialog(nullptr, QString(), QStringLiteral("wpisany"), m_conn.get());
            // Aims the browser query at the local responder alone.
            dialog.SetBrowserTargets({{QHostAddress::LocalHost, port}});
            dialog.FillServerList();
            QCOMPARE(dialog.cxCmbBxServer()->count(), 1);
            // The listed entry is the host and the instance joined by a backslash.
            QCOMPARE(dialog.cxCmbBxServer()->itemText(0), QStringLiteral("SANDBOX\\WFMAG"));
            QCOMPARE(dialog.ServerName(), QStringLiteral("wpisany")); // what was typed stays
        }
        // The responder was created on the worker thread, so it is deleted there; detaching
        // context from any thread lets it be destroyed here once the worker has stopped.
        QMetaObject::invokeMethod(
            &context,
            [&] {
                delete responder;
                context.moveToThread(nullptr);
            },
            Qt::BlockingQueuedConnection);
        // Quit and wait, so the thread has finished before the QThread object goes out of scope.
        thread.quit();
        thread.wait();
    }

    // Sign-in: OK only with a user; the focus goes where typing is needed.
    void signInDialog_data()
    {
        // remembered is the login passed in, okEnabled is the OK button's state on opening, and
        // focused is the objectName of the widget that should get focus.
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<QString>("focused");
        QTest::newRow("first start") << "" << false << "cxTxtUser";
        QTest::newRow("remembered login") << "ADMIN" << true << "cxTxtPassword";
    }
    void signInDialog()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, okEnabled);
        QFETCH(QString, focused);
        TfWFMAGLogin dialog(nullptr, remembered, m_db);
        const int result = execWith(dialog, [&] {
            QApplication::setActiveWindow(&dialog);
            // Compares object names, using an empty string when no widget has focus, and retries
            // until focus settles after the dialog is shown.
            QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
            QCOMPARE(dialog.cxBtnOK()->isEnabled(), okEnabled);
            // OK follows the user box: it is enabled with any text and disabled when the box is
            // cleared, whatever login was remembered.
            dialog.cxTxtUser()->setText(QStringLiteral("JKOWALSKI"));
            QVERIFY(dialog.cxBtnOK()->isEnabled());
            dialog.cxTxtUser()->clear();
            QVERIFY(!dialog.cxBtnOK()->isEnabled());
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        // After Escape rejects the dialog, no user id is set.
        QCOMPARE(dialog.UserId(), 0);
    }

    // Firm dialog: the model under test, the hidden id, and its placement and
    // columns kept between openings.
    void firmDialog()
    {
        ensureUpgraded();
        // Clears the firm settings so that no firm counts as configured; the "configured only"
        // dialog below then lists none.
        sql(QStringLiteral("delete from dbo.OLNK5_tFirmaUstawienia"));
        // Layout ini in the temporary directory; the second dialog reads what the first one left
        // there.
        TOBJIni ini(m_dir.filePath(QStringLiteral("firm_ui.ini")), QString());
        {
            TfFirmChange dialog(nullptr, false, &ini, 1, m_db, QStringLiteral("STANDARD"));
            // Both testers watch the source model and the proxy for breaches of the model contract
            // while the dialog is used, and report them through QtTest.
            QAbstractItemModelTester modelTester(dialog.msQryFirms(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            QAbstractItemModelTester proxyTester(dialog.FirmsProxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            QCOMPARE(dialog.FirmsProxy()->rowCount(), 2); // firms 1 and 2 keep warehouses; 3 does not
            QVERIFY(dialog.cxGrdFirms()->isColumnHidden(TfFirmChange::kColId));
            QCOMPARE(dialog.FirmsProxy()->headerData(TfFirmChange::kColNazwa, Qt::Horizontal).toString(),
                     QStringLiteral("Nazwa"));
            // Proxy row 1 is firm 1 because the rows are in name order, which puts "Hurtownia
            // Wisła" (firm 2) in row 0.
            dialog.cxGrdFirms()->setCurrentIndex(dialog.FirmsProxy()->index(1, TfFirmChange::kColNazwa));
            QCOMPARE(dialog.SelectedFirmId(), 1); // "Ostrolink" after "Hurtownia Wisła"
            // Double click picks the row.
            const int result = execWith(dialog, [&] {
                dialog.move(130, 140);
                dialog.resize(420, 330);
                // Showing the id column here checks that the next opening hides it again, even
                // with the stored layout.
                dialog.cxGrdFirms()->setColumnHidden(TfFirmChange::kColId, false); // as a stored layout might
                QTest::qWait(50);
                // Cell of row 0, which is firm 2; the click selects it and the double click
                // accepts.
                const QRect cell = dialog.cxGrdFirms()->visualRect(dialog.FirmsProxy()->index(0, TfFirmChange::kColNazwa));
                QTest::mouseClick(dialog.cxGrdFirms()->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(dialog.cxGrdFirms()->viewport(), Qt::LeftButton, {}, cell.center());
            });
            QCOMPARE(result, int(QDialog::Accepted));
            QCOMPARE(dialog.SelectedFirmId(), 2);
        }
        // Built after the first dialog is destroyed, so it reads the size, position and columns
        // that dialog left in ini.
        TfFirmChange again(nullptr, false, &ini, 1, m_db, QStringLiteral("STANDARD"));
        QCOMPARE(again.size(), QSize(420, 330));
        QCOMPARE(again.pos(), QPoint(130, 140));
        QVERIFY(again.cxGrdFirms()->isColumnHidden(TfFirmChange::kColId));
        // Only configured firms: none.
        TfFirmChange configured(nullptr, true, nullptr, 1, m_db, QStringLiteral("STANDARD"));
        QCOMPARE(configured.FirmsProxy()->rowCount(), 0);
        QVERIFY(!configured.cxBtnOK()->isEnabled());
    }

    // The upgrade window: nothing runs without the backup box; a failing step
    // leaves "Wykonaj" on and closes with Cancel; a good run turns "Anuluj"
    // into "Zamknij", which (also on Esc) closes with OK.
    void upgradeDialog()
    {
        // A second sandbox with no WF-MAG structures, so the upgrade runs from the start, on its
        // own connection "tst_fresh".
        wfmag::SandboxInstance fresh;
        QString error;
        QVERIFY2(fresh.start(&error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("tst_fresh"));
        db.setDatabaseName(fresh.connectionString());
        QVERIFY(db.open());
        {
            // The required version is shown with the system locale's decimal separator, so the
            // expected text is built with it.
            const QString sep = QLocale::system().decimalPoint();
            TfWFMAGSQLStructUpdate dialog(nullptr, db);
            QCOMPARE(dialog.cxLblCurrentVer()->text(), QStringLiteral("Aktualna wersja struktur w bazie: brak struktur"));
            QCOMPARE(dialog.cxLblRequiredVer()->text(),
                     QStringLiteral("Wymagana wersja struktur w bazie: 0") + sep + QStringLiteral("004"));
            MessageBoxWatcher boxes;
            // Without the backup box ticked, Execute only shows the "Backup" box, and the version
            // stays -1, meaning no structures.
            dialog.Execute();
            QCOMPARE(boxes.captions, QStringList(QStringLiteral("Backup")));
            QCOMPARE(boxes.texts.value(0), QStringLiteral("Jeśli wykonałeś kopię zapasową bazy (Backup), zaznacz opcję "
                                                          "\"Kopia zpasowa bazy MS SQL została wykonana\"."));
            QCOMPARE(MSSQLStructure::GetMSSQLStructVersion(db), -1.0);

            // A settings table left behind without its version row makes step 0.001 fail.
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("create table dbo.OLNK5_tFirmaUstawienia (SHOPID varchar(50) not null)")));
            dialog.cxChckBxBackup()->setChecked(true);
            dialog.Execute();
            QVERIFY(!dialog.Succeeded());
            QVERIFY(dialog.cxBtnExecute()->isEnabled());
            QCOMPARE(dialog.cxBtnCancel()->text(), QStringLiteral("Anuluj"));
            // The failed run still logs later steps: the memo holds the 0,001 error and a check of
            // 0,004.
            const QString memo = dialog.cxMemo()->toPlainText();
            QVERIFY2(memo.contains(QStringLiteral("  Błą podczas wgrywania wersji 0,001: ")), qPrintable(memo));
            QVERIFY(memo.contains(QStringLiteral("  Wersja 0,004 sprawdzona.")));
            QCOMPARE(dialog.cxLblCurrentVer()->text(), QStringLiteral("Aktualna wersja struktur w bazie: brak struktur"));
            // After a failed run, Escape rejects the dialog.
            QCOMPARE(execWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }), int(QDialog::Rejected));

            // With the table dropped, the same dialog runs again and every step succeeds.
            QVERIFY(q.exec(QStringLiteral("drop table dbo.OLNK5_tFirmaUstawienia")));
            dialog.Execute();
            QVERIFY(dialog.Succeeded());
            QVERIFY(!dialog.cxBtnExecute()->isEnabled());
            QCOMPARE(dialog.cxBtnCancel()->text(), QStringLiteral("Zamknij"));
            QCOMPARE(dialog.cxPrgrsBar()->value(), dialog.cxPrgrsBar()->maximum());
            // On success the progress bar stands at its maximum, which is 5.
            QCOMPARE(dialog.cxPrgrsBar()->maximum(), 5);
            QVERIFY(dialog.cxMemo()->toPlainText().endsWith(QStringLiteral("Proces aktualizacji struktur przebiegł pomyślnie.")));
            QCOMPARE(dialog.cxLblCurrentVer()->text(),
                     QStringLiteral("Aktualna wersja struktur w bazie: 0") + sep + QStringLiteral("004"));
            // After success, Escape closes the dialog with Accepted.
            QCOMPARE(execWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }), int(QDialog::Accepted));
        }
        // The handle is cleared before removeDatabase so that no copy keeps the connection in use.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_fresh"));
        fresh.stop();
    }

    // Closes and drops the shared connection before stopping the sandbox it points at.
    void cleanupTestCase()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_dialogs"));
        m_wfmag.stop();
    }
};

QTEST_MAIN(TestStartupDialogs)
#include "tst_startupdialogs.moc"
