// The TDS front end through the real FreeTDS ODBC driver (QODBC), through
// FreeTDS's tsql and through a bare socket client, on a scripted engine (see
// StubEngine.h) so that every protocol path can be provoked on demand.

#include "tests/wfmag-sandbox-tds/RawTdsClient.h"
#include "tests/wfmag-sandbox-tds/StubEngine.h"
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

using namespace wfmag;

namespace {

// The stub engine's non-master database; it is handed to SandboxInstance as the default and named
// in every raw login below.
const QString kDb = QStringLiteral("WFMAG_DEMO");
// Mixed-case Polish text whose letters lie outside Latin-1, so a wrong conversion on either leg of
// a round trip changes the compared string.
const QString kPolish = QStringLiteral("Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ");

// The server's own message inside a driver-decorated error text: the bracketed
// "[FreeTDS][SQL Server]" prefixes removed from each message.
QStringList serverMessages(const QSqlError &e)
{
    QStringList out;
    // Splitting on runs of bracketed groups drops every driver prefix at once; e.g. "[FreeTDS][SQL
    // Server]Login failed for user 'x'." yields the single piece "Login failed for user 'x'.", and
    // any further decorated messages become further pieces.
    const QStringList parts =
        e.databaseText().split(QRegularExpression(QStringLiteral("(?:\\[[^\\]]*\\])+")), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        // SkipEmptyParts drops only pieces that are empty outright; pieces made of spaces between
        // two prefixes are trimmed to empty here and skipped on the next line.
        const QString t = p.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// "select locked" on a connection of its own, on another thread (the call
// blocks while the request waits); the row's value, or -1.
QFuture<int> lockedOnOtherThread(const QString &connectionString)
{
    // The connection string is captured by value because the future outlives this call; the
    // connection is created, used and removed on the worker thread, as Qt requires a database
    // connection to stay on the thread that made it.
    return QtConcurrent::run([connectionString]() {
        int result = -1;
        {
            // The fixed name "waiter" means only one such future may run at a time; a second one
            // would replace the first one's connection.
            QSqlDatabase b = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("waiter"));
            b.setDatabaseName(connectionString);
            if (b.open()) {
                QSqlQuery q(b);
                // The stub answers "select locked" only once no other session holds a transaction;
                // the tests expect 7 from it, and -1 stays when opening or running fails, so a
                // failure cannot pass for the answer.
                if (q.exec(QStringLiteral("select locked")) && q.next())
                    result = q.value(0).toInt();
            }
        }
        // Runs after the inner scope has destroyed the handle and query, so the connection is no
        // longer in use when it is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("waiter"));
        return result;
    });
}

} // namespace

// QtTest runs the private slots in declaration order, calling cleanup after each, and all of them
// share the one server started in initTestCase; each test must therefore leave no client behind,
// or the next test's cleanup fails.
class TestTdsProtocol : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void loginAccepted();
    void loginRefused_data();
    void loginRefused();
    void parameterRoundTrip_data();
    void parameterRoundTrip();
    void polishTextBothWays_data();
    void polishTextBothWays();
    void dmlThenSelect_data();
    void dmlThenSelect();
    void severalResultSets_data();
    void severalResultSets();
    void errorReachesClient_data();
    void errorReachesClient();
    void bigAnswerAcrossPackets_data();
    void bigAnswerAcrossPackets();
    void procedureCallWithOutput();
    void transactionsThroughDriver();
    void requestWaitsForOtherTransaction();
    void closedConnectionReleasesWaiters();
    void attentionCancelsWaitingRequest();
    void smallPacketSize();
    void brokenInputKeepsServerAlive_data();
    void brokenInputKeepsServerAlive();
    void randomRequestsAreAnswered();
    void randomLoginsAreRefused();
    void tsqlClient();

private:
    // Always returns the handle, opened or not; callers check isOpen and lastError themselves.
    QSqlDatabase open(const QString &name, const QString &connectionString = {});
    // Owns the server for the whole run; resetting it in cleanupTestCase destroys it after the
    // last test.
    std::unique_ptr<SandboxInstance> m_sandbox;
};

void TestTdsProtocol::initTestCase()
{
    // The factory ignores its error pointer because building a StubEngine has no failure path; kDb
    // becomes the database a login gets when it names none.
    m_sandbox = std::make_unique<SandboxInstance>(
        [](QString *) -> std::unique_ptr<Engine> { return std::make_unique<test::StubEngine>(); }, kDb);
    QHash<QString, QString> logins;
    logins.insert(SandboxInstance::standardLogin(), SandboxInstance::standardPassword());
    // This password holds ';', '{' and '=', which ODBC connection strings treat as separators and
    // quoting, plus a non-ASCII letter; loginAccepted succeeds only if connectionString carries it
    // intact.
    logins.insert(QStringLiteral("operator"), QStringLiteral("Hasło;z{zn=aki"));
    m_sandbox->setLogins(logins);
    QString error;
    // A failure in initTestCase stops the whole run, so no test ever runs without a server.
    QVERIFY2(m_sandbox->start(&error), qPrintable(error));
    // A port of 0 would mean the server never bound a listening port.
    QVERIFY(m_sandbox->port() != 0);
}

