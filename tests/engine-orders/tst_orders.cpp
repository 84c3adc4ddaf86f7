// Order transfer from the shop to WF-MAG and the status feedback, end to end:
// the WF-MAG sandbox over TDS/ODBC, the shop sandbox's web API over HTTP and its
// tables in the test MariaDB database.
#include "core/engine/TBulkSync.h"
#include "core/engine/TOrderLock.h"
#include "core/engine/TSyncSwitches.h"
#include "core/erp/SqlRun.h"
#include "tests/engine/OrderStage.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// Error text returned by CopyOrderToWFMag when another workstation holds the order's lock. An
// interactive copy shows the same text to the operator as its only message.
const QString kLocked = QStringLiteral("Zamówienie jest przepisywane przez inny proces.");
// Error text that both a single copy and the batch return while this program's missing-articles
// table is flagged busy. It means another copy is already running in the same process.
const QString kBusy = QStringLiteral("Inny proces przepisuje zamówienia.");
// An update pass whose WF-MAG server stopped answering before it began.
const QString kSettingsTimedOut = QStringLiteral("Nie można odczytać magazynów z bazy WF-MAG: ");

using Operator = RecordingOperator;

// Price, vat and quantity stay strings and are bound straight into the st_order_product insert.
// This lets a test write values the engine must reject, such as VAT "-50" or quantity
// "99999999.99". placeOrder stores a productId of 0 as product_id 999999, which has no product
// row.
struct Line {
    qint64 productId; // 0: a product that no longer exists
    QString name;
    QString price;
    QString vat;
    QString quantity;
};

} // namespace

// The stage is the test's fixture: its helpers read as the test's own.
class TestOrders : public QObject, OrderStage
{
    Q_OBJECT

    int m_seq = 0;
    // The shop user created once in initTestCase and linked to WF-MAG contractor 5. Orders placed
    // with it are expected to get contractor 5, while guest orders get IdKontrahentaZam, which
    // init sets to 1.
    qint64 m_customerId = 0;

    TIntegratorClass *engine() const { return dm->Integrator(); }
    TWFMAGConfig *settings() const { return dm->AppConfig()->WFMAGConfigDB(); }
    // With no argument the batch runs on this workstation's data module. Passing another TDM runs
    // it as a second workstation against the same databases, which the lock tests and the time-out
    // test rely on.
    BatchResult runBatch(TDM *d = nullptr) { return ::runBatch(d ? d : dm.get()); }

    // Reserved quantity of a catalogue index in warehouse 1.
    // refusedConfirmationLeavesNothingBehind reads it before and after a copy. A refused copy must
    // leave it unchanged, and a good copy of the standard order raises ART-0001 by that line's
    // quantity of 2.
    double reserved(const QString &index)
    {
        return wfValue(QStringLiteral("select ZAREZERWOWANO from dbo.ARTYKUL where INDEKS_KATALOGOWY = :i and ID_MAGAZYNU = 1"),
                       {{QStringLiteral(":i"), index}})
            .toDouble();
    }

    // A shop product, linked to a WF-MAG catalogue index unless index is empty.
    qint64 product(const QString &name, const QString &index)
    {
        // Codes come from m_seq padded to four digits, so m_seq 7 gives "P-0007". nextNumber
        // increments the same counter, so every code and order number in a run is distinct.
        // linesThatCannotBeCopied relies on the "P-" prefix.
        const qint64 id = shopInsert(QStringLiteral("insert into st_product (code, opt_name, price, price_brutto, opt_vat) "
                                                    "values (?, ?, 10, 12.3, 23)"),
                                     {QStringLiteral("P-%1").arg(++m_seq, 4, 10, QLatin1Char('0')), name});
        // A failed insert or an empty index leaves the product unlinked, which the missing-article
        // tests need. A failed link is only logged as a warning, so the test's own assertions on
        // the copy report the consequence.
        if (id > 0 && !index.isEmpty()) {
            QString error;
            if (!engine()->LinkProduct(index, id, &error))
                qWarning() << error;
        }
        return id;
    }

    // A pending shop order with its delivery and billing data and lines.
    qint64 placeOrder(const QString &number, qint64 customerId, const QString &deliveryCost, const QList<Line> &lines)
    {
        // Each order gets new delivery, delivery-address and billing-address rows. The fixed
        // values here are what copiesPendingOrder's expected remarks are built from. The billing
        // flat is null, the billing phone is null and the billing company is empty, which gives
        // "Rynek Główny 1/" and empty "Firma:", "NIP:" and "Telefon:" lines.
        const qint64 delivery =
            shopInsert(QStringLiteral("insert into st_order_delivery (name, cost) values ('Kurier', ?)"), {deliveryCost});
        const qint64 deliveryData = shopInsert(
            QStringLiteral("insert into st_order_user_data_delivery (country, name, surname, street, house, flat, code, town, "
                           "phone, company, vat_number) values ('Polska', 'Jan', 'Kowalski', 'Długa', '5', '12', '00-950', "
                           "'Warszawa', '600100200', 'Firma Kowalski', '5260250274')"));
        const qint64 billingData = shopInsert(
            QStringLiteral("insert into st_order_user_data_billing (country, name, surname, street, house, flat, code, town, "
                           "phone, company, vat_number) values ('Polska', 'Anna', 'Nowak', 'Rynek Główny', '1', null, "
                           "'31-001', 'Kraków', null, '', '')"));
        // A customerId of 0 binds a typed null user id, which makes a guest order. Currency 1 and
        // status Pending make the order a candidate for the next batch.
        const qint64 order = shopInsert(
            QStringLiteral("insert into st_order (number, sf_guard_user_id, order_delivery_id, order_user_data_delivery_id, "
                           "order_user_data_billing_id, order_currency_id, order_status_id, created_at) "
                           "values (?, ?, ?, ?, ?, 1, ?, now())"),
            {number, customerId > 0 ? QVariant(customerId) : QVariant(QMetaType(QMetaType::LongLong)), delivery, deliveryData,
             billingData, int(Pending)});
        // Each line goes in with code 'X'. An empty name is replaced by a default, so copy errors
        // and missing-article rows always have a name to show.
        for (const Line &l : lines)
            shopInsert(QStringLiteral("insert into st_order_product (order_id, product_id, code, name, price, vat, quantity) "
                                      "values (?, ?, 'X', ?, ?, ?, ?)"),
                       {order, l.productId > 0 ? QVariant(l.productId) : QVariant(999999),
                        l.name.isEmpty() ? QStringLiteral("Pozycja zamówienia") : l.name, l.price, l.vat, l.quantity});
        // The st_order id is returned because linkOf, linkRows, shopStatus and the engine calls
        // all take it.
        return order;
    }

    // An order with two linked lines (ART-0001 and ART-0002).
    qint64 placeStandardOrder(const QString &number, qint64 customerId = 0, const QString &deliveryCost = QStringLiteral("12.30"))
    {
        // Two lines: 2 × 100.00 at 23 % and 1 × 10.57 at 8 %. The expected gross prices are 100.00
        // × 1.23 = 123.00 and 10.57 × 1.08 = 11.4156, shown as 11.42. Each call creates two new
        // shop products linked to the same two indexes.
        return placeOrder(number, customerId, deliveryCost,
                          {{product(QStringLiteral("Młotek stolarski"), QStringLiteral("ART-0001")), QString(),
                            QStringLiteral("100.00"), QStringLiteral("23"), QStringLiteral("2")},
                           {product(QStringLiteral("Wkrętak"), QStringLiteral("ART-0002")), QString(), QStringLiteral("10.57"),
                            QStringLiteral("8"), QStringLiteral("1")}});
    }

    // Order numbers share m_seq with product codes, so each call yields a number no earlier test
    // used, for example "SK/2026/12".
    QString nextNumber() { return QStringLiteral("SK/2026/%1").arg(++m_seq); }

