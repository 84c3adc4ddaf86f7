// The shop sandbox's SOAP web API, driven over HTTP with hand-written envelopes.

#include "tests/shop-sandbox/ShopTestSupport.h"

#include <QSqlDatabase>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace shoptest;
using shopsandbox::FaultKind;

// One SandboxInstance runs in this process over a database seeded with the demo data, and every
// test function and row shares it. Rows change seeded records that later rows and functions read
// (order 2's status, product 7's categories, the default session duration), so the declared order
// matters.
class ShopWebApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls init before each test function and each data row. It clears armed faults and
    // the request record so every check starts from nothing.
    void init();

    void signIn_data();
    void signIn();
    void sessionLifetime();
    void operations_data();
    void operations();
    void taxListIsAnEncodedArray();
    void strictness_data();
    void strictness();
    void injectedFaults_data();
    void injectedFaults();
    void delayedAnswerStillArrives();
    void requestRecord();
    void survivesDroppedDatabaseConnection();
    void servesHttps();
    void malformedHttp_data();
    void malformedHttp();

private:
    // Appends the service name and "/soap" to backendUrl, so "product" gives backendUrl() +
    // "product/soap". backendUrl must therefore end with a slash.
    QUrl url(const QString &service) const { return QUrl(m_sandbox->backendUrl() + service + QStringLiteral("/soap")); }
    // Signs in with the demo account. Returns an empty string when the answer carries no "hash"
    // value, for example after a fault.
    QString login();
    SoapAnswer call(const QString &service, const QString &op, const QString &members, HttpAnswer *http = nullptr);
    // Reads the first column of the first row through the separate "check" connection. Errors and
    // empty results come back as marker strings rather than failing, so a QCOMPARE against them
    // shows the reason.
    QString sqlValue(const QString &sql, const QVariant &bound = {});

    QString m_database;
    // Created in initTestCase and reset first in cleanupTestCase, so the sandbox stops before its
    // database is dropped.
    std::unique_ptr<shopsandbox::SandboxInstance> m_sandbox;
    QNetworkAccessManager m_nam;
    // Session hash shared by all test functions. init fills it when empty, and sessionLifetime
    // replaces it after expiring every session.
    QString m_hash;
};

