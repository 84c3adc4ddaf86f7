/*
 * Tests TOperationLog, whose settings live in OLNK5_log.ini inside the folder handed to
 * LoadSettings. Each test makes a temporary folder, writes the settings file when it needs one,
 * calls LoadSettings and only then WriteLog, and inspects the log's bytes, lines or POSIX mode
 * afterwards. The cases cover first start, folder creation, trimming above MaxKBSize, routing Qt
 * messages into the log, paths that cannot be written and file permissions.
 */
#include "core/shell/TOperationLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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
        // An empty FileName means logging is off.
        QVERIFY(log.FileName().isEmpty());
        const QByteArray ini = read(dir.filePath(QStringLiteral("OLNK5_log.ini")));
        // On first start LoadSettings writes a template with an empty FileName and a 300 KB limit,
        // with CRLF line ends.
        QVERIFY2(ini.contains("[Log]") && ini.contains("FileName=\r\n") && ini.contains("MaxKBSize=300"), ini.constData());
        log.WriteLog(QStringLiteral("nic"));
        // Only the settings file exists afterwards, so WriteLog wrote nothing while logging was
        // off.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    void writesEntriesAndCreatesTheFolder()
    {
        QTemporaryDir dir;
        // Two folders of this path don't exist yet; WriteLog must create them.
        const QString logPath = dir.filePath(QStringLiteral("logi/pod/olnk5.log"));
        write(dir.filePath(QStringLiteral("OLNK5_log.ini")), ("[Log]\r\nFileName=" + logPath + "\r\n").toUtf8());
        TOperationLog log;
        log.LoadSettings(dir.path());
        // 300 is the default when the settings leave MaxKBSize out.
        QCOMPARE(log.MaxKBSize(), 300);
        log.WriteLog(QStringLiteral("Synchronizacja cen: zakończona"));
        const QList<QByteArray> lines = read(logPath).split('\n');
        // Each entry starts with a header line framed by "*** " and " ***", followed by the
        // message in UTF-8.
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
        // A fifth of the ten lines, line1 and line2, is dropped, so line3 comes first.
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
        // Routes Qt messages into this log with a "[Qt] " prefix; passing nullptr gives them back
        // to the previous handler, which the ignoreMessage below relies on.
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
        // Messages after the capture ends don't reach the log.
        QVERIFY(!text.contains(QLatin1String("after the capture")));
    }

    void unwritableLogIsIgnored()
    {
        QTemporaryDir dir;
        // The folder can't be created, so every write to this path fails.
        write(dir.filePath(QStringLiteral("OLNK5_log.ini")), "[Log]\r\nFileName=/proc/no-such-dir/x.log\r\n");
        TOperationLog log;
        log.LoadSettings(dir.path());
        log.WriteLog(QStringLiteral("nic się nie stanie")); // must not throw or crash
    }

    // The log names orders, customers and settings: a new log is readable by
    // its owner only, whatever the umask; a log that exists keeps its mode
    // (others may read it on purpose) and keeps being written, also when it
    // is trimmed.
    void newLogIsReadableByItsOwnerOnly_data()
    {
        QTest::addColumn<int>("existingMode"); // -1: no log yet
        QTest::addColumn<bool>("aboveLimit");
        QTest::addColumn<int>("modeAfter");
        // 0600 for a new file although umask 022 would allow 0644.
        QTest::newRow("new log") << -1 << false << 0600;
        QTest::newRow("existing 0644 log") << 0644 << false << 0644;
        QTest::newRow("existing 0640 log, trimmed") << 0640 << true << 0640;
        QTest::newRow("existing 0600 log, trimmed") << 0600 << true << 0600;
    }
    void newLogIsReadableByItsOwnerOnly()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps a file's access in its ACL, not in POSIX modes");
#endif
        QFETCH(int, existingMode);
        QFETCH(bool, aboveLimit);
        QFETCH(int, modeAfter);
        // With umask 022 a plain create gives 0644, so 0600 on a new log can only come from the
        // code itself.
        const mode_t umaskBefore = ::umask(022);
        QTemporaryDir dir;
        const QString logPath = dir.filePath(QStringLiteral("olnk5.log"));
        write(dir.filePath(QStringLiteral("OLNK5_log.ini")), ("[Log]\r\nFileName=" + logPath + "\r\nMaxKBSize=1\r\n").toUtf8());
        if (existingMode >= 0) {
            QByteArray content = "stary wpis\n";
            for (int i = 0; aboveLimit && i < 10; ++i)
                content += QByteArray(200, 'x') + '\n';
            write(logPath, content);
            QVERIFY(::chmod(QFile::encodeName(logPath).constData(), mode_t(existingMode)) == 0);
        }
        TOperationLog log;
        log.LoadSettings(dir.path());
        log.WriteLog(QStringLiteral("Zamówienie SK/1: Jan Kowalski"));
        ::umask(umaskBefore);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(logPath).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777), modeAfter);
        const QByteArray text = read(logPath);
        QVERIFY(text.contains(QStringLiteral("Zamówienie SK/1: Jan Kowalski").toUtf8()));
        QCOMPARE(text.contains("stary wpis"), existingMode >= 0 && !aboveLimit); // trimmed: the oldest lines went
    }

    void unreadableSettingsFolderLeavesLogOff()
    {
        TOperationLog log;
        // A folder that doesn't exist leaves logging off instead of failing.
        log.LoadSettings(QStringLiteral("/proc/no-such-dir"));
        QVERIFY(log.FileName().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOperationLog)
#include "tst_operationlog.moc"
