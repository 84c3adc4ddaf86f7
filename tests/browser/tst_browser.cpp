// The embedded browser and the shop's admin pages against the shop sandbox's
// admin panel (Qt WebEngine, offscreen): page functions, sign-in, web server
// authentication, page addresses, bounded waits, placement keys, silent mode.

#include "tests/support/MessageBoxWatcher.h"
#include "tests/support/ShopStandIn.h"
#include "tests/support/TestMariaDb.h"
#include "ui/browser/EmbeddedBrowser.h"
#include "ui/browser/PageFunctions.h"
#include "ui/browser/TfIEBrowser.h"
#include "ui/browser/TIEBrowserPage.h"
#include "ui/browser/TSoteWWW.h"
#include "ui/common/TOBJIni.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using shopsandbox::SandboxConfig;
using shopsandbox::SandboxInstance;

namespace {

// Panel account of both sandbox shops: initTestCase sets PanelPassword as their panel password,
// and setUp gives both values to TSoteWWW as the stored panel login. Several tests check that the
// password never shows up in the collected log.
const QString PanelUser = QStringLiteral("admin");
const QString PanelPassword = QStringLiteral("Panel-hasło 7");
// HTTP basic authentication account of m_guardedShop only. webServerAuthentication checks the
// password, both raw and percent-encoded, against everything the browser shows and logs.
const QString HttpUser = QStringLiteral("sklep");
// Characters an address cannot carry unescaped, and a Polish letter.
const QString HttpPassword = QStringLiteral("ta:jne@/#źdźbło");

// Every message of the program's output while the tests run.
QMutex g_logMutex;
// Every message as "category: text", appended by collectMessages under g_logMutex and read through
// logText.
QStringList g_log;
// Handler that was active before initTestCase; every message is passed on to it, and
// cleanupTestCase puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Records the message, then forwards it so the usual output still appears. The lock covers only
// the append, so the previous handler runs unlocked.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_logMutex);
        // A message without a category is stored with an empty category before the colon.
        g_log << QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category ? context.category : ""), message);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// All collected messages in one string, so a single contains() call searches the whole output so
// far.
QString logText()
{
    QMutexLocker lock(&g_logMutex);
    return g_log.join(QLatin1Char('\n'));
}

// Runs a script in the browser's page through EvaluateScript with a 10000 ms limit and returns the
// value it stores in v.
QVariant evaluate(TfIEBrowser *browser, const QString &script)
{
    QVariant v;
    browser->EvaluateScript(script, &v, 10000);
    return v;
}

// A link to the panel's logout address is taken as the sign that a signed-in panel page is shown.
bool hasSignOutLink(TfIEBrowser *browser)
{
    return evaluate(browser, QStringLiteral("document.querySelector('a[href=\"/backend.php/logout\"]') !== null;")).toBool();
}

// Title of the page currently loaded; the tests use it to tell the login page from the edit pages.
QString pageTitle(TfIEBrowser *browser)
{
    return evaluate(browser, QStringLiteral("document.title;")).toString();
}

// Waits until the browser has finished loading.
bool settle(TfIEBrowser *browser, int ms = 20000)
{
    // Polls Busy every 20 ms while spinning the event loop. The result is true only when loading
    // ended within ms, so callers can wrap it in QVERIFY.
    QElapsedTimer t;
    t.start();
    while (browser->Busy() && t.elapsed() < ms)
        QTest::qWait(20);
    return !browser->Busy();
}

// The spy exists before setHtml so loadFinished cannot be missed. The base address gives the page
// an http origin on 127.0.0.1. A failed wait ends only this helper; QtTest still records the
// failure.
void loadHtml(TfIEBrowser *browser, const QString &html)
{
    QSignalSpy finished(browser->Page(), &QWebEnginePage::loadFinished);
    browser->Page()->setHtml(html, QUrl(QStringLiteral("http://127.0.0.1/")));
    QVERIFY(finished.wait(20000));
}

} // namespace

// QtTest runs initTestCase once, init before each test function, and the data functions before
// their tests.
class BrowserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pageFunctions_data();
    void pageFunctions();
    void panelAddresses();
    void signIn_data();
    void signIn();
    void alreadySignedInSubmitsNothing();
    void webServerAuthentication_data();
    void webServerAuthentication();
    void editPageAddresses_data();
    void editPageAddresses();
    void currentPageWithoutForce();
    void changedParamsClearSignedIn_data();
    void changedParamsClearSignedIn();
    void panelThatNeverAnswers();
    void unreachablePanelEndsTheWait();
    void commandsShowTheWindowModallyUnderTheirKeys();
    void panelTestShowsTheWindowFirst();
    void untrustedCertificateAsksTheOperator_data();
    void untrustedCertificateAsksTheOperator();
    void silentModeSuppressesPageDialogs_data();
    void silentModeSuppressesPageDialogs();
    void addressBoxAndGo();
    void placementPerKeyAndEsc();