void ShopWebApi::initTestCase()
{
    QString error;
    m_database = TestMariaDb::createDatabase(QStringLiteral("shopapi"), &error);
    QVERIFY2(!m_database.isEmpty(), qPrintable(error));
    // The configuration is first built with no seed, and the seed is then switched to Demo. The
    // expected ids, names and numbers in the tests below are those demo rows.
    shopsandbox::SandboxConfig config = standins::shopConfig(m_database, shopsandbox::SandboxConfig::Seed::None);
    config.seed = shopsandbox::SandboxConfig::Seed::Demo;
    m_sandbox = std::make_unique<shopsandbox::SandboxInstance>(config);
    QVERIFY2(m_sandbox->start(&error), qPrintable(error));
    QVERIFY(m_sandbox->backendUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
    // A connection of the test's own, independent of the sandbox's.
    // survivesDroppedDatabaseConnection relies on telling the two apart through CONNECTION_ID().
    QSqlDatabase db = TestMariaDb::connection(QStringLiteral("check"), m_database);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
}

void ShopWebApi::cleanupTestCase()
{
    m_sandbox.reset();
    // The "check" connection is closed and removed before the database is dropped.
    QSqlDatabase::database(QStringLiteral("check")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    TestMariaDb::dropDatabase(m_database);
}

void ShopWebApi::init()
{
    m_sandbox->clearFaults();
    m_sandbox->clearRequests();
    // Usually only the first init logs in. Later functions reuse the hash until sessionLifetime
    // swaps it.
    if (m_hash.isEmpty())
        m_hash = login();
}

QString ShopWebApi::login()
{
    const SoapAnswer a = call(QStringLiteral("webapi"), QStringLiteral("doLogin"),
                              member("username", "string", "webapi") + member("password", "string", "webapi-demo"));
    return a.values.value(QStringLiteral("hash"));
}

SoapAnswer ShopWebApi::call(const QString &service, const QString &op, const QString &members, HttpAnswer *http)
{
    // The HttpAnswer is copied out only when asked for, so callers that care about status or
    // headers can see them next to the parsed SOAP answer.
    const HttpAnswer h = soapPost(m_nam, url(service), envelope(op, members));
    if (http)
        *http = h;
    return readAnswer(h.body);
}

QString ShopWebApi::sqlValue(const QString &sql, const QVariant &bound)
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
    q.prepare(sql);
    // A single positional value is bound only when given. operations passes an invalid QVariant
    // for rows whose id is known only after the call.
    if (bound.isValid())
        q.addBindValue(bound);
    if (!q.exec())
        return QStringLiteral("SQL error: ") + q.lastError().text();
    return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
}

void ShopWebApi::signIn_data()
{
    // An empty faultCode marks the one row expected to succeed.
    QTest::addColumn<QString>("members");
    QTest::addColumn<QString>("faultCode");
    QTest::newRow("right account") << member("username", "string", "webapi") + member("password", "string", "webapi-demo")
                                   << QString();
    QTest::newRow("wrong password") << member("username", "string", "webapi") + member("password", "string", "webapi")
                                    << "SOAP-ENV:Client.Authentication";
    QTest::newRow("unknown user") << member("username", "string", "admin") + member("password", "string", "webapi-demo")
                                  << "SOAP-ENV:Client.Authentication";
    // Sending no members at all is an authentication failure, not a type or operation fault.
    QTest::newRow("no members") << QString() << "SOAP-ENV:Client.Authentication";
    // Shows that the password is compared case-sensitively.
    QTest::newRow("password differs in case")
        << member("username", "string", "webapi") + member("password", "string", "WEBAPI-DEMO")
        << "SOAP-ENV:Client.Authentication";
}

void ShopWebApi::signIn()
{
    QFETCH(QString, members);
    QFETCH(QString, faultCode);
    HttpAnswer http;
    const SoapAnswer a = call(QStringLiteral("webapi"), QStringLiteral("doLogin"), members, &http);
    QVERIFY(a.wellFormed);
    QCOMPARE(a.faultCode, faultCode);
    // Faults must arrive with HTTP 500 and a non-empty fault string. No other field is checked for
    // them.
    if (!faultCode.isEmpty()) {
        QCOMPARE(http.status, 500);
        QVERIFY(!a.faultString.isEmpty());
        return;
    }
    QCOMPARE(http.status, 200);
    QCOMPARE(a.responseElement, QStringLiteral("{urn:StWebApi}doLoginResponse"));
    QCOMPARE(a.resultType, QStringLiteral("ns1:doLoginResponse"));
    const QString hash = a.values.value(QStringLiteral("hash"));
    // Each successful login yields a new hash of at least 16 characters, which differs from the
    // one init already holds.
    QVERIFY(hash.size() >= 16);
    QCOMPARE(a.types.value(QStringLiteral("hash")), QStringLiteral("xsd:string"));
    QVERIFY(hash != m_hash);

    // noop takes the hash in "hash" and reports the session length.
    const SoapAnswer noop = call(QStringLiteral("webapi"), QStringLiteral("noop"), member("hash", "string", hash));
    QCOMPARE(noop.faultCode, QString());
    // 1800 is the duration noop reports under this fixture's configuration. sessionLifetime puts
    // it back to 1800 for exactly this reason.
    QCOMPARE(noop.values.value(QStringLiteral("duration")), QStringLiteral("1800"));
    QCOMPARE(noop.types.value(QStringLiteral("duration")), QStringLiteral("xsd:long"));
    QCOMPARE(noop.types.value(QStringLiteral("time")), QStringLiteral("xsd:dateTime"));
    QVERIFY(QDateTime::fromString(noop.values.value(QStringLiteral("time")), Qt::ISODate).isValid());
}

// Time moves only through advanceClock, so the test waits for nothing real. Expiry counts idle
// time since the last call, not time since login.
void ShopWebApi::sessionLifetime()
{
    const QString hash = login();
    const QString taxList = hashMember(hash);
    QCOMPARE(call(QStringLiteral("product"), QStringLiteral("GetTaxList"), taxList).faultCode, QString());

    // Every call restarts the idle time: two pauses shorter than the duration keep it.
    m_sandbox->advanceClock(1700);
    QCOMPARE(call(QStringLiteral("product"), QStringLiteral("GetTaxList"), taxList).faultCode, QString());
    m_sandbox->advanceClock(1700);
    QCOMPARE(call(QStringLiteral("webapi"), QStringLiteral("noop"), member("hash", "string", hash)).faultCode, QString());

    // Idle for longer than the duration: the hash is gone for good.
    m_sandbox->advanceClock(1801);
    QCOMPARE(call(QStringLiteral("product"), QStringLiteral("GetTaxList"), taxList).faultCode,
             QStringLiteral("SOAP-ENV:Client.Session"));
    // Moving the clock back by 3600 seconds does not bring the hash back. An expired session is
    // removed, not merely compared against the time.
    m_sandbox->advanceClock(-3600);
    QCOMPARE(call(QStringLiteral("webapi"), QStringLiteral("noop"), member("hash", "string", hash)).faultCode,
             QStringLiteral("SOAP-ENV:Client.Session"));

    // A shorter configured duration is what noop reports and what expiry uses.
    m_sandbox->setSessionDuration(100);
    const QString shortHash = login();
    QCOMPARE(call(QStringLiteral("webapi"), QStringLiteral("noop"), member("hash", "string", shortHash))
                 .values.value(QStringLiteral("duration")),
             QStringLiteral("100"));
    m_sandbox->advanceClock(101);
    QCOMPARE(call(QStringLiteral("webapi"), QStringLiteral("noop"), member("hash", "string", shortHash)).faultCode,
             QStringLiteral("SOAP-ENV:Client.Session"));
    // Restores the default so later noop checks that expect "1800" still hold.
    m_sandbox->setSessionDuration(1800);

    // Expiring all sessions drops every hash at once; signing in again works.
    const QString fresh = login();
    // At least the login just made is active. m_hash may or may not still be among the active
    // sessions.
    QVERIFY(m_sandbox->activeSessions() >= 1);
    m_sandbox->expireAllSessions();
    QCOMPARE(m_sandbox->activeSessions(), 0);
    QCOMPARE(call(QStringLiteral("order"), QStringLiteral("GetOrder"), member("id", "long", "1") + hashMember(fresh)).faultCode,
             QStringLiteral("SOAP-ENV:Client.Session"));
    // expireAllSessions also dropped the shared hash, so it is replaced here for the test
    // functions that follow.
    m_hash = login();
    QVERIFY(!m_hash.isEmpty());
    QCOMPARE(call(QStringLiteral("order"), QStringLiteral("GetOrder"), member("id", "long", "1") + hashMember(m_hash)).faultCode,
             QString());
}

void ShopWebApi::operations_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("members");
    QTest::addColumn<QString>("resultMember");
    // Rows reading "new" for resultValue expect a positive xsd:long id, which becomes the value
    // bound to the "?" in sql. "=" expects the answer to equal whatever sql reads. Any other text
    // is compared literally.
    QTest::addColumn<QString>("resultValue"); // "new" for a new positive id, "=" for the value sql reads
    QTest::addColumn<QString>("sql");         // "?" is the new id or the object's id
    QTest::addColumn<QVariant>("sqlBound");
    QTest::addColumn<QString>("sqlValue");

    // An invalid QVariant. operations replaces it with the id returned for rows whose resultValue
    // is "new".
    const QVariant newId;
    // CONCAT_WS joins the columns with '|'. The non-ASCII name and description check that UTF-8
    // text reaches the table unchanged.
    QTest::newRow("AddCategory under a parent")
        << "category"
        << "AddCategory"
        << member("name", "string", "Rowery") + member("parent_id", "long", "1")
               + member("description", "string", "Rowery miejskie 🚲")
        << "id"
        << "new"
        << "SELECT CONCAT_WS('|', opt_name, parent_id, opt_description) FROM st_category WHERE id = ?" << newId
        << "Rowery|1|Rowery miejskie 🚲";
    // parent_id 0 is stored as NULL, which IFNULL turns into 'top'.
    QTest::newRow("AddCategory at the top with parent 0")
        << "category"
        << "AddCategory" << member("name", "string", "Zabawki") + member("parent_id", "long", "0") << "id"
        << "new"
        << "SELECT CONCAT_WS('|', opt_name, IFNULL(parent_id, 'top')) FROM st_category WHERE id = ?" << newId << "Zabawki|top";
    // Only the name was sent, so the seeded description stays.
    QTest::newRow("UpdateCategory renames only")
        << "category"
        << "UpdateCategory" << member("id", "long", "2") + member("name", "string", "Małe AGD i RTV") << "_update"
        << "1"
        << "SELECT CONCAT_WS('|', opt_name, opt_description) FROM st_category WHERE id = ?" << QVariant(2)
        << "Małe AGD i RTV|Kategoria Małe AGD";
    // The two counts add up to zero only when both the category row and its product assignments
    // are gone.
    QTest::newRow("DeleteCategory takes its assignments along")
        << "category"
        << "DeleteCategory" << member("id", "long", "3") << "_delete"
        << "1"
        << "SELECT (SELECT COUNT(*) FROM st_category WHERE id = ?) + (SELECT COUNT(*) FROM st_product_has_category WHERE category_id = 3)"
        << QVariant(3) << "0";
    QTest::newRow("AddProducer") << "producer"
                                 << "AddProducer" << member("name", "string", "Łódzkie Zakłady Porcelany") << "id"
                                 << "new"
                                 << "SELECT opt_name FROM st_producer WHERE id = ?" << newId << "Łódzkie Zakłady Porcelany";
    // Tax 2 is the 8 percent rate, as the UpdateProduct row below shows, so 1000.50 × 1.08 =
    // 1080.54 gross. Category 5 becomes the product's default assignment, which is_default 1
    // shows.
    QTest::newRow("AddProduct with every member")
        << "product"
        << "AddProduct"
        << member("name", "string", "Rower miejski Kross") + member("code", "string", "ART-0250")
               + member("price", "double", "1000.5") + member("category_id", "long", "5") + member("producer_id", "long", "2")
               + member("active", "long", "1") + member("description", "string", "<p>Opis</p>") + member("tax_id", "long", "2")
               + member("stock", "long", "7") + member("availability_id", "long", "3")
        << "id"
        << "new"
        << "SELECT CONCAT_WS('|', p.code, p.opt_name, p.price, p.price_brutto, p.tax_id, p.producer_id, p.stock, p.availability_id, "
           "p.opt_description, h.category_id, h.is_default) FROM st_product p JOIN st_product_has_category h ON h.product_id = p.id WHERE p.id = ?"
        << newId << "ART-0250|Rower miejski Kross|1000.50|1080.54|2|2|7.00|3|<p>Opis</p>|5|1";
    // Without tax_id the product gets tax 1. 10 × 1.23 gives 12.30 gross. Producer and
    // availability stay NULL, active is 1, and there are no category assignments.
    QTest::newRow("AddProduct without optional members takes the default tax")
        << "product"
        << "AddProduct"
        << member("name", "string", "Zestaw") + member("code", "string", "ART-0251") + member("price", "double", "10") << "id"
        << "new"
        << "SELECT CONCAT_WS('|', tax_id, price_brutto, IFNULL(producer_id, '-'), IFNULL(availability_id, '-'), active, "
           "(SELECT COUNT(*) FROM st_product_has_category WHERE product_id = p.id)) FROM st_product p WHERE id = ?"
        << newId << "1|12.30|-|-|1|0";
    // 100.00 at 8 percent gives 108.00 gross, and opt_vat holds the rate 8.00.
    QTest::newRow("UpdateProduct price and tax recompute the gross price")
        << "product"
        << "UpdateProduct" << member("id", "long", "5") + member("price", "double", "100") + member("tax_id", "long", "2")
        << "_update"
        << "1"
        << "SELECT CONCAT_WS('|', price, price_brutto, tax_id, opt_vat) FROM st_product WHERE id = ?" << QVariant(5)
        << "100.00|108.00|2|8.00";
    // The call must still report _update 1 even though only the id was sent.
    QTest::newRow("UpdateProduct with only the id changes nothing")
        << "product"
        << "UpdateProduct" << member("id", "long", "9") << "_update"
        << "1"
        << "SELECT opt_name = (SELECT opt_name FROM st_product WHERE id = 9) FROM st_product WHERE id = ?" << QVariant(9) << "1";
    // GROUP_CONCAT must return exactly "15", so no other category stays marked as default for
    // product 10.
    QTest::newRow("UpdateProduct category makes it the main one")
        << "product"
        << "UpdateProduct" << member("id", "long", "10") + member("category_id", "long", "15") << "_update"
        << "1"
        << "SELECT GROUP_CONCAT(category_id) FROM st_product_has_category WHERE is_default = 1 AND product_id = ?" << QVariant(10)
        << "15";
    // producer_id 0 clears the producer to NULL, and the code changes in the same call.
    QTest::newRow("UpdateProduct producer 0 clears it")
        << "product"
        << "UpdateProduct"
        << member("id", "long", "11") + member("producer_id", "long", "0") + member("code", "string", "ART-0011X") << "_update"
        << "1"
        << "SELECT CONCAT_WS('|', IFNULL(producer_id, 'none'), code) FROM st_product WHERE id = ?" << QVariant(11)
        << "none|ART-0011X";
    QTest::newRow("DeleteProduct") << "product"
                                   << "DeleteProduct" << member("id", "long", "6") << "_delete"
                                   << "1"
                                   << "SELECT COUNT(*) FROM st_product WHERE id = ?" << QVariant(6) << "0";
    // This row and the next two rely on running in the declared order. Assigning product 7 to
    // category 14, then removing it, then removing it again must give _update and _delete values
    // of 1, 1 and 0.
    QTest::newRow("AssignProductToCategory")
        << "product"
        << "AssignProductToCategory" << member("id", "long", "7") + member("category_id", "long", "14") << "_update"
        << "1"
        << "SELECT COUNT(*) FROM st_product_has_category WHERE product_id = ? AND category_id = 14" << QVariant(7) << "1";
    QTest::newRow("RemoveProductFromCategory")
        << "product"
        << "RemoveProductFromCategory" << member("id", "long", "7") + member("category_id", "long", "14") << "_delete"
        << "1"
        << "SELECT COUNT(*) FROM st_product_has_category WHERE product_id = ? AND category_id = 14" << QVariant(7) << "0";
    // Nothing was removed, so _delete is 0, and the product row itself is still there.
    QTest::newRow("RemoveProductFromCategory not assigned")
        << "product"
        << "RemoveProductFromCategory" << member("id", "long", "7") + member("category_id", "long", "14") << "_delete"
        << "0"
        << "SELECT COUNT(*) FROM st_product WHERE id = ?" << QVariant(7) << "1";
    // The image is sent as Base64 and stored as raw bytes, compared here through HEX. The Windows
    // path keeps only its file name. is_default 1 also sets the product's opt_image.
    QTest::newRow("AddProductImage keeps the bytes and the bare file name")
        << "product"
        << "AddProductImage"
        << member("product_id", "long", "8")
               + member("image", "string", QString::fromLatin1(QByteArray("\x89PNG-bytes").toBase64()))
               + member("image_filename", "string", "C:\\zdjecia\\lampa.png") + member("is_default", "long", "1")
        << "id"
        << "new"
        << "SELECT CONCAT_WS('|', i.image_filename, i.is_default, HEX(i.image_data), p.opt_image) FROM st_product_image i "
           "JOIN st_product p ON p.id = i.product_id WHERE i.id = ?"
        << newId << "lampa.png|1|" + QString::fromLatin1(QByteArray("\x89PNG-bytes").toHex().toUpper()) + "|lampa.png";
    // A tax added through the API is not made the default.
    QTest::newRow("AddTax") << "product"
                            << "AddTax" << member("vat", "double", "23") + member("vat_name", "string", "VAT 23") << "id"
                            << "new"
                            << "SELECT CONCAT_WS('|', vat, vat_name, is_default) FROM st_tax WHERE id = ?" << newId
                            << "23.00|VAT 23|0";
    QTest::newRow("UpdateOrderStatus") << "order"
                                       << "UpdateOrderStatus"
                                       << member("id", "long", "1") + member("order_status_id", "long", "4") << "_update"
                                       << "1"
                                       << "SELECT order_status_id FROM st_order WHERE id = ?" << QVariant(1) << "4";
    // Setting the status the order already has still answers _update 1.
    QTest::newRow("UpdateOrderStatus to the status the order has")
        << "order"
        << "UpdateOrderStatus" << member("id", "long", "1") + member("order_status_id", "long", "4") << "_update"
        << "1"
        << "SELECT order_status_id FROM st_order WHERE id = ?" << QVariant(1) << "4";
    // The answer's delivery cost is compared literally. The sql only confirms that seeded order 1
    // is there.
    QTest::newRow("GetOrder delivery cost") << "order"
                                            << "GetOrder" << member("id", "long", "1") << "order_delivery_cost"
                                            << "12.3"
                                            << "SELECT number FROM st_order WHERE id = ?" << QVariant(1) << "00001/2026";
    // The expected value is read from st_user_data at run time. The last column goes unused
    // because operations returns before using it.
    QTest::newRow("GetUserProfile company data")
        << "user"
        << "GetUserProfile" << member("id", "long", "3") << "vat_number"
        << "="
        << "SELECT vat_number FROM st_user_data WHERE id = ? AND company IS NOT NULL" << QVariant(3) << "=";
    // Unknown typed members and an untyped extra element are skipped, and the known name is still
    // stored.
    QTest::newRow("unknown members are ignored")
        << "producer"
        << "AddProducer" << member("colour", "string", "red") + member("name", "string", "Kolorowy") + "<extra>1</extra>"
        << "id"
        << "new"
        << "SELECT opt_name FROM st_producer WHERE id = ?" << newId << "Kolorowy";
}