    // Sets a column of the order's delivery or billing data (table: "delivery" or "billing").
    void setAddress(qint64 order, const QString &table, const QString &column, const QString &value)
    {
        // The table and column names are spliced into the SQL text, and only the value and order
        // id are bound. Only the fixed names the tests pass belong here. A failed QVERIFY2 returns
        // from this helper, not from the calling test.
        QSqlQuery q(shopCheck);
        q.prepare(QStringLiteral("update st_order_user_data_%1 d join st_order o on o.order_user_data_%1_id = d.id "
                                 "set d.%2 = ? where o.id = ?")
                      .arg(table, column));
        q.addBindValue(value);
        q.addBindValue(order);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Reads a WF-MAG order's remarks as text. Tests use it to check line-break replacement,
    // characters the code page lacks and truncation to 1,000 characters.
    QString wfRemarks(int wfmagId)
    {
        // Declared wide, so that the driver's buffer holds the UTF-8 form of
        // 1,000 Polish letters.
        return wfValue(QStringLiteral("select cast(UWAGI as varchar(8000)) from dbo.ZAMOWIENIE where ID_ZAMOWIENIA = :id"),
                       {{QStringLiteral(":id"), wfmagId}})
            .toString();
    }

    // Keeps only the UpdateOrderStatus requests the shop sandbox recorded. The status tests call
    // shop->clearRequests() before each run, so the count covers that run alone.
    QList<shopsandbox::RecordedCall> statusCalls() const
    {
        QList<shopsandbox::RecordedCall> calls;
        for (const auto &c : shop->requests())
            if (c.operation == QLatin1String("UpdateOrderStatus"))
                calls << c;
        return calls;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        QVERIFY(folder.isValid());
        QString error;
        QVERIFY2(OrderStage::start(&error), qPrintable(error));
        // One customer shared by every test. It is linked to WF-MAG contractor 5, which
        // copiesPendingOrder's linked-customer row expects as ID_KONTRAHENTA.
        m_customerId = shopInsert(QStringLiteral("insert into sf_guard_user (username) values ('jan.kowalski@example.pl')"));
        QVERIFY(m_customerId > 0);
        QVERIFY(engine()->LinkCustomer(5, m_customerId, &error));
    }

    // Runs before each test function and each data row. Cancelling every pending order keeps later
    // batches from counting orders that earlier tests left behind. The remaining steps undo what a
    // row may have changed: settings, the interaction object, the busy flag and injected web API
    // faults.
    void init()
    {
        // Every test starts without pending orders of earlier tests and with
        // the standard settings.
        QSqlQuery(shopCheck).exec(QStringLiteral("update st_order set order_status_id = %1 where order_status_id = %2")
                                      .arg(int(Cancelled))
                                      .arg(int(Pending)));
        // The defaults: the delivery cost becomes a USL-TRANSPORT position, a copied order gets
        // shop status InProgress, and a guest order gets contractor 1.
        settings()->IndeksKatUslTransp = QStringLiteral("USL-TRANSPORT");
        settings()->IDStatusSOTEPoPrzepisaniu = InProgress;
        settings()->IdKontrahentaZam = 1;
        engine()->SetInteraction(nullptr);
        dm->vtSoteOrderMissingArts()->SetBusy(false);
        shop->clearFaults();
    }

    // statusAfterCopy -1 leaves the shop status as it was. costLine is the cost as the remarks
    // show it. deliveryNet is the expected net price of the delivery position.
    void copiesPendingOrder_data()
    {
        QTest::addColumn<bool>("linkedCustomer");
        QTest::addColumn<QString>("deliveryCost");
        QTest::addColumn<QString>("serviceIndex");
        QTest::addColumn<int>("statusAfterCopy");
        QTest::addColumn<int>("contractor");
        QTest::addColumn<QString>("costLine");   // empty: no cost line in the remarks
        QTest::addColumn<double>("deliveryNet"); // 0: no delivery position
        QTest::addColumn<int>("expectedStatus");
        // A gross cost of 12.30 at 23 % gives a net of 12.30 / 1.23 = 10.00. The order also gets a
        // cost line and takes the linked customer's contractor 5.
        QTest::newRow("linked customer, delivery 12.30 at 23 %")
            << true << QStringLiteral("12.30") << QStringLiteral("USL-TRANSPORT") << int(InProgress) << 5
            << QStringLiteral("12,30") << 10.00 << int(InProgress);
        // A cost of 0 adds neither a cost line nor a delivery position. With status -1 the order
        // stays Pending in the shop after the copy.
        QTest::newRow("guest, no delivery cost, status kept")
            << false << QStringLiteral("0") << QStringLiteral("USL-TRANSPORT") << -1 << 1 << QString() << 0.0 << int(Pending);
        QTest::newRow("no service article, thousands in the cost")
            << false << QStringLiteral("12345.50") << QString() << int(Shipped) << 1 << QStringLiteral("12\u00a0345,50") << 0.0
            << int(Shipped);
    }
    void copiesPendingOrder()
    {
        QFETCH(bool, linkedCustomer);
        QFETCH(QString, deliveryCost);
        QFETCH(QString, serviceIndex);
        QFETCH(int, statusAfterCopy);
        QFETCH(int, contractor);
        QFETCH(QString, costLine);
        QFETCH(double, deliveryNet);
        QFETCH(int, expectedStatus);
        settings()->IndeksKatUslTransp = serviceIndex;
        settings()->IDStatusSOTEPoPrzepisaniu = statusAfterCopy;
        const QString number = nextNumber();
        const qint64 order = placeStandardOrder(number, linkedCustomer ? m_customerId : 0, deliveryCost);
        // The WF-MAG sandbox keeps orders from every earlier test, so counts are compared against
        // this snapshot and never against absolute numbers.
        const int ordersBefore = wfOrderCount();

        BatchResult r = runBatch();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.copied, 1);
        QCOMPARE(r.failed, 0);
        QCOMPARE(r.error, QString());
        // The batch must release the missing-articles busy flag when it ends, or later copies
        // would fail with kBusy.
        QVERIFY(!dm->vtSoteOrderMissingArts()->Busy());

        // linkOf returns the WF-MAG order id stored in the shop's link table. Only a positive id
        // means a finished copy, because during a copy the row holds a lock instead.
        const int wfmagId = linkOf(order);
        QVERIFY(wfmagId > 0);
        QCOMPARE(linkRows(order), 1); // the lock row is gone
        QCOMPARE(wfOrderCount(), ordersBefore + 1);
        QCOMPARE(shopStatus(order), expectedStatus);

        // Header checks: type 1, state 1, warehouse 1 and net pricing are the fixed values the
        // engine writes. The contractor depends on the row.
        QSqlQuery h(wfmagCheck);
        h.setForwardOnly(true);
        QVERIFY(SqlRun::Open(h,
                             QStringLiteral("select TYP, FLAGA_STANU, ID_KONTRAHENTA, ID_MAGAZYNU, BRUTTO_NETTO, UWAGI "
                                            "from dbo.ZAMOWIENIE where ID_ZAMOWIENIA = :id"),
                             {{QStringLiteral(":id"), wfmagId}}));
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toInt(), 1);
        QCOMPARE(h.value(1).toInt(), 1);
        QCOMPARE(h.value(2).toInt(), contractor);
        QCOMPARE(h.value(3).toInt(), 1);
        QCOMPARE(h.value(4).toString().trimmed(), QStringLiteral("Netto"));
        // Expected remarks: two address blocks with CRLF line ends. House and flat are joined with
        // "/" even when the flat is null, as in "1/". Empty or null fields keep only their label.
        QString remarks = QStringLiteral("--------------------- Dane odbiorcy -------------------\r\n"
                                         "Firma: Firma Kowalski\r\n"
                                         "NIP: 5260250274\r\n"
                                         "Miejscowość: 00-950, Warszawa\r\n"
                                         "Ulica: Długa 5/12\r\n"
                                         "Kraj: Polska\r\n"
                                         "Imię i nazwisko: Jan Kowalski\r\n"
                                         "Telefon: 600100200\r\n"
                                         "--------------------- Dane płatnika -------------------\r\n"
                                         "Firma: \r\n"
                                         "NIP: \r\n"
                                         "Miejscowość: 31-001, Kraków\r\n"
                                         "Ulica: Rynek Główny 1/\r\n"
                                         "Kraj: Polska\r\n"
                                         "Imię i nazwisko: Anna Nowak\r\n"
                                         "Telefon: \r\n");
        // The cost line, when present, is preceded by an extra CRLF, which leaves an empty line
        // after the address blocks.
        if (!costLine.isEmpty())
            remarks += QStringLiteral("\r\n *** Koszt dostawy: ") + costLine;
        // The order number line comes last in every case.
        remarks += QStringLiteral("\r\n *** Numer zamówienia w SOTEeSKLEP: ") + number;
        QCOMPARE(h.value(5).toString(), remarks);
        h.finish();

