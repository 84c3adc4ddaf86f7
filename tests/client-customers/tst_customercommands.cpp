// The Customers and Orders pages' commands driven through the real main
// window against both stand-ins; WF-MAG rows read back through the driver,
// shop rows from MariaDB.
#include "tests/client-mainwindow/MainWindowStage.h"
#include "tests/support/MessageBoxWatcher.h"

#include "app/client/commands/TCustomerCommands.h"
#include "app/client/commands/TOrderCommands.h"
#include "app/client/commands/TProductCommands.h"
#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/TLookupList.h"
#include "app/client/mainwindow/TRecordPanelModel.h"
#include "app/client/mainwindow/TSqlListModel.h"
#include "app/client/mainwindow/TWaitPanel.h"
#include "core/engine/TDM.h"
#include "core/engine/TMissingArtsTable.h"
#include "core/erp/SqlRun.h"
#include "core/settings/TAppConfig.h"
#include "ui/common/TLblDBLookupComboBox.h"
#include "ui/common/TLblTextEdit.h"
#include "ui/dialogs/TCheckColumnsProxy.h"
#include "ui/dialogs/TfCustomerAdd.h"
#include "ui/dialogs/TfGetCustomer.h"
#include "ui/dialogs/TfGetInvent.h"
#include "ui/dialogs/TfUnattachedInvent.h"
#include "ui/dialogs/TQueryRowsModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

namespace {

// The watches of the running test: a dialog a test waits for in vain must
// not be answered by that test's watch in a later test.
QObject *g_watches = nullptr;

// Runs fn on the first modal dialog of type T that comes up; fn ends it.
template <typename T, typename Fn>
void onModal(Fn fn)
{
    // The poll timer is a child of g_watches, so cleanup() deletes every poll that is still
    // waiting when its test ends. A dialog that never came up in one test therefore cannot be
    // answered by that test's callback in a later test. QTimer events are delivered by whatever
    // event loop is running, including a modal dialog's, so the poll sees the dialog while the
    // triggering call has not yet returned.
    auto *poll = new QTimer(g_watches);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, fn] {
        // qobject_cast gives null when there is no modal widget or the top one is of another type.
        // The poll then keeps ticking until a T is on top. A message box shown over the wanted
        // dialog hides it until that box closes.
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // The timer is stopped before fn runs. fn may click buttons that spin nested event
            // loops, and a second timeout must not call fn again.
            poll->stop();
            // The timer is deleted later, not at once, because the running lambda belongs to the
            // timer's own connection.
            poll->deleteLater();
            fn(d);
        }
    });
    poll->start(10);
}

} // namespace

// The shop of every test (ids fixed):
//   customers 21 "Handel-Pol" (Długa 12, flat 3, Poland, NIP 521-000-00-01),
//   22 "Sklep Bez Numeru" (Krótka, no house, flat 3, Poland, no NIP),
//   23 "Gartenbau GmbH" (Hauptstraße 7, Germany); none linked
//   products 11 "Wiertarka A" (linked to ART-0001), 12 "Wiertarka B" (not linked)
//   order 31 for customer 21: one line of each product
class TestCustomerCommands : public QObject
{
    Q_OBJECT

    MainWindowStage stage;
    // The main window is built afresh in init() and destroyed in cleanup(), so actions, selections
    // and page state never carry from one test to the next.
    std::unique_ptr<TfAppMain> w;
    // These are the shop's country ids for PL and DE, read once. init() uses them to seed the
    // three customers' addresses on every run.
    qint64 m_poland = 0, m_germany = 0;
    // init() deletes every contractor above this id, so rows a test inserts or adds disappear
    // before the next test.
    int m_seeded = 0; // the highest contractor id of the seeded WF-MAG

