/*
 * Checks the ERP connection class's ini file, its rule for spotting a rejected login, its
 * connection string builder, the user class's password hash and the splitting of upgrade scripts
 * into batches, all without a database server. Each slot that touches files works in its own
 * QTemporaryDir, so no case sees another's ini file. The connection object is built from a folder
 * ending in a slash and a prefix, and LoadFromIni or SaveToIni then reads or writes the ini file
 * in that folder. The data-driven slots pair a _data table with a slot that fetches its columns by
 * name.
 */
#include "core/erp/MSSQLStructure.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/erp/TWFMagUserClass.h"
#include "tests/support/MessageBoxWatcher.h"
#include "ui/common/TUI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The connection file, the login rule, the password hash and the upgrade
// scripts' form: everything of WF-MAG access that needs no server.
class TestWFMagConnFile : public QObject
{
    Q_OBJECT

    static QByteArray read(const QString &path)
    {
        // The result of open is not checked: a file that cannot be opened reads as an empty array,
        // which then fails the comparison at the call site.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void missingFileIsCreatedAndLoadsEmpty()
    {
        QTemporaryDir dir;
        // The subfolder does not exist yet, so the load below has to create both the folder and
        // the file.
        TWFMagSQLConnClass conn(dir.path() + QStringLiteral("/nowy/"), QStringLiteral("OLNK5"));
        QString message;
        // A load that finds no file succeeds and writes a file holding only the section header,
        // with CR LF line ends.
        QVERIFY(conn.LoadFromIni(&message));
        QVERIFY(message.isEmpty());
        QCOMPARE(read(conn.IniFileName()), QByteArray("[Connection]\r\n"));
        QVERIFY(conn.HostName().isEmpty() && conn.DBName().isEmpty());
        // With no ShopId key in the file, the shop falls back to STANDARD.
        QCOMPARE(conn.ShopId(), QStringLiteral("STANDARD"));
        QSqlDatabase db; // never opened: no parameters
        QString status;
        // Empty host and database names give the NoParams status, so the unopened handle is never
        // used.
        conn.TestConnection(db, status, &message);
        QCOMPARE(status, QStringLiteral("NoParams"));
        QCOMPARE(message, QStringLiteral("Nie określono parametrów połączenia."));
    }

    void saveKeepsHandEditedShopId()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OLNK5_MSSQLCon.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written by hand in the name the class uses (prefix plus _MSSQLCon.ini), with ShopId
        // first and no DBName key.
        f.write("[Connection]\r\nShopId=SKLEP2\r\nHostName=STARY\\SQLEXPRESS\r\n");
        f.close();
        TWFMagSQLConnClass conn(dir.path() + QLatin1Char('/'), QStringLiteral("OLNK5"));
        QString message;
        QVERIFY(conn.LoadFromIni(&message));
        QCOMPARE(conn.HostName(), QStringLiteral("STARY\\SQLEXPRESS"));
        QCOMPARE(conn.ShopId(), QStringLiteral("SKLEP2"));
        // SetParams sets only the host and the database; the shop id read from the file must
        // survive the save.
        conn.SetParams(QStringLiteral("SERWER\\WAPRO"), QStringLiteral("WAPRO_FIRMA"));
        QVERIFY(conn.SaveToIni(&message));
        // The save keeps the existing key order and ShopId's value, overwrites HostName in place
        // and appends the new DBName key at the end.
        QCOMPARE(read(path), QByteArray("[Connection]\r\nShopId=SKLEP2\r\nHostName=SERWER\\WAPRO\r\nDBName=WAPRO_FIRMA\r\n"));
    }