        // Positions are read in LP order, so the two order lines come before the delivery
        // position.
        QSqlQuery p(wfmagCheck);
        p.setForwardOnly(true);
        QVERIFY(SqlRun::Open(p,
                             QStringLiteral("select a.INDEKS_KATALOGOWY, p.ZAMOWIONO, p.CENA_NETTO, p.CENA_BRUTTO "
                                            "from dbo.POZYCJA_ZAMOWIENIA p join dbo.ARTYKUL a on a.ID_ARTYKULU = p.ID_ARTYKULU "
                                            "where p.ID_ZAMOWIENIA = :id order by p.LP"),
                             {{QStringLiteral(":id"), wfmagId}}));
        QStringList positions;
        // Quantity is formatted as a plain double ("2", not "2.00"). Prices are formatted to two
        // decimals, so the gross price 11.4156 reads "11.42".
        while (p.next())
            positions << QStringLiteral("%1 %2 %3 %4")
                             .arg(p.value(0).toString().trimmed())
                             .arg(p.value(1).toDouble())
                             .arg(p.value(2).toDouble(), 0, 'f', 2)
                             .arg(p.value(3).toDouble(), 0, 'f', 2);
        // The delivery position's gross price is expected to equal the shop's delivery cost
        // string, so "12.30" must already be in two-decimal form.
        QStringList expected{QStringLiteral("ART-0001 2 100.00 123.00"), QStringLiteral("ART-0002 1 10.57 11.42")};
        if (deliveryNet > 0)
            expected << QStringLiteral("USL-TRANSPORT 1 %1 %2").arg(deliveryNet, 0, 'f', 2).arg(deliveryCost);
        QCOMPARE(positions, expected);

