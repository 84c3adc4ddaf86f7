// The shop sandbox's admin panel: sign-in with a cookie, edit pages, and HTTP
// basic authentication in front of the admin area.

#include "tests/shop-sandbox/ShopTestSupport.h"

#include <QNetworkCookieJar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

using namespace shoptest;

namespace {

// Cookies are handled by hand so that each request says exactly what it carries.
class NoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // Returning no cookies keeps the manager from adding a Cookie header of its own, so each
    // request carries only the bytes that get() is given.
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    // Storing nothing keeps a Set-Cookie answer from reaching later requests; the tests copy the
    // cookie out of the header themselves.
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace

// Runs one sandbox seeded with demo data for all slots and signs in once, keeping that session in
// m_cookie for every page that needs a signed-in user. QtTest runs the slots in declaration order,
// so signInFlow, which expires all sessions and then stores a fresh cookie, must keep doing so for
// editPages and the slots after it to stay signed in. pageTextIsEscaped rewrites category 4 in the
// shared database.
class ShopAdminPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void unauthenticatedRequestsGoToLogin_data();
    void unauthenticatedRequestsGoToLogin();
    void loginPage();
    void signInFlow();
    void editPages_data();
    void editPages();
    void pageTextIsEscaped();
    void basicAuthentication();

private:
    // The backend base is concatenated as it stands, so "login" gives base + "login" and an empty
    // path gives the panel's entry page.
    QUrl panel(const QString &path) const { return QUrl(m_sandbox->backendUrl() + path); }
    // An empty cookie sends no Cookie header at all, which is how the unauthenticated cases are
    // made.
    HttpAnswer get(const QUrl &url, const QByteArray &cookie = {});
    // Sends the login form the way a browser would, URL-encoded, with the credentials
    // percent-encoded.
    HttpAnswer postLogin(const QString &user, const QString &password);
    QByteArray signIn();

    // Database created in initTestCase and dropped in cleanupTestCase; the sandbox and the "check"
    // connection both use it.
    QString m_database;
    // Reset first in cleanupTestCase, so the server is gone before its database is dropped.
    std::unique_ptr<shopsandbox::SandboxInstance> m_sandbox;
    QNetworkAccessManager m_nam;
    // Session cookie as "name=value", without attributes, ready to be sent as a Cookie header.
    QByteArray m_cookie;
};

void ShopAdminPanel::initTestCase()
{
    // The jar is set before any request, so no answer's Set-Cookie is ever stored.
    m_nam.setCookieJar(new NoCookies);
    QString error;
    m_database = TestMariaDb::createDatabase(QStringLiteral("shoppanel"), &error);
    QVERIFY2(!m_database.isEmpty(), qPrintable(error));
    // The configuration is built without a seed and then switched to the demo seed, which the
    // editPages rows depend on (category 1, product 1, user 2, order 3 and others).
    shopsandbox::SandboxConfig config = standins::shopConfig(m_database, shopsandbox::SandboxConfig::Seed::None);
    config.seed = shopsandbox::SandboxConfig::Seed::Demo;
    m_sandbox = std::make_unique<shopsandbox::SandboxInstance>(config);
    QVERIFY2(m_sandbox->start(&error), qPrintable(error));
    // Signing in here fails the whole case early if the demo admin account cannot log in.
    m_cookie = signIn();
    QVERIFY(!m_cookie.isEmpty());
    // A second connection to the same database lets editPages read the expected values with plain
    // SQL instead of hard-coding them.
    QSqlDatabase db = TestMariaDb::connection(QStringLiteral("check"), m_database);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
}

