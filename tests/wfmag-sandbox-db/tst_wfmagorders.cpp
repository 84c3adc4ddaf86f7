// WF-MAG's order procedures in the demo database, called with the integrator's
// own batches (add order, add position, confirm) and directly.

#include "tests/support/WfmagOrderBatches.h"
#include "tests/wfmag-sandbox-db/WfmagTestSupport.h"
#include "tools/wfmag-sandbox/wfmag/WfmagDatabase.h"

#include <QTest>

using namespace wfmagtest;

namespace {

const QString kAddOrder = lines(
    {"declare ", "  @id_firmy    integer", ", @id_magazynu integer", "set @id_magazynu = :id_magazynu",
     "select @id_firmy = id_firmy from dbo.magazyn where id_magazynu = @id_magazynu",
     "exec dbo.RM_DodajZamowienie @id_firmy, :id_kontrahenta, @id_magazynu, :typ, :data, :semafor, :trybrejestracji, :brutto_netto"});

const QString kArticleUnit =
    lines({"select kod_vat = a.vat_sprzedazy", ", jednostka = case", "    when a.id_jednostki_sprz is null",
           "    then (select skrot from dbo.jednostka where id_jednostki = a.id_jednostki)",
           "    else (select skrot from dbo.jednostka where id_jednostki = a.id_jednostki_sprz)", "    end",
           ", przelicznik = case", "    when a.id_jednostki_sprz is null",
           "    then (select przelicznik from dbo.jednostka where id_jednostki = a.id_jednostki)",
           "    else (select przelicznik from dbo.jednostka where id_jednostki = a.id_jednostki_sprz)", "    end",
           "from dbo.artykul a where a.id_artykulu = :idArt"});

const QString kAddOrderItem =
    lines({"EXEC dbo. RM_DodajPozycjeZamowienia", " :id_poz_zamowienia,:id_zamowienia,:id_artykulu,:kod_vat",
           ",:zamowiono,:zrealizowano,:zarezerwowano,:do_rezerwacji", ",:cena_netto,:cena_brutto",
           ",:cena_netto_wal,:cena_brutto_wal,:przelicznik", ",:jednostka,:narzut,:opis,:znak_narzutu", ",:trybrejestracji",
           ",:id_dostawy_rez"});

const QString kConfirmOrder = wfmagConfirmOrderLines().join(QLatin1Char('\n'));

const QString kStatus =
    lines({"select", "\tcase", "\t\twhen isnull(z.STATUS_ZAM, '') = 'Y' then :statusY",
           "\t\twhen isnull(z.STATUS_ZAM, '') = 'A' then :statusA", "\t\telse", "\t\t\tcase",
           "\t\t\t\twhen z.STAN_REALIZ = 'C' then :statusC", "\t\t\t\twhen z.STAN_REALIZ = 'Z' then :statusZ", "\t\t\t\telse -1",
           "\t\t\tend", "\tend as StatusWSote", "from dbo.ZAMOWIENIE z", "where z.TYP = 1 and z.ID_ZAMOWIENIA = :IdZamowienia"});

} // namespace

// Test slots that run in declaration order after initTestCase and share one session to the demo
// database, so what one test writes stays for the next. Numbering counters in particular carry
// over, and the expected order numbers depend on that.
class TestWfmagOrders : public QObject
{
    Q_OBJECT

private slots:
    // Opens the demo engine and the session that every other slot uses through db(); if it fails,
    // QtTest skips the remaining slots.
    void initTestCase();

    void orderFromShopBatches();
    // Supplies rows that numberFollowsFormat runs in the listed order; later rows expect the
    // counters left by earlier ones.
    void numberFollowsFormat_data();
    void numberFollowsFormat();
    void rolledBackOrderLeavesNothing();
    void procedureErrors_data();
    void procedureErrors();
    void confirmedOrderIsFinal();
    void realisedDemoOrderMapsToStatus();

private:
    // Dereferences m_session unchecked, so it is only valid once initTestCase has set it.
    wfmag::Session &db() { return *m_session; }

    // Returns the new order id, or 0 if the batch fails or yields no row; callers check for a
    // value above zero.
    qint64 addOrder(int warehouse, int contractor, const QDate &date, QString *error = nullptr);
    // Looks up the article's VAT code and unit first, then adds one new position with that unit's
    // conversion factor.
    Outcome addItem(qint64 orderId, qint64 articleId, double qty, double net, double gross);
    // An empty number asks the procedure to assign one from the counter; an invalid completion
    // date is sent as null.
    Outcome confirm(qint64 orderId, const QString &remarks, const QDate &completion, const QString &number = QString());
    // Returns -1 when no article has that index in that warehouse; the same index can exist in
    // several warehouses.
    qint64 articleId(const QString &index, int warehouse);
    // Reads the article's reserved quantity, or -1 if the query fails or finds no article.
    double reserved(qint64 articleId);
    // The column list is pasted into the SQL text as given, so values come back in the caller's
    // column order; the vector is empty when no order matches.
    QVector<Value> orderRow(qint64 orderId, const QString &columns);

    // Declared before m_session, so the session is destroyed first and never outlives its engine.
    std::unique_ptr<wfmag::Engine> m_engine;
    std::unique_ptr<wfmag::Session> m_session;
};

