// The shop's tables and demo data, checked with the statements the integrator
// runs against a SOTE shop.

#include "tests/support/TestMariaDb.h"
#include "tools/shop-sandbox/ShopDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using shopsandbox::ShopDatabase;

// Builds one demo database on the connection "demo" in initTestCase and shares it with every slot;
// other slots open their own databases under other connection names. demoContents and
// demoIsDeterministic read that data unchanged, while integratorStatements later updates rows and
// creates the ol_wfmag tables and runScript adds t_producer. QtTest runs the slots in declaration
// order, so that order must be kept.
class ShopDatabaseTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void demoContents();
    void demoIsDeterministic();
    void integratorStatements_data();
    void integratorStatements();
    void emptySeed();
    void runScript_data();
    void runScript();

private:
    // Returns the first column of the first row as text, the SQL error text, or "<no row>", so a
    // failing query shows up in the QCOMPARE message instead of looking like a wrong value. A NULL
    // value comes back as an empty string.
    QString scalar(const QString &sql, const QString &connection = QStringLiteral("demo"));
    // Creates a database named from prefix, records it for cleanup and opens connection on it;
    // false if either step fails.
    bool openFresh(const QString &connection, const QString &prefix, QString *name);

    // Every database created in the run, dropped in cleanupTestCase even if a slot failed
    // part-way.
    QStringList m_databases;
};

bool ShopDatabaseTest::openFresh(const QString &connection, const QString &prefix, QString *name)
{
    QString error;
    *name = TestMariaDb::createDatabase(prefix, &error);
    // An empty name means creation failed; the reason is only logged, because the caller's QVERIFY
    // reports just the false result.
    if (name->isEmpty()) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // Recorded before opening, so a database whose connection fails to open is still dropped.
    m_databases << *name;
    QSqlDatabase db = TestMariaDb::connection(connection, *name);
    return db.open();
}

void ShopDatabaseTest::initTestCase()
{
    QString name;
    QVERIFY(openFresh(QStringLiteral("demo"), QStringLiteral("shopdb"), &name));
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("demo"));
    QString error;
    // The schema must be installed before seeding.
    QVERIFY2(ShopDatabase::installSchema(db, &error), qPrintable(error));
    QVERIFY2(ShopDatabase::seedDemo(db, &error), qPrintable(error));
}

void ShopDatabaseTest::cleanupTestCase()
{
    // Closes and removes every connection, including "second" and "empty", before any database is
    // dropped; passing false keeps database() from opening a connection again just to close it.
    for (const QString &c : QSqlDatabase::connectionNames()) {
        QSqlDatabase::database(c, false).close();
        QSqlDatabase::removeDatabase(c);
    }
    for (const QString &d : m_databases)
        TestMariaDb::dropDatabase(d);
}

QString ShopDatabaseTest::scalar(const QString &sql, const QString &connection)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    if (!q.exec(sql))
        return QStringLiteral("SQL error: ") + q.lastError().text();
    // A query that runs but finds no row is reported as "<no row>", which no expected value
    // matches.
    return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
}