    QVariant shop(const QString &sql) { return stage.shopValue(sql); }
    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // has no rows. Any further rows are read through and the query is passed to SqlRun::Drain,
    // with its message ignored, so nothing stays unread on the shared MSConn connection.
    QVariant wf(const QString &sql, const SqlParams &params = {})
    {
        QSqlQuery q(stage.dm()->MSConn());
        if (!SqlRun::Open(q, sql, params, nullptr) || !q.next())
            return QVariant();
        const QVariant v = q.value(0);
        QString ignored;
        while (q.next()) {
        }
        SqlRun::Drain(q, &ignored);
        return v;
    }
    // This is like wf() but returns the whole first row. When nothing matched, the record is
    // empty, so every r.value(...) in the caller is invalid and its comparison fails instead of
    // crashing.
    QSqlRecord wfRow(const QString &sql, const SqlParams &params = {})
    {
        QSqlQuery q(stage.dm()->MSConn());
        QSqlRecord r;
        if (SqlRun::Open(q, sql, params, nullptr) && q.next())
            r = q.record();
        QString ignored;
        while (q.next()) {
        }
        SqlRun::Drain(q, &ignored);
        return r;
    }
    // New contractors are expected to get this value plus one. addToWFMag and existingTaxNumber
    // compare against it before and after saving.
    int maxContractorId() { return wf(QStringLiteral("select max(ID_KONTRAHENTA) from dbo.KONTRAHENT")).toInt(); }
    // This is null both when the customer has no link row and when the row holds a null contractor
    // after an unlink. linkRows tells the two cases apart.
    QVariant linkOf(qint64 account)
    {
        return shop(
            QStringLiteral("select wfmag_id_kontrahenta from ol_wfmag_guard_user_ext where guard_user_id = %1").arg(account));
    }
    int linkRows(qint64 account)
    {
        return shop(QStringLiteral("select count(*) from ol_wfmag_guard_user_ext where guard_user_id = %1").arg(account)).toInt();
    }
    // QCOMPARE inside a helper only returns from the helper. The calling test still continues
    // after a failed selection, and its own checks fail after that.
    void focusCustomer(qint64 id)
    {
        // The page is switched before refreshing, so the list is reloaded and positioned on id as
        // a visit of the Customers page would do.
        w->SetCurrentPage(TfAppMain::PageCustomers);
        w->RefreshCustomers(id, false);
        QCOMPARE(w->SelectedCustomerId(), id);
    }
    void focusOrder(qint64 id)
    {
        w->SetCurrentPage(TfAppMain::PageOrders);
        w->RefreshOrders(id, false);
        QCOMPARE(w->SelectedOrderId(), id);
    }
    // This counts every order in dbo.ZAMOWIENIE. The copy tests compare this count before and
    // after a command to see whether an order was written.
    int wfOrders() { return wf(QStringLiteral("select count(*) from dbo.ZAMOWIENIE")).toInt(); }
    // Looks up the category tree id of the article with this catalogue index in warehouse 1. It is
    // 0 when no article matches, because toInt() of an invalid QVariant gives 0.
    int categoryOf(const QString &index)
    {
        return wf(QStringLiteral("select ID_KATEGORII_TREE from dbo.ARTYKUL where ID_MAGAZYNU = 1 and INDEKS_KATALOGOWY = :i"),
                  {{QStringLiteral(":i"), index}})
            .toInt();
    }
    // Focuses the picker's article of this catalogue index and chooses it.
    void chooseArticle(TfGetInvent *picker, const QString &index)
    {
        // The category has to be located first: the picker's article list holds only that
        // category's articles.
        QVERIFY(picker->LocateCategoryTreeId(categoryOf(index)));
        // The grid shows the article model through a sort/filter proxy, so the row found in the
        // source model is mapped to the proxy before it becomes current.
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(picker->cxGrdArtsDBTV->model());
        for (int r = 0; r < picker->ArticleModel()->rowCount(); ++r)
            if (picker->ArticleModel()->Value(r, QStringLiteral("INDEKS_KATALOGOWY")).toString().trimmed() == index)
                picker->cxGrdArtsDBTV->selectionModel()->setCurrentIndex(
                    proxy->mapFromSource(picker->ArticleModel()->index(r, 1)),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // This check proves the picker really focused that row before the choice is confirmed. A
        // missing index would otherwise click Select on whatever row was current.
        QCOMPARE(picker->FocusedIndeksKatalogowy(), index);
        picker->cxBtnSelect->click();
    }

    // Test data columns can only carry registered types, so questionsDefaultToNo_data stores these
    // values as int and the test compares the int against them.
    enum QuestionCommand { DeleteCategory, UnlinkProduct, UnlinkCustomer };

private slots:
    // Runs once, before any init(). It starts both databases, reads the country ids and fixes the
    // order-copy settings that every test shares.
    void initTestCase()
    {
        QString error;
        QVERIFY2(stage.start(&error), qPrintable(error));
        m_poland = shop(QStringLiteral("select id from st_countries where iso_a2 = 'PL'")).toLongLong();
        m_germany = shop(QStringLiteral("select id from st_countries where iso_a2 = 'DE'")).toLongLong();
        QVERIFY(m_poland > 0 && m_germany > 0);
        m_seeded = maxContractorId();
        // A seeded maximum outside 1..99 would clash with the ids 100 and up that the tests insert
        // themselves.
        QVERIFY(m_seeded > 0 && m_seeded < 100); // the tests' own contractors are 100 and up
        // wfc points into the shared config, so these values hold for every test that follows.
        TWFMAGConfig *wfc = stage.dm()->AppConfig()->WFMAGConfigDB();
        wfc->IdKontrahentaZam = 1;
        wfc->IDStatusSOTEPoPrzepisaniu = -1;
        wfc->IndeksKatUslTransp.clear();
    }

    // Resets both databases to the fixture described above the class and builds a new main window.
    // The shop tables are emptied so that rows are removed before the rows they refer to (order
    // extensions and lines before orders, links and user data before users, product links before
    // products), and then reseeded with fixed ids.
    void init()
    {
        // Each test gets a fresh parent for its onModal polls; cleanup() deletes it.
        g_watches = new QObject(this);
        const QString e = stage.shop(
            QStringLiteral(
                "DELETE FROM ol_wfmag_order_ext;\n"
                "DELETE FROM st_order_product;\n"
                "DELETE FROM st_order;\n"
                "DELETE FROM st_order_user_data_delivery;\n"
                "DELETE FROM st_order_user_data_billing;\n"
                "DELETE FROM st_order_delivery;\n"
                "DELETE FROM ol_wfmag_guard_user_ext;\n"
                "DELETE FROM st_user_data;\n"
                "DELETE FROM sf_guard_user;\n"
                "DELETE FROM ol_wfmag_product_ext;\n"
                "DELETE FROM st_product;\n"
                "INSERT INTO sf_guard_user (id, username, is_active, is_confirm) VALUES (21, 'handel@example.pl', 1, 1),\n"
                "  (22, 'bez.numeru@example.pl', 1, 1), (23, 'garten@example.de', 1, 1);\n"
                "INSERT INTO st_user_data (id, sf_guard_user_id, countries_id, is_default, is_billing, name, surname, street, house,\n"
                "  flat, code, town, company, vat_number) VALUES\n"
                "  (41, 21, %1, 1, 1, 'Anna', 'Nowak', 'Długa', '12', '3', '00-950', 'Warszawa', 'Handel-Pol', '521-000-00-01'),\n"
                "  (42, 22, %1, 1, 1, 'Jan', 'Lis', 'Krótka', '', '3', '31-001', 'Kraków', 'Sklep Bez Numeru', ''),\n"
                "  (43, 23, %2, 1, 1, 'Hans', 'Weber', 'Hauptstraße', '7', NULL, '10115', 'Berlin', 'Gartenbau GmbH', 'DE123456789');\n"
                "INSERT INTO st_product (id, code, opt_name, price, stock, active) VALUES (11, 'ART-0001', 'Wiertarka A', 100, 1, 1),\n"
                "  (12, 'X-12', 'Wiertarka B', 200, 2, 1);\n"
                "INSERT INTO ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) VALUES (11, 'ART-0001');\n"
                "INSERT INTO st_order_delivery (id, name, cost) VALUES (51, 'Kurier', 0);\n"
                "INSERT INTO st_order_user_data_delivery (id, country, name, surname, street, house, flat, code, town, phone, company,\n"
                "  vat_number) VALUES (61, 'Polska', 'Anna', 'Nowak', 'Długa', '12', '3', '00-950', 'Warszawa', '600100200', 'Handel-Pol', '5210000001');\n"
                "INSERT INTO st_order_user_data_billing (id, country, name, surname, street, house, flat, code, town, phone, company,\n"
                "  vat_number) VALUES (71, 'Polska', 'Anna', 'Nowak', 'Długa', '12', '3', '00-950', 'Warszawa', '600100200', 'Handel-Pol', '5210000001');\n"
                "INSERT INTO st_order (id, number, sf_guard_user_id, order_delivery_id, order_user_data_delivery_id,\n"
                "  order_user_data_billing_id, order_currency_id, order_status_id, created_at)\n"
                "  VALUES (31, 'SK/2026/31', 21, 51, 61, 71, 1, 1, now());\n"
                "INSERT INTO st_order_product (order_id, product_id, code, name, price, vat, quantity) VALUES\n"
                "  (31, 11, 'ART-0001', 'Wiertarka A', 100, 23, 1), (31, 12, 'X-12', 'Wiertarka B', 200, 23, 2);\n")
                .arg(m_poland)
                .arg(m_germany));
        // stage.shop returns an empty string on success and the error text otherwise. The text is
        // shown when the reseed fails.
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // Contractors a test added are gone; the seeded ones stay.
        QVERIFY(stage.wfmag(QStringLiteral("delete from dbo.KONTRAHENT where ID_KONTRAHENTA > %1").arg(m_seeded)).isEmpty());
        // Drops any fault a previous test queued but did not use up, such as
        // profileThatCannotBeRead's GetUserProfile fault if the command never made that call.
        stage.engine.shop->clearFaults();
        // interactiveCopyWhileTheBatchRuns sets the batch flag. If one of its checks fails before
        // it clears the flag, this reset keeps the next tests from being refused.
        stage.dm()->vtSoteOrderMissingArts()->SetBusy(false);
        // Only the customer and order commands are installed. questionsDefaultToNo adds the
        // product commands itself.
        w = std::make_unique<TfAppMain>(stage.dm());
        InstallCustomerCommands(w.get());
        InstallOrderCommands(w.get());
        // Every customer and order listed, linked or not (the order list's
        // lookups read first, as a visit of the page does).
        stage.dm()->RefreshOrderCurrencyList();
        stage.dm()->RefreshOrderDeliveryList();
        stage.dm()->RefreshOrderBillingList();
        stage.dm()->RefreshOrderStatusList();
        // Both filters are checked on each page, so linked and unlinked customers, and copied and
        // uncopied orders, all appear in the lists.
        w->CustomersPage()->chkCustomersLinked()->setChecked(true);
        w->CustomersPage()->chkCustomersUnlinked()->setChecked(true);
        w->OrdersPage()->chkOrdersCopied()->setChecked(true);
        w->OrdersPage()->chkOrdersNotCopied()->setChecked(true);
        // The window is shown so that the isVisible() checks on its children, such as the wait
        // panel, have a visible parent to depend on.
        w->show();
    }
    // The pending polls are deleted before the window. A poll left waiting must not fire into a
    // half-destroyed window or into the next test.
    void cleanup()
    {
        delete g_watches;
        g_watches = nullptr;
        w.reset();
    }

    // ------------------------------------------------ link and unlink

    void linkThroughThePickerAndUnlink()
    {
        // The watcher answers message boxes with the named button and collects their captions and
        // texts for the checks below.
        MessageBoxWatcher boxes(QStringLiteral("Yes"));
        // A recipient of the firm whose NIP the customer's begins like.
        QVERIFY(
            stage
                .wfmag(QStringLiteral(
                    "insert into dbo.KONTRAHENT (ID_KONTRAHENTA, ID_FIRMY, NAZWA, NAZWA_PELNA, NIP, NIPL, ODBIORCA, DOSTAWCA) "
                    "values (100, 1, 'Handel-Pol', 'Handel-Pol Sp. z o.o.', '521-000-00-01-X', '52100000001', 1, 0), "
                    "(101, 1, 'Tylko dostawca', 'Tylko dostawca', '521-000-00-01', '5210000001', 0, 1), "
                    "(102, 2, 'Inna firma', 'Inna firma', '521-000-00-01', '5210000001', 1, 0)"))
                .isEmpty());
        // Three contractors are inserted above. Contractor 100 is a recipient of firm 1 whose NIP
        // digits, 52100000001, begin with the customer's 5210000001. Contractor 101 has the same
        // digits but is only a supplier. Contractor 102 has them too but belongs to firm 2.
        focusCustomer(21);
        // Customer 21 has no link yet, so only linking is offered.
        QVERIFY(w->actCustomerLink()->isEnabled());
        QVERIFY(!w->actCustomerUnLink()->isEnabled());

        // -1 tells a picker that never opened apart from one that opened with nothing focused.
        int opened = -1;
        QString title;
        QList<int> listed;
        // The model tester checks the grid's model for consistency while the dialog is up and
        // reports any breach as a QtTest failure.
        onModal<TfGetCustomer>([&](TfGetCustomer *d) {
            QAbstractItemModelTester tester(d->cxGrdCustomersDBTV->model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
            title = d->windowTitle();
            // Read before anything is clicked, this is the contractor the picker chose by itself
            // from the customer's NIP.
            opened = d->FocusedContractorId();
            for (int r = 0; r < d->Model()->rowCount(); ++r)
                listed << d->Model()->Value(r, QStringLiteral("id_kontrahenta")).toInt();
            d->cxBtnSelect->click();
        });
        // trigger() returns only after the picker has closed and the link has been written, so the
        // checks below see the result.
        w->actCustomerLink()->trigger();
        QCOMPARE(title, QStringLiteral("Wybierz kontrahenta w WF-MAGU"));
        // Only recipients of firm 1; the picker opened on the NIP's contractor.
        QVERIFY(listed.contains(100));
        QVERIFY(!listed.contains(101));
        QVERIFY(!listed.contains(102));
        QCOMPARE(opened, 100);
        // Selecting contractor 100 writes the link, and the list keeps customer 21 focused.
        QCOMPARE(linkOf(21).toInt(), 100);
        QCOMPARE(w->SelectedCustomerId(), 21);
        QVERIFY(w->actCustomerUnLink()->isEnabled());
        QVERIFY(!w->actCustomerLink()->isEnabled());
        // The panel shows the linked contractor.
        QCOMPARE(w->CustomersPage()->msQryLnkCustomer()->Record().value(QStringLiteral("NAZWA")).toString().trimmed(),
                 QStringLiteral("Handel-Pol"));

        // Unlink: the question, then the row stays without a contractor.
        w->actCustomerUnLink()->trigger();
        QCOMPARE(boxes.captions, QStringList{QStringLiteral("Rozłącz")});
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Na pewno chcesz rozłączyć wybranego kontrahenta?")});
        // Unlinking keeps the customer's link row and sets its contractor to null. The row count
        // stays 1 while the id becomes null.
        QCOMPARE(linkRows(21), 1);
        QVERIFY(linkOf(21).isNull());
        QVERIFY(w->actCustomerLink()->isEnabled());

        // Linking again updates that row; a cancelled picker changes nothing.
        onModal<TfGetCustomer>([](TfGetCustomer *d) { d->cxBtnCancel->click(); });
        w->actCustomerLink()->trigger();
        QVERIFY(linkOf(21).isNull());
        onModal<TfGetCustomer>([](TfGetCustomer *d) {
            // Contractor 2 comes from the seeded data and does not match the NIP. The operator can
            // still focus and choose any listed contractor.
            QVERIFY(d->FocusContractor(2));
            d->cxBtnSelect->click();
        });
        w->actCustomerLink()->trigger();
        // Relinking updates the existing row instead of adding a second one.
        QCOMPARE(linkRows(21), 1);
        QCOMPARE(linkOf(21).toInt(), 2);
    }

    // Every question of the product, category, customer and order commands
    // asks with No as the default: an operator who presses Return keeps the
    // data. (Copying an order asks nothing: the copy reports by itself.)
    void questionsDefaultToNo_data()
    {
        // command is a QuestionCommand value and caption is the expected box caption. style is the
        // value the watcher records for the box; all three rows expect the same one.
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("style");
        QTest::newRow("Usuń kategorię") << int(DeleteCategory) << QStringLiteral("Usuń kategorię") << 292;
        QTest::newRow("Rozłącz (produkty)") << int(UnlinkProduct) << QStringLiteral("Rozłącz") << 292;
        QTest::newRow("Rozłącz (kontrahenci)") << int(UnlinkCustomer) << QStringLiteral("Rozłącz") << 292;
    }
    void questionsDefaultToNo()
    {
        QFETCH(int, command);
        QFETCH(QString, caption);
        QFETCH(int, style);
        // Adds what the three commands would act on: category 1 with product 11 as its default
        // member, and a link from customer 21 to contractor 2.
        QString e = stage.shop(
            QStringLiteral("DELETE FROM st_product_has_category;\n"
                           "DELETE FROM ol_wfmag_category_ext;\n"
                           "DELETE FROM st_category;\n"
                           "INSERT INTO st_category (id, parent_id, opt_name) VALUES (1, NULL, 'Elektronarzędzia');\n"
                           "INSERT INTO st_product_has_category (product_id, category_id, is_default) VALUES (11, 1, 1);\n"
                           "INSERT INTO ol_wfmag_guard_user_ext (guard_user_id, wfmag_id_kontrahenta) VALUES (21, 2);\n"));
        QVERIFY2(e.isEmpty(), qPrintable(e));
        InstallProductCommands(w.get());
        // The request log is emptied here, so an empty log at the end proves no command called the
        // shop service.
        stage.engine.shop->clearRequests();
        QAction *action = nullptr;
        if (command == UnlinkCustomer) {
            focusCustomer(21);
            action = w->actCustomerUnLink();
        } else {
            // The product commands need a selected category, and unlinking also needs a selected
            // product, so both selections are checked before the action is taken.
            w->SetCurrentPage(TfAppMain::PageProducts);
            w->RefreshCategoryTree(1, false);
            QCOMPARE(w->SelectedCategoryId(), 1);
            if (command == UnlinkProduct) {
                w->RefreshProducts(1, 11, false);
                QCOMPARE(w->SelectedProductId(), 11);
                action = w->actProductsUnlinkWFMAG();
            } else {
                action = w->actProductsCategoryDelete();
            }
        }
        // A disabled action would show no question, and the caption check would fail without
        // saying why.
        QVERIFY(action->isEnabled());
        // Return answers with the box's default button. Because nothing may be removed afterwards,
        // the default must be the keep-the-data answer.
        MessageBoxWatcher hurried(QStringLiteral("Return"));
        action->trigger();
        QCOMPARE(hurried.captions, QStringList{caption});
        QCOMPARE(hurried.styles, QList<int>{style});
        // Nothing was removed.
        QCOMPARE(shop(QStringLiteral("select count(*) from st_category where id = 1")).toInt(), 1);
        QCOMPARE(
            shop(QStringLiteral("select wfmag_indeks_katalogowy from ol_wfmag_product_ext where product_id = 11")).toString(),
            QStringLiteral("ART-0001"));
        QCOMPARE(linkOf(21).toInt(), 2);
        QVERIFY(stage.engine.shop->requests().isEmpty());
    }

    // The picker finds the shop's NIP by its digits, however either side
    // writes it; when none matches, nothing is chosen until the operator picks.
    void contractorPickerComparesNipDigits_data()
    {
        // The rows show how the picker matches: both NIPs are reduced to digits, a PL prefix on
        // either side is dropped, and the shop's digits must begin the contractor's digits. For
        // example, " pl 779-101-13-27 " gives 7791011327, which equals the contractor's
        // 7791011327, so it is found. The shop's 779101132 begins the contractor's 7791011327, so
        // it is found too. The shop's 7791011327 does not begin the contractor's 7791013, so it is
        // not. An empty NIP, or one that is only "PL", chooses nothing.
        QTest::addColumn<QString>("wfmagNip");
        QTest::addColumn<QString>("shopNip");
        QTest::addColumn<bool>("found");
        QTest::newRow("dashes in WF-MAG") << "779-101-13-27"
                                          << "7791011327" << true;
        QTest::newRow("spaces in WF-MAG") << "779 101 13 27"
                                          << "7791011327" << true;
        QTest::newRow("PL prefix in WF-MAG") << "PL7791011327"
                                             << "7791011327" << true;
        QTest::newRow("PL prefix, spaces and dashes in the shop") << "7791011327"
                                                                  << " pl 779-101-13-27 " << true;
        QTest::newRow("another NIP") << "779-101-13-28"
                                     << "7791011327" << false;
        QTest::newRow("a NIP that only begins like the contractor's") << "779-101-13-27"
                                                                      << "779101132" << true;
        QTest::newRow("the shop's NIP longer than the contractor's") << "779-101-13"
                                                                     << "7791011327" << false;
        QTest::newRow("no NIP in the shop") << "779-101-13-27"
                                            << "" << false;
        QTest::newRow("only a prefix in the shop") << "779-101-13-27"
                                                   << "PL" << false;
    }
    void contractorPickerComparesNipDigits()
    {
        QFETCH(QString, wfmagNip);
        QFETCH(QString, shopNip);
        QFETCH(bool, found);
        QVERIFY(stage
                    .wfmag(QStringLiteral("insert into dbo.KONTRAHENT (ID_KONTRAHENTA, ID_FIRMY, NAZWA, NAZWA_PELNA, NIP, "
                                          "ODBIORCA, DOSTAWCA) values (130, 1, 'Ogrody Wisła', 'Ogrody Wisła s.c.', '%1', 1, 0)")
                               .arg(wfmagNip))
                    .isEmpty());
        // The picker is built directly here, outside the command, with the shop NIP under test.
        TfGetCustomer picker(nullptr, stage.dm()->MSConn(), QStringLiteral("1"), shopNip);
        QAbstractItemModelTester tester(picker.cxGrdCustomersDBTV->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        picker.show();
        // The match has to be picked from several rows, and the operator's pick below needs a
        // third row.
        QVERIFY(picker.Model()->rowCount() > 1);
        QTableView *grid = picker.cxGrdCustomersDBTV;
        // The grid getting the focus chooses nothing by itself.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        // FocusIn is sent straight to the grid. The check below shows that focus alone selects no
        // row when no NIP matched.
        QApplication::sendEvent(grid, &in);
        // -1 is what the picker reports when no contractor is chosen, and Select stays disabled
        // with it.
        QCOMPARE(picker.FocusedContractorId(), found ? 130 : -1);
        QCOMPARE(picker.cxBtnSelect->isEnabled(), found);
        if (found) {
            QVERIFY(grid->selectionModel()->isRowSelected(grid->currentIndex().row(), QModelIndex()));
            // With a row chosen, Return on the grid accepts the dialog.
            QTest::keyClick(grid, Qt::Key_Return);
            QCOMPARE(picker.result(), int(QDialog::Accepted));
            return;
        }
        QVERIFY(grid->selectionModel()->selectedRows().isEmpty());
        // Enter and "Wybierz" do nothing while nothing is chosen.
        QTest::keyClick(grid, Qt::Key_Return);
        QTest::mouseClick(picker.cxBtnSelect, Qt::LeftButton);
        QVERIFY(picker.isVisible());
        // The operator picks the third row: that one is chosen.
        const QModelIndex third = grid->model()->index(2, 1);
        // The click goes to the grid's viewport at the centre of the cell's visual rectangle, the
        // way an operator's click arrives.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
        const int picked = picker.FocusedContractorId();
        QVERIFY(picked > 0);
        QVERIFY(picker.cxBtnSelect->isEnabled());
        QTest::mouseClick(picker.cxBtnSelect, Qt::LeftButton);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        // Accepting keeps the row that was clicked as the chosen contractor.
        QCOMPARE(picker.FocusedContractorId(), picked);
    }

    void unlinkAnsweredNoKeepsTheLink()
    {
        QVERIFY(
            stage.shop(QStringLiteral("INSERT INTO ol_wfmag_guard_user_ext (guard_user_id, wfmag_id_kontrahenta) VALUES (21, 2)"))
                .isEmpty());
        focusCustomer(21);
        // Answering No must leave the link to contractor 2 as it is.
        MessageBoxWatcher no(QStringLiteral("No"));
        w->actCustomerUnLink()->trigger();
        QCOMPARE(no.captions.size(), 1);
        QCOMPARE(linkOf(21).toInt(), 2);
    }

    // A contractor deleted in WF-MAG: the customer's link goes when it is focused.
    void linkToADeletedContractorDisappears()
    {
        QVERIFY(stage
                    .wfmag(QStringLiteral("insert into dbo.KONTRAHENT (ID_KONTRAHENTA, ID_FIRMY, NAZWA, ODBIORCA, DOSTAWCA) "
                                          "values (110, 1, 'Do usunięcia', 1, 0)"))
                    .isEmpty());
        QVERIFY(stage
                    .shop(QStringLiteral(
                        "INSERT INTO ol_wfmag_guard_user_ext (guard_user_id, wfmag_id_kontrahenta) VALUES (22, 110)"))
                    .isEmpty());
        // Customer 22 is linked to contractor 110 first, and contractor 110 is then deleted on the
        // contractor side.
        focusCustomer(22);
        QCOMPARE(linkOf(22).toInt(), 110);
        QVERIFY(stage.wfmag(QStringLiteral("delete from dbo.KONTRAHENT where ID_KONTRAHENTA = 110")).isEmpty());
        // Focusing another customer and then 22 again reads 22's link anew. Only that read finds
        // contractor 110 gone and clears the link.
        focusCustomer(21);
        focusCustomer(22);
        QVERIFY(linkOf(22).isNull());
        // With the link gone, adding the customer as a new contractor is offered again.
        QVERIFY(w->actCustomerAddToWFMAG()->isEnabled());
    }

    // ------------------------------------------------ add to WF-MAG

    void addToWFMag_data()
    {
        // street is what the add dialog and the ULICA_LOKAL column must hold. nipl is the NIP as
        // stored in NIPL: 521-000-00-01 becomes 5210000001, DE123456789 stays as it is, and no NIP
        // stays empty.
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("nip");
        QTest::addColumn<QString>("nipl");
        QTest::newRow("full address") << qint64(21) << "Handel-Pol"
                                      << "Długa 12/3"
                                      << "PL"
                                      << "521-000-00-01"
                                      << "5210000001";
        QTest::newRow("no house number") << qint64(22) << "Sklep Bez Numeru"
                                         << "Krótka 3"
                                         << "PL"
                                         << ""
                                         << "";
        QTest::newRow("foreign country") << qint64(23) << "Gartenbau GmbH"
                                         << "Hauptstraße 7"
                                         << "DE"
                                         << "DE123456789"
                                         << "DE123456789";
    }
    void addToWFMag()
    {
        QFETCH(qint64, account);
        QFETCH(QString, name);
        QFETCH(QString, street);
        QFETCH(QString, country);
        QFETCH(QString, nip);
        QFETCH(QString, nipl);
        // This watcher gives no answer. Any box that appears is a failure, shown with its texts.
        MessageBoxWatcher boxes;
        focusCustomer(account);
        // The new contractor is expected at this maximum plus one.
        const int before = maxContractorId();
        QString presets, countryShown;
        bool recipientFixed = false;
        onModal<TfCustomerAdd>([&](TfCustomerAdd *d) {
            // The dialog's presets are joined with '|' so that one comparison covers them all and
            // a mismatch shows the whole set. The expected order is name, full name, NIP, street,
            // postal code, town, an empty email and the country symbol.
            presets = QStringList{d->cxTxtEdtNazwa->text(),       d->cxTxtEdtNazwaPelna->text(),
                                  d->cxTxtEdtNIP->text(),         d->cxTxtEdtUlica->text(),
                                  d->cxTxtEdtKodPocztowy->text(), d->cxTxtEdtMiejscowosc->text(),
                                  d->cxTxtEdtEmail->text(),       d->CountrySymbol()}
                          .join(QLatin1Char('|'));
            countryShown = d->cxLkpCmbKraj->currentText();
            // The recipient box must be both checked and disabled, so the operator cannot save the
            // new contractor as a non-recipient.
            recipientFixed = d->cxChkOdbiorca->isChecked() && !d->cxChkOdbiorca->isEnabled();
            // The email is typed in here to show that what the operator enters reaches
            // ADRES_EMAIL.
            d->cxTxtEdtEmail->setText(QStringLiteral("biuro@example.pl"));
            d->cxBtnSave->click();
        });
        w->actCustomerAddToWFMAG()->trigger();
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('/'))));
        // The town and postal code of each seeded account, as init() inserted them.
        const QString town = account == 21   ? QStringLiteral("Warszawa")
                             : account == 22 ? QStringLiteral("Kraków")
                                             : QStringLiteral("Berlin");
        const QString code = account == 21   ? QStringLiteral("00-950")
                             : account == 22 ? QStringLiteral("31-001")
                                             : QStringLiteral("10115");
        QCOMPARE(presets, QStringList({name, name, nip, street, code, town, QString(), country}).join(QLatin1Char('|')));
        // The country combo shows the name that belongs to the preset symbol.
        QCOMPARE(countryShown, country == QLatin1String("DE") ? QStringLiteral("Niemcy") : QStringLiteral("Polska"));
        QVERIFY(recipientFixed);

        // The next id, linked, and the row as WF-MAG holds it.
        const int id = before + 1;
        // The saved contractor takes the next id, and the customer is linked to it.
        QCOMPARE(maxContractorId(), id);
        QCOMPARE(linkOf(account).toInt(), id);
        const QSqlRecord r =
            wfRow(QStringLiteral("select * from dbo.KONTRAHENT where ID_KONTRAHENTA = :id"), {{QStringLiteral(":id"), id}});
        // Besides the presets, the row is saved in firm 1 as a recipient and not a supplier, with
        // group and classification 1.
        QCOMPARE(r.value(QStringLiteral("ID_FIRMY")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("NAZWA")).toString(), name);
        QCOMPARE(r.value(QStringLiteral("NAZWA_PELNA")).toString(), name);
        QCOMPARE(r.value(QStringLiteral("NIP")).toString(), nip);
        QCOMPARE(r.value(QStringLiteral("NIPL")).toString(), nipl);
        QCOMPARE(r.value(QStringLiteral("ULICA_LOKAL")).toString(), street);
        QCOMPARE(r.value(QStringLiteral("KOD_POCZTOWY")).toString(), code);
        QCOMPARE(r.value(QStringLiteral("MIEJSCOWOSC")).toString(), town);
        QCOMPARE(r.value(QStringLiteral("SYM_KRAJU")).toString(), country);
        QCOMPARE(r.value(QStringLiteral("ADRES_EMAIL")).toString(), QStringLiteral("biuro@example.pl"));
        QCOMPARE(r.value(QStringLiteral("ODBIORCA")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("DOSTAWCA")).toInt(), 0);
        QCOMPARE(r.value(QStringLiteral("ID_GRUPY")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("ID_KLASYFIKACJI")).toInt(), 1);
        // Nothing left open on the connection.
        QCOMPARE(wf(QStringLiteral("select @@TRANCOUNT")).toInt(), 0);
        // Linked now: the command is off, unlinking is on.
        QCOMPARE(w->SelectedCustomerId(), account);
        // The customer stays focused and is now linked, so adding is off and unlinking is on.
        QVERIFY(!w->actCustomerAddToWFMAG()->isEnabled());
        QVERIFY(w->actCustomerUnLink()->isEnabled());
    }