void TestWfmagOrders::initTestCase()
{
    QString error;
    // Opens an engine seeded with the demo data; on failure it returns null and fills error for
    // the message below.
    m_engine = wfmag::openWfmag(QString(), wfmag::Seed::Demo, &error);
    QVERIFY2(m_engine, qPrintable(error));
    m_session = m_engine->connect(wfmag::defaultDatabaseName(), QStringLiteral("waproking"));
    QVERIFY(m_session);
}

qint64 TestWfmagOrders::addOrder(int warehouse, int contractor, const QDate &date, QString *error)
{
    // Binds the named parameters of kAddOrder; the date goes through toWfmagDate as an integer,
    // and 'Netto' is one of the two pricing modes the procedure accepts.
    const auto o = runNamed(db(), kAddOrder,
                            {{QStringLiteral("id_magazynu"), intV(warehouse)},
                             {QStringLiteral("id_kontrahenta"), intV(contractor)},
                             {QStringLiteral("typ"), intV(2)},
                             {QStringLiteral("data"), intV(wfmag::toWfmagDate(date))},
                             {QStringLiteral("semafor"), intV(2)},
                             {QStringLiteral("trybrejestracji"), intV(0)},
                             {QStringLiteral("brutto_netto"), textV(QStringLiteral("Netto"))}});
    // The error text is copied even on success, when it may be empty.
    if (error)
        *error = o.error;
    if (!o.ok() || o.rows.isEmpty())
        return 0;
    // The procedure's first result cell is taken as the new order id.
    return asInt(o.rows[0][0]);
}

Outcome TestWfmagOrders::addItem(qint64 orderId, qint64 article, double qty, double net, double gross)
{
    // The unit query returns kod_vat, jednostka and przelicznik in that order, and the binds below
    // read them by index 0, 1 and 2. If the lookup fails or finds no row, its outcome is returned
    // as it is and no position is added.
    const auto unit = runNamed(db(), kArticleUnit, {{QStringLiteral("idArt"), intV(article)}});
    if (!unit.ok() || unit.rows.isEmpty())
        return unit;
    // id_poz_zamowienia 0 asks for a new position, and do_rezerwacji equal to qty asks for the
    // whole quantity to be reserved. The reservation is counted in base units through przelicznik:
    // three packs with a factor of 10 reserve 30. Prices in the foreign currency are left at 0.
    return runNamed(db(), kAddOrderItem,
                    {{QStringLiteral("id_poz_zamowienia"), intV(0)},
                     {QStringLiteral("id_zamowienia"), intV(orderId)},
                     {QStringLiteral("id_artykulu"), intV(article)},
                     {QStringLiteral("kod_vat"), textV(asText(unit.rows[0][0]))},
                     {QStringLiteral("zamowiono"), floatV(qty)},
                     {QStringLiteral("zrealizowano"), floatV(0)},
                     {QStringLiteral("zarezerwowano"), floatV(0)},
                     {QStringLiteral("do_rezerwacji"), floatV(qty)},
                     {QStringLiteral("cena_netto"), floatV(net)},
                     {QStringLiteral("cena_brutto"), floatV(gross)},
                     {QStringLiteral("cena_netto_wal"), floatV(0)},
                     {QStringLiteral("cena_brutto_wal"), floatV(0)},
                     {QStringLiteral("przelicznik"), floatV(asDouble(unit.rows[0][2]))},
                     {QStringLiteral("jednostka"), textV(asText(unit.rows[0][1]))},
                     {QStringLiteral("narzut"), floatV(0)},
                     {QStringLiteral("opis"), textV(QString())},
                     {QStringLiteral("znak_narzutu"), intV(0, SqlType::SmallInt)},
                     {QStringLiteral("trybrejestracji"), intV(0)},
                     {QStringLiteral("id_dostawy_rez"), intV(0)}});
}

// Binds the parameters of the shared confirmation batch. An empty number becomes "<auto>" padded
// with 14 spaces, 20 characters in all, so the counter assigns the number. A given number is
// stored as it is and leaves the counter unchanged.
Outcome TestWfmagOrders::confirm(qint64 orderId, const QString &remarks, const QDate &completion, const QString &number)
{
    return runNamed(
        db(), kConfirmOrder,
        {{QStringLiteral("id_zamowienia"), intV(orderId)},
         {QStringLiteral("autonumer"), intV(0)},
         {QStringLiteral("numer"), textV(number.isEmpty() ? QStringLiteral("<auto>") + QString(14, QLatin1Char(' ')) : number)},
         {QStringLiteral("data_realizacji"), completion.isValid() ? intV(wfmag::toWfmagDate(completion)) : nullV()},
         {QStringLiteral("zaliczka"), floatV(0)},
         {QStringLiteral("priorytet_zamowienia"), intV(1, SqlType::SmallInt)},
         {QStringLiteral("TRYBREZ"), intV(1, SqlType::SmallInt)},
         {QStringLiteral("NR_ZAMOWIENIA_KLIENTA"), textV(QString())},
         {QStringLiteral("id_pracownika"), intV(0)},
         {QStringLiteral("dok_wal"), intV(0)},
         {QStringLiteral("przelicznik_wal"), floatV(1.0)},
         {QStringLiteral("data_kurs_wal"), nullV()},
         {QStringLiteral("sym_wal"), textV(QStringLiteral("  "))},
         {QStringLiteral("tryb_rejestracji"), intV(0)},
         {QStringLiteral("flaga_stanu"), intV(1)},
         {QStringLiteral("typ"), intV(1)},
         {QStringLiteral("rabat_narzut"), floatV(0)},
         {QStringLiteral("znak_rabatu"), intV(0)},
         {QStringLiteral("UWAGI"), textV(remarks)}});
}