void ShopWebApi::operations()
{
    QFETCH(QString, service);
    QFETCH(QString, operation);
    QFETCH(QString, members);
    QFETCH(QString, resultMember);
    QFETCH(QString, resultValue);
    QFETCH(QString, sql);
    QFETCH(QVariant, sqlBound);
    QFETCH(QString, sqlValue);

    HttpAnswer http;
    // Every row gets the shared session hash appended after its own members.
    const SoapAnswer a = call(service, operation, members + hashMember(m_hash), &http);
    QVERIFY2(a.faultCode.isEmpty(), qPrintable(a.faultCode + QStringLiteral(": ") + a.faultString));
    QCOMPARE(http.status, 200);
    // Successful answers must be text/xml, with a response element named after the operation in
    // the urn:StWebApi namespace.
    QVERIFY(http.headers.value("content-type").startsWith("text/xml"));
    QCOMPARE(a.responseElement, QStringLiteral("{urn:StWebApi}%1Response").arg(operation));
    QCOMPARE(a.resultType, QStringLiteral("ns1:%1Response").arg(operation));
    const QString got = a.values.value(resultMember);
    if (resultValue == QLatin1String("new")) {
        QVERIFY2(got.toLongLong() > 0, qPrintable(got));
        QCOMPARE(a.types.value(resultMember), QStringLiteral("xsd:long"));
        // The new id becomes the bound value, so the "?" in sql reads the row just created.
        sqlBound = got.toLongLong();
    } else if (resultValue == QLatin1String("=")) {
        // The answer carries what the table holds.
        QCOMPARE(got, this->sqlValue(sql, sqlBound));
        // For "=" rows the answer-versus-table comparison is the whole check.
        return;
    } else {
        QCOMPARE(got, resultValue);
    }
    QCOMPARE(this->sqlValue(sql, sqlBound), sqlValue);
}