private:
    QString address(const SandboxInstance &shop, bool trailingSlash = false) const
    {
        return QStringLiteral("127.0.0.1:%1/backend.php%2").arg(shop.port()).arg(trailingSlash ? QStringLiteral("/") : QString());
    }
    // Points pages at a sandbox with the panel account, an optional web-server account, a 15 s
    // bounded wait and m_ini for window placements.
    void setUp(TSoteWWW &pages, const SandboxInstance &shop, const QString &hostUser = QString(),
               const QString &hostPassword = QString())
    {
        pages.SetParams(QStringLiteral("http://"), address(shop), hostUser, hostPassword, PanelUser, PanelPassword, QString());
        pages.SetWaitTimeoutMs(15000);
        pages.SetUISettings(m_ini.get());
    }
    // Smallest id in a table of the test database; 0 when the connection, the query or the row
    // fails, or when the table is empty (MIN gives NULL).
    qint64 firstId(const QString &table);

    // Name of the MariaDB database created for this run and shared by every sandbox instance;
    // dropped in cleanupTestCase.
    QString m_database;
    std::unique_ptr<SandboxInstance> m_shop;        // the panel
    std::unique_ptr<SandboxInstance> m_guardedShop; // the same panel behind HTTP basic authentication
    // Holds the ini files; it is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // UI settings given to TSoteWWW through setUp; placements written by the browser windows land
    // here.
    std::unique_ptr<TOBJIni> m_ini;
    // Parent of most browsers created in the tests.
    std::unique_ptr<QWidget> m_owner;
};

void BrowserTest::initTestCase()
{
    // Installed before anything else starts, so output from the sandboxes and the browser is
    // collected from the beginning.
    g_previousHandler = qInstallMessageHandler(collectMessages);
    // Turns on the debug output of the "olnk5.browser" category, so the checks for passwords in
    // logText also cover debug messages.
    QLoggingCategory::setFilterRules(QStringLiteral("olnk5.browser.debug=true"));

    QString error;
    m_database = TestMariaDb::createDatabase(QStringLiteral("browser"), &error);
    QVERIFY2(!m_database.isEmpty(), qPrintable(error));
    // Demo seed: this instance fills the database with the rows that firstId reads.
    SandboxConfig config = standins::shopConfig(m_database, SandboxConfig::Seed::Demo);
    config.panelPassword = PanelPassword;
    m_shop = std::make_unique<SandboxInstance>(config);
    QVERIFY2(m_shop->start(&error), qPrintable(error));

    // Second instance on the same config and database, without seeding, behind HTTP basic
    // authentication.
    config.seed = SandboxConfig::Seed::None;
    config.httpUser = HttpUser;
    config.httpPassword = HttpPassword;
    m_guardedShop = std::make_unique<SandboxInstance>(config);
    QVERIFY2(m_guardedShop->start(&error), qPrintable(error));

    QVERIFY(m_dir.isValid());
    // TOBJIni is given an existing, empty file.
    const QString iniPath = m_dir.filePath(QStringLiteral("browser_ui.ini"));
    QFile f(iniPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    m_ini = std::make_unique<TOBJIni>(iniPath, QString());
    m_owner = std::make_unique<QWidget>();
}

// Browsers owned by m_owner go before the shops they talk to. The named check connection is
// removed before the database is dropped, and the message handler is restored last so teardown
// output is still collected.
void BrowserTest::cleanupTestCase()
{
    m_owner.reset();
    m_shop.reset();
    m_guardedShop.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("browser-check"));
    TestMariaDb::dropDatabase(m_database);
    qInstallMessageHandler(g_previousHandler);
}

// Each test then sees only the panel requests it caused itself.
void BrowserTest::init()
{
    m_shop->clearRequests();
    m_guardedShop->clearRequests();
}

