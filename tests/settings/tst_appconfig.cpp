/*
 * Tests the three settings records that share one key=value text: each record's LoadFromText reads
 * its keys from the text and its ToString writes them back. Covered are the exact round trip, the
 * defaults, the line-reading rules, the all-or-nothing load of integers, the clamped journal
 * retention and the warehouse list check. TAppConfig holds a stored (DB) and a working (Tmp) copy
 * of each record: CopyToTmp and CopyFromTmp move values between them, IsModified reports whether
 * they differ, and Save refuses values that could not be read back. loadAll feeds the same text to
 * all three records, since the saved text holds all three.
 */
#include "core/settings/TAppConfig.h"

#include <QTest>

namespace {

// The exact text Save writes for a record holding these values.
const char *const kStoredText = "mySQLConfig_Server=sklep.example.pl\r\n"
                                "mySQLConfig_User=sote\r\n"
                                "mySQLConfig_Pass=p=ss;word\r\n"
                                "mySQLConfig_DBName=sote5\r\n"
                                "mySQLConfig_DBCodding=utf8\r\n"
                                "mySQLConfig_Port=3307\r\n"
                                "mySQLConfig_Timeout=45\r\n"
                                "\r\n"
                                "SOTE_ShopURL=https://sklep.example.pl\r\n"
                                "SOTE_AdmHostProtocol=https://\r\n"
                                "SOTE_AdmHostUser=\r\n"
                                "SOTE_AdmHostPasswd=\r\n"
                                "SOTE_AdmHostAdddress=sklep.example.pl/backend.php\r\n"
                                "SOTE_PnlLogin=admin\r\n"
                                "SOTE_PnlPasswd=Zażółć\r\n"
                                "SOTE_PnlPIN=1234\r\n"
                                "SOTE_WebAPILogin=webapi\r\n"
                                "SOTE_WebAPIPasswd=tajne\r\n"
                                "\r\n"
                                "WFMAG_CenaDetalicza=1\r\n"
                                "WFMAG_CenaHurtowaA=2\r\n"
                                "WFMAG_CenaHurtowaB=3\r\n"
                                "WFMAG_CenaHurtowaC=4\r\n"
                                "WFMAG_IdKontrahentaZam=17\r\n"
                                "WFMAG_SyncTimePrice=60\r\n"
                                "WFMAG_SyncTimeStock=15\r\n"
                                "WFMAG_SyncTimeOrder=5\r\n"
                                "WFMAG_SyncTimeInventData=0\r\n"
                                "WFMAG_DomyslnyMagazyn=1\r\n"
                                "WFMAG_SumujMagazyny=1,2\r\n"
                                "WFMAG_SyncStockSetAvailability=1\r\n"
                                "WFMAG_bSyncInventDataName=0\r\n"
                                "WFMAG_bSyncInventDataCode=1\r\n"
                                "WFMAG_bSyncInventDataDescription=0\r\n"
                                "WFMAG_bSyncInventDataProducer=1\r\n"
                                "WFMAG_IndeksKatUslTransp=USL-TRANSPORT\r\n"
                                "WFMAG_IDStatusSOTEPoPrzepisaniu=3\r\n"
                                "WFMAG_IDStatusSOTEWFMagC=-1\r\n"
                                "WFMAG_IDStatusSOTEWFMagZ=5\r\n"
                                "WFMAG_IDStatusSOTEWFMagA=-1\r\n"
                                "WFMAG_IDStatusSOTEWFMagY=7\r\n"
                                "WFMAG_HistoriaDni=14\r\n"
                                "\r\n";

} // namespace

class TestAppConfig : public QObject
{
    Q_OBJECT