void ShopWebApi::taxListIsAnEncodedArray()
{
    // The list is read as an encoded SOAP array: a count of items plus an arrayType whose brackets
    // hold that count.
    const SoapAnswer all = call(QStringLiteral("product"), QStringLiteral("GetTaxList"), hashMember(m_hash));
    QCOMPARE(all.faultCode, QString());
    QCOMPARE(all.resultType, QStringLiteral("ns1:ArrayOfGetTaxListResponse"));
    // The count comes from the table rather than a fixed number, because operations may already
    // have added a tax through AddTax.
    const int count = sqlValue(QStringLiteral("SELECT COUNT(*) FROM st_tax")).toInt();
    QCOMPARE(all.items.size(), count);
    QCOMPARE(all.arrayType, QStringLiteral("ns1:GetTaxListResponse[%1]").arg(count));
    QStringList rates;
    for (const auto &item : all.items)
        rates << item.value(QStringLiteral("vat")) + QLatin1Char('/') + item.value(QStringLiteral("vat_name"));
    // Only the first five entries are compared, in the seeded order. Entries added later come
    // after them.
    QVERIFY2(rates.mid(0, 5) == QStringList({"23/23%", "8/8%", "5/5%", "0/0%", "0/zw"}), qPrintable(rates.join(',')));

    const SoapAnswer page = call(QStringLiteral("product"), QStringLiteral("GetTaxList"),
                                 member("_offset", "long", "1") + member("_limit", "long", "2") + hashMember(m_hash));
    QCOMPARE(page.items.size(), 2);
    QCOMPARE(page.items[0].value(QStringLiteral("id")), QStringLiteral("2"));
    QCOMPARE(page.items[1].value(QStringLiteral("id")), QStringLiteral("3"));
}

