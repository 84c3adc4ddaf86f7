// "Pokaż na WWW" (customers) and "Pokaż w sklepie" (orders) open the shop's
// admin page of the focused object in the embedded browser, signed in to the
// shop sandbox's panel, under the command's placement key; after the window
// is closed the list is read again with the object still focused.
#include "tests/client-mainwindow/MainWindowStage.h"

#include "app/client/commands/TCustomerCommands.h"
#include "app/client/commands/TOrderCommands.h"
#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/TSqlListModel.h"
#include "core/engine/TDM.h"
#include "ui/browser/EmbeddedBrowser.h"
#include "ui/browser/TfIEBrowser.h"
#include "ui/browser/TSoteWWW.h"

#include <QAction>
#include <QCheckBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

struct Seen {
    QString location, key;
    bool modal = false;
    std::function<void()> beforeClose; // a change made while the page is shown
};

// Closes the browser window once it shows a loaded page; records what it showed.
void closeWhenShown(Seen *seen)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
        auto *b = qobject_cast<TfIEBrowser *>(QApplication::activeModalWidget());
        if (!b || b->Busy())
            return;
        seen->location = b->LocationURL();
        seen->key = b->PlacementKey();
        seen->modal = b->isModal();
        if (seen->beforeClose)
            seen->beforeClose();
        b->close();
        timer->deleteLater();
    });
    timer->start(50);
}

} // namespace

class TestCustomerPages : public QObject
{
    Q_OBJECT

    MainWindowStage stage;
    // One window for all: it owns the browser window, which stays signed in.
    std::unique_ptr<TfAppMain> w;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(stage.start(&error), qPrintable(error));
        const QString e = stage.shop(QStringLiteral(
            "INSERT INTO sf_guard_user (id, username, is_active, is_confirm) VALUES (21, 'handel@example.pl', 1, 1);\n"
            "INSERT INTO st_user_data (sf_guard_user_id, is_default, is_billing, name, surname, company) VALUES\n"
            "  (21, 1, 1, 'Anna', 'Nowak', 'Handel-Pol');\n"
            "INSERT INTO st_order (id, number, sf_guard_user_id, order_currency_id, order_status_id) VALUES (31, 'SK/31', 21, 1, 1);\n"));
        QVERIFY2(e.isEmpty(), qPrintable(e));
        SoteAdminPages = new TSoteWWW;
        SoteAdminPages->SetParams(QStringLiteral("http://"),
                                  QStringLiteral("127.0.0.1:%1/backend.php").arg(stage.engine.shop->port()), QString(), QString(),
                                  QStringLiteral("admin"), QStringLiteral("admin-demo"), QString());
        SoteAdminPages->SetWaitTimeoutMs(15000);
        w = std::make_unique<TfAppMain>(stage.dm());
        InstallCustomerCommands(w.get());
        InstallOrderCommands(w.get());
        w->show();
        w->CustomersPage()->chkCustomersLinked()->setChecked(true);
        w->CustomersPage()->chkCustomersUnlinked()->setChecked(true);
    }
    void cleanupTestCase()
    {
        w.reset();
        FreeSoteAdminPages();
    }

    void pagesOfTheFocusedObjects_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::newRow("customer") << int(TfAppMain::PageCustomers) << "user/edit/id/21"
                                  << "ShowCustomer";
        QTest::newRow("order") << int(TfAppMain::PageOrders) << "order/edit/id/31"
                               << "ShowOrder";
    }
    void pagesOfTheFocusedObjects()
    {
        QFETCH(int, page);
        QFETCH(QString, path);
        QFETCH(QString, key);
        TfAppMain &window = *w;
        window.SetCurrentPage(TfAppMain::Page(page));
        const bool customers = page == TfAppMain::PageCustomers;
        if (!customers) {
            window.OrdersPage()->chkOrdersCopied()->setChecked(true);
            window.OrdersPage()->chkOrdersNotCopied()->setChecked(true);
        }
        if (customers)
            window.RefreshCustomers(21, false);
        else
            window.RefreshOrders(31, false);
        QCOMPARE(customers ? window.SelectedCustomerId() : window.SelectedOrderId(), customers ? 21 : 31);

        // A change made meanwhile (as in the panel) shows in the list read after closing.
        Seen seen;
        seen.beforeClose = [this, customers] {
            stage.shop(customers ? QStringLiteral("UPDATE sf_guard_user SET username = 'zmieniony@example.pl' WHERE id = 21")
                                 : QStringLiteral("UPDATE st_order SET number = 'SK/31/Z' WHERE id = 31"));
        };
        closeWhenShown(&seen);
        (customers ? window.actCustomerShowOnWWW() : window.actOrderShowOnWWW())->trigger();
        QCOMPARE(seen.key, key);
        QVERIFY(seen.modal);
        QCOMPARE(seen.location, SoteAdminPages->GetPageURL(path));
        QVERIFY(SoteAdminPages->SignedIn());
        QCOMPARE(customers ? window.SelectedCustomerId() : window.SelectedOrderId(), customers ? 21 : 31);
        if (customers)
            QCOMPARE(window.FocusedCustomerValue(QStringLiteral("username")).toString(), QStringLiteral("zmieniony@example.pl"));
        else
            QCOMPARE(window.FocusedOrderValue(QStringLiteral("number")).toString(), QStringLiteral("SK/31/Z"));
    }
};

int main(int argc, char **argv)
{
    PrepareEmbeddedBrowser();
    QApplication app(argc, argv);
    TestCustomerPages test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_customerpages.moc"
