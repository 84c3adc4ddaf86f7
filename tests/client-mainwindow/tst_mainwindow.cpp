/*
 * Drives the client's main window over a shop seeded in initTestCase with fixed ids, and over a
 * second database reached through MSConn(). The slots check action texts, the rules that enable
 * actions, shared shortcuts, list filters and empty-list hints, keeping the focus on refresh, side
 * panels, storing the layout, starting background sync, menus, errors and sorting. Every slot
 * builds its own TfAppMain on the same stage, so windows come and go while the databases and the
 * layout file remain. Slots that change shop rows undo the change at their end, so later slots see
 * the seeded data again.
 */
#include "tests/client-mainwindow/MainWindowStage.h"
#include "tests/support/MessageBoxWatcher.h"

#include "app/client/mainwindow/TCategoryTreeView.h"
#include "app/client/mainwindow/TEmptyListHint.h"
#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/TRecordPanelModel.h"
#include "app/client/mainwindow/TSqlListModel.h"
#include "app/client/mainwindow/TSqlTreeModel.h"
#include "app/client/mainwindow/TTrayIcon.h"
#include "app/client/mainwindow/TWaitPanel.h"
#include "core/engine/TDM.h"
#include "core/settings/TAppConfig.h"
#include "ui/common/TOBJIni.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QHeaderView>
#include <QToolBar>
#include <QWidgetAction>
#include <QSplitter>
#include <QTimer>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

// The grid and the list model of a page (0 products, 1 customers, 2 orders).
QTableView *pageGrid(TfAppMain &w, int page)
{
    // Any page number other than 0 or 1 gives the orders grid, so callers pass only 0, 1 or 2.
    return page == 0   ? w.ProductsPage()->cxGrdInventsDBTV()
           : page == 1 ? w.CustomersPage()->cxGrdCustomersDBTV()
                       : w.OrdersPage()->cxGrdOrdersDBTV();
}
// Uses the same page numbers as pageGrid, so a grid and its model always belong to the same page.
TSqlListModel *pageModel(TfAppMain &w, int page)
{
    return page == 0   ? w.ProductsPage()->MyQryInventList()
           : page == 1 ? w.CustomersPage()->MyQryCustList()
                       : w.OrdersPage()->MyQryOrder();
}

// The shop of these tests (ids fixed):
//   categories 1 "AGD" > 2 "Czajniki"; 3 "Meble"
//   products 11 (Czajniki, linked to ART-0001), 12 (Czajniki, not linked),
//            13 (Meble), 14 and 15 (no category)
//   customers 21 (linked to WF-MAG contractor m_contractor), 22 (not linked),
//             23 (no billing data: never listed)
//   orders 31 (copied to WF-MAG order m_wfOrder), 32 (not copied)
class TestMainWindow : public QObject
{
    Q_OBJECT

    MainWindowStage stage;
    // The lowest contractor id in dbo.KONTRAHENT, read in initTestCase because the second database
    // does not have fixed ids; customer 21 is linked to it.
    int m_contractor = 0;
    // The lowest id among ZAMOWIENIE rows with TYP = 1; order 31 is linked to it.
    int m_wfOrder = 0;

    // Sorted, so comparisons do not depend on the order in which the window lists its actions.
    static QStringList enabledActions(const TfAppMain &w)
    {
        QStringList names;
        for (QAction *a : w.Actions())
            if (a->isEnabled())
                names << a->objectName();
        names.sort();
        return names;
    }

    // Focuses the tree node of a category id.
    static void focusCategory(TfAppMain &w, qint64 id)
    {
        // IndexOfKey answers in the source tree model, but the tree view shows the sorter, so the
        // index is mapped before it is made current. Id -1 picks the "<Bez kategorii>" node. A
        // failed QVERIFY returns only from this helper, so the caller goes on.
        const QModelIndex s = w.ProductsPage()->MyQryCategoryTree()->IndexOfKey(id);
        QVERIFY(s.isValid());
        w.ProductsPage()->cxDBTreeLstSOTECategory()->setCurrentIndex(w.ProductsPage()->CategoryTreeSorter()->mapFromSource(s));
    }

