/*
 * Checks two modal dialogs of the client: the about box, and the window that checks for a newer
 * version. For the about box it checks the captions, the default button and closing with Escape.
 * For the version window it checks how PageAddress builds a URL from a base address, what the
 * window shows when it has no address, and how it reacts to links clicked on a loaded page. The
 * link test writes a small page to a temporary folder, loads it in the window's web view and
 * clicks links by running script in that page, always after loadFinished has fired.
 */
#include "ui/browser/TfCheckAppVersion.h"
#include "ui/common/TfAbout.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

// The about box and the version window, both shown modally by both programs.
class TestAboutVersion : public QObject
{
    Q_OBJECT

private slots:
    void aboutBox()
    {
        TfAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("O programie"));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(),
                 QStringLiteral("Ostrolink ST5 - wersja: ") + QStringLiteral(OLNK5_VERSION_STRING));
        auto *tabs = about.findChild<QTabWidget *>();
        QCOMPARE(tabs->tabText(0), QStringLiteral(" Informacje "));
        QCOMPARE(tabs->tabText(1), QStringLiteral(" Kontakt "));
        auto *close = about.findChild<QPushButton *>(QStringLiteral("btnClose"));
        QCOMPARE(close->text(), QStringLiteral("Zamknij"));
        // The close button is the default one, so Enter reaches it; Escape is checked separately
        // below.
        QVERIFY(close->isDefault());
        about.show();
        // Key events are sent only once the dialog is really on screen, so the Escape click below
        // reaches a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::keyClick(&about, Qt::Key_Escape); // also the cancel button
        QVERIFY(!about.isVisible());
    }

    // A row whose expected query is empty requires PageAddress to return an empty URL; an empty
    // base and a non-web scheme both must. Otherwise the application type and the build's version
    // string are appended after any query the base already has, as in the last row: lang=pl stays
    // first and appType follows it.
    void pageAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("not a web address") << "file:///etc/passwd"
                                           << "";
        QTest::newRow("plain") << "http://127.0.0.1:8/wersja"
                               << QStringLiteral("appType=1&appVer=%1").arg(QStringLiteral(OLNK5_VERSION_STRING));
        QTest::newRow("with a query") << "https://example.pl/v?lang=pl"
                                      << QStringLiteral("lang=pl&appType=1&appVer=%1").arg(QStringLiteral(OLNK5_VERSION_STRING));
    }
    void pageAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, query);
        const QUrl url = TfCheckAppVersion::PageAddress(base);
        // Emptiness of the URL and of the expected query must agree, so a base that is wrongly
        // accepted or wrongly refused fails here, before any query is compared.
        QCOMPARE(url.isEmpty(), query.isEmpty());
        if (!query.isEmpty())
            QCOMPARE(url.query(), query);
    }

    // Without an address the window says so and loads nothing.
    void noAddress()
    {
        // An empty URL: the window must build no browser at all and show only its label.
        TfCheckAppVersion w(nullptr, QUrl());
        QCOMPARE(w.windowTitle(), QStringLiteral("Sprawdzanie dostępności nowej wersji aplikacji..."));
        QVERIFY(!w.Browser());
        QVERIFY(w.NoAddressLabel());
        QVERIFY(w.NoAddressLabel()->text().contains(QStringLiteral("nie jest ustawiony")));
    }

    // Links of the page: "CloseFrm" closes the window without navigating,
    // "operation=download" marks the download. Each link in a window of its
    // own: the download link is followed, and the page it leads to (here an
    // error page, nothing listens there) replaces the one with the links.
    void pageLinks()
    {
        // Both links point at a local port where nothing serves; the download link only needs its
        // query to carry operation=download, and the close link needs CloseFrm.
        const QString html = QStringLiteral("<html><body><a id='d' href='http://127.0.0.1:9/get?operation=download'>pobierz</a>"
                                            "<a id='c' href='http://127.0.0.1:9/x?CloseFrm=1'>zamknij</a></body></html>");
        // The temporary folder and the page inside it are removed when the test returns, after
        // both windows are gone.
        QTemporaryDir dir;
        QFile page(dir.filePath(QStringLiteral("wersja.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(html.toUtf8());
        page.close();
        const QUrl address = QUrl::fromLocalFile(page.fileName());
        {
            // This first window is destroyed at the end of its block, so the second one starts
            // with a fresh page and with DownloadStarted still false.
            TfCheckAppVersion w(nullptr, address);
            QVERIFY(w.Browser());
            QSignalSpy loaded(w.Browser(), &QWebEngineView::loadFinished);
            w.show();
            // The script must run only after the page has loaded, or the element ids do not exist
            // yet; 20 s leaves time for the web engine's first start.
            QVERIFY(loaded.wait(20000));
            w.Browser()->page()->runJavaScript(QStringLiteral("document.getElementById('d').click();"));
            // runJavaScript and the navigation it causes are asynchronous, so the flag is polled
            // while the event loop runs.
            QTRY_VERIFY_WITH_TIMEOUT(w.DownloadStarted(), 10000);
            QVERIFY(w.isVisible());
        }
        TfCheckAppVersion w(nullptr, address);
        QSignalSpy loaded(w.Browser(), &QWebEngineView::loadFinished);
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        QVERIFY(loaded.wait(20000));
        // A fresh window has not seen the download link, so its flag must start false.
        QVERIFY(!w.DownloadStarted());
        w.Browser()->page()->runJavaScript(QStringLiteral("document.getElementById('c').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
        // The close link must finish the dialog exactly once.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!w.Browser()->url().toString().contains(QStringLiteral("CloseFrm")));
    }
};

int main(int argc, char *argv[])
{
    // Qt WebEngine requires shared OpenGL contexts to be set before the QApplication is created,
    // so the application is built here by hand.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestAboutVersion t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_aboutversion.moc"