void TestTdsProtocol::cleanupTestCase()
{
    m_sandbox.reset();
}

void TestTdsProtocol::cleanup()
{
    // Test functions have let their QSqlDatabase handles go out of scope by now, so removing every
    // name closes the last connections. QTRY_COMPARE then spins the event loop and polls, because
    // the server learns of closed sockets asynchronously.
    for (const QString &n : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(n);
    // Every test leaves the server without clients.
    QTRY_COMPARE(m_sandbox->connectionCount(), 0);
}

QSqlDatabase TestTdsProtocol::open(const QString &name, const QString &connectionString)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    // An empty argument means the sandbox's standard login to kDb.
    db.setDatabaseName(connectionString.isEmpty() ? m_sandbox->connectionString() : connectionString);
    // The result of open() is ignored here; the caller sees failure through isOpen and lastError.
    db.open();
    return db;
}

void TestTdsProtocol::loginAccepted()
{
    {
        // Each block scopes its handle so that it is destroyed before cleanup removes the
        // connection names.
        QSqlDatabase db = open(QStringLiteral("a"));
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("select 1")), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }
    {
        // Another login with ODBC's special characters in its password; no
        // database named: the default one.
        QSqlDatabase db = open(QStringLiteral("b"), m_sandbox->connectionString(QStringLiteral("operator"),
                                                                                QStringLiteral("Hasło;z{zn=aki"), QString()));
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("select 1")), qPrintable(q.lastError().text()));
    }
}

void TestTdsProtocol::loginRefused_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("expected");

    const QString ok = SandboxInstance::standardPassword();
    // The right password with one extra letter appended.
    QTest::newRow("wrong password") << "waproking" << ok + "x" << kDb << QStringList{"Login failed for user 'waproking'."};
    // The lower-cased password is expected to be refused: the password comparison respects letter
    // case.
    QTest::newRow("password letter case") << "waproking" << ok.toLower() << kDb
                                          << QStringList{"Login failed for user 'waproking'."};
    QTest::newRow("unknown login") << "nieznany" << ok << kDb << QStringList{"Login failed for user 'nieznany'."};
    // An empty password for an existing login gets the same message as a wrong one.
    QTest::newRow("empty password") << "waproking" << QString() << kDb << QStringList{"Login failed for user 'waproking'."};
    // An unknown database is reported with its own message rather than "Login failed", and with
    // the database name quoted.
    QTest::newRow("unknown database") << "waproking" << ok << "BRAK_BAZY"
                                      << QStringList{
                                             "Cannot open database \"BRAK_BAZY\" requested by the login. The login failed."};
}

void TestTdsProtocol::loginRefused()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QStringList, expected);
    {
        // The connection name "refused" is reused by every row; it is removed below before the
        // test checks that the server still accepts new clients.
        QSqlDatabase db = open(QStringLiteral("refused"), m_sandbox->connectionString(login, password, database));
        QVERIFY(!db.isOpen());
        const QStringList messages = serverMessages(db.lastError());
        // The server's messages, exactly and in order, before the driver's own.
        const int at = int(messages.indexOf(expected.first()));
        QVERIFY2(at >= 0, qPrintable(db.lastError().databaseText()));
        QCOMPARE(messages.mid(at, expected.size()), expected);
        // Whatever the refusal, the error text must not echo the standard password back to the
        // client.
        QVERIFY(!db.lastError().databaseText().contains(SandboxInstance::standardPassword()));
    }
    // The refused client is gone; the server keeps serving.
    QSqlDatabase::removeDatabase(QStringLiteral("refused"));
    // A fresh login after the refusal shows the listener still accepts and serves.
    QSqlDatabase db = open(QStringLiteral("after"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
}

void TestTdsProtocol::parameterRoundTrip_data()
{
    QTest::addColumn<bool>("forwardOnly");
    QTest::addColumn<QVariant>("value");

    // A value with whole seconds; the row after it adds 120 ms to check that fractions of a second
    // survive.
    const QDateTime when(QDate(2026, 12, 12), QTime(21, 5, 33));
    // rows and names are parallel arrays: the loop below takes its count from rows, so both must
    // keep the same length and order.
    const QVariant rows[] = {
        QVariant(42),
        QVariant(-7),
        QVariant(qlonglong(9007199254740993LL)),
        QVariant(3.25),
        QVariant(-1234.5678e10),
        QVariant(kPolish),
        QVariant(QString()),
        QVariant(QString(20000, QChar(u'ł'))), // more than one packet from the client
        QVariant(QMetaType::fromType<int>()),  // null
        QVariant(when),
        QVariant(when.addMSecs(120)),
        QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0))),
        QVariant(QByteArray("\x00\x01\xFF\x80 bajty", 11)),
    };
    const char *names[] = {"int",
                           "negative int",
                           "bigint",
                           "double",
                           "large double",
                           "polish text",
                           "empty text",
                           "long text",
                           "null",
                           "datetime",
                           "datetime with milliseconds",
                           "old datetime",
                           "bytes"};
    // Each of the 13 values runs once scrollable and once forward-only, giving 26 rows.
    for (bool fwd : {false, true}) {
        for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
            QTest::addRow("%s, %s", names[i], fwd ? "forward only" : "scrollable") << fwd << rows[i];
    }
}

