/*
 * Tests IniFile, a reader and writer that keeps a file's lines as written, on files in a temporary
 * folder. Each test writes its input through write, loads, edits and saves it, and reads the raw
 * bytes back with read. The checks fix the contract: section and key lookup ignore case, values
 * stay verbatim, untouched lines, comments and line endings survive a save, and refused edits or
 * failed saves come back as false.
 */
#include "core/shell/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QByteArray &content)
    {
        // ++m_n gives each call its own file name within the shared m_dir, so no two tests share a
        // file.
        const QString path = m_dir.filePath(QStringLiteral("t%1.ini").arg(++m_n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Starts at 0 so the first file is t1.ini.
    int m_n = 0;

private slots:
    // What QSettings gets wrong: backslashes, commas and key order survive.
    void valuesStayVerbatim()
    {
        const QString path = write("[Connection]\r\nHostName=SERVER\\SQLEXPRESS\r\nShopId=SKLEP,A\r\nDBName=WF\r\n");
        IniFile ini(path);
        QVERIFY(ini.load());
        // Section and key are found regardless of case.
        QCOMPARE(ini.value(QStringLiteral("connection"), QStringLiteral("HOSTNAME")), QStringLiteral("SERVER\\SQLEXPRESS"));
        QCOMPARE(ini.value(QStringLiteral("Connection"), QStringLiteral("ShopId")), QStringLiteral("SKLEP,A"));
        QVERIFY(ini.setValue(QStringLiteral("Connection"), QStringLiteral("DBName"), QStringLiteral("WAPRO")));
        QVERIFY(ini.save());
        // Only the changed value differs; the CRLF endings, the backslash and the comma come back
        // byte for byte.
        QCOMPARE(read(path), QByteArray("[Connection]\r\nHostName=SERVER\\SQLEXPRESS\r\nShopId=SKLEP,A\r\nDBName=WAPRO\r\n"));
    }

    void writesKeepCommentsOrderAndLineEndings()
    {
        const QString path = write("; hand-written\n[A]\nx=1\n\n[B]\ny=2\n");
        IniFile ini(path);
        QVERIFY(ini.load());
        QVERIFY(ini.setValue(QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("3")));
        QVERIFY(ini.setValue(QStringLiteral("C"), QStringLiteral("w"), QStringLiteral("4")));
        QVERIFY(ini.save());
        // The new key lands after the last key of [A], before the blank line; the new section goes
        // at the end; LF endings follow the file's own.
        QCOMPARE(read(path), QByteArray("; hand-written\n[A]\nx=1\nz=3\n\n[B]\ny=2\n[C]\nw=4\n"));
    }

    void firstOfEqualKeysWins()
    {
        IniFile ini(write("[S]\nk=first\nK=second\n"));
        QVERIFY(ini.load());
        QCOMPARE(ini.value(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("first"));
        // Both lines are kept as keys, although lookup returns the first.
        QCOMPARE(ini.keys(QStringLiteral("S")).size(), 2);
    }

    void lineBreakInValueIsRefused()
    {
        IniFile ini(m_dir.filePath(QStringLiteral("new.ini")));
        QVERIFY(ini.load()); // missing file reads as empty
        // A value with a line break is refused, so it cannot add a line of its own to the file.
        QVERIFY(!ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\r\nInjected=1")));
        QVERIFY(!ini.contains(QStringLiteral("S"), QStringLiteral("Injected")));
    }

    void ansiFileStaysAnsi()
    {
        // "Łódź" in Windows-1250, not valid UTF-8.
        const QString path = write("[S]\r\nmiasto=\xA3\xF3\x64\x9F\r\n");
        IniFile ini(path);
        QVERIFY(ini.load());
        // Bytes that aren't valid UTF-8 are read as code page 1250.
        QCOMPARE(ini.value(QStringLiteral("S"), QStringLiteral("miasto")), QStringLiteral("Łódź"));
        QVERIFY(ini.setValue(QStringLiteral("S"), QStringLiteral("inne"), QStringLiteral("Żółw")));
        QVERIFY(ini.save());
        // The new value is written in the same code page, not as UTF-8, and the existing line
        // keeps its bytes.
        QCOMPARE(read(path), QByteArray("[S]\r\nmiasto=\xA3\xF3\x64\x9F\r\ninne=\xAF\xF3\xB3w\r\n"));
    }

    void unwritableFileFailsCleanly()
    {
        IniFile ini(m_dir.filePath(QStringLiteral("no/such/folder/x.ini")));
        // load succeeds because the missing file reads as empty; the failure shows only at save.
        QVERIFY(ini.load());
        QVERIFY(ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
        QString error;
        // save returns false and fills the error text when the folder cannot be written.
        QVERIFY(!ini.save(&error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
