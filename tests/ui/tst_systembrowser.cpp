// The admin pages and the version page on a build without the embedded
// browser: the addresses handed to the system's browser (caught with Qt's own
// URL handler hook) and the messages when there is nothing to open.
#include "tests/support/MessageBoxWatcher.h"
#include "ui/systembrowser/SystemBrowserPages.h"

#include <QDesktopServices>
#include <QTest>

// Receives the URLs passed to QDesktopServices::openUrl for the schemes it is registered for, and
// keeps each one in order instead of starting a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // setUrlHandler invokes this slot by the name "open", so the name and the slot declaration
    // must stay as they are.
    void open(const QUrl &url) { opened << url; }
};

class TestSystemBrowser : public QObject
{
    Q_OBJECT

    UrlCatcher m_catcher;

private slots:
    void initTestCase()
    {
        // Only http and https are caught; any other scheme that reaches openUrl is not recorded
        // here.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
    }
    void cleanupTestCase()
    {
        // Unset at the end so the handlers do not outlive m_catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    // Cleared before every data row so that each comparison sees only the URLs opened by that row.
    void init() { m_catcher.opened.clear(); }

    void adminPages_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("page");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("message");

        // Each row gives the protocol, the address, the page kind, the id, the expected opened URL
        // (empty when nothing opens) and whether exactly one error box is expected.
        const QString shop = QStringLiteral("sklep.example.pl/backend.php");
        QTest::newRow("product") << "http://" << shop << "product" << qint64(15)
                                 << "http://sklep.example.pl/backend.php/product/edit/id/15" << false;
        // A trailing slash on the address is not doubled: shop/ with category 3 gives
        // .../backend.php/category/edit/id/3.
        QTest::newRow("category, https, trailing slash")
            << "https://" << shop + "/"
            << "category" << qint64(3) << "https://sklep.example.pl/backend.php/category/edit/id/3" << false;
        // The customer page is addressed as user/edit, and an id above 32 bits (9000000000) must
        // pass through unchanged.
        QTest::newRow("customer") << "http://" << shop << "customer" << qint64(9000000000)
                                  << "http://sklep.example.pl/backend.php/user/edit/id/9000000000" << false;
        QTest::newRow("order, port") << "http://"
                                     << "127.0.0.1:8080/backend.php"
                                     << "order" << qint64(7) << "http://127.0.0.1:8080/backend.php/order/edit/id/7" << false;
        // An id of 0 opens nothing and shows no message either.
        QTest::newRow("no id") << "http://" << shop << "product" << qint64(0) << QString() << false;
        // An empty address, a non-web protocol, account details in the address and a host with a
        // space all open nothing and show one error box.
        QTest::newRow("empty address") << "http://" << QString() << "order" << qint64(7) << QString() << true;
        QTest::newRow("not a web protocol") << "ftp://" << shop << "order" << qint64(7) << QString() << true;
        QTest::newRow("account in the address") << "http://"
                                                << "admin:tajne@" + shop << "product" << qint64(15) << QString() << true;
        QTest::newRow("spaces in the host") << "http://"
                                            << "sklep example"
                                            << "product" << qint64(1) << QString() << true;
    }
    void adminPages()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, address);
        QFETCH(QString, page);
        QFETCH(qint64, id);
        QFETCH(QString, opened);
        QFETCH(bool, message);

        TSystemBrowserPages pages(protocol, address);
        MessageBoxWatcher watcher;
        bool shown = false;
        // Any page name other than product, category or customer goes to ShowOrder.
        if (page == QLatin1String("product"))
            shown = pages.ShowProduct(nullptr, id);
        else if (page == QLatin1String("category"))
            shown = pages.ShowCategory(nullptr, id);
        else if (page == QLatin1String("customer"))
            shown = pages.ShowCustomer(nullptr, id);
        else
            shown = pages.ShowOrder(nullptr, id);

        // The return value must report whether a URL was opened, in agreement with the catcher's
        // list.
        QCOMPARE(shown, !opened.isEmpty());
        QCOMPARE(m_catcher.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        QCOMPARE(watcher.texts.size(), message ? 1 : 0);
        if (message) {
            QCOMPARE(watcher.captions.first(), QStringLiteral("Błąd"));
            QVERIFY(watcher.texts.first().startsWith(QStringLiteral("Wystąpił błąd:\n")));
            // The error text must not contain the password part of the address (tajne in the row
            // above).
            QVERIFY2(!watcher.texts.first().contains(QStringLiteral("tajne")), "the account reached the message");
        }
    }

    void versionPage_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("opened");

        // The address gets appType=1 and appVer, set to the build's version string, as query
        // items.
        QTest::newRow("page") << "https://varnel.example.pl/wersja.php"
                              << "https://varnel.example.pl/wersja.php?appType=1&appVer=" OLNK5_VERSION_STRING;
        // Surrounding spaces are trimmed and the existing query is kept, with the new items
        // appended after '&'.
        QTest::newRow("page with a query") << " http://varnel.example.pl/v?lang=pl "
                                           << "http://varnel.example.pl/v?lang=pl&appType=1&appVer=" OLNK5_VERSION_STRING;
        QTest::newRow("no page set") << QString() << QString();
        // A file: URL is refused as not a web address and yields an empty QUrl.
        QTest::newRow("not a web address") << "file:///etc/passwd" << QString();
    }
    void versionPage()
    {
        QFETCH(QString, base);
        QFETCH(QString, opened);

        QCOMPARE(SystemBrowser::VersionPageAddress(base), opened.isEmpty() ? QUrl() : QUrl(opened));
        MessageBoxWatcher watcher;
        SystemBrowser::ShowVersionPage(nullptr, base);
        QCOMPARE(m_catcher.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        // Either way the operator is told where to look, or that there is no page.
        QCOMPARE(watcher.texts.size(), 1);
        // The caption is Wersja in both cases. Without a page the text must name the
        // [VersionCheck] section; otherwise it must contain the opened address.
        QCOMPARE(watcher.captions.first(), QStringLiteral("Wersja"));
        if (opened.isEmpty())
            QVERIFY(watcher.texts.first().contains(QStringLiteral("[VersionCheck]")));
        else
            QVERIFY(watcher.texts.first().contains(opened));
    }
};

QTEST_MAIN(TestSystemBrowser)
#include "tst_systembrowser.moc"