qint64 BrowserTest::firstId(const QString &table)
{
    // Opens the "browser-check" connection on the first call and reuses it afterwards.
    QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("browser-check"))
                          ? QSqlDatabase::database(QStringLiteral("browser-check"))
                          : TestMariaDb::connection(QStringLiteral("browser-check"), m_database);
    if (!db.isOpen() && !db.open())
        return 0;
    QSqlQuery q(db);
    // Table names come from the test's own table of cases.
    if (!q.exec(QStringLiteral("SELECT MIN(id) FROM %1").arg(table)) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

// ---------------------------------------------------------------------------

void BrowserTest::pageFunctions_data()
{
    QTest::addColumn<QString>("html");
    // Colon-separated call: "form:I" checks GetDocumentForm for form index I; "element:NAME:TAG:I"
    // checks FindFormElement for NAME with TAG in form I.
    QTest::addColumn<QString>("call"); // "form:I" or "element:NAME:TAG:I"
    QTest::addColumn<bool>("expected");

    const QString none = QStringLiteral("<p>Brak formularzy</p>");
    // Form 0 holds input x and button b. Form 1 holds a select and an input both named username, a
    // textarea note and a password input.
    const QString two =
        QStringLiteral("<form name=a><input name=x><button name=b>B</button></form>"
                       "<form name=second><select name=username><option>1</option></select><textarea name=note></textarea>"
                       "<input type=password name=password><input name=username></form>");
    // A page without forms has no form 0.
    QTest::newRow("no forms, first") << none << "form:0" << false;
    QTest::newRow("two forms, first") << two << "form:0" << true;
    QTest::newRow("two forms, second") << two << "form:1" << true;
    // Only indexes 0 and 1 exist.
    QTest::newRow("two forms, third") << two << "form:2" << false;
    QTest::newRow("input by name") << two << "element:x:INPUT:0" << true;
    QTest::newRow("name is case-sensitive") << two << "element:X:INPUT:0" << false;
    QTest::newRow("tag is compared exactly") << two << "element:x:input:0" << false;
    QTest::newRow("other kind, attribute name") << two << "element:b:BUTTON:0" << true;
    // A field is looked up only in the form whose index is given.
    QTest::newRow("field of another form") << two << "element:password:INPUT:0" << false;
    // note is a TEXTAREA in form 1, so asking for an INPUT finds nothing.
    QTest::newRow("select does not count as input") << two << "element:note:INPUT:1" << false;
    QTest::newRow("textarea") << two << "element:note:TEXTAREA:1" << true;
    // The INPUT named username is found although a SELECT of the same name comes first in that
    // form.
    QTest::newRow("input after a select of that name") << two << "element:username:INPUT:1" << true;
    QTest::newRow("select") << two << "element:username:SELECT:1" << true;
    // Index 5 is beyond the page's two forms, so even an existing name gives false.
    QTest::newRow("form that does not exist") << two << "element:x:INPUT:5" << false;
}

void BrowserTest::pageFunctions()
{
    QFETCH(QString, html);
    QFETCH(QString, call);
    QFETCH(bool, expected);
    // A browser without owner or placement settings is enough for the page functions.
    TfIEBrowser browser(nullptr, QStringLiteral("Test"), nullptr);
    loadHtml(&browser, QStringLiteral("<!DOCTYPE html><html><body>%1</body></html>").arg(html));
    // For example "element:x:INPUT:0" becomes FindFormElement(&browser, "x", "INPUT", 0, 10000).
    const QStringList p = call.split(QLatin1Char(':'));
    const bool found = p[0] == QLatin1String("form") ? PageFunctions::GetDocumentForm(&browser, p[1].toInt(), 10000)
                                                     : PageFunctions::FindFormElement(&browser, p[1], p[2], p[3].toInt(), 10000);
    QCOMPARE(found, expected);
}

// Checks how the two panel addresses are put together, without any network use.
void BrowserTest::panelAddresses()
{
    TSoteWWW pages;
    // Before SetParams, protocol and address are empty and only the credentials separator ":@" is
    // left.
    QCOMPARE(pages.GetPanelURLWithCredentials(), QStringLiteral(":@"));
    pages.SetParams(QStringLiteral("https://"), QStringLiteral("sklep.example.pl/backend.php"), QString(), QString(), PanelUser,
                    PanelPassword, QString());
    QCOMPARE(pages.GetPanelURL(), QStringLiteral("https://sklep.example.pl/backend.php"));
    // Always with the credentials part, also when it is empty.
    QCOMPARE(pages.GetPanelURLWithCredentials(), QStringLiteral("https://:@sklep.example.pl/backend.php"));
    pages.SetParams(QStringLiteral("http://"), QStringLiteral("sklep.example.pl/backend.php"), HttpUser, HttpPassword, PanelUser,
                    PanelPassword, QString());
    // The expected value has the host user and password inserted exactly as given, between the
    // protocol and the address.
    QCOMPARE(pages.GetPanelURLWithCredentials(), QStringLiteral("http://sklep:ta:jne@/#źdźbło@sklep.example.pl/backend.php"));
}

// ---------------------------------------------------------------------------

void BrowserTest::signIn_data()
{
    // An empty login and password make SignInToPanel use the account stored by setUp.
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("expected");
    QTest::newRow("stored account") << QString() << QString() << true;
    QTest::newRow("account given") << PanelUser << PanelPassword << true;
    QTest::newRow("wrong password") << PanelUser << QStringLiteral("zle-haslo") << false;
    QTest::newRow("wrong login") << QStringLiteral("nikt") << PanelPassword << false;
    // Quotes and a line break must reach the field as text, not as script.
    QTest::newRow("password with quotes") << PanelUser << QStringLiteral("\"); alert('x'); (\"\n") << false;
}

// Each row checks that the return value, SignedIn and the page's sign-out link all agree with
// expected, and that no message box appears.
void BrowserTest::signIn()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, expected);
    // Records every message box shown while it exists; here none may appear.
    MessageBoxWatcher boxes;
    TSoteWWW pages;
    setUp(pages, *m_shop);
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);

    QCOMPARE(pages.SignInToPanel(QString(), login, password, QString(), &browser), expected);
    QCOMPARE(pages.SignedIn(), expected);
    QVERIFY(settle(&browser));
    QCOMPARE(hasSignOutLink(&browser), expected);
    // The form was submitted in every case; the panel's answer is all the operator sees.
    QVERIFY(m_shop->panelRequests().contains(QStringLiteral("POST /login")));
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));
    if (!expected)
        QCOMPARE(pageTitle(&browser), QStringLiteral("Logowanie – SOTE panel"));
    // The password must not appear in any collected output, debug messages included.
    QVERIFY(!logText().contains(PanelPassword));
}

// A second sign-in on a page that is already signed in must not send the form again.
void BrowserTest::alreadySignedInSubmitsNothing()
{
    TSoteWWW pages;
    setUp(pages, *m_shop);
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);
    QVERIFY(pages.SignInToPanel(QString(), QString(), QString(), QString(), &browser));
    // Only the requests of the second sign-in are kept.
    m_shop->clearRequests();

    // The panel shows its start page with the sign-out link at once.
    QVERIFY(pages.SignInToPanel(QString(), QString(), QString(), QString(), &browser));
    QVERIFY(pages.SignedIn());
    // Exactly one request, the panel start page; no POST /login.
    QCOMPARE(m_shop->panelRequests(), QStringList{QStringLiteral("GET /")});
}