void ShopDatabaseTest::demoContents()
{
    // Products: 200 whose codes match WF-MAG catalogue indexes, 100 that match nothing.
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_product WHERE code REGEXP '^ART-0[0-9]{3}$'"), QStringLiteral("200"));
    QCOMPARE(scalar("SELECT CONCAT(MIN(code), '..', MAX(code)) FROM st_product WHERE code LIKE 'ART-%'"),
             QStringLiteral("ART-0001..ART-0200"));
    // CONCAT packs the count and the range into one value, giving "100:SKL-0001..SKL-0100" when
    // both are right.
    QCOMPARE(scalar("SELECT CONCAT(COUNT(*), ':', MIN(code), '..', MAX(code)) FROM st_product WHERE code LIKE 'SKL-%'"),
             QStringLiteral("100:SKL-0001..SKL-0100"));
    // Any product with an empty name, no price, no tax or no producer counts against zero.
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_product WHERE opt_name = '' OR price <= 0 OR tax_id IS NULL OR producer_id IS NULL"),
             QStringLiteral("0"));
    // Gross price is net times (1 + vat/100), rounded to two places: net 10.00 at 23 gives 12.30,
    // and a row off by one cent is counted.
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_product WHERE price_brutto <> ROUND(price * (1 + opt_vat / 100), 2)"),
             QStringLiteral("0"));
    // At least one product must have no category, so the "products without a category" statement
    // finds a row.
    QVERIFY(scalar("SELECT COUNT(*) FROM st_product WHERE id NOT IN (SELECT product_id FROM st_product_has_category)").toInt()
            > 0);
    QVERIFY(scalar("SELECT COUNT(*) FROM st_product WHERE active = 0").toInt() > 0);
    QVERIFY(scalar("SELECT COUNT(*) FROM st_product_has_wholesale").toInt() > 50);
    // The inner query lists each product with more than one default category; there must be none.
    QCOMPARE(
        scalar(
            "SELECT COUNT(*) FROM (SELECT product_id FROM st_product_has_category WHERE is_default = 1 GROUP BY product_id HAVING COUNT(*) > 1) x"),
        QStringLiteral("0"));

    // Catalogue dictionaries.
    QCOMPARE(scalar("SELECT GROUP_CONCAT(DISTINCT CAST(vat AS SIGNED) ORDER BY vat DESC) FROM st_tax"),
             QStringLiteral("23,8,5,0"));
    // Five top-level categories.
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_category WHERE parent_id IS NULL"), QStringLiteral("5"));
    // A child whose parent has a parent of its own proves the tree is at least three levels deep.
    QVERIFY(
        scalar(
            "SELECT COUNT(*) FROM st_category c JOIN st_category p ON p.id = c.parent_id JOIN st_category g ON g.id = p.parent_id")
            .toInt()
        > 0);
    // Ordering by id means these three countries must have ids in the order PL, DE, CZ.
    QCOMPARE(scalar("SELECT GROUP_CONCAT(iso_a2 ORDER BY id) FROM st_countries WHERE iso_a2 IN ('PL', 'DE', 'CZ')"),
             QStringLiteral("PL,DE,CZ"));
    // Every product's band is the one its stock reaches.
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_product p WHERE p.availability_id <> "
                    "(SELECT a.id FROM st_availability a WHERE a.stock_from <= p.stock ORDER BY a.stock_from DESC LIMIT 1)"),
             QStringLiteral("0"));

    // Customers: accounts with default billing data, one account without it.
    QCOMPARE(scalar("SELECT COUNT(*) FROM sf_guard_user"), QStringLiteral("30"));
    // Exactly one of the 30 accounts lacks default billing data, which is why the customer list
    // below, an INNER JOIN on that data, expects at least 29 rows.
    QCOMPARE(scalar("SELECT COUNT(*) FROM sf_guard_user gu WHERE NOT EXISTS (SELECT 1 FROM st_user_data ud "
                    "WHERE ud.sf_guard_user_id = gu.id AND ud.is_default = 1 AND ud.is_billing = 1)"),
             QStringLiteral("1"));
    // Several customers are companies with a VAT number.
    QVERIFY(scalar("SELECT COUNT(*) FROM st_user_data WHERE company IS NOT NULL AND vat_number IS NOT NULL").toInt() > 3);
    // Each username is an address in the example.pl domain; '[.]' matches a literal dot.
    QCOMPARE(scalar("SELECT COUNT(*) FROM sf_guard_user WHERE username NOT REGEXP '^[a-z0-9.]+@example[.]pl$'"),
             QStringLiteral("0"));
    // Goods come from makers of their kind: bags only from the leather-goods makers.
    QCOMPARE(
        scalar(
            "SELECT GROUP_CONCAT(DISTINCT pr.opt_name ORDER BY pr.opt_name) FROM st_product p JOIN st_producer pr ON pr.id = p.producer_id "
            "JOIN st_product_has_category h ON h.product_id = p.id AND h.is_default = 1 JOIN st_category c ON c.id = h.category_id "
            "WHERE c.opt_name = 'Torebki'"),
        QStringLiteral("Ochnik,Wittchen"));

    // Orders in several statuses, guest orders, a line of a product since deleted.
    QVERIFY(scalar("SELECT COUNT(DISTINCT order_status_id) FROM st_order").toInt() >= 5);
    // At least ten orders are in a status of type ST_PENDING, matching the "pending orders" row
    // below.
    QVERIFY(
        scalar("SELECT COUNT(*) FROM st_order o JOIN st_order_status s ON s.id = o.order_status_id WHERE s.type = 'ST_PENDING'")
            .toInt()
        >= 10);
    // Guest orders have no account.
    QVERIFY(scalar("SELECT COUNT(*) FROM st_order WHERE sf_guard_user_id IS NULL").toInt() > 0);
    // The LEFT JOIN leaves p.id NULL for an order line whose product is gone; there must be
    // exactly one, the line that order 3 shows.
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_order_product op LEFT JOIN st_product p ON p.id = op.product_id WHERE p.id IS NULL"),
             QStringLiteral("1"));
    // Every order has delivery, both address copies and a currency, so the order list joins never
    // lose rows.
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_order WHERE order_delivery_id IS NULL OR order_user_data_billing_id IS NULL "
                    "OR order_user_data_delivery_id IS NULL OR order_currency_id IS NULL"),
             QStringLiteral("0"));
    // The text "12.30" becomes 12.3, and QCOMPARE on doubles tolerates rounding; the admin panel
    // test expects "<td>12.30</td>" for this cost.
    QCOMPARE(scalar("SELECT cost FROM st_order_delivery WHERE name = 'Kurier DPD' LIMIT 1").toDouble(), 12.30);
    // The order total is its gross lines plus delivery.
    QCOMPARE(
        scalar(
            "SELECT COUNT(*) FROM st_order o WHERE ABS(o.opt_total_amount - (SELECT SUM(ROUND(op.price_brutto * op.quantity, 2)) "
            "FROM st_order_product op WHERE op.order_id = o.id) - (SELECT d.cost FROM st_order_delivery d WHERE d.id = o.order_delivery_id)) > 0.05"),
        QStringLiteral("0"));
    // Currencies in id order, PLN first.
    QCOMPARE(scalar("SELECT GROUP_CONCAT(DISTINCT shortcut ORDER BY id) FROM st_order_currency"), QStringLiteral("PLN,EUR"));

    // The integrator's own tables are not part of the shop.
    QCOMPARE(
        scalar(
            "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name LIKE 'ol\\_wfmag\\_%'"),
        QStringLiteral("0"));
    // Every table must be InnoDB with a utf8mb4 collation; the ol_wfmag check just above holds
    // only because integratorStatements, which creates those tables, runs after this slot.
    QCOMPARE(scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
                    "AND (engine <> 'InnoDB' OR table_collation NOT LIKE 'utf8mb4%')"),
             QStringLiteral("0"));
}