// Finds an article id by catalogue index within one warehouse.
qint64 TestWfmagOrders::articleId(const QString &index, int warehouse)
{
    const auto o = runNamed(
        db(), QStringLiteral("select id_artykulu from dbo.artykul where Indeks_katalogowy = :IndeksKat and id_magazynu = :idMag"),
        {{QStringLiteral("IndeksKat"), textV(index)}, {QStringLiteral("idMag"), intV(warehouse)}});
    return o.ok() && !o.rows.isEmpty() ? asInt(o.rows[0][0]) : -1;
}

double TestWfmagOrders::reserved(qint64 article)
{
    const auto o = runNamed(db(), QStringLiteral("select ZAREZERWOWANO from dbo.ARTYKUL where ID_ARTYKULU = :a"),
                            {{QStringLiteral("a"), intV(article)}});
    return o.ok() && !o.rows.isEmpty() ? asDouble(o.rows[0][0]) : -1;
}

QVector<Value> TestWfmagOrders::orderRow(qint64 orderId, const QString &columns)
{
    // Uses arg() to put the columns into the select before the id is bound as :z.
    const auto o = runNamed(db(), QStringLiteral("select %1 from dbo.ZAMOWIENIE where ID_ZAMOWIENIA = :z").arg(columns),
                            {{QStringLiteral("z"), intV(orderId)}});
    return o.ok() && !o.rows.isEmpty() ? o.rows[0] : QVector<Value>{};
}