void BrowserTest::webServerAuthentication_data()
{
    // storedPassword is given to setUp as the host password. inAddress chooses between the address
    // with the credentials part and the plain panel address.
    QTest::addColumn<bool>("inAddress"); // sign in with the credentials in the address
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<bool>("expected");
    QTest::newRow("credentials in the address") << true << HttpPassword << true;
    // Without credentials in the address, the stored host account has to satisfy the web server.
    QTest::newRow("address without credentials") << false << HttpPassword << true;
    QTest::newRow("wrong password in the address") << true << QStringLiteral("zle") << false;
    QTest::newRow("wrong stored password") << false << QStringLiteral("zle") << false;
}

void BrowserTest::webServerAuthentication()
{
    QFETCH(bool, inAddress);
    QFETCH(QString, storedPassword);
    QFETCH(bool, expected);
    MessageBoxWatcher boxes;
    TSoteWWW pages;
    // The guarded shop with the stored web-server account of this row.
    setUp(pages, *m_guardedShop, HttpUser, storedPassword);
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);
    browser.show();

    const QString url = inAddress ? pages.GetPanelURLWithCredentials() : pages.GetPanelURL();
    QCOMPARE(pages.SignInToPanel(url, QString(), QString(), QString(), &browser), expected);
    QCOMPARE(pages.SignedIn(), expected);
    QVERIFY(settle(&browser));

    if (expected) {
        // The edit pages are opened without credentials and still load.
        const qint64 id = firstId(QStringLiteral("st_product"));
        QVERIFY(pages.ShowProductPage(QString::number(id), &browser, true));
        QVERIFY(settle(&browser));
        QVERIFY(pageTitle(&browser).startsWith(QStringLiteral("Edycja produktu")));
        // The edit page's location equals the plain page address, so it carries no credentials.
        QCOMPARE(browser.LocationURL(), pages.GetPageURL(QStringLiteral("product/edit/id/%1").arg(id)));
    }
    QVERIFY(boxes.texts.isEmpty());

    // Neither the address shown nor the page's history nor the program's output carries them.
    const QStringList secrets{HttpPassword, QString::fromLatin1(QUrl::toPercentEncoding(HttpPassword)), storedPassword};
    // Everything the operator could see or that is written down: address box, location, page URL,
    // window title, the document's own URL, each history entry (current and original URL) and the
    // log.
    QStringList shown{browser.AddressBox()->text(), browser.LocationURL(), browser.Page()->url().toString(),
                      browser.windowTitle(), evaluate(&browser, QStringLiteral("document.URL;")).toString()};
    for (const QWebEngineHistoryItem &item : browser.Page()->history()->items())
        shown << item.url().toString() << item.originalUrl().toString();
    shown << logText();
    for (const QString &secret : secrets) {
        for (const QString &text : std::as_const(shown))
            QVERIFY2(!text.contains(secret), qPrintable(text));
    }
    // No user-info part of any kind reaches the address box.
    QVERIFY(!browser.AddressBox()->text().contains(QLatin1Char('@')));
}

// ---------------------------------------------------------------------------

void BrowserTest::editPageAddresses_data()
{
    // Eight rows: the four edit page kinds, each with and without a trailing "/" on the panel
    // address, plus the expected start of the page title.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("trailingSlash");
    QTest::addColumn<QString>("title");
    for (bool slash : {false, true}) {
        const char *s = slash ? ", address with /" : ", address without /";
        QTest::newRow(qPrintable(QStringLiteral("category") + QLatin1String(s))) << "category" << slash << "Edycja kategorii";
        QTest::newRow(qPrintable(QStringLiteral("product") + QLatin1String(s))) << "product" << slash << "Edycja produktu";
        QTest::newRow(qPrintable(QStringLiteral("user") + QLatin1String(s))) << "user" << slash << "Edycja klienta";
        QTest::newRow(qPrintable(QStringLiteral("order") + QLatin1String(s))) << "order" << slash << "Edycja zamówienia";
    }
}

