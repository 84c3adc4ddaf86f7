// WF-MAG's database as openWfmag installs it: the objects, the demo data set
// and the rows every database holds, read with the queries the integrator uses.

#include "tests/wfmag-sandbox-db/WfmagTestSupport.h"
#include "tools/wfmag-sandbox/wfmag/WfmagDatabase.h"

#include <QSet>
#include <QVariantMap>
#include <QTemporaryDir>
#include <QTest>

using namespace wfmagtest;

// Qt Test case whose slots run in the order declared. Most slots read one demo database opened
// once in initTestCase, through db(). The slots from demoDataIsTheSameEveryTime on, and
// integratorObjectsOnWfmagSchema, open engines of their own, so what they create or change stays
// out of the shared one.
class TestWfmagDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Each *_data slot declares columns and named rows. Qt Test then runs the slot of the same
    // name once per row, reading the row's values with QFETCH.
    void dayNumbers_data();
    void dayNumbers();
    void passwordHash_data();
    void passwordHash();

    void registryListsDatabase();
    void firmsAndRights_data();
    void firmsAndRights();
    void categoryTreeHasThreeLevels();
    void articlesOfShopWarehouse();
    void articleExportRow();
    void articleUnits_data();
    void articleUnits();
    void transportService();
    void photosAndFirmOption();
    void contractorsAndCountries();
    void newContractorBatch();
    void integratorQueries_data();
    void integratorQueries();
    void stockSummedOverWarehouses();
    void articlePickerOfCategory();
    void integratorObjectsOnWfmagSchema();

    // These four slots check how openWfmag builds and reopens a store: a second demo load, the
    // empty seed, a reopened directory and a half-made directory.
    void demoDataIsTheSameEveryTime();
    void emptySeedHasOnlyWfmagRows();
    void existingStoreIsReopenedAsItIs();
    void unfinishedStoreIsInstalled();

private:
    // Dereferences without a check. This relies on initTestCase having verified the session, since
    // Qt Test runs no other test slot when initTestCase fails.
    wfmag::Session &db() { return *m_session; }

    // Declared before m_session, so the session is destroyed first and the engine it came from is
    // still alive at that point.
    std::unique_ptr<wfmag::Engine> m_engine;
    std::unique_ptr<wfmag::Session> m_session;
};

// Opens the demo-seeded engine with an empty path, unlike the directory-backed slots further down.
// It then connects one session that every read-only slot shares. newContractorBatch writes a row
// through this same session, so slot order matters for anything that counts contractors later.
void TestWfmagDemo::initTestCase()
{
    QString error;
    m_engine = wfmag::openWfmag(QString(), wfmag::Seed::Demo, &error);
    // QVERIFY2 returns from initTestCase on failure, which stops the run before db() could
    // dereference a null session.
    QVERIFY2(m_engine, qPrintable(error));
    m_session = m_engine->connect(wfmag::defaultDatabaseName(), QStringLiteral("waproking"));
    QVERIFY(m_session);
}

// Row "day zero" pins day 0 to 28 Dec 1800, so each number is the count of days after that date.
// For example, 1 Jan 1900 is two days after 30 Dec 1899, giving 36161 + 2 = 36163. The 2028 row
// checks that a leap day converts both ways.
void TestWfmagDemo::dayNumbers_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("day");
    QTest::newRow("day zero") << QDate(1800, 12, 28) << 0;
    QTest::newRow("30 Dec 1899") << QDate(1899, 12, 30) << 36161;
    QTest::newRow("1 Jan 1900 (SQL Server's day 0)") << QDate(1900, 1, 1) << 36163;
    QTest::newRow("1 Jan 2010") << QDate(2010, 1, 1) << 76340;
    QTest::newRow("29 Feb 2028") << QDate(2028, 2, 29) << 82973;
}

// Checks both directions on every row, so a conversion that is off by one in only one direction
// still fails.
void TestWfmagDemo::dayNumbers()
{
    QFETCH(QDate, date);
    QFETCH(int, day);
    QCOMPARE(wfmag::toWfmagDate(date), day);
    QCOMPARE(wfmag::fromWfmagDate(day), date);
}

// The second row's password has non-ASCII letters, so its expected hash depends on how those
// characters are turned into bytes before hashing.
void TestWfmagDemo::passwordHash_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("hash");
    // SHA-1 over the code page 1250 bytes, computed outside Qt.
    QTest::newRow("ADMIN") << 1 << "ADMIN"
                           << "admin"
                           << "9C10628A3B64DB84E558F5C0FAEA8BAC5E9DCA7D";
    QTest::newRow("Polish letters") << 2 << "JKOWALSKI" << QString::fromUtf8("zażółć")
                                    << "AA18196E625EBA62F5BA7E8F814173D3BCD5B0A4";
}

// Compares the computed hash with the expected text, then reads the seeded user row with that
// login. The stored id and HASLO must match the same id and hash, which ties the demo user table
// to wfmagPasswordHash.
void TestWfmagDemo::passwordHash()
{
    QFETCH(int, id);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, hash);
    QCOMPARE(wfmag::wfmagPasswordHash(id, password), hash);
    // The id is part of the hashed text.
    QVERIFY(wfmag::wfmagPasswordHash(id + 1, password) != hash);

    // Looks the user up by login alone; exactly one row must come back.
    const auto o = runNamed(db(), QStringLiteral("select id_uzytkownika, HASLO from dbo.uzytkownik where IDENTYFIKATOR = :Login"),
                            {{QStringLiteral("Login"), textV(login)}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(o.rows.size(), 1);
    QCOMPARE(asInt(o.rows[0][0]), qint64(id));
    QCOMPARE(asText(o.rows[0][1]), hash);
}

// The registry lives in the master database, not the default one. Exactly one row with this PRGKOD
// must exist, naming defaultDatabaseName().
void TestWfmagDemo::registryListsDatabase()
{
    const auto o = runNamed(db(), QStringLiteral("select DBNAZWA from [master].[dbo].[WAPRODBREG] where [PRGKOD] = 3"));
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(o.rows.size(), 1);
    QCOMPARE(asText(o.rows[0][0]), wfmag::defaultDatabaseName());
}

// The expected firm lists are given in ascending order, because the query in firmsAndRights sorts
// by ID_FIRMY and the comparison is an exact list match.
void TestWfmagDemo::firmsAndRights_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QList<int>>("firms");
    QTest::newRow("administrator: both warehouse firms") << "ADMIN" << QList<int>{1, 2};
    QTest::newRow("shop operator: the shop's firm") << "JKOWALSKI" << QList<int>{1};
    QTest::newRow("wholesale operator") << "ANOWAK" << QList<int>{2};
    // This user belongs only to a group with CZY_AKTYWNA not equal to 1. The join's WHERE drops
    // that group, so the expected list is empty.
    QTest::newRow("inactive group only: none") << "PWISNIEWSKI" << QList<int>{};
}