void ShopDatabaseTest::demoIsDeterministic()
{
    QString name;
    // A second database on its own connection, compared with the one built in initTestCase.
    QVERIFY(openFresh(QStringLiteral("second"), QStringLiteral("shopdb2"), &name));
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("second"));
    QString error;
    QVERIFY2(ShopDatabase::installSchema(db, &error), qPrintable(error));
    // Seeding twice (clearing in between) must give the same shop as seeding once.
    QVERIFY2(ShopDatabase::seedDemo(db, &error), qPrintable(error));
    // Clearing and seeding again must give the same rows as one seeding, so any value that changed
    // between seedings would show up in the checksums.
    QVERIFY2(ShopDatabase::clearData(db, &error) && ShopDatabase::seedDemo(db, &error), qPrintable(error));
    for (const char *table : {"st_product", "st_category", "st_product_has_category", "st_order", "st_order_product",
                              "st_user_data", "sf_guard_user", "st_order_user_data_billing"}) {
        // CHECKSUM TABLE answers with the table name in column 0 and the checksum in column 1.
        const QString sql = QStringLiteral("CHECKSUM TABLE %1").arg(QLatin1String(table));
        QSqlQuery a(QSqlDatabase::database(QStringLiteral("demo")));
        QSqlQuery b(db);
        QVERIFY(a.exec(sql) && a.next());
        QVERIFY(b.exec(sql) && b.next());
        // This compares against "demo" as it is now, so it must run before integratorStatements
        // changes stock and order status there.
        QVERIFY2(a.value(1) == b.value(1), table);
    }
}