void BrowserTest::editPageAddresses()
{
    QFETCH(QString, kind);
    QFETCH(bool, trailingSlash);
    QFETCH(QString, title);
    // Table that gives each kind an existing row id.
    static const QHash<QString, QString> tables{{QStringLiteral("category"), QStringLiteral("st_category")},
                                                {QStringLiteral("product"), QStringLiteral("st_product")},
                                                {QStringLiteral("user"), QStringLiteral("sf_guard_user")},
                                                {QStringLiteral("order"), QStringLiteral("st_order")}};
    const qint64 id = firstId(tables.value(kind));
    QVERIFY(id > 0);
    TSoteWWW pages;
    setUp(pages, *m_shop);
    // Overrides the address set by setUp with the row's form of it, keeping every other value.
    pages.SetParams(QStringLiteral("http://"), address(*m_shop, trailingSlash), QString(), QString(), PanelUser, PanelPassword,
                    QString());
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);

    bool shown = false;
    // ShowProductPage takes the id as text and the browser first; the other three take the browser
    // first and a numeric id.
    if (kind == QLatin1String("category"))
        shown = pages.ShowCategoryPage(&browser, true, id);
    else if (kind == QLatin1String("product"))
        shown = pages.ShowProductPage(QString::number(id), &browser, true);
    else if (kind == QLatin1String("user"))
        shown = pages.ShowUserPage(&browser, true, id);
    else
        shown = pages.ShowOrderPage(&browser, true, id);
    QVERIFY(shown);
    QVERIFY(pages.SignedIn());
    QVERIFY(settle(&browser));

    // Exactly one "/" between the panel address and the page path.
    const QString expected =
        QStringLiteral("http://127.0.0.1:%1/backend.php/%2/edit/id/%3").arg(m_shop->port()).arg(kind).arg(id);
    QCOMPARE(browser.LocationURL(), expected);
    // The last request the panel got is the edit page itself, after any sign-in requests.
    QCOMPARE(m_shop->panelRequests().last(), QStringLiteral("GET /%1/edit/id/%2").arg(kind).arg(id));
    QVERIFY2(pageTitle(&browser).startsWith(title), qPrintable(pageTitle(&browser)));
    // The page is shown silently once loaded.
    QVERIFY(browser.Silent());
}

// Without force, a page that is already shown is not loaded again. The current-page test compares
// the address exactly.
void BrowserTest::currentPageWithoutForce()
{
    const qint64 id = firstId(QStringLiteral("st_product"));
    TSoteWWW pages;
    setUp(pages, *m_shop);
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);
    QVERIFY(pages.ShowProductPage(QString::number(id), &browser, true));
    QVERIFY(settle(&browser));
    const QString page = pages.GetPageURL(QStringLiteral("product/edit/id/%1").arg(id));
    QVERIFY(pages.IsCurrentPage(page, &browser));
    // The same address with a trailing "/" does not count as the current page.
    QVERIFY(!pages.IsCurrentPage(page + QLatin1Char('/'), &browser));

    m_shop->clearRequests();
    // Navigation counter of the browser; it must not change during the unforced call.
    const quint64 navigations = browser.Navigations();
    QVERIFY(pages.ShowProductPage(QString::number(id), &browser, false));
    // Gives any load that might have started 300 ms to reach the panel.
    QTest::qWait(300);
    QCOMPARE(browser.Navigations(), navigations);
    QVERIFY(m_shop->panelRequests().isEmpty());

    // Forced: loaded again. Another page without force: loaded.
    QVERIFY(pages.ShowProductPage(QString::number(id), &browser, true));
    QVERIFY(settle(&browser));
    QVERIFY(pages.ShowProductPage(QString::number(id + 1), &browser, false));
    QVERIFY(settle(&browser));
    // Exactly two loads: the forced reload of id and the unforced first load of id + 1.
    QCOMPARE(m_shop->panelRequests(), (QStringList{QStringLiteral("GET /product/edit/id/%1").arg(id),
                                                   QStringLiteral("GET /product/edit/id/%1").arg(id + 1)}));
    // A product id that is not a plain number never reaches the address.
    QVERIFY(!pages.ShowProductPage(QStringLiteral("5/../../logout"), &browser, true));
    QVERIFY(!pages.ShowProductPage(QStringLiteral("-5"), &browser, true));
}

void BrowserTest::changedParamsClearSignedIn_data()
{
    // changed is the index into the values SetParams takes (protocol, address, host user, host
    // password, panel login, panel password, PIN), or -1.
    QTest::addColumn<int>("changed"); // index of the value changed, -1 none
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("same values") << -1 << true;
    const char *names[] = {"protocol", "address", "host user", "host password", "panel login", "panel password", "PIN"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(names[i]) << i << false;
}

void BrowserTest::changedParamsClearSignedIn()
{
    QFETCH(int, changed);
    QFETCH(bool, signedIn);
    TSoteWWW pages;
    setUp(pages, *m_shop);
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);
    QVERIFY(pages.SignInToPanel(QString(), QString(), QString(), QString(), &browser));
    // Current values, read back in SetParams order.
    QStringList v{pages.Protocol(),   pages.Address(),       pages.HostUser(), pages.HostPassword(),
                  pages.PanelLogin(), pages.PanelPassword(), pages.PanelPIN()};
    if (changed >= 0)
        v[changed] += QStringLiteral("x");
    pages.SetParams(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    // Setting the same values again keeps the signed-in state; any changed value clears it.
    QCOMPARE(pages.SignedIn(), signedIn);
}

// ---------------------------------------------------------------------------

void BrowserTest::panelThatNeverAnswers()
{
    // Accepts connections and never answers.
    QTcpServer silent;
    // A local server that accepts connections and never writes a reply, so the page load hangs
    // until the wait times out.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // Collects the accepted sockets; the later non-empty check shows that the browser did connect.
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held << s;
    });

    TSoteWWW pages;
    pages.SetParams(QStringLiteral("http://"), QStringLiteral("127.0.0.1:%1/backend.php").arg(silent.serverPort()), QString(),
                    QString(), PanelUser, PanelPassword, QString());
    // Short bounded wait, so the sign-in attempt gives up after 1.5 s.
    pages.SetWaitTimeoutMs(1500);
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);
    browser.show();

    // During the wait: timers tick, the window takes input, and a second
    // sign-in or page opening is refused instead of starting inside the first.
    int ticks = 0;
    // Ticking every 20 ms over at least 1500 ms, more than 10 ticks shows the event loop ran
    // during the wait.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    bool secondRefused = false, pageRefused = false;
    QLineEdit typing;
    typing.show();
    // Fires at 300 ms, inside the first sign-in's wait. A nested sign-in and page opening must be
    // refused, while the resize and the typing must take effect.
    QTimer::singleShot(300, this, [&] {
        secondRefused = !pages.SignInToPanel(QString(), QString(), QString(), QString(), &browser);
        pageRefused = !pages.ShowOrderPage(&browser, true, 1);
        browser.resize(640, 400);
        QTest::keyClicks(&typing, QStringLiteral("abc"));
    });

    QElapsedTimer t;
    t.start();
    QVERIFY(!pages.SignInToPanel(QString(), QString(), QString(), QString(), &browser));
    const qint64 elapsed = t.elapsed();
    // The wait ran to its full time-out rather than ending early.
    QVERIFY2(elapsed >= 1500, qPrintable(QString::number(elapsed)));
    QVERIFY(!pages.SignedIn());
    QVERIFY(ticks > 10);
    QVERIFY(secondRefused);
    QVERIFY(pageRefused);
    QCOMPARE(browser.size(), QSize(640, 400));
    QCOMPARE(typing.text(), QStringLiteral("abc"));
    QVERIFY(!held.isEmpty());
    // Once the attempt is over the object is no longer busy, so later calls are accepted again.
    QVERIFY(!pages.IsBusy());
    browser.hide();
}

