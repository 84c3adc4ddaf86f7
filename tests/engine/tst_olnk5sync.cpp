// The headless runner and the demo setup as programs, against both stand-ins.

#include "TestMariaDb.h"
#include "WfmagSandboxInstance.h"
#include "shop-sandbox/SandboxInstance.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestOlnk5Sync : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    wfmag::SandboxInstance m_wfmag;
    std::unique_ptr<shopsandbox::SandboxInstance> m_shop;
    QString m_db;
    TestMariaDb::Server m_server;

    static QString bin(const char *name)
    {
        return qEnvironmentVariable("OLNK5_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
    }

    struct Run {
        int code;
        QString out;
    };
    Run run(const char *program, const QStringList &args, const QProcessEnvironment &env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin(program), args);
        if (!p.waitForFinished(240000))
            p.kill();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
    }

    QProcessEnvironment env(const QString &password) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("home")));
        e.insert(QStringLiteral("OLNK5_WFMAG_PASSWORD"), password);
        e.insert(QStringLiteral("OLNK5_DEMO_MYSQL_PASSWORD"), m_server.password);
        return e;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_wfmag.start(&error), qPrintable(error));
        QVERIFY2(TestMariaDb::server(&m_server, &error), qPrintable(error));
        m_db = TestMariaDb::createDatabase(QStringLiteral("runner"), &error);
        QVERIFY2(!m_db.isEmpty(), qPrintable(error));
        shopsandbox::SandboxConfig cfg;
        cfg.mysqlHost = m_server.host;
        cfg.mysqlPort = m_server.port;
        cfg.mysqlUser = m_server.user;
        cfg.mysqlPassword = m_server.password;
        cfg.mysqlDatabase = m_db;
        cfg.seed = shopsandbox::SandboxConfig::Seed::Demo;
        m_shop = std::make_unique<shopsandbox::SandboxInstance>(cfg);
        QVERIFY2(m_shop->start(&error), qPrintable(error));

        const Run setup = run("olnk5-demo-setup",
                              {QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--wfmag-server"),
                               QStringLiteral("127.0.0.1,%1").arg(m_wfmag.port()), QStringLiteral("--mysql-host"), m_server.host,
                               QStringLiteral("--mysql-port"), QString::number(m_server.port), QStringLiteral("--mysql-user"),
                               m_server.user, QStringLiteral("--mysql-db"), m_db, QStringLiteral("--admin-host"),
                               QStringLiteral("127.0.0.1:%1/backend.php").arg(m_shop->port())},
                              env(QString()));
        QVERIFY2(setup.code == 0, qPrintable(setup.out));
        QVERIFY2(setup.out.contains(QStringLiteral("Połączono produktów sklepu z artykułami WF-MAG: 200.")),
                 qPrintable(setup.out));
    }

    void oneFullPass()
    {
        const Run r = run("olnk5-sync",
                          {QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"), QStringLiteral("ADMIN"),
                           QStringLiteral("--once"), QStringLiteral("all")},
                          env(QStringLiteral("admin")));
        QVERIFY2(r.code == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("[prices] Uaktualnienie przebiegło pomyślnie.\nZmodyfikowano produktów: 200")),
                 qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("[stock] Uaktualnienie przebiegło pomyślnie.")));
        QVERIFY(r.out.contains(QStringLiteral("[orders] ")));
        QVERIFY(r.out.contains(QStringLiteral("Przepisano zamówień: ")));
        // A second price pass finds nothing to change.
        const Run again = run("olnk5-sync",
                              {QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"), QStringLiteral("ADMIN"),
                               QStringLiteral("--once"), QStringLiteral("prices")},
                              env(QStringLiteral("admin")));
        QVERIFY2(again.code == 0 && again.out.contains(QStringLiteral("Zmodyfikowano produktów: 0")), qPrintable(again.out));
    }

    void serviceRunsUntilTerminated()
    {
        QProcess p;
        p.setProcessEnvironment(env(QStringLiteral("admin")));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin("olnk5-sync"), {QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"),
                                    QStringLiteral("ADMIN"), QStringLiteral("--service")});
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAll()).contains("Synchronizacja w tle uruchomiona"), 60000);
        p.terminate(); // SIGTERM
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << QStringList{QStringLiteral("--login"), QStringLiteral("ADMIN"),
                                                       QStringLiteral("--once"), QStringLiteral("prices")}
                                        << "Tajne-Haslo-123" << 1 << "Niepoprawny login lub hasło.";
        QTest::newRow("operator without the configured firm")
            << QStringList{QStringLiteral("--login"), QStringLiteral("ANOWAK"), QStringLiteral("--once"),
                           QStringLiteral("prices")}
            << "Hurt2026!" << 1 << "Użytkownik nie ma praw dostępu do żadnej ze zdefiniowanych firm.";
        QTest::newRow("unknown kind") << QStringList{QStringLiteral("--login"), QStringLiteral("ADMIN"), QStringLiteral("--once"),
                                                     QStringLiteral("ceny")}
                                      << "admin" << 2 << "Nieznany rodzaj synchronizacji: ceny";
        QTest::newRow("no mode") << QStringList{QStringLiteral("--login"), QStringLiteral("ADMIN")} << "admin" << 2 << "--once";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Run r = run("olnk5-sync", QStringList{QStringLiteral("--config-dir"), m_dir.path()} + args, env(password));
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains(message), qPrintable(r.out));
        QVERIFY(!r.out.contains(password)); // never printed
    }

    void cleanupTestCase()
    {
        if (m_shop)
            m_shop->stop();
        m_wfmag.stop();
        TestMariaDb::dropDatabase(m_db);
    }
};

QTEST_GUILESS_MAIN(TestOlnk5Sync)
#include "tst_olnk5sync.moc"