// Every row must be refused with a SOAP fault and HTTP 500, and must leave st_category unchanged.
// Rows build only the message, and strictness sends it with the row's own SOAPAction and content
// type.
void ShopWebApi::strictness_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("soapAction");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("faultCode");

    const QByteArray action = "\"urn:StWebApiSoapServer\"";
    const QByteArray xml = "text/xml; charset=utf-8";
    // Rows are built before the row runs, so the placeholder is swapped in strictness for whatever
    // m_hash holds at that time.
    const QString hash = QStringLiteral("@HASH@");
    const QByteArray addCategory = envelope(QStringLiteral("AddCategory"), member("name", "string", "X") + hashMember(hash));

    // The SOAPAction header must be exactly the quoted urn. Unquoted, different or missing
    // headers, and a content type other than text/xml, give a plain Client fault.
    QTest::newRow("SOAPAction without quotes")
        << "category" << QByteArray("urn:StWebApiSoapServer") << xml << addCategory << "SOAP-ENV:Client";
    QTest::newRow("other SOAPAction") << "category" << QByteArray("\"urn:Other\"") << xml << addCategory << "SOAP-ENV:Client";
    QTest::newRow("no SOAPAction") << "category" << QByteArray() << xml << addCategory << "SOAP-ENV:Client";
    QTest::newRow("not text/xml") << "category" << action << QByteArray("application/soap+xml") << addCategory
                                  << "SOAP-ENV:Client";
    // The next rows separate the fault codes. An element outside urn:StWebApi or a renamed part
    // gives Client.Operation, while a part or member with the wrong xsi:type gives Client.Type.
    QTest::newRow("operation in another namespace")
        << "category" << action << xml << QByteArray(addCategory).replace("xmlns:ns1=\"urn:StWebApi\"", "xmlns:ns1=\"urn:Other\"")
        << "SOAP-ENV:Client.Operation";
    QTest::newRow("part named differently")
        << "category" << action << xml
        << QByteArray(addCategory).replace("<AddCategory xsi:type", "<params xsi:type").replace("</AddCategory>", "</params>")
        << "SOAP-ENV:Client.Operation";
    QTest::newRow("part of another type")
        << "category" << action << xml
        << QByteArray(addCategory).replace("xsi:type=\"ns1:AddCategory\"", "xsi:type=\"ns1:UpdateCategory\"")
        << "SOAP-ENV:Client.Type";
    QTest::newRow("member of a wrong type") << "category" << action << xml
                                            << envelope(QStringLiteral("AddCategory"), member("name", "string", "X")
                                                                                           + member("parent_id", "string", "1")
                                                                                           + hashMember(hash))
                                            << "SOAP-ENV:Client.Type";
    // Values that are typed correctly but cannot be parsed as a long or a double are also type
    // faults.
    QTest::newRow("long that is not a number")
        << "category" << action << xml
        << envelope(QStringLiteral("AddCategory"),
                    member("name", "string", "X") + member("parent_id", "long", "jeden") + hashMember(hash))
        << "SOAP-ENV:Client.Type";
    QTest::newRow("double that is not a number")
        << "product" << action << xml << envelope(QStringLiteral("AddTax"), member("vat", "double", "23%") + hashMember(hash))
        << "SOAP-ENV:Client.Type";
    // Cutting the last 30 bytes leaves XML that cannot be parsed, which counts as a plain Client
    // fault.
    QTest::newRow("truncated XML") << "category" << action << xml << addCategory.left(addCategory.size() - 30)
                                   << "SOAP-ENV:Client";
    QTest::newRow("not XML at all") << "category" << action << xml << QByteArray("name=X") << "SOAP-ENV:Client";
    // The SOAP 1.2 envelope namespace gets VersionMismatch, not a parse fault.
    QTest::newRow("SOAP 1.2 envelope")
        << "category" << action << xml
        << QByteArray(addCategory).replace("http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/2003/05/soap-envelope")
        << "SOAP-ENV:VersionMismatch";
    // A DTD is refused even when its entity is harmless and never used.
    QTest::newRow("DTD in the message")
        << "category" << action << xml
        << QByteArray(addCategory).replace("<SOAP-ENV:Envelope", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><SOAP-ENV:Envelope")
        << "SOAP-ENV:Client";
    QTest::newRow("unknown operation") << "category" << action << xml
                                       << envelope(QStringLiteral("MoveCategory"), hashMember(hash))
                                       << "SOAP-ENV:Client.Operation";
    QTest::newRow("operation of another service")
        << "product" << action << xml << envelope(QStringLiteral("GetOrder"), member("id", "long", "1") + hashMember(hash))
        << "SOAP-ENV:Client.Operation";
    // An operation the API knows but the sandbox does not carry out gets Server.NotImplemented,
    // unlike the unknown and misplaced operations above, which get Client.Operation.
    QTest::newRow("operation the sandbox does not serve")
        << "product" << action << xml << envelope(QStringLiteral("GetProductList"), hashMember(hash))
        << "SOAP-ENV:Server.NotImplemented";
    QTest::newRow("no session hash") << "category" << action << xml
                                     << envelope(QStringLiteral("AddCategory"), member("name", "string", "X"))
                                     << "SOAP-ENV:Client.Session";
    QTest::newRow("unknown session hash") << "category" << action << xml
                                          << envelope(QStringLiteral("AddCategory"),
                                                      member("name", "string", "X") + hashMember("0123456789abcdef"))
                                          << "SOAP-ENV:Client.Session";
    QTest::newRow("missing record") << "product" << action << xml
                                    << envelope(QStringLiteral("DeleteProduct"),
                                                member("id", "long", "999999") + hashMember(hash))
                                    << "SOAP-ENV:Client.NotFound";
    // Product code ART-0001 already exists in the demo data, so adding it again is a validation
    // fault.
    QTest::newRow("duplicate product code") << "product" << action << xml
                                            << envelope(QStringLiteral("AddProduct"), member("name", "string", "X")
                                                                                          + member("code", "string", "ART-0001")
                                                                                          + hashMember(hash))
                                            << "SOAP-ENV:Client.Validation";
    QTest::newRow("image that is not Base64")
        << "product" << action << xml
        << envelope(QStringLiteral("AddProductImage"), member("product_id", "long", "2")
                                                           + member("image", "string", "**not base64**")
                                                           + member("image_filename", "string", "a.jpg") + hashMember(hash))
        << "SOAP-ENV:Client.Validation";
    QTest::newRow("status that does not exist")
        << "order" << action << xml
        << envelope(QStringLiteral("UpdateOrderStatus"),
                    member("id", "long", "2") + member("order_status_id", "long", "99") + hashMember(hash))
        << "SOAP-ENV:Client.Validation";
    QTest::newRow("status of an order that does not exist")
        << "order" << action << xml
        << envelope(QStringLiteral("UpdateOrderStatus"),
                    member("id", "long", "999999") + member("order_status_id", "long", "4") + hashMember(hash))
        << "SOAP-ENV:Client.NotFound";
    // With both the order and the status missing, NotFound wins over Validation, so the order is
    // checked before the status.
    QTest::newRow("no such order and no such status")
        << "order" << action << xml
        << envelope(QStringLiteral("UpdateOrderStatus"),
                    member("id", "long", "999999") + member("order_status_id", "long", "99") + hashMember(hash))
        << "SOAP-ENV:Client.NotFound";
}