// Follows one shop order through every step. It creates the order and checks it is still open,
// adds three positions and checks the reservations, then confirms and checks number, totals and
// flags. A second order then checks the next number, and the status query is run on the first.
void TestWfmagOrders::orderFromShopBatches()
{
    // A shop order: two goods and the delivery cost, then confirmation.
    const QDate date(2026, 12, 12);
    QString error;
    const qint64 orderId = addOrder(wfmag::demo::kShopWarehouseId, wfmag::demo::kDefaultContractorId, date, &error);
    QVERIFY2(orderId > 0, qPrintable(error));
    // Before confirmation the order has its date and the SEMAFOR bound by addOrder (2),
    // FLAGA_STANU 0 and no NUMER.
    auto before = orderRow(orderId, QStringLiteral("DATA, FLAGA_STANU, NUMER, ID_KONTRAHENTA, SEMAFOR"));
    QCOMPARE(before.size(), 5);
    QCOMPARE(asInt(before[0]), qint64(wfmag::toWfmagDate(date)));
    QCOMPARE(asInt(before[1]), qint64(0));
    QVERIFY(before[2].isNull);
    QCOMPARE(asInt(before[4]), qint64(2));

    const qint64 drill = articleId(QStringLiteral("ART-0002"), 1);
    const qint64 screws = articleId(QStringLiteral("ART-0265"), 1); // sold in packs of 10
    const qint64 transport = articleId(QString::fromLatin1(wfmag::demo::transportIndex()), 1);
    QVERIFY(drill > 0 && screws > 0 && transport > 0);
    // Reservations are read first because the seed and earlier tests may already hold some, so
    // only the increase is compared.
    const double drillReserved = reserved(drill);
    const double screwsReserved = reserved(screws);

    auto o = addItem(orderId, drill, 2, 199.99, 245.99);
    QVERIFY2(o.ok(), qPrintable(o.error));
    o = addItem(orderId, screws, 3, 4.5, 5.54);
    QVERIFY2(o.ok(), qPrintable(o.error));
    o = addItem(orderId, transport, 1, 13.0, 15.99);
    QVERIFY2(o.ok(), qPrintable(o.error));

    QCOMPARE(reserved(drill), drillReserved + 2);
    // The drill adds its 2 ordered units. The screws are ordered in their sales unit, so 3 packs
    // times a factor of 10 add 30.
    QCOMPARE(reserved(screws), screwsReserved + 30); // three packs of ten pieces

    // Ordered by LP, so row 0 is the drill, row 1 the screws and row 2 the transport, the order in
    // which they were added; LP starts at 1.
    const auto positions =
        runNamed(db(),
                 QStringLiteral("select LP, ID_ARTYKULU, ZAMOWIONO, CENA_NETTO, CENA_BRUTTO, JEDNOSTKA, KOD_VAT,"
                                " ZAREZERWOWANO from dbo.POZYCJA_ZAMOWIENIA where ID_ZAMOWIENIA = :z order by LP"),
                 {{QStringLiteral("z"), intV(orderId)}});
    QVERIFY2(positions.ok(), qPrintable(positions.error));
    QCOMPARE(positions.rows.size(), 3);
    QCOMPARE(asInt(positions.rows[0][0]), qint64(1));
    QCOMPARE(asInt(positions.rows[0][1]), drill);
    QCOMPARE(asDouble(positions.rows[0][2]), 2.0);
    QCOMPARE(asDouble(positions.rows[0][3]), 199.99);
    QCOMPARE(asDouble(positions.rows[0][4]), 245.99);
    // The screws' unit comes from the article's sales unit rather than its base unit, through the
    // case in kArticleUnit.
    QCOMPARE(asText(positions.rows[1][5]).trimmed(), QStringLiteral("opak."));
    QCOMPARE(asText(positions.rows[2][6]).trimmed(), QStringLiteral("23"));
    QCOMPARE(asDouble(positions.rows[2][7]), 0.0); // a service reserves nothing

    // CRLF and non-ASCII letters check that UWAGI stores the remarks text unchanged.
    const QString remarks = QString::fromUtf8("Zamówienie ze sklepu nr 1042\r\nKupujący: Zażółć Gęślą, ul. Jaźń 5, 00-950 Łódź");
    o = confirm(orderId, remarks, date.addDays(3));
    QVERIFY2(o.ok(), qPrintable(o.error));
    // The confirmation batch must not leave a transaction open in the session.
    QCOMPARE(db().transactionCount(), 0);

    const auto after = orderRow(
        orderId, QStringLiteral("NUMER, UWAGI, DATA_REALIZACJI, FLAGA_STANU, TYP, WARTOSC_NETTO, WARTOSC_BRUTTO, SEMAFOR"));
    QCOMPARE(after.size(), 8);
    // This is the first order confirmed in December 2026 for this firm, so the monthly counter
    // gives number 1.
    QCOMPARE(asText(after[0]), QStringLiteral("ZO 1/12/2026"));
    QCOMPARE(asText(after[1]), remarks);
    QCOMPARE(asInt(after[2]), qint64(wfmag::toWfmagDate(date.addDays(3))));
    QCOMPARE(asInt(after[3]), qint64(1));
    QCOMPARE(asInt(after[4]), qint64(1));
    // QCOMPARE on doubles is fuzzy. The net total is 2×199.99 + 3×4.5 + 1×13.0 = 399.98 + 13.5 +
    // 13.0 = 426.48, so the screws count at their pack price.
    QCOMPARE(asDouble(after[5]), 399.98 + 13.5 + 13.0);
    // The gross total is 2×245.99 + 3×5.54 + 15.99 = 491.98 + 16.62 + 15.99 = 524.59.
    QCOMPARE(asDouble(after[6]), 491.98 + 16.62 + 15.99);
    // Confirmation moves SEMAFOR from the 2 bound at creation to 0.
    QCOMPARE(asInt(after[7]), qint64(0));

    // The next order of the month takes the next number; the status query sees
    // a confirmed, not yet realised order.
    const qint64 second = addOrder(1, 2, date.addDays(1));
    QVERIFY(second > 0);
    QVERIFY(addItem(second, drill, 1, 199.99, 245.99).ok());
    o = confirm(second, QString(), QDate());
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(asText(orderRow(second, QStringLiteral("NUMER")).value(0)), QStringLiteral("ZO 2/12/2026"));
    QVERIFY(orderRow(second, QStringLiteral("DATA_REALIZACJI")).value(0).isNull);

    // The four markers are distinct, so the result shows which branch of kStatus matched. -1 means
    // neither STATUS_ZAM 'Y'/'A' nor STAN_REALIZ 'C'/'Z' applies to this confirmed order.
    const auto status = runNamed(db(), kStatus,
                                 {{QStringLiteral("statusY"), intV(11)},
                                  {QStringLiteral("statusA"), intV(12)},
                                  {QStringLiteral("statusC"), intV(13)},
                                  {QStringLiteral("statusZ"), intV(14)},
                                  {QStringLiteral("IdZamowienia"), intV(orderId)}});
    QVERIFY2(status.ok(), qPrintable(status.error));
    QCOMPARE(status.rows.size(), 1);
    QCOMPARE(asInt(status.rows[0][0]), qint64(-1));
}

// Rows run in order on the same database. The hand-numbered second row must not advance the
// counter, so the third row expects number 2. The new month restarts at 1, and warehouse 2 keeps
// its own yearly series. Warehouse 3 gets a four-digit number with a two-digit year, and its
// December row still expects 0002 because that series is yearly.
void TestWfmagOrders::numberFollowsFormat_data()
{
    QTest::addColumn<int>("warehouse");
    QTest::addColumn<int>("contractor");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("given"); // empty: "<auto>"
    QTest::addColumn<QString>("number");
    QTest::newRow("firm 1, monthly") << 1 << 5 << QDate(2027, 3, 9) << "ART-0010" << QString() << "ZO 1/03/2027";
    QTest::newRow("number given by hand, counter untouched")
        << 1 << 5 << QDate(2027, 3, 10) << "ART-0010" << QString::fromUtf8("ZO RĘCZNE/7") << QString::fromUtf8("ZO RĘCZNE/7");
    QTest::newRow("firm 1, monthly, next") << 1 << 6 << QDate(2027, 3, 31) << "ART-0011" << QString() << "ZO 2/03/2027";
    QTest::newRow("firm 1, new month") << 1 << 6 << QDate(2027, 4, 1) << "ART-0011" << QString() << "ZO 1/04/2027";
    QTest::newRow("warehouse 2, own yearly counter") << 2 << 5 << QDate(2027, 3, 9) << "ART-0010" << QString() << "ZO/POZ 1/2027";
    QTest::newRow("firm 2, four digits") << 3 << 17 << QDate(2027, 3, 9) << "ART-0201" << QString() << "ZO 0001/27";
    QTest::newRow("firm 2, next") << 3 << 18 << QDate(2027, 12, 31) << "ART-0202" << QString() << "ZO 0002/27";
}