    static void focusRow(QTableView *grid, TSqlListModel *model, qint64 id)
    {
        // RowOfId gives -1 for an id that is not listed, which fails here with the id in the
        // message.
        const int row = model->RowOfId(id);
        QVERIFY2(row >= 0, qPrintable(QStringLiteral("row %1 not listed").arg(id)));
        // ClearAndSelect together with Rows leaves exactly this row selected and current, which is
        // what the window reads as the focused record.
        grid->selectionModel()->setCurrentIndex(model->index(row, 1),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Fetches every pending batch first, since rowCount counts only the rows fetched so far;
    // sorting makes the result independent of the list's order.
    static QList<qint64> listedIds(TSqlListModel *model)
    {
        while (model->canFetchMore())
            model->fetchMore();
        QList<qint64> ids;
        for (int r = 0; r < model->rowCount(); ++r)
            ids << model->Id(r);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

private slots:
    // Reads the second database's ids first, because the seed SQL needs them for the link rows.
    void initTestCase()
    {
        QString error;
        QVERIFY2(stage.start(&error), qPrintable(error));
        QSqlQuery q(stage.dm()->MSConn());
        // min over an empty table gives NULL, which toInt turns into 0, and the check below then
        // fails.
        QVERIFY(q.exec(QStringLiteral("select min(ID_KONTRAHENTA) from dbo.KONTRAHENT")) && q.next());
        m_contractor = q.value(0).toInt();
        QVERIFY(m_contractor > 0);
        // finish releases the open result before the same query object runs the next statement.
        q.finish();
        QVERIFY(q.exec(QStringLiteral("select min(ID_ZAMOWIENIA) from dbo.ZAMOWIENIE where TYP = 1")) && q.next());
        m_wfOrder = q.value(0).toInt();
        q.finish();
        QVERIFY(m_wfOrder > 0);

        // Seeds the layout described above the class in one batch; %1 becomes the contractor id
        // and %2 the order id. Customer 23 gets no st_user_data row, which is why it is never
        // listed, and product 12 is inactive with stock 0.
        const QString sql =
            QStringLiteral(
                "INSERT INTO st_category (id, parent_id, opt_name) VALUES (1, NULL, 'AGD'), (2, 1, 'Czajniki'), (3, NULL, 'meble');\n"
                "INSERT INTO st_product (id, code, opt_name, price, stock, active, availability_id) VALUES\n"
                "  (11, 'ART-0001', 'Czajnik elektryczny', 99.99, 5, 1, 3), (12, 'SKL-0001', 'Czajnik szklany', 1234.5, 0, 0, 1),\n"
                "  (13, 'SKL-0002', 'Komoda', 450, 2, 1, 2), (14, 'SKL-0003', 'Lampa', 80, 1, 1, 2), (15, 'SKL-0004', 'Koc', 40, 7, 1, 3);\n"
                "INSERT INTO st_product_has_category (product_id, category_id) VALUES (11, 2), (12, 2), (13, 3);\n"
                "INSERT INTO ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) VALUES (11, 'ART-0001');\n"
                "INSERT INTO sf_guard_user (id, username, is_active, is_confirm) VALUES (21, 'anna@example.pl', 1, 1),\n"
                "  (22, 'piotr@example.pl', 1, 0), (23, 'bez.danych@example.pl', 1, 1);\n"
                "INSERT INTO st_user_data (sf_guard_user_id, is_default, is_billing, name, surname, company, vat_number) VALUES\n"
                "  (21, 1, 1, 'Anna', 'Nowak', 'Handel-Pol', '5210000001'), (22, 1, 1, 'Piotr', 'Kowalski', NULL, NULL);\n"
                "INSERT INTO ol_wfmag_guard_user_ext (guard_user_id, wfmag_id_kontrahenta) VALUES (21, %1);\n"
                "INSERT INTO st_order (id, number, sf_guard_user_id, order_currency_id, order_status_id, opt_total_amount, is_confirmed)\n"
                "  VALUES (31, '00001/2026', 21, 1, 1, 123.45, 1), (32, '00002/2026', 22, 2, 2, 10, 0);\n"
                "INSERT INTO ol_wfmag_order_ext (order_id, wfmag_id_zamowienia) VALUES (31, %2);\n")
                .arg(m_contractor)
                .arg(m_wfOrder);
        const QString e = stage.shop(sql);
        QVERIFY2(e.isEmpty(), qPrintable(e));
    }

    // Captions, hints and shortcuts as the operator sees them.
    void actionTexts_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("shortcut");
        // The literals hold Polish letters, so captions and hints are read as UTF-8; shortcuts are
        // plain ASCII.
        const auto row = [](const char *name, const char *caption, const char *hint, const char *shortcut) {
            QTest::newRow(name) << QString::fromUtf8(caption) << QString::fromUtf8(hint) << QString::fromLatin1(shortcut);
        };
        row("actAppClose", "Zakończ", "", "");
        row("actAppAbout", "O programie...", "O programie...", "");
        row("actAppIsNewerVer", "Czy jest nowsza wersja?", "Czy jest nowsza wersja?", "");
        row("actAppShowMain", "Pokaż okno", "", "");
        row("actAppBackgroundSynchronize", "Synchronizuj w tle", "Włącz synchronizację w tle.", "");
        row("actProductsSynchronize", "Synchronizuj", "Uaktualnij dane w sklepie SOTe.", "");
        row("actProductsCategoryAdd", "Dodaj kategorię", "Dodaj kategorię", "");
        row("actProductsCategoryAddSub", "Dodaj podkategorię", "", "");
        row("actProductsCategoryEdit", "Edytuj kategorię", "Edytuj kategorię", "");
        row("actProductsCategoryDelete", "Usuń kategorię", "Usuń kategorię", "");
        row("actProductsCategoryShowOnWWW", "Pokaż panel WWW", "Pokaż panel WWW", "");
        row("actProductsCategoryRefresh", "Odśwież", "Odśwież", "Ctrl+F5");
        row("actProductsLinkToWFMAG", "Połącz", "Połącz z produktem w WF-MAGu", "Ctrl+P");
        row("actProductsUnlinkWFMAG", "Rozłącz", "Usuń połączenie z produktem w WF-MAGu", "Ctrl+R");
        row("actProductsAdd", "Dodaj", "Dodaj produkt z WF-MAGA do sklepu WWW", "Ins");
        row("actProductsDelete", "Usuń", "Usuń produkt ze sklepu WWW", "Del");
        row("actProductsRefresh", "Odśwież", "Odśwież", "F5");
        row("actProductShowOnWWWPanel", "Pokaż panel WWW", "Pokaż produkt w panelu WWW", "Ctrl+W");
        row("actCustomerLink", "Połącz", "Połącz z kontrahentem w WF-MAGu", "Ctrl+P");
        // actCustomerUnLink shares Ctrl+P with actCustomerLink; sharedShortcuts checks which of
        // the two a key press runs.
        row("actCustomerUnLink", "Rozłącz", "Usuń połączenie z kontrahentem w WF-MAGu", "Ctrl+P");
        row("actCustomerAddToWFMAG", "Dodaj do WF-MAGa", "Dodaj kontrahenta do WF-MAGa", "Ins");
        row("actCustomerShowOnWWW", "Pokaż na WWW", "Edytuj dane kontrahenta w sklepie WWW", "Ctrl+W");
        row("actCustomerRefresh", "Odśwież", "Odśwież", "F5");
        row("actOrderCopyToWFMag", "Przepisz do WF-Maga", "Przepisz do WF-Maga", "Ins");
        row("actOrderShowOnWWW", "Pokaż w sklepie", "Pokaż w sklepie", "Ctrl+W");
        row("actOrderRefresh", "Odśwież", "Odśwież", "F5");
    }
    void actionTexts()
    {
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QString, shortcut);
        TfAppMain w(stage.dm());
        QAction *a = w.ActionByName(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->statusTip(), hint);
        // PortableText gives fixed names such as "Ctrl+F5" or "Ins", whatever the platform's own
        // spelling.
        QCOMPARE(a->shortcut().toString(QKeySequence::PortableText), shortcut);
        // 26 is the number of rows above, so every action of the window has its texts checked.
        QCOMPARE(w.Actions().size(), 26);
    }

    // The tree: "<Bez kategorii>" first, categories nested by parent, the
    // products of the focused node.
    void categoryTree()
    {
        TfAppMain w(stage.dm());
        // Testers on the source tree, the sorter over it and the product list watch every refresh
        // that focusing a node causes.
        QAbstractItemModelTester tester(w.ProductsPage()->MyQryCategoryTree(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester sorterTester(w.ProductsPage()->CategoryTreeSorter(),
                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester productsTester(w.ProductsPage()->MyQryInventList(),
                                                QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QAbstractItemModel *tree = w.ProductsPage()->CategoryTreeSorter();
        // Three roots: the no-category node and the two top-level categories; "Czajniki" sits
        // under "AGD" as the only child.
        QCOMPARE(tree->rowCount(), 3);
        QCOMPARE(tree->index(0, 0).data().toString(), QStringLiteral("<Bez kategorii>"));
        QCOMPARE(tree->index(1, 0).data().toString(), QStringLiteral("AGD"));
        QCOMPARE(tree->index(2, 0).data().toString(), QStringLiteral("meble")); // case ignored
        QCOMPARE(tree->rowCount(tree->index(1, 0)), 1);
        QCOMPARE(tree->index(0, 0, tree->index(1, 0)).data().toString(), QStringLiteral("Czajniki"));

        // First node focused at start: the products in no category.
        QCOMPARE(w.SelectedCategoryId(), -1);
        QCOMPARE(listedIds(w.ProductsPage()->MyQryInventList()), (QList<qint64>{14, 15}));
        // The no-category node cannot be edited, and no product can be added to it.
        QVERIFY(!w.actProductsCategoryEdit()->isEnabled());
        QVERIFY(!w.actProductsAdd()->isEnabled());

        focusCategory(w, 2);
        QCOMPARE(w.SelectedCategoryId(), 2);
        QCOMPARE(w.SelectedCategoryParentId(), 1);
        // The parent node of "Czajniki" is "AGD", id 1.
        QCOMPARE(w.ParentNodeCategoryId(), 1);
        QCOMPARE(listedIds(w.ProductsPage()->MyQryInventList()), (QList<qint64>{11, 12}));
        QCOMPARE(w.FocusedCategoryValue(QStringLiteral("cat_name")).toString(), QStringLiteral("Czajniki"));

        // A category without products of its own lists nothing.
        focusCategory(w, 1);
        // A top-level category has no parent node, which is reported as -1.
        QCOMPARE(w.ParentNodeCategoryId(), -1);
        // Products of a subcategory are not listed under its parent: category 1 holds only
        // category 2, so its list is empty.
        QCOMPARE(listedIds(w.ProductsPage()->MyQryInventList()), QList<qint64>());
    }

    // Which actions a page, its focus and selection and the link state allow.
    void enabledRules_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("category");
        // Ids, not row numbers, because row positions change with sorting and filters.
        QTest::addColumn<QList<qint64>>("selected"); // rows of the page's grid; the last is focused
        QTest::addColumn<bool>("firstFilter");
        QTest::addColumn<bool>("secondFilter");
        QTest::addColumn<QStringList>("extra"); // enabled beside the ones always enabled
        const QStringList cat{"actProductsCategoryAdd", "actProductsCategoryRefresh"};
        const QStringList realCat = cat
                                    + QStringList{"actProductsCategoryAddSub", "actProductsCategoryDelete",
                                                  "actProductsCategoryEdit", "actProductsCategoryShowOnWWW", "actProductsAdd"};
        const QStringList one{"actProductsDelete", "actProductShowOnWWWPanel"};
        QTest::newRow("products, no category, unlinked product")
            << 0 << qint64(-1) << QList<qint64>{14} << true << true << cat + one + QStringList{"actProductsLinkToWFMAG"};
        QTest::newRow("products, linked product")
            << 0 << qint64(2) << QList<qint64>{11} << true << true << realCat + one + QStringList{"actProductsUnlinkWFMAG"};
        QTest::newRow("products, unlinked product")
            << 0 << qint64(2) << QList<qint64>{12} << true << true << realCat + one + QStringList{"actProductsLinkToWFMAG"};
        QTest::newRow("products, two selected")
            << 0 << qint64(2) << QList<qint64>{11, 12} << true << true << realCat + QStringList{"actProductsDelete"};
        QTest::newRow("products, empty category") << 0 << qint64(1) << QList<qint64>{} << true << true << realCat;
        QTest::newRow("customers, linked") << 1 << qint64(-1) << QList<qint64>{21} << true << true
                                           << QStringList{"actCustomerUnLink", "actCustomerShowOnWWW", "actCustomerRefresh"};
        QTest::newRow("customers, unlinked")
            << 1 << qint64(-1) << QList<qint64>{22} << true << true
            << QStringList{"actCustomerLink", "actCustomerAddToWFMAG", "actCustomerShowOnWWW", "actCustomerRefresh"};
        QTest::newRow("customers, category focused on the products page")
            << 1 << qint64(2) << QList<qint64>{21} << true << true
            << QStringList{"actCustomerUnLink", "actCustomerShowOnWWW", "actCustomerRefresh", "actProductsAdd"};
        // Both filters off: the list is empty, so only refresh is left.
        QTest::newRow("customers, both filters off")
            << 1 << qint64(-1) << QList<qint64>{} << false << false << QStringList{"actCustomerRefresh"};
        QTest::newRow("orders, copied") << 2 << qint64(-1) << QList<qint64>{31} << true << true
                                        << QStringList{"actOrderShowOnWWW", "actOrderRefresh"};
        QTest::newRow("orders, not copied") << 2 << qint64(-1) << QList<qint64>{32} << true << true
                                            << QStringList{"actOrderCopyToWFMag", "actOrderShowOnWWW", "actOrderRefresh"};
        QTest::newRow("orders, both filters off")
            << 2 << qint64(-1) << QList<qint64>{} << false << false << QStringList{"actOrderRefresh"};
    }
    void enabledRules()
    {
        QFETCH(int, page);
        QFETCH(qint64, category);
        QFETCH(QList<qint64>, selected);
        QFETCH(bool, firstFilter);
        QFETCH(bool, secondFilter);
        QFETCH(QStringList, extra);
        TfAppMain w(stage.dm());
        w.show();
        // The category is focused before the page switch, since the product list and
        // actProductsAdd depend on it whatever page is shown.
        focusCategory(w, category);
        w.SetCurrentPage(TfAppMain::Page(page));
        QTableView *grid = pageGrid(w, page);
        TSqlListModel *model = pageModel(w, page);
        // Filters are set before the selection, because changing them reloads the list and moves
        // the focus.
        if (page == 1) {
            w.CustomersPage()->chkCustomersLinked()->setChecked(firstFilter);
            w.CustomersPage()->chkCustomersUnlinked()->setChecked(secondFilter);
        } else if (page == 2) {
            w.OrdersPage()->chkOrdersCopied()->setChecked(firstFilter);
            w.OrdersPage()->chkOrdersNotCopied()->setChecked(secondFilter);
        }
        grid->selectionModel()->clear();
        // Select adds each row to the selection and makes it current, so the last id in the row's
        // list ends up focused.
        for (qint64 id : selected) {
            const int row = model->RowOfId(id);
            QVERIFY(row >= 0);
            grid->selectionModel()->setCurrentIndex(model->index(row, 1),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // With both boxes unticked the list must be empty, so every such row lists no ids to
        // select.
        if (!firstFilter && !secondFilter)
            QCOMPARE(model->rowCount(), 0);
        w.UpdateActions();
        // The six actions enabled in every case; removeDuplicates keeps the comparison exact if a
        // row's extra ever names one of them again.
        QStringList expected = extra + QStringList{"actAppAbout",      "actAppBackgroundSynchronize", "actAppClose",
                                                   "actAppIsNewerVer", "actProductsRefresh",          "actProductsSynchronize"};
        expected.sort();
        expected.removeDuplicates();
        QCOMPARE(enabledActions(w), expected);
    }

    // A key several actions share runs the one of the page on screen whose
    // rule holds, and nothing when that one is disabled.
    void sharedShortcuts_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("runs");
        QTest::newRow("Ins, products") << 0 << qint64(12) << QKeySequence(Qt::Key_Insert) << "actProductsAdd";
        QTest::newRow("Ins, unlinked customer") << 1 << qint64(22) << QKeySequence(Qt::Key_Insert) << "actCustomerAddToWFMAG";
        QTest::newRow("Ins, linked customer") << 1 << qint64(21) << QKeySequence(Qt::Key_Insert) << "";
        QTest::newRow("Ins, order not copied") << 2 << qint64(32) << QKeySequence(Qt::Key_Insert) << "actOrderCopyToWFMag";
        QTest::newRow("Ins, copied order") << 2 << qint64(31) << QKeySequence(Qt::Key_Insert) << "";
        QTest::newRow("Ctrl+P, linked customer") << 1 << qint64(21) << QKeySequence(Qt::CTRL | Qt::Key_P) << "actCustomerUnLink";
        QTest::newRow("Ctrl+P, unlinked customer") << 1 << qint64(22) << QKeySequence(Qt::CTRL | Qt::Key_P) << "actCustomerLink";
        QTest::newRow("Ctrl+P, unlinked product")
            << 0 << qint64(12) << QKeySequence(Qt::CTRL | Qt::Key_P) << "actProductsLinkToWFMAG";
        QTest::newRow("Ctrl+P, linked product") << 0 << qint64(11) << QKeySequence(Qt::CTRL | Qt::Key_P) << "";
        // Ctrl+R belongs only to actProductsUnlinkWFMAG, so on the orders page it runs nothing.
        QTest::newRow("Ctrl+R, orders") << 2 << qint64(32) << QKeySequence(Qt::CTRL | Qt::Key_R) << "";
        QTest::newRow("Ctrl+W, products") << 0 << qint64(11) << QKeySequence(Qt::CTRL | Qt::Key_W) << "actProductShowOnWWWPanel";
        QTest::newRow("Ctrl+W, customers") << 1 << qint64(21) << QKeySequence(Qt::CTRL | Qt::Key_W) << "actCustomerShowOnWWW";
        QTest::newRow("Ctrl+W, orders") << 2 << qint64(31) << QKeySequence(Qt::CTRL | Qt::Key_W) << "actOrderShowOnWWW";
        QTest::newRow("F5, customers") << 1 << qint64(21) << QKeySequence(Qt::Key_F5) << "actCustomerRefresh";
        QTest::newRow("F5, orders") << 2 << qint64(31) << QKeySequence(Qt::Key_F5) << "actOrderRefresh";
        QTest::newRow("F5, products") << 0 << qint64(11) << QKeySequence(Qt::Key_F5) << "actProductsRefresh";
        // Del belongs only to actProductsDelete, so on the customers page nothing runs.
        QTest::newRow("Del, customers") << 1 << qint64(21) << QKeySequence(Qt::Key_Delete) << "";
        QTest::newRow("Del, products") << 0 << qint64(11) << QKeySequence(Qt::Key_Delete) << "actProductsDelete";
    }
    void sharedShortcuts()
    {
        QFETCH(int, page);
        QFETCH(qint64, row);
        QFETCH(QKeySequence, key);
        QFETCH(QString, runs);
        TfAppMain w(stage.dm());
        QStringList ran;
        // What each action runs is replaced with recording its name, so a key press runs no real
        // operation and must leave exactly one name or none.
        for (QAction *a : w.Actions())
            w.SetExecute(a, [&ran, a] { ran << a->objectName(); });
        w.show();
        // Shortcuts fire only in the active window, so the test waits until it is active before
        // pressing keys.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Category 2 is focused for every row, so products 11 and 12 are listed on the products
        // page.
        focusCategory(w, 2);
        w.SetCurrentPage(TfAppMain::Page(page));
        QTableView *grid = pageGrid(w, page);
        TSqlListModel *model = pageModel(w, page);
        // Linked customers and orders not yet copied are listed by default; ticking the other box
        // adds 22 to 21 and 31 to 32, so every id used in the rows is listed.
        if (page == 1)
            w.CustomersPage()->chkCustomersUnlinked()->setChecked(true);
        if (page == 2)
            w.OrdersPage()->chkOrdersCopied()->setChecked(true);
        focusRow(grid, model, row);
        // The grid gets the keyboard focus, as it would under the operator's hand.
        grid->setFocus();
        QTest::keySequence(&w, key);
        QCOMPARE(ran, runs.isEmpty() ? QStringList() : QStringList{runs});
    }

    // Refreshing keeps the focused row; when it is gone, the first row.
    void refreshKeepsFocus()
    {
        TfAppMain w(stage.dm());
        QAbstractItemModelTester tester(w.ProductsPage()->MyQryInventList(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        focusCategory(w, 2);
        focusRow(w.ProductsPage()->cxGrdInventsDBTV(), w.ProductsPage()->MyQryInventList(), 12);
        // A refresh that finds the focused product again keeps it focused; a refresh of the tree
        // keeps both the category and the product.
        w.RefreshProducts(w.SelectedCategoryId(), -1, false);
        QCOMPARE(w.SelectedProductId(), 12);
        w.RefreshCategoryTree(-1, false);
        QCOMPARE(w.SelectedCategoryId(), 2);
        QCOMPARE(w.SelectedProductId(), 12);

        // Takes product 12 out of category 2, so the next refresh cannot find it and the focus
        // falls to the first row, here 11, the only one left.
        QCOMPARE(stage.shop(QStringLiteral("DELETE FROM st_product_has_category WHERE product_id = 12")), QString());
        w.actProductsRefresh()->trigger();
        QCOMPARE(w.SelectedProductId(), 11);
        // Puts product 12 back into category 2 for the slots that follow.
        QCOMPARE(stage.shop(QStringLiteral("INSERT INTO st_product_has_category (product_id, category_id) VALUES (12, 2)")),
                 QString());

        // Customers: the same through their filter.
        w.SetCurrentPage(TfAppMain::PageCustomers);
        w.CustomersPage()->chkCustomersUnlinked()->setChecked(true);
        focusRow(w.CustomersPage()->cxGrdCustomersDBTV(), w.CustomersPage()->MyQryCustList(), 22);
        w.actCustomerRefresh()->trigger();
        QCOMPARE(w.SelectedCustomerId(), 22);
        // 22 is unlinked, so unticking the unlinked box drops it and the focus moves to 21, the
        // only customer still listed.
        w.CustomersPage()->chkCustomersUnlinked()->setChecked(false); // 22 leaves the list
        QCOMPARE(w.SelectedCustomerId(), 21);
    }

    // Link filters: each box alone, both, none (empty grid).
    void linkFilters_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<QList<qint64>>("customers");
        QTest::addColumn<QList<qint64>>("orders");
        // The ids each pair of boxes must list: customers 21 linked and 22 not; orders 31 copied
        // and 32 not.
        QTest::newRow("both") << true << true << QList<qint64>{21, 22} << QList<qint64>{31, 32};
        QTest::newRow("first only") << true << false << QList<qint64>{21} << QList<qint64>{31};
        QTest::newRow("second only") << false << true << QList<qint64>{22} << QList<qint64>{32};
        QTest::newRow("none") << false << false << QList<qint64>{} << QList<qint64>{};
    }
    void linkFilters()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(QList<qint64>, customers);
        QFETCH(QList<qint64>, orders);
        TfAppMain w(stage.dm());
        QAbstractItemModelTester custTester(w.CustomersPage()->MyQryCustList(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester orderTester(w.OrdersPage()->MyQryOrder(),
                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Lists of the other pages are read on their first visit only.
        QVERIFY(!w.CustomersPage()->MyQryCustList()->IsOpen());
        QVERIFY(!w.OrdersPage()->MyQryOrder()->IsOpen());
        // Initial states: linked customers, orders not copied.
        QVERIFY(w.CustomersPage()->chkCustomersLinked()->isChecked() && !w.CustomersPage()->chkCustomersUnlinked()->isChecked());
        QVERIFY(!w.OrdersPage()->chkOrdersCopied()->isChecked() && w.OrdersPage()->chkOrdersNotCopied()->isChecked());
        w.SetCurrentPage(TfAppMain::PageCustomers);
        QCOMPARE(listedIds(w.CustomersPage()->MyQryCustList()), QList<qint64>{21});
        // Every row starts from both boxes ticked and then applies its own states in order, so
        // "none" ends with both unticked.
        w.CustomersPage()->chkCustomersUnlinked()->setChecked(true);
        w.CustomersPage()->chkCustomersLinked()->setChecked(first);
        w.CustomersPage()->chkCustomersUnlinked()->setChecked(second);
        QCOMPARE(listedIds(w.CustomersPage()->MyQryCustList()), customers);
        // With no box ticked no query runs, and the list stays closed rather than empty.
        QCOMPARE(w.CustomersPage()->MyQryCustList()->IsOpen(), first || second);
        w.SetCurrentPage(TfAppMain::PageOrders);
        QCOMPARE(listedIds(w.OrdersPage()->MyQryOrder()), QList<qint64>{32});
        // Orders follow the same pattern as customers: both boxes ticked first, then the row's
        // states.
        w.OrdersPage()->chkOrdersCopied()->setChecked(true);
        w.OrdersPage()->chkOrdersCopied()->setChecked(first);
        w.OrdersPage()->chkOrdersNotCopied()->setChecked(second);
        QCOMPARE(listedIds(w.OrdersPage()->MyQryOrder()), orders);
    }

    // An empty customer grid says what its filters hide; a grid with rows
    // shows no hint, and the hint never stands in the grid's model.
    void emptyCustomerListSaysWhatTheFiltersHide_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<bool>("nothingLinked");
        QTest::addColumn<QString>("hint"); // its beginning; empty: none shown
        QTest::newRow("first run, nothing linked yet") << true << false << true << "Brak kontrahentów połączonych z WF-Magiem.";
        QTest::newRow("no filter ticked") << false << false << false << "Żaden filtr nie jest zaznaczony";
        QTest::newRow("linked ones listed") << true << false << false << "";
        QTest::newRow("everyone listed") << true << true << true << "";
    }
    void emptyCustomerListSaysWhatTheFiltersHide()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(bool, nothingLinked);
        QFETCH(QString, hint);
        // Sets every contractor link to NULL; the link is restored at the end, after the window is
        // gone.
        if (nothingLinked)
            QCOMPARE(stage.shop(QStringLiteral("UPDATE ol_wfmag_guard_user_ext SET wfmag_id_kontrahenta = NULL")), QString());
        {
            TfAppMain w(stage.dm());
            QAbstractItemModelTester tester(w.CustomersPage()->MyQryCustList(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
            w.show();
            w.SetCurrentPage(TfAppMain::PageCustomers);
            // The unlinked box is set first and the linked box last, so in the "no filter ticked"
            // row the last change leaves both off.
            w.CustomersPage()->chkCustomersUnlinked()->setChecked(second);
            w.CustomersPage()->chkCustomersLinked()->setChecked(first);
            TEmptyListHint *label = w.CustomersPage()->EmptyHint();
            // The hint is a child of the grid's viewport and lies over it; it never becomes a row
            // of the model.
            QCOMPARE(label->parentWidget(), w.CustomersPage()->cxGrdCustomersDBTV()->viewport());
            QCOMPARE(label->Showing(), !hint.isEmpty());
            QCOMPARE(label->isVisible(), !hint.isEmpty());
            if (!hint.isEmpty()) {
                QVERIFY2(label->text().startsWith(hint), qPrintable(label->text()));
                QCOMPARE(w.CustomersPage()->MyQryCustList()->rowCount(), 0);
                // The hint covers the whole viewport.
                QCOMPARE(label->geometry(), w.CustomersPage()->cxGrdCustomersDBTV()->viewport()->rect());
                // Ticking the other box lists the hidden ones and the hint goes.
                w.CustomersPage()->chkCustomersUnlinked()->setChecked(true);
                QVERIFY(w.CustomersPage()->MyQryCustList()->rowCount() > 0);
                QVERIFY(!label->isVisible());
            }
        }
        // Restores the link of customer 21 to m_contractor, so later slots see the seeded state.
        if (nothingLinked)
            QCOMPARE(stage.shop(QStringLiteral("UPDATE ol_wfmag_guard_user_ext SET wfmag_id_kontrahenta = %1").arg(m_contractor)),
                     QString());
    }

    // A customer whose contractor is gone from WF-MAG loses the link when
    // focused; a linked one shows its contractor.
    void linkedContractorPanel()
    {
        // Links customer 22 to an id 100000 above the lowest contractor; the test relies on that
        // id being absent from the second database.
        QCOMPARE(stage.shop(QStringLiteral("INSERT INTO ol_wfmag_guard_user_ext (guard_user_id, wfmag_id_kontrahenta) "
                                           "VALUES (22, %1)")
                                .arg(m_contractor + 100000)),
                 QString());
        TfAppMain w(stage.dm());
        QAbstractItemModelTester tester(w.CustomersPage()->msQryLnkCustomer(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        w.SetCurrentPage(TfAppMain::PageCustomers);
        w.CustomersPage()->chkCustomersUnlinked()->setChecked(true);
        // Focusing customer 21 fills the side panel with its contractor's record.
        focusRow(w.CustomersPage()->cxGrdCustomersDBTV(), w.CustomersPage()->MyQryCustList(), 21);
        QVERIFY(w.CustomersPage()->msQryLnkCustomer()->HasRecord());
        QCOMPARE(w.CustomersPage()->msQryLnkCustomer()->Record().value(QStringLiteral("ID_KONTRAHENTA")).toInt(), m_contractor);
        QVERIFY(!w.CustomersPage()->msQryLnkCustomer()->index(0, 1).data().toString().isEmpty()); // "Nazwa"

        // Focusing 22 finds no contractor behind its link, so the panel is empty and the link
        // value in the shop becomes NULL.
        focusRow(w.CustomersPage()->cxGrdCustomersDBTV(), w.CustomersPage()->MyQryCustList(), 22);
        QVERIFY(!w.CustomersPage()->msQryLnkCustomer()->HasRecord());
        QVERIFY(
            stage.shopValue(QStringLiteral("SELECT wfmag_id_kontrahenta FROM ol_wfmag_guard_user_ext WHERE guard_user_id = 22"))
                .isNull());
        // The list was read again with the focus kept: "Poł." says not linked.
        QCOMPARE(w.SelectedCustomerId(), 22);
        // The row is looked up again, because the list was read anew and the row may have moved.
        const int row = w.CustomersPage()->MyQryCustList()->RowOfId(22);
        QCOMPARE(w.CustomersPage()->MyQryCustList()->index(row, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Niepołączony"));
        QVERIFY(w.actCustomerLink()->isEnabled());
        // Removes the link row added at the start.
        QCOMPARE(stage.shop(QStringLiteral("DELETE FROM ol_wfmag_guard_user_ext WHERE guard_user_id = 22")), QString());
    }

    // The WF-MAG documents of the focused order: one root per linked WF-MAG
    // order, nothing for an order without one (a lock row counts for nothing).
    void orderDocuments()
    {
        // Takes the two lowest order ids with TYP = 1; the first of them equals m_wfOrder, which
        // order 31 is linked to.
        QSqlQuery q(stage.dm()->MSConn());
        QVERIFY(q.exec(QStringLiteral("select top 2 ID_ZAMOWIENIA from dbo.ZAMOWIENIE where TYP = 1 order by ID_ZAMOWIENIA")));
        QList<int> wf;
        while (q.next())
            wf << q.value(0).toInt();
        q.finish();
        QCOMPARE(wf.size(), 2);
        // Order 33 gets both ids plus a -1 row; order 34 gets only a -1 row. Both have link rows,
        // so the copied filter lists them.
        QCOMPARE(
            stage.shop(
                QStringLiteral(
                    "INSERT INTO st_order (id, number, order_currency_id, order_status_id) VALUES (33, '00003/2026', 1, 1), "
                    "(34, '00004/2026', 1, 1);\n"
                    "INSERT INTO ol_wfmag_order_ext (order_id, wfmag_id_zamowienia) VALUES (33, %1), (33, %2), (33, -1), (34, -1);")
                    .arg(wf[0])
                    .arg(wf[1])),
            QString());
        TfAppMain w(stage.dm());
        QAbstractItemModelTester tester(w.OrdersPage()->MSQryOrdersWFMagInfo(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        w.SetCurrentPage(TfAppMain::PageOrders);
        w.OrdersPage()->chkOrdersCopied()->setChecked(true);
        focusRow(w.OrdersPage()->cxGrdOrdersDBTV(), w.OrdersPage()->MyQryOrder(), 33);
        TSqlTreeModel *docs = w.OrdersPage()->MSQryOrdersWFMagInfo();
        QCOMPARE(docs->rowCount(), 2);
        // Root order is not checked, so the two root ids are sorted before comparing with "ZAM_"
        // plus each id.
        QStringList roots{docs->Value(docs->index(0, 0), QStringLiteral("ID")).toString(),
                          docs->Value(docs->index(1, 0), QStringLiteral("ID")).toString()};
        roots.sort();
        QCOMPARE(roots, (QStringList{QStringLiteral("ZAM_%1").arg(wf[0]), QStringLiteral("ZAM_%1").arg(wf[1])}));
        QCOMPARE(docs->Value(docs->index(0, 0), QStringLiteral("CoTo")).toString(), QStringLiteral("Zamówienie"));
        focusRow(w.OrdersPage()->cxGrdOrdersDBTV(), w.OrdersPage()->MyQryOrder(), 34); // only a lock row
        // A -1 link row alone gives no root.
        QCOMPARE(docs->rowCount(), 0);
        focusRow(w.OrdersPage()->cxGrdOrdersDBTV(), w.OrdersPage()->MyQryOrder(), 31);
        // Order 31 is linked to the first of the two ids only, so it has one root.
        QCOMPARE(docs->rowCount(), 1);
        // Removes orders 33 and 34 and their link rows.
        QCOMPARE(stage.shop(QStringLiteral("DELETE FROM ol_wfmag_order_ext WHERE order_id IN (33, 34);\n"
                                           "DELETE FROM st_order WHERE id IN (33, 34);")),
                 QString());
    }

    // The close question: No keeps the window and stores nothing; Yes stores
    // the layout, which the next window restores.
    void closeQuestion()
    {
        // The layout file belongs to the stage and outlives each window, so what is stored here is
        // what the next window reads.
        TOBJIni *ini = stage.ui->Ini();
        const QString section = QString::fromLatin1(TfAppMain::kFormName);
        QVariant v;
        {
            TfAppMain w(stage.dm());
            w.show();
            // A splitter size and a column width that differ from the defaults, so storing and
            // restoring them can be seen.
            w.ProductsPage()->Splitter()->setSizes({321, 800});
            w.ProductsPage()->cxGrdInventsDBTV()->setColumnWidth(1, 222);
            {
                MessageBoxWatcher no(QStringLiteral("No"));
                // close() returns false because the close request is refused while the question is
                // pending; the box appears afterwards, so its caption is waited for.
                QVERIFY(!w.close()); // the question follows the close request
                QTRY_COMPARE(no.captions, QStringList{QStringLiteral("Zamknij aplikację")});
                // Gives the event loop time to act on the refused close, so a window that closed
                // anyway would fail the next check.
                QTest::qWait(50);
                QVERIFY(w.isVisible());
                QCOMPARE(no.texts, QStringList{QStringLiteral("Na pewno chcesz zakończyć działanie aplikacji?")});
            }
            // ReadValue returns the default -5 when the key is missing, so -5 proves that No
            // stored nothing.
            ini->ReadValue(section, QStringLiteral("OfcGzmProductsCategoryPanel.Width"), v, TOBJIni::vtInteger, -5);
            QCOMPARE(v.toInt(), -5);

            MessageBoxWatcher yes(QStringLiteral("Yes"));
            // Confirming with Yes hides the window and writes the splitter's first size and the
            // background sync flag, 0 because sync is off.
            w.actAppClose()->trigger();
            QVERIFY(!w.isVisible());
            QCOMPARE(yes.captions.size(), 1);
            ini->ReadValue(section, QStringLiteral("OfcGzmProductsCategoryPanel.Width"), v, TOBJIni::vtInteger, -5);
            QCOMPARE(v.toInt(), 321);
            ini->ReadValue(section, QStringLiteral("SynchronizujWTle"), v, TOBJIni::vtInteger, -5);
            QCOMPARE(v.toInt(), 0);
        }
        // A new window reads the stored layout: the first splitter pane is 321 wide and column 1
        // is 222 wide.
        TfAppMain again(stage.dm());
        again.show();
        QCOMPARE(again.ProductsPage()->Splitter()->sizes().value(0), 321);
        QCOMPARE(again.ProductsPage()->cxGrdInventsDBTV()->columnWidth(1), 222);
    }

    // The side panels of the customers and orders pages take their widths
    // from, and store them under, the keys layout files already hold.
    void sidePanelWidths()
    {
        TOBJIni *ini = stage.ui->Ini();
        const QString section = QString::fromLatin1(TfAppMain::kFormName);
        // Each side panel with its page, its key in the layout file and a width written before the
        // window is built.
        const struct {
            TfAppMain::Page page;
            const char *key;
            int width;
        } panels[] = {{TfAppMain::PageCustomers, "GrpBoxWFMAGCustomer.Width", 301},
                      {TfAppMain::PageOrders, "GrpBoxWFMAGOrderInfo.Width", 289}};
        for (const auto &p : panels)
            ini->WriteValue(section, QString::fromLatin1(p.key), TOBJIni::vtInteger, p.width);
        TfAppMain w(stage.dm());
        w.show();
        for (const auto &p : panels) {
            w.SetCurrentPage(p.page);
            QSplitter *splitter = p.page == TfAppMain::PageCustomers ? w.CustomersPage()->Splitter() : w.OrdersPage()->Splitter();
            // The stored width is applied after the page is shown, so it is polled; it becomes the
            // splitter's second pane.
            QTRY_COMPARE(splitter->sizes().value(1), p.width);
            // Widens each panel by 20, so SaveLayout must store 321 and 309 under the same keys.
            splitter->setSizes({700, p.width + 20});
        }
        w.SaveLayout();
        QVariant v;
        for (const auto &p : panels) {
            ini->ReadValue(section, QString::fromLatin1(p.key), v, TOBJIni::vtInteger, -5);
            QCOMPARE(v.toInt(), p.width + 20);
        }
    }

    // "SynchronizujWTle" = 1 starts background synchronisation with the
    // window; the action then shows it checked and stops it.
    void backgroundSyncSetting_data()
    {
        // stored is the value of "SynchronizujWTle" in the layout file, priceMinutes the price
        // interval in minutes, balloon the expected last tray text (empty when no balloon is
        // shown).
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("priceMinutes");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("balloon");
        QTest::newRow("stored 1") << 1 << 15 << true << "Synchronizacja w tle została uruchomiona.\nCeny co 15 min";
        QTest::newRow("stored 0") << 0 << 15 << false << "";
        // A stored 1 without a price interval does not start sync, and the balloon says why.
        QTest::newRow("stored 1, no interval")
            << 1 << 0 << false
            << "Synchronizacja w tle nie została uruchomiona!\nNie ustawiono automatycznej synchronizacji w konfiguratorze.";
    }
    void backgroundSyncSetting()
    {
        QFETCH(int, stored);
        QFETCH(int, priceMinutes);
        QFETCH(bool, active);
        QFETCH(QString, balloon);
        TWFMAGConfig *wf = stage.dm()->AppConfig()->WFMAGConfigDB();
        // The config's price interval in minutes; 0 means not set.
        wf->SyncTimePrice = priceMinutes;
        stage.ui->Ini()->WriteValue(QString::fromLatin1(TfAppMain::kFormName), QStringLiteral("SynchronizujWTle"),
                                    TOBJIni::vtInteger, stored);
        {
            TfAppMain w(stage.dm());
            // The window reads the stored flag while it is built and starts or does not start sync
            // right away.
            QCOMPARE(stage.dm()->IsBackgroundSyncActive(), active);
            QCOMPARE(w.actAppBackgroundSynchronize()->isChecked(), active);
            QCOMPARE(w.TrayIcon()->LastText, balloon);
            QCOMPARE(w.actAppBackgroundSynchronize()->toolTip(),
                     active ? QStringLiteral("Wyłącz synchronizację w tle.") : QStringLiteral("Włącz synchronizację w tle."));
            QVERIFY(w.BackgroundSyncStatus()->text().contains(active ? QStringLiteral("włączona") : QStringLiteral("wyłączona")));
            if (active) {
                // 15 minutes become a 15 * 60000 = 900000 ms timer interval.
                QCOMPARE(stage.dm()->tmrPrices()->interval(), 15 * 60000);
                // The pointer rests on the button: the status bar shows its hint.
                w.statusBar()->showMessage(w.actAppBackgroundSynchronize()->statusTip());
                w.actAppBackgroundSynchronize()->trigger();
                QVERIFY(!stage.dm()->IsBackgroundSyncActive());
                QVERIFY(!w.actAppBackgroundSynchronize()->isChecked());
                QCOMPARE(w.TrayIcon()->LastText, QStringLiteral("Synchronizacja w tle została zatrzymana."));
                QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Włącz synchronizację w tle."));
            }
        }
        // Resets the interval and the stored flag, so later windows start without background sync.
        wf->SyncTimePrice = 0;
        stage.ui->Ini()->WriteValue(QString::fromLatin1(TfAppMain::kFormName), QStringLiteral("SynchronizujWTle"),
                                    TOBJIni::vtInteger, 0);
    }

    // Toolbars, context menus and the tray menu: items and groups in order
    // ("|" a separator).
    void menus_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("items");
        QTest::newRow("quick access") << "dxRibbonQuickAccess"
                                      << "Zakończ,O programie...,Synchronizuj,Synchronizuj w tle,Czy jest nowsza wersja?";
        QTest::newRow("categories toolbar")
            << "Produkty - kategorie"
            << "Dodaj kategorię,Dodaj podkategorię,Edytuj kategorię,Usuń kategorię,|,Pokaż panel WWW,Odśwież";
        QTest::newRow("categories menu")
            << "CategoryMenu"
            << "Dodaj kategorię,Dodaj podkategorię,Edytuj kategorię,Usuń kategorię,|,Pokaż panel WWW,Odśwież";
        QTest::newRow("products toolbar") << "Produkty - towary"
                                          << "Połącz,Rozłącz,|,Dodaj,Usuń,|,Pokaż panel WWW,|,Odśwież";
        QTest::newRow("products menu") << "ProductMenu"
                                       << "Połącz,Rozłącz,Dodaj,|,Usuń,|,Pokaż panel WWW,Odśwież";
        QTest::newRow("customers toolbar")
            << "Kontrahenci"
            << "Połącz,Rozłącz,Dodaj do WF-MAGa,Pokaż na WWW,|,Filtr: Połączeni Niepołączeni,|,Odśwież";
        QTest::newRow("customers menu") << "CustomerMenu"
                                        << "Połącz,Rozłącz,Dodaj do WF-MAGa,Pokaż na WWW,Odśwież";
        QTest::newRow("orders toolbar") << "Zamówienia"
                                        << "Przepisz do WF-Maga,Pokaż w sklepie,|,Filtr: Przepisane Nieprzepisane,|,Odśwież";
        QTest::newRow("orders menu") << "OrderMenu"
                                     << "Przepisz do WF-Maga,Pokaż w sklepie,Odśwież";
        QTest::newRow("tray menu")
            << "TrayMenu"
            << "Zakończ,|,O programie...,Czy jest nowsza wersja?,|,Synchronizuj,Synchronizuj w tle,Pokaż okno";
    }
    void menus()
    {
        QFETCH(QString, place);
        QFETCH(QString, items);
        TfAppMain w(stage.dm());
        // Toolbars are looked up first, then menus; each name here belongs to only one of them.
        QWidget *holder = w.findChild<QToolBar *>(place);
        if (!holder)
            holder = w.findChild<QMenu *>(place);
        QVERIFY(holder);
        QStringList shown;
        for (QAction *a : holder->actions()) {
            if (a->isSeparator()) {
                shown << QStringLiteral("|");
            } else if (auto *wa = qobject_cast<QWidgetAction *>(a)) {
                QStringList parts;
                // When the action has no default widget, the widget the toolbar created for it is
                // used.
                QWidget *box = wa->defaultWidget() ? wa->defaultWidget() : static_cast<QToolBar *>(holder)->widgetForAction(a);
                // Children come in creation order, which gives the label and then the two boxes,
                // e.g. "Filtr: Połączeni Niepołączeni".
                for (QObject *child : box->children()) {
                    if (auto *label = qobject_cast<QLabel *>(child))
                        parts << label->text();
                    else if (auto *check = qobject_cast<QCheckBox *>(child))
                        parts << check->text();
                }
                shown << parts.join(QLatin1Char(' '));
            } else {
                shown << a->text();
            }
        }
        QCOMPARE(shown.join(QLatin1Char(',')), items);
    }

    // The pages in order; lists of the other pages are read on first visit.
    void pagesAndTray()
    {
        TfAppMain w(stage.dm());
        QCOMPARE(w.cxPgCntrlMain()->count(), 4);
        QCOMPARE(w.cxPgCntrlMain()->tabText(0), QStringLiteral("Produkty"));
        QCOMPARE(w.cxPgCntrlMain()->tabText(1), QStringLiteral("Kontrahenci"));
        QCOMPARE(w.cxPgCntrlMain()->tabText(2), QStringLiteral("Zamówienia"));
        QCOMPARE(w.cxPgCntrlMain()->tabText(3), QStringLiteral("Historia"));
        QCOMPARE(w.CurrentPage(), TfAppMain::PageProducts);
        w.setWindowTitle(QStringLiteral("Ostrolink ST5 - Klient [ver. 1.2.3.4]"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The tray tooltip follows the window title.
        QCOMPARE(w.TrayIcon()->toolTip(), QStringLiteral("Ostrolink ST5 - Klient [ver. 1.2.3.4]"));
        QVERIFY(!w.TrayIcon()->icon().isNull());
        // While the window is shown normally, "Pokaż okno" has nothing to do and is disabled.
        QVERIFY(!w.actAppShowMain()->isEnabled());
        w.showMinimized();
        // Minimising is asynchronous and may also hide the window, so either state is accepted.
        QTRY_VERIFY(w.isMinimized() || !w.isVisible());
        // UpdateActions is called by hand to recompute the enabled state after the change of
        // window state.
        w.UpdateActions();
        QVERIFY(w.actAppShowMain()->isEnabled());
        w.actAppShowMain()->trigger();
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
        QVERIFY(!w.actAppShowMain()->isEnabled());
    }

    // The wait panel: centred, with or without its bar, hidden with "...".
    void waitPanel()
    {
        TfAppMain w(stage.dm());
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TWaitPanel *panel = w.WaitPanel();
        QWidget *area = w.centralWidget();
        w.ShowMessagePanel(true, true, QStringLiteral("Proszę czekać trwa usuwanie artykułów..."));
        QVERIFY(panel->isVisible());
        // Centred by integer division: an area 1000 wide with a panel 400 wide gives x = (1000 -
        // 400) / 2 = 300.
        QCOMPARE(panel->x(), (area->width() - panel->width()) / 2);
        QCOMPARE(panel->y(), (area->height() - panel->height()) / 2);
        QCOMPARE(panel->Text(), QStringLiteral("Proszę czekać trwa usuwanie artykułów..."));
        QVERIFY(panel->ProgressBar()->isVisible());
        // A panel shown with its bar starts at 0.
        QCOMPARE(panel->ProgressBar()->value(), 0);
        w.SetProgressMax(8);
        w.SetProgressPosition(3);
        QCOMPARE(panel->ProgressBar()->maximum(), 8);
        QCOMPARE(panel->ProgressBar()->value(), 3);
        // The same panel without its bar: the text changes and the bar hides.
        w.ShowMessagePanel(true, false, QStringLiteral("Proszę czekać, trwa uaktualnianie danych w SOTE..."));
        QVERIFY(!panel->ProgressBar()->isVisible());
        // The first argument false hides the whole panel, whatever text is passed.
        w.ShowMessagePanel(false, false, QStringLiteral("..."));
        QVERIFY(!panel->isVisible());
    }

    // A list that cannot be read shows the database's message (not in a
    // quiet refresh), stays closed and the window stays usable.
    void listErrors()
    {
        TfAppMain w(stage.dm());
        focusCategory(w, 2);
        // With the link table renamed, the product list query fails with an error that names that
        // table.
        QCOMPARE(stage.shop(QStringLiteral("RENAME TABLE ol_wfmag_product_ext TO ol_wfmag_product_ext_away")), QString());
        {
            MessageBoxWatcher ok;
            // A normal refresh shows the database's message in a box captioned "Wystąpił błąd".
            w.RefreshProducts(2, -1, false);
            QCOMPARE(ok.captions, QStringList{QStringLiteral("Wystąpił błąd")});
            QVERIFY(ok.texts.value(0).contains(QStringLiteral("ol_wfmag_product_ext")));
            QVERIFY(!w.ProductsPage()->MyQryInventList()->IsOpen());
            // With the list closed no product is focused, so the actions that need one are
            // disabled and only refresh stays available.
            QVERIFY(!w.actProductsLinkToWFMAG()->isEnabled());
            QVERIFY(!w.actProductsDelete()->isEnabled());
            QVERIFY(w.actProductsRefresh()->isEnabled());
            QCOMPARE(w.SelectedProductId(), -1);
            // The last argument true asks for a quiet refresh, which must not open a second box.
            w.RefreshProducts(2, -1, true);
            QCOMPARE(ok.captions.size(), 1);
        }
        // Renames the table back; the next refresh lists category 2 again.
        QCOMPARE(stage.shop(QStringLiteral("RENAME TABLE ol_wfmag_product_ext_away TO ol_wfmag_product_ext")), QString());
        w.actProductsRefresh()->trigger();
        QCOMPARE(listedIds(w.ProductsPage()->MyQryInventList()), (QList<qint64>{11, 12}));
    }

    // Sorting by a column orders the whole list by it (a looked-up column by
    // the shown name) and keeps the focused row.
    void sortByColumn()
    {
        // Producers are given so that their names sort the other way round from the product ids:
        // 11 gets "Zelmer" and 12 gets "Amica".
        QCOMPARE(stage.shop(QStringLiteral("INSERT INTO st_producer (id, opt_name) VALUES (1, 'Zelmer'), (2, 'Amica');\n"
                                           "UPDATE st_product SET producer_id = 1 WHERE id = 11;\n"
                                           "UPDATE st_product SET producer_id = 2 WHERE id = 12;")),
                 QString());
        TfAppMain w(stage.dm());
        focusCategory(w, 2);
        focusRow(w.ProductsPage()->cxGrdInventsDBTV(), w.ProductsPage()->MyQryInventList(), 11);
        TSqlListModel *m = w.ProductsPage()->MyQryInventList();
        // Column numbers of the products grid: 8 shows the producer's name, 1 the product name.
        const int producer = 8, name = 1;
        QCOMPARE(m->headerData(producer, Qt::Horizontal).toString(), QStringLiteral("Producent"));
        w.ProductsPage()->cxGrdInventsDBTV()->horizontalHeader()->setSortIndicator(producer, Qt::AscendingOrder);
        // Sorting by a looked-up column orders by the shown name, so "Amica", product 12, comes
        // first.
        QCOMPARE(m->index(0, producer).data().toString(), QStringLiteral("Amica"));
        QCOMPARE(m->Id(0), 12);
        // Sorting reorders the rows but keeps product 11 focused.
        QCOMPARE(w.SelectedProductId(), 11);
        w.ProductsPage()->cxGrdInventsDBTV()->horizontalHeader()->setSortIndicator(name, Qt::AscendingOrder);
        QCOMPARE(m->Id(0), 11); // "Czajnik elektryczny" < "Czajnik szklany"
        w.ProductsPage()->cxGrdInventsDBTV()->horizontalHeader()->setSortIndicator(name, Qt::DescendingOrder);
        QCOMPARE(m->Id(0), 12);
        QCOMPARE(w.SelectedProductId(), 11);
        // Shown values: currency, integer, check box, link picture.
        const int row = m->RowOfId(12);
        // Price column 4 is formatted with the current locale and two decimals, so 1234.5 becomes
        // 1234.50 with that locale's separators.
        QCOMPARE(m->index(row, 4).data().toString(), QLocale().toString(1234.5, 'f', 2));
        // Product 12 is inactive, so its check box column 6 is unchecked.
        QCOMPARE(m->index(row, 6).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(m->index(row, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Rozłączony"));
        // Column 7 shows availability 1 by name.
        QCOMPARE(m->index(row, 7).data().toString(), QStringLiteral("Brak towaru"));
        // Clears every producer, so later slots see products without producers, as seeded.
        QCOMPARE(stage.shop(QStringLiteral("UPDATE st_product SET producer_id = NULL;\nDELETE FROM st_producer;")), QString());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
