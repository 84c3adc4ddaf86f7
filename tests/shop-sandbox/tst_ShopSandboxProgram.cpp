// The shop-sandbox program: options, start-up line, refusals, control requests.

#include "tests/shop-sandbox/ShopTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace shoptest;

// Qt Test runs these private slots in a fixed pattern: initTestCase before everything else,
// cleanupTestCase after everything else, and each *_data slot once to supply rows for the slot of
// the same name without the suffix. Each test here starts the built shop-sandbox binary as a child
// process, against a database this fixture creates.
class ShopSandboxProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void runsAndAnswers();
    void refusesToStart_data();
    void refusesToStart();

private:
    // The path comes from the OLNK5_BIN_DIR environment variable. If the variable is unset, the
    // path is just "/shop-sandbox", and the existence check in initTestCase then fails.
    QString program() const { return qEnvironmentVariable("OLNK5_BIN_DIR") + QStringLiteral("/shop-sandbox"); }
    QStringList mysqlArgs() const;
    QProcessEnvironment environment(const QString &mysqlPassword) const;

    // Filled by TestMariaDb::server in initTestCase. Its host, port and user feed mysqlArgs, and
    // its password is passed only through environment().
    TestMariaDb::Server m_server;
    // Name returned by createDatabase. It is empty when creation failed, which initTestCase
    // rejects before any test function runs.
    QString m_database;
};

void ShopSandboxProgram::initTestCase()
{
    // If a check in initTestCase fails, Qt Test skips every test function, so a missing binary or
    // server stops the whole run here.
    QVERIFY(QFileInfo::exists(program()));
    QString error;
    QVERIFY2(TestMariaDb::server(&m_server, &error), qPrintable(error));
    m_database = TestMariaDb::createDatabase(QStringLiteral("shopprog"), &error);
    QVERIFY2(!m_database.isEmpty(), qPrintable(error));
}

void ShopSandboxProgram::cleanupTestCase()
{
    // Runs after every test function, so the database lives for the whole run.
    TestMariaDb::dropDatabase(m_database);
}

QStringList ShopSandboxProgram::mysqlArgs() const
{
    // Appended after each case's own arguments. The MySQL password is not among these flags: it
    // travels only through SHOP_SANDBOX_MYSQL_PASSWORD, so it never appears on the command line.
    return {QStringLiteral("--mysql-host"), m_server.host, QStringLiteral("--mysql-port"), QString::number(m_server.port),
            QStringLiteral("--mysql-user"), m_server.user, QStringLiteral("--mysql-db"),   m_database};
}

QProcessEnvironment ShopSandboxProgram::environment(const QString &mysqlPassword) const
{
    // Starts from the parent's environment so the child keeps PATH and the like, then adds the
    // three passwords. The tests check that none of these values ever shows up in the child's
    // output.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SHOP_SANDBOX_MYSQL_PASSWORD"), mysqlPassword);
    env.insert(QStringLiteral("SHOP_SANDBOX_WEBAPI_PASSWORD"), QStringLiteral("api-pass-4711"));
    env.insert(QStringLiteral("SHOP_SANDBOX_PANEL_PASSWORD"), QStringLiteral("panel-pass-4712"));
    return env;
}