// Creates an order, adds one position and confirms it, optionally with a number given by hand,
// then compares the stored NUMER with the expected text.
void TestWfmagOrders::numberFollowsFormat()
{
    QFETCH(int, warehouse);
    QFETCH(int, contractor);
    QFETCH(QDate, date);
    QFETCH(QString, index);
    QFETCH(QString, given);
    QFETCH(QString, number);
    QString error;
    const qint64 orderId = addOrder(warehouse, contractor, date, &error);
    QVERIFY2(orderId > 0, qPrintable(error));
    // The prices and quantity are fixed because only the number is checked; the article is looked
    // up in the row's own warehouse.
    const auto item = addItem(orderId, articleId(index, warehouse), 1, 10, 12.3);
    QVERIFY2(item.ok(), qPrintable(item.error));
    // The order date doubles as the completion date; an empty given number lets confirm send
    // "<auto>".
    const auto o = confirm(orderId, QStringLiteral("x"), date, given);
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(asText(orderRow(orderId, QStringLiteral("NUMER")).value(0)), number);
}

// Runs the full add–position–confirm sequence inside an outer transaction and rolls it back. The
// order, its positions, the reservation and the numbering counters must all return to their
// earlier state.
void TestWfmagOrders::rolledBackOrderLeavesNothing()
{
    const qint64 drill = articleId(QStringLiteral("ART-0020"), 1);
    const double reservedBefore = reserved(drill);
    // The count of counters and the sum of OSTATNI_NUMER are a snapshot that shows whether the
    // confirmation's number draw survives the rollback.
    const auto counters = runNamed(db(), QStringLiteral("select count(*), sum(OSTATNI_NUMER) from dbo.LICZNIK_NUMERACJI"));
    QVERIFY2(counters.ok(), qPrintable(counters.error));

    QVERIFY(runNamed(db(), QStringLiteral("begin tran")).ok());
    QString error;
    const qint64 orderId = addOrder(1, 1, QDate(2027, 6, 1), &error);
    QVERIFY2(orderId > 0, qPrintable(error));
    QVERIFY(addItem(orderId, drill, 4, 100, 123).ok());
    QVERIFY(confirm(orderId, QStringLiteral("wycofane"), QDate()).ok());
    // Just before the rollback the reservation is raised and exactly one transaction, the outer
    // one, is open, so the procedures leave no nesting of their own.
    QCOMPARE(reserved(drill), reservedBefore + 4);
    QCOMPARE(db().transactionCount(), 1);
    QVERIFY(runNamed(db(), QStringLiteral("rollback tran")).ok());

    QCOMPARE(orderRow(orderId, QStringLiteral("ID_ZAMOWIENIA")).size(), 0);
    const auto positions = runNamed(db(), QStringLiteral("select count(*) from dbo.POZYCJA_ZAMOWIENIA where ID_ZAMOWIENIA = :z"),
                                    {{QStringLiteral("z"), intV(orderId)}});
    // value() returns a default Value when there are no rows, so this comparison is made without
    // indexing past the end.
    QCOMPARE(asInt(positions.rows.value(0).value(0)), qint64(0));
    QCOMPARE(reserved(drill), reservedBefore);
    const auto countersAfter = runNamed(db(), QStringLiteral("select count(*), sum(OSTATNI_NUMER) from dbo.LICZNIK_NUMERACJI"));
    // An unchanged count and sum show that the counter used by the confirmation was rolled back
    // with it.
    QCOMPARE(asInt(countersAfter.rows[0][0]), asInt(counters.rows[0][0]));
    QCOMPARE(asInt(countersAfter.rows[0][1]), asInt(counters.rows[0][1]));
}