    void streetWithNumber_data()
    {
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("house");
        QTest::addColumn<QString>("flat");
        QTest::addColumn<QString>("expected");
        // The number is the house and flat joined by '/'. A lone flat or a lone house is used as
        // the number. With neither, only the street and a trailing space remain.
        QTest::newRow("house and flat") << "Długa"
                                        << "12"
                                        << "3"
                                        << "Długa 12/3";
        QTest::newRow("flat without house") << "Długa"
                                            << ""
                                            << "3"
                                            << "Długa 3";
        QTest::newRow("house only") << "Długa"
                                    << "12"
                                    << ""
                                    << "Długa 12";
        QTest::newRow("nothing but the street") << "Długa"
                                                << ""
                                                << ""
                                                << "Długa ";
    }
    void streetWithNumber()
    {
        QFETCH(QString, street);
        QFETCH(QString, house);
        QFETCH(QString, flat);
        QFETCH(QString, expected);
        QCOMPARE(TCustomerCommands::StreetWithNumber(street, house, flat), expected);
    }

    // A contractor with the same NIP (typed without dashes in WF-MAG): the
    // question, and with the same name too, the refusal.
    void existingTaxNumber()
    {
        // Contractor 120 has the customer's NIP digits but another name.
        QVERIFY(stage
                    .wfmag(QStringLiteral(
                        "insert into dbo.KONTRAHENT (ID_KONTRAHENTA, ID_FIRMY, NAZWA, NIP, NIPL, ODBIORCA, DOSTAWCA) "
                        "values (120, 1, 'Inna nazwa', '5210000001', '5210000001', 1, 0)"))
                    .isEmpty());
        focusCustomer(21);
        const int before = maxContractorId();
        QStringList seen;
        bool stayedOpen = false;
        onModal<TfCustomerAdd>([&](TfCustomerAdd *d) {
            {
                // Each save gets its own watcher in its own block, so the boxes of one save are
                // not mixed with the next.
                MessageBoxWatcher no(QStringLiteral("No"));
                d->cxBtnSave->click();
                seen << no.texts;
            }
            // After answering No, the dialog is still open, reports no new contractor (-1) and
            // nothing has been saved.
            stayedOpen = d->isVisible() && d->NewContractorId() == -1 && maxContractorId() == before;
            {
                MessageBoxWatcher ok;
                // With both the name and the NIP equal to contractor 120's, the save is refused
                // with a warning and nothing is saved.
                d->cxTxtEdtNazwa->setText(QStringLiteral("Inna nazwa"));
                d->cxBtnSave->click();
                // The caption and text are kept as one "caption:text" entry, so the refusal's
                // caption is checked along with its message.
                seen << ok.captions.value(0) + QLatin1Char(':') + ok.texts.value(0);
            }
            stayedOpen = stayedOpen && d->isVisible() && maxContractorId() == before;
            {
                MessageBoxWatcher yes(QStringLiteral("Yes"));
                // Restoring the original name brings back only the NIP question. Yes then saves
                // the contractor.
                d->cxTxtEdtNazwa->setText(QStringLiteral("Handel-Pol"));
                d->cxBtnSave->click();
                seen << yes.texts;
            }
        });
        w->actCustomerAddToWFMAG()->trigger();
        QCOMPARE(seen, QStringList({QStringLiteral("Kontrahent o takim NIPie już istnieje. Dodać mimo to?"),
                                    QStringLiteral("Uwaga:Kontrahent o takiej nazwie i NIPie już istnieje."),
                                    QStringLiteral("Kontrahent o takim NIPie już istnieje. Dodać mimo to?")}));
        QVERIFY(stayedOpen);
        // Only the last save wrote a contractor, and the customer is linked to it.
        QCOMPARE(maxContractorId(), before + 1);
        QCOMPARE(linkOf(21).toInt(), before + 1);
    }