void BrowserTest::unreachablePanelEndsTheWait()
{
    // A port nobody listens on: the failed load ends the wait (long before the
    // time-out), with nothing submitted and nothing shown to the operator.
    QTcpServer closed;
    // Listening and closing again gives a local port that, most likely, nothing listens on for the
    // rest of the test.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    MessageBoxWatcher boxes;
    TSoteWWW pages;
    pages.SetParams(QStringLiteral("http://"), QStringLiteral("127.0.0.1:%1/backend.php").arg(port), QString(), QString(),
                    PanelUser, PanelPassword, QString());
    // A long time-out, so ending well under 60 s can only come from the failed load.
    pages.SetWaitTimeoutMs(120000);
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);
    QElapsedTimer t;
    t.start();
    QVERIFY(!pages.SignInToPanel(QString(), QString(), QString(), QString(), &browser));
    QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!browser.LastLoadSucceeded());
    QVERIFY(boxes.texts.isEmpty());
}

// ---------------------------------------------------------------------------

void BrowserTest::commandsShowTheWindowModallyUnderTheirKeys()
{
    // Existing ids from the seeded database.
    const qint64 product = firstId(QStringLiteral("st_product"));
    const qint64 order = firstId(QStringLiteral("st_order"));
    QWidget owner;
    TSoteWWW pages;
    setUp(pages, *m_shop);
    // A placement stored earlier for the order pages.
    m_ini->WriteValue(QStringLiteral("fIEBrowserShowOrder"), QStringLiteral("FWidth"), TOBJIni::vtInteger, 812);
    m_ini->WriteValue(QStringLiteral("fIEBrowserShowOrder"), QStringLiteral("FHeight"), TOBJIni::vtInteger, 433);

    // What the timer saw in the modal window before closing it.
    struct Seen {
        QString location, title, key;
        QSize size;
        bool modal = false;
    };
    // Every 50 ms, looks for a modal TfIEBrowser that has finished loading. It records location,
    // title, key, size and modality, resizes the window to 701x301, closes it and deletes itself.
    // The check after ShowProduct returns depends on this having run during the call.
    auto closeWhenShown = [](Seen *seen) {
        auto *timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
            auto *b = qobject_cast<TfIEBrowser *>(QApplication::activeModalWidget());
            if (!b || b->Busy())
                return;
            seen->location = b->LocationURL();
            seen->title = pageTitle(b);
            seen->key = b->PlacementKey();
            seen->size = b->size();
            seen->modal = b->isModal();
            b->resize(701, 301);
            b->close();
            timer->deleteLater();
        });
        timer->start(50);
    };

    Seen first;
    closeWhenShown(&first);
    QVERIFY(pages.ShowProduct(&owner, product));
    QCOMPARE(first.key, QStringLiteral("ShowProduct"));
    QVERIFY(first.modal);
    QCOMPARE(first.location, pages.GetPageURL(QStringLiteral("product/edit/id/%1").arg(product)));
    QVERIFY(first.title.startsWith(QStringLiteral("Edycja produktu")));
    // Closing stored the placement under the command's key and only hid the window.
    QVariant width;
    // Closing stored the 701 width under the product key.
    QVERIFY(m_ini->ReadValue(QStringLiteral("fIEBrowserShowProduct"), QStringLiteral("FWidth"), width, TOBJIni::vtInteger, 0));
    QCOMPARE(width.toInt(), 701);
    // The window is a child of owner and still exists after closing, only hidden.
    auto *browser = owner.findChild<TfIEBrowser *>();
    QVERIFY(browser);
    QVERIFY(!browser->isVisible());

    // The same window, switched to the order pages' placement.
    Seen second;
    closeWhenShown(&second);
    QVERIFY(pages.ShowOrder(&owner, order));
    // The same window is reused, not a second one created.
    QCOMPARE(owner.findChildren<TfIEBrowser *>().size(), 1);
    QCOMPARE(second.key, QStringLiteral("ShowOrder"));
    // The 812x433 placement written before the command was applied.
    QCOMPARE(second.size, QSize(812, 433));
    QVERIFY(second.title.startsWith(QStringLiteral("Edycja zamówienia")));

    // Back to the product placement.
    Seen third;
    closeWhenShown(&third);
    QVERIFY(pages.ShowProduct(&owner, product));
    // The 701x301 size the first window was closed with comes back for the product key.
    QCOMPARE(third.size, QSize(701, 301));

    // Nothing to show for an id that is not above 0.
    QVERIFY(!pages.ShowCategory(&owner, 0));
    QVERIFY(!pages.ShowCustomer(&owner, -1));
}

