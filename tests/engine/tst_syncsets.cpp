// The update pass over sets of rows against the per-product pass: on seeded
// random fixtures both leave the same shop tables, send the same web API
// requests, count and report the same, including failing web API calls.

#include "core/engine/TBulkSync.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TSyncSwitches.h"
#include "tests/engine/EngineStage.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// What a pass leaves behind and reports.
struct PassOutcome {
    // ok, modified and error are the three results that Run and SynchronizeProducts fill in;
    // sameOutcomeAsPerProductPass compares them one by one, together with the table rows and the
    // requests.
    bool ok = false;
    int modified = 0;
    QString error;
    QStringList shop;     // rows of the product, wholesale and producer tables
    QStringList requests; // product and producer web API calls, sorted
};

// Renders one recorded web API call as a single comparable line: service.operation, the fault
// code, the HTTP status, then each member as name:type=value with " (nil)" appended for nil
// members; dropping the hash member lets two passes with different sessions still give equal text.
QString callText(const shopsandbox::RecordedCall &call)
{
    QStringList members;
    for (const auto &m : call.members)
        if (m.name != QLatin1String("hash")) // the session, not the change
            members << QStringLiteral("%1:%2=%3%4").arg(m.name, m.type, m.value, m.nil ? QStringLiteral(" (nil)") : QString());
    // The three-argument arg fills %1 to %3 at once, so the chained single arg calls then take the
    // lowest markers left, %4 for the status and %5 for the members.
    return QStringLiteral("%1.%2 [%3] %4 %5")
        .arg(call.service, call.operation, call.faultCode)
        .arg(call.httpStatus)
        .arg(members.join(QLatin1Char(' ')));
}

} // namespace

// One shop sandbox stage serves every test function; initTestCase fills m_int and m_bands once,
// while each data row builds its own fixture from its seed.
class TestSyncSets : public QObject
{
    Q_OBJECT

    EngineStage m_stage;
    // Integrator taken from the stage's data module; the per-product pass calls it directly and
    // the set pass receives it through TBulkSync.
    TIntegratorClass *m_int = nullptr;
    // Ids of the st_availability rows in id order, read once in initTestCase; makeFixture draws
    // each shop product's availability_id from these or leaves it NULL.
    QList<qint64> m_bands;

