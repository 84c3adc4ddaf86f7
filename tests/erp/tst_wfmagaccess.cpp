/*
 * Integration tests run the ERP data access code over QODBC against local TDS sandbox databases.
 * They cover connection testing and its login messages, structure upgrades and their log lines,
 * sign-in, remembered logins, firm choice, stored settings, orders, dates, counted records and
 * photo copying. Wfmag starts a sandbox, registers a uniquely named ODBC connection, points the
 * connection class at it, and drops that connection in its destructor. m_demo holds demo data and
 * is upgraded once in initTestCase. The slots share it and QtTest runs them in declaration order,
 * so rows one slot changes, such as firm settings or user 3's hash, stay for later slots.
 */
#include "core/erp/MSSQLStructure.h"
#include "core/erp/SqlRun.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/erp/TWFMagUserClass.h"
#include "core/erp/WFMagFunctions.h"
#include "core/settings/TAppConfig.h"
#include "tools/wfmag-sandbox/tds/SandboxEngine.h"
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A WF-MAG sandbox, reached through the product's own connection data
// (connection file in a folder of the test, QODBC, FreeTDS).
struct Wfmag {
    // Declared first, so it is destroyed last, after the connection handle and connection class
    // that talk to it.
    std::unique_ptr<wfmag::SandboxInstance> sandbox;
    // Temporary folder given to the connection class; rememberedLogin also points XDG_CONFIG_HOME
    // at it.
    QTemporaryDir folder;
    std::unique_ptr<TWFMagSQLConnClass> conn;
    QSqlDatabase db;
    // Connection name set by start(); it stays empty until then, and the destructor then has
    // nothing to remove.
    QString name;

    // Returns true only when TestConnection reports status OK, and on failure copies the
    // connection's message to error. The demo flag picks the engine with demo data. The result of
    // LoadFromIni is ignored.
    bool start(bool demo, QString *error)
    {
        sandbox = std::make_unique<wfmag::SandboxInstance>(
            [demo](QString *e) { return wfmag::openSandboxEngine(QString(), demo, e); }, wfmag::sandboxDatabaseName());
        if (!sandbox->start(error))
            return false;
        // This counter is shared by every Wfmag and gives wfmag1, wfmag2 and so on, so m_demo and
        // a test's own instance never register the same connection name.
        static int n = 0;
        name = QStringLiteral("wfmag%1").arg(++n);
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        conn = std::make_unique<TWFMagSQLConnClass>(folder.path() + QLatin1Char('/'), QStringLiteral("OLNK5"));
        QString message;
        conn->LoadFromIni(&message);
        conn->SetParams(QStringLiteral("127.0.0.1,%1").arg(sandbox->port()), sandbox->database());
        QString status;
        conn->TestConnection(db, status, &message);
        if (status != QLatin1String("OK") && error)
            *error = message;
        return status == QLatin1String("OK");
    }

    // Runs a batch; QFAIL-friendly error text.
    QString exec(const QString &sql, const SqlParams &params = {})
    {
        QSqlQuery q(db);
        QString error;
        // The error stays empty on success, so callers compare the result with QString() and a
        // failure prints the server's text.
        SqlRun::Exec(q, sql, params, &error);
        return error;
    }
    // Returns the first column of the first row, or a null QVariant when the query fails or finds
    // no row; a caller's toInt() on that gives 0.
    QVariant value(const QString &sql, const SqlParams &params = {})
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!SqlRun::Open(q, sql, params) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // Runs the structure upgrade on this connection and returns what UpgradeRun::Run returns. Each
    // log line goes to memo when one is given and is dropped otherwise.
    bool upgrade(QStringList *memo = nullptr)
    {
        MSSQLStructure::UpgradeRun run;
        run.memo = [memo](const QString &line) {
            if (memo)
                memo->append(line);
        };
        return run.Run(db);
    }
    ~Wfmag()
    {
        // Closing and releasing this handle first leaves no copy of the connection alive, which
        // removeDatabase needs to drop it without a still-in-use warning.
        db.close();
        db = QSqlDatabase();
        if (!name.isEmpty())
            QSqlDatabase::removeDatabase(name);
    }
};

// Builds the expected log-line prefixes for a states string. For "swf" it gives the opening line,
// step 0 checked, step 1 loading and loaded, then step 2 loading and the start of an error line.
// The error detail after the colon is left out because upgrades() compares with startsWith.
QStringList stepLines(const char *states)
{
    // states: one letter per step: s sprawdzona, w wgrana, f failed
    QStringList lines{QStringLiteral("Rozpoczęcie procesu aktualizacji struktur.")};
    for (int i = 0; states[i]; ++i) {
        // Step numbers come from UpgradeRun itself, so the expected lines use its numbering.
        const QString n = MSSQLStructure::UpgradeRun::StepNumber(i);
        if (states[i] == 's')
            lines << QStringLiteral("  Wersja %1 sprawdzona.").arg(n);
        else
            lines << QStringLiteral("  Wgrywanie wersji %1.").arg(n)
                  << (states[i] == 'w' ? QStringLiteral("  Wersja %1 wgrana pomyślnie.").arg(n)
                                       : QStringLiteral("  Błą podczas wgrywania wersji %1: ").arg(n));
    }
    return lines;
}

} // namespace

class TestWFMagAccess : public QObject
{
    Q_OBJECT