void BrowserTest::panelTestShowsTheWindowFirst()
{
    QWidget owner;
    // Only UI settings and a wait time; the address and account come from TestPanel's arguments.
    TSoteWWW pages; // the configurator's: no values of its own
    pages.SetUISettings(m_ini.get());
    pages.SetWaitTimeoutMs(15000);
    bool visibleDuringSignIn = false;
    // At 100 ms, during the sign-in, the window must already be visible, not modal, and under the
    // "AdminTest" key.
    QTimer::singleShot(100, this, [&] {
        auto *b = owner.findChild<TfIEBrowser *>();
        visibleDuringSignIn = b && b->isVisible() && !b->isModal() && b->PlacementKey() == QLatin1String("AdminTest");
    });
    // Address with the web-server account of m_guardedShop built into it as plain text, with no
    // protocol prefix.
    const QString url = QStringLiteral("http://%1:%2@%3").arg(HttpUser, HttpPassword, address(*m_guardedShop));
    QVERIFY(pages.TestPanel(&owner, url, PanelUser, PanelPassword));
    QVERIFY(visibleDuringSignIn);
    auto *browser = owner.findChild<TfIEBrowser *>();
    QVERIFY(browser && browser->isVisible());
    // The window stays visible after TestPanel returns, so the test closes it.
    browser->close();
}

void BrowserTest::untrustedCertificateAsksTheOperator_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("expected");
    // The answer the watcher gives to the certificate question.
    QTest::newRow("operator accepts") << "Yes" << true;
    QTest::newRow("operator refuses") << "No" << false;
}