void ShopDatabaseTest::integratorStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("binds");
    // minRows is a lower bound taken from the demo data; 0 accepts any result that runs.
    QTest::addColumn<int>("minRows"); // -1: a statement without rows

    const QVariantMap none;
    QTest::newRow("availability list") << "SELECT id, opt_availability_name as name FROM st_availability;" << none << 4;
    QTest::newRow("producer list") << "SELECT id, opt_name as name FROM st_producer;" << none << 10;
    QTest::newRow("delivery list") << "SELECT * FROM st_order_delivery s;" << none << 40;
    QTest::newRow("currency list") << "SELECT id, exchange, shortcut FROM st_order_currency;" << none << 2;
    QTest::newRow("status list") << "select id, opt_name as name, type from st_order_status" << none << 5;
    // Only billing copies used by some order are listed.
    QTest::newRow("billing list") << "SELECT id, name, surname, company, vat_number\nFROM st_order_user_data_billing\n"
                                     "where id in (select distinct order_user_data_billing_id from st_order);"
                                  << none << 40;
    // The retail and wholesale price columns come from LEFT JOINs, so a product without wholesale
    // prices still gives one row.
    QTest::newRow("shop product")
        << "select\n  p.opt_name as NazwaProduktu\n, p.code as IndeksKatalogowy\n, p.opt_description as OpisProduktu\n, pr.opt_name as Producent\n"
           ", p.stock as Stan\n, p.price as CenaDetalN\n, hurt.price_a as CenaHurtAN\n, hurt.price_b as CenaHurtBN\n, hurt.price_c as CenaHurtCN\n"
           ", t.vat as StawkaVat\n, p.availability_id\nfrom st_product p\nleft join st_producer pr on (pr.id = p.producer_id)\n"
           "left join st_product_has_wholesale hurt on (p.id = hurt.product_id)\nleft join st_tax t on (p.tax_id = t.id)\nwhere p.id = :Id"
        << QVariantMap{{"Id", 1}} << 1;
    // The UNION adds a row with id -1 for uncategorised products, so the 15 rows include it.
    QTest::newRow("category tree")
        << "SELECT -1 as id, null as parent_id, '<Bez kategorii>' as cat_name, null as wfmag_id_kategorii_tree union all "
           "SELECT cat.id, cat.parent_id, cat.opt_name as cat_name , ol_cat_ext.wfmag_id_kategorii_tree FROM st_category cat "
           "LEFT JOIN ol_wfmag_category_ext ol_cat_ext on (cat.id = ol_cat_ext.category_id) "
        << none << 15;
    // Shared start of the product list; the two rows below add different WHERE clauses.
    const QString productList =
        "SELECT prdkt.id, prdkt.code, prdkt.opt_name, prdkt.price, prdkt.active, prdkt.stock, prdkt.availability_id\n, prdkt.producer_id\n"
        ", wpe.wfmag_indeks_katalogowy, if(isnull(wpe.wfmag_indeks_katalogowy) = 1, 58, 57) as IconId\nFROM st_product prdkt\n"
        "LEFT JOIN ol_wfmag_product_ext wpe on (prdkt.id = wpe.product_id)\n";
    QTest::newRow("products of a category")
        << productList + "WHERE prdkt.id in (select product_id from st_product_has_category where category_id = :CatId)"
        << QVariantMap{{"CatId", 3}} << 1;
    // Relies on the uncategorised products that demoContents checks for.
    QTest::newRow("products without a category")
        << productList + "WHERE prdkt.id not in (select distinct product_id from st_product_has_category)" << none << 1;
    // The INNER JOIN drops the one account without default billing data, leaving at least 29 of
    // 30.
    QTest::newRow("customer list")
        << "SELECT \n  gu.id\n, gu.username\n, gu.is_active\n, gu.is_confirm\n, wgue.wfmag_id_kontrahenta\n, ud.name, ud.surname\n, ud.company\n"
           ", ud.vat_number\n, ud.crypt\n, if(isnull(wgue.wfmag_id_kontrahenta) = 1, 58, 57) as IconId\n, ud.id as profile_id\n"
           "FROM sf_guard_user gu\nLEFT JOIN ol_wfmag_guard_user_ext wgue on (gu.id = wgue.guard_user_id)\n"
           "INNER JOIN st_user_data ud on (gu.id = ud.sf_guard_user_id and ud.is_default = 1 and ud.is_billing = 1)"
        << none << 29;
    // Both LEFT JOINs keep guest orders, so every one of at least 45 orders is listed.
    QTest::newRow("order list")
        << "SELECT\n  sgu.username\n, o.id, o.order_delivery_id, o.sf_guard_user_id\n, o.order_user_data_delivery_id, o.order_user_data_billing_id\n"
           ", o.order_currency_id, o.order_status_id, o.is_confirmed\n, o.number, o.description, o.opt_total_amount\n, o.opt_is_payed\n"
           ", o.created_at\n, o.updated_at\n"
           ", if((select count(owoe.order_id) from ol_wfmag_order_ext owoe where owoe.order_id = o.id and owoe.wfmag_id_zamowienia > 0) > 0, 1, 0) as JestWWFMagu\n"
           ", if(isnull(wgue.wfmag_id_kontrahenta) = 1, 0, 1) as KontrahentJestWWFMagu\nFROM st_order o\n"
           "LEFT JOIN sf_guard_user sgu on (o.sf_guard_user_id = sgu.id)\nLEFT JOIN ol_wfmag_guard_user_ext wgue on (o.sf_guard_user_id = wgue.guard_user_id)"
        << none << 45;
    // While ol_wfmag_order_ext is empty every pending order qualifies, hence at least ten.
    QTest::newRow("pending orders")
        << "select id from st_order\nwhere order_status_id in (select id from st_order_status where `type`='ST_PENDING')\n"
           "and id not in (select order_id from ol_wfmag_order_ext)"
        << none << 10;
    // Order 3 has at least two lines, one of them for a deleted product, which gets the marker
    // text and wycofany set to 1.
    QTest::newRow("order lines with a withdrawn product")
        << "SELECT p.id\n, if(isnull(p.id) = 1, concat(op.name,' [wycofany ze sklepu]'), p.opt_name) as prodName\n"
           ", if(isnull(p.id) = 1, op.name, p.opt_name) as prodNameOrg\n, p.code\n, wpe.wfmag_indeks_katalogowy\n"
           ", if(isnull(wpe.wfmag_indeks_katalogowy) = 1, 0, 1) as polaczony\n, if(isnull(p.id) = 1, 1, 0) as wycofany\n"
           "FROM st_order_product op\nLEFT JOIN st_product p on (op.product_id = p.id)\nLEFT JOIN ol_wfmag_product_ext wpe on (p.id = wpe.product_id)\n"
           "WHERE op.order_id = :orderId"
        << QVariantMap{{"orderId", 3}} << 2;
    QTest::newRow("order lines for WF-MAG")
        << "SELECT op.product_id\n, wpe.wfmag_indeks_katalogowy\n, op.quantity as Ilosc\n, op.price as CenaN\n"
           ", round(op.price * (1 + (op.vat/100)), 2) as CenaB\n, op.name as prodName\nFROM st_order_product op\n"
           "LEFT JOIN st_product p on (op.product_id = p.id)\nLEFT JOIN ol_wfmag_product_ext wpe on (p.id = wpe.product_id)\nWHERE op.order_id = :orderId"
        << QVariantMap{{"orderId", 1}} << 1;
    // The :default value, 7, is returned when the customer has no linked row.
    QTest::newRow("order contractor")
        << "SELECT\n  if(isnull(wgue.wfmag_id_kontrahenta) = 1, :default, wgue.wfmag_id_kontrahenta) as id\nFROM st_order o\n"
           "LEFT JOIN ol_wfmag_guard_user_ext wgue on (o.sf_guard_user_id = wgue.guard_user_id)\nWHERE o.id = :orderId"
        << QVariantMap{{"default", 7}, {"orderId", 1}} << 1;
    // Finds the band with the highest stock_from not above 7.
    QTest::newRow("availability for a stock")
        << "SELECT id FROM st_availability where stock_from <= :qty order by stock_from desc limit 1;" << QVariantMap{{"qty", 7}}
        << 1;
    QTest::newRow("country column") << "select iso_a2 from st_countries where id = 1" << none << 1;
    QTest::newRow("producer by name") << "select id from st_producer where opt_name = :nazwaProducenta"
                                      << QVariantMap{{"nazwaProducenta", "Zelmer"}} << 1;
    // With minRows 0 the statement only has to run; whether product 1 sits in category 1 is not
    // checked.
    QTest::newRow("product in category")
        << "select product_id from st_product_has_category where product_id = 1 and category_id = 1" << none << 0;
    QTest::newRow("wholesale prices present") << "select id from st_product_has_wholesale where product_id = 1" << none << 1;
    // Rows with -1 only have to run without error and must not be SELECTs; they change the shared
    // demo data.
    QTest::newRow("stock update") << "update st_product set stock = :Stock, availability_id = :availability where id = :Id;"
                                  << QVariantMap{{"Stock", 3}, {"availability", 2}, {"Id", 2}} << -1;
    QTest::newRow("wholesale update")
        << "update st_product_has_wholesale set \n  price_a = :price_a, price_b = :price_b, price_c = :price_c\n"
           ", opt_price_brutto_a = :opt_price_brutto_a\n, opt_price_brutto_b = :opt_price_brutto_b\n, opt_price_brutto_c = :opt_price_brutto_c\n"
           "where product_id = :product_id;"
        << QVariantMap{{"price_a", 1.0},
                       {"price_b", 2.0},
                       {"price_c", 3.0},
                       {"opt_price_brutto_a", 1.23},
                       {"opt_price_brutto_b", 2.46},
                       {"opt_price_brutto_c", 3.69},
                       {"product_id", 1}}
        << -1;
    QTest::newRow("wholesale insert")
        << "insert into st_product_has_wholesale\n(product_id, price_a, price_b, price_c, opt_price_brutto_a, opt_price_brutto_b, opt_price_brutto_c)\n"
           "values(:product_id, :price_a, :price_b, :price_c, :opt_price_brutto_a, :opt_price_brutto_b, :opt_price_brutto_c);"
        << QVariantMap{{"price_a", 1.0},
                       {"price_b", 2.0},
                       {"price_c", 3.0},
                       {"opt_price_brutto_a", 1.23},
                       {"opt_price_brutto_b", 2.46},
                       {"opt_price_brutto_c", 3.69},
                       {"product_id", 2}}
        << -1;
    // The update only has to run; no row is read back.
    QTest::newRow("order status after copy") << "update st_order set order_status_id = :statusId where id = :orderId;"
                                             << QVariantMap{{"statusId", 4}, {"orderId", 45}} << -1;
    // The three cleanups delete link rows whose shop row is gone; here they only have to run.
    QTest::newRow("product link cleanup")
        << "delete from ol_wfmag_product_ext where product_id not in (select id from st_product)" << none << -1;
    QTest::newRow("customer link cleanup")
        << "delete from ol_wfmag_guard_user_ext where guard_user_id not in (select id from sf_guard_user)" << none << -1;
    QTest::newRow("category link cleanup")
        << "delete from ol_wfmag_category_ext where category_id not in (select id from st_category)" << none << -1;
}