    void profileThatCannotBeRead()
    {
        MessageBoxWatcher boxes;
        // The next GetUserProfile call fails with a SOAP fault carrying this message.
        stage.engine.shop->failNext(QStringLiteral("GetUserProfile"), 1, shopsandbox::FaultKind::SoapFault,
                                    QStringLiteral("Profil niedostępny"));
        focusCustomer(21);
        const int before = maxContractorId();
        bool opened = false;
        onModal<TfCustomerAdd>([&](TfCustomerAdd *d) {
            opened = true;
            d->cxBtnCancel->click();
        });
        w->actCustomerAddToWFMAG()->trigger();
        // The wait gives the 10 ms poll several chances to run, so a dialog shown late would still
        // be seen.
        QTest::qWait(50);
        // The profile is read before the dialog opens. A failed read shows the error box and never
        // opens the dialog, adds a contractor or writes a link.
        QVERIFY(!opened);
        QCOMPARE(boxes.captions, QStringList{QStringLiteral("Wystąpił błąd")});
        QVERIFY2(boxes.texts.value(0).contains(QStringLiteral("Profil niedostępny")), qPrintable(boxes.texts.value(0)));
        QCOMPARE(maxContractorId(), before);
        QCOMPARE(linkRows(21), 0);
    }

    // ------------------------------------------------ orders

