/*
 * Tests TDM against a sandboxed WFMag SQL server, a loopback HTTP page and a test MariaDB shop
 * database. initTestCase starts the sandbox, points TDM's WFMag connection at it and runs the
 * structure upgrade, and every later slot shares that one m_dm and its stored extra settings. The
 * version-check slots swap in VersionPage's address and a fixed Today, so the eight-day interval
 * is counted from a known day number. droppedShopConnection kills the shop session from a second
 * connection to show what ShopRead and ShopWrite redo after a reconnect. cleanupTestCase destroys
 * TDM before it stops the sandbox.
 */
#include "core/engine/TDM.h"
#include "core/engine/TSession.h"
#include "core/erp/MSSQLStructure.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "tests/support/TestMariaDb.h"
#include "tools/wfmag-sandbox/tds/SandboxEngine.h"
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// A one-page web server on loopback standing in for the maker's version page.
class VersionPage : public QObject
{
public:
    QByteArray body = "<html>brak nowej wersji</html>";
    int status = 200;
    // Holds only the request line of each request, the bytes before the first CRLF, so tests can
    // check the path and query string.
    QList<QByteArray> requests;

    // Takes any free port on loopback, and url() builds its address from that port, so parallel
    // runs do not collide.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/olnk/verCheck.php").arg(m_server.serverPort()); }

    VersionPage()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            // Treats the first readyRead as the whole request, which holds for a short GET on
            // loopback.
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                const QByteArray request = s->readAll();
                requests << request.left(request.indexOf("\r\n"));
                // Content-Length and "Connection: close" let the client finish reading before the
                // socket is closed; the reason phrase is arbitrary.
                s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/html\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        });
    }

private:
    QTcpServer m_server;
};

class TestTDM : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Must outlive m_dm, because TDM's WFMag connection talks to this server.
    wfmag::SandboxInstance m_sandbox;
    std::unique_ptr<TDM> m_dm;