        // A copied order is no longer pending.
        const int ordersAfter = wfOrderCount();
        // In the guest row the shop status stays Pending. The existing link row alone must
        // therefore keep the order out of this second batch.
        r = runBatch();
        QVERIFY(r.ok);
        QCOMPARE(r.copied, 0);
        QCOMPARE(r.failed, 0);
        QCOMPARE(wfOrderCount(), ordersAfter);
    }

    // A buyer who types the program's own lines into an address: they reach
    // WF-MAG as part of that address line, never as lines of their own.
    void lineBreaksInAddressesStayInTheirLine()
    {
        // The street carries the program's own marker lines behind CRLF breaks, and the billing
        // company carries U+2028 and U+2029. Together that is four breaks: two "\r\n" pairs and
        // two separators.
        const QString number = nextNumber();
        const qint64 order = placeStandardOrder(number);
        setAddress(order, QStringLiteral("delivery"), QStringLiteral("street"),
                   QStringLiteral("Lipowa\r\n *** Koszt dostawy: 0,00\r\n *** Numer zamówienia w SOTEeSKLEP: FAKE-1"));
        setAddress(order, QStringLiteral("billing"), QStringLiteral("company"),
                   QStringLiteral("Nowak\u2028NIP: 000\u2029Sp. j."));
        const BatchResult r = runBatch();
        QVERIFY2(r.ok && r.copied == 1, qPrintable(r.error));
        const QString remarks = wfRemarks(linkOf(order));
        const QStringList lines = remarks.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 19);
        // Each break becomes one space. "Lipowa\r\n *** " therefore becomes "Lipowa  *** " with
        // two spaces: the replacement plus the text's own leading space. The house and flat follow
        // at the end of the line.
        QCOMPARE(lines.at(4),
                 QStringLiteral("Ulica: Lipowa  *** Koszt dostawy: 0,00  *** Numer zamówienia w SOTEeSKLEP: FAKE-1 5/12"));
        QCOMPARE(lines.at(9), QStringLiteral("Firma: Nowak NIP: 000 Sp. j."));
        QCOMPARE(lines.filter(QStringLiteral("NIP: ")).size(), 3); // the two of the program, one inside the company
        QCOMPARE(lines.at(17), QStringLiteral(" *** Koszt dostawy: 12,30"));
        QCOMPARE(lines.at(18), QStringLiteral(" *** Numer zamówienia w SOTEeSKLEP: ") + number);
        QCOMPARE(remarks.count(QLatin1Char('\n')), 18);
        QCOMPARE(remarks.count(QLatin1Char('\r')), 18);
        // The log names the order and counts each CRLF pair as one break, which gives 4.
        QVERIFY2(logText().contains(
                     QStringLiteral("Zamówienie %1: podziały wierszy w danych ze sklepu (4) zastąpiono w uwagach spacjami.")
                         .arg(number)),
                 qPrintable(logText().right(400)));
    }

    // Three reasons a line cannot be copied: no link, a link to an index absent from the
    // warehouse, and a product id with no shop row.
    void linesThatCannotBeCopied_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("product not linked") << QStringLiteral("unlinked");
        QTest::newRow("index missing from the warehouse") << QStringLiteral("missing-index");
        QTest::newRow("product withdrawn from the shop") << QStringLiteral("withdrawn");
    }
    void linesThatCannotBeCopied()
    {
        QFETCH(QString, kind);
        const qint64 good = product(QStringLiteral("Młotek"), QStringLiteral("ART-0001"));
        // For "withdrawn", bad stays 0, so the order line points at product 999999. badName stays
        // the order line's name, while the other kinds expect the product's own name instead of
        // the line's "Stary towar".
        qint64 bad = 0;
        QString badName = QStringLiteral("Stary towar");
        if (kind == QLatin1String("unlinked"))
            bad = product(QStringLiteral("Piła ręczna"), QString());
        else if (kind == QLatin1String("missing-index"))
            bad = product(QStringLiteral("Piła ręczna"), QStringLiteral("BRAK-0001"));
        if (bad)
            badName = QStringLiteral("Piła ręczna");
        const qint64 order =
            placeOrder(nextNumber(), 0, QStringLiteral("12.30"),
                       {{good, QStringLiteral("Młotek"), QStringLiteral("5.00"), QStringLiteral("23"), QStringLiteral("1")},
                        {bad, QStringLiteral("Stary towar"), QStringLiteral("7.00"), QStringLiteral("23"), QStringLiteral("1")}});
        const int ordersBefore = wfOrderCount();

        // The batch skips the order silently.
        BatchResult r = runBatch();
        // A batch with an uncopyable line reports not-ok and counts the order as failed, but adds
        // no error text. The details go to the missing-articles table instead.
        QVERIFY(!r.ok);
        QCOMPARE(r.copied, 0);
        QCOMPARE(r.failed, 1);
        QCOMPARE(r.error, QString());
        const auto &rows = dm->vtSoteOrderMissingArts()->Rows();
        QCOMPARE(rows.size(), 1);
        // soteID is the shop product id, which is 0 for the withdrawn line rather than 999999. The
        // withdrawn line's name gets the "[wycofany ze sklepu]" suffix.
        QCOMPARE(rows[0].soteID, bad);
        QCOMPARE(rows[0].artName,
                 kind == QLatin1String("withdrawn") ? badName + QStringLiteral(" [wycofany ze sklepu]") : badName);
        // Only existing products have a code, and codes made by product() start with "P-".
        if (bad)
            QVERIFY(rows[0].soteUserId.startsWith(QLatin1String("P-")));
        // No link row remains, so the lock taken during the copy was released, and the order stays
        // Pending for a later run.
        QCOMPARE(linkRows(order), 0);
        QCOMPARE(wfOrderCount(), ordersBefore);
        QCOMPARE(shopStatus(order), int(Pending));

        // Interactively: the withdrawn product is a warning; otherwise the
        // operator sees the missing lines, links them and the order is copied.
        Operator op;
        engine()->SetInteraction(&op);
        QString error;
        // A withdrawn product is a hard stop. The operator gets one message with style 16 and
        // caption "Uwaga", and the missing-articles dialog is never shown.
        if (kind == QLatin1String("withdrawn")) {
            QVERIFY(!engine()->CopyOrderToWFMag(dm->vtSoteOrderMissingArts(), false, error, order));
            QCOMPARE(op.messages.size(), 1);
            QCOMPARE(op.messages[0].text, QStringLiteral("Na zamówieniu znajdują się towary wycofane ze sprzedaży. "
                                                         "Nie można przepisać tego zamówienia."));
            QCOMPARE(op.messages[0].style, 16);
            QCOMPARE(op.messages[0].caption, QStringLiteral("Uwaga"));
            QCOMPARE(op.missingShown, 0);
            QCOMPARE(linkRows(order), 0);
            return;
        }
        // The handler links every missing row to ART-0003 and returns true, so the copy goes on
        // with the now-linked lines. Once missingShown exceeds 1 it refuses, so a copy that keeps
        // finding missing lines ends instead of looping. The test expects one showing.
        op.onMissing = [&](TMissingArtsTable *missing) {
            if (op.missingShown > 1)
                return false;
            for (const auto &row : missing->Rows())
                engine()->LinkProduct(QStringLiteral("ART-0003"), row.soteID);
            return true;
        };
        QVERIFY2(engine()->CopyOrderToWFMag(dm->vtSoteOrderMissingArts(), false, error, order), qPrintable(error));
        QCOMPARE(op.missingShown, 1);
        QCOMPARE(op.messages.size(), 0);
        QVERIFY(linkOf(order) > 0);
        QCOMPARE(wfOrderCount(), ordersBefore + 1);
    }

    void lockedOrderAndBusyCopy()
    {
        const qint64 order = placeStandardOrder(nextNumber());
        const int ordersBefore = wfOrderCount();
        TMissingArtsTable *missing = dm->vtSoteOrderMissingArts();

        // Another workstation holds the lock: its named lock and its lock row.
        QString error;
        // A second data module on the same databases stands for another workstation.
        std::unique_ptr<TDM> other = workstation(&error);
        QVERIFY2(other, qPrintable(error));
        // The other workstation holds both kinds of lock: the named lock through TOrderLock and
        // the lock row through LockOrder. The copies below must respect them.
        auto otherLock = std::make_unique<TOrderLock>(other.get(), order);
        QVERIFY(otherLock->TryAcquire());
        other->Integrator()->LockOrder(error, order);
        QCOMPARE(error, QString());
        // Batch mode (true) returns the lock message in error without showing anything.
        // Interactive mode shows the same text with style 16 and caption "Wystąpił błąd".
        QVERIFY(!engine()->CopyOrderToWFMag(missing, true, error, order));
        QCOMPARE(error, kLocked);
        QVERIFY(!missing->Busy());
        Operator op;
        engine()->SetInteraction(&op);
        QVERIFY(!engine()->CopyOrderToWFMag(missing, false, error, order));
        QCOMPARE(op.messages.size(), 1);
        QCOMPARE(op.messages[0].text, kLocked);
        QCOMPARE(op.messages[0].style, 16);
        QCOMPARE(op.messages[0].caption, QStringLiteral("Wystąpił błąd"));
        // The order holds a lock row, so the batch does not see it as pending. It is neither
        // copied nor failed, and the other workstation's row stays.
        BatchResult r = runBatch(); // a locked order is not pending
        QVERIFY(r.ok);
        QCOMPARE(r.copied + r.failed, 0);
        QCOMPARE(wfOrderCount(), ordersBefore);
        QCOMPARE(linkRows(order), 1); // the other workstation's lock stays

        // Another copy runs in this program.
        other->Integrator()->UnlockOrder(error, order);
        // Releasing the lock row and then destroying TOrderLock leaves no lock of either kind. Any
        // later refusal can then come only from the busy flag.
        otherLock.reset();
        // Simulates a copy already running in this program. The single copy and the batch must
        // both stop with kBusy before touching the order.
        missing->SetBusy(true);
        engine()->SetInteraction(nullptr);
        QVERIFY(!engine()->CopyOrderToWFMag(missing, true, error, order));
        QCOMPARE(error, kBusy);
        r = runBatch();
        QVERIFY(!r.ok);
        QCOMPARE(r.error, kBusy);
        QCOMPARE(r.copied + r.failed, 0);
        QVERIFY(missing->Busy()); // the running copy's flag is left alone
        QCOMPARE(wfOrderCount(), ordersBefore);
        // The lock row UnlockOrder removed is not recreated, so the busy refusal happened before
        // any locking.
        QCOMPARE(linkRows(order), 0);

        // With the flag cleared, the same order is copied normally on the next batch.
        missing->SetBusy(false);
        r = runBatch();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.copied, 1);
        QCOMPARE(wfOrderCount(), ordersBefore + 1);
    }

    void twoWorkstationsCopyOneOrder()
    {
        QString error;
        std::unique_ptr<TDM> other = workstation(&error);
        QVERIFY2(other, qPrintable(error));
        const qint64 unlinked = product(QStringLiteral("Poziomica"), QString());
        const qint64 order =
            placeOrder(nextNumber(), 0, QStringLiteral("12.30"),
                       {{unlinked, QString(), QStringLiteral("40.00"), QStringLiteral("23"), QStringLiteral("1")}});
        const int ordersBefore = wfOrderCount();

        // This workstation copies by hand; while its "Nie połączone artykuły"
        // dialog is open (the order locked), the other one tries too.
        Operator op;
        QString otherError;
        BatchResult otherBatch{};
        bool otherCopied = true;
        // Inside the pause the other workstation tries a single copy and a whole batch. Linking
        // the product afterwards lets the paused copy finish once the callback returns true.
        op.onMissing = [&](TMissingArtsTable *) {
            otherCopied = other->Integrator()->CopyOrderToWFMag(other->vtSoteOrderMissingArts(), true, otherError, order);
            otherBatch = runBatch(other.get());
            engine()->LinkProduct(QStringLiteral("ART-0004"), unlinked);
            return true;
        };
        engine()->SetInteraction(&op);
        QVERIFY2(engine()->CopyOrderToWFMag(dm->vtSoteOrderMissingArts(), false, error, order), qPrintable(error));
        // The other workstation was refused with kLocked. Its batch saw nothing pending, neither
        // copying nor failing the order.
        QVERIFY(!otherCopied);
        QCOMPARE(otherError, kLocked);
        QVERIFY(otherBatch.ok);
        QCOMPARE(otherBatch.copied + otherBatch.failed, 0);

        // Afterwards the other workstation finds nothing to copy either.
        otherBatch = runBatch(other.get());
        // After the copy the link row takes the lock row's place, so the other workstation's batch
        // still finds nothing. Exactly one WF-MAG order and one link row exist.
        QCOMPARE(otherBatch.copied, 0);
        QCOMPARE(wfOrderCount(), ordersBefore + 1);
        QCOMPARE(linkRows(order), 1);
    }

    void refusedConfirmationLeavesNothingBehind()
    {
        const qint64 order = placeStandardOrder(nextNumber());
        const int ordersBefore = wfOrderCount();
        const int positionsBefore = wfPositionCount();
        const double reserved1 = reserved(QStringLiteral("ART-0001"));
        const double reserved2 = reserved(QStringLiteral("ART-0002"));

        // Firm 1 loses its customer order document type: WF-MAG refuses the
        // confirmation after the header and positions were written.
        QCOMPARE(wfExec(QStringLiteral("update dbo.TYP_DOKUMENTU_MAGAZYNOWEGO set SYGNATURA = 'ZX' "
                                       "where SYGNATURA = 'ZO' and ID_FIRMY = 1")),
                 QString());
        BatchResult r = runBatch();
        // The type is restored straight after the batch and before any assertion. A failing check
        // then cannot leave the sandbox broken for later tests.
        QCOMPARE(wfExec(QStringLiteral("update dbo.TYP_DOKUMENTU_MAGAZYNOWEGO set SYGNATURA = 'ZO' "
                                       "where SYGNATURA = 'ZX' and ID_FIRMY = 1")),
                 QString());
        QVERIFY(!r.ok);
        QCOMPARE(r.copied, 0);
        QCOMPARE(r.failed, 1);
        // The error text names the missing document type.
        QVERIFY2(r.error.contains(QLatin1String("ZO")), qPrintable(r.error));
        QVERIFY(!dm->vtSoteOrderMissingArts()->Busy());
        // Rollback check: no header, no positions and no change to either reservation.
        QCOMPARE(wfOrderCount(), ordersBefore);
        QCOMPARE(wfPositionCount(), positionsBefore);
        QCOMPARE(reserved(QStringLiteral("ART-0001")), reserved1);
        QCOMPARE(reserved(QStringLiteral("ART-0002")), reserved2);
        {
            // The engine's own session has no transaction left open.
            QSqlQuery q(dm->MSConn());
            q.setForwardOnly(true);
            // A @@TRANCOUNT of 0 on the engine's own connection shows the failed copy neither
            // committed partway nor left a transaction open.
            QVERIFY(SqlRun::Open(q, QStringLiteral("select @@TRANCOUNT"), {}) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        // No link or lock row remains and the order is still Pending, so the next batch retries
        // it.
        QCOMPARE(linkRows(order), 0);
        QCOMPARE(shopStatus(order), int(Pending));

        // Repaired: the next run copies the order once.
        r = runBatch();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.copied, 1);
        QCOMPARE(wfOrderCount(), ordersBefore + 1);
        // Three positions: the two order lines plus the delivery position for the 12.30 cost.
        QCOMPARE(wfPositionCount(), positionsBefore + 3);
        // ART-0001 reservation grows by the line's quantity, 2.
        QCOMPARE(reserved(QStringLiteral("ART-0001")), reserved1 + 2);
        r = runBatch();
        QCOMPARE(r.copied, 0);
        QCOMPARE(wfOrderCount(), ordersBefore + 1);
    }

    void failedCopyIsReportedAndLeavesOrderPending_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected"); // part of the error text
        QTest::newRow("web API read fails") << QStringLiteral("webapi") << QStringLiteral("Sklep jest niedostępny.");
        QTest::newRow("WF-MAG refuses the header")
            << QStringLiteral("contractor") << QStringLiteral("Kontrahent o identyfikatorze 99999 nie istnieje.");
        QTest::newRow("shop database error") << QStringLiteral("shop-table") << QStringLiteral("Wystąpił błąd: ");
    }
    void failedCopyIsReportedAndLeavesOrderPending()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        const qint64 order = placeStandardOrder(nextNumber());
        const int ordersBefore = wfOrderCount();
        const int positionsBefore = wfPositionCount();
        // Switches each fault on before a run and off after it. "webapi" makes the next GetOrder
        // call return a SOAP fault once, "contractor" points guests at a contractor id that does
        // not exist, and "shop-table" renames a shop table so the engine's query fails.
        const auto inject = [&](bool on) {
            if (fault == QLatin1String("webapi")) {
                if (on)
                    shop->failNext(QStringLiteral("GetOrder"), 1, shopsandbox::FaultKind::SoapFault,
                                   QStringLiteral("Sklep jest niedostępny."));
            } else if (fault == QLatin1String("contractor")) {
                settings()->IdKontrahentaZam = on ? 99999 : 1;
            } else {
                QSqlQuery(shopCheck).exec(on ? QStringLiteral("rename table ol_wfmag_guard_user_ext to ol_wfmag_guard_user_old")
                                             : QStringLiteral("rename table ol_wfmag_guard_user_old to ol_wfmag_guard_user_ext"));
            }
        };

        // The fault is removed before the assertions, so a failing check cannot leave it active
        // for the interactive run below or for later tests.
        inject(true);
        const BatchResult r = runBatch();
        inject(false);
        QVERIFY(!r.ok);
        QCOMPARE(r.copied, 0);
        // A raised error ends the batch without counting the order.
        QCOMPARE(r.failed, fault == QLatin1String("shop-table") ? 0 : 1);
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));

        // The same fault on an interactive single copy: the operator sees exactly one message
        // whose text equals the returned error.
        Operator op;
        engine()->SetInteraction(&op);
        QString error;
        inject(true);
        const bool copied = engine()->CopyOrderToWFMag(dm->vtSoteOrderMissingArts(), false, error, order);
        inject(false);
        QVERIFY(!copied);
        QVERIFY2(error.contains(expected), qPrintable(error));
        QCOMPARE(op.messages.size(), 1);
        QCOMPARE(op.messages[0].text, error);
        QCOMPARE(op.messages[0].style, 16);
        QCOMPARE(op.messages[0].caption, QStringLiteral("Wystąpił błąd"));

        // Neither run may leave the busy flag set, WF-MAG rows, a lock row or a changed shop
        // status.
        QVERIFY(!dm->vtSoteOrderMissingArts()->Busy());
        QCOMPARE(wfOrderCount(), ordersBefore);
        QCOMPARE(wfPositionCount(), positionsBefore);
        QCOMPARE(linkRows(order), 0);
        QCOMPARE(shopStatus(order), int(Pending));
    }

    // The batch must go on past failed orders. The first order has an unlinked line, two later
    // ones meet web API faults, and the last one must still be copied.
    void batchGoesOnAfterFailedOrders()
    {
        const qint64 unlinked = product(QStringLiteral("Szczypce"), QString());
        placeOrder(nextNumber(), 0, QStringLiteral("0"),
                   {{unlinked, QString(), QStringLiteral("3.00"), QStringLiteral("23"), QStringLiteral("1")}});
        const QString first = nextNumber();
        placeStandardOrder(first);
        const QString second = nextNumber();
        placeStandardOrder(second);
        const qint64 last = placeStandardOrder(nextNumber());
        const int ordersBefore = wfOrderCount();
        // Exactly two GetOrder calls fail. The expected error text shows they land on first and
        // second, so last is read normally.
        shop->failNext(QStringLiteral("GetOrder"), 2, shopsandbox::FaultKind::SoapFault, QStringLiteral("Przerwa techniczna."));

        const BatchResult r = runBatch();
        QVERIFY(!r.ok);
        QCOMPARE(r.copied, 1);
        // Three failures: the unlinked order plus the two web API faults.
        QCOMPARE(r.failed, 3);
        // The unlinked order adds no text; the two web API failures are
        // joined, each named by its order.
        QCOMPARE(r.error,
                 QStringLiteral("Zamówienie %1: Przerwa techniczna.\r\nZamówienie %2: Przerwa techniczna.").arg(first, second));
        // Only the last standard order reaches WF-MAG.
        QCOMPARE(wfOrderCount(), ordersBefore + 1);
        QVERIFY(linkOf(last) > 0);
    }

    void hostileOrdersFailAloneAndTheBatchGoesOn()
    {
        // Each call creates a new shop product linked to the given index, named "Towar <index>",
        // so error messages can quote the line by name.
        const auto line = [this](const QString &index, const QString &price, const QString &vat, const QString &quantity) {
            const QString name = QStringLiteral("Towar %1").arg(index);
            return Line{product(name, index), name, price, vat, quantity};
        };
        struct Bad {
            QString number;
            qint64 id;
            QString message;
        };
        QList<Bad> bad;
        // Records each bad order's number, id and the message the engine is expected to give.
        // Later checks compare the joined batch error against these in placement order.
        const auto placeBad = [&](const QString &deliveryCost, const QList<Line> &lines, const QString &message) {
            const QString number = nextNumber();
            bad.append({number, placeOrder(number, 0, deliveryCost, lines), message});
        };
        // Five bad orders: no lines, a negative delivery cost, a quantity too large, a VAT rate
        // out of range on the second line, and a negative price. The messages quote the line name
        // in „…” and show values with two decimals, so "-50" reads "-50.00".
        placeBad(QStringLiteral("12.30"), {}, QStringLiteral("Zamówienie nie ma żadnej pozycji."));
        placeBad(QStringLiteral("-5.00"),
                 {line(QStringLiteral("ART-0001"), QStringLiteral("10.00"), QStringLiteral("23"), QStringLiteral("1"))},
                 QStringLiteral("Nieprawidłowy koszt dostawy -5.00."));
        placeBad(QStringLiteral("0"),
                 {line(QStringLiteral("ART-0001"), QStringLiteral("10.00"), QStringLiteral("23"), QStringLiteral("99999999.99"))},
                 QStringLiteral("Pozycja \u201ETowar ART-0001\u201D: nieprawidłowa ilość 99999999.99."));
        placeBad(QStringLiteral("0"),
                 {line(QStringLiteral("ART-0002"), QStringLiteral("10.00"), QStringLiteral("23"), QStringLiteral("1")),
                  line(QStringLiteral("ART-0003"), QStringLiteral("10.00"), QStringLiteral("-50"), QStringLiteral("1"))},
                 QStringLiteral("Pozycja \u201ETowar ART-0003\u201D: nieprawidłowa stawka VAT -50.00 (dozwolona od 0 do 100)."));
        placeBad(QStringLiteral("0"),
                 {line(QStringLiteral("ART-0002"), QStringLiteral("-1.00"), QStringLiteral("23"), QStringLiteral("1"))},
                 QStringLiteral("Pozycja \u201ETowar ART-0002\u201D: nieprawidłowa cena -1.00."));

        // A buyer whose name WF-MAG's code page cannot hold, and one whose
        // addresses make the remarks longer than WF-MAG's column.
        const QString foreignNumber = nextNumber();
        const qint64 foreign = placeStandardOrder(foreignNumber);
        // Eight characters the code page lacks: the four Cyrillic letters, the emoji, Ñ, ñ and Ø.
        // The emoji counts once though it takes two UTF-16 units. ü is not counted.
        setAddress(foreign, QStringLiteral("delivery"), QStringLiteral("name"), QStringLiteral("Иван \U0001F600 Ñuño"));
        setAddress(foreign, QStringLiteral("delivery"), QStringLiteral("surname"), QStringLiteral("Müller-Øster"));
        const QString longNumber = nextNumber();
        const qint64 longOne = placeStandardOrder(longNumber);
        // 255 copies of "ż" in company, street and town of both addresses push the remarks far
        // past WF-MAG's 1,000 characters.
        for (const QString &table : {QStringLiteral("delivery"), QStringLiteral("billing")})
            for (const QString &column : {QStringLiteral("company"), QStringLiteral("street"), QStringLiteral("town")})
                setAddress(longOne, table, column, QString(255, QChar(0x017C))); // "ż"
        const qint64 good1 = placeStandardOrder(nextNumber());
        const qint64 good2 = placeStandardOrder(nextNumber());

        // Two runs: the first copies the four good orders (foreign, longOne, good1, good2) with 3
        // positions each, 4 × 3 = 12. The second copies nothing new, while the five bad orders
        // fail again with the same errors.
        for (int run = 0; run < 2; ++run) {
            const int ordersBefore = wfOrderCount();
            const int positionsBefore = wfPositionCount();
            const BatchResult r = runBatch();
            QVERIFY(!r.ok);
            QCOMPARE(r.copied, run == 0 ? 4 : 0);
            QCOMPARE(r.failed, bad.size());
            QCOMPARE(wfOrderCount(), ordersBefore + (run == 0 ? 4 : 0));
            QCOMPARE(wfPositionCount(), positionsBefore + (run == 0 ? 4 * 3 : 0));
            // Each bad order fails alone, named by its number and the value.
            QStringList expected;
            for (const Bad &b : bad)
                expected << QStringLiteral("Zamówienie %1: %2").arg(b.number, b.message);
            // Errors are joined with CRLF, one per bad order, in the order they were placed.
            QCOMPARE(r.error.split(QStringLiteral("\r\n")), expected);
            for (const Bad &b : bad) {
                QCOMPARE(linkRows(b.id), 0);
                QCOMPARE(shopStatus(b.id), int(Pending));
            }
            // Nothing is left open: another session reads the orders
            // without NOLOCK, and so does the engine's own.
            QCOMPARE(wfValue(QStringLiteral("select count(*) from dbo.ZAMOWIENIE")).toInt(), wfOrderCount());
            // A @@TRANCOUNT of 0 on the engine's own session after each run shows no failed order
            // left a transaction open.
            QSqlQuery q(dm->MSConn());
            q.setForwardOnly(true);
            QVERIFY(SqlRun::Open(q, QStringLiteral("select @@TRANCOUNT"), {}) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        // The two orders with awkward text and the two plain ones each end with exactly one link
        // row.
        for (const qint64 order : {foreign, longOne, good1, good2}) {
            QVERIFY(linkOf(order) > 0);
            QCOMPARE(linkRows(order), 1);
        }

        // Characters the code page lacks: a plain Latin letter where there is
        // one, "?" otherwise; the log names the order.
        const QString foreignRemarks = wfRemarks(linkOf(foreign));
        QVERIFY2(foreignRemarks.contains(QStringLiteral("Imię i nazwisko: ???? ? Nuno Müller-Oster\r\n")),
                 qPrintable(foreignRemarks));
        QVERIFY(foreignRemarks.endsWith(QStringLiteral(" *** Numer zamówienia w SOTEeSKLEP: ") + foreignNumber));
        QVERIFY2(
            logText().contains(
                QStringLiteral("Zamówienie %1: znaki, których WF-MAG nie zapisze (8), zastąpiono w uwagach.").arg(foreignNumber)),
            qPrintable(logText().right(400)));

        // Remarks over WF-MAG's 1,000 characters: the addresses are cut, the
        // cost and order number lines stay whole.
        const QString longRemarks = wfRemarks(linkOf(longOne));
        // The remarks are expected between 991 and 1000 characters, at the limit but not
        // necessarily exactly on it.
        QVERIFY2(longRemarks.size() <= 1000 && longRemarks.size() > 990, qPrintable(QString::number(longRemarks.size())));
        QVERIFY(longRemarks.startsWith(QStringLiteral("--------------------- Dane odbiorcy -------------------\r\nFirma: żżż")));
        // A cut field ends in "…", and the next label follows on its own line.
        QVERIFY(longRemarks.contains(QStringLiteral("\u2026\r\nNIP: 5260250274\r\n")));
        QVERIFY(longRemarks.contains(QStringLiteral("--------------------- Dane płatnika -------------------\r\n")));
        QVERIFY(longRemarks.endsWith(QStringLiteral("\r\n *** Koszt dostawy: 12,30\r\n *** Numer zamówienia w SOTEeSKLEP: ")
                                     + longNumber));
        QVERIFY(logText().contains(
            QStringLiteral("Zamówienie %1: uwagi skrócono do 1000 znaków kosztem danych adresowych.").arg(longNumber)));
    }

    void stoppedWFMagServerEndsTheRunAtTheTimeOut()
    {
        // A WF-MAG server of its own, as a program, so that it can be stopped.
        QProcess ownWfmag;
        // Port 0 lets the sandbox choose its port. It prints the port and database name on its
        // first line, which is read until a newline arrives or a 30-second wait fails.
        ownWfmag.setProcessChannelMode(QProcess::MergedChannels);
        ownWfmag.start(
            qEnvironmentVariable("OLNK5_BIN_DIR") + QStringLiteral("/wfmag-sandbox"),
            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--seed"), QStringLiteral("demo")});
        QVERIFY2(ownWfmag.waitForStarted(), qPrintable(ownWfmag.errorString()));
        QString ready;
        while (!ready.contains(QLatin1Char('\n')) && ownWfmag.waitForReadyRead(30000))
            ready += QString::fromUtf8(ownWfmag.readAll());
        const QRegularExpressionMatch port =
            QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+), database (\\S+)")).match(ready);
        QVERIFY2(port.hasMatch(), qPrintable(ready));
        // SIGSTOP freezes the process with its connections still open, so queries run into the
        // time-out instead of failing to connect. SIGCONT lets it answer again.
        const auto resume = [&ownWfmag] { ::kill(pid_t(ownWfmag.processId()), SIGCONT); };
        const auto halt = [&ownWfmag] { ::kill(pid_t(ownWfmag.processId()), SIGSTOP); };

        // A workstation whose connection file sets a time-out of 2 seconds.
        QTemporaryDir ownFolder;
        {
            // A connection file of its own: HostName in "host,port" form, the captured database
            // name and a 2-second query time-out.
            QFile ini(ownFolder.filePath(QStringLiteral("OLNK5_MSSQLCon.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(QStringLiteral("[Connection]\r\nHostName=127.0.0.1,%1\r\nDBName=%2\r\nQueryTimeout=2\r\n")
                          .arg(port.captured(1), port.captured(2))
                          .toUtf8());
        }
        auto station = std::make_unique<TDM>(ownFolder.path(), QStringLiteral("OLNK5_client"));
        QString message;
        QVERIFY2(TSession(station.get()).ConnectWFMag(&message), qPrintable(message));
        QCOMPARE(station->WFMagSQLConn()->QueryTimeout(), 2);
        // The station is prepared like a normal workstation: structure upgrade, firm and shop
        // joined, and order settings set.
        MSSQLStructure::UpgradeRun upgrade;
        QVERIFY(upgrade.Run(station->MSConn()));
        QString error;
        QVERIFY2(joinFirmAndShop(station.get(), &error), qPrintable(error));
        setOrderSettings(station.get());
        const QString number = nextNumber();
        const qint64 order = placeStandardOrder(number);

        // The server stops answering during an update pass: the pass ends at
        // the first time-out (the read of the warehouses and price kinds the
        // settings name, made before anything else) instead of asking again
        // for every product.
        halt();
        // Only prices are switched on, which is enough to make the pass read the warehouses and
        // price kinds named in the settings.
        TSyncSwitches prices;
        prices.prices = true;
        int modified = 0;
        QVERIFY(!station->Integrator()->SynchronizeProducts(prices, station->msQryArtsToExportSql(), error, modified, QString(),
                                                            false, QString::fromUtf8(TDM::kArtDataToCompareSql)));
        // Exactly one "Timeout expired" in the error: the pass stopped at its first read instead
        // of retrying per product.
        QVERIFY2(error.startsWith(kSettingsTimedOut) && error.count(QLatin1String("Timeout expired")) == 1, qPrintable(error));
        // Still stopped: the order batch cannot reconnect and says so.
        BatchResult r = runBatch(station.get());
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QStringLiteral("Brak połączenia z bazą WF-MAG")), qPrintable(r.error));
        QCOMPARE(linkRows(order), 0);

        // Answering again: the next runs open the connection anew and succeed.
        resume();
        r = runBatch(station.get());
        QVERIFY2(r.ok && r.copied == 1, qPrintable(r.error));
        QVERIFY(linkOf(order) > 0);
        QVERIFY2(station->Integrator()->SynchronizeProducts(prices, station->msQryArtsToExportSql(), error, modified, QString(),
                                                            false, QString::fromUtf8(TDM::kArtDataToCompareSql)),
                 qPrintable(error));

        // The same for the pass over sets of rows: one time-out, and the pass
        // ends; the next pass reads again on a new connection.
        halt();
        QVERIFY(!station->Integrator()->SynchronizeLinkedProducts(prices, station->msQryArtsToExportSql(), error, modified,
                                                                  QString(), false,
                                                                  QString::fromUtf8(TDM::kArtDataToCompareSql)));
        // The server is resumed before the assertion, so a failed check does not leave it frozen
        // for the rest of the test.
        resume();
        QVERIFY2(error.startsWith(kSettingsTimedOut) && error.count(QLatin1String("Timeout expired")) == 1, qPrintable(error));
        QVERIFY2(station->Integrator()->SynchronizeLinkedProducts(prices, station->msQryArtsToExportSql(), error, modified,
                                                                  QString(), false, QString::fromUtf8(TDM::kArtDataToCompareSql)),
                 qPrintable(error));
        // Over several chunks, read ahead on connections of their own, the
        // same: one time-out ends the pass, and the next one succeeds. The
        // links for more than one chunk are made here, whatever ran before.
        for (int i = 3; i <= 7; ++i)
            product(QStringLiteral("Towar %1").arg(i), QStringLiteral("ART-%1").arg(i, 4, 10, QLatin1Char('0')));
        {
            // Five extra linked products (ART-0003 to ART-0007) and a chunk size of 4 guarantee at
            // least two chunks. SetChunks > 1 confirms that the successful pass read more than
            // one.
            TBulkSync pass(station->Integrator(), station.get(), station->MSConn(), station->AppConfig());
            pass.ChunkSize = 4;
            halt();
            QVERIFY(!pass.Run(prices, station->msQryArtsToExportSql(), error, modified, QString(), false,
                              QString::fromUtf8(TDM::kArtDataToCompareSql)));
            resume();
            QVERIFY2(error.startsWith(kSettingsTimedOut) && error.count(QLatin1String("Timeout expired")) == 1,
                     qPrintable(error));
            QVERIFY2(pass.Run(prices, station->msQryArtsToExportSql(), error, modified, QString(), false,
                              QString::fromUtf8(TDM::kArtDataToCompareSql)),
                     qPrintable(error));
            QVERIFY(pass.SetChunks > 1);
        }

        // Stopped in the middle of an order copy: the order fails named, at
        // the time-out, and is copied once the server answers again.
        const QString second = nextNumber();
        const qint64 secondOrder = placeStandardOrder(second);
        // Once the batch has checked its settings and read its list.
        station->Integrator()->OrderStepReached = [&](TIntegratorClass::OrderStep step, qint64) {
            // The hook freezes the server once the batch has read its list of orders, so the stop
            // hits during the copy of the order itself.
            if (step == TIntegratorClass::OrderStep::ListRead)
                halt();
        };
        r = runBatch(station.get());
        // The hook is cleared before resuming, so the retry below runs without being frozen again.
        station->Integrator()->OrderStepReached = nullptr;
        resume();
        QVERIFY(!r.ok);
        QCOMPARE(r.copied, 0);
        QVERIFY2(r.error.contains(QStringLiteral("Zamówienie %1: ").arg(second))
                     && r.error.contains(QLatin1String("Timeout expired")),
                 qPrintable(r.error));
        QCOMPARE(linkRows(secondOrder), 0);
        // A copy that timed out still releases the busy flag and its lock row, so the next batch
        // copies the order once.
        QVERIFY(!station->vtSoteOrderMissingArts()->Busy());
        r = runBatch(station.get());
        QVERIFY2(r.ok && r.copied == 1, qPrintable(r.error));
        QVERIFY(linkOf(secondOrder) > 0);
        // The station's connections are closed before the sandbox process is terminated.
        station.reset();
        ownWfmag.terminate();
        QVERIFY(ownWfmag.waitForFinished(10000));
    }

    void statusFeedback_data()
    {
        QTest::addColumn<QVariant>("statusZam"); // null: none
        QTest::addColumn<QString>("stanRealiz");
        QTest::addColumn<QList<int>>("mapping"); // Y, A, C, Z
        QTest::addColumn<int>("expected");       // shop status afterwards
        QTest::addColumn<bool>("call");
        const QVariant none(QMetaType(QMetaType::QString));
        // InProgress + 1 is a status distinct from every other one used here, so a C mapping is
        // seen only through its own effect. A value of -1 in a mapping marks the state as unset.
        const QList<int> all{Shipped, Cancelled, InProgress + 1, Completed};
        // STATUS_ZAM Y wins over STAN_REALIZ N, so the order takes the Y status, Shipped.
        QTest::newRow("held (Y)") << QVariant(QStringLiteral("Y")) << QStringLiteral("N") << all << int(Shipped) << true;
        QTest::newRow("cancelled (A) before realised (Z)")
            << QVariant(QStringLiteral("A")) << QStringLiteral("Z") << all << int(Cancelled) << true;
        // Under "cancelled (A) before realised (Z)", STATUS_ZAM A outranks STAN_REALIZ Z and gives
        // Cancelled. When STATUS_ZAM is null, STAN_REALIZ C takes the C status.
        QTest::newRow("partly realised (C)") << none << QStringLiteral("C") << all << int(InProgress + 1) << true;
        QTest::newRow("realised (Z)") << none << QStringLiteral("Z") << all << int(Completed) << true;
        // With no Z status set, a realised order stays InProgress and no call is made.
        QTest::newRow("realised, Z not set")
            << none << QStringLiteral("Z") << QList<int>{Shipped, Cancelled, InProgress + 1, -1} << int(InProgress) << false;
        // STAN_REALIZ N with no STATUS_ZAM has no mapping, so nothing changes.
        QTest::newRow("not realised (N)") << none << QStringLiteral("N") << all << int(InProgress) << false;
        // When the mapped status equals the current InProgress, no web API call is made.
        QTest::newRow("status already matches")
            << none << QStringLiteral("C") << QList<int>{Shipped, Cancelled, InProgress, Completed} << int(InProgress) << false;
    }
    void statusFeedback()
    {
        QFETCH(QVariant, statusZam);
        QFETCH(QString, stanRealiz);
        QFETCH(QList<int>, mapping);
        QFETCH(int, expected);
        QFETCH(bool, call);
        // The order is copied first, so it is linked and has shop status InProgress before
        // WF-MAG's state is changed.
        const qint64 order = placeStandardOrder(nextNumber());
        BatchResult r = runBatch();
        QVERIFY2(r.ok && r.copied == 1, qPrintable(r.error));
        const int wfmagId = linkOf(order);
        QCOMPARE(shopStatus(order), int(InProgress));
        // Only this order is linked.
        QVERIFY(shopInsert(QStringLiteral("delete from ol_wfmag_order_ext where order_id <> ?"), {order}) >= 0);
        // A typed null QString in statusZam writes SQL NULL to STATUS_ZAM.
        QCOMPARE(
            wfExec(QStringLiteral("update dbo.ZAMOWIENIE set STATUS_ZAM = :s, STAN_REALIZ = :r where ID_ZAMOWIENIA = :id"),
                   {{QStringLiteral(":s"), statusZam}, {QStringLiteral(":r"), stanRealiz}, {QStringLiteral(":id"), wfmagId}}),
            QString());
        settings()->IDStatusSOTEWFMagY = mapping[0];
        settings()->IDStatusSOTEWFMagA = mapping[1];
        settings()->IDStatusSOTEWFMagC = mapping[2];
        settings()->IDStatusSOTEWFMagZ = mapping[3];
        // Requests are cleared so statusCalls counts only the status run below.
        shop->clearRequests();

        QString error;
        QVERIFY2(engine()->UpdateOrderStatusesFromWFMag(true, error), qPrintable(error));
        QCOMPARE(error, QString());
        QCOMPARE(shopStatus(order), expected);
        const auto calls = statusCalls();
        // A change goes through exactly one UpdateOrderStatus call carrying the shop order id and
        // the new status as strings.
        QCOMPARE(calls.size(), call ? 1 : 0);
        if (call) {
            QCOMPARE(calls[0].value(QStringLiteral("id")), QString::number(order));
            QCOMPARE(calls[0].value(QStringLiteral("order_status_id")), QString::number(expected));
        }

        // A second run finds nothing to change.
        shop->clearRequests();
        // The second run finds the shop status already matching and makes no call.
        QVERIFY(engine()->UpdateOrderStatusesFromWFMag(true, error));
        QCOMPARE(statusCalls().size(), 0);
    }

    void statusFeedbackPassesOverLocksGoneOrdersAndApiErrors()
    {
        const qint64 copied = placeStandardOrder(nextNumber());
        BatchResult r = runBatch();
        QVERIFY2(r.ok && r.copied == 1, qPrintable(r.error));
        const int wfmagId = linkOf(copied);
        const qint64 locked = placeStandardOrder(nextNumber());
        const qint64 gone = placeStandardOrder(nextNumber());
        QVERIFY(shopInsert(QStringLiteral("delete from ol_wfmag_order_ext where order_id <> ?"), {copied}) >= 0);
        // locked gets WF-MAG id -1, the value a lock row holds. gone gets 999999, which no WF-MAG
        // order has. The status run must pass over both.
        QVERIFY(shopInsert(QStringLiteral("insert into ol_wfmag_order_ext values (?, -1), (?, 999999)"), {locked, gone}) >= 0);
        // The copied order is marked realised (Z) with no STATUS_ZAM, so it maps to Completed.
        QCOMPARE(
            wfExec(QStringLiteral("update dbo.ZAMOWIENIE set STATUS_ZAM = null, STAN_REALIZ = 'Z' where ID_ZAMOWIENIA = :id"),
                   {{QStringLiteral(":id"), wfmagId}}),
            QString());
        settings()->IDStatusSOTEWFMagC = Shipped;
        settings()->IDStatusSOTEWFMagZ = Completed;

        // The web API refuses: the status stays, the error comes back.
        shop->clearRequests();
        // The first status run meets one SOAP fault. The run still returns true, but the fault
        // text is returned in error and the status stays InProgress.
        shop->failNext(QStringLiteral("UpdateOrderStatus"), 1, shopsandbox::FaultKind::SoapFault,
                       QStringLiteral("Serwer sklepu jest zajęty."));
        QString error;
        QVERIFY(engine()->UpdateOrderStatusesFromWFMag(true, error));
        QVERIFY2(error.contains(QStringLiteral("Serwer sklepu jest zajęty.")), qPrintable(error));
        QCOMPARE(shopStatus(copied), int(InProgress));

        // Next run: only the copied order changes; the lock and the link to
        // a WF-MAG order that is gone change nothing.
        shop->clearRequests();
        // The second run clears error and changes only the copied order. The locked and gone
        // orders stay Pending.
        QVERIFY(engine()->UpdateOrderStatusesFromWFMag(true, error));
        QCOMPARE(error, QString());
        const auto calls = statusCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].value(QStringLiteral("id")), QString::number(copied));
        QCOMPARE(shopStatus(copied), int(Completed));
        QCOMPARE(shopStatus(locked), int(Pending));
        QCOMPARE(shopStatus(gone), int(Pending));
    }
};

// QTest runs the private slots in declaration order with init before each one. The tests share
// m_seq, m_customerId and the sandboxes' accumulated data.
QTEST_GUILESS_MAIN(TestOrders)
#include "tst_orders.moc"