    // The copy of an order with an unlinked product: the dialog lists it, a
    // cancelled dialog gives the copy up, linking it in the dialog lets the
    // copy through, once.
    void interactiveCopyWithAnUnlinkedProduct()
    {
        MessageBoxWatcher boxes;
        // Order 31 has one line for the linked product 11 and one for the unlinked product 12.
        focusOrder(31);
        QVERIFY(w->actOrderCopyToWFMag()->isEnabled());
        const int before = wfOrders();

        QStringList listed;
        // In the first round, the dialog's product names are collected and the dialog is
        // cancelled.
        onModal<TfUnattachedInvent>([&](TfUnattachedInvent *d) {
            for (int r = 0; r < d->cxGrdArtsDBTV->model()->rowCount(); ++r)
                listed << d->cxGrdArtsDBTV->model()->index(r, TMissingArtsTable::ColArtName).data().toString();
            d->cxBtnCancel->click();
        });
        // This message is placed beforehand. Finding it unchanged below proves the cancelled copy
        // reported nothing.
        w->ShowCommandResult(QStringLiteral("poprzedni komunikat"));
        w->actOrderCopyToWFMag()->trigger();
        QCOMPARE(listed, QStringList{QStringLiteral("Wiertarka B")});
        QCOMPARE(wfOrders(), before);
        // Given up: nothing is said to have been copied.
        QCOMPARE(w->CommandResultText(), QStringLiteral("poprzedni komunikat"));
        QCOMPARE(shop(QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = 31")).toInt(), 0);
        // The wait panel must be hidden again even though the copy was given up.
        QVERIFY(!w->WaitPanel()->isVisible());

        int dialogs = 0;
        bool onlyNameShown = false, linkEnabled = false;
        // In the second round, everything happens inside the dialog's callback. The nested pickers
        // come up above it, and the nested onModal polls find them.
        onModal<TfUnattachedInvent>([&](TfUnattachedInvent *d) {
            ++dialogs;
            QAbstractItemModelTester tester(d->cxGrdArtsDBTV->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            // Of the missing-articles table, only the article name column is shown. The id columns
            // are hidden.
            onlyNameShown = d->cxGrdArtsDBTV->isColumnHidden(TMissingArtsTable::ColSoteID)
                            && d->cxGrdArtsDBTV->isColumnHidden(TMissingArtsTable::ColSoteUserId)
                            && !d->cxGrdArtsDBTV->isColumnHidden(TMissingArtsTable::ColArtName);
            // The unlinked product 12 is focused on opening, so Link can be used at once.
            linkEnabled = d->cxBtnLink->isEnabled() && d->FocusedProductId() == 12;
            // A cancelled picker leaves the dialog open; then ART-0002 is chosen.
            onModal<TfGetInvent>([](TfGetInvent *picker) { picker->cxBtnCancel->click(); });
            d->cxBtnLink->click();
            // Cancelling the article picker leaves the missing-articles dialog open for another
            // attempt.
            QVERIFY(d->isVisible());
            onModal<TfGetInvent>([this](TfGetInvent *picker) {
                QCOMPARE(picker->windowTitle(), QStringLiteral("Wybierz artykuł do połączenia"));
                chooseArticle(picker, QStringLiteral("ART-0002"));
            });
            d->cxBtnLink->click();
        });
        w->actOrderCopyToWFMag()->trigger();
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('/'))));
        // After product 12 is linked, the copy goes ahead without showing the dialog again.
        QCOMPARE(dialogs, 1);
        QVERIFY(onlyNameShown);
        QVERIFY(linkEnabled);
        QCOMPARE(
            shop(QStringLiteral("select wfmag_indeks_katalogowy from ol_wfmag_product_ext where product_id = 12")).toString(),
            QStringLiteral("ART-0002"));
        // Exactly one order is written with both of its lines, and one link row records it for
        // order 31.
        QCOMPARE(wfOrders(), before + 1);
        const int wfOrder =
            shop(QStringLiteral("select wfmag_id_zamowienia from ol_wfmag_order_ext where order_id = 31")).toInt();
        QVERIFY(wfOrder > 0);
        QCOMPARE(shop(QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = 31")).toInt(), 1);
        QCOMPARE(wf(QStringLiteral("select count(*) from dbo.POZYCJA_ZAMOWIENIA where ID_ZAMOWIENIA = :z"),
                    {{QStringLiteral(":z"), wfOrder}})
                     .toInt(),
                 2);
        // The wait panel is hidden once the copy has finished.
        QVERIFY(!w->WaitPanel()->isVisible());
        // The status bar says which WF-MAG order it became.
        const QString wfNumber =
            wf(QStringLiteral("select NUMER from dbo.ZAMOWIENIE where ID_ZAMOWIENIA = :z"), {{QStringLiteral(":z"), wfOrder}})
                .toString()
                .trimmed();
        QVERIFY(!wfNumber.isEmpty());
        // The status text names the shop's order number and the number the copied order received.
        QCOMPARE(w->CommandResultText(),
                 QStringLiteral("Zamówienie SK/2026/31 przepisano do WF-Maga jako zamówienie %1.").arg(wfNumber));
        // The last-run label ends with the same text.
        QVERIFY(w->findChild<QLabel *>(QStringLiteral("lblLastRun"))->text().endsWith(w->CommandResultText()));

        // Copied: the order stays focused and the command is off; running it
        // anyway copies nothing.
        QCOMPARE(w->SelectedOrderId(), 31);
        // The focused order now carries JestWWFMagu = 1, which turns the copy command off.
        QCOMPARE(w->FocusedOrderValue(QStringLiteral("JestWWFMagu")).toInt(), 1);
        QVERIFY(!w->actOrderCopyToWFMag()->isEnabled());
        // A second trigger writes no further order.
        w->actOrderCopyToWFMag()->trigger();
        QCOMPARE(wfOrders(), before + 1);
    }

    // The background batch holds the copy flag: the operator's copy is refused
    // with the engine's message and nothing is written.
    void interactiveCopyWhileTheBatchRuns()
    {
        // Product 12 is linked first, so the only thing that can stop the copy is the busy flag.
        QVERIFY(stage
                    .shop(QStringLiteral(
                        "INSERT INTO ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) VALUES (12, 'ART-0002')"))
                    .isEmpty());
        MessageBoxWatcher boxes;
        focusOrder(31);
        const int before = wfOrders();
        // The flag is set as the background batch would hold it.
        stage.dm()->vtSoteOrderMissingArts()->SetBusy(true);
        bool dialog = false;
        onModal<TfUnattachedInvent>([&](TfUnattachedInvent *d) {
            dialog = true;
            d->cxBtnCancel->click();
        });
        w->actOrderCopyToWFMag()->trigger();
        // The command neither takes nor releases a flag it does not own. It is still set
        // afterwards and is cleared here by the test.
        QVERIFY(stage.dm()->vtSoteOrderMissingArts()->Busy()); // still the batch's
        stage.dm()->vtSoteOrderMissingArts()->SetBusy(false);
        QCOMPARE(boxes.captions, QStringList{QStringLiteral("Wystąpił błąd")});
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Inny proces przepisuje zamówienia.")});
        QVERIFY(!w->CommandResultText().contains(QStringLiteral("przepisano")));
        QVERIFY(!dialog);
        QCOMPARE(wfOrders(), before);
        QCOMPARE(shop(QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = 31")).toInt(), 0);
        // Nothing was copied, so the command stays enabled.
        QVERIFY(w->actOrderCopyToWFMag()->isEnabled());
        QVERIFY(!w->WaitPanel()->isVisible());
    }

    // The order list's lookups (currency, delivery, billing, status) may not
    // have been read yet, or their read failed: a value looked up in them is
    // empty, and painting the list never waits for rows that never come.
    void lookupOfAListWithoutRows_data()
    {
        // The three rows are a model that never got a query, a query that failed, and a query that
        // returned no rows.
        QTest::addColumn<QString>("sql");
        QTest::newRow("never read") << QString();
        QTest::newRow("read failed") << "SELECT id, name FROM st_no_such_table";
        QTest::newRow("no rows") << "SELECT id, name FROM st_order_delivery WHERE id < 0";
    }
    void lookupOfAListWithoutRows()
    {
        QFETCH(QString, sql);
        QSqlQueryModel list;
        if (!sql.isEmpty())
            list.setQuery(sql, stage.dm()->myConn());
        // TLookupList looks up rows of the list by the "id" column.
        TLookupList lookup(&list, QStringLiteral("id"));
        // In each case, looking up key 1 yields a null value instead of blocking or failing.
        QVERIFY(lookup.Value(1, QStringLiteral("name")).isNull());
    }

    // ------------------------------------------------ last: changes WF-MAG's contractor table

    // Two workstations adding at the same moment compute the same next id and
    // the later insert hits the key. The sandbox runs one transaction at a
    // time, so the race is staged with a key column whose max() is not the
    // highest number: '9' is the max of the texts '10' and '9', and 9 + 1 is
    // the taken 10. Nothing is written, the dialog says to try again and
    // stays open, and no transaction is left open.
    void keyTakenMeanwhile()
    {
        // The contractor table is recreated with a varchar key, which changes it for any later
        // test. QtTest runs slots in declaration order, so this test is declared last.
        const QString e = stage.wfmag(QStringLiteral(
            "drop table dbo.KONTRAHENT\r\n"
            "create table dbo.KONTRAHENT (ID_KONTRAHENTA varchar(10) not null, ID_FIRMY int not null, NAZWA varchar(50) not null,\r\n"
            "  NAZWA_PELNA varchar(200) null, NIP varchar(30) null, NIPL varchar(30) null, ULICA_LOKAL varchar(50) null,\r\n"
            "  KOD_POCZTOWY varchar(20) null, MIEJSCOWOSC varchar(50) null, SYM_KRAJU varchar(3) null,\r\n"
            "  ADRES_EMAIL varchar(100) null, ODBIORCA tinyint not null, DOSTAWCA tinyint not null, ID_GRUPY int null,\r\n"
            "  ID_KLASYFIKACJI int null, constraint PK_KONTRAHENT primary key (ID_KONTRAHENTA))\r\n"
            "insert into dbo.KONTRAHENT (ID_KONTRAHENTA, ID_FIRMY, NAZWA, ODBIORCA, DOSTAWCA) values ('9', 1, 'A', 1, 0), ('10', 1, 'B', 1, 0)"));
        QVERIFY2(e.isEmpty(), qPrintable(e));
        focusCustomer(21);
        QStringList captions, texts;
        bool stayedOpen = false;
        int newId = 0;
        // The dialog is saved once and then cancelled. Its state is read while it is still up.
        onModal<TfCustomerAdd>([&](TfCustomerAdd *d) {
            {
                MessageBoxWatcher boxes;
                d->cxBtnSave->click();
                captions = boxes.captions;
                texts = boxes.texts;
            }
            stayedOpen = d->isVisible();
            newId = d->NewContractorId();
            d->cxBtnCancel->click();
        });
        w->actCustomerAddToWFMAG()->trigger();
        QCOMPARE(captions, QStringList{QStringLiteral("Uwaga")});
        // The expected text is the dialog's own collision text with \r\n turned into \n, the form
        // in which the watcher records box texts.
        QCOMPARE(texts.value(0), TfCustomerAdd::KeyCollisionText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(stayedOpen);
        QCOMPARE(newId, -1);
        // Only the two seeded rows remain, no transaction is left open and no link is written.
        QCOMPARE(wf(QStringLiteral("select count(*) from dbo.KONTRAHENT")).toInt(), 2);
        QCOMPARE(wf(QStringLiteral("select @@TRANCOUNT")).toInt(), 0);
        QCOMPARE(linkRows(21), 0);
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order, with
// init() and cleanup() around each one.
QTEST_MAIN(TestCustomerCommands)
#include "tst_customercommands.moc"
