// The integrator's MySQL structures in the shop database: version query, the
// upgrade scripts and the upgrade run, on fresh databases of the test server.

#include "core/shop/ShopStructVersion.h"
#include "tests/support/TestMariaDb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Every test function asks freshDatabase for new databases on the test server, and QtTest calls
// cleanup() after each test function to drop them again, so no test sees what an earlier one left
// behind.
class tst_ShopStructVersion : public QObject
{
    Q_OBJECT

private slots:
    void splitsScriptsAtTrailingSemicolons_data();
    void splitsScriptsAtTrailingSemicolons();
    void upgrade_data();
    void upgrade();
    void failedStepStopsTheRun();
    void halfDoneStepCanBeRunAgain();
    void newerDatabaseIsNotUpgraded();
    void unreadableVersionReadsAsZero();
    void cleanup();

private:
    // The three fields go together: name is the database made on the server, connection is the Qt
    // connection name registered for it, and db is the opened handle. cleanup needs all three to
    // tear one down.
    struct Db {
        QString name;
        QString connection;
        QSqlDatabase db;
    };
    Db freshDatabase(const char *tag);
    static bool exec(QSqlDatabase db, const QString &sql);
    // Holds every database that freshDatabase opened in the current test function. cleanup empties
    // it.
    QList<Db> m_dbs;
};

// Makes a database whose name starts with "shopver", opens a connection to it and records it. A
// failure calls qFatal and stops the whole run, because no test can go on without a database.
tst_ShopStructVersion::Db tst_ShopStructVersion::freshDatabase(const char *tag)
{
    Db d;
    QString error;
    d.name = TestMariaDb::createDatabase(QStringLiteral("shopver"), &error);
    if (d.name.isEmpty())
        qFatal("no test database: %s", qPrintable(error));
    // The count of databases already held keeps names apart within one test function, e.g.
    // "shopver_up_0". Names repeat across test functions only after cleanup has removed the
    // earlier connection.
    d.connection = QStringLiteral("shopver_%1_%2").arg(QLatin1String(tag)).arg(m_dbs.size());
    d.db = TestMariaDb::connection(d.connection, d.name);
    if (!d.db.open())
        qFatal("cannot open test database: %s", qPrintable(d.db.lastError().text()));
    m_dbs.append(d);
    return d;
}

// Runs one statement and returns whether it succeeded. On failure it logs the SQL and the server's
// error text, so a failing QVERIFY(exec(...)) shows why.
bool tst_ShopStructVersion::exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        qWarning() << sql << q.lastError().text();
        return false;
    }
    return true;
}

// Order matters here. The handle stored in the struct is closed and reset before removeDatabase,
// because Qt warns if a connection is removed while a QSqlDatabase still refers to it. Only then
// is the server database dropped.
void tst_ShopStructVersion::cleanup()
{
    for (Db &d : m_dbs) {
        d.db.close();
        d.db = QSqlDatabase();
        QSqlDatabase::removeDatabase(d.connection);
        TestMariaDb::dropDatabase(d.name);
    }
    m_dbs.clear();
}

// These rows fix the splitting rule. A statement ends at a line whose last non-blank character is
// ';', and that ';' is removed. CRLF becomes LF and blank lines disappear. A last statement
// without ';' still counts, and input with only line breaks gives no statements.
void tst_ShopStructVersion::splitsScriptsAtTrailingSemicolons_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");

    // The second statement spans two lines: its inner break survives as "\n" and the "\r" is gone.
    QTest::newRow("two statements, CRLF, blank lines") << "create table a (x int);\r\n\r\ninsert into a\r\n  values (1);\r\n"
                                                       << QStringList{"create table a (x int)", "insert into a\n  values (1)"};
    QTest::newRow("semicolon inside a line does not split")
        << "insert into t values ('a;b');\nselect 1;" << QStringList{"insert into t values ('a;b')", "select 1"};
    QTest::newRow("trailing blanks after the semicolon") << "select 1;   \nselect 2;\t" << QStringList{"select 1", "select 2"};
    QTest::newRow("last statement without semicolon") << "select 1;\nselect 2" << QStringList{"select 1", "select 2"};
    QTest::newRow("empty") << "\n\n" << QStringList{};
}

// Exact list comparison, so statement order and whitespace inside statements both matter.
void tst_ShopStructVersion::splitsScriptsAtTrailingSemicolons()
{
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(SplitMySQLScript(script), statements);
}

