// Programs that hold passwords keep them in their own memory: each switches
// off core dumps for itself first thing (seen from outside in its limits
// while it waits for a WF-MAG server that never answers), and the function
// they call makes a process not dumpable.

#include "core/shell/Platform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>

class TestSecretsInProcess : public QObject
{
    Q_OBJECT

    QTcpServer m_silent; // takes connections, never answers
    QTemporaryDir m_dir;

    // "Max core file size" of a process: soft and hard limit as written there.
    static QString coreLimit(qint64 pid)
    {
        QFile f(QStringLiteral("/proc/%1/limits").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("Max core file size")) {
                const QStringList parts =
                    QString::fromLatin1(line.mid(18)).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                return parts.mid(0, 2).join(QLatin1Char(' '));
            }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_silent.listen(QHostAddress::LocalHost));
        QFile ini(m_dir.filePath(QStringLiteral("OLNK5_MSSQLCon.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            QStringLiteral("[Connection]\r\nHostName=127.0.0.1,%1\r\nDBName=WFMAG_DEMO\r\n").arg(m_silent.serverPort()).toUtf8());
        ini.close();
        // Started programs inherit a core file limit that is not 0, so that
        // only their own call can make it 0.
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_CORE, &limit) == 0);
        if (limit.rlim_max == 0)
            QSKIP("Core dumps are switched off for every process here already.");
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_max;
        QVERIFY(setrlimit(RLIMIT_CORE, &limit) == 0);
        QVERIFY(coreLimit(QCoreApplication::applicationPid()) != QLatin1String("0 0"));
    }

    void programsSwitchOffCoreDumps_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        const QString dir = m_dir.path();
        const QString server = QStringLiteral("127.0.0.1,%1").arg(m_silent.serverPort());
        QTest::newRow("olnk5-sync") << QStringLiteral(
            "olnk5-sync") << QStringList{QStringLiteral("--once"),  QStringLiteral("prices"), QStringLiteral("--config-dir"), dir,
                                         QStringLiteral("--login"), QStringLiteral("ADMIN")};
        QTest::newRow("olnk5-demo-setup") << QStringLiteral(
            "olnk5-demo-setup") << QStringList{QStringLiteral("--config-dir"), dir, QStringLiteral("--wfmag-server"), server};
        QTest::newRow("olnk5-client") << QStringLiteral("olnk5-client") << QStringList();
        QTest::newRow("olnk5-config") << QStringLiteral("olnk5-config") << QStringList();
    }
    void programsSwitchOffCoreDumps()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const QString path = qEnvironmentVariable("OLNK5_BIN_DIR") + QLatin1Char('/') + program;
        if (!QFile::exists(path))
            QSKIP("The program is not built here.");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OLNK5_CONFIG_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("OLNK5_WFMAG_PASSWORD"), QStringLiteral("tajne"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(path, arguments);
        QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
        // It waits for the silent server; its limit turns 0 as soon as main runs.
        QString limit;
        QElapsedTimer waited;
        waited.start();
        while (p.state() == QProcess::Running && waited.elapsed() < 30000) {
            limit = coreLimit(p.processId());
            if (limit == QLatin1String("0 0"))
                break;
            QTest::qWait(20);
        }
        const bool running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished();
        QVERIFY2(running, qPrintable(QStringLiteral("ended early: ") + QString::fromLocal8Bit(p.readAll())));
        QCOMPARE(limit, QStringLiteral("0 0"));
    }

    // The function the programs call: no core file, and the process cannot be
    // dumped or read by others of its user (last: it applies to this test).
    void theProcessIsNotDumpable()
    {
        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
        QVERIFY(Platform::KeepSecretsInProcess());
        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_CORE, &limit) == 0);
        QCOMPARE(quint64(limit.rlim_cur), quint64(0));
        QCOMPARE(quint64(limit.rlim_max), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestSecretsInProcess)
#include "tst_secretsinprocess.moc"