void ShopAdminPanel::cleanupTestCase()
{
    // Stopping the sandbox before the connection is closed and the database dropped means nothing
    // is still using it when it is removed.
    m_sandbox.reset();
    QSqlDatabase::database(QStringLiteral("check")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    TestMariaDb::dropDatabase(m_database);
}

HttpAnswer ShopAdminPanel::get(const QUrl &url, const QByteArray &cookie)
{
    QNetworkRequest request(url);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    return exchange(m_nam, "GET", request);
}

HttpAnswer ShopAdminPanel::postLogin(const QString &user, const QString &password)
{
    QNetworkRequest request(panel(QStringLiteral("login")));
    // The form is posted with this content type so the fields are read as form fields.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    // Percent-encoding keeps characters such as '&' or '=' in a password from splitting the form
    // into extra fields; commit is sent with the fields, as a submit button would add it.
    const QByteArray form =
        "username=" + QUrl::toPercentEncoding(user) + "&password=" + QUrl::toPercentEncoding(password) + "&commit=Zaloguj";
    return exchange(m_nam, "POST", request, form);
}

// Signs in and returns the "name=value" of the session cookie.
QByteArray ShopAdminPanel::signIn()
{
    // Only the part of Set-Cookie before the first ';' is kept, dropping attributes such as
    // HttpOnly. If no Set-Cookie comes back, the result is empty, which initTestCase checks.
    const HttpAnswer a = postLogin(QStringLiteral("admin"), QStringLiteral("admin-demo"));
    return a.headers.value("set-cookie").split(';').value(0);
}

void ShopAdminPanel::unauthenticatedRequestsGoToLogin_data()
{
    QTest::addColumn<QString>("path");
    // Each path is tried both without a cookie and with a forged one, and even an unknown path
    // must redirect rather than reveal that it does not exist.
    QTest::newRow("backend entry") << QString();
    QTest::newRow("category page") << QStringLiteral("category/edit/id/1");
    QTest::newRow("product page") << QStringLiteral("product/edit/id/1");
    QTest::newRow("user page") << QStringLiteral("user/edit/id/1");
    QTest::newRow("order page") << QStringLiteral("order/edit/id/1");
    QTest::newRow("unknown page") << QStringLiteral("no/such/page");
}

void ShopAdminPanel::unauthenticatedRequestsGoToLogin()
{
    QFETCH(QString, path);
    // A missing cookie and a cookie whose value the server never issued must both be treated as
    // signed out.
    for (const QByteArray &cookie : {QByteArray(), QByteArray("shop_admin_session=forged")}) {
        const HttpAnswer a = get(panel(path), cookie);
        QCOMPARE(a.status, 302);
        QCOMPARE(a.headers.value("location"), QByteArray("/backend.php/login"));
        // The logout link appears only on signed-in pages, so its absence shows that no panel
        // content was served along with the redirect.
        QVERIFY(!a.body.contains("/backend.php/logout"));
    }
}

void ShopAdminPanel::loginPage()
{
    const HttpAnswer a = get(panel(QStringLiteral("login")));
    QCOMPARE(a.status, 200);
    QVERIFY(a.headers.value("content-type").startsWith("text/html"));
    QVERIFY(a.body.contains("action=\"/backend.php/login\""));
    QVERIFY(a.body.contains("name=\"username\""));
    QVERIFY(a.body.contains("name=\"password\""));
    QVERIFY(!a.body.contains("/backend.php/logout"));
    // Only viewing the form must not start a session.
    QVERIFY(!a.headers.contains("set-cookie"));
}

void ShopAdminPanel::signInFlow()
{
    // Wrong password: the form again with a message, no session.
    const HttpAnswer wrong = postLogin(QStringLiteral("admin"), QStringLiteral("admin"));
    QCOMPARE(wrong.status, 200);
    QVERIFY(wrong.body.contains("/backend.php/login"));
    QVERIFY(!wrong.body.contains("/backend.php/logout"));
    QVERIFY(!wrong.headers.contains("set-cookie"));
    // The body is decoded as UTF-8 before searching because the message contains non-ASCII
    // letters.
    QVERIFY(QString::fromUtf8(wrong.body).contains(QStringLiteral("Nieprawidłowa nazwa użytkownika lub hasło.")));

    // Right account: a cookie and a redirect to the start page, which offers the sign-out.
    const HttpAnswer right = postLogin(QStringLiteral("admin"), QStringLiteral("admin-demo"));
    QCOMPARE(right.status, 302);
    QCOMPARE(right.headers.value("location"), QByteArray("/backend.php/"));
    // The session cookie must be flagged HttpOnly.
    QVERIFY(right.headers.value("set-cookie").contains("HttpOnly"));
    const QByteArray cookie = right.headers.value("set-cookie").split(';').value(0);
    const HttpAnswer start = get(panel(QString()), cookie);
    QCOMPARE(start.status, 200);
    QVERIFY(start.body.contains("/backend.php/logout"));
    // The username field missing shows that the start page is not the login form again.
    QVERIFY(!start.body.contains("name=\"username\""));
    // Signed in, the login page sends the browser on to the start page.
    QCOMPARE(get(panel(QStringLiteral("login")), cookie).status, 302);

    // Signing out ends that session only.
    const HttpAnswer out = get(panel(QStringLiteral("logout")), cookie);
    QCOMPARE(out.status, 302);
    QCOMPARE(out.headers.value("location"), QByteArray("/backend.php/login"));
    QCOMPARE(get(panel(QString()), cookie).status, 302);
    // The cookie from initTestCase still works, so logout ended only the session it was sent with.
    QCOMPARE(get(panel(QString()), m_cookie).status, 200);

    // Expiring sessions drops panel sign-ins too.
    const QByteArray other = signIn();
    m_sandbox->expireAllSessions();
    QCOMPARE(get(panel(QString()), other).status, 302);
    // m_cookie was expired as well, so it is replaced for the slots that run after this one.
    m_cookie = signIn();
}

void ShopAdminPanel::editPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("texts");
    // Values read with sql are HTML-escaped and added to texts; an empty sql means only the fixed
    // texts are checked.
    QTest::addColumn<QString>("sql"); // every column of its row must be shown
    QTest::newRow("category") << "category/edit/id/1" << 200 << QStringList{"Edycja kategorii: AGD", "Liczba produktów"}
                              << "SELECT opt_name, opt_description FROM st_category WHERE id = 1";
    QTest::newRow("subcategory shows its parent")
        << "category/edit/id/2" << 200 << QStringList{"Małe AGD", "<td>AGD</td>"} << QString();
    QTest::newRow("product")
        << "product/edit/id/1" << 200 << QStringList{"ART-0001", "Edycja produktu"}
        << "SELECT code, opt_name, CAST(price AS CHAR), CAST(price_brutto AS CHAR) FROM st_product WHERE id = 1";
    QTest::newRow("user") << "user/edit/id/2" << 200 << QStringList{"Dane bilingowe (domyślne)"}
                          << "SELECT u.username, d.company, d.vat_number, d.street FROM sf_guard_user u "
                             "JOIN st_user_data d ON d.sf_guard_user_id = u.id AND d.is_billing = 1 WHERE u.id = 2";
    QTest::newRow("order with a withdrawn product")
        << "order/edit/id/3" << 200 << QStringList{"00003/2026", "SKL-0999", "Poczta Polska", "Oczekuje na płatność"}
        << "SELECT CAST(opt_total_amount AS CHAR) FROM st_order WHERE id = 3";
    // The path with a trailing '/' must reach the same page; "<td>12.30</td>" is the delivery cost
    // shown in a table cell.
    QTest::newRow("trailing slash") << "order/edit/id/1/" << 200 << QStringList{"00001/2026", "Kurier DPD", "<td>12.30</td>"}
                                    << QString();
    QTest::newRow("missing product") << "product/edit/id/999999" << 404 << QStringList{"nie istnieje"} << QString();
    // A non-numeric id such as "1x" must give the same 404 as an id that has no row, not a server
    // error.
    QTest::newRow("id that is not a number") << "product/edit/id/1x" << 404 << QStringList{"Strona nie istnieje"} << QString();
}