// Each row gives a raw procedure call and the severity-16 message it must raise. Positional
// arguments follow the order of the named batches: eight for RM_DodajZamowienie, nineteen for
// RM_DodajPozycjeZamowienia and twenty-eight for RM_ZatwierdzZamowienie.
void TestWfmagOrders::procedureErrors_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("message");
    // %ORDER% is an open order of warehouse 1, %ART1% an article of warehouse 1,
    // %ART2% one of warehouse 2.
    QTest::newRow("order for unknown contractor") << "exec dbo.RM_DodajZamowienie 1, 9999, 1, 2, 82000, 1, 0, 'Netto'"
                                                  << "Kontrahent o identyfikatorze 9999 nie istnieje.";
    QTest::newRow("order for another firm's contractor") << "exec dbo.RM_DodajZamowienie 1, 17, 1, 2, 82000, 1, 0, 'Netto'"
                                                         << QString::fromUtf8("Kontrahent 17 nie należy do firmy 1.");
    QTest::newRow("order in unknown warehouse") << "exec dbo.RM_DodajZamowienie 1, 1, 77, 2, 82000, 1, 0, 'Netto'"
                                                << "Magazyn o identyfikatorze 77 nie istnieje.";
    QTest::newRow("position of a missing order")
        << "exec dbo.RM_DodajPozycjeZamowienia 0, 999999, %ART1%, '23', 1, 0, 0, 1, 10, 12.3, 0, 0, 1, 'szt.', 0, '', 0, 0, 0"
        << QString::fromUtf8("Zamówienie o identyfikatorze 999999 nie istnieje.");
    QTest::newRow("missing article")
        << "exec dbo.RM_DodajPozycjeZamowienia 0, %ORDER%, 987654, '23', 1, 0, 0, 1, 10, 12.3, 0, 0, 1, 'szt.', 0, '', 0, 0, 0"
        << QString::fromUtf8("Artykuł o identyfikatorze 987654 nie istnieje.");
    QTest::newRow("article of another warehouse")
        << "exec dbo.RM_DodajPozycjeZamowienia 0, %ORDER%, %ART2%, '23', 1, 0, 0, 1, 10, 12.3, 0, 0, 1, 'szt.', 0, '', 0, 0, 0"
        << QString::fromUtf8("Artykuł ART-0005 nie należy do magazynu zamówienia.");
    QTest::newRow("zero quantity")
        << "exec dbo.RM_DodajPozycjeZamowienia 0, %ORDER%, %ART1%, '23', 0, 0, 0, 0, 10, 12.3, 0, 0, 1, 'szt.', 0, '', 0, 0, 0"
        << QString::fromUtf8("Ilość zamówiona musi być większa od zera.");
    // With every argument null, the warehouse check is the one expected to report.
    QTest::newRow("order without arguments") << "exec dbo.RM_DodajZamowienie null, null, null, null, null, null, null, null"
                                             << "Nie podano magazynu zamówienia.";
    QTest::newRow("order neither net nor gross")
        << "exec dbo.RM_DodajZamowienie 1, 1, 1, 2, 82000, 1, 0, 'Hurt'"
        << "Niepoprawny sposób liczenia zamówienia: 'Hurt' (oczekiwano 'Netto' lub 'Brutto').";
    QTest::newRow("order without date") << "exec dbo.RM_DodajZamowienie 1, 1, 1, 2, null, 1, 0, 'Netto'"
                                        << "Nie podano daty zamówienia.";
    // Nineteen nulls match the nineteen parameters of kAddOrderItem.
    QTest::newRow("position without arguments")
        << "exec dbo.RM_DodajPozycjeZamowienia " + QStringList(19, QStringLiteral("null")).join(QStringLiteral(", "))
        << "Nie podano zamówienia.";
    // A non-zero position id is rejected, since the procedure only adds positions with id 0.
    QTest::newRow("position that exists already")
        << "exec dbo.RM_DodajPozycjeZamowienia 5, %ORDER%, %ART1%, '23', 1, 0, 0, 1, 10, 12.3, 0, 0, 1, 'szt.', 0, '', 0, 0, 0"
        << "Pozycja 5 już istnieje; ta procedura dodaje tylko nowe pozycje (identyfikator 0).";
    QTest::newRow("negative price")
        << "exec dbo.RM_DodajPozycjeZamowienia 0, %ORDER%, %ART1%, '23', 1, 0, 0, 1, -10, 12.3, 0, 0, 1, 'szt.', 0, '', 0, 0, 0"
        << "Cena pozycji nie może być ujemna.";
    QTest::newRow("confirmation without arguments")
        << "exec dbo.RM_ZatwierdzZamowienie " + QStringList(28, QStringLiteral("null")).join(QStringLiteral(", "))
        << "Nie podano zamówienia.";
    // 999999 plus 27 nulls makes the same 28 arguments as the all-null call above.
    QTest::newRow("confirmation of a missing order")
        << "exec dbo.RM_ZatwierdzZamowienie 999999" + QString(QStringLiteral(", null")).repeated(27)
        << "Zamówienie o identyfikatorze 999999 nie istnieje.";
    // An existing order with every other argument null is expected to report the ZO document type
    // for firm 1.
    QTest::newRow("confirmation without the order document type")
        << "exec dbo.RM_ZatwierdzZamowienie %ORDER%" + QString(QStringLiteral(", null")).repeated(27)
        << "Brak typu dokumentu zamówienia (ZO) w firmie 1.";
    QTest::newRow("unknown VAT code")
        << "exec dbo.RM_DodajPozycjeZamowienia 0, %ORDER%, %ART1%, 'X9', 1, 0, 0, 1, 10, 12.3, 0, 0, 1, 'szt.', 0, '', 0, 0, 0"
        << QString::fromUtf8("Nieznany kod stawki VAT: 'X9'.");
}