void ShopDatabaseTest::integratorStatements()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, binds);
    QFETCH(int, minRows);

    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("demo"));
    // Stand-ins for the integrator's own tables, which its upgrade creates in a real shop.
    QVERIFY(ShopDatabase::runScript(
        db,
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS ol_wfmag_product_ext (product_id INT PRIMARY KEY, wfmag_indeks_katalogowy VARCHAR(50) NULL);\n"
            "CREATE TABLE IF NOT EXISTS ol_wfmag_category_ext (category_id INT PRIMARY KEY, wfmag_id_kategorii_tree INT NULL);\n"
            "CREATE TABLE IF NOT EXISTS ol_wfmag_guard_user_ext (guard_user_id INT PRIMARY KEY, wfmag_id_kontrahenta INT NULL);\n"
            "CREATE TABLE IF NOT EXISTS ol_wfmag_order_ext (order_id INT, wfmag_id_zamowienia INT, PRIMARY KEY (order_id, wfmag_id_zamowienia));\n")));

    // Preparing first lets the named placeholders in sql be bound below.
    QSqlQuery q(db);
    QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
    // The map keys have no colon, so one is added: "orderId" becomes ":orderId".
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // Statements without rows stop here after checking they were not SELECTs.
    if (minRows < 0) {
        QVERIFY(!q.isSelect());
        return;
    }
    int rows = 0;
    // Rows are counted by stepping through them, since size() is not reported by every driver.
    while (q.next())
        ++rows;
    // The actual count is the failure message.
    QVERIFY2(rows >= minRows, qPrintable(QString::number(rows)));
    // For one row the query runs again with the same bound values, and columns are read by name to
    // check the withdrawn line's text.
    if (QTest::currentDataTag() == QByteArrayLiteral("order lines with a withdrawn product")) {
        q.exec();
        QStringList names;
        while (q.next())
            names << q.value(QStringLiteral("prodName")).toString() + QLatin1Char('/')
                         + q.value(QStringLiteral("wycofany")).toString();
        // The line for the deleted product must carry its stored name plus the marker, and 1 in
        // wycofany.
        QVERIFY2(names.contains(QStringLiteral("Lampa naftowa Retro (wycofana) [wycofany ze sklepu]/1")),
                 qPrintable(names.join(',')));
    }
}