    static bool loadAll(TmySQLConfig &my, TSOTEConfig &sote, TWFMAGConfig &wf, const QString &text, QString *error = nullptr)
    {
        // The && stops at the first record that fails, so the records after it keep their defaults
        // and error holds only that first failure.
        return my.LoadFromText(text, error) && sote.LoadFromText(text, error) && wf.LoadFromText(text, error);
    }

private slots:
    void storedTextRoundTripsExactly()
    {
        TmySQLConfig my;
        TSOTEConfig sote;
        TWFMAGConfig wf;
        QVERIFY(loadAll(my, sote, wf, QString::fromUtf8(kStoredText)));
        // The value is everything after the first =, so = and ; inside a password come through
        // unchanged.
        QCOMPARE(my.Pass, QStringLiteral("p=ss;word"));
        QCOMPARE(my.Port, 3307);
        QCOMPARE(my.Timeout, 45);
        QCOMPARE(sote.PnlPasswd, QStringLiteral("Zażółć"));
        QCOMPARE(wf.SumujMagazyny, QStringLiteral("1,2"));
        QVERIFY(wf.SyncStockSetAvailability && !wf.bSyncInventDataName);
        QCOMPARE(wf.IDStatusSOTEWFMagY, 7);
        QCOMPARE(wf.HistoriaDni, 14);
        // The records are joined with a blank line after each, which matches the empty lines in
        // kStoredText; each ToString therefore ends its last line with CR LF.
        const QString again = my.ToString() + QStringLiteral("\r\n") + sote.ToString() + QStringLiteral("\r\n") + wf.ToString()
                              + QStringLiteral("\r\n");
        QCOMPARE(again, QString::fromUtf8(kStoredText));
    }

    void emptyTextGivesDefaults()
    {
        TmySQLConfig my;
        TSOTEConfig sote;
        TWFMAGConfig wf;
        QVERIFY(loadAll(my, sote, wf, QString()));
        QCOMPARE(my.Port, 3306);
        QCOMPARE(my.Timeout, 30);
        QCOMPARE(my.DBCodding, QStringLiteral("utf8"));
        QCOMPARE(sote.AdmHostProtocol, QStringLiteral("http://"));
        QVERIFY(my.Server.isEmpty() && sote.WebAPILogin.isEmpty() && wf.SumujMagazyny.isEmpty());
        QCOMPARE(wf.CenaDetalicza, 0);
        QCOMPARE(wf.DomyslnyMagazyn, 0);
        QCOMPARE(wf.IDStatusSOTEPoPrzepisaniu, -1);
        QCOMPARE(wf.IDStatusSOTEWFMagC, -1);
        QCOMPARE(wf.IDStatusSOTEWFMagZ, -1);
        QCOMPARE(wf.IDStatusSOTEWFMagA, -1);
        QCOMPARE(wf.IDStatusSOTEWFMagY, -1);
        QVERIFY(!wf.SyncStockSetAvailability && !wf.bSyncInventDataProducer);
    }