// setup names which steps run before the upgrade: "none" runs none, "empty" runs step 0, "links"
// runs steps 0 and 1, "current" runs all three. startVersion is the version read before the
// upgrade, and memo is the full expected report.
void tst_ShopStructVersion::upgrade_data()
{
    QTest::addColumn<QString>("setup"); // none, empty, current
    QTest::addColumn<double>("startVersion");
    QTest::addColumn<QStringList>("memo");

    const QString start = QStringLiteral("Rozpoczęcie procesu aktualizacji struktur.");
    const QString done = QStringLiteral("Proces aktualizacji struktur przebiegł pomyślnie.");
    // Without the version table the version reads -1, so steps 0 to 2 are all loaded. Versions
    // print with a decimal comma and three digits, e.g. 0.001 as "0,001".
    QTest::newRow("no version table") << "none" << -1.0
                                      << QStringList{start,
                                                     "  Wgrywanie wersji 0,000.",
                                                     "  Wersja 0,000 wgrana pomyślnie.",
                                                     "  Wgrywanie wersji 0,001.",
                                                     "  Wersja 0,001 wgrana pomyślnie.",
                                                     "  Wgrywanie wersji 0,002.",
                                                     "  Wersja 0,002 wgrana pomyślnie.",
                                                     done};
    // After step 0 alone the history is empty and reads 0, so step 0 is reported as checked
    // instead of run again.
    QTest::newRow("empty history") << "empty" << 0.0
                                   << QStringList{start,
                                                  "  Wersja 0,000 sprawdzona.",
                                                  "  Wgrywanie wersji 0,001.",
                                                  "  Wersja 0,001 wgrana pomyślnie.",
                                                  "  Wgrywanie wersji 0,002.",
                                                  "  Wersja 0,002 wgrana pomyślnie.",
                                                  done};
    // Steps 0 and 1 leave version 0.001, so only step 2 is loaded.
    QTest::newRow("links without the journal") << "links" << 0.001
                                               << QStringList{start,
                                                              "  Wersja 0,000 sprawdzona.",
                                                              "  Wersja 0,001 sprawdzona.",
                                                              "  Wgrywanie wersji 0,002.",
                                                              "  Wersja 0,002 wgrana pomyślnie.",
                                                              done};
    // With every step in place, each one is only checked. The memo still opens with the start line
    // and closes with the done line.
    QTest::newRow("already current") << "current" << 0.002
                                     << QStringList{start, "  Wersja 0,000 sprawdzona.", "  Wersja 0,001 sprawdzona.",
                                                    "  Wersja 0,002 sprawdzona.", done};
}