void ShopWebApi::strictness()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, soapAction);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, faultCode);

    body.replace("@HASH@", m_hash.toLatin1());
    const QString categoriesBefore = sqlValue(QStringLiteral("SELECT COUNT(*) FROM st_category"));
    // soapPost is given the row's own header values here instead of the ones call uses.
    const HttpAnswer http = soapPost(m_nam, url(service), body, soapAction, contentType);
    QCOMPARE(http.status, 500);
    QVERIFY(http.headers.value("content-type").startsWith("text/xml"));
    const SoapAnswer a = readAnswer(http.body);
    QVERIFY(a.wellFormed);
    QCOMPARE(a.responseElement, QStringLiteral("{http://schemas.xmlsoap.org/soap/envelope/}Fault"));
    QCOMPARE(a.faultCode, faultCode);
    QVERIFY(!a.faultString.isEmpty());
    // Only st_category is compared, because most rows target AddCategory.
    QCOMPARE(sqlValue(QStringLiteral("SELECT COUNT(*) FROM st_category")), categoriesBefore);

    // The server keeps answering after a refused message.
    QCOMPARE(call(QStringLiteral("product"), QStringLiteral("GetTaxList"), hashMember(m_hash)).faultCode, QString());
}

void ShopWebApi::injectedFaults_data()
{
    // The fault kind is carried as an int and converted back with FaultKind(kind) in the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<bool>("soapFault");
    QTest::addColumn<bool>("emptyBody");
    // Whether a result element is expected inside the answer. It is false for every kind listed
    // here.
    QTest::addColumn<bool>("result");

    QTest::newRow("SOAP fault") << int(FaultKind::SoapFault) << 500 << true << false << false;
    QTest::newRow("HTTP 500") << int(FaultKind::Http500) << 500 << false << false << false;
    QTest::newRow("empty body") << int(FaultKind::EmptyBody) << 200 << false << true << false;
    QTest::newRow("no result") << int(FaultKind::NoResult) << 200 << false << false << false;
}