// Each row creates a fresh open order in warehouse 1 to stand in for %ORDER%. %ART1% and %ART2%
// are the article ART-0005 in warehouses 1 and 2, which is why one message names ART-0005.
void TestWfmagOrders::procedureErrors()
{
    QFETCH(QString, call);
    QFETCH(QString, message);
    QString error;
    const qint64 orderId = addOrder(1, 1, QDate(2027, 8, 1), &error);
    QVERIFY2(orderId > 0, qPrintable(error));
    const qint64 art1 = articleId(QStringLiteral("ART-0005"), 1);
    const double reservedBefore = reserved(art1);
    call.replace(QLatin1String("%ORDER%"), QString::number(orderId))
        .replace(QLatin1String("%ART1%"), QString::number(art1))
        .replace(QLatin1String("%ART2%"), QString::number(articleId(QStringLiteral("ART-0005"), 2)));
    // Counts are taken after the fresh order is created, so the comparison below measures only the
    // failing call.
    const auto counts = runNamed(
        db(), QStringLiteral("select (select count(*) from dbo.ZAMOWIENIE), (select count(*) from dbo.POZYCJA_ZAMOWIENIA)"));

    // Runs the raw call and checks every severity-16 message against the expected text. At least
    // one such message must be present, or the call is printed as the failure.
    const auto o = collect(db().execute(call));
    bool raised = false;
    for (const Item &i : o.items) {
        if (i.kind == Item::Message && i.severity == 16) {
            QCOMPARE(i.text, message);
            raised = true;
        }
    }
    QVERIFY2(raised, qPrintable(call));

    // Nothing was written.
    const auto after = runNamed(
        db(), QStringLiteral("select (select count(*) from dbo.ZAMOWIENIE), (select count(*) from dbo.POZYCJA_ZAMOWIENIA)"));
    QCOMPARE(asInt(after.rows[0][0]), asInt(counts.rows[0][0]));
    QCOMPARE(asInt(after.rows[0][1]), asInt(counts.rows[0][1]));
    QCOMPARE(reserved(art1), reservedBefore);
    QCOMPARE(db().transactionCount(), 0);
}

// A confirmed order cannot be confirmed again or take new positions, and each error names its
// number. The stored number and remarks keep the first confirmation's values. A second order given
// that number by hand is refused and stays open without a number.
void TestWfmagOrders::confirmedOrderIsFinal()
{
    const qint64 orderId = addOrder(1, 4, QDate(2027, 9, 1));
    QVERIFY(orderId > 0);
    QVERIFY(addItem(orderId, articleId(QStringLiteral("ART-0007"), 1), 1, 50, 61.5).ok());
    auto o = confirm(orderId, QStringLiteral("pierwsze"), QDate());
    QVERIFY2(o.ok(), qPrintable(o.error));
    const QString number = asText(orderRow(orderId, QStringLiteral("NUMER")).value(0));

    o = confirm(orderId, QStringLiteral("drugie"), QDate());
    // The second confirmation must fail with this exact text, and the remarks check below shows
    // "drugie" was not stored.
    QCOMPARE(o.error, QString::fromUtf8("Zamówienie %1 jest już zatwierdzone.").arg(number));
    o = addItem(orderId, articleId(QStringLiteral("ART-0007"), 1), 1, 50, 61.5);
    QCOMPARE(o.error, QString::fromUtf8("Zamówienie %1 jest już zatwierdzone; nie można dodać do niego pozycji.").arg(number));
    const auto row = orderRow(orderId, QStringLiteral("NUMER, UWAGI"));
    QCOMPARE(asText(row.value(0)), number);
    QCOMPARE(asText(row.value(1)), QStringLiteral("pierwsze"));

    // Another order cannot take the same number; it stays unconfirmed.
    const qint64 other = addOrder(1, 4, QDate(2027, 9, 2));
    QVERIFY(other > 0);
    // Passing the first order's number by hand must be refused as already used in this firm.
    o = confirm(other, QStringLiteral("kopia"), QDate(), number);
    QCOMPARE(o.error, QString::fromUtf8("Numer zamówienia '%1' jest już użyty w tej firmie.").arg(number));
    const auto otherRow = orderRow(other, QStringLiteral("FLAGA_STANU, NUMER"));
    QCOMPARE(asInt(otherRow.value(0)), qint64(0));
    QVERIFY(otherRow.value(1).isNull);
    // None of the failed calls leaves a transaction open.
    QCOMPARE(db().transactionCount(), 0);
}