// Walks user → user-group link → group → DOSTEP rows, keeping only active groups. It then limits
// the firms to ids above zero with MAG = 1 and collects the ids in order.
void TestWfmagDemo::firmsAndRights()
{
    QFETCH(QString, login);
    QFETCH(QList<int>, firms);
    // The firm choice's conditions over the body of the rights view, which the
    // integrator's upgrade creates.
    const auto o = runNamed(
        db(),
        lines({"select f.ID_FIRMY from dbo.firma f", "where f.id_firmy > 0 and f.MAG = 1",
               "and f.id_firmy in (select distinct d.id_firmy", "  FROM dbo.UZYTKOWNIK u INNER JOIN",
               "  dbo.UZYTKOWNIKGRUPY ug ON u.ID_UZYTKOWNIKA = ug.ID_UZYTKOWNIKA INNER JOIN",
               "  dbo.GRUPAUZYTKOWNIKOW gu ON ug.ID_GRUPY = gu.ID_GRUPY INNER JOIN", "  dbo.DOSTEP d ON gu.ID_GRUPY = d.ID_GRUPY",
               "  WHERE (gu.CZY_AKTYWNA = 1) and u.IDENTYFIKATOR = :login)", "order by f.ID_FIRMY"}),
        {{QStringLiteral("login"), textV(login)}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    // Converts each first-column Value to int so QCOMPARE can match the whole list against the
    // data row.
    QList<int> got;
    for (const auto &r : o.rows)
        got << int(asInt(r[0]));
    QCOMPARE(got, firms);
}

// KOD_TREE carries three characters per level. A node's parent is the node in the same warehouse
// whose code is the first 3 × (level − 1) characters. For example, level 3 code 001001001 has
// parent 001001, and that parent's own parent is 001.
void TestWfmagDemo::categoryTreeHasThreeLevels()
{
    // The category view's select: every node below level 1 finds its parent.
    const auto o = runNamed(
        db(),
        lines(
            {"select ka.poziom, ka.kod_tree,", "parent = case when ka.poziom > 1",
             "then (select top 1 id_kategorii_tree from kategoria_artykulu_tree where id_magazynu = ka.id_magazynu and kod_tree = substring(ka.kod_tree, 1, 3 * (ka.poziom - 1)))",
             "else 0 end", "from dbo.kategoria_artykulu_tree ka where ka.id_magazynu = :m"}),
        {{QStringLiteral("m"), intV(1)}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    // More than ten nodes must exist, so the checks below cover a real tree rather than one or two
    // rows.
    QVERIFY(o.rows.size() > 10);
    QSet<int> levels;
    for (const auto &r : o.rows) {
        const int level = int(asInt(r[0]));
        levels << level;
        // Trimmed before measuring, so padding in the stored code does not break the rule that a
        // level-2 code has 6 characters and a level-3 code has 9.
        QCOMPARE(asText(r[1]).trimmed().size(), 3 * level);
        // A null or zero parent means no node has the prefix code, which would leave the subtree
        // detached.
        if (level > 1)
            QVERIFY2(!r[2].isNull && asInt(r[2]) > 0, qPrintable(asText(r[1])));
    }
    // Exact set match: all three levels must occur and no fourth level may appear.
    QCOMPARE(levels, (QSet<int>{1, 2, 3}));

    // Every goods article of the shop warehouse sits in a leaf of that tree.
    Value orphans;
    // The left join leaves POZIOM null for an article whose category is missing or belongs to
    // another warehouse. Those rows count together with articles filed on level 1 or 2. The query
    // has no RODZAJ filter, so services in warehouse 1 must sit on level 3 as well.
    WFMAG_SCALAR(
        db(),
        lines(
            {"select count(*) from dbo.ARTYKUL a",
             "left join dbo.KATEGORIA_ARTYKULU_TREE k on (k.ID_KATEGORII_TREE = a.ID_KATEGORII_TREE and k.ID_MAGAZYNU = a.ID_MAGAZYNU)",
             "where a.ID_MAGAZYNU = 1 and (k.POZIOM is null or k.POZIOM <> 3)"}),
        {}, orphans);
    QCOMPARE(asInt(orphans), qint64(0));
}

void TestWfmagDemo::articlesOfShopWarehouse()
{
    // Counting rows and distinct indexes together shows there are no duplicate catalogue indexes.
    // The zero-padded four-digit numbers make text min and max match numeric order, for example
    // ART-0001 and ART-0300.
    const auto o =
        runNamed(db(),
                 lines({"select count(*), count(distinct INDEKS_KATALOGOWY), min(INDEKS_KATALOGOWY), max(INDEKS_KATALOGOWY)",
                        "from dbo.artykul where id_magazynu = :m and INDEKS_KATALOGOWY like 'ART-%'"}),
                 {{QStringLiteral("m"), intV(wfmag::demo::kShopWarehouseId)}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(asInt(o.rows[0][0]), qint64(300));
    QCOMPARE(asInt(o.rows[0][1]), qint64(300));
    QCOMPARE(asText(o.rows[0][2]), QStringLiteral("ART-0001"));
    QCOMPARE(asText(o.rows[0][3]), QStringLiteral("ART-0300"));

    // Names, producers and descriptions are filled, names are Polish texts.
    Value missing;
    // isnull(x, '') = '' treats NULL and empty text alike, so either one in NAZWA, PRODUCENT or
    // OPIS counts as missing.
    WFMAG_SCALAR(db(),
                 lines({"select count(*) from dbo.artykul where id_magazynu = 1 and RODZAJ = 'Towar'",
                        "and (isnull(NAZWA, '') = '' or isnull(PRODUCENT, '') = '' or isnull(OPIS, '') = '')"}),
                 {}, missing);
    QCOMPARE(asInt(missing), qint64(0));

    // Stock in the shop warehouse, some articles sold out, a reservation from an earlier order.
    const auto stock =
        runNamed(db(), QStringLiteral("select sum(STAN), sum(case when STAN = 0 then 1 else 0 end), sum(ZAREZERWOWANO)"
                                      " from dbo.artykul where id_magazynu = 1 and RODZAJ = 'Towar'"));
    QVERIFY2(stock.ok(), qPrintable(stock.error));
    // Each condition is only a lower bound. The demo data must have stock, at least one sold-out
    // article and at least one reservation, but no exact amounts are fixed.
    QVERIFY(asDouble(stock.rows[0][0]) > 1000);
    QVERIFY(asInt(stock.rows[0][1]) > 0);
    QVERIFY(asDouble(stock.rows[0][2]) > 0);

    // The other warehouse of the firm carries some of the same indexes (summed stock).
    Value shared;
    // Warehouse 2 must share some ART- indexes, which stockSummedOverWarehouses relies on.
    WFMAG_SCALAR(db(),
                 QStringLiteral("select count(*) from dbo.artykul where id_magazynu = 2 and INDEKS_KATALOGOWY like 'ART-%'"), {},
                 shared);
    QVERIFY(asInt(shared) > 0);
}

// First resolves ART-0001 in warehouse 1 to its id, then runs the export query keyed by that id.
void TestWfmagDemo::articleExportRow()
{
    qint64 id = 0;
    {
        // Scoped so the temporary Value ends with the lookup; only the integer id is carried on.
        Value v;
        WFMAG_SCALAR(
            db(),
            QStringLiteral("select id_artykulu from dbo.artykul where Indeks_katalogowy = :IndeksKat and id_magazynu = :idMag"),
            (QMap<QString, Value>{{QStringLiteral("IndeksKat"), textV(QStringLiteral("ART-0001"))},
                                  {QStringLiteral("idMag"), intV(1)}}),
            v);
        id = asInt(v);
    }
    // The article export query as the integrator sends it.
    const auto o =
        runNamed(db(),
                 lines({"select ",
                        "\t  NazwaProduktu = a.NAZWA",
                        "\t, IndeksKatalogowy = a.INDEKS_KATALOGOWY",
                        "\t, OpisProduktu = A.OPIS",
                        "\t, Producent = a.PRODUCENT",
                        "        , Stan = a.STAN - a.ZAREZERWOWANO ",
                        "\t, CenaDetalN = ca.CENA_NETTO",
                        "\t, CenaDetalB = ca.CENA_BRUTTO",
                        "\t, CenaHurtAN = chA.CENA_NETTO",
                        "\t, CenaHurtAB = chA.CENA_BRUTTO",
                        "\t, CenaHurtBN = chB.CENA_NETTO",
                        "\t, CenaHurtBB = chB.CENA_BRUTTO",
                        "\t, CenaHurtCN = chC.CENA_NETTO",
                        "\t, CenaHurtCB = chC.CENA_BRUTTO",
                        "\t, VatSprzedazy = A.VAT_SPRZEDAZY",
                        "\t, StawkaVat = sv.STAWKA",
                        "        , AdresUrl = ''",
                        "from dbo.artykul a",
                        "left join dbo.CENA_ARTYKULU ca on (ca.ID_ARTYKULU = a.ID_ARTYKULU and ca.ID_CENY = :idCenyDetal)",
                        "left join dbo.CENA_ARTYKULU chA on (chA.ID_ARTYKULU = a.ID_ARTYKULU and chA.ID_CENY = :idCenyHurtA)",
                        "left join dbo.CENA_ARTYKULU chB on (chB.ID_ARTYKULU = a.ID_ARTYKULU and chB.ID_CENY = :idCenyHurtB)",
                        "left join dbo.CENA_ARTYKULU chC on (chC.ID_ARTYKULU = a.ID_ARTYKULU and chC.ID_CENY = :idCenyHurtC)",
                        "left join dbo.STAWKA_VAT sv on (sv.KOD_VAT = a.VAT_SPRZEDAZY)",
                        "where a.ID_ARTYKULU = :idArtykulu"}),
                 {{QStringLiteral("idCenyDetal"), intV(wfmag::demo::kRetailPriceId)},
                  {QStringLiteral("idCenyHurtA"), intV(wfmag::demo::kWholesaleAPriceId)},
                  {QStringLiteral("idCenyHurtB"), intV(wfmag::demo::kWholesaleBPriceId)},
                  {QStringLiteral("idCenyHurtC"), intV(wfmag::demo::kWholesaleCPriceId)},
                  {QStringLiteral("idArtykulu"), intV(id)}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(o.rows.size(), 1);
    const auto &r = o.rows[0];
    // The first column name proves that the alias syntax "Name = expression" names the result
    // column.
    QCOMPARE(o.columns.value(0), QStringLiteral("NazwaProduktu"));
    QCOMPARE(asText(r[1]), QStringLiteral("ART-0001"));
    const double vat = asDouble(r[14]);
    // The VAT code is trimmed before comparing, while the rate from STAWKA_VAT is read as a
    // number.
    QCOMPARE(asText(r[13]).trimmed(), QStringLiteral("23"));
    QCOMPARE(vat, 23.0);
    // The literal '' must come back as empty text in the last column.
    QCOMPARE(asText(r[15]), QString());
    // Retail above wholesale A > B > C, and every gross price is net plus VAT.
    QVERIFY(asDouble(r[5]) > asDouble(r[7]));
    QVERIFY(asDouble(r[7]) > asDouble(r[9]));
    QVERIFY(asDouble(r[9]) > asDouble(r[11]));
    // Steps over the net columns 5, 7, 9 and 11; the gross price is the next column. With 23 %, a
    // net of 100.00 must give 123.00. The 0.006 tolerance allows the up-to-half-grosz rounding of
    // a two-decimal price.
    for (int net = 5; net <= 11; net += 2)
        QVERIFY2(qAbs(asDouble(r[net]) * (1 + vat / 100) - asDouble(r[net + 1])) < 0.006, qPrintable(o.columns.value(net)));
}

// Each row names an article and the unit abbreviation, conversion factor and VAT code it is
// expected to be sold with.
void TestWfmagDemo::articleUnits_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("vat");
    QTest::newRow("piece") << "ART-0001" << QString::fromUtf8("szt.") << 1.0 << "23";
    QTest::newRow("by weight, 8 %") << "ART-0193"
                                    << "kg" << 1.0 << "8";
    QTest::newRow("sold in packs of 10") << "ART-0265"
                                         << "opak." << 10.0 << "23";
    QTest::newRow("book, 5 %") << "ART-0300" << QString::fromUtf8("szt.") << 1.0 << "5";
}

// Resolves the catalogue index in warehouse 1 to an id, then reads the VAT code and sale unit for
// it.
void TestWfmagDemo::articleUnits()
{
    QFETCH(QString, index);
    QFETCH(QString, unit);
    QFETCH(double, factor);
    QFETCH(QString, vat);
    Value id;
    WFMAG_SCALAR(
        db(), QStringLiteral("select id_artykulu from dbo.artykul where Indeks_katalogowy = :IndeksKat and id_magazynu = :idMag"),
        (QMap<QString, Value>{{QStringLiteral("IndeksKat"), textV(index)}, {QStringLiteral("idMag"), intV(1)}}), id);
    // The order writer's article query.
    const auto o =
        runNamed(db(),
                 lines({"select kod_vat = a.vat_sprzedazy", ", jednostka = case", "    when a.id_jednostki_sprz is null",
                        "    then (select skrot from dbo.jednostka where id_jednostki = a.id_jednostki)",
                        "    else (select skrot from dbo.jednostka where id_jednostki = a.id_jednostki_sprz)", "    end",
                        ", przelicznik = case", "    when a.id_jednostki_sprz is null",
                        "    then (select przelicznik from dbo.jednostka where id_jednostki = a.id_jednostki)",
                        "    else (select przelicznik from dbo.jednostka where id_jednostki = a.id_jednostki_sprz)", "    end",
                        "from dbo.artykul a where a.id_artykulu = :idArt"}),
                 {{QStringLiteral("idArt"), id}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(o.rows.size(), 1);
    // Unit and VAT code are trimmed before comparing, so fixed-width padding does not affect the
    // match. The factor is compared as a number.
    QCOMPARE(asText(o.rows[0][0]).trimmed(), vat);
    QCOMPARE(asText(o.rows[0][1]).trimmed(), unit);
    QCOMPARE(asDouble(o.rows[0][2]), factor);
}

// Finds the transport index in warehouse 1. It must be exactly one article, and its RODZAJ must be
// the service kind rather than goods.
void TestWfmagDemo::transportService()
{
    const auto o = runNamed(
        db(),
        QStringLiteral(
            "select id_artykulu, nazwa, rodzaj from dbo.artykul where indeks_katalogowy = :IndeksKat and id_magazynu = :IdMag"),
        {{QStringLiteral("IndeksKat"), textV(QString::fromLatin1(wfmag::demo::transportIndex()))},
         {QStringLiteral("IdMag"), intV(1)}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(o.rows.size(), 1);
    QCOMPARE(asText(o.rows[0][2]), QString::fromUtf8("Usługa"));
    Value rate;
    // When VAT_SPRZEDAZY is null, the code falls back to the article's STAWKA column and then to a
    // constant. For the demo transport the resolved rate must be 23.
    WFMAG_SCALAR(
        db(),
        QStringLiteral(
            "select top 1 STAWKA from dbo.STAWKA_VAT where KOD_VAT in (select isnull(ISNULL(VAT_SPRZEDAZY, STAWKA), 22) from dbo.ARTYKUL where ID_ARTYKULU = :idArt)"),
        (QMap<QString, Value>{{QStringLiteral("idArt"), o.rows[0][0]}}), rate);
    QCOMPARE(asDouble(rate), 23.0);

    // The configurator's service picker lists it in its category.
    const auto picker =
        runNamed(db(),
                 lines({"select a.ID_ARTYKULU, a.NAZWA, a.INDEKS_KATALOGOWY", "from dbo.ARTYKUL a",
                        "where a.ID_KATEGORII_TREE = (select ID_KATEGORII_TREE from dbo.ARTYKUL where ID_ARTYKULU = :id)",
                        "and a.rodzaj='Usługa'"}),
                 {{QStringLiteral("id"), o.rows[0][0]}});
    QVERIFY2(picker.ok(), qPrintable(picker.error));
    QVERIFY(picker.rows.size() >= 1);
}

void TestWfmagDemo::photosAndFirmOption()
{
    // ART-0001 must have exactly two photo rows, looked up by catalogue index rather than article
    // id.
    const auto photos =
        runNamed(db(), QStringLiteral("select ID_BLOBA from [dbo].[ARTYKUL_BLOB] where INDEKS_KATALOGOWY = :IndeksKatalogowy"),
                 {{QStringLiteral("IndeksKatalogowy"), textV(QStringLiteral("ART-0001"))}});
    QVERIFY2(photos.ok(), qPrintable(photos.error));
    QCOMPARE(photos.rows.size(), 2);
    const auto blob = runNamed(db(), QStringLiteral("select * from [dbo].[ARTYKUL_BLOB] where ID_BLOBA = :IdBloba"),
                               {{QStringLiteral("IdBloba"), photos.rows[0][0]}});
    QVERIFY2(blob.ok(), qPrintable(blob.error));
    QCOMPARE(blob.rows.size(), 1);
    // The photo row is read with select *, so the name and image columns are found by name instead
    // of by position.
    const int nameCol = int(blob.columns.indexOf(QStringLiteral("NAZWA")));
    const int dataCol = int(blob.columns.indexOf(QStringLiteral("ZDJECIE")));
    QVERIFY(nameCol >= 0 && dataCol >= 0);
    QVERIFY(asText(blob.rows[0][nameCol]).endsWith(QLatin1String(".png")));
    // Checks that the bytes start with the PNG signature and end with the IEND chunk, so the
    // stored image is a complete PNG file and not just any data.
    const QByteArray png = blob.rows[0][dataCol].data.toByteArray();
    QVERIFY(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    QVERIFY(png.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)));

    // The photo share option: empty, photos come from the database.
    const auto option = runNamed(
        db(),
        lines({"declare", "  @kodOpcji varchar(25)", "  , @idFirmy T_ID_TYP", "", "set @kodOpcji = :kodOpcji;",
               "set @idFirmy = :idFirmy;", "", "select top 1 wartosc", "  from dbo.interfirmapozycja",
               "  where id_pozycji in (select id_pozycji from dbo.pozycjakonfig where kod = @kodOpcji)",
               "    and id_firmy = @idFirmy"}),
        {{QStringLiteral("kodOpcji"), textV(QStringLiteral("LokalSiecZdjecArt"))}, {QStringLiteral("idFirmy"), intV(1)}});
    QVERIFY2(option.ok(), qPrintable(option.error));
    QCOMPARE(option.rows.size(), 1);
    QCOMPARE(asText(option.rows[0][0]), QString());
}

// Checks a 10-digit tax number: the weighted sum of the first nine digits mod 11 must equal the
// tenth. For example, 5260001246 gives 30+10+42+0+0+0+5+12+28 = 127, and 127 mod 11 = 6, which is
// the last digit. A remainder of 10 can never match a digit, so such numbers fail.
static bool validNip(const QString &digits)
{
    static const int w[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    if (digits.size() != 10)
        return false;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += digits[i].digitValue() * w[i];
    return sum % 11 == digits[9].digitValue();
}

// Firm 1's recipient list must have at least ten entries, and the default contractor id must be
// among them.
void TestWfmagDemo::contractorsAndCountries()
{
    // The configurator's contractor list for the shop firm, with the default contractor.
    const auto o = runNamed(db(),
                            lines({"select ID_KONTRAHENTA, NAZWA, NAZWA_PELNA, NIP ", "from dbo.KONTRAHENT ",
                                   "where ID_FIRMY = :IdFirmy and ODBIORCA = 1", "order by NAZWA"}),
                            {{QStringLiteral("IdFirmy"), intV(1)}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    QVERIFY(o.rows.size() >= 10);
    bool haveDefault = false;
    for (const auto &r : o.rows)
        haveDefault = haveDefault || asInt(r[0]) == wfmag::demo::kDefaultContractorId;
    QVERIFY(haveDefault);

    // Only Polish contractors that have NIPL are checked. Each NIPL must pass the checksum, and
    // NIP with dashes removed must equal NIPL, so the two columns describe the same number.
    const auto nips =
        runNamed(db(), QStringLiteral("select NIP, NIPL from dbo.KONTRAHENT where SYM_KRAJU = 'PL' and NIPL is not null"));
    QVERIFY2(nips.ok(), qPrintable(nips.error));
    QVERIFY(nips.rows.size() >= 10);
    for (const auto &r : nips.rows) {
        QVERIFY2(validNip(asText(r[1])), qPrintable(asText(r[1])));
        QCOMPARE(asText(r[0]).remove(QLatin1Char('-')), asText(r[1]));
    }

    // Columns are found by name because of select *. The code PL must be paired with the name
    // Polska; the code is trimmed before comparing.
    const auto countries = runNamed(db(), QStringLiteral("select * from dbo.KRAJE"));
    QVERIFY2(countries.ok(), qPrintable(countries.error));
    const int sym = int(countries.columns.indexOf(QStringLiteral("SYM_KRAJU")));
    const int name = int(countries.columns.indexOf(QStringLiteral("NAZWA")));
    QVERIFY(sym >= 0 && name >= 0);
    bool poland = false;
    for (const auto &r : countries.rows)
        poland = poland || (asText(r[sym]).trimmed() == QLatin1String("PL") && asText(r[name]) == QLatin1String("Polska"));
    QVERIFY(poland);
}

// Runs the insert batch inside the shared demo database, so firm 1 has one more contractor from
// here on.
void TestWfmagDemo::newContractorBatch()
{
    // The customer dialog's insert batch; the new id follows the highest one.
    Value before;
    WFMAG_SCALAR(db(), QStringLiteral("select max(id_kontrahenta) from dbo.kontrahent"), {}, before);
    // Inside one transaction the batch takes max(id) + 1, inserts with that id and selects it
    // back. isnull makes an empty table start at 1. For example, if the highest id is 25, the new
    // row gets 26.
    const auto o = runNamed(
        db(),
        lines(
            {"begin tran", "", "declare", "  @newIDKontrahenta int", "",
             "select @newIDKontrahenta = max(id_kontrahenta) from dbo.kontrahent", "",
             "set @newIDKontrahenta = isnull(@newIDKontrahenta, 0) + 1", "", "insert into dbo.kontrahent",
             "  (id_kontrahenta, id_firmy, nazwa, nazwa_pelna, nip, nipl, ulica_lokal, kod_pocztowy, miejscowosc, sym_kraju, adres_email, odbiorca, dostawca, id_grupy, id_klasyfikacji)",
             "values (@newIDKontrahenta, :id_firmy, :nazwa, :nazwa_pelna, :nip, :nipl, :ulica_lokal, :kod_pocztowy, :miejscowosc, :sym_kraju, :adres_email, :odbiorca, :dostawca, 1, 1)",
             "", "select newIDKontrahenta = @newIDKontrahenta", "", "commit tran"}),
        {{QStringLiteral("id_firmy"), intV(1)},
         {QStringLiteral("nazwa"), textV(QString::fromUtf8("Łąkowa Chata"))},
         {QStringLiteral("nazwa_pelna"), textV(QString::fromUtf8("Łąkowa Chata Zofia Żak"))},
         {QStringLiteral("nip"), textV(QStringLiteral("526-000-12-46"))},
         {QStringLiteral("nipl"), textV(QStringLiteral("5260001246"))},
         {QStringLiteral("ulica_lokal"), textV(QStringLiteral("ul. Polna 1"))},
         {QStringLiteral("kod_pocztowy"), textV(QStringLiteral("00-001"))},
         {QStringLiteral("miejscowosc"), textV(QStringLiteral("Warszawa"))},
         {QStringLiteral("sym_kraju"), textV(QStringLiteral("PL"))},
         {QStringLiteral("adres_email"), textV(QStringLiteral("zofia@example.pl"))},
         {QStringLiteral("odbiorca"), intV(1)},
         {QStringLiteral("dostawca"), intV(0)}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(o.rows.size(), 1);
    // The returned id must be exactly one above the maximum read before the batch.
    QCOMPARE(asInt(o.rows[0][0]), asInt(before) + 1);
    // After the commit the session must have no open transaction left.
    QCOMPARE(db().transactionCount(), 0);
    Value name;
    // Reads the full name back by the returned id, so the Polish letters must survive the insert
    // and the select.
    WFMAG_SCALAR(db(), QStringLiteral("select nazwa_pelna from dbo.kontrahent where id_kontrahenta = :id"),
                 (QMap<QString, Value>{{QStringLiteral("id"), o.rows[0][0]}}), name);
    QCOMPARE(asText(name), QString::fromUtf8("Łąkowa Chata Zofia Żak"));
}

// rowCount −1 accepts any non-empty result. firstRow is the first row's values as text joined by
// '|', with Char columns trimmed.
void TestWfmagDemo::integratorQueries_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("rowCount");     // -1: any number of rows, at least one
    QTest::addColumn<QString>("firstRow"); // values joined by '|', nulls empty

    QTest::newRow("firm name") << "select nazwa_pelna from dbo.firma where id_firmy = :idFirmy" << QVariantMap{{"idFirmy", 1}}
                               << 1 << QString::fromUtf8("Ostrolink Sp. z o.o.");
    // Firm 1 must have five price types, and the first row returned is id 1, Detaliczna.
    QTest::newRow("price types of the firm")
        << "select id_ceny, nazwa from dbo.cena where id_firmy = :IdFirmy" << QVariantMap{{"IdFirmy", 1}} << 5 << "1|Detaliczna";
    QTest::newRow("warehouses of the firm")
        << "select ID_MAGAZYNU, NAZWA\nfrom dbo.MAGAZYN\nwhere ID_FIRMY = :IdFirmy\norder by NAZWA" << QVariantMap{{"IdFirmy", 1}}
        << 2 << QString::fromUtf8("1|Magazyn główny");
    QTest::newRow("recipients of the wholesale firm")
        << "select\n  id_kontrahenta\n, nazwa\n, nazwa_pelna\n, nip\n, sym_kraju\n, kod_pocztowy\n, miejscowosc\n, ulica_lokal\n"
           ", odbiorca\n, dostawca\nfrom dbo.kontrahent\nwhere id_firmy = :idFirmy and Odbiorca = 1"
        << QVariantMap{{"idFirmy", 2}} << 3
        << QString::fromUtf8(
               "16|Sprzedaż detaliczna|Sprzedaż detaliczna - klienci indywidualni||PL|87-100|Toruń|ul. Składowa 4|1|0");
    QTest::newRow("linked contractor panel")
        << "select\n\tk.ID_KONTRAHENTA, k.NAZWA, k.NAZWA_PELNA, k.ODBIORCA, k.DOSTAWCA, k.NIP\n--\t, k.KOD_KONTRAHENTA\n"
           ", k.KOD_POCZTOWY, k.MIEJSCOWOSC, k.ULICA_LOKAL, k.WOJEWODZTWO, k.UWAGI\nfrom dbo.KONTRAHENT k\n"
           "where k.ID_KONTRAHENTA = :idKontrahenta"
        << QVariantMap{{"idKontrahenta", 1}} << 1
        << QString::fromUtf8("1|Klient sklepu internetowego|Sprzedaż detaliczna - sklep internetowy|1|0||05-800|Pruszków|"
                             "ul. Magazynowa 12|mazowieckie|Kontrahent zbiorczy dla zamówień ze sklepu internetowego.");
    // Both counting rows use the (nolock) table hint. ART-0150 exists in warehouse 1 but not in
    // warehouse 2, so the counts are 1 and 0.
    QTest::newRow("order line check without locks")
        << "select ile = count(id_artykulu) from dbo.artykul (nolock) where id_magazynu = :IdMagazynu and indeks_katalogowy = :IndeksKatalogowy"
        << QVariantMap{{"IdMagazynu", 1}, {"IndeksKatalogowy", "ART-0150"}} << 1 << "1";
    QTest::newRow("article missing from the other warehouse")
        << "select ile = count(id_artykulu) from dbo.artykul (nolock) where id_magazynu = :IdMagazynu and indeks_katalogowy = :IndeksKatalogowy"
        << QVariantMap{{"IdMagazynu", 2}, {"IndeksKatalogowy", "ART-0150"}} << 1 << "0";
    QTest::newRow("transport service name")
        << "select nazwa from dbo.artykul where indeks_katalogowy = :IndeksKat and id_magazynu = :IdMag"
        << QVariantMap{{"IndeksKat", "USL-TRANSPORT"}, {"IdMag", 1}} << 1 << QString::fromUtf8("Transport - przesyłka kurierska");
    QTest::newRow("countries") << "select * from dbo.KRAJE where SYM_KRAJU = :s" << QVariantMap{{"s", "DE"}} << 1
                               << "DE|Niemcy|1";
    // The expected "8.00" shows the rate comes back as text with two decimals.
    QTest::newRow("VAT rate of a VAT code") << "select STAWKA from dbo.STAWKA_VAT where KOD_VAT = :k" << QVariantMap{{"k", "8"}}
                                            << 1 << "8.00";
}

// Turns each parameter into a typed Value: an int QVariant becomes an integer parameter, and
// anything else is bound as text.
void TestWfmagDemo::integratorQueries()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, params);
    QFETCH(int, rowCount);
    QFETCH(QString, firstRow);
    QMap<QString, Value> values;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        values.insert(it.key(), it.value().typeId() == QMetaType::Int ? intV(it.value().toInt()) : textV(it.value().toString()));
    const auto o = runNamed(db(), sql, values);
    QVERIFY2(o.ok(), qPrintable(o.error));
    // A non-negative rowCount must match exactly, and every case needs at least one row to
    // compare.
    if (rowCount >= 0)
        QCOMPARE(o.rows.size(), rowCount);
    QVERIFY(!o.rows.isEmpty());
    QStringList got;
    // Only Char values are trimmed, so padding in fixed-width columns does not show up in the
    // joined text. Other types keep their text as is.
    for (const Value &v : o.rows[0])
        got << (v.type.type == SqlType::Char ? asText(v).trimmed() : asText(v));
    QCOMPARE(got.join(QLatin1Char('|')), firstRow);
}

void TestWfmagDemo::stockSummedOverWarehouses()
{
    // The stock expression for several warehouses adds up the free stock of
    // the same catalogue index in each of them.
    const auto o = runNamed(
        db(),
        lines(
            {"select Stan = (select sum(astan.STAN - astan.ZAREZERWOWANO) from dbo.ARTYKUL astan  where astan.Indeks_katalogowy = a.indeks_katalogowy and astan.id_magazynu in (1,2))",
             ", w1 = a.STAN - a.ZAREZERWOWANO",
             ", w2 = (select b.STAN - b.ZAREZERWOWANO from dbo.ARTYKUL b where b.ID_MAGAZYNU = 2 and b.INDEKS_KATALOGOWY = a.INDEKS_KATALOGOWY)",
             "from dbo.artykul a", "where a.ID_MAGAZYNU = :IdMagazynu and a.INDEKS_KATALOGOWY = :IndeksKatalogowy"}),
        {{QStringLiteral("IdMagazynu"), intV(1)}, {QStringLiteral("IndeksKatalogowy"), textV(QStringLiteral("ART-0003"))}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(o.rows.size(), 1);
    // w2 must be positive, so the sum differs from w1 and the check below really proves that the
    // second warehouse is added.
    QVERIFY(asDouble(o.rows[0][2]) > 0);
    QCOMPARE(asDouble(o.rows[0][0]), asDouble(o.rows[0][1]) + asDouble(o.rows[0][2]));
}

// Code 001001001 is a level-3 node (nine characters). Its articles are read with the picker query.
void TestWfmagDemo::articlePickerOfCategory()
{
    Value category;
    WFMAG_SCALAR(
        db(), QStringLiteral("select ID_KATEGORII_TREE from dbo.KATEGORIA_ARTYKULU_TREE where ID_MAGAZYNU = 1 and KOD_TREE = :k"),
        (QMap<QString, Value>{{QStringLiteral("k"), textV(QStringLiteral("001001001"))}}), category);
    const auto o = runNamed(db(),
                            lines({"select a.ID_ARTYKULU", ", a.NAZWA", ", a.NAZWA_ORYG", ", a.UWAGI", ", a.OPIS",
                                   ", a.INDEKS_KATALOGOWY", ", linked = null -- filled by the picker", "from dbo.ARTYKUL a",
                                   "-- articles of one category node", "where a.ID_KATEGORII_TREE = :idKategoriiTree"}),
                            {{QStringLiteral("idKategoriiTree"), category}});
    QVERIFY2(o.ok(), qPrintable(o.error));
    // The node must hold exactly twelve articles. Each must have a name starting with the same
    // product prefix, a name of at most 40 characters and a non-empty description.
    QCOMPARE(o.rows.size(), 12);
    QStringList indexes;
    for (const auto &r : o.rows) {
        QVERIFY(asText(r[1]).startsWith(QLatin1String("Wiertarka udarowa ")));
        QVERIFY(asText(r[1]).size() <= 40);
        QVERIFY(!asText(r[4]).isEmpty());
        indexes << asText(r[5]);
    }
    // Sorted so the first and last indexes, ART-0001 and ART-0012, can be checked regardless of
    // the order the query returns rows in.
    indexes.sort();
    QCOMPARE(indexes.first(), QStringLiteral("ART-0001"));
    QCOMPARE(indexes.last(), QStringLiteral("ART-0012"));
}

void TestWfmagDemo::integratorObjectsOnWfmagSchema()
{
    // The integrator's own objects (its upgrade creates them) build on WF-MAG's
    // types, users, groups and category tree.
    QString error;
    // Uses its own demo engine, so the table, views and settings row created here never reach the
    // shared database.
    auto engine = wfmag::openWfmag(QString(), wfmag::Seed::Demo, &error);
    QVERIFY2(engine, qPrintable(error));
    auto session = engine->connect(wfmag::defaultDatabaseName(), QStringLiteral("waproking"));
    // The batches create a settings table keyed by shop id and firm, a view of access rows per
    // user through active groups, and a category view. The category view gives each node the key
    // 'KAT' + id and derives the parent key from the code prefix, with '' for top level. The last
    // batch marks firm 1 as configured for STANDARD.
    const QStringList ddl = {
        lines({"CREATE TABLE [dbo].[OLNK5_tFirmaUstawienia](", "[SHOPID] [varchar](50) NOT NULL,",
               "[ID_FIRMY] [T_ID_TYP] NOT NULL,", "[USTAWIENIA] [ntext] NULL,",
               "CONSTRAINT [PK_OLNK5_tFirmaUstawienia] PRIMARY KEY CLUSTERED ([SHOPID] ASC, [ID_FIRMY] ASC)) ON [PRIMARY]"}),
        lines({"CREATE VIEW [dbo].[SOTE_vDostep]", "AS", "SELECT     u.ID_UZYTKOWNIKA, d.*",
               "FROM         dbo.UZYTKOWNIK u INNER JOIN",
               "                      dbo.UZYTKOWNIKGRUPY ug ON u.ID_UZYTKOWNIKA = ug.ID_UZYTKOWNIKA INNER JOIN",
               "                      dbo.GRUPAUZYTKOWNIKOW gu ON ug.ID_GRUPY = gu.ID_GRUPY INNER JOIN",
               "                      dbo.DOSTEP d ON gu.ID_GRUPY = d.ID_GRUPY", "WHERE     (gu.CZY_AKTYWNA = 1)"}),
        lines(
            {"CREATE VIEW [dbo].[OLNK5_vDrzewoKategorii]", "with encryption", "AS", "\tselect ",
             "\t\tidTree = 'KAT' + cast(ka.id_kategorii_tree  as varchar(15))", "\t\t, idTreeParent = case when ka.poziom > 1",
             "\t\t\tthen 'KAT' + cast((select top 1 id_kategorii_tree from kategoria_artykulu_tree where id_magazynu = ka.id_magazynu and kod_tree = substring(ka.kod_tree, 1, 3 * (ka.poziom - 1))) as varchar(15))",
             "\t\t\telse '' -- top level", "\t\tend", "\t\t, nazwa = cast(ka.nazwa as varchar(150))",
             "\t\t, idObject = ka.id_kategorii_tree", "\t\t, Kind = 'Kategoria'", "\t\t, id_magazynu = ka.id_magazynu",
             "\t\t, ImageIndex = 1", "\t\t, ka.ID_KATEGORII_TREE", "\tfrom dbo.kategoria_artykulu_tree ka"}),
        "insert into dbo.OLNK5_tFirmaUstawienia (ID_FIRMY, SHOPID, USTAWIENIA) values (1, 'STANDARD', N'x')"};
    // Each batch runs alone, and a failure message includes the batch text.
    for (const QString &batch : ddl) {
        const auto o = runNamed(*session, batch);
        QVERIFY2(o.ok(), qPrintable(o.error + QLatin1Char('\n') + batch));
    }

    // One expected count per user id, with and without the rule that the firm must be configured
    // for the shop.
    struct Case {
        int user;
        bool onlyConfigured;
        qint64 count;
    };
    // User 1 reaches two firms, and one of them (firm 1) is configured. User 3 reaches one firm
    // that is not configured. User 4 reaches none.
    const Case cases[] = {{1, false, 2}, {1, true, 1}, {2, true, 1}, {3, true, 0}, {3, false, 1}, {4, false, 0}};
    for (const Case &c : cases) {
        // The user id is an int formatted into the text, while SHOPID is bound. The left join
        // keeps firms without settings, with u.ID_FIRMY null.
        QStringList q = {
            "select [Ile] = count(f.ID_FIRMY) from dbo.firma f",
            "left join dbo.OLNK5_tFirmaUstawienia u on (u.ID_FIRMY = f.ID_FIRMY and u.SHOPID = :SHOPID)",
            "where f.id_firmy > 0 and f.MAG = 1",
            QStringLiteral("and f.id_firmy in (select distinct id_firmy from dbo.SOTE_vDostep where id_uzytkownika = %1)")
                .arg(c.user)};
        // Requiring u.ID_FIRMY to be non-null turns the left join into "configured firms only".
        if (c.onlyConfigured)
            q << QStringLiteral("and u.ID_FIRMY is not null");
        const auto o = runNamed(*session, lines(q), {{QStringLiteral("SHOPID"), textV(QStringLiteral("STANDARD"))}});
        QVERIFY2(o.ok(), qPrintable(o.error));
        // value() instead of [] gives a default Value for an empty result rather than indexing
        // past the end.
        QCOMPARE(asInt(o.rows.value(0).value(0)), c.count);
    }

    const auto tree = runNamed(
        *session,
        lines({"select dk.*", ", linked = null", "from dbo.OLNK5_vDrzewoKategorii dk", "where dk.id_magazynu = :idMagazynu"}),
        {{QStringLiteral("idMagazynu"), intV(1)}});
    QVERIFY2(tree.ok(), qPrintable(tree.error));
    // Collects every node key first, so each non-empty parent key can be checked against the full
    // set. Only nodes with an empty parent count as roots, and warehouse 1 must have six of them.
    QSet<QString> keys;
    for (const auto &r : tree.rows)
        keys << asText(r[0]);
    int roots = 0;
    for (const auto &r : tree.rows) {
        const QString parent = asText(r[1]);
        if (parent.isEmpty())
            ++roots;
        else
            QVERIFY2(keys.contains(parent), qPrintable(parent));
    }
    QCOMPARE(roots, 6);
}

// Loads the demo seed a second time and compares the result with the shared database, so generated
// data must come out identical on every load.
void TestWfmagDemo::demoDataIsTheSameEveryTime()
{
    QString error;
    auto other = wfmag::openWfmag(QString(), wfmag::Seed::Demo, &error);
    QVERIFY2(other, qPrintable(error));
    auto otherSession = other->connect(wfmag::defaultDatabaseName(), QStringLiteral("waproking"));
    // Joins articles with their prices for a fixed set of ids. Ordering by article and price id
    // makes row r of both results describe the same pair.
    const QString sql =
        lines({"select a.ID_ARTYKULU, a.ID_MAGAZYNU, a.INDEKS_KATALOGOWY, a.NAZWA, a.OPIS, a.PRODUCENT, a.STAN, a.KOD_KRESKOWY,",
               "  c.ID_CENY, c.CENA_NETTO, c.CENA_BRUTTO",
               "from dbo.ARTYKUL a join dbo.CENA_ARTYKULU c on (c.ID_ARTYKULU = a.ID_ARTYKULU)",
               "where a.ID_ARTYKULU in (1, 2, 150, 299, 300, 301, 350, 420)", "order by a.ID_ARTYKULU, c.ID_CENY"});
    const auto mine = runNamed(*otherSession, sql);
    const auto theirs = runNamed(db(), sql);
    QVERIFY2(mine.ok() && theirs.ok(), qPrintable(mine.error + theirs.error));
    // At least thirty rows, so most of the listed ids must exist and carry prices; otherwise the
    // comparison would prove little.
    QVERIFY(mine.rows.size() >= 30);
    QCOMPARE(mine.rows.size(), theirs.rows.size());
    // Compares every cell as text, so a difference in any column fails.
    for (int r = 0; r < mine.rows.size(); ++r)
        for (int c = 0; c < mine.rows[r].size(); ++c)
            QCOMPARE(asText(mine.rows[r][c]), asText(theirs.rows[r][c]));
    // Tax numbers are compared too, so contractor data must be just as repeatable.
    const auto nips =
        QStringLiteral("select ID_KONTRAHENTA, NIP from dbo.KONTRAHENT where ID_KONTRAHENTA < 20 order by ID_KONTRAHENTA");
    const auto n1 = runNamed(*otherSession, nips);
    const auto n2 = runNamed(db(), nips);
    QCOMPARE(n1.rows.size(), n2.rows.size());
    for (int r = 0; r < n1.rows.size(); ++r)
        QCOMPARE(asText(n1.rows[r][1]), asText(n2.rows[r][1]));
}

// The empty seed creates no firms above id 0, articles, contractors, users or orders. It still
// installs four VAT codes, three units and the ZO order document type, and it registers the
// database.
void TestWfmagDemo::emptySeedHasOnlyWfmagRows()
{
    QString error;
    auto engine = wfmag::openWfmag(QString(), wfmag::Seed::Empty, &error);
    QVERIFY2(engine, qPrintable(error));
    auto session = engine->connect(wfmag::defaultDatabaseName(), QStringLiteral("waproking"));
    const auto o = runNamed(
        *session,
        lines({"select (select count(*) from dbo.FIRMA where ID_FIRMY > 0),",
               "  (select count(*) from dbo.ARTYKUL), (select count(*) from dbo.KONTRAHENT),",
               "  (select count(*) from dbo.UZYTKOWNIK), (select count(*) from dbo.ZAMOWIENIE),",
               "  (select count(*) from dbo.STAWKA_VAT where KOD_VAT in ('23', '8', '5', '0')),",
               "  (select count(*) from dbo.JEDNOSTKA where SKROT in ('szt.', 'kg', 'opak.')),",
               "  (select count(*) from dbo.TYP_DOKUMENTU_MAGAZYNOWEGO where sygnatura = 'ZO' and rodzaj = 'Zamówienie')"}));
    QVERIFY2(o.ok(), qPrintable(o.error));
    // Holds one expected value per subquery column, in the order the select lists them.
    const QVector<qint64> expected = {0, 0, 0, 0, 0, 4, 3, 1};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(asInt(o.rows[0][i]), expected[i]);
    const auto reg = runNamed(*session, QStringLiteral("select DBNAZWA from [master].[dbo].[WAPRODBREG] where [PRGKOD] = 3"));
    QVERIFY2(reg.ok(), qPrintable(reg.error));
    QCOMPARE(reg.rows.size(), 1);
}

// Uses a real directory so the store outlives the first engine.
void TestWfmagDemo::existingStoreIsReopenedAsItIs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    {
        auto engine = wfmag::openWfmag(dir.path(), wfmag::Seed::Demo, &error);
        QVERIFY2(engine, qPrintable(error));
        auto session = engine->connect(wfmag::defaultDatabaseName(), QStringLiteral("waproking"));
        // Marks contractor 2 with a known UWAGI value, so the reopen below can show the change was
        // kept.
        const auto o = runNamed(*session, QStringLiteral("update dbo.KONTRAHENT set UWAGI = :u where ID_KONTRAHENTA = 2"),
                                {{QStringLiteral("u"), textV(QStringLiteral("zmienione"))}});
        QVERIFY2(o.ok(), qPrintable(o.error));
    }
    // Reopened with another seed: nothing is recreated or reloaded.
    auto engine = wfmag::openWfmag(dir.path(), wfmag::Seed::Empty, &error);
    QVERIFY2(engine, qPrintable(error));
    auto session = engine->connect(wfmag::defaultDatabaseName(), QStringLiteral("waproking"));
    const auto o = runNamed(
        *session,
        QStringLiteral(
            "select UWAGI, (select count(*) from dbo.ARTYKUL where ID_MAGAZYNU = 1 and INDEKS_KATALOGOWY like 'ART-%') from dbo.KONTRAHENT where ID_KONTRAHENTA = 2"));
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(asText(o.rows[0][0]), QStringLiteral("zmienione"));
    QCOMPARE(asInt(o.rows[0][1]), qint64(300));
    const auto reg = runNamed(*session, QStringLiteral("select count(*) from [master].[dbo].[WAPRODBREG]"));
    QVERIFY2(reg.ok(), qPrintable(reg.error));
    QCOMPARE(asInt(reg.rows[0][0]), qint64(1));

    // The procedures are there again.
    QVector<Param> params;
    // Appends a named parameter, which can be marked as output. Output parameters start as typed
    // nulls so their types are known before the call.
    auto p = [&](const char *name, const Value &v, bool out = false) {
        Param x;
        x.name = QString::fromLatin1(name);
        x.value = v;
        x.output = out;
        params << x;
    };
    p("@id_firmy", intV(1));
    p("@rodzaj", intV(2, SqlType::TinyInt));
    p("@id_typu", intV(101));
    p("@id_magazynu", intV(1));
    p("@format_num", nullV(SqlType::VarChar), true);
    p("@okresnumeracji", nullV(SqlType::TinyInt), true);
    p("@parametr1", nullV(SqlType::TinyInt), true);
    p("@parametr2", nullV(SqlType::TinyInt), true);
    // collect gathers everything the call produces. The wanted value is the return item whose
    // output name matches @format_num, ignoring case.
    const auto call = collect(session->callProcedure(QStringLiteral("dbo.JL_PobierzFormatNumeracji_Server"), params));
    QVERIFY2(call.ok(), qPrintable(call.error));
    QString format;
    for (const Item &i : call.items)
        if (i.kind == Item::ReturnValue && i.output.name.compare(QLatin1String("@format_num"), Qt::CaseInsensitive) == 0)
            format = asText(i.output.value);
    // The format read for order type 101 in warehouse 1 of firm 1 must be the seeded ZO format.
    QCOMPARE(format, QStringLiteral("ZO %N/%M/%R"));
}

void TestWfmagDemo::unfinishedStoreIsInstalled()
{
    // A store whose database was created but never filled (the first open
    // stopped half-way) gets WF-MAG's objects at the next open.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    {
        // Engine::open plus createDatabase makes a database with none of WF-MAG's objects. The
        // scope closes that engine before openWfmag runs on the same directory.
        auto bare = wfmag::Engine::open(dir.path(), &error);
        QVERIFY2(bare, qPrintable(error));
        QVERIFY2(bare->createDatabase(wfmag::defaultDatabaseName(), &error), qPrintable(error));
    }
    // openWfmag must notice the empty database and install the objects and demo rows: two firms
    // with MAG = 1 and one registry row.
    auto engine = wfmag::openWfmag(dir.path(), wfmag::Seed::Demo, &error);
    QVERIFY2(engine, qPrintable(error));
    auto session = engine->connect(wfmag::defaultDatabaseName(), QStringLiteral("waproking"));
    const auto o = runNamed(*session, QStringLiteral("select count(*) from dbo.FIRMA where MAG = 1"));
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(asInt(o.rows.value(0).value(0)), qint64(2));
    const auto reg = runNamed(*session, QStringLiteral("select DBNAZWA from [master].[dbo].[WAPRODBREG] where [PRGKOD] = 3"));
    QVERIFY2(reg.ok(), qPrintable(reg.error));
    QCOMPARE(reg.rows.size(), 1);
}

QTEST_GUILESS_MAIN(TestWfmagDemo)
#include "tst_wfmagdemo.moc"