    // Runs a query on the shop connection and returns one string per row, its values joined by '|'
    // with NULL written for null values; on failure it warns and returns the single line "query
    // failed" instead of rows.
    QStringList rows(const QString &sql)
    {
        QSqlQuery q(m_stage.dm->myConn());
        if (!q.exec(sql)) {
            qWarning("%s", qPrintable(q.lastError().text()));
            return {QStringLiteral("query failed")};
        }
        QStringList out;
        while (q.next()) {
            QStringList values;
            for (int k = 0; k < q.record().count(); ++k)
                values << (q.isNull(k) ? QStringLiteral("NULL") : q.value(k).toString());
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

    // Snapshot of the four shop tables a pass can change, concatenated into one list; each query
    // has a full ordering, and wholesale rows are ordered by their prices as well, so two equal
    // states always give equal lists.
    QStringList shopState()
    {
        return rows(QStringLiteral(
                   "select id, code, opt_name, opt_description, producer_id, price, price_brutto, opt_vat, tax_id, stock, "
                   "availability_id, active from st_product order by id"))
               + rows(QStringLiteral(
                   "select product_id, price_a, price_b, price_c, opt_price_brutto_a, opt_price_brutto_b, opt_price_brutto_c "
                   "from st_product_has_wholesale order by product_id, price_a, price_b, price_c"))
               + rows(QStringLiteral("select id, opt_name from st_producer order by id"))
               + rows(QStringLiteral("select id, vat, vat_name from st_tax order by id"));
    }

    // WF-MAG articles and shop products, links and wholesale rows drawn from seed.
    void makeFixture(quint32 seed, int count)
    {
        // All randomness comes from this one generator, so a seed always yields the same fixture
        // as long as the order of draws below stays as it is; adding, removing or moving a single
        // draw changes every product drawn after it.
        QRandomGenerator rnd(seed);
        // chance(30) draws a number in 0..99 and is true when it is below 30, so about thirty
        // percent of the time.
        auto chance = [&rnd](int percent) { return int(rnd.bounded(100)) < percent; };
        auto quoted = [](const QString &s) {
            // Doubles single quotes to make an SQL literal, so O'Neil becomes 'O''Neil'.
            return QStringLiteral("'%1'").arg(QString(s).replace(QLatin1Char('\''), QStringLiteral("''")));
        };
        // The names include a letter-case variant, a double space, Polish letters and an empty
        // string, so both passes meet the same awkward inputs.
        const QStringList names{QStringLiteral("Wiertarka"),     QStringLiteral("wiertarka"), QStringLiteral("Młotek ślusarski"),
                                QStringLiteral("Klucz  płaski"), QStringLiteral("Piła"),      QString()}; // empty: never sent
        const QStringList producers{QStringLiteral("Bosch"), QStringLiteral("Makita"), QStringLiteral("Nowy Producent"),
                                    QString()};
        // vats are WF-MAG's VAT codes and shopVats the shop's rates; further down, zw is written
        // to the shop as 0.
        const QStringList vats{QStringLiteral("23"), QStringLiteral("8"), QStringLiteral("5"), QStringLiteral("zw")};
        const QStringList shopVats{QStringLiteral("23"), QStringLiteral("8"), QStringLiteral("5"), QStringLiteral("0")};

        // Clears the articles of earlier rows; their prices are deleted first because they refer
        // to the articles through ID_ARTYKULU. Only DF- indices are touched, and an empty returned
        // text means the batch succeeded.
        QCOMPARE(
            m_stage.wfmagSql(QStringLiteral(
                "delete from dbo.CENA_ARTYKULU where ID_ARTYKULU in (select ID_ARTYKULU from dbo.ARTYKUL where INDEKS_KATALOGOWY like 'DF-%')\n"
                "delete from dbo.ARTYKUL where INDEKS_KATALOGOWY like 'DF-%'")),
            QString());
        // Links and products are cleared, and so are producers other than the two kept from
        // initTestCase; resetting auto_increment lets MySQL move the counter just past the highest
        // remaining id, so producers a pass adds get the same ids in every row.
        QCOMPARE(m_stage.shopSql(QStringLiteral("delete from ol_wfmag_product_ext;\ndelete from st_product;\n"
                                                "delete from st_producer where opt_name not in ('Bosch', 'Makita');\n"
                                                "alter table st_producer auto_increment = 1;")),
                 QString());

        QStringList wfmag, shop, links, wholesale;
        for (int i = 0; i < count; ++i) {
            // Zero-padded to three digits: i = 7 gives DF-007, which the like 'DF-%' deletes above
            // catch on the next run.
            const QString index = QStringLiteral("DF-%1").arg(i, 3, 10, QLatin1Char('0'));
            const QString name = names.at(rnd.bounded(names.size()));
            const QString description = chance(20) ? QString() : QStringLiteral("Opis %1").arg(rnd.bounded(3));
            const QString producer = producers.at(rnd.bounded(producers.size()));
            const QString vat = vats.at(rnd.bounded(vats.size()));
            // Most stocks are whole numbers, while one in ten falls on quarters: a draw of 13
            // gives 3.25, which lands between the 2.5 and 3 band thresholds set up in
            // initTestCase.
            const double stock = chance(10) ? rnd.bounded(100) / 4.0 : rnd.bounded(30);
            const int reserved = chance(20) ? rnd.bounded(3) : 0;
            // About eight percent of the products get no WF-MAG article at all, so their links
            // lead to nothing.
            const bool inWfmag = !chance(8);
            // Some prices with a third decimal, which the shop rounds away.
            const double prices[4] = {chance(30) ? rnd.bounded(10000, 99999) / 1000.0 : rnd.bounded(1000, 9999) / 100.0,
                                      rnd.bounded(10000, 99999) / 1000.0, rnd.bounded(1000, 9999) / 100.0,
                                      rnd.bounded(1000, 9999) / 100.0};
            // The price with ID_CENY 3 always exists; each of the other three is missing now and
            // then, and these are the articles the second pass in aPassInStepWritesNothing keeps
            // reporting.
            const bool hasPrice[4] = {!chance(5), !chance(10), true, !chance(10)};
            if (inWfmag) {
                // The warehouse-1 article carries the description, producer, VAT, stock and
                // reserved amount; an empty producer is written as NULL or as '' at random, so
                // both forms occur.
                wfmag
                    << QStringLiteral(
                           "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, OPIS, PRODUCENT, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN, ZAREZERWOWANO)"
                           " values (1, %1, %2, %3, %4, 1, %5, %5, %6, %7)")
                           .arg(quoted(index), quoted(name), description.isEmpty() ? QStringLiteral("NULL") : quoted(description),
                                producer.isEmpty() ? (chance(50) ? QStringLiteral("NULL") : QStringLiteral("''"))
                                                   : quoted(producer),
                                quoted(vat))
                           .arg(stock)
                           .arg(reserved);
                // A quarter of the articles get a second row in warehouse 3 under the same index,
                // with stock of its own.
                if (chance(25))
                    wfmag
                        << QStringLiteral(
                               "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN, ZAREZERWOWANO)"
                               " values (3, %1, %2, 1, '23', '23', %3, 0)")
                               .arg(quoted(index), quoted(name))
                               .arg(rnd.bounded(20));
                // Prices are attached to the warehouse-1 article through its index; the gross
                // price is always net times 1.23 at four decimals, whatever the article's VAT.
                for (int p = 0; p < 4; ++p)
                    if (hasPrice[p])
                        wfmag
                            << QStringLiteral(
                                   "insert into dbo.CENA_ARTYKULU (ID_ARTYKULU, ID_CENY, CENA_NETTO, CENA_BRUTTO) select ID_ARTYKULU, %1, %2, %3"
                                   " from dbo.ARTYKUL where INDEKS_KATALOGOWY = %4 and ID_MAGAZYNU = 1")
                                   .arg(p + 1)
                                   .arg(prices[p], 0, 'f', 3)
                                   .arg(prices[p] * 1.23, 0, 'f', 4)
                                   .arg(quoted(index));
            }

            // The shop side: each value the same as in WF-MAG or not.
            const QString shopName = chance(30) ? QStringLiteral("Inna nazwa") : name;
            // One shop code in ten gets a -S suffix, so it differs from the index.
            const QString shopCode = chance(10) ? index + QStringLiteral("-S") : index;
            const QString shopDescription = chance(30) ? QStringLiteral("Stary opis") : description;
            const QString shopProducer = chance(30) ? producers.at(rnd.bounded(producers.size())) : producer;
            // The shop price always has two decimals, so a three-decimal WF-MAG price such as
            // 12.345 shows up here in its rounded form and is not copied exactly.
            const QString shopPrice =
                chance(30) ? QString::number(rnd.bounded(1000, 9999) / 100.0, 'f', 2) : QString::number(prices[0], 'f', 2);
            const QString shopVat =
                chance(30) ? shopVats.at(rnd.bounded(shopVats.size())) : (vat == QLatin1String("zw") ? QStringLiteral("0") : vat);
            // Shop stock is NULL, a random value, or the WF-MAG stock minus reserved, truncated:
            // 3.25 with 1 reserved gives 2.
            const QString shopStock =
                chance(10) ? QStringLiteral("NULL") : QString::number(chance(30) ? rnd.bounded(40) : qint64(stock) - reserved);
            // Half of the products get no availability band.
            const QString band = chance(50) ? QStringLiteral("NULL") : QString::number(m_bands.at(rnd.bounded(m_bands.size())));
            // One VALUES tuple per product, in the column order of the insert below; the producer
            // and tax are looked up by name and rate, and a name missing from st_producer (Nowy
            // Producent, or an empty name) makes the scalar subquery return NULL.
            shop
                << QStringLiteral(
                       "(%1, %2, %3, %4, %5, (select id from st_producer where opt_name = %6 limit 1), (select id from st_tax where vat = %7 limit 1), %8, %9)")
                       .arg(i + 1)
                       .arg(quoted(shopCode), quoted(shopName),
                            shopDescription.isEmpty() ? QStringLiteral("NULL") : quoted(shopDescription), shopPrice,
                            quoted(shopProducer), shopVat, shopStock, band);
            // Kind 1 copies WF-MAG's prices 2 to 4 where they exist; kind 2, or a missing price,
            // gives net prices plus one and gross prices of 1, so the row differs from WF-MAG.
            const int wholesaleKind = rnd.bounded(3); // none, the same, different
            if (wholesaleKind > 0) {
                QStringList values;
                for (int p : {1, 2, 3})
                    values << QString::number(wholesaleKind == 1 && hasPrice[p] ? prices[p] : prices[p] + 1, 'f', 3);
                for (int p : {1, 2, 3})
                    values << QString::number(wholesaleKind == 1 && hasPrice[p] ? prices[p] * 1.23 : 1, 'f', 4);
                wholesale << QStringLiteral("(%1, %2)").arg(i + 1).arg(values.join(QStringLiteral(", ")));
            }

            // Links: mostly the index as it is; some in other letter case,
            // with spaces, empty, to a product that is gone, or shared.
            QString link = quoted(index);
            qint64 product = i + 1;
            // Draws 0-4 lower-case the index, 5-7 pad it with spaces, 8-9 make it blank, 10-11
            // make it NULL, 12-13 point it at a random fixture index (possibly another product's,
            // so that index is shared), and 14-15 keep the index but link a product id that does
            // not exist; the other draws, about 84 percent, keep the plain index.
            const int kind = rnd.bounded(100);
            if (kind < 5)
                link = quoted(index.toLower());
            else if (kind < 8)
                link = quoted(QStringLiteral("  ") + index + QStringLiteral(" "));
            else if (kind < 10)
                link = QStringLiteral("'  '");
            else if (kind < 12)
                link = QStringLiteral("NULL");
            else if (kind < 14)
                link = quoted(QStringLiteral("DF-%1").arg(rnd.bounded(count), 3, 10, QLatin1Char('0')));
            // A separate if, because for draws 14 and 15 the link text stays the plain index and
            // only the product id changes.
            if (kind >= 14 && kind < 16)
                product = 900000 + i; // no such product
            links << QStringLiteral("(%1, %2)").arg(product).arg(link);
        }
        // Every WF-MAG statement goes in one newline-joined batch.
        QCOMPARE(m_stage.wfmagSql(wfmag.join(QLatin1Char('\n'))), QString());
        // Products, links and wholesale rows are inserted, then copied into snap_ tables for
        // restoreShop. The wholesale insert is left out when the list is empty, because a VALUES
        // clause with no tuples is not valid SQL.
        QCOMPARE(
            m_stage.shopSql(
                QStringLiteral(
                    "insert into st_product (id, code, opt_name, opt_description, price, producer_id, tax_id, stock, availability_id) values ")
                + shop.join(QStringLiteral(", ")) + QStringLiteral(";\n")
                + QStringLiteral("insert into ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) values ")
                + links.join(QStringLiteral(", ")) + QStringLiteral(";\n")
                + (wholesale.isEmpty()
                       ? QString()
                       : QStringLiteral(
                             "insert into st_product_has_wholesale (product_id, price_a, price_b, price_c, opt_price_brutto_a, "
                             "opt_price_brutto_b, opt_price_brutto_c) values ")
                             + wholesale.join(QStringLiteral(", ")) + QStringLiteral(";\n"))
                + QStringLiteral(
                    "drop table if exists snap_product;\ncreate table snap_product as select * from st_product;\n"
                    "drop table if exists snap_wholesale;\ncreate table snap_wholesale as select * from st_product_has_wholesale;\n"
                    "drop table if exists snap_producer;\ncreate table snap_producer as select * from st_producer;\n"
                    "drop table if exists snap_tax;\ncreate table snap_tax as select * from st_tax;")),
            QString());
    }

    // Back to the fixture as made (counters included, so that new rows get the same ids).
    void restoreShop()
    {
        // Puts every table back from the snap_ copies so the set pass starts where the per-product
        // pass did; product codes first go through a temporary tmp-<id>, so the second update
        // never has two rows holding the same code at the same moment.
        QCOMPARE(
            m_stage.shopSql(QStringLiteral(
                "delete from st_product_has_wholesale;\n"
                "alter table st_product_has_wholesale auto_increment = 1;\n"
                "insert into st_product_has_wholesale select * from snap_wholesale;\n"
                "update st_product p join snap_product s on s.id = p.id set p.code = concat('tmp-', p.id);\n"
                "update st_product p join snap_product s on s.id = p.id set p.code = s.code, p.opt_name = s.opt_name, "
                "p.opt_description = s.opt_description, p.price = s.price, p.price_brutto = s.price_brutto, p.opt_vat = s.opt_vat, "
                "p.tax_id = s.tax_id, p.producer_id = s.producer_id, p.availability_id = s.availability_id, p.stock = s.stock, "
                "p.active = s.active;\n"
                "delete from st_producer where id not in (select id from snap_producer);\n"
                "alter table st_producer auto_increment = 1;\n"
                "delete from st_tax where id not in (select id from snap_tax);\n"
                "alter table st_tax auto_increment = 1;")),
            QString());
    }

    // Triggers that refuse the stock of some products and the wholesale rows
    // of others (the pass goes on without those writes).
    void refuseSomeRows(bool on)
    {
        // Stock is refused for ids equal to 5 mod 11 (5, 16, 27 and so on), but only when it
        // actually changes; <=> is MySQL's null-safe equality, so NULL to a number counts as a
        // change. Wholesale updates are refused for product ids equal to 3 mod 7 and inserts for 4
        // mod 7; SQLSTATE 45000 makes the statement fail with the given message.
        const QStringList statements =
            on ? QStringList{QStringLiteral("create trigger df_refuse_stock before update on st_product for each row "
                                            "if new.id % 11 = 5 and not (new.stock <=> old.stock) then "
                                            "signal sqlstate '45000' set message_text = 'Stan odrzucony'; end if"),
                             QStringLiteral("create trigger df_refuse_wholesale_update before update on st_product_has_wholesale "
                                            "for each row if new.product_id % 7 = 3 then "
                                            "signal sqlstate '45000' set message_text = 'Ceny hurtowe odrzucone'; end if"),
                             QStringLiteral("create trigger df_refuse_wholesale_insert before insert on st_product_has_wholesale "
                                            "for each row if new.product_id % 7 = 4 then "
                                            "signal sqlstate '45000' set message_text = 'Ceny hurtowe odrzucone'; end if")}
               : QStringList{QStringLiteral("drop trigger if exists df_refuse_stock"),
                             QStringLiteral("drop trigger if exists df_refuse_wholesale_update"),
                             QStringLiteral("drop trigger if exists df_refuse_wholesale_insert")};
        // One exec per trigger statement. A failed QVERIFY2 returns from this helper, not from the
        // calling test.
        for (const QString &sql : statements) {
            QSqlQuery q(m_stage.dm->myConn());
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
    }

    // How many of the upcoming sandbox calls fail, by kind; all zero means no faults are armed.
    struct Faults {
        int soapFaults = 0;
        int http500 = 0;
        int producerFaults = 0;
    };

    // sets: the pass over sets; productSql: the shop product query (default when empty).
    PassOutcome runPass(bool sets, const TSyncSwitches &switches, const QString &productIds, const Faults &faults,
                        QString productSql = QString(), int *fallbackChunks = nullptr)
    {
        // Requests and faults left over from earlier passes are cleared, so this pass's record and
        // failures start from nothing; failNext then arms the given number of failures for the
        // named operation.
        m_stage.shop->clearRequests();
        m_stage.shop->clearFaults();
        // Long texts, so that the collected text reaches its limit.
        if (faults.soapFaults)
            m_stage.shop->failNext(QStringLiteral("UpdateProduct"), faults.soapFaults, shopsandbox::FaultKind::SoapFault,
                                   QStringLiteral("Produkt zablokowany do edycji: ") + QString(150, QLatin1Char('z')));
        if (faults.http500)
            m_stage.shop->failNext(QStringLiteral("UpdateProduct"), faults.http500, shopsandbox::FaultKind::Http500);
        if (faults.producerFaults)
            m_stage.shop->failNext(QStringLiteral("AddProducer"), faults.producerFaults, shopsandbox::FaultKind::SoapFault,
                                   QStringLiteral("Nie można dodać producenta."));
        PassOutcome r;
        const QString articleSql = m_stage.dm->msQryArtsToExportSql();
        // An empty productSql means the default comparison query that the data module provides.
        if (productSql.isEmpty())
            productSql = QString::fromUtf8(TDM::kArtDataToCompareSql);
        if (sets) {
            // Only the pass object differs; both branches get the same switches, queries,
            // selection and flag.
            TBulkSync pass(m_int, m_stage.dm.get(), m_stage.dm->MSConn(), m_stage.dm->AppConfig());
            pass.ChunkSize = 16; // several chunks, the last one short
            r.ok = pass.Run(switches, articleSql, r.error, r.modified, productIds, false, productSql);
            // FallbackChunks is read after Run; sameOutcomeAsPerProductPass expects it to be
            // positive exactly when the set read cannot be built.
            if (fallbackChunks)
                *fallbackChunks = pass.FallbackChunks;
        } else {
            r.ok = m_int->SynchronizeProducts(switches, articleSql, r.error, r.modified, productIds, false, productSql);
        }
        // Faults this pass did not use up are cleared, so they cannot hit the next pass.
        m_stage.shop->clearFaults();
        r.shop = shopState();
        // Only product and producer calls are kept, and they are sorted, so the two passes are
        // compared on which calls they made, whatever the order of sending.
        for (const auto &call : m_stage.shop->requests())
            if (call.service == QLatin1String("product") || call.service == QLatin1String("producer"))
                r.requests << callText(call);
        std::sort(r.requests.begin(), r.requests.end());
        return r;
    }

private slots:
    // Starts an empty shop sandbox, then adds availability bands from stock 0, 2.5, 3, 10 and 20,
    // plus the two producers every fixture keeps.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_stage.start(shopsandbox::SandboxConfig::Seed::Empty, &error), qPrintable(error));
        m_int = m_stage.dm->Integrator();
        QCOMPARE(
            m_stage.shopSql(QStringLiteral(
                "delete from st_availability;\n"
                "insert into st_availability (stock_from, opt_availability_name) values (0, 'brak'), (2.5, 'prawie brak'), (3, 'mało'), "
                "(10, 'średnio'), (20, 'dużo');\n"
                "insert into st_producer (opt_name) values ('Bosch'), ('Makita');")),
            QString());
        for (const QString &id : rows(QStringLiteral("select id from st_availability order by id")))
            m_bands << id.toLongLong();
    }

    // Each row gives a seed, the switch letters, the warehouses to sum, the selection flag, the
    // fault counts and the two failure modes; every row has its own seed and so its own fixture.
    void sameOutcomeAsPerProductPass_data()
    {
        QTest::addColumn<uint>("seed");
        QTest::addColumn<QString>(
            "switches"); // p s a d n c o r (prices, stock, availability, data, name, code, description, producer)
        QTest::addColumn<QString>("sumWarehouses");
        QTest::addColumn<bool>("selection"); // every third product only
        QTest::addColumn<int>("soapFaults");
        QTest::addColumn<int>("http500");
        QTest::addColumn<int>("producerFaults");
        QTest::addColumn<bool>("setReadFails"); // the shop query cannot be turned into a set read: product by product
        QTest::addColumn<bool>("refusedRows");  // the shop refuses some stock and wholesale writes
        QTest::newRow("prices") << 11u << "p"
                                << "" << false << 0 << 0 << 0 << false << false;
        QTest::newRow("prices, failing updates") << 12u << "p"
                                                 << "" << false << 9 << 2 << 0 << false << false;
        QTest::newRow("stock") << 13u << "s"
                               << "" << false << 0 << 0 << 0 << false << false;
        QTest::newRow("stock and availability, summed warehouses") << 14u << "sa"
                                                                   << "1, 3" << false << 0 << 0 << 0 << false << false;
        QTest::newRow("product data") << 15u << "dncor"
                                      << "" << false << 0 << 0 << 0 << false << false;
        QTest::newRow("product data, failing producers and updates") << 16u << "dncor"
                                                                     << "" << false << 2 << 1 << 1 << false << false;
        QTest::newRow("everything") << 17u << "psadncor"
                                    << "" << false << 0 << 0 << 0 << false << false;
        QTest::newRow("everything, selected products, failing updates") << 18u << "psadncor"
                                                                        << "3" << true << 3 << 1 << 0 << false << false;
        QTest::newRow("everything, set reads failing") << 19u << "psadncor"
                                                       << "" << false << 2 << 0 << 0 << true << false;
        QTest::newRow("prices, stock and availability, rows refused") << 20u << "psa"
                                                                      << "" << false << 0 << 0 << 0 << false << true;
        QTest::newRow("everything, rows refused, failing updates") << 22u << "psadncor"
                                                                   << "" << false << 2 << 1 << 0 << false << true;
    }
    // Builds the fixture, sets up the stock source, runs the per-product pass, puts the shop back,
    // runs the set pass under the same triggers and faults, and requires all five outcome fields
    // to match.
    void sameOutcomeAsPerProductPass()
    {
        QFETCH(uint, seed);
        QFETCH(QString, switches);
        QFETCH(QString, sumWarehouses);
        QFETCH(bool, selection);
        QFETCH(int, soapFaults);
        QFETCH(int, http500);
        QFETCH(int, producerFaults);
        QFETCH(bool, setReadFails);
        QFETCH(bool, refusedRows);
        const int count = 240;
        makeFixture(seed, count);
        // PrepareArticleStockExpression is called after SumujMagazyny is set, and again after it
        // is cleared further down, so the next row starts from the cleared setting.
        m_stage.dm->AppConfig()->WFMAGConfigDB()->SumujMagazyny = sumWarehouses;
        m_stage.dm->PrepareArticleStockExpression();
        TSyncSwitches s;
        s.prices = switches.contains(QLatin1Char('p'));
        s.stock = switches.contains(QLatin1Char('s'));
        s.setAvailability = switches.contains(QLatin1Char('a'));
        s.productData = switches.contains(QLatin1Char('d'));
        s.name = switches.contains(QLatin1Char('n'));
        s.code = switches.contains(QLatin1Char('c'));
        s.description = switches.contains(QLatin1Char('o'));
        s.producer = switches.contains(QLatin1Char('r'));
        QStringList ids;
        if (selection)
            for (int i = 1; i <= count + 3; i += 3)
                ids << QString::number(i);
        const Faults faults{soapFaults, http500, producerFaults};

        QString productSql;
        // The set pass then has to fall back to working product by product.
        if (setReadFails) // the same query with another alias for the product table
            productSql = QString::fromUtf8(TDM::kArtDataToCompareSql)
                             .replace(QStringLiteral("p."), QStringLiteral("prod."))
                             .replace(QStringLiteral("st_product p\r\n"), QStringLiteral("st_product prod\r\n"));
        // Triggers are dropped before restoreShop, because the restore itself rewrites stock and
        // inserts wholesale rows, which they would refuse.
        refuseSomeRows(refusedRows);
        const PassOutcome perProduct = runPass(false, s, ids.join(QLatin1Char(',')), faults, productSql);
        refuseSomeRows(false);
        restoreShop();
        refuseSomeRows(refusedRows);
        int fallbackChunks = -1;
        const PassOutcome sets = runPass(true, s, ids.join(QLatin1Char(',')), faults, productSql, &fallbackChunks);
        refuseSomeRows(false);
        // A fallback has to happen exactly when set reads are made to fail.
        QCOMPARE(fallbackChunks > 0, setReadFails);
        m_stage.dm->AppConfig()->WFMAGConfigDB()->SumujMagazyny.clear();
        m_stage.dm->PrepareArticleStockExpression();

        // The fixture does exercise the pass (products linked to a shared
        // index fail on their code whenever codes are sent).
        QVERIFY(perProduct.modified > 5);
        // With faults armed, the per-product pass has to fail and report it, so the match below
        // also covers the failure text.
        if (soapFaults + http500 + producerFaults > 0)
            QVERIFY(!perProduct.ok && !perProduct.error.isEmpty());

        QCOMPARE(sets.ok, perProduct.ok);
        QCOMPARE(sets.modified, perProduct.modified);
        QCOMPARE(sets.error, perProduct.error);
        QCOMPARE(sets.requests, perProduct.requests);
        QCOMPARE(sets.shop, perProduct.shop);
    }

    // Once the shop is in step, a second pass writes nothing at all.
    void aPassInStepWritesNothing()
    {
        // A fixed seed of 21 and 120 products.
        makeFixture(21, 120);
        TSyncSwitches s; // codes left out: products linked to one index would fight over one code
        s.prices = s.stock = s.setAvailability = s.productData = s.name = s.description = s.producer = true;
        // The first pass brings the shop in step; the empty braces arm no faults.
        PassOutcome first = runPass(true, s, QString(), {});
        QVERIFY(first.modified > 0);
        // Statements and row changes of the pass's own shop connection.
        auto writes = [this] {
            qint64 n = 0;
            // The counters are summed on myConn and read before and after the second pass, so any
            // statement or row change made on that connection raises the total.
            for (const char *name : {"Com_update", "Com_insert", "Com_delete", "Handler_update", "Handler_delete"}) {
                QSqlQuery q(m_stage.dm->myConn());
                q.exec(QStringLiteral("show session status like '%1'").arg(QLatin1String(name)));
                if (q.next())
                    n += q.value(1).toLongLong();
            }
            return n;
        };
        const qint64 before = writes();
        const PassOutcome second = runPass(true, s, QString(), {});
        // What stays reported is only the articles that lack a price of a
        // configured kind (their shop prices are kept), each time the same.
        static const QRegularExpression missingPrice(
            QStringLiteral("^Artykuł DF-\\d+: brak ceny w WF-MAG: WFMAG_\\w+ = \\d+(, WFMAG_\\w+ = \\d+)*; "
                           "w sklepie pozostaje dotychczasowa cena\\.$"),
            QRegularExpression::CaseInsensitiveOption); // links may name the index in other letter case
        // Articles lacking a price of some kind are reported on every pass, so the error text
        // cannot be empty.
        QVERIFY(!second.error.isEmpty());
        // Lines are split on CRLF; [...] is accepted as a line of its own, standing for the point
        // where the collected text was cut at its limit.
        for (const QString &line : second.error.split(QStringLiteral("\r\n")))
            QVERIFY2(missingPrice.match(line).hasMatch() || line == QLatin1String("[...]"), qPrintable(line));
        QCOMPARE(second.error, first.error);
        QCOMPARE(second.ok, first.ok);
        // No product or producer call at all: every value already matches.
        QVERIFY2(second.requests.isEmpty(), qPrintable(second.requests.join(QLatin1Char('\n'))));
        QCOMPARE(second.modified, 0);
        QCOMPARE(writes(), before);
        QCOMPARE(second.shop, first.shop);
    }
};

// QTEST_MAIN provides main() for this class; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestSyncSets)
#include "tst_syncsets.moc"