void tst_ShopStructVersion::upgrade()
{
    QFETCH(QString, setup);
    QFETCH(double, startVersion);
    QFETCH(QStringList, memo);

    Db d = freshDatabase("up");
    // The step scripts run directly, bypassing the upgrade, so the upgrade starts from a known
    // partial state.
    if (setup != QLatin1String("none")) {
        QString error;
        QVERIFY2(RunMySQLScript(d.db, SoteMySQLStructSteps().at(0).script, &error), qPrintable(error));
    }
    if (setup == QLatin1String("current") || setup == QLatin1String("links")) {
        QString error;
        QVERIFY2(RunMySQLScript(d.db, SoteMySQLStructSteps().at(1).script, &error), qPrintable(error));
    }
    if (setup == QLatin1String("current")) {
        QString error;
        QVERIFY2(RunMySQLScript(d.db, SoteMySQLStructSteps().at(2).script, &error), qPrintable(error));
    }
    QCOMPARE(GetMySQLStructVersion(d.db), startVersion);
    // Before the upgrade only the "current" row matches the program's version.
    QCOMPARE(SoteMySQLStructVersionMatches(startVersion), setup == QLatin1String("current"));

    QStringList lines;
    QList<QPair<int, int>> progress;
    TSoteMySQLUpgradeReport report;
    report.memo = [&lines](const QString &l) { lines << l; };
    report.progress = [&progress](int p, int m) { progress.append({p, m}); };
    // -2 is not the version in any row, so the check below proves the currentVersion callback
    // fired.
    double reported = -2;
    report.currentVersion = [&reported](double v) { reported = v; };
    QVERIFY(RunSoteMySQLStructUpgrade(d.db, report));
    QCOMPARE(lines, memo);
    // Every row reports (0,3) through (3,3), even when nothing is loaded, so progress counts steps
    // checked, not steps run.
    QCOMPARE(progress, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    QCOMPARE(reported, 0.002);

    const double after = GetMySQLStructVersion(d.db);
    QCOMPARE(after, 0.002);
    QVERIFY(SoteMySQLStructVersionMatches(after));

    // The tables as the integrator uses them: the links MyISAM, the run
    // journal InnoDB (written by several programs at once); keys as declared.
    QSqlQuery q(d.db);
    // Tables are listed alphabetically with their engines. Names starting with ol_wfmag_run must
    // be InnoDB, and all others MyISAM.
    QVERIFY(q.exec(QStringLiteral("select table_name, engine from information_schema.tables "
                                  "where table_schema = database() order by table_name")));
    QStringList tables;
    while (q.next()) {
        tables << q.value(0).toString();
        const bool journal = q.value(0).toString().startsWith(QLatin1String("ol_wfmag_run"));
        QCOMPARE(q.value(1).toString(), journal ? QStringLiteral("InnoDB") : QStringLiteral("MyISAM"));
    }
    // Exactly these seven tables, so a step that makes an extra table fails here.
    QCOMPARE(tables, (QStringList{"ol_wfmag_category_ext", "ol_wfmag_guard_user_ext", "ol_wfmag_historia_wersji",
                                  "ol_wfmag_order_ext", "ol_wfmag_product_ext", "ol_wfmag_run", "ol_wfmag_run_problem"}));
    QVERIFY(exec(d.db, QStringLiteral("insert into ol_wfmag_run_problem (item_type, item_id, sync_kind, problem, first_seen, "
                                      "last_seen) values ('order', 5, 'orders', 'error', now(), now())")));
    // The same row inserted a second time is rejected, so a key covers these values.
    QVERIFY(!QSqlQuery(d.db).exec(QStringLiteral("insert into ol_wfmag_run_problem (item_type, item_id, sync_kind, problem, "
                                                 "first_seen, last_seen) values ('order', 5, 'orders', 'error', now(), now())")));
    QVERIFY(exec(d.db, QStringLiteral("insert into ol_wfmag_order_ext values (5, 100), (5, 101)")));
    // (5,100) and (5,101) are accepted but a second (5,100) is not, so the key is not on order_id
    // alone.
    QVERIFY(!QSqlQuery(d.db).exec(QStringLiteral("insert into ol_wfmag_order_ext values (5, 100)")));
    // A row with only product_id is accepted, so the other columns need no value on insert.
    QVERIFY(exec(d.db, QStringLiteral("insert into ol_wfmag_product_ext (product_id) values (1)")));

    // The version rows, stamped with the day of the upgrade at midnight.
    QVERIFY(q.exec(QStringLiteral("select count(*), min(created_at), min(description), "
                                  "min(created_at) = cast(current_date as datetime) from ol_wfmag_historia_wersji "
                                  "where version = 0.001")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toDateTime().time(), QTime(0, 0));
    QCOMPARE(q.value(2).toString(), QStringLiteral("Pierwsze zainicjowanie obiektów potrzebnych do działania integratora."));
    QCOMPARE(q.value(3).toInt(), 1);
}

// Leftover tables of a half-done step: the step fails with the server's text,
// the run reports no success and the version stays.
void tst_ShopStructVersion::failedStepStopsTheRun()
{
    Db d = freshDatabase("fail");
    QString error;
    QVERIFY(RunMySQLScript(d.db, SoteMySQLStructSteps().at(0).script, &error));
    // A table of a different shape under a name that step 1 creates makes step 1 fail on that
    // table.
    QVERIFY(exec(d.db, QStringLiteral("create table ol_wfmag_product_ext (x int)")));

    QStringList lines;
    TSoteMySQLUpgradeReport report;
    report.memo = [&lines](const QString &l) { lines << l; };
    QVERIFY(!RunSoteMySQLStructUpgrade(d.db, report));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(4), QStringLiteral("  Wersja 0,002 sprawdzona.")); // nothing more runs after a failed step
    QCOMPARE(lines.at(1), QStringLiteral("  Wersja 0,000 sprawdzona."));
    QCOMPARE(lines.at(2), QStringLiteral("  Wgrywanie wersji 0,001."));
    QVERIFY2(lines.at(3).startsWith(QStringLiteral("  Błą podczas wgrywania wersji 0,001: ")), qPrintable(lines.at(3)));
    QVERIFY2(lines.at(3).contains(QStringLiteral("ol_wfmag_product_ext")), qPrintable(lines.at(3)));
    // The statement before the failing one stays done (no transactions).
    QVERIFY(exec(d.db, QStringLiteral("select * from ol_wfmag_category_ext")));
    // Step 1 wrote no version row, so the version stays 0.
    QCOMPARE(GetMySQLStructVersion(d.db), 0.0);
}

// A step that stopped half-way (MyISAM keeps what it made): running it again
// makes what is missing and completes.
void tst_ShopStructVersion::halfDoneStepCanBeRunAgain()
{
    Db d = freshDatabase("again");
    QString error;
    QVERIFY2(RunMySQLScript(d.db, SoteMySQLStructSteps().at(0).script, &error), qPrintable(error));
    // Running only the first two statements of step 1 reproduces an interrupted step.
    const QStringList statements = SplitMySQLScript(SoteMySQLStructSteps().at(1).script);
    for (int i = 0; i < 2; ++i) // the category and product tables were made, then the step stopped
        QVERIFY(exec(d.db, statements.at(i)));
    // The insert gives no column list, so the product table already has exactly two columns here.
    QVERIFY(exec(d.db, QStringLiteral("insert into ol_wfmag_product_ext values (7, 'ART-0007')")));

    QStringList lines;
    TSoteMySQLUpgradeReport report;
    report.memo = [&lines](const QString &l) { lines << l; };
    // Passing requires step 1 to succeed over tables that already exist and to keep their rows.
    QVERIFY(RunSoteMySQLStructUpgrade(d.db, report));
    QCOMPARE(lines.at(2), QStringLiteral("  Wgrywanie wersji 0,001."));
    QCOMPARE(lines.at(3), QStringLiteral("  Wersja 0,001 wgrana pomyślnie."));
    QCOMPARE(GetMySQLStructVersion(d.db), 0.002);
    // The order table was not made before the rerun; the rerun creates it.
    QVERIFY(exec(d.db, QStringLiteral("select order_id, wfmag_id_zamowienia from ol_wfmag_order_ext")));
    QVariant kept;
    QSqlQuery q(d.db);
    QVERIFY(q.exec(QStringLiteral("select wfmag_indeks_katalogowy from ol_wfmag_product_ext where product_id = 7")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("ART-0007")); // what was there stays
}

// A database upgraded by a later program: the run stops at once and says the
// program must be updated.
void tst_ShopStructVersion::newerDatabaseIsNotUpgraded()
{
    Db d = freshDatabase("newer");
    QString error;
    // All steps run directly; then a hand-written 0.003 row goes above the highest step.
    for (const TSoteMySQLStructStep &step : SoteMySQLStructSteps())
        QVERIFY2(RunMySQLScript(d.db, step.script, &error), qPrintable(error));
    QVERIFY(exec(d.db, QStringLiteral("insert into ol_wfmag_historia_wersji values (0.003, current_date, 'nowsza')")));
    QCOMPARE(GetMySQLStructVersion(d.db), 0.003);
    QVERIFY(SoteMySQLStructIsNewer(0.003));
    // Only versions above 0.002 count as newer; -1, a missing table, does not.
    QVERIFY(!SoteMySQLStructIsNewer(0.002) && !SoteMySQLStructIsNewer(0.001) && !SoteMySQLStructIsNewer(-1));
    QStringList lines;
    TSoteMySQLUpgradeReport report;
    report.memo = [&lines](const QString &l) { lines << l; };
    QVERIFY(!RunSoteMySQLStructUpgrade(d.db, report));
    // The memo holds just this one line, with no start line, and the version is left at 0.003.
    QCOMPARE(lines, QStringList{SoteMySQLStructNewerText(0.003)});
    QVERIFY2(lines.first().contains(QStringLiteral("nowsze")) && lines.first().contains(QStringLiteral("Zaktualizuj program")),
             qPrintable(lines.first()));
    QCOMPARE(GetMySQLStructVersion(d.db), 0.003);
}

void tst_ShopStructVersion::unreadableVersionReadsAsZero()
{
    Db d = freshDatabase("odd");
    // A text-typed version column holding 'abc' reads as 0, not -1.
    QVERIFY(exec(d.db, QStringLiteral("create table ol_wfmag_historia_wersji (version varchar(10))")));
    QVERIFY(exec(d.db, QStringLiteral("insert into ol_wfmag_historia_wersji values ('abc')")));
    QCOMPARE(GetMySQLStructVersion(d.db), 0.0);
    // This connection is added but never opened, and it reads -1. It is not in m_dbs, so the
    // handle is reset and removed here, in the same order as in cleanup.
    QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("shopver_closed"));
    QCOMPARE(GetMySQLStructVersion(closed), -1.0);
    closed = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("shopver_closed"));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_ShopStructVersion)
#include "tst_ShopStructVersion.moc"