private slots:
    void initTestCase()
    {
        // Keeps any per-user configuration the code under test writes inside the temporary folder.
        qputenv("XDG_CONFIG_HOME", m_folder.filePath(QStringLiteral("home")).toUtf8());
        QString error;
        QVERIFY2(m_sandbox.start(&error), qPrintable(error));
        m_dm = std::make_unique<TDM>(m_folder.path(), QStringLiteral("OLNK5_client"));
        // Passes the address as "host,port", with a comma before the sandbox's dynamic port.
        m_dm->WFMagSQLConn()->SetParams(QStringLiteral("127.0.0.1,%1").arg(m_sandbox.port()), m_sandbox.database());
        QString message;
        QVERIFY2(TSession(m_dm.get()).TestWFMag(&message), qPrintable(message));
        // -1 before the upgrade and 0.004 after it show that UpgradeRun both creates the structure
        // and records its version.
        QCOMPARE(m_dm->GetMSSQLStructVersion(), -1.0);
        MSSQLStructure::UpgradeRun run;
        QVERIFY(run.Run(m_dm->MSConn()));
        QCOMPARE(m_dm->GetMSSQLStructVersion(), 0.004);
    }

    void createsItsLocalFiles()
    {
        QVERIFY(QFile::exists(m_folder.filePath(QStringLiteral("OLNK5_log.ini"))));
        QCOMPARE(m_dm->WFMagSQLConn()->IniFileName(), m_folder.path() + QStringLiteral("/OLNK5_MSSQLCon.ini"));
        QVERIFY(m_dm->Log().FileName().isEmpty());
    }

    void extraSettings()
    {
        // An unknown pair of numbers under a known name yields an empty string, not an error.
        QVERIFY(m_dm->GetExtraSetting(1, 2, QStringLiteral("KOLUMNY")).isEmpty());
        m_dm->SetExtraSetting(1, 2, QStringLiteral("Zażółć"), QStringLiteral("KOLUMNY"));
        QCOMPARE(m_dm->GetExtraSetting(1, 2, QStringLiteral("KOLUMNY")), QStringLiteral("Zażółć"));
        // A second Set on the same key overwrites the value instead of adding a row.
        m_dm->SetExtraSetting(1, 2, QStringLiteral("2"), QStringLiteral("KOLUMNY"));
        QCOMPARE(m_dm->GetExtraSetting(1, 2, QStringLiteral("KOLUMNY")), QStringLiteral("2"));
        QVERIFY(m_dm->GetExtraSetting(1, 3, QStringLiteral("KOLUMNY")).isEmpty());
        // A name longer than the column: refused by the server, ignored here.
        m_dm->SetExtraSetting(0, 0, QStringLiteral("x"), QString(40, QLatin1Char('N')));
    }

    void versionCheckOnceInEightDays_data()
    {
        QTest::addColumn<int>("daysSinceLast"); // -1: never checked
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("requestSent");
        QTest::addColumn<bool>("newer");
        // The rows show that a request goes out only when the last check is missing or at least
        // eight days old, and that a non-200 reply never counts as a newer version.
        QTest::newRow("never checked, new version")
            << -1 << QByteArray("<a href=\"x?operation=download\">") << 200 << true << true;
        QTest::newRow("seven days ago") << 7 << QByteArray("operation=download") << 200 << false << false;
        QTest::newRow("eight days ago") << 8 << QByteArray("<html>aktualna</html>") << 200 << true << false;
        QTest::newRow("error page") << 30 << QByteArray("operation=download") << 500 << true << false;
    }
    void versionCheckOnceInEightDays()
    {
        QFETCH(int, daysSinceLast);
        QFETCH(QByteArray, page);
        QFETCH(int, status);
        QFETCH(bool, requestSent);
        QFETCH(bool, newer);
        VersionPage server;
        QVERIFY(server.listen());
        server.body = page;
        server.status = status;
        // Each row gets a fresh server, so requests starts empty and requestSent can be read from
        // it.
        m_dm->SetVersionCheckURL(server.url());
        const QDate today(2026, 12, 12);
        // Replacing Today pins the day number, so the distance to the stored LAST_VER_CHECK is
        // exact.
        m_dm->Today = [today] { return today; };
        const int todayNumber = TDM::DayNumber(today);
        QCOMPARE(todayNumber, 46368);
        // An empty value stands for never checked; otherwise, for eight days ago, 46368 - 8 =
        // 46360 is stored.
        m_dm->SetExtraSetting(0, 0, daysSinceLast < 0 ? QString() : QString::number(todayNumber - daysSinceLast),
                              QStringLiteral("LAST_VER_CHECK"));
        QCOMPARE(m_dm->CheckForNewerVersion(), newer);
        QCOMPARE(!server.requests.isEmpty(), requestSent);
        if (requestSent) {
            QVERIFY2(server.requests.first().startsWith("GET /olnk/verCheck.php?appType=1&appVer="),
                     server.requests.first().constData());
            // The check date moves to today whenever a request was sent, even for the 500 reply in
            // the error-page row.
            QCOMPARE(m_dm->GetExtraSetting(0, 0, QStringLiteral("LAST_VER_CHECK")), QString::number(todayNumber));
        }
    }

    void noAddressMeansNoRequest()
    {
        // An empty URL still counts as a check.
        m_dm->SetVersionCheckURL(QString());
        m_dm->SetExtraSetting(0, 0, QString(), QStringLiteral("LAST_VER_CHECK"));
        QVERIFY(!m_dm->CheckForNewerVersion());
        // Today here is still the fixed lambda set by the previous slot.
        QCOMPARE(m_dm->GetExtraSetting(0, 0, QStringLiteral("LAST_VER_CHECK")), QString::number(TDM::DayNumber(m_dm->Today())));
    }

    void missingArtsTable()
    {
        TMissingArtsTable *t = m_dm->vtSoteOrderMissingArts();
        // The tester asserts model invariants on every insert and reset done below.
        QAbstractItemModelTester tester(t, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The id does not fit in 32 bits and the name has 300 characters, to test 64-bit storage
        // and truncation to 255.
        t->Append(12345678901LL, QStringLiteral("17"), QString(300, QLatin1Char('x')));
        t->Append(2, QStringLiteral("18"), QStringLiteral("Młotek"));
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->data(t->index(0, TMissingArtsTable::ColSoteID)).toLongLong(), 12345678901LL);
        QCOMPARE(t->data(t->index(0, TMissingArtsTable::ColArtName)).toString().size(), 255);
        QCOMPARE(t->headerData(TMissingArtsTable::ColArtName, Qt::Horizontal).toString(), QStringLiteral("Nazwa artykułu"));
        t->Clear();
        QCOMPARE(t->rowCount(), 0);
    }

    void articleQueries()
    {
        QSqlQuery q(m_dm->MSConn());
        q.setForwardOnly(true);
        QVERIFY(q.prepare(m_dm->msQryArtsToExportSql()));
        // All five placeholders must be bound before exec, or the prepared statement fails.
        q.bindValue(QStringLiteral(":idCenyDetal"), 1);
        q.bindValue(QStringLiteral(":idCenyHurtA"), 2);
        q.bindValue(QStringLiteral(":idCenyHurtB"), 3);
        q.bindValue(QStringLiteral(":idCenyHurtC"), 4);
        q.bindValue(QStringLiteral(":idArtykulu"), 1);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QVERIFY(!q.value(QStringLiteral("IndeksKatalogowy")).toString().isEmpty());
        QVERIFY(q.value(QStringLiteral("CenaDetalB")).toDouble() > 0);
        // A missing URL comes back as an empty string.
        QCOMPARE(q.value(QStringLiteral("AdresUrl")).toString(), QString());
        const QStringList lines = m_dm->msQryArtsToExportSql().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(5), QStringLiteral("        , Stan = a.STAN - a.ZAREZERWOWANO "));
        // This replacement stays in the shared m_dm for any later slot.
        m_dm->SetArtsToExportStockLine(QStringLiteral("        , Stan = 0 "));
        QCOMPARE(m_dm->msQryArtsToExportSql().split(QStringLiteral("\r\n")).value(5), QStringLiteral("        , Stan = 0 "));
    }

    void droppedShopConnection()
    {
        const QString dbName = TestMariaDb::createDatabase(QStringLiteral("tdm"));
        QVERIFY(!dbName.isEmpty());
        TestMariaDb::Server s;
        QVERIFY(TestMariaDb::server(&s));
        QString error;
        QVERIFY2(m_dm->ConnectShopDatabase(s.host, s.port, QStringLiteral("utf8"), s.password, s.user, dbName, &error),
                 qPrintable(error));
        QSqlQuery setup(m_dm->myConn());
        QVERIFY(setup.exec(QStringLiteral("create table t (id int primary key, v varchar(20))")));
        QVERIFY(setup.exec(QStringLiteral("insert into t values (1, 'jeden')")));

        // Reads the shop session's own connection id, then ends it with KILL from a separate
        // "killer" connection, so the next statement on myConn() meets a dropped link.
        auto killShopConnection = [&] {
            QSqlQuery id(m_dm->myConn());
            QVERIFY(id.exec(QStringLiteral("select connection_id()")) && id.next());
            const QString cid = id.value(0).toString();
            QSqlDatabase admin = TestMariaDb::connection(QStringLiteral("killer"), dbName);
            QVERIFY(admin.open());
            QSqlQuery(admin).exec(QStringLiteral("KILL ") + cid);
            admin.close();
        };

        killShopConnection();
        // A default QSqlQuery is passed in, and ShopRead prepares and runs the statement on it,
        // reconnecting if the link is gone.
        QSqlQuery read;
        QVERIFY2(m_dm->ShopRead(read, QStringLiteral("select v from t where id = :id"), {{QStringLiteral(":id"), 1}}),
                 qPrintable(read.lastError().text()));
        QVERIFY(read.next());
        QCOMPARE(read.value(0).toString(), QStringLiteral("jeden"));

        // A write that never reached the server is carried out after the reconnect.
        killShopConnection();
        QSqlQuery write;
        QVERIFY(m_dm->ShopWrite(write, QStringLiteral("insert into t values (2, 'dwa')")));
        // One that fails on its way is not repeated; the connection is back for the next.
        QSqlQuery prepared(m_dm->myConn());
        QVERIFY(prepared.prepare(QStringLiteral("insert into t values (3, 'trzy')")));
        killShopConnection();
        QVERIFY(!prepared.exec());
        // IsConnectionLost tells a dropped link apart from an SQL error on the failed query.
        QVERIFY(TDM::IsConnectionLost(prepared));
        QSqlQuery count;
        QVERIFY(m_dm->ShopRead(count, QStringLiteral("select count(*) from t")) && count.next());
        // Two rows: the one from setup and the one ShopWrite redid; row 3 was never written.
        QCOMPARE(count.value(0).toInt(), 2);
        // Removes the named "killer" connection, so a later run can add it again without a
        // duplicate-name warning.
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
        TestMariaDb::dropDatabase(dbName);
    }

    void cleanupTestCase()
    {
        // TDM goes first, so its connections close while the sandbox is still running.
        m_dm.reset();
        m_sandbox.stop();
    }
};

QTEST_MAIN(TestTDM)
#include "tst_tdm.moc"