// The seeded order 'ZO 1/11/2026' is expected to give the statusZ marker (14), so its STATUS_ZAM
// is neither 'Y' nor 'A' and its STAN_REALIZ is 'Z'.
void TestWfmagOrders::realisedDemoOrderMapsToStatus()
{
    // The demo's realised order maps to the 'Z' status; its documents hang under it.
    const auto o = runNamed(db(), QStringLiteral("select ID_ZAMOWIENIA from dbo.ZAMOWIENIE where NUMER = 'ZO 1/11/2026'"));
    QVERIFY2(o.ok(), qPrintable(o.error));
    QCOMPARE(o.rows.size(), 1);
    const qint64 orderId = asInt(o.rows[0][0]);
    const auto status = runNamed(db(), kStatus,
                                 {{QStringLiteral("statusY"), intV(11)},
                                  {QStringLiteral("statusA"), intV(12)},
                                  {QStringLiteral("statusC"), intV(13)},
                                  {QStringLiteral("statusZ"), intV(14)},
                                  {QStringLiteral("IdZamowienia"), intV(orderId)}});
    QVERIFY2(status.ok(), qPrintable(status.error));
    QCOMPARE(asInt(status.rows.value(0).value(0)), qint64(14));

    // The order page's document tree: the order, the sales invoice made from it
    // and the invoice's goods issue.
    QString tree = lines({"select ",
                          "\tID = 'ZAM_' + cast(ID_ZAMOWIENIA as varchar(25))",
                          ", PARENT_ID = null",
                          ", NUMER",
                          ", WARTOSC_BRUTTO",
                          ", SYM_WAL = case when isnull(SYM_WAL, '') = '' then 'PLN' else SYM_WAL end",
                          ", STAN_REALIZ ",
                          ", DATA = CAST(DATA - 36163 as DateTime)",
                          ", CoTo = 'Zamówienie'",
                          "from dbo.ZAMOWIENIE ",
                          "where TYP = 1 and ID_ZAMOWIENIA in (%zamIds%)",
                          "union all",
                          "select distinct",
                          "\tID = 'DH_' + cast(dh.ID_DOKUMENTU_HANDLOWEGO as varchar(25))",
                          ", PARENT_ID = 'ZAM_' + cast(tpz.ID_ZAMOWIENIA as varchar(25))",
                          ", dh.NUMER",
                          ", dh.WARTOSC_BRUTTO",
                          ", SYM_WAL = case when isnull(dh.SYM_WAL, '') = '' then 'PLN' else dh.SYM_WAL end",
                          ", STAN_REALIZ = ''",
                          ", DATA = CAST(dh.DATA_WYSTAWIENIA - 36163 as DateTime)",
                          ", CoTo = 'Dokument handlowy'",
                          "from dbo.DOKUMENT_HANDLOWY dh, dbo.DOKUMENT_MAGAZYNOWY dm",
                          ", dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO pdm, dbo.TABELA_POWIAZAN_ZAMOWIEN tpz",
                          "where",
                          "\t\t\ttpz.ID_POZ_DOK_MAG = pdm.ID_POZ_DOK_MAG",
                          "\tand pdm.ID_DOK_MAGAZYNOWEGO = dm.ID_DOK_MAGAZYNOWEGO",
                          "\tand dm.ID_DOKUMENTU_HANDLOWEGO = dh.ID_DOKUMENTU_HANDLOWEGO",
                          "\tand dh.TYP_DOKUMENTU = 's'",
                          "\tand tpz.ID_ZAMOWIENIA in (%zamIds%)",
                          "union all",
                          "select distinct",
                          "\tID = 'DM_' + cast(dm.ID_DOK_MAGAZYNOWEGO as varchar(25))",
                          ", PARENT_ID = 'DH_' + cast(dm.ID_DOKUMENTU_HANDLOWEGO as varchar(25))",
                          ", dm.NUMER",
                          ", dm.WARTOSC_BRUTTO",
                          ", SYM_WAL = 'PLN'",
                          ", STAN_REALIZ = ''",
                          ", DATA = CAST(dm.DATA - 36163 as DateTime)",
                          ", CoTo = 'Dokument magazynowy'",
                          "from dbo.DOKUMENT_MAGAZYNOWY dm",
                          ", dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO pdm, dbo.TABELA_POWIAZAN_ZAMOWIEN tpz",
                          "where",
                          "\t\t\ttpz.ID_POZ_DOK_MAG = pdm.ID_POZ_DOK_MAG",
                          "\tand pdm.ID_DOK_MAGAZYNOWEGO = dm.ID_DOK_MAGAZYNOWEGO",
                          "\tand dm.RODZAJ_DOKUMENTU = 'WZ'",
                          "\tand tpz.ID_ZAMOWIENIA in (%zamIds%)"});
    // %zamIds% sits inside in (...), so it could take a list; here it is the one order id.
    tree.replace(QLatin1String("%zamIds%"), QString::number(orderId));
    const auto docs = runNamed(db(), tree);
    QVERIFY2(docs.ok(), qPrintable(docs.error));
    // Exactly one invoice and one goods issue are expected under this order.
    QCOMPARE(docs.rows.size(), 3);
    const QString order = QStringLiteral("ZAM_%1").arg(orderId);
    const QVector<QStringList> expected = {
        {order, QString(), QStringLiteral("ZO 1/11/2026"), QStringLiteral("PLN"), QStringLiteral("Z")},
        {QStringLiteral("DH_1"), order, QStringLiteral("FS 1/11/2026"), QStringLiteral("PLN"), QString()},
        {QStringLiteral("DM_1"), QStringLiteral("DH_1"), QStringLiteral("WZ 1/11/2026"), QStringLiteral("PLN"), QString()}};
    // The rows are expected in union order: order, invoice, goods issue. Each row is compared by
    // ID, PARENT_ID, NUMER, SYM_WAL and trimmed STAN_REALIZ, and each WARTOSC_BRUTTO must equal
    // the order's.
    for (int i = 0; i < 3; ++i) {
        const auto &r = docs.rows[i];
        QCOMPARE((QStringList{asText(r[0]), asText(r[1]), asText(r[2]), asText(r[4]), asText(r[5]).trimmed()}), expected[i]);
        QCOMPARE(asDouble(r[3]), asDouble(docs.rows[0][3])); // one invoice for the whole order
    }
    // asText gives an empty string for the order's PARENT_ID, so this checks that the value really
    // is null.
    QVERIFY(docs.rows[0][1].isNull);
    // The order's date and the invoice's issue date come through the DateTime cast; only their
    // date parts are compared.
    QCOMPARE(docs.rows[0][6].data.toDateTime().date(), QDate(2026, 11, 5));
    QCOMPARE(docs.rows[1][6].data.toDateTime().date(), QDate(2026, 11, 7));
}

// Runs the tests with a QCoreApplication and no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestWfmagOrders)
#include "tst_wfmagorders.moc"
