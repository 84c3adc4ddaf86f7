/*
 * Tests the shell helper functions and the UI settings file: path delimiters, Polish letter
 * folding, Base64 of a file, the compiled-in version and where the user's data folder lies.
 * initTestCase points XDG_CONFIG_HOME at a temporary folder before any slot runs, so the
 * data-folder lookup and the first-start file both land there and not in the real home. Each
 * data-driven slot pairs a _data table with a checker that reads its row through QFETCH.
 */
#include "core/shell/Helpers.h"
#include "ui/common/TUI.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestHelpers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Must run before GetUserDataFolder or TUI are used, as the last slot expects the folder under
    // m_home.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8()); }

    void trailingDelimiters_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("backslash");
        QTest::addColumn<QString>("slash");
        // An empty path stays empty instead of becoming a lone delimiter.
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("plain") << "C:\\a"
                               << "C:\\a\\"
                               << "C:\\a/";
        // A trailing backslash satisfies only the backslash variant; the slash variant still
        // appends '/'.
        QTest::newRow("has backslash") << "C:\\a\\"
                                       << "C:\\a\\"
                                       << "C:\\a\\/";
        QTest::newRow("has slash") << "http://x/"
                                   << "http://x/\\"
                                   << "http://x/";
    }
    void trailingDelimiters()
    {
        QFETCH(QString, in);
        QFETCH(QString, backslash);
        QFETCH(QString, slash);
        QCOMPARE(IncludeTrailingBackslash(in), backslash);
        QCOMPARE(IncludeTrailingSlash(in), slash);
    }

    void removePolishChars_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("word") << QStringLiteral("Żółć") << QStringLiteral("Zolc");
        QTest::newRow("all letters") << QStringLiteral("ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ") << QStringLiteral("acelnoszz ACELNOSZZ");
        // Characters that ISO-8859-2 Polish bytes turn into when read as code page 1250 are folded
        // too, six characters to six plain letters.
        QTest::newRow("iso-8859-2 seen as cp1250") << QStringLiteral("±¶\u013Dˇ¦¬") << QStringLiteral("aszASZ");
        // Accented letters that aren't Polish pass through unchanged, as do digits and
        // punctuation.
        QTest::newRow("others stay") << QStringLiteral("ART-01 äé") << QStringLiteral("ART-01 äé");
    }
    void removePolishChars()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(RemovePolishChars(in), out);
    }

    void fileToBase64()
    {
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("a.bin"));
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, '\xFB'));
        f.close();
        const QString b64 = FileToBase64(p);
        // The 100 bytes of 0xFB come back intact after decoding.
        QCOMPARE(QByteArray::fromBase64(b64.toLatin1()), QByteArray(100, '\xFB'));
        QVERIFY(!b64.contains(QLatin1Char('\n')));
        // A missing file yields an empty string rather than an error.
        QVERIFY(FileToBase64(dir.filePath(QStringLiteral("missing"))).isEmpty());
    }

    void versionIsCompiledIn()
    {
        QStringList list;
        const QString v = GetFileVersionString(&list);
        // The version comes from the OLNK5_VERSION_STRING macro compiled into the program.
        QCOMPARE(v, QStringLiteral(OLNK5_VERSION_STRING));
        QVERIFY(list.contains(QStringLiteral("FileVersion=") + v));
        QVERIFY(list.contains(QStringLiteral("ProductName=Ostrolink ST5")));
        // Asking for another file's version, here a system binary, gives an empty string.
        QVERIFY(GetFileVersionString(nullptr, QStringLiteral("/bin/sh")).isEmpty());
    }

    void firstStartCreatesUserFolderAndEmptyUiFile()
    {
#ifdef Q_OS_WIN
        QSKIP("The user's folder comes from the system's known folders there, which a test cannot move");
#endif
        const QString folder = GetUserDataFolder();
        QCOMPARE(folder, m_home.path() + QStringLiteral("/Varnel/Ostrolink_ST5/"));
        // Constructing TUI creates the UI settings file, named after the running executable plus
        // "_ui.ini", in the user's folder.
        TUI ui;
        QCOMPARE(ui.UISettingsFileName(), folder + QStringLiteral("tst_helpers_ui.ini"));
        QVERIFY(QFile::exists(ui.UISettingsFileName()));
        // Only the executable's base name counts: folder and extension are dropped.
        QCOMPARE(TUI::UISettingsFileNameFor(QStringLiteral("C:/Program Files/Ostrolink/OLNK5_client.exe")),
                 QStringLiteral("OLNK5_client_ui.ini"));
    }
};

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