void ShopWebApi::injectedFaults()
{
    QFETCH(int, kind);
    QFETCH(int, expectedStatus);
    QFETCH(bool, soapFault);
    QFETCH(bool, emptyBody);
    QFETCH(bool, result);

    const QString status = member("id", "long", "2") + member("order_status_id", "long", "5") + hashMember(m_hash);
    // Arms the given kind for the next 2 UpdateOrderStatus calls, with "Awaria testowa" as the
    // fault string. The loop below uses up both, and the third call goes through to the shop.
    m_sandbox->failNext(QStringLiteral("UpdateOrderStatus"), 2, FaultKind(kind), QStringLiteral("Awaria testowa"));

    // Other operations are not affected.
    QCOMPARE(call(QStringLiteral("product"), QStringLiteral("GetTaxList"), hashMember(m_hash)).faultCode, QString());

    for (int i = 0; i < 2; ++i) {
        HttpAnswer http;
        const SoapAnswer a = call(QStringLiteral("order"), QStringLiteral("UpdateOrderStatus"), status, &http);
        QCOMPARE(http.status, expectedStatus);
        QCOMPARE(http.body.isEmpty(), emptyBody);
        QCOMPARE(!a.faultCode.isEmpty(), soapFault);
        if (soapFault)
            QCOMPARE(a.faultString, QStringLiteral("Awaria testowa"));
        QCOMPARE(a.hasResult, result);
        // NoResult still sends the operation's response element, just without a result inside it.
        if (FaultKind(kind) == FaultKind::NoResult)
            QCOMPARE(a.responseElement, QStringLiteral("{urn:StWebApi}UpdateOrderStatusResponse"));
        // The HTTP 500 kind answers with a body that is not an XML document, unlike the SOAP fault
        // kind.
        if (FaultKind(kind) == FaultKind::Http500)
            QVERIFY(!http.body.startsWith("<?xml"));
    }
    // An injected answer does not touch the shop.
    QCOMPARE(sqlValue(QStringLiteral("SELECT order_status_id FROM st_order WHERE id = 2")), QStringLiteral("1"));
    const SoapAnswer third = call(QStringLiteral("order"), QStringLiteral("UpdateOrderStatus"), status);
    QCOMPARE(third.values.value(QStringLiteral("_update")), QStringLiteral("1"));
    QCOMPARE(sqlValue(QStringLiteral("SELECT order_status_id FROM st_order WHERE id = 2")), QStringLiteral("5"));
    // Puts status 1 back, because each row of this test expects order 2 to start at status 1.
    QVERIFY(m_sandbox->runSql(QStringLiteral("UPDATE st_order SET order_status_id = 1 WHERE id = 2;")));
}

void ShopWebApi::delayedAnswerStillArrives()
{
    // The delay is armed for the next GetOrder only. The answer must still arrive complete and
    // without a fault.
    m_sandbox->delayNext(QStringLiteral("GetOrder"), 300);
    const SoapAnswer a =
        call(QStringLiteral("order"), QStringLiteral("GetOrder"), member("id", "long", "2") + hashMember(m_hash));
    QCOMPARE(a.faultCode, QString());
    QCOMPARE(a.values.value(QStringLiteral("number")), QStringLiteral("00002/2026"));
}

void ShopWebApi::requestRecord()
{
    // Written out in full, the way a SOAP client puts it on the wire.
    const QByteArray request =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"\n"
        "    xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "    xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:api=\"urn:StWebApi\"\n"
        "    SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\n"
        "  <SOAP-ENV:Body>\n"
        "    <api:UpdateProduct>\n"
        "      <UpdateProduct xsi:type=\"api:UpdateProduct\">\n"
        "        <id xsi:type=\"xsd:long\">12</id>\n"
        "        <name xsi:type=\"xsd:string\">Czajnik &amp; dzbanek</name>\n"
        "        <price xsi:type=\"xsd:double\">49.9</price>\n"
        "        <_session_hash xsi:type=\"xsd:string\">@HASH@</_session_hash>\n"
        "      </UpdateProduct>\n"
        "    </api:UpdateProduct>\n"
        "  </SOAP-ENV:Body>\n"
        "</SOAP-ENV:Envelope>\n";
    const HttpAnswer http =
        soapPost(m_nam, url(QStringLiteral("product")), QByteArray(request).replace("@HASH@", m_hash.toLatin1()));
    QCOMPARE(http.status, 200);
    QCOMPARE(readAnswer(http.body).values.value(QStringLiteral("_update")), QStringLiteral("1"));
    // The stored name holds a plain "&", and 49.9 reads back as 49.90.
    QCOMPARE(sqlValue(QStringLiteral("SELECT CONCAT_WS('|', opt_name, price) FROM st_product WHERE id = ?"), 12),
             QStringLiteral("Czajnik & dzbanek|49.90"));

    // A refused call is recorded too, with its fault code and HTTP status.
    call(QStringLiteral("category"), QStringLiteral("DeleteCategory"), member("id", "long", "999999") + hashMember(m_hash));

    const QList<shopsandbox::RecordedCall> calls = m_sandbox->requests();
    // init cleared the record, so it holds just these two calls, in arrival order.
    QCOMPARE(calls.size(), 2);
    const shopsandbox::RecordedCall &c = calls[0];
    QCOMPARE(c.service, QStringLiteral("product"));
    QCOMPARE(c.operation, QStringLiteral("UpdateProduct"));
    QCOMPARE(c.soapAction, QStringLiteral("\"urn:StWebApiSoapServer\""));
    // Member names come in the order they were sent, including the session hash.
    QCOMPARE(c.memberNames(), QStringList({"id", "name", "price", "_session_hash"}));
    QCOMPARE(c.type(QStringLiteral("id")), QStringLiteral("xsd:long"));
    QCOMPARE(c.type(QStringLiteral("price")), QStringLiteral("xsd:double"));
    QCOMPARE(c.value(QStringLiteral("name")), QStringLiteral("Czajnik & dzbanek"));
    QCOMPARE(c.value(QStringLiteral("_session_hash")), m_hash);
    QCOMPARE(c.faultCode, QString());
    QCOMPARE(c.httpStatus, 200);
    QCOMPARE(calls[1].operation, QStringLiteral("DeleteCategory"));
    QCOMPARE(calls[1].faultCode, QStringLiteral("SOAP-ENV:Client.NotFound"));
    QCOMPARE(calls[1].httpStatus, 500);
}