    // The journal's retention: a text written before the setting existed,
    // or one a person spoiled, still loads; the journal keeps 1 to 3650 days.
    void historyDays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("applied");
        // Unlike the other integers, a missing or unreadable HistoriaDni falls back to 30 instead
        // of failing the load.
        QTest::newRow("missing: default") << "WFMAG_DomyslnyMagazyn=1" << 30 << 30;
        QTest::newRow("set") << "WFMAG_HistoriaDni=90" << 90 << 90;
        QTest::newRow("not a number: default") << "WFMAG_HistoriaDni=dużo" << 30 << 30;
        // The raw number is stored as written; HistoryDays clamps it to 1..3650, so -5 gives 1 and
        // 99999 gives 3650.
        QTest::newRow("zero keeps a day") << "WFMAG_HistoriaDni=0" << 0 << 1;
        QTest::newRow("negative keeps a day") << "WFMAG_HistoriaDni=-5" << -5 << 1;
        QTest::newRow("above ten years") << "WFMAG_HistoriaDni=99999" << 99999 << 3650;
    }
    void historyDays()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        QFETCH(int, applied);
        TWFMAGConfig wf;
        QString error;
        QVERIFY2(wf.LoadFromText(text, &error), qPrintable(error));
        QCOMPARE(wf.HistoriaDni, stored);
        QCOMPARE(wf.HistoryDays(), applied);
    }

    void readingRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("codding");
        QTest::addColumn<bool>("syncName");
        QTest::newRow("keys ignore letter case") << "MYSQLCONFIG_SERVER=h\nwfmag_bsyncinventdataname=1"
                                                 << "h" << 3306 << "utf8" << true;
        QTest::newRow("first of two equal keys wins") << "mySQLConfig_Server=a\rmySQLConfig_Server=b"
                                                      << "a" << 3306 << "utf8" << false;
        QTest::newRow("value after the first =") << "mySQLConfig_Server=a=b=c"
                                                 << "a=b=c" << 3306 << "utf8" << false;
        QTest::newRow("no trimming") << "mySQLConfig_Server= h "
                                     << " h " << 3306 << "utf8" << false;
        QTest::newRow("empty boolean is true") << "WFMAG_bSyncInventDataName="
                                               << "" << 3306 << "utf8" << true;
        QTest::newRow("only 0 is false") << "WFMAG_bSyncInventDataName=false"
                                         << "" << 3306 << "utf8" << true;
        QTest::newRow("port not a number") << "mySQLConfig_Port=abc"
                                           << "" << 3306 << "utf8" << false;
        QTest::newRow("empty character set") << "mySQLConfig_DBCodding="
                                             << "" << 3306 << "utf8" << false;
        QTest::newRow("garbage lines ignored") << "śmieci\n=x\nmySQLConfig_Port=3310\n\n[sekcja]"
                                               << "" << 3310 << "utf8" << false;
        QTest::newRow("CR LF, CR and LF") << "mySQLConfig_Server=s\r\nmySQLConfig_Port=1\rmySQLConfig_DBCodding=latin2\n"
                                          << "s" << 1 << "latin2" << false;
    }
    void readingRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, codding);
        QFETCH(bool, syncName);
        TmySQLConfig my;
        TSOTEConfig sote;
        TWFMAGConfig wf;
        QVERIFY(loadAll(my, sote, wf, text));
        QCOMPARE(my.Server, server);
        QCOMPARE(my.Port, port);
        QCOMPARE(my.DBCodding, codding);
        QCOMPARE(wf.bSyncInventDataName, syncName);
    }

    void malformedIntegerStopsTheLoad()
    {
        TWFMAGConfig wf;
        wf.DomyslnyMagazyn = 9;
        QString error;
        // The letter O in 1O makes the value unreadable; the error names the key.
        QVERIFY(!wf.LoadFromText(QStringLiteral("WFMAG_DomyslnyMagazyn=2\r\nWFMAG_SyncTimePrice=1O"), &error));
        QVERIFY2(error.contains(QLatin1String("WFMAG_SyncTimePrice")), qPrintable(error));
        // The failing load also drops the valid DomyslnyMagazyn=2 read before it, so a record is
        // changed only when the whole text loads.
        QCOMPARE(wf.DomyslnyMagazyn, 9); // unchanged
        QVERIFY(!wf.LoadFromText(QStringLiteral("WFMAG_CenaDetalicza="), &error));
        // An empty integer fails, and so does one too large for an int.
        QVERIFY(!wf.LoadFromText(QStringLiteral("WFMAG_CenaDetalicza=99999999999"), &error));
    }

    void lineBreakInAValueCannotBeSaved()
    {
        TAppConfig cfg{QSqlDatabase()};
        // A line break inside a value would turn the rest of it into a separate key when the text
        // is read back, so Save must refuse it.
        cfg.SOTEConfigDB()->WebAPIPasswd = QStringLiteral("x\r\nWFMAG_DomyslnyMagazyn=5");
        QString error;
        QVERIFY(!cfg.Save(&error));
        // The error names the key that holds the line break.
        QVERIFY2(error.contains(QLatin1String("SOTE_WebAPIPasswd")), qPrintable(error));
    }

    // The warehouses whose stock is summed: blanks and empty parts are fine;
    // anything else is refused (by the stock pass and when saving) with a
    // message that names the setting.
    void warehouseList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ids"); // "-" = refused
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks only") << "  "
                                     << "";
        QTest::newRow("plain") << "1,3"
                               << "1 3";
        QTest::newRow("blanks and a trailing comma") << "1, 3,"
                                                     << "1 3";
        QTest::newRow("empty part inside") << " 1,,3 "
                                           << "1 3";
        QTest::newRow("semicolon") << "1; 3"
                                   << "-";
        QTest::newRow("comma inside a number") << "1,3;4"
                                               << "-";
        QTest::newRow("letters") << "1,x"
                                 << "-";
        QTest::newRow("negative") << "1,-3"
                                  << "-";
        QTest::newRow("plus sign") << "+3"
                                   << "-";
        QTest::newRow("zero") << "0"
                              << "-";
        QTest::newRow("statement text") << "1) or (1=1"
                                        << "-";
        QTest::newRow("too large") << "99999999999"
                                   << "-";
    }
    void warehouseList()
    {
        QFETCH(QString, text);
        QFETCH(QString, ids);
        // The list starts with 7 to show that a success replaces its contents and a refusal leaves
        // it empty.
        QList<int> parsed{7};
        QString error;
        const bool ok = TWFMAGConfig::ParseWarehouseList(text, parsed, error);
        QCOMPARE(ok, ids != QLatin1String("-"));
        if (ok) {
            QStringList got;
            for (const int id : parsed)
                got << QString::number(id);
            QCOMPARE(got.join(QLatin1Char(' ')), ids);
            QVERIFY(error.isEmpty());
        } else {
            QVERIFY(parsed.isEmpty());
            // The error names the setting and repeats the refused text.
            QVERIFY2(error.contains(QLatin1String("WFMAG_SumujMagazyny")) && error.contains(text), qPrintable(error));
        }
    }

    void unreadableWarehouseListCannotBeSaved()
    {
        TAppConfig cfg{QSqlDatabase()};
        cfg.WFMAGConfigDB()->SumujMagazyny = QStringLiteral("1; 3");
        QString error;
        // Save runs the same check as the stock pass and refuses the list with the setting's name.
        QVERIFY(!cfg.Save(&error));
        QVERIFY2(error.contains(QLatin1String("WFMAG_SumujMagazyny")), qPrintable(error));
    }

    void workingCopyAndModifiedFlag()
    {
        TAppConfig cfg{QSqlDatabase()};
        QVERIFY(cfg.mySQLConfigDB()->LoadFromText(QString::fromUtf8(kStoredText)));
        QVERIFY(cfg.SOTEConfigDB()->LoadFromText(QString::fromUtf8(kStoredText)));
        QVERIFY(cfg.WFMAGConfigDB()->LoadFromText(QString::fromUtf8(kStoredText)));
        // SettingsText is built from the stored records, so it matches the saved text exactly.
        QCOMPARE(cfg.SettingsText(), QString::fromUtf8(kStoredText));
        // The working copies still hold their defaults, so they differ from the freshly loaded
        // stored ones.
        QVERIFY(cfg.IsModified());
        cfg.CopyToTmp();
        QVERIFY(!cfg.IsModified());
        cfg.WFMAGConfigTmp()->SyncTimeOrder = 10;
        QVERIFY(cfg.IsModified());
        // Changing the working copy leaves the stored one at 5 until CopyFromTmp.
        QCOMPARE(cfg.WFMAGConfigDB()->SyncTimeOrder, 5);
        cfg.CopyFromTmp();
        QCOMPARE(cfg.WFMAGConfigDB()->SyncTimeOrder, 10);
        QVERIFY(!cfg.IsModified());
        // Passing true selects the stored copy and false the working one.
        QCOMPARE(cfg.GetSOTEConfig(true), cfg.SOTEConfigDB());
        QCOMPARE(cfg.GetSOTEConfig(false), cfg.SOTEConfigTmp());
    }

    void admHostUrl_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("credentials");
        QTest::addColumn<QString>("url");
        QTest::newRow("with credentials") << "u"
                                          << "p@ss" << true << "https://u:p@ss@host/backend.php";
        QTest::newRow("not wanted") << "u"
                                    << "p" << false << "https://host/backend.php";
        QTest::newRow("no user") << ""
                                 << "p" << true << "https://host/backend.php";
        QTest::newRow("no password") << "u"
                                     << "" << true << "https://host/backend.php";
    }
    void admHostUrl()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, credentials);
        QFETCH(QString, url);
        TAppConfig cfg{QSqlDatabase()};
        TSOTEConfig *c = cfg.SOTEConfigTmp();
        c->AdmHostProtocol = QStringLiteral("https://");
        c->AdmHostAdddress = QStringLiteral("host/backend.php");
        c->AdmHostUser = user;
        c->AdmHostPasswd = password;
        QCOMPARE(cfg.GetAdmHostURL(false, credentials), url);
        QCOMPARE(cfg.GetAdmHostURL(true, credentials), QString()); // the stored set is still empty
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