void ShopDatabaseTest::emptySeed()
{
    QString name;
    QVERIFY(openFresh(QStringLiteral("empty"), QStringLiteral("shopempty"), &name));
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("empty"));
    QString error;
    // seedBasics fills only the fixed lists (statuses, tax rates, countries) and no products,
    // customers or orders.
    QVERIFY2(ShopDatabase::installSchema(db, &error) && ShopDatabase::seedBasics(db, &error), qPrintable(error));
    // Installing over existing tables keeps them and their rows.
    QVERIFY2(ShopDatabase::installSchema(db, &error), qPrintable(error));
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_product", QStringLiteral("empty")), QStringLiteral("0"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_order", QStringLiteral("empty")), QStringLiteral("0"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM sf_guard_user", QStringLiteral("empty")), QStringLiteral("0"));
    // Two statuses are of type ST_PENDING.
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_order_status WHERE type = 'ST_PENDING'", QStringLiteral("empty")),
             QStringLiteral("2"));
    // Five tax rows, though demoContents sees only four distinct rates.
    QCOMPARE(scalar("SELECT COUNT(*) FROM st_tax", QStringLiteral("empty")), QStringLiteral("5"));
    QCOMPARE(scalar("SELECT iso_a2 FROM st_countries WHERE id = 1", QStringLiteral("empty")), QStringLiteral("PL"));
}