    Wfmag m_demo; // demo data, upgraded once in initTestCase

private slots:
    // Brings the shared demo database to structure version 0.004 before any slot runs. Later slots
    // use objects the upgrade creates, such as the settings table and the rights view that firm
    // choice reads.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_demo.start(true, &error), qPrintable(error));
        QVERIFY(m_demo.upgrade());
        QCOMPARE(MSSQLStructure::GetMSSQLStructVersion(m_demo.db), 0.004);
    }

    // Reuses m_demo's connection object with three parameter sets in turn: a missing database, a
    // port nobody listens on, then the real values. The last set leaves m_demo.conn pointing at
    // the sandbox again.
    void connectionTest()
    {
        QString status, message;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("conntest"));
        TWFMagSQLConnClass &c = *m_demo.conn;

        c.SetParams(QStringLiteral("127.0.0.1,%1").arg(m_demo.sandbox->port()), QStringLiteral("NIE_MA_TAKIEJ"));
        c.TestConnection(db, status, &message);
        QCOMPARE(status, QStringLiteral("Exception"));
        QVERIFY2(message.startsWith(QStringLiteral("Wystąpił błąd:\r\n")), qPrintable(message));
        QVERIFY(!db.isOpen());

        // Listening and then closing yields a local port with no listener at that moment, so the
        // connection attempt is refused.
        QTcpServer closed; // a port nobody answers on
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 deadPort = closed.serverPort();
        closed.close();
        c.SetParams(QStringLiteral("127.0.0.1,%1").arg(deadPort), m_demo.sandbox->database());
        c.TestConnection(db, status, &message);
        QCOMPARE(status, QStringLiteral("Exception"));
        QVERIFY(message.startsWith(QStringLiteral("Wystąpił błąd:\r\n")));

        c.SetParams(QStringLiteral("127.0.0.1,%1").arg(m_demo.sandbox->port()), m_demo.sandbox->database());
        c.TestConnection(db, status, &message);
        QCOMPARE(status, QStringLiteral("OK"));
        QVERIFY(message.isEmpty());
        db.close();
    }

    // A database upgraded by a later program: the run stops at once and says
    // the program must be updated; nothing is run, nothing reported as checked.
    void newerDatabaseIsNotUpgraded()
    {
        Wfmag w;
        QString error;
        QVERIFY2(w.start(false, &error), qPrintable(error));
        // Runs every step's script, batch by batch, on a fresh non-demo database, which brings it
        // to the program's own version.
        for (int step = 0; step < MSSQLStructure::UpgradeRun::kSteps; ++step)
            for (const QString &batch : MSSQLStructure::SplitBatches(MSSQLStructure::Script(step)))
                QCOMPARE(w.exec(batch), QString());
        // Adds a history row above the program's version; GetMSSQLStructVersion then reports
        // 0.005.
        QCOMPARE(w.exec(QStringLiteral(
                     "insert into dbo.OLNK5_tHistoriaWersji (WERSJA, DATA, OPIS) values (0.005, getdate(), 'nowsza')")),
                 QString());
        const double version = MSSQLStructure::GetMSSQLStructVersion(w.db);
        QCOMPARE(version, 0.005);
        QVERIFY(MSSQLStructure::IsNewerThanProgram(version));
        // The program's own version does not count as newer, and neither does -1, the value a
        // database without version history gives.
        QVERIFY(!MSSQLStructure::IsNewerThanProgram(0.004) && !MSSQLStructure::IsNewerThanProgram(-1));
        QStringList memo;
        QVERIFY(!w.upgrade(&memo));
        // The whole log is the single line from NewerDatabaseText, and the stored version stays at
        // 0.005.
        QCOMPARE(memo, QStringList{MSSQLStructure::NewerDatabaseText(0.005)});
        QVERIFY2(memo.first().contains(QStringLiteral("nowsze")) && memo.first().contains(QStringLiteral("Zaktualizuj program")),
                 qPrintable(memo.first()));
        QCOMPARE(MSSQLStructure::GetMSSQLStructVersion(w.db), 0.005);
    }

    // A login the server refuses: with the built-in login the server lacks
    // WF-MAG; with a login of the connection file, the server refused that login.
    void refusedLogin_data()
    {
        QTest::addColumn<QString>("fileLines"); // written to the connection file
        QTest::addColumn<QString>("message");
        const QString noWfmag = QStringLiteral("Na wybranym serwerze MSSQL nie zainstalowano struktur programu WF-Mag.");
        // An empty file and a file naming the built-in login both use the built-in login. The
        // sandbox lacks that login, so the message says the structures are missing rather than
        // that a login was refused.
        QTest::newRow("built-in login") << "" << noWfmag;
        QTest::newRow("built-in login named in the file") << "SqlLogin=WAPROKING\r\n" << noWfmag;
        QTest::newRow("custom login")
            << "SqlLogin=sa\r\nSqlPassword=zle-haslo\r\n"
            << "Serwer MSSQL odrzucił logowanie użytkownika SQL \"sa\" (SqlLogin i SqlPassword w pliku OLNK5_MSSQLCon.ini). "
               "Sprawdź nazwę użytkownika i hasło.";
        // With only a password set, the message names the built-in login, in lower case.
        QTest::newRow("built-in login, other password")
            << "SqlPassword=zle-haslo\r\n"
            << "Serwer MSSQL odrzucił logowanie użytkownika SQL \"waproking\" (SqlLogin i SqlPassword w pliku OLNK5_MSSQLCon.ini). "
               "Sprawdź nazwę użytkownika i hasło.";
    }
    void refusedLogin()
    {
        QFETCH(QString, fileLines);
        QFETCH(QString, message);
        // The server's only login is sa, with a password that no row supplies, so the server
        // refuses every row.
        wfmag::SandboxInstance other([](QString *e) { return wfmag::openSandboxEngine(QString(), false, e); },
                                     wfmag::sandboxDatabaseName());
        other.setLogins({{QStringLiteral("sa"), QStringLiteral("inne-haslo")}});
        QString error;
        QVERIFY2(other.start(&error), qPrintable(error));
        QTemporaryDir dir;
        {
            QFile f(dir.filePath(QStringLiteral("OLNK5_MSSQLCon.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file is a [Connection] section with CRLF line ends, followed by the row's lines.
            f.write((QStringLiteral("[Connection]\r\n") + fileLines).toUtf8());
        }
        TWFMagSQLConnClass c(dir.path() + QLatin1Char('/'), QStringLiteral("OLNK5"));
        QString status, text;
        QVERIFY2(c.LoadFromIni(&text), qPrintable(text));
        // Host and port use the colon form here.
        c.SetParams(QStringLiteral("127.0.0.1:%1").arg(other.port()), other.database());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("refused"));
        c.TestConnection(db, status, &text);
        QCOMPARE(status, QStringLiteral("Exception"));
        QCOMPARE(text, message);
        // The refusal text must not echo the password taken from the file.
        QVERIFY(!text.contains(QStringLiteral("zle-haslo")));
    }

    // No connection file at all, and LoadFromIni is never called; the outcome matches the built-in
    // login rows of refusedLogin.
    void serverWithoutWfmagLogin()
    {
        wfmag::SandboxInstance other([](QString *e) { return wfmag::openSandboxEngine(QString(), false, e); },
                                     wfmag::sandboxDatabaseName());
        other.setLogins({{QStringLiteral("sa"), QStringLiteral("inne-haslo")}});
        QString error;
        QVERIFY2(other.start(&error), qPrintable(error));
        QTemporaryDir dir;
        TWFMagSQLConnClass c(dir.path() + QLatin1Char('/'), QStringLiteral("OLNK5"));
        c.SetParams(QStringLiteral("127.0.0.1:%1").arg(other.port()), other.database());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("nologin"));
        QString status, message;
        c.TestConnection(db, status, &message);
        QCOMPARE(status, QStringLiteral("Exception"));
        QCOMPARE(message, QStringLiteral("Na wybranym serwerze MSSQL nie zainstalowano struktur programu WF-Mag."));
    }

    void upgrades_data()
    {
        QTest::addColumn<int>("preScripts");   // scripts run before the upgrade
        QTest::addColumn<QString>("sabotage"); // a batch run before the upgrade
        QTest::addColumn<QString>("states");
        QTest::addColumn<double>("versionAfter");
        // Each row starts a fresh non-demo database, runs the first preScripts step scripts, then
        // upgrades. From 0 scripts every step is loaded, and from 3 the first three are only
        // checked. The last row creates dbo.SOTE_vDostep in advance, so step 2 fails. The two
        // steps after it are listed as checked, and the version stays at 0.001, where the first
        // two scripts leave it.
        QTest::newRow("no version table") << 0 << QString() << "wwwww" << 0.004;
        QTest::newRow("empty history") << 1 << QString() << "swwww" << 0.004;
        QTest::newRow("version 0.002") << 3 << QString() << "sssww" << 0.004;
        QTest::newRow("already current") << 5 << QString() << "sssss" << 0.004;
        QTest::newRow("step 0.002 fails") << 2 << QStringLiteral("create table dbo.SOTE_vDostep (x int)") << "ssfss" << 0.001;
    }
    void upgrades()
    {
        QFETCH(int, preScripts);
        QFETCH(QString, sabotage);
        QFETCH(QString, states);
        QFETCH(double, versionAfter);
        Wfmag w;
        QString error;
        QVERIFY2(w.start(false, &error), qPrintable(error));
        // A fresh non-demo sandbox has no version history, which reads as -1.
        QCOMPARE(MSSQLStructure::GetMSSQLStructVersion(w.db), -1.0);
        for (int step = 0; step < preScripts; ++step)
            for (const QString &batch : MSSQLStructure::SplitBatches(MSSQLStructure::Script(step)))
                QCOMPARE(w.exec(batch), QString());
        if (!sabotage.isEmpty())
            QCOMPARE(w.exec(sabotage), QString());

        QStringList memo;
        const bool ok = w.upgrade(&memo);
        // The run succeeds exactly when no step is marked f.
        QCOMPARE(ok, !states.contains(QLatin1Char('f')));
        // The success line is expected only when the run succeeded. Each logged line must begin
        // with its expected prefix, so error details may follow it.
        QStringList expected = stepLines(states.toLatin1().constData());
        if (ok)
            expected << QStringLiteral("Proces aktualizacji struktur przebiegł pomyślnie.");
        QCOMPARE(memo.size(), expected.size());
        for (int i = 0; i < memo.size(); ++i)
            QVERIFY2(memo[i].startsWith(expected[i]), qPrintable(memo[i] + QStringLiteral(" <> ") + expected[i]));
        QCOMPARE(MSSQLStructure::GetMSSQLStructVersion(w.db), versionAfter);
        // Whatever happened, no transaction is left open on the connection.
        QCOMPARE(w.value(QStringLiteral("select @@TRANCOUNT")).toInt(), 0);
        // VersionMatches holds only for the version a full run reaches, 0.004 in these rows.
        QCOMPARE(MSSQLStructure::VersionMatches(versionAfter), ok);
    }

    void signIn_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("id");
        // Logins match regardless of case but passwords do not. An unknown login and a login
        // carrying quotes both give 0, the result for no match.
        QTest::newRow("right password") << "ADMIN"
                                        << "admin" << 1;
        QTest::newRow("login in other case") << "admin"
                                             << "admin" << 1;
        QTest::newRow("wrong password") << "ADMIN"
                                        << "Admin" << 0;
        // A password with Polish letters must check out for user 2.
        QTest::newRow("polish letters") << "JKOWALSKI" << QStringLiteral("zażółć") << 2;
        QTest::newRow("unknown") << "NIKT"
                                 << "x" << 0;
        QTest::newRow("quote in login") << "x' or '1'='1"
                                        << "x" << 0;
    }
    void signIn()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, id);
        // Returns the matching user's id, or 0 when no user matches.
        QCOMPARE(TWFMagUserClass::CheckWFMagUser(m_demo.db, login, password, true), id);
    }

    void lowerCaseHashNeverMatches()
    {
        // Stores user 3's hash in lower case, after which sign-in with the right password fails,
        // so the stored hash must keep the case WFMagPasswordHash produces. This change to the
        // demo data stays for the later slots.
        const QString lower = TWFMagUserClass::WFMagPasswordHash(QStringLiteral("Hurt2026!"), 3).toLower();
        QCOMPARE(m_demo.exec(QStringLiteral("update dbo.UZYTKOWNIK set HASLO = :h where ID_UZYTKOWNIKA = 3"),
                             {{QStringLiteral(":h"), lower}}),
                 QString());
        QCOMPARE(TWFMagUserClass::CheckWFMagUser(m_demo.db, QStringLiteral("ANOWAK"), QStringLiteral("Hurt2026!"), true), 0);
        // With the last argument false, the user is found by login alone, even with an empty
        // password.
        QCOMPARE(TWFMagUserClass::CheckWFMagUser(m_demo.db, QStringLiteral("ANOWAK"), QString(), false), 3);
    }

    void rememberedLogin()
    {
        // On Unix-like systems QSettings takes user settings from XDG_CONFIG_HOME, so pointing it
        // at the test folder keeps the remembered login out of the real configuration.
        qputenv("XDG_CONFIG_HOME", m_demo.folder.path().toUtf8());
        {
            TWFMagUserClass user(m_demo.db, QStringLiteral("Varnel/Ostrolink_ST5/test"));
            // On a first run no login is remembered, yet the settings file already exists once the
            // object is built.
            QVERIFY(user.Login().isEmpty());
            QVERIFY(QFile::exists(user.IniFileName()));
            user.SignedIn(2, QStringLiteral("JKOWALSKI"));
            QVERIFY(user.Zalogowany());
        }
        // A new object reads back the remembered login but starts signed out, so the signed-in
        // state is not remembered.
        TWFMagUserClass again(m_demo.db, QStringLiteral("Varnel/Ostrolink_ST5/test"));
        QCOMPARE(again.Login(), QStringLiteral("JKOWALSKI"));
        QVERIFY(!again.Zalogowany());
    }

    void firmName()
    {
        // FirmName returns the full name from the firm table, and an empty string for an id with
        // no firm.
        TWFMagFirmClass firm(1, m_demo.db);
        const QString name = firm.FirmName();
        QVERIFY(!name.isEmpty());
        QCOMPARE(name, m_demo.value(QStringLiteral("select NAZWA_PELNA from dbo.FIRMA where ID_FIRMY = 1")).toString());
        firm.SetFirmId(999);
        QVERIFY(firm.FirmName().isEmpty());
    }

    void firmRule()
    {
        using FirmQueries::FirmChoice;
        const QString shop = QStringLiteral("STANDARD");
        // Clears every firm's settings row in the shared demo database, so the first check sees
        // nothing configured.
        QCOMPARE(m_demo.exec(QStringLiteral("delete from dbo.OLNK5_tFirmaUstawienia")), QString());
        // Nothing configured yet.
        FirmChoice c = FirmQueries::ChooseFirm(m_demo.db, shop, 2, true);
        QCOMPARE(c.outcome, FirmChoice::Stop);
        QCOMPARE(c.message, QStringLiteral("Brak skonfigurowanych firm. Uruchom ponownie konfigurator."));
        QCOMPARE(c.caption, QStringLiteral("Konfiguracja"));

        QCOMPARE(m_demo.exec(QStringLiteral(
                     "insert into dbo.OLNK5_tFirmaUstawienia (SHOPID, ID_FIRMY, USTAWIENIA) values ('STANDARD', 1, N'')")),
                 QString());
        // With the last argument true, the choice covers firms configured for this shop that the
        // user has rights to. With false it covers the user's own firms whether configured or not,
        // as ANOWAK's firm 2 shows. One firm is chosen outright, several open the dialog, and none
        // stops with a message and caption.
        c = FirmQueries::ChooseFirm(m_demo.db, shop, 2, true); // JKOWALSKI: rights to firm 1
        QCOMPARE(c.outcome, FirmChoice::FirmChosen);
        QCOMPARE(c.firmId, 1);
        c = FirmQueries::ChooseFirm(m_demo.db, shop, 3, true); // ANOWAK: firm 2 only, not configured
        QCOMPARE(c.outcome, FirmChoice::Stop);
        QCOMPARE(c.message, QStringLiteral("Użytkownik nie ma praw dostępu do żadnej ze zdefiniowanych firm."));
        QCOMPARE(c.caption, QStringLiteral("Uprawnienia"));
        c = FirmQueries::ChooseFirm(m_demo.db, QStringLiteral("INNY"), 2, true); // another shop id: nothing configured
        QCOMPARE(c.message, QStringLiteral("Brak skonfigurowanych firm. Uruchom ponownie konfigurator."));
        c = FirmQueries::ChooseFirm(m_demo.db, shop, 3, false); // the configurator sees all its firms
        QCOMPARE(c.outcome, FirmChoice::FirmChosen);
        QCOMPARE(c.firmId, 2);
        c = FirmQueries::ChooseFirm(m_demo.db, shop, 1, false); // ADMIN: several
        QCOMPARE(c.outcome, FirmChoice::ShowDialog);
        c = FirmQueries::ChooseFirm(m_demo.db, shop, 4, false); // only an inactive group
        QCOMPARE(c.outcome, FirmChoice::Stop);
        QCOMPARE(c.message, QStringLiteral("Użytkownik nie ma praw dostępu do żadnej ze zdefiniowanych firm."));

        // The list query from FirmListSql takes :SHOPID from the caller, and its row count for
        // ADMIN must equal CountFirms called with the same arguments.
        QSqlQuery list(m_demo.db);
        QVERIFY(list.prepare(FirmQueries::FirmListSql(1, false)));
        list.bindValue(QStringLiteral(":SHOPID"), shop);
        QVERIFY2(list.exec(), qPrintable(list.lastError().text()));
        int rows = 0;
        while (list.next())
            ++rows;
        QCOMPARE(rows, FirmQueries::CountFirms(m_demo.db, shop, 1, false));
    }

    void countFailingShowsTheDialog()
    {
        Wfmag bare; // no integrator objects: the rights view is missing
        QString error;
        QVERIFY2(bare.start(false, &error), qPrintable(error));
        // CountFirms gives -1 when its query fails, and ChooseFirm then falls back to the dialog
        // instead of stopping.
        QCOMPARE(FirmQueries::CountFirms(bare.db, QStringLiteral("STANDARD"), 1, true), -1);
        QCOMPARE(FirmQueries::ChooseFirm(bare.db, QStringLiteral("STANDARD"), 1, true).outcome,
                 FirmQueries::FirmChoice::ShowDialog);
    }

    void settingsRoundTrip()
    {
        TAppConfig cfg(m_demo.db);
        cfg.SetFirmId(2);
        cfg.SetShopId(QStringLiteral("SKLEP-Ż"));
        QString error;
        QVERIFY2(cfg.Load(&error), qPrintable(error));
        QCOMPARE(cfg.WFMAGConfigDB()->IDStatusSOTEWFMagA, -1); // no row: defaults
        // Values with Polish letters, a quote and an equals sign must survive saving and loading
        // unchanged.
        cfg.SOTEConfigDB()->PnlPasswd = QStringLiteral("Zażółć gęślą jaźń");
        cfg.WFMAGConfigDB()->DomyslnyMagazyn = 1;
        cfg.mySQLConfigDB()->Pass = QStringLiteral("a=b'c");
        QVERIFY2(cfg.Save(&error), qPrintable(error));
        // Keeps the text of the first save, to show below that the second save wrote the changed
        // settings.
        const QString saved = cfg.SettingsText();
        cfg.WFMAGConfigDB()->SyncTimeOrder = 5;
        QVERIFY2(cfg.Save(&error), qPrintable(error)); // second save updates the row
        // Still one row for firm 2, so the second save updated that row rather than adding
        // another.
        QCOMPARE(m_demo.value(QStringLiteral("select count(*) from dbo.OLNK5_tFirmaUstawienia where ID_FIRMY = 2")).toInt(), 1);

        // A fresh object loading the same firm and shop must see the second save's text, which is
        // also exactly what the row holds.
        TAppConfig fresh(m_demo.db);
        fresh.SetFirmId(2);
        fresh.SetShopId(QStringLiteral("SKLEP-Ż"));
        QVERIFY2(fresh.Load(&error), qPrintable(error));
        QCOMPARE(fresh.SettingsText(), cfg.SettingsText());
        QVERIFY(fresh.SettingsText() != saved);
        QCOMPARE(fresh.SOTEConfigDB()->PnlPasswd, QStringLiteral("Zażółć gęślą jaźń"));
        QCOMPARE(m_demo.value(QStringLiteral("select USTAWIENIA from dbo.OLNK5_tFirmaUstawienia where ID_FIRMY = 2")).toString(),
                 cfg.SettingsText());
        // After CopyToTmp the object reports no unsaved change.
        fresh.CopyToTmp();
        QVERIFY(!fresh.IsModified());
    }

    void wholeOrder()
    {
        // Builds an order on the shared demo data. It looks up articles, adds the order, two
        // positions and one refused position, and confirms the order. It then reads back the
        // header, the positions and the article's reserved quantity.
        QSqlDatabase &db = m_demo.db;
        const int article = WFMag::FindArticleId(db, QStringLiteral("ART-0001"), 1);
        QVERIFY(article > 0);
        // FindArticleId gives -1 for an unknown index; GetArticleVatRate below gives 22.0 for an
        // article id with no row.
        QCOMPARE(WFMag::FindArticleId(db, QStringLiteral("NIE-MA"), 1), -1);
        const int transport = WFMag::FindArticleId(db, QStringLiteral("USL-TRANSPORT"), 1);
        QVERIFY(transport > 0);
        QCOMPARE(WFMag::GetArticleVatRate(db, transport), 23.0);
        QCOMPARE(WFMag::GetArticleVatRate(db, 999999), 22.0);
        const int contractor =
            m_demo.value(QStringLiteral("select top 1 ID_KONTRAHENTA from dbo.KONTRAHENT where ID_FIRMY = 1")).toInt();
        QVERIFY(contractor > 0);
        const double reservedBefore = m_demo
                                          .value(QStringLiteral("select ZAREZERWOWANO from dbo.ARTYKUL where ID_ARTYKULU = :a"),
                                                 {{QStringLiteral(":a"), article}})
                                          .toDouble();

        QString message;
        const QDateTime when(QDate(2026, 12, 12), QTime(10, 30));
        // AddOrder returns the new order's id and sets message to Ok.
        const int order = WFMag::AddOrder(db, contractor, 1, 1, when, QStringLiteral("Netto"), message);
        QVERIFY2(order > 0, qPrintable(message));
        QCOMPARE(message, QStringLiteral("Ok"));
        // The markup of -5 is stored below as NARZUT 5 with ZNAK_NARZUTU 2, so the sign goes in
        // its own column.
        QCOMPARE(WFMag::AddOrderItem(db, order, article, 2, 10.0, 12.3, -5, QString(), message), 0);
        QCOMPARE(message, QStringLiteral("Ok"));
        QCOMPARE(WFMag::AddOrderItem(db, order, transport, 1, 10.0, 12.3, 0, QStringLiteral("Dostawa"), message), 0);
        // An unknown article id returns -2 with a message and adds no position; the read-back
        // below finds only the two earlier ones.
        QCOMPARE(WFMag::AddOrderItem(db, order, 999999, 1, 1, 1, 0, QString(), message), -2);
        QCOMPARE(message, QStringLiteral("artykuł nie został znaleziony."));
        const QString remarks = QStringLiteral("Zamówienie ze sklepu nr 17\r\nJan Kowalski, ul. Źródlana 5");
        // Confirming stores the remarks, CRLF and Polish letters included, and gives the order a
        // number.
        QCOMPARE(WFMag::ConfirmOrder(db, order, remarks, when, 0, message), 0);
        QCOMPARE(message, QStringLiteral("Ok"));

        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral(
            "select DATA, UWAGI, NUMER, FLAGA_STANU, ID_KONTRAHENTA, SEMAFOR, BRUTTO_NETTO from dbo.ZAMOWIENIE where ID_ZAMOWIENIA = :id")));
        q.bindValue(QStringLiteral(":id"), order);
        QVERIFY(q.exec() && q.next());
        // DATA holds the day number WFMagDate gives for the order time, not a date value.
        QCOMPARE(q.value(0).toInt(), WFMag::WFMagDate(when));
        QCOMPARE(q.value(1).toString(), remarks);
        // The order number must be set and must not contain the text auto.
        QVERIFY2(!q.value(2).toString().trimmed().isEmpty() && !q.value(2).toString().contains(QLatin1String("auto")),
                 qPrintable(q.value(2).toString()));
        QCOMPARE(q.value(3).toInt(), 1);
        QCOMPARE(q.value(4).toInt(), contractor);
        QCOMPARE(q.value(6).toString(), QStringLiteral("Netto"));

        QSqlQuery pos(db);
        QVERIFY(pos.prepare(QStringLiteral(
            "select ID_ARTYKULU, ZAMOWIONO, CENA_NETTO, CENA_BRUTTO, NARZUT, ZNAK_NARZUTU, JEDNOSTKA, OPIS from dbo.POZYCJA_ZAMOWIENIA where ID_ZAMOWIENIA = :id order by LP")));
        pos.bindValue(QStringLiteral(":id"), order);
        QVERIFY(pos.exec());
        QVERIFY(pos.next());
        QCOMPARE(pos.value(0).toInt(), article);
        QCOMPARE(pos.value(1).toDouble(), 2.0);
        QCOMPARE(pos.value(2).toDouble(), 10.0);
        QCOMPARE(pos.value(3).toDouble(), 12.3);
        QCOMPARE(pos.value(4).toDouble(), 5.0);
        QCOMPARE(pos.value(5).toInt(), 2);
        QVERIFY(!pos.value(6).toString().isEmpty());
        QVERIFY(pos.next());
        QCOMPARE(pos.value(0).toInt(), transport);
        QCOMPARE(pos.value(7).toString(), QStringLiteral("Dostawa"));
        QVERIFY(!pos.next());
        const double reservedAfter = m_demo
                                         .value(QStringLiteral("select ZAREZERWOWANO from dbo.ARTYKUL where ID_ARTYKULU = :a"),
                                                {{QStringLiteral(":a"), article}})
                                         .toDouble();
        // Ordering 2 of the article raises its reserved quantity by exactly 2.
        QCOMPARE(reservedAfter, reservedBefore + 2);
    }

    void saleUnitOrBaseUnit()
    {
        // An article sold in its own sale unit takes that unit's abbreviation
        // and factor; one without takes its base unit's.
        struct Case {
            const char *condition;
            const char *unitColumn;
        };
        // Column names and conditions are fixed strings joined into the query. They pick one
        // article in warehouse 1 that has a sale unit and one that has none.
        const Case cases[] = {{"a.ID_JEDNOSTKI_SPRZ is not null", "ID_JEDNOSTKI_SPRZ"},
                              {"a.ID_JEDNOSTKI_SPRZ is null", "ID_JEDNOSTKI"}};
        const int contractor =
            m_demo.value(QStringLiteral("select top 1 ID_KONTRAHENTA from dbo.KONTRAHENT where ID_FIRMY = 1")).toInt();
        QString message;
        const int order =
            WFMag::AddOrder(m_demo.db, contractor, 1, 1, QDateTime::currentDateTime(), QStringLiteral("Netto"), message);
        QVERIFY2(order > 0, qPrintable(message));
        // Each pass adds the article it found to the same order, then checks the position's unit
        // abbreviation and factor against that unit's row.
        for (const Case &c : cases) {
            QSqlQuery q(m_demo.db);
            q.setForwardOnly(true);
            QVERIFY(q.exec(
                QStringLiteral(
                    "select top 1 a.ID_ARTYKULU, j.SKROT, j.PRZELICZNIK from dbo.ARTYKUL a join dbo.JEDNOSTKA j on j.ID_JEDNOSTKI = a.%1 "
                    "where a.ID_MAGAZYNU = 1 and %2 order by a.ID_ARTYKULU")
                    .arg(QLatin1String(c.unitColumn), QLatin1String(c.condition))));
            QVERIFY2(q.next(), c.condition);
            const int article = q.value(0).toInt();
            const QString unit = q.value(1).toString();
            const double factor = q.value(2).toDouble();
            // Releases the open result before AddOrderItem runs its own statements on the same
            // connection.
            q.finish();
            QCOMPARE(WFMag::AddOrderItem(m_demo.db, order, article, 1, 5, 6.15, 0, QString(), message), 0);
            QSqlQuery pos(m_demo.db);
            pos.setForwardOnly(true);
            QVERIFY(pos.prepare(QStringLiteral(
                "select JEDNOSTKA, PRZELICZNIK from dbo.POZYCJA_ZAMOWIENIA where ID_ZAMOWIENIA = :o and ID_ARTYKULU = :a")));
            pos.bindValue(QStringLiteral(":o"), order);
            pos.bindValue(QStringLiteral(":a"), article);
            QVERIFY(pos.exec() && pos.next());
            QCOMPARE(pos.value(0).toString(), unit);
            QCOMPARE(pos.value(1).toDouble(), factor);
        }
    }

    void orderFunctionErrors()
    {
        QString message;
        // The connection is added but never opened, so the order functions meet a closed
        // connection and return -3.
        QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("closed"));
        QCOMPARE(WFMag::AddOrder(closed, 1, 1, 1, QDateTime::currentDateTime(), QStringLiteral("Netto"), message), -3);
        QCOMPARE(message, QStringLiteral("Brak połączenia z bazą WF-MAG."));
        QCOMPARE(WFMag::ConfirmOrder(closed, 1, QString(), QDateTime(), 0, message), -3);
        // A position of an order that does not exist: the procedure refuses it.
        const int article = WFMag::FindArticleId(m_demo.db, QStringLiteral("ART-0002"), 1);
        // Order 987654 does not exist in the demo data, so AddOrderItem returns -9. The message
        // carries the server's text without the driver's [FreeTDS] prefix.
        QCOMPARE(WFMag::AddOrderItem(m_demo.db, 987654, article, 1, 1, 1.23, 0, QString(), message), -9);
        QVERIFY(!message.isEmpty() && message != QLatin1String("Ok"));
        QVERIFY2(!message.contains(QLatin1String("[FreeTDS]")), qPrintable(message));
    }

    void wfmagDates()
    {
        // Dates become whole-day counts, with the third row's date as day 0. The first row's date
        // is 36161 days later, and the 23:59 time in the second row adds nothing.
        QCOMPARE(WFMag::WFMagDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 36161);
        QCOMPARE(WFMag::WFMagDate(QDateTime(QDate(2010, 1, 1), QTime(23, 59))), 76340);
        QCOMPARE(WFMag::WFMagDate(QDateTime(QDate(1800, 12, 28), QTime(12, 0))), 0);
    }

    void countRecordsTakesValuesAsParameters()
    {
        // Inserts a contractor whose name and tax number contain quotes, passing them as bound
        // values.
        QCOMPARE(m_demo.exec(QStringLiteral(
                                 "insert into dbo.KONTRAHENT (ID_KONTRAHENTA, ID_FIRMY, NAZWA, NIPL) values (9001, 1, :n, :nip)"),
                             {{QStringLiteral(":n"), QStringLiteral("O'Brien sp. z o.o.")},
                              {QStringLiteral(":nip"), QStringLiteral("123'456")}}),
                 QString());
        // Parameter keys here have no colon, while the condition refers to them as :nipl and
        // :nazwa; the quoted values match the new row exactly.
        const QVariantMap params{{QStringLiteral("nipl"), QStringLiteral("123'456")},
                                 {QStringLiteral("nazwa"), QStringLiteral("O'Brien sp. z o.o.")}};
        QCOMPARE(WFMag::CountRecords(m_demo.db, QStringLiteral("id_kontrahenta"), QStringLiteral("dbo.kontrahent"),
                                     QStringLiteral("nipl = :nipl and nazwa = :nazwa"), params),
                 1);
        // Text shaped like an extra condition is compared only as a value, so nothing matches.
        QCOMPARE(WFMag::CountRecords(m_demo.db, QStringLiteral("id_kontrahenta"), QStringLiteral("dbo.kontrahent"),
                                     QStringLiteral("nipl = :nipl"), {{QStringLiteral("nipl"), QStringLiteral("' or 1=1 --")}}),
                 0);
        // A condition of spaces alone counts every row in the table.
        const int all = WFMag::CountRecords(m_demo.db, QStringLiteral("id_kontrahenta"), QStringLiteral("dbo.kontrahent"),
                                            QStringLiteral("   "));
        QVERIFY(all > 1);
        // A table name carrying a second statement gives 0 instead of being run.
        QCOMPARE(WFMag::CountRecords(m_demo.db, QStringLiteral("id_kontrahenta"), QStringLiteral("dbo.kontrahent; drop table x"),
                                     QString()),
                 0);
    }

    // Photos kept on the firm's photo share: the catalogue index and the photo
    // name come from the database and must not lead out of the share.
    void photoSourcePathFromDatabaseText_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("copied");
        // Only a bare file name inside the index folder is copied. A row is refused when it climbs
        // out with .., uses either separator to reach a subfolder, or carries a drive prefix.
        QTest::newRow("plain") << "IDX-ZDJ"
                               << "foto.png" << true;
        QTest::newRow("name going up with backslashes") << "IDX-ZDJ"
                                                        << "..\\..\\sekret.txt" << false;
        QTest::newRow("name going up with slashes") << "IDX-ZDJ"
                                                    << "../../sekret.txt" << false;
        QTest::newRow("name in a subfolder") << "IDX-ZDJ"
                                             << "inny\\foto.png" << false;
        QTest::newRow("index going up") << ".."
                                        << "sekret.txt" << false;
        QTest::newRow("index with a separator") << "IDX/../.."
                                                << "sekret.txt" << false;
        QTest::newRow("name with a drive") << "IDX-ZDJ"
                                           << "C:sekret.txt" << false;
    }
    void photoSourcePathFromDatabaseText()
    {
        QFETCH(QString, index);
        QFETCH(QString, name);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        // The share holds IDX-ZDJ/foto.png, while sekret.txt sits one level above the share, where
        // an escaping path would lead.
        const QString share = dir.filePath(QStringLiteral("udzial"));
        QVERIFY(QDir().mkpath(share + QStringLiteral("/IDX-ZDJ")));
        for (const QString &file : {share + QStringLiteral("/IDX-ZDJ/foto.png"), dir.filePath(QStringLiteral("sekret.txt"))}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file.endsWith(QLatin1String(".png")) ? QByteArray("PNG-DANE") : QByteArray("TAJNE"));
        }
        // Firm 3 keeps its photos on the share.
        QCOMPARE(
            m_demo.exec(QStringLiteral("delete from dbo.INTERFIRMAPOZYCJA where ID_FIRMY = 3 and ID_POZYCJI = 1\n"
                                       "insert into dbo.INTERFIRMAPOZYCJA (ID_FIRMY, ID_POZYCJI, WARTOSC) values (3, 1, :s)"),
                        {{QStringLiteral(":s"), QDir::toNativeSeparators(share)}}),
            QString());
        // The photo row takes its index and name straight from the test row, and its id is read
        // back as the largest ID_BLOBA.
        QCOMPARE(m_demo.exec(QStringLiteral("insert into dbo.ARTYKUL_BLOB (INDEKS_KATALOGOWY, NAZWA) values (:i, :n)"),
                             {{QStringLiteral(":i"), index}, {QStringLiteral(":n"), name}}),
                 QString());
        const int blob = m_demo.value(QStringLiteral("select max(ID_BLOBA) from dbo.ARTYKUL_BLOB")).toInt();
        QString fileName, errorText;
        // Copies into the cel folder using firm 3's share. On refusal, fileName stays empty and
        // errorText names the blob id.
        WFMag::GetArticlePhoto(m_demo.db, dir.filePath(QStringLiteral("cel")), blob, fileName, errorText, 3);
        QCOMPARE(!fileName.isEmpty(), copied);
        if (copied) {
            QVERIFY2(errorText.isEmpty(), qPrintable(errorText));
            QFile f(fileName);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("PNG-DANE"));
        } else {
            QVERIFY2(errorText.contains(QStringLiteral("idBloba:%1").arg(blob)), qPrintable(errorText));
            // A refused row copies nothing into the target folder.
            QVERIFY(QDir(dir.filePath(QStringLiteral("cel"))).entryList(QDir::Files).isEmpty());
            // The articles' photo list says why the photo was left out.
            QString message;
            QStringList files;
            WFMag::GetArticlePhotos(m_demo.db, index, dir.filePath(QStringLiteral("cel")), message, files, 3);
            QVERIFY(files.isEmpty());
            QVERIFY2(message.contains(QStringLiteral("idBloba:%1").arg(blob)), qPrintable(message));
        }
        // Removes the added photo row, so photosFromBlobs and later rows see only the demo photos.
        QCOMPARE(m_demo.exec(QStringLiteral("delete from dbo.ARTYKUL_BLOB where ID_BLOBA = :b"), {{QStringLiteral(":b"), blob}}),
                 QString());
    }

    void photosFromBlobs()
    {
        // Takes any index that has photos in the demo data, and skips the test when there is none.
        const QString index = m_demo.value(QStringLiteral("select top 1 INDEKS_KATALOGOWY from dbo.ARTYKUL_BLOB")).toString();
        if (index.isEmpty())
            QSKIP("the demo data holds no photos");
        QTemporaryDir dir;
        QString message;
        QStringList files;
        // Every listed file must be non-empty and lie in the zdjecia folder given here for firm 1.
        WFMag::GetArticlePhotos(m_demo.db, index, dir.path() + QStringLiteral("/zdjecia"), message, files, 1);
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY(!files.isEmpty());
        for (const QString &f : files) {
            QVERIFY(QFile(f).size() > 0);
            QVERIFY(f.contains(QLatin1String("/zdjecia/")));
        }
        QString fileName, errorText;
        // A blob id with no row gives no file and an error text that names that id.
        WFMag::GetArticlePhoto(m_demo.db, dir.path(), 999999, fileName, errorText, 1);
        QVERIFY(fileName.isEmpty());
        QCOMPARE(errorText, QStringLiteral("Nie znaleziono informacji o zdjęciu [idBloba:999999]"));
    }
};

QTEST_MAIN(TestWFMagAccess)
#include "tst_wfmagaccess.moc"