    // The file may hold SqlPassword: one the program creates (by a load or by
    // a save) is readable by its owner only, whatever the umask; one that
    // exists keeps its mode and keeps working.
    void connectionFileIsReadableByItsOwnerOnly_data()
    {
        QTest::addColumn<bool>("save");        // created by SaveToIni, else by LoadFromIni
        QTest::addColumn<int>("existingMode"); // -1: no file yet
        QTest::addColumn<int>("modeAfter");
        // Files the program creates must come out 0600, though a plain create under the umask of
        // 022 set below would give 0644; files that exist keep their mode.
        QTest::newRow("created by a load") << false << -1 << 0600;
        QTest::newRow("created by a save") << true << -1 << 0600;
        QTest::newRow("existing 0644 file, saved") << true << 0644 << 0644;
        QTest::newRow("existing 0640 file, loaded") << false << 0640 << 0640;
    }
    void connectionFileIsReadableByItsOwnerOnly()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps a file's access in its ACL, not in POSIX modes");
#endif
        QFETCH(bool, save);
        QFETCH(int, existingMode);
        QFETCH(int, modeAfter);
        // Forcing the umask to 022 makes a created file default to 0644, so a 0600 result shows
        // that the class sets the mode itself.
        const mode_t umaskBefore = ::umask(022);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OLNK5_MSSQLCon.ini"));
        if (existingMode >= 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Connection]\r\nHostName=STARY\r\nDBName=BAZA\r\nSqlPassword=tajne\r\n");
            f.close();
            // chmod sets the mode exactly, whatever the umask did when the file was written.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(existingMode)) == 0);
        }
        TWFMagSQLConnClass conn(dir.path() + QLatin1Char('/'), QStringLiteral("OLNK5"));
        QString message;
        bool ok = false;
        if (save) {
            conn.SetParams(QStringLiteral("SERWER\\WAPRO"), QStringLiteral("WAPRO_FIRMA"));
            ok = conn.SaveToIni(&message);
        } else {
            ok = conn.LoadFromIni(&message);
        }
        ::umask(umaskBefore);
        QVERIFY2(ok, qPrintable(message));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        // Only the permission bits are compared; the file type bits in st_mode are masked off.
        QCOMPARE(int(st.st_mode & 0777), modeAfter);
        // Still read back whole.
        TWFMagSQLConnClass again(dir.path() + QLatin1Char('/'), QStringLiteral("OLNK5"));
        QVERIFY(again.LoadFromIni(&message));
        // A save wrote the new host; a load of an existing file kept STARY; a load that created
        // the file leaves the host empty.
        QCOMPARE(again.HostName(), save                ? QStringLiteral("SERWER\\WAPRO")
                                   : existingMode >= 0 ? QStringLiteral("STARY")
                                                       : QString());
    }

    void fileErrors()
    {
        MessageBoxWatcher boxes;
        QString message;
        // A folder that cannot be created: its parent is a file.
        QTemporaryDir dir;
        // A plain file named plik makes plik/olnk5 impossible to create as a folder.
        QFile parent(dir.filePath(QStringLiteral("plik")));
        QVERIFY(parent.open(QIODevice::WriteOnly));
        parent.close();
        const QString folder = dir.filePath(QStringLiteral("plik/olnk5"));
        TWFMagSQLConnClass blocked(folder + QLatin1Char('/'), QStringLiteral("OLNK5"));
        TMessageBoxes operatorBoxes;
        // Passing a TMessageBoxes makes the failing load show one box to the operator as well as
        // return the message.
        QVERIFY(!blocked.LoadFromIni(&message, &operatorBoxes));
        // The message names the folder with the platform's native separators.
        QCOMPARE(message, QStringLiteral("Nie można utworzyć folderu %1.").arg(QDir::toNativeSeparators(folder)));
        QCOMPARE(boxes.captions, QStringList{QStringLiteral("Uwaga")});
        // Without a boxes argument the failing save returns false and shows no box, so the count
        // stays at one.
        QVERIFY(!blocked.SaveToIni(&message));
        QCOMPARE(boxes.captions.size(), 1); // silent
    }

    void rejectedLoginRule_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("plain") << "Login failed for user 'waproking'." << true;
        QTest::newRow("other case") << "LOGIN FAILED FOR USER 'WAPROKING'." << true;
        QTest::newRow("decorated by the driver")
            << "[FreeTDS][SQL Server]Login failed for user 'waproking'. [FreeTDS][SQL Server]Unable to connect to data source QODBC: Unable to connect"
            << true;
        QTest::newRow("after the driver's note")
            << "[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Login failed for user 'waproking'."
            << true;
        QTest::newRow("unknown database")
            << "[FreeTDS][SQL Server]Unable to connect to data source [FreeTDS][SQL Server]Login failed for user 'waproking'. [FreeTDS][SQL Server]Cannot open database \"X\" requested by the login. The login failed."
            << false;
        QTest::newRow("longer text") << "[FreeTDS][SQL Server]Login failed for user 'waproking'. Reason: expired" << false;
        QTest::newRow("other user") << "[FreeTDS][SQL Server]Login failed for user 'sa'." << false;
        QTest::newRow("unreachable") << "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"
                                     << false;
    }
    void rejectedLoginRule()
    {
        QFETCH(QString, error);
        QFETCH(bool, rejected);
        QCOMPARE(TWFMagSQLConnClass::IsRejectedLogin(error, QStringLiteral("waproking")), rejected);
    }

    void connectionStringQuotesValues_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("expected");
        QTest::newRow("host and port")
            << "127.0.0.1,1433"
            << "WF"
            << "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=1433;TDS_Version=7.4;ClientCharset=UTF-8;DATABASE=WF;UID=u;PWD={p;w}}};";
        QTest::newRow("instance")
            << "SERWER\\WAPRO"
            << ""
            << "DRIVER={FreeTDS};SERVER=SERWER\\WAPRO;TDS_Version=7.4;ClientCharset=UTF-8;UID=u;PWD={p;w}}};";
        QTest::newRow("database cannot add keys")
            << "h:5000"
            << "X;UID=sa"
            << "DRIVER={FreeTDS};SERVER=h;PORT=5000;TDS_Version=7.4;ClientCharset=UTF-8;DATABASE={X;UID=sa};UID=u;PWD={p;w}}};";
    }
    void connectionStringQuotesValues()
    {
        QFETCH(QString, host);
        QFETCH(QString, db);
        QFETCH(QString, expected);
        QCOMPARE(TWFMagSQLConnClass::BuildConnectionString(QStringLiteral("FreeTDS"), host, db, QStringLiteral("u"),
                                                           QStringLiteral("p;w}")),
                 expected);
    }

    void passwordHash_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hash");
        QTest::newRow("plain") << 1 << "admin"
                               << "9C10628A3B64DB84E558F5C0FAEA8BAC5E9DCA7D";
        QTest::newRow("polish letters in cp1250") << 2 << QStringLiteral("zażółć") << "AA18196E625EBA62F5BA7E8F814173D3BCD5B0A4";
        QTest::newRow("id is part of the text") << 7 << "Tajne123"
                                                << "F27FDC1D9F3E18EB644E2782303DA58381A8685E";
    }
    void passwordHash()
    {
        QFETCH(int, id);
        QFETCH(QString, password);
        QFETCH(QString, hash);
        QCOMPARE(TWFMagUserClass::WFMagPasswordHash(password, id), hash);
    }

    void upgradeScriptsSplitAtGo()
    {
        // A line holding only go, in any letter case and with blanks around it, ends a batch. The
        // lines of a batch are joined with CR LF, category go stays because go is not alone on its
        // line, and the final GO leaves no empty batch after it.
        const QStringList b = MSSQLStructure::SplitBatches(
            QStringLiteral("BEGIN TRAN\r\nGo\r\nselect 1\nselect 2\n  gO  \ncategory go\nCOMMIT TRAN\r\nGO\r\n"));
        QCOMPARE(b, (QStringList{QStringLiteral("BEGIN TRAN"), QStringLiteral("select 1\r\nselect 2"),
                                 QStringLiteral("category go\r\nCOMMIT TRAN")}));
        // Each of the five upgrade steps must open and close its own transaction in separate
        // batches, with at least two batches of work between them.
        for (int step = 0; step < 5; ++step) {
            const QStringList batches = MSSQLStructure::SplitBatches(MSSQLStructure::Script(step));
            QVERIFY(batches.size() >= 4);
            QCOMPARE(batches.first(), QStringLiteral("BEGIN TRAN"));
            QCOMPARE(batches.last(), QStringLiteral("COMMIT TRAN"));
        }
    }
};

QTEST_MAIN(TestWFMagConnFile)
#include "tst_wfmagconnfile.moc"