void ShopDatabaseTest::runScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("producers"); // names after the script, in id order

    // The ';' inside 'A; B' must not end a statement, and the comment line and blank line must be
    // skipped.
    QTest::newRow("statements over several lines, comments")
        << "-- two producers\nINSERT INTO t_producer (name)\n  VALUES ('A; B');\n\nINSERT INTO t_producer (name) VALUES ('C');\n"
        << true << "A; B,C";
    // A last statement without ';' still runs.
    QTest::newRow("last statement without a semicolon")
        << "INSERT INTO t_producer (name) VALUES ('D');\nINSERT INTO t_producer (name) VALUES ('E')" << true << "D,E";
    // Statements before the failure stay applied (F) and later ones never run (G).
    QTest::newRow("stops at the failing statement")
        << "INSERT INTO t_producer (name) VALUES ('F');\nINSERT INTO no_such_table VALUES (1);\nINSERT INTO t_producer (name) VALUES ('G');\n"
        << false << "F";
}

void ShopDatabaseTest::runScript()
{
    QFETCH(QString, script);
    QFETCH(bool, ok);
    QFETCH(QString, producers);
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("demo"));
    // The table is dropped and recreated for each row, so every script starts from an empty table
    // with ids from 1.
    QVERIFY(ShopDatabase::runScript(
        db, QStringLiteral("DROP TABLE IF EXISTS t_producer;\n"
                           "CREATE TABLE t_producer (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20));")));
    QString error;
    // runScript returns false exactly when a statement fails.
    QCOMPARE(ShopDatabase::runScript(db, script, &error), ok);
    // The error text is set only on failure.
    QCOMPARE(error.isEmpty(), ok);
    // Names in id order show what was inserted and in which order.
    QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(name ORDER BY id) FROM t_producer")), producers);
}

QTEST_GUILESS_MAIN(ShopDatabaseTest)
#include "tst_ShopDatabase.moc"
