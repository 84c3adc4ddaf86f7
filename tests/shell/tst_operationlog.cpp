#include "TOperationLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestOperationLog : public QObject
{
    Q_OBJECT

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static void write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

private slots:
    void firstStartLeavesTemplateAndLogsNothing()
    {
        QTemporaryDir dir;
        TOperationLog log;
        log.LoadSettings(dir.path());
        QVERIFY(log.FileName().isEmpty());
        const QByteArray ini = read(dir.filePath(QStringLiteral("OLNK5_log.ini")));
        QVERIFY2(ini.contains("[Log]") && ini.contains("FileName=\r\n") && ini.contains("MaxKBSize=300"), ini.constData());
        log.WriteLog(QStringLiteral("nic"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    void writesEntriesAndCreatesTheFolder()
    {
        QTemporaryDir dir;
        const QString logPath = dir.filePath(QStringLiteral("logi/pod/olnk5.log"));
        write(dir.filePath(QStringLiteral("OLNK5_log.ini")), ("[Log]\r\nFileName=" + logPath + "\r\n").toUtf8());
        TOperationLog log;
        log.LoadSettings(dir.path());
        QCOMPARE(log.MaxKBSize(), 300);
        log.WriteLog(QStringLiteral("Synchronizacja cen: zakończona"));
        const QList<QByteArray> lines = read(logPath).split('\n');
        QVERIFY(lines.value(0).startsWith("*** ") && lines.value(0).trimmed().endsWith(" ***"));
        QCOMPARE(lines.value(1).trimmed(), QStringLiteral("Synchronizacja cen: zakończona").toUtf8());
    }

    void dropsTheOldestFifthAboveTheLimit()
    {
        QTemporaryDir dir;
        const QString logPath = dir.filePath(QStringLiteral("olnk5.log"));
        write(dir.filePath(QStringLiteral("OLNK5_log.ini")), ("[Log]\r\nFileName=" + logPath + "\r\nMaxKBSize=1\r\n").toUtf8());
        QByteArray content;
        for (int i = 1; i <= 10; ++i)
            content += "line" + QByteArray::number(i) + ' ' + QByteArray(110, 'x') + '\n';
        QVERIFY(content.size() > 1024);
        write(logPath, content);
        TOperationLog log;
        log.LoadSettings(dir.path());
        log.WriteLog(QStringLiteral("nowy"));
        const QList<QByteArray> lines = read(logPath).split('\n');
        QVERIFY(lines.first().startsWith("line3 "));
        QVERIFY(!read(logPath).contains("line2 "));
        QVERIFY(read(logPath).contains("nowy"));
    }

    void capturesQtMessagesIntoTheLog()
    {
        QTemporaryDir dir;
        const QString logPath = dir.filePath(QStringLiteral("ops.log"));
        write(dir.filePath(QStringLiteral("OLNK5_log.ini")), ("[Log]\r\nFileName=" + logPath + "\r\n").toUtf8());
        TOperationLog log;
        log.LoadSettings(dir.path());
        TOperationLog::CaptureQtMessages(&log);
        qWarning("QODBCResult::exec: Unable to execute statement: \"[FreeTDS][SQL Server]Zażółć\"");
        TOperationLog::CaptureQtMessages(nullptr);
        // Handed back: this one goes to the test's own handler again.
        QTest::ignoreMessage(QtWarningMsg, "after the capture");
        qWarning("after the capture");
        QFile f(logPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(
            text.contains(QStringLiteral("[Qt] QODBCResult::exec: Unable to execute statement: \"[FreeTDS][SQL Server]Zażółć\"")),
            qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("after the capture")));
    }

    void unwritableLogIsIgnored()
    {
        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("OLNK5_log.ini")), "[Log]\r\nFileName=/proc/no-such-dir/x.log\r\n");
        TOperationLog log;
        log.LoadSettings(dir.path());
        log.WriteLog(QStringLiteral("nic się nie stanie")); // must not throw or crash
    }

    void unreadableSettingsFolderLeavesLogOff()
    {
        TOperationLog log;
        log.LoadSettings(QStringLiteral("/proc/no-such-dir"));
        QVERIFY(log.FileName().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOperationLog)
#include "tst_operationlog.moc"