void ShopAdminPanel::editPages()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QStringList, texts);
    QFETCH(QString, sql);
    if (!sql.isEmpty()) {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
        // If the row is missing, q.next() is false and the test fails with whatever error text the
        // query left.
        QVERIFY2(q.exec(sql) && q.next(), qPrintable(q.lastError().text()));
        // Every column of the first row is taken, escaped because the page prints them escaped: "A
        // & B" must appear as "A &amp; B".
        for (int i = 0; i < q.record().count(); ++i)
            texts << q.value(i).toString().toHtmlEscaped();
    }
    const HttpAnswer a = get(panel(path), m_cookie);
    QCOMPARE(a.status, status);
    const QString html = QString::fromUtf8(a.body);
    // Checked for the 404 rows as well, so even error pages are served inside the signed-in panel.
    QVERIFY(html.contains(QStringLiteral("/backend.php/logout")));
    for (const QString &t : texts)
        QVERIFY2(html.contains(t), qPrintable(t));
}

void ShopAdminPanel::pageTextIsEscaped()
{
    // The markup is written straight into the database through the sandbox, and it stays for the
    // rest of the run.
    QVERIFY(
        m_sandbox->runSql(QStringLiteral("UPDATE st_category SET opt_name = '<script>alert(1)</script> & co' WHERE id = 4;")));
    const HttpAnswer a = get(panel(QStringLiteral("category/edit/id/4")), m_cookie);
    QCOMPARE(a.status, 200);
    QVERIFY(!a.body.contains("<script>"));
    // The name must appear fully escaped, with '&' turned into "&amp;" as well as the angle
    // brackets.
    QVERIFY(a.body.contains("&lt;script&gt;alert(1)&lt;/script&gt; &amp; co"));
}

