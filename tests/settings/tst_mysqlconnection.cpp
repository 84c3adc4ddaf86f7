/*
 * Tests TmySQLConfig::OpenConnection against the test database server from TestMariaDb.
 * initTestCase creates a scratch database once and cleanupTestCase drops it. settings builds a
 * record aimed at that database with a chosen password. The cases cover a successful open, a wrong
 * password with and without an operator box, and a port that never answers. Each case uses its own
 * connection name for addDatabase.
 */
#include "core/settings/TAppConfig.h"
#include "tests/support/MessageBoxWatcher.h"
#include "tests/support/TestMariaDb.h"
#include "ui/common/TUI.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

class TestMySqlConnection : public QObject
{
    Q_OBJECT

    TmySQLConfig settings(const QString &password)
    {
        TestMariaDb::Server s;
        TestMariaDb::server(&s);
        TmySQLConfig c;
        c.Server = s.host;
        c.Port = s.port;
        c.User = s.user;
        c.Pass = password;
        c.DBName = m_db;
        c.DBCodding = QStringLiteral("utf8");
        return c;
    }

    QString m_db;

private slots:
    void initTestCase()
    {
        QString error;
        m_db = TestMariaDb::createDatabase(QStringLiteral("settings"), &error);
        QVERIFY2(!m_db.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { TestMariaDb::dropDatabase(m_db); }

    void opensWithTheStoredSettings()
    {
        TestMariaDb::Server s;
        QVERIFY(TestMariaDb::server(&s));
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("myConn"));
        // Set beforehand to show that a successful open clears the message.
        QString message = QStringLiteral("stale");
        QVERIFY(settings(s.password).OpenConnection(conn, &message));
        QVERIFY(message.isEmpty());
        QSqlQuery q(conn);
        // The Polish text coming back intact checks the utf8 character set, and database() checks
        // that DBName was selected.
        QVERIFY(q.exec(QStringLiteral("select 'Zażółć gęślą jaźń', database()")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Zażółć gęślą jaźń"));
        QCOMPARE(q.value(1).toString(), m_db);
    }

    void wrongPasswordSilentReturnsTheMessageOnly()
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("silent"));
        MessageBoxWatcher boxes;
        QString message;
        QVERIFY(!settings(QStringLiteral("wrong")).OpenConnection(conn, &message));
        QVERIFY2(message.contains(QLatin1String("Access denied")), qPrintable(message));
        QVERIFY(!conn.isOpen());
        // With no TMessageBoxes passed, a failure only fills the message and shows no box.
        QVERIFY(boxes.texts.isEmpty());
    }

    void wrongPasswordShowsTheBoxWhenNotSilent()
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("loud"));
        MessageBoxWatcher boxes;
        QString message;
        TMessageBoxes operatorBoxes;
        QVERIFY(!settings(QStringLiteral("wrong")).OpenConnection(conn, &message, &operatorBoxes));
        QCOMPARE(boxes.captions, QStringList{QStringLiteral("Połączenie z mySQL")});
        // The box shows the same message with a fixed heading line in front of it.
        QCOMPARE(boxes.texts.value(0), QStringLiteral("Wystąpił błąd:\n") + message);
    }

    // A port that accepts connections and never answers (the kernel completes
    // the handshake, nobody speaks): the opening gives up after the time-out
    // of the settings and says so in Polish, instead of hanging.
    void silentServerGivesUpAfterTheTimeout()
    {
        QTcpServer silent;
        // Port 0 lets the system pick a free port; the server accepts connections but never
        // writes.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        TmySQLConfig c = settings(QStringLiteral("Tajne-Haslo-7"));
        c.Port = silent.serverPort();
        // With a two-second time-out, the 20-second bound below allows wide slack and still
        // catches a hang.
        c.Timeout = 2;
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("silent-server"));
        QString message;
        QElapsedTimer t;
        t.start();
        QVERIFY(!c.OpenConnection(conn, &message));
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(message.startsWith(
                     QStringLiteral("Nie można połączyć się z bazą danych sklepu (127.0.0.1:%1)").arg(silent.serverPort())),
                 qPrintable(message));
        // The message names the host and port but must never contain the password.
        QVERIFY2(!message.contains(QStringLiteral("Tajne-Haslo-7")), qPrintable(message));
    }
};

QTEST_MAIN(TestMySqlConnection)
#include "tst_mysqlconnection.moc"