void ShopWebApi::survivesDroppedDatabaseConnection()
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
    // Lists every connection to this database except the "check" connection itself, so what
    // remains belongs to the sandbox. The non-empty check makes sure something is actually killed.
    QVERIFY(
        q.exec(QStringLiteral("SELECT id FROM information_schema.processlist WHERE db = DATABASE() AND id <> CONNECTION_ID()")));
    QList<qint64> ids;
    while (q.next())
        ids << q.value(0).toLongLong();
    QVERIFY(!ids.isEmpty());
    for (qint64 id : ids)
        QVERIFY2(q.exec(QStringLiteral("KILL %1").arg(id)), qPrintable(q.lastError().text()));
    // After its connections were killed, the sandbox must reconnect and answer GetOrder with no
    // fault.
    const SoapAnswer a =
        call(QStringLiteral("order"), QStringLiteral("GetOrder"), member("id", "long", "2") + hashMember(m_hash));
    QCOMPARE(a.faultCode, QString());
    QCOMPARE(a.values.value(QStringLiteral("number")), QStringLiteral("00002/2026"));
}

void ShopWebApi::servesHttps()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    if (!openssl.waitForStarted())
        QSKIP("openssl is not installed");
    QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    QFile cert(dir.filePath(QStringLiteral("cert.pem")));
    QFile key(dir.filePath(QStringLiteral("key.pem")));
    QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));

    shopsandbox::SandboxConfig config = standins::shopConfig(m_database, shopsandbox::SandboxConfig::Seed::None);
    config.tlsCertificatePem = cert.readAll();
    config.tlsKeyPem = QByteArray("not a key");
    QString error;
    {
        // The scope ends the failed instance before the working one is built on the same
        // configuration.
        shopsandbox::SandboxInstance broken(config);
        QVERIFY(!broken.start(&error));
        QVERIFY(error.contains(QStringLiteral("TLS")));
    }
    config.tlsKeyPem = key.readAll();
    shopsandbox::SandboxInstance secure(config);
    QVERIFY2(secure.start(&error), qPrintable(error));
    QVERIFY(secure.backendUrl().startsWith(QStringLiteral("https://127.0.0.1:")));

    // A client that trusts the certificate talks to the web API as over plain HTTP.
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(secure.backendUrl() + QStringLiteral("webapi/soap")));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Trusting only this certificate is enough for the client to verify the connection.
    ssl.setCaCertificates(QSslCertificate::fromPath(dir.filePath(QStringLiteral("cert.pem"))));
    request.setSslConfiguration(ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", "\"urn:StWebApiSoapServer\"");
    const HttpAnswer answer = exchange(nam, "POST", request,
                                       envelope(QStringLiteral("doLogin"), member("username", "string", "webapi")
                                                                               + member("password", "string", "webapi-demo")));
    QCOMPARE(answer.error, QNetworkReply::NoError);
    QVERIFY(!readAnswer(answer.body).values.value(QStringLiteral("hash")).isEmpty());

    // Plain HTTP on the TLS port gets nowhere, and the server goes on.
    QNetworkAccessManager plainNam;
    // A plain HTTP request to the TLS port fails at the network level, so no HTTP status arrives
    // and status reads 0.
    const HttpAnswer plain =
        exchange(plainNam, "GET", QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/backend.php/").arg(secure.port()))));
    QVERIFY(plain.error != QNetworkReply::NoError);
    QCOMPARE(plain.status, 0);
    // The same server still answers over TLS after the plain attempt.
    QNetworkRequest again(QUrl(secure.backendUrl() + QStringLiteral("login")));
    again.setSslConfiguration(ssl);
    QCOMPARE(exchange(nam, "GET", again).status, 200);
}

void ShopWebApi::malformedHttp_data()
{
    QTest::addColumn<QByteArray>("raw");
    // Each expected status line ends with a space, so the check pins the whole three-digit code.
    QTest::addColumn<QByteArray>("statusLine");
    QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
    QTest::newRow("header without a colon") << QByteArray("POST /backend.php/webapi/soap HTTP/1.1\r\nbroken\r\n\r\n")
                                            << QByteArray("HTTP/1.1 400 ");
    QTest::newRow("negative length") << QByteArray("POST /backend.php/webapi/soap HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
                                     << QByteArray("HTTP/1.1 400 ");
    // A chunked body is refused with 411, so the server needs a Content-Length.
    QTest::newRow("chunked body") << QByteArray(
        "POST /backend.php/webapi/soap HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                  << QByteArray("HTTP/1.1 411 ");
    // The declared length alone is too large, and 413 comes back before any body is sent.
    QTest::newRow("body too large") << QByteArray(
        "POST /backend.php/webapi/soap HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n")
                                    << QByteArray("HTTP/1.1 413 ");
    // 70 × 1024 = 71680 bytes of one header value with no line end must end in 431.
    QTest::newRow("endless header") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(70 * 1024, 'a')
                                    << QByteArray("HTTP/1.1 431 ");
    QTest::newRow("SOAP over GET") << QByteArray("GET /backend.php/product/soap HTTP/1.1\r\nHost: x\r\n\r\n")
                                   << QByteArray("HTTP/1.1 405 ");
    QTest::newRow("outside the backend") << QByteArray("GET /index.php HTTP/1.1\r\nHost: x\r\n\r\n")
                                         << QByteArray("HTTP/1.1 404 ");
}

void ShopWebApi::malformedHttp()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, statusLine);
    // A raw socket sends bytes that QNetworkAccessManager would not produce. Reading stops at the
    // end of the answer's headers, or after 5 seconds without data.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_sandbox->port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(raw);
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    // On failure the message shows the first 80 bytes of what came back.
    QVERIFY2(answer.startsWith(statusLine), answer.left(80).constData());
    // The server goes on serving.
    QCOMPARE(call(QStringLiteral("product"), QStringLiteral("GetTaxList"), hashMember(m_hash)).faultCode, QString());
}

// QTEST_GUILESS_MAIN creates the QCoreApplication whose event loop the network and socket calls
// here need.
QTEST_GUILESS_MAIN(ShopWebApi)
#include "tst_ShopWebApi.moc"