void TestTdsProtocol::parameterRoundTrip()
{
    QFETCH(bool, forwardOnly);
    QFETCH(QVariant, value);
    QSqlDatabase db = open(QStringLiteral("p"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    // The second placeholder is a control value that changes per round, so a statement that reused
    // its first bindings is caught at the comparison of column 1.
    QVERIFY2(q.prepare(QStringLiteral("SELECT :wartosc, :kontrola")), qPrintable(q.lastError().text()));
    // Run twice with different values: a prepared statement is executed again
    // with new parameters, not the first ones.
    for (int round = 0; round < 2; ++round) {
        q.bindValue(QStringLiteral(":wartosc"), value);
        // 100 in round 0 and 101 in round 1.
        q.bindValue(QStringLiteral(":kontrola"), round + 100);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY2(q.next(), qPrintable(q.lastError().text()));
        const QVariant got = q.value(0);
        // The comparison is chosen by the bound type; everything not caught by an earlier branch,
        // bigint included, is compared through toLongLong so that all 64 bits count.
        if (value.isNull()) {
            QVERIFY(got.isNull());
        } else if (value.typeId() == QMetaType::QByteArray) {
            QCOMPARE(got.toByteArray(), value.toByteArray());
        } else if (value.typeId() == QMetaType::QDateTime) {
            QCOMPARE(got.toDateTime(), value.toDateTime());
        } else if (value.typeId() == QMetaType::Double) {
            QCOMPARE(got.toDouble(), value.toDouble());
        } else if (value.typeId() == QMetaType::QString) {
            QCOMPARE(got.toString(), value.toString());
        } else {
            QCOMPARE(got.toLongLong(), value.toLongLong());
        }
        QCOMPARE(q.value(1).toInt(), round + 100);
        // The stub's echo is exactly one row.
        QVERIFY(!q.next());
    }
}

void TestTdsProtocol::polishTextBothWays_data()
{
    QTest::addColumn<bool>("forwardOnly");
    QTest::newRow("scrollable") << false;
    QTest::newRow("forward only") << true;
}

void TestTdsProtocol::polishTextBothWays()
{
    QFETCH(bool, forwardOnly);
    QSqlDatabase db = open(QStringLiteral("pl"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    // Server to client: a varchar(100) column (code page 1250 on the wire) and an
    // nvarchar(max) column (UTF-16).
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    // Two rows: column 1 is 3000 'x' followed by "żółć" and the row number, column 2 a short text
    // ending in the row number.
    QVERIFY2(q.exec(QStringLiteral("select rows 2")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    QCOMPARE(q.value(2).toString(), QStringLiteral("Łódź 0"));
    // Row 0, so the long text ends in "żółć0".
    QCOMPARE(q.value(1).toString(), QString(3000, QLatin1Char('x')) + QStringLiteral("żółć0"));
    QVERIFY(q.next());
    QCOMPARE(q.value(2).toString(), QStringLiteral("Łódź 1"));
    QVERIFY(!q.next());

    // Client to server and back, whichever character type the driver picks.
    QSqlQuery p(db);
    p.setForwardOnly(forwardOnly);
    // A second query on the same connection, used only after the first has read to its end.
    QVERIFY(p.prepare(QStringLiteral("SELECT :t")));
    p.bindValue(QStringLiteral(":t"), QStringLiteral("Zażółć gęślą jaźń"));
    QVERIFY2(p.exec(), qPrintable(p.lastError().text()));
    QVERIFY(p.next());
    QCOMPARE(p.value(0).toString(), QStringLiteral("Zażółć gęślą jaźń"));
}

void TestTdsProtocol::dmlThenSelect_data()
{
    // Only the forward-only row is listed; severalResultSets reuses this table, so it runs
    // forward-only too.
    QTest::addColumn<bool>("forwardOnly");
    // A batch of several statements cannot be a server cursor: as with SQL
    // Server, only forward-only queries read it.
    QTest::newRow("forward only") << true;
}

void TestTdsProtocol::dmlThenSelect()
{
    QFETCH(bool, forwardOnly);
    QSqlDatabase db = open(QStringLiteral("dml"));
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    // The stub reports that "dml 7" changed 7 rows and returns no result set.
    QVERIFY2(q.exec(QStringLiteral("dml 7")), qPrintable(q.lastError().text()));
    QVERIFY(!q.isSelect());
    QCOMPARE(q.numRowsAffected(), 7);
    // A statement that is no SELECT runs directly under a scrollable query too.
    QSqlQuery s(db);
    // s keeps the default scrollable mode, unlike q.
    QVERIFY2(s.exec(QStringLiteral("dml 4")), qPrintable(s.lastError().text()));
    QVERIFY(!s.isSelect());
    QCOMPARE(s.numRowsAffected(), 4);

    // As with SQL Server: the changed-rows count comes first, the select's rows
    // in the next result.
    QSqlQuery b(db);
    b.setForwardOnly(forwardOnly);
    QVERIFY2(b.exec(QStringLiteral("dml_then_select")), qPrintable(b.lastError().text()));
    // Either shape is accepted: the changed-rows count as its own result, which must then be 3, or
    // the select's rows straight away.
    if (!b.isSelect()) {
        QCOMPARE(b.numRowsAffected(), 3);
        QVERIFY(b.nextResult());
    }
    QVERIFY(b.isSelect());
    QVERIFY(b.next());
    // The stub's one-row result after the change carries 5.
    QCOMPARE(b.value(0).toInt(), 5);
    QVERIFY(!b.next());
}

void TestTdsProtocol::severalResultSets_data()
{
    dmlThenSelect_data();
}

void TestTdsProtocol::severalResultSets()
{
    QFETCH(bool, forwardOnly);
    QSqlDatabase db = open(QStringLiteral("multi"));
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    QVERIFY2(q.exec(QStringLiteral("multi")), qPrintable(q.lastError().text()));
    QStringList seen;
    // A do-while, because after exec the first result is already current; nextResult moves to the
    // second and third.
    do {
        QVERIFY(q.isSelect());
        while (q.next())
            seen << q.record().fieldName(0) + QLatin1Char('=') + q.value(0).toString();
    } while (q.nextResult());
    QCOMPARE(seen, (QStringList{"a=1", "b=2", "c=3"}));
    // The connection is in step afterwards.
    QVERIFY2(q.exec(QStringLiteral("select 1")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
}

void TestTdsProtocol::errorReachesClient_data()
{
    polishTextBothWays_data();
}

void TestTdsProtocol::errorReachesClient()
{
    QFETCH(bool, forwardOnly);
    QSqlDatabase db = open(QStringLiteral("err"));
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    // The stub's "raise" gives error 50001 at severity 16 with the rest of the line as its text;
    // the Polish letters check that the message text is decoded correctly.
    QVERIFY(!q.exec(QStringLiteral("raise 50001 Błąd testowy: zażółć")));
    // nativeErrorCode carries the server's error number as text.
    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("50001"));
    QVERIFY2(serverMessages(q.lastError()).contains(QStringLiteral("Błąd testowy: zażółć")),
             qPrintable(q.lastError().databaseText()));
    // The same through a parameterised statement.
    QVERIFY(q.prepare(QStringLiteral("raise 50002 Parametryzowany")));
    QVERIFY(!q.exec());
    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("50002"));
    // After two failed requests, an ordinary one must still succeed.
    QVERIFY2(q.exec(QStringLiteral("select 1")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
}

void TestTdsProtocol::bigAnswerAcrossPackets_data()
{
    polishTextBothWays_data();
}

void TestTdsProtocol::bigAnswerAcrossPackets()
{
    QFETCH(bool, forwardOnly);
    QSqlDatabase db = open(QStringLiteral("big"));
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    // Column 1 alone is over 6000 bytes a row in UTF-16, so 300 rows make about 1.8 MB, which the
    // server has to split across many packets.
    QVERIFY2(q.exec(QStringLiteral("select rows 300")), qPrintable(q.lastError().text()));
    int n = 0;
    while (q.next()) {
        // Column 0 counts rows from 0, so any lost or repeated row breaks the sequence.
        QCOMPARE(q.value(0).toInt(), n);
        QCOMPARE(q.value(1).toString(), QString(3000, QLatin1Char('x')) + QStringLiteral("żółć") + QString::number(n));
        ++n;
    }
    QCOMPARE(n, 300);
}

void TestTdsProtocol::procedureCallWithOutput()
{
    QSqlDatabase db = open(QStringLiteral("proc"));
    QSqlQuery q(db);
    // Procedure calls here are made forward-only.
    q.setForwardOnly(true);
    // ODBC's call escape; this procedure name selects the stub's branch that sends no result set.
    QVERIFY(q.prepare(QStringLiteral("{call dbo.ProcBezWyniku(:wej, :wyj)}")));
    q.bindValue(QStringLiteral(":wej"), 5);
    q.bindValue(QStringLiteral(":wyj"), 0, QSql::Out);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // The stub sets every output parameter to the number of parameters: this call has two, so :wyj
    // comes back as 2.
    QCOMPARE(q.boundValue(QStringLiteral(":wyj")).toInt(), 2);

    // A procedure with a result set: its rows reach the client.
    QSqlQuery r(db);
    r.setForwardOnly(true);
    QVERIFY(r.prepare(QStringLiteral("{call dbo.Proc(:wej)}")));
    r.bindValue(QStringLiteral(":wej"), 1);
    QVERIFY2(r.exec(), qPrintable(r.lastError().text()));
    QVERIFY(r.next());
    // The stub's row carries the length of the procedure name as called; "dbo.Proc" has 8
    // characters.
    QCOMPARE(r.value(0).toInt(), QStringLiteral("dbo.Proc").size());
}

void TestTdsProtocol::transactionsThroughDriver()
{
    QSqlDatabase db = open(QStringLiteral("tx"));
    // Returns -1 when the query or its row fails, so a broken request cannot pass as a count of 0.
    auto trancount = [&db]() {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select trancount")) || !q.next())
            return -1;
        return q.value(0).toInt();
    };
    QCOMPARE(trancount(), 0);
    // The transaction is started through the driver's own transaction calls, not by a batch text,
    // so this checks that those calls reach the stub's session.
    QVERIFY2(db.transaction(), qPrintable(db.lastError().text()));
    QCOMPARE(trancount(), 1);
    QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
    QCOMPARE(trancount(), 0);
    QVERIFY2(db.transaction(), qPrintable(db.lastError().text()));
    QCOMPARE(trancount(), 1);
    QVERIFY2(db.rollback(), qPrintable(db.lastError().text()));
    QCOMPARE(trancount(), 0);
}

void TestTdsProtocol::requestWaitsForOtherTransaction()
{
    QSqlDatabase a = open(QStringLiteral("holder"));
    QSqlQuery qa(a);
    // The holder's session now counts as in a transaction, which makes any other session's "select
    // locked" wait.
    QVERIFY(qa.exec(QStringLiteral("begin")));

    // The waiting client runs on a thread of its own (its call blocks).
    QFuture<int> waiter = lockedOnOtherThread(m_sandbox->connectionString());
    // Polls until the server reports the waiter's request as parked; before that the following
    // checks would race the worker thread.
    QTRY_COMPARE(m_sandbox->waitingRequests(), 1);
    // Still blocked: the answer must not arrive while the transaction is open.
    QVERIFY(!waiter.isFinished());
    // Other sessions are not held up meanwhile.
    QVERIFY(qa.exec(QStringLiteral("select 1")));
    QVERIFY(qa.exec(QStringLiteral("commit")));
    waiter.waitForFinished();
    // The commit releases the waiter, whose "select locked" then answers 7.
    QCOMPARE(waiter.result(), 7);
    QCOMPARE(m_sandbox->waitingRequests(), 0);
}

void TestTdsProtocol::closedConnectionReleasesWaiters()
{
    // The holder's connection drops with its transaction open: rolled back,
    // and the request waiting for it runs.
    test::RawTdsClient holder;
    // A raw client is used so that its socket can be dropped at once, without the driver's orderly
    // logout.
    QVERIFY(holder.connectTo(m_sandbox->port()) && holder.preLogin());
    // login returns the server's reply; an empty reply means none came.
    QVERIFY(!holder.login(QStringLiteral("waproking"), SandboxInstance::standardPassword(), kDb).isEmpty());
    holder.sendBatch(QStringLiteral("begin"));
    QVERIFY(test::RawTdsClient::finalDoneStatus(holder.readMessage()) & 0x04); // in a transaction

    QFuture<int> waiter = lockedOnOtherThread(m_sandbox->connectionString());
    QTRY_COMPARE(m_sandbox->waitingRequests(), 1);
    // abort drops the socket without a clean close, as a crashed client would.
    holder.socket.abort();
    waiter.waitForFinished();
    QCOMPARE(waiter.result(), 7);
}

void TestTdsProtocol::attentionCancelsWaitingRequest()
{
    // sendBatch returns before the answer is read, so one thread can drive both clients without
    // blocking on the waiting request.
    test::RawTdsClient holder, waiter;
    QVERIFY(holder.connectTo(m_sandbox->port()) && holder.preLogin());
    QVERIFY(!holder.login(QStringLiteral("waproking"), SandboxInstance::standardPassword(), kDb).isEmpty());
    QVERIFY(waiter.connectTo(m_sandbox->port()) && waiter.preLogin());
    QVERIFY(!waiter.login(QStringLiteral("waproking"), SandboxInstance::standardPassword(), kDb).isEmpty());

    holder.sendBatch(QStringLiteral("begin"));
    QVERIFY(!holder.readMessage().isEmpty());
    waiter.sendBatch(QStringLiteral("select locked"));
    QTRY_COMPARE(m_sandbox->waitingRequests(), 1);
    // A packet of type 6 with an empty body is TDS's attention signal, asking the server to cancel
    // the running request.
    waiter.sendPacket(6, QByteArray());
    const QByteArray answer = waiter.readMessage();
    QCOMPARE(test::RawTdsClient::finalDoneStatus(answer), 0x20); // DONE with ATTN only
    QCOMPARE(m_sandbox->waitingRequests(), 0);

    // The cancelled request does not run when the transaction ends.
    holder.sendBatch(QStringLiteral("commit"));
    QVERIFY(!holder.readMessage().isEmpty());
    // A new request on the same connection after the cancel.
    waiter.sendBatch(QStringLiteral("select trancount"));
    const QByteArray next = waiter.readMessage();
    QCOMPARE(test::RawTdsClient::finalDoneStatus(next) & ~0x1, 0x10); // the trancount answer, with its count
    // The answer opens with a column-metadata token (0x81), so it is a fresh result and not the
    // cancelled select's late rows.
    QVERIFY(next.startsWith(char(0x81)));

    // An attention with nothing running is answered all the same.
    waiter.sendPacket(6, QByteArray());
    QCOMPARE(test::RawTdsClient::finalDoneStatus(waiter.readMessage()), 0x20);
}

void TestTdsProtocol::smallPacketSize()
{
    test::RawTdsClient c;
    QVERIFY(c.connectTo(m_sandbox->port()) && c.preLogin());
    // The last argument asks for a packet size of 512 in the login.
    const QByteArray login = c.login(QStringLiteral("waproking"), SandboxInstance::standardPassword(), kDb, 512);
    QVERIFY(login.contains(char(0xAD))); // LOGINACK
    QVERIFY(login.contains(test::RawTdsClient::utf16(QStringLiteral("512"))));
    // A request split into 512-byte packets by the client, an answer of many
    // 512-byte packets from the server.
    c.sendBatch(QStringLiteral("select rows 3") + QString(2000, QLatin1Char(' ')), 512);
    bool fit = false;
    // readMessage fills fit for the 512 limit passed to it; the test needs it true.
    const QByteArray answer = c.readMessage(512, &fit);
    QVERIFY(fit);
    // Three rows of 3000 'x' in UTF-16 are 6000 bytes each, so the answer exceeds 18000 bytes.
    QVERIFY(answer.size() > 3 * 6000);
    QVERIFY(answer.contains(test::RawTdsClient::utf16(QString(3000, QLatin1Char('x')) + QStringLiteral("żółć2"))));
    // A final DONE with only its count bit set: neither an error nor more results.
    QCOMPARE(test::RawTdsClient::finalDoneStatus(answer), 0x10);
}

void TestTdsProtocol::brokenInputKeepsServerAlive_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("connectionSurvives");

    // The first three rows are sent before any login, and each is framed wrongly, so the server is
    // expected to close the connection.
    QTest::newRow("packet shorter than its header") << false << QByteArray("\x12\x01\x00\x04\x00\x00\x01\x00", 8) << false;
    QTest::newRow("unknown packet type") << false << QByteArray("\x63\x01\x00\x09\x00\x00\x01\x00\x00", 9) << false;
    QTest::newRow("truncated login") << false << QByteArray("\x10\x01\x00\x0C\x00\x00\x01\x00\x5E\x00\x00\x00", 12) << false;
    // Well-framed requests with broken content get an error and the
    // connection goes on.
    QByteArray rpc("\x03\x01\x00\x00\x00\x00\x01\x00", 8);
    rpc.append(QByteArray("\x16\x00\x00\x00\x12\x00\x00\x00\x02\x00", 10) + QByteArray(8, '\0')
               + QByteArray("\x01\x00\x00\x00", 4));
    rpc.append(QByteArray("\xFF\xFF\x0A\x00\x00\x00", 6)); // sp_executesql
    rpc.append(QByteArray("\x00\x00\x99\x01\x02", 5));     // a parameter of an unknown type
    // Only the low byte of the header's length is written, which holds while the packet stays
    // under 256 bytes.
    rpc[3] = char(rpc.size());
    QTest::newRow("parameter of unknown type") << true << rpc << true;
    QByteArray odd("\x01\x01\x00\x00\x00\x00\x01\x00", 8);
    odd.append(QByteArray("\x16\x00\x00\x00\x12\x00\x00\x00\x02\x00", 10) + QByteArray(8, '\0')
               + QByteArray("\x01\x00\x00\x00", 4));
    // A batch's text is UTF-16, so a single byte cannot be a whole character.
    odd.append("s");
    odd[3] = char(odd.size());
    QTest::newRow("batch of odd length") << true << odd << true;
    QByteArray headers("\x01\x01\x00\x00\x00\x00\x01\x00", 8);
    // The headers block claims more bytes than the packet carries.
    headers.append(QByteArray("\xFF\x00\x00\x00", 4));
    headers[3] = char(headers.size());
    QTest::newRow("headers longer than the message") << true << headers << true;
}

void TestTdsProtocol::brokenInputKeepsServerAlive()
{
    QFETCH(bool, login);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, connectionSurvives);
    {
        test::RawTdsClient c;
        QVERIFY(c.connectTo(m_sandbox->port()));
        // Only rows with well-framed requests log in first; the framing rows are sent straight
        // after connecting.
        if (login) {
            QVERIFY(c.preLogin());
            QVERIFY(!c.login(QStringLiteral("waproking"), SandboxInstance::standardPassword(), kDb).isEmpty());
        }
        c.sendRaw(bytes);
        if (connectionSurvives) {
            const QByteArray answer = c.readMessage();
            QVERIFY(answer.startsWith(char(0xAA))); // an ERROR token
            // A DONE with only its error bit set.
            QCOMPARE(test::RawTdsClient::finalDoneStatus(answer), 0x02);
            c.sendBatch(QStringLiteral("select 1"));
            // The next batch gets a normal answer, so the connection kept working after the error.
            QCOMPARE(test::RawTdsClient::finalDoneStatus(c.readMessage()), 0x10);
        } else {
            // The server closes the connection itself after bad framing.
            QVERIFY(c.waitClosed());
        }
    }
    // Whatever happened to that client, a new connection through the driver still works.
    QSqlDatabase db = open(QStringLiteral("after"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
}

void TestTdsProtocol::randomRequestsAreAnswered()
{
    // Well-framed requests with arbitrary content: each gets an answer that
    // ends with a DONE token, and the connection stays usable.
    test::RawTdsClient c;
    QVERIFY(c.connectTo(m_sandbox->port()) && c.preLogin());
    QVERIFY(!c.login(QStringLiteral("waproking"), SandboxInstance::standardPassword(), kDb).isEmpty());
    // A fixed seed makes a failing request repeat on every run; the failure text carries its index
    // and bytes in hex.
    QRandomGenerator rng(20261212);
    // The same headers block that the crafted requests above use.
    const QByteArray headers =
        QByteArray("\x16\x00\x00\x00\x12\x00\x00\x00\x02\x00", 10) + QByteArray(8, '\0') + QByteArray("\x01\x00\x00\x00", 4);
    for (int i = 0; i < 300; ++i) {
        // bounded excludes its upper end: 1 to 199 bytes.
        QByteArray body(int(rng.bounded(1, 200)), Qt::Uninitialized);
        for (char &b : body)
            b = char(rng.bounded(256));
        // Requests cycle through three kinds: 0 is RPC starting with a procedure number, 1 is RPC
        // with random bytes only, 2 is a packet of type 14.
        const int kind = i % 3;
        if (kind == 0 && body.size() > 4) {
            // Often a system procedure by number, with parameters that may or may not parse.
            body[0] = char(0xFF);
            body[1] = char(0xFF);
            body[2] = char(rng.bounded(1, 16));
            body[3] = 0;
        }
        // Type 14 is TDS's transaction-manager request, type 3 is RPC.
        const quint8 type = kind == 2 ? 14 : 3;
        c.sendPacket(type, headers + body);
        const QByteArray answer = c.readMessage();
        // A negative status is taken as no DONE token in the answer.
        QVERIFY2(test::RawTdsClient::finalDoneStatus(answer) >= 0,
                 qPrintable(QStringLiteral("request %1: %2").arg(i).arg(QString::fromLatin1(body.toHex()))));
    }
    c.sendBatch(QStringLiteral("select 1"));
    // After 300 random requests an ordinary batch must still answer normally.
    QCOMPARE(test::RawTdsClient::finalDoneStatus(c.readMessage()), 0x10);
}

void TestTdsProtocol::randomLoginsAreRefused()
{
    // Login messages with arbitrary fields: refused or dropped, never let in,
    // and the server goes on.
    QRandomGenerator rng(1812);
    for (int i = 0; i < 100; ++i) {
        test::RawTdsClient c;
        QVERIFY(c.connectTo(m_sandbox->port()) && c.preLogin());
        // 4 to 399 bytes, enough for the four length bytes written below.
        QByteArray body(int(rng.bounded(4, 400)), Qt::Uninitialized);
        for (char &b : body)
            b = char(rng.bounded(256));
        // Even rounds write the body's size as a little-endian 32-bit length in the first four
        // bytes, so the server trusts the length and goes on to read the fields behind it.
        if (i % 2 == 0) { // a consistent length, so that the fields are looked at
            const quint32 n = quint32(body.size());
            body[0] = char(n & 0xFF);
            body[1] = char(n >> 8);
            body[2] = 0;
            body[3] = 0;
        }
        // Packet type 16 carries a login message.
        c.sendPacket(16, body);
        const QByteArray answer = c.readMessage();
        // Dropped without an answer, or refused: an error and a DONE with the error bit.
        QVERIFY(answer.isEmpty() || (answer.startsWith(char(0xAA)) && (test::RawTdsClient::finalDoneStatus(answer) & 0x02)));
        // Refused or dropped, the connection must end.
        QVERIFY(c.waitClosed());
    }
    QSqlDatabase db = open(QStringLiteral("after"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
}

void TestTdsProtocol::tsqlClient()
{
    // The test needs the tsql program on the PATH and is skipped without it.
    const QString tsql = QStandardPaths::findExecutable(QStringLiteral("tsql"));
    if (tsql.isEmpty())
        QSKIP("tsql (freetds-bin) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile conf(dir.filePath(QStringLiteral("freetds.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // TDS 7.4 and a UTF-8 client character set, written to a private config file.
    conf.write("[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n");
    conf.close();

    auto run = [&](const QString &password, const QByteArray &input) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables point at the private file, and HOME at the temporary directory, so a
        // config file in the user's home is not read.
        env.insert(QStringLiteral("FREETDSCONF"), conf.fileName());
        env.insert(QStringLiteral("FREETDS"), conf.fileName());
        env.insert(QStringLiteral("HOME"), dir.path());
        // A UTF-8 locale, so that the output can be decoded as UTF-8 below.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // Without TDSDUMP no trace log is written.
        env.remove(QStringLiteral("TDSDUMP"));
        p.setProcessEnvironment(env);
        p.start(tsql, {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                       QString::number(m_sandbox->port()), QStringLiteral("-U"), QStringLiteral("waproking"),
                       QStringLiteral("-P"), password, QStringLiteral("-D"), kDb, QStringLiteral("-o"), QStringLiteral("q")});
        p.write(input);
        p.closeWriteChannel();
        // The exit is not checked; whatever output came within 30 s is returned.
        p.waitForFinished(30000);
        // Both streams together, since a refusal and query output may come on either.
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    };

    // Two batches, each ended by "go", then "exit".
    const QString out = run(SandboxInstance::standardPassword(), "select rows 2\ngo\nmulti\ngo\nexit\n");
    QVERIFY2(out.contains(QStringLiteral("Łódź 1")), qPrintable(out));
    // Only the first 300 characters are logged, since the output holds lines of over 3000
    // characters.
    QVERIFY2(out.contains(QString(3000, QLatin1Char('x')) + QStringLiteral("żółć1")), qPrintable(out.left(300)));
    // Column c with value 3, from the last of the "multi" result sets.
    QVERIFY2(out.contains(QRegularExpression(QStringLiteral("\\bc\\s+3\\b"))), qPrintable(out));

    // A wrong password, whose refusal must reach tsql's output.
    const QString refused = run(QStringLiteral("złe"), "select 1\ngo\nexit\n");
    QVERIFY2(refused.contains(QStringLiteral("Login failed for user 'waproking'.")), qPrintable(refused));
}

QTEST_MAIN(TestTdsProtocol)
#include "tst_tdsprotocol.moc"