void ShopAdminPanel::basicAuthentication()
{
    // A second instance on the same database, with HTTP credentials in front of it; it lives only
    // until this function returns.
    shopsandbox::SandboxConfig config = standins::shopConfig(m_database, shopsandbox::SandboxConfig::Seed::None);
    config.httpUser = QStringLiteral("sklep");
    // The password contains ':', so the server must split "user:password" at the first colon for
    // the good credentials below to be accepted.
    config.httpPassword = QStringLiteral("tajne:haslo");
    shopsandbox::SandboxInstance guarded(config);
    QString error;
    QVERIFY2(guarded.start(&error), qPrintable(error));
    const QString base = guarded.backendUrl();

    // Without credentials, and with wrong ones, the server asks for them.
    QNetworkAccessManager plain;
    QNetworkRequest bare{QUrl(base + QStringLiteral("login"))};
    HttpAnswer a = exchange(plain, "GET", bare);
    QCOMPARE(a.status, 401);
    // The challenge must name the Basic scheme so that clients know to send credentials.
    QVERIFY(a.headers.value("www-authenticate").startsWith("Basic realm="));
    QNetworkRequest wrong{QUrl(base + QStringLiteral("login"))};
    // Right user, wrong password, encoded by hand into the header.
    wrong.setRawHeader("Authorization", "Basic " + QByteArray("sklep:zle").toBase64());
    QCOMPARE(exchange(plain, "GET", wrong).status, 401);
    // The SOAP endpoint sits behind the same check, so even a valid API login is refused without
    // credentials.
    QCOMPARE(soapPost(plain, QUrl(base + QStringLiteral("webapi/soap")),
                      envelope(QStringLiteral("doLogin"),
                               member("username", "string", "webapi") + member("password", "string", "webapi-demo")))
                 .status,
             401);

    // Credentials in the address, as the integrator's settings put them.
    QUrl withCredentials(base + QStringLiteral("login"));
    // The credentials go into the address instead of a header; the 200 answers below show that the
    // manager sends them.
    withCredentials.setUserName(QStringLiteral("sklep"));
    withCredentials.setPassword(QStringLiteral("tajne:haslo"));
    QNetworkAccessManager nam;
    a = exchange(nam, "GET", QNetworkRequest(withCredentials));
    QCOMPARE(a.status, 200);
    QVERIFY(a.body.contains("/backend.php/login"));

    QUrl api(base + QStringLiteral("webapi/soap"));
    api.setUserName(QStringLiteral("sklep"));
    api.setPassword(QStringLiteral("tajne:haslo"));
    const HttpAnswer login = soapPost(nam, api,
                                      envelope(QStringLiteral("doLogin"), member("username", "string", "webapi")
                                                                              + member("password", "string", "webapi-demo")));
    QCOMPARE(login.status, 200);
    // A non-empty hash shows that doLogin went through the guard and was answered by the API
    // itself.
    QVERIFY(!readAnswer(login.body).values.value(QStringLiteral("hash")).isEmpty());
}

QTEST_GUILESS_MAIN(ShopAdminPanel)
#include "tst_ShopAdminPanel.moc"