// Starts the program on an OS-chosen port and reads its start-up line. It then drives a login, the
// control requests and a clean shutdown, and finally checks that no password leaked into stdout or
// stderr.
void ShopSandboxProgram::runsAndAnswers()
{
    QProcess p;
    p.setProcessEnvironment(environment(m_server.password));
    // Port 0 lets the OS pick a free port. The program must print the real one, which the regular
    // expression below reads back. --session-duration 600 is checked later through noop's answer.
    p.start(program(),
            QStringList{"--listen", "127.0.0.1:0", "--seed", "empty", "--control", "--session-duration", "600"} + mysqlArgs());
    QVERIFY(p.waitForStarted());
    QByteArray out;
    // Reads until the first newline arrives, or until 30 seconds pass with no new data. On timeout
    // the loop ends and the match below fails, with whatever was read shown as the message.
    while (!out.contains('\n') && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    static const QRegularExpression ready(
        QStringLiteral("^shop-sandbox listening on (http://127\\.0\\.0\\.1:(\\d+)/backend\\.php/)\n$"));
    const QRegularExpressionMatch m = ready.match(QString::fromUtf8(out));
    QVERIFY2(m.hasMatch(), out.constData());
    QVERIFY(m.captured(2).toInt() > 0);
    const QString base = m.captured(1);

    QNetworkAccessManager nam;
    const QUrl api(base + QStringLiteral("webapi/soap"));
    auto doLogin = [&](const QString &password) {
        return readAnswer(soapPost(nam, api,
                                   envelope(QStringLiteral("doLogin"),
                                            member("username", "string", "webapi") + member("password", "string", password)))
                              .body);
    };
    // The account password comes from the environment; the default no longer works.
    QCOMPARE(doLogin(QStringLiteral("webapi-demo")).faultCode, QStringLiteral("SOAP-ENV:Client.Authentication"));
    // Only the password put in the environment by environment() signs in. The hash it returns is
    // used by every later SOAP call in this test.
    const QString hash = doLogin(QStringLiteral("api-pass-4711")).values.value(QStringLiteral("hash"));
    QVERIFY(!hash.isEmpty());
    const SoapAnswer noop = readAnswer(soapPost(nam, api, envelope(QStringLiteral("noop"), member("hash", "string", hash))).body);
    // Echoes the 600 passed with --session-duration rather than any built-in default.
    QCOMPARE(noop.values.value(QStringLiteral("duration")), QStringLiteral("600"));

    // Control requests: the record (passwords masked), faults, session expiry.
    HttpAnswer record =
        exchange(nam, "GET", QNetworkRequest(QUrl(base.section('/', 0, 2) + QStringLiteral("/_sandbox/requests"))));
    QCOMPARE(record.status, 200);
    const QJsonArray calls = QJsonDocument::fromJson(record.body).array();
    // The record holds three calls: the refused doLogin, the accepted doLogin and noop. Index 1 is
    // the accepted login, and its member at index 1 is the password, which must read "***".
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[1].toObject().value(QStringLiteral("operation")).toString(), QStringLiteral("doLogin"));
    QCOMPARE(
        calls[1].toObject().value(QStringLiteral("members")).toArray()[1].toObject().value(QStringLiteral("value")).toString(),
        QStringLiteral("***"));
    // Checks the raw JSON text as well, so the password must not appear under any other key
    // either.
    QVERIFY(!record.body.contains("api-pass-4711"));

    const QString control = base.section('/', 0, 2) + QStringLiteral("/_sandbox/");
    // Arms an HTTP 500 answer for the next noop. The control request itself answers 200, and the
    // very next noop must then come back with status 500.
    QCOMPARE(exchange(nam, "POST", QNetworkRequest(QUrl(control + QStringLiteral("fail?operation=noop&kind=http500")))).status,
             200);
    QCOMPARE(soapPost(nam, api, envelope(QStringLiteral("noop"), member("hash", "string", hash))).status, 500);
    // After expire-sessions the hash obtained above is rejected with a session fault, not with an
    // authentication fault.
    QCOMPARE(exchange(nam, "POST", QNetworkRequest(QUrl(control + QStringLiteral("expire-sessions")))).status, 200);
    QCOMPARE(readAnswer(soapPost(nam, api, envelope(QStringLiteral("noop"), member("hash", "string", hash))).body).faultCode,
             QStringLiteral("SOAP-ENV:Client.Session"));
    // An unknown fault kind is refused with 400 instead of being armed.
    QCOMPARE(exchange(nam, "POST", QNetworkRequest(QUrl(control + QStringLiteral("fail?kind=other")))).status, 400);

    // terminate asks the process to end instead of killing it, so the checks below can expect a
    // normal exit with code 0.
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    // Joins the start-up line already read with everything that came afterwards, so the leak
    // checks cover the whole run.
    const QByteArray all = out + p.readAllStandardOutput() + p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, all.constData());
    QVERIFY(!all.contains("api-pass-4711"));
    QVERIFY(!all.contains("panel-pass-4712"));
    QVERIFY(!all.contains(m_server.password.toUtf8()));
}

void ShopSandboxProgram::refusesToStart_data()
{
    // Each row gives the arguments, whether to hand over a wrong MySQL password, and a text that
    // stderr must contain.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("wrongMysqlPassword");
    QTest::addColumn<QString>("message");
    QTest::newRow("address that is not loopback")
        << QStringList{"--listen", "0.0.0.0:0", "--seed", "none"} << false << "--allow-remote";
    QTest::newRow("listen without a port") << QStringList{"--listen", "127.0.0.1", "--seed", "none"} << false << "--listen";
    QTest::newRow("unknown seed") << QStringList{"--listen", "127.0.0.1:0", "--seed", "full"} << false << "--seed";
    // The arguments here are valid, so only the wrong password, given through the environment, can
    // make the start fail.
    QTest::newRow("wrong MySQL password") << QStringList{"--listen", "127.0.0.1:0", "--seed", "none"} << true << "MySQL";
}

// The program must exit by itself within 30 seconds with a non-zero code. It must explain why on
// stderr without echoing the wrong password, and it must print nothing on stdout, so no start-up
// line ever appears.
void ShopSandboxProgram::refusesToStart()
{
    QFETCH(QStringList, args);
    QFETCH(bool, wrongMysqlPassword);
    QFETCH(QString, message);
    QProcess p;
    p.setProcessEnvironment(environment(wrongMysqlPassword ? QStringLiteral("not-the-password-93") : m_server.password));
    p.start(program(), args + mysqlArgs());
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!err.contains(QStringLiteral("not-the-password-93")));
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, whose event loop QProcess and
// QNetworkAccessManager need here.
QTEST_GUILESS_MAIN(ShopSandboxProgram)
#include "tst_ShopSandboxProgram.moc"