void BrowserTest::untrustedCertificateAsksTheOperator()
{
    QFETCH(QString, answer);
    QFETCH(bool, expected);
    // The test needs openssl to make a certificate and is skipped when it is not installed.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is not installed");
    // A self-signed certificate for 127.0.0.1, made for this run.
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                      QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                      QStringLiteral("cert.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    QFile cert(dir.filePath(QStringLiteral("cert.pem"))), key(dir.filePath(QStringLiteral("key.pem")));
    QVERIFY(cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    // A TLS instance on the same database, without seeding.
    SandboxConfig config = standins::shopConfig(m_database, SandboxConfig::Seed::None);
    config.panelPassword = PanelPassword;
    config.tlsCertificatePem = cert.readAll();
    config.tlsKeyPem = key.readAll();
    SandboxInstance tlsShop(config);
    QString error;
    QVERIFY2(tlsShop.start(&error), qPrintable(error));

    MessageBoxWatcher boxes(answer);
    TSoteWWW pages;
    setUp(pages, tlsShop);
    pages.SetParams(QStringLiteral("https://"), address(tlsShop), QString(), QString(), PanelUser, PanelPassword, QString());
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);
    QCOMPARE(pages.SignInToPanel(QString(), QString(), QString(), QString(), &browser), expected);
    // Exactly one box, captioned "Uwaga" and saying the certificate is not trusted. The login form
    // is sent only when the operator accepts.
    QCOMPARE(boxes.captions, QStringList{QStringLiteral("Uwaga")});
    QVERIFY2(boxes.texts.first().contains(QStringLiteral("nie jest zaufany")), qPrintable(boxes.texts.first()));
    QCOMPARE(tlsShop.panelRequests().contains(QStringLiteral("POST /login")), expected);
}

void BrowserTest::silentModeSuppressesPageDialogs_data()
{
    // Each row runs alert or confirm with the silent mode on or off and gives how many message
    // boxes must appear. The scripts end with a value, so the callback gets an answer.
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("boxes");
    QTest::newRow("alert, silent") << true << "alert('Uwaga z panelu'); 'done';" << 0;
    QTest::newRow("alert") << false << "alert('Uwaga z panelu'); 'done';" << 1;
    QTest::newRow("confirm, silent") << true << "confirm('Na pewno?') ? 'yes' : 'no';" << 0;
    QTest::newRow("confirm") << false << "confirm('Na pewno?') ? 'yes' : 'no';" << 1;
}

void BrowserTest::silentModeSuppressesPageDialogs()
{
    QFETCH(bool, silent);
    QFETCH(QString, script);
    QFETCH(int, boxes);
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);
    // loadHtml waits for the finished load that switches the silent mode on.
    loadHtml(&browser, QStringLiteral("<html><body><p>Strona</p></body></html>"));
    // A finished load switches the silent mode on.
    QVERIFY(browser.Silent());
    browser.SetSilent(silent);
    // Answers every box with OK, which makes confirm return true.
    MessageBoxWatcher watcher(QStringLiteral("OK"));
    QVariant result;
    // The page's own script world, as the panel's scripts would run.
    bool answered = false;
    // Runs directly on the page, so the dialog goes through the page's own handling rather than
    // through EvaluateScript.
    browser.Page()->runJavaScript(script, [&](const QVariant &v) {
        answered = true;
        result = v;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
    QCOMPARE(watcher.texts.size(), boxes);
    if (boxes)
        QCOMPARE(watcher.captions.first(), QStringLiteral("Przeglądarka"));
    if (script.startsWith(QLatin1String("confirm")))
        QCOMPARE(result.toString(), silent ? QStringLiteral("no") : QStringLiteral("yes"));

    // A navigation switches it off until its load has finished.
    browser.SetSilent(true);
    QList<bool> silentAtStart;
    // Records the silent state at each load start of the navigation below.
    connect(browser.Page(), &QWebEnginePage::loadStarted, this, [&] { silentAtStart << browser.Silent(); });
    browser.Navigate(QStringLiteral("http://127.0.0.1:%1/backend.php/login").arg(m_shop->port()));
    QVERIFY(settle(&browser));
    // Exactly one load started, and silent mode was off at that moment.
    QCOMPARE(silentAtStart, QList<bool>{false});
    // The finished load switched it back on.
    QVERIFY(browser.Silent());
}

void BrowserTest::addressBoxAndGo()
{
    TfIEBrowser browser(m_owner.get(), QStringLiteral("Test"), nullptr);
    // A new browser has this default title.
    QCOMPARE(browser.windowTitle(), QStringLiteral("Przeglądarka"));
    // The address box stays disabled until the window is shown; once shown it is enabled but still
    // not visible.
    QVERIFY(!browser.AddressBox()->isEnabled());
    browser.show();
    QVERIFY(browser.AddressBox()->isEnabled());
    QVERIFY(!browser.AddressBox()->isVisible());
    QCOMPARE(browser.GoButton()->text(), QStringLiteral("GO!"));
    browser.AddressBox()->setText(QStringLiteral("http://127.0.0.1:%1/backend.php/login").arg(m_shop->port()));
    // Clicking GO! loads the address typed into the box.
    browser.GoButton()->click();
    QVERIFY(settle(&browser));
    QCOMPARE(pageTitle(&browser), QStringLiteral("Logowanie – SOTE panel"));
    browser.close();
    // close only hides the window; the object lives on until the end of this function.
    QVERIFY(!browser.isVisible());
}

// Without a stored placement the window opens at a useful size centred on
// its owner; Esc closes it, also with the page focused; the placement it
// closed with comes back under its key, another key starts afresh.
void BrowserTest::placementPerKeyAndEsc()
{
    // A fresh settings file, so no placement is stored for any key.
    TOBJIni ini(m_dir.filePath(QStringLiteral("placement_ui.ini")), QString());
    QWidget owner;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The owner takes the screen minus 10% on each side. On a 1920x1080 screen that is 1536x864,
    // so the browser must be at least 1228x691.
    owner.setGeometry(screen.adjusted(screen.width() / 10, screen.height() / 10, -screen.width() / 10, -screen.height() / 10));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    auto *browser = new TfIEBrowser(&owner, QStringLiteral("ShowProduct"), &ini);
    browser->show();
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    QVERIFY2(browser->width() >= owner.width() * 8 / 10 && browser->height() >= owner.height() * 8 / 10,
             qPrintable(QStringLiteral("%1x%2").arg(browser->width()).arg(browser->height())));
    const QPoint off = browser->frameGeometry().center() - owner.frameGeometry().center();
    // The centres of browser and owner may differ by at most 40 px in x plus y.
    QVERIFY2(off.manhattanLength() <= 40, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));

    loadHtml(browser, QStringLiteral("<!DOCTYPE html><html><body><input name=x autofocus></body></html>"));
    browser->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(browser));
    // Focus goes to the web view itself, named "WebBrowser", so Esc is tested from inside the
    // page.
    browser->findChild<QWebEngineView *>(QStringLiteral("WebBrowser"))->setFocus();
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused && browser->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
    QTRY_VERIFY(!browser->isVisible());

    // A known placement, stored when the window is closed.
    browser->setGeometry(200, 150, 700, 500);
    browser->show();
    QVERIFY(QTest::qWaitForWindowExposed(browser));
    const QRect placed(browser->pos(), browser->size());
    browser->close();
    // The order key has nothing stored, so the window goes back to the default size relative to
    // the owner.
    browser->UsePlacementKey(QStringLiteral("ShowOrder"));
    QVERIFY(browser->width() >= owner.width() * 8 / 10);
    browser->UsePlacementKey(QStringLiteral("ShowProduct"));
    // Back on the product key, the closed-with size and position are restored exactly.
    QCOMPARE(browser->size(), placed.size());
    QCOMPARE(browser->pos(), placed.topLeft());
    // Deleted here, before owner goes out of scope.
    delete browser;
}

int main(int argc, char **argv)
{
    // Runs before QApplication is constructed; Qt WebEngine needs some of its settings, such as
    // application attributes, in place before that.
    PrepareEmbeddedBrowser();
    QApplication app(argc, argv);
    BrowserTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browser.moc"
