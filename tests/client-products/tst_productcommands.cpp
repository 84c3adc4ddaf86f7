// The Products page's commands driven through the real main window against
// both stand-ins; shop changes read back from MariaDB and from the shop
// sandbox's record of web API requests.
#include "tests/client-mainwindow/MainWindowStage.h"
#include "tests/support/MessageBoxWatcher.h"

#include "app/client/commands/TProductCommands.h"
#include "app/client/mainwindow/TCategoryTreeView.h"
#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/TSqlListModel.h"
#include "app/client/mainwindow/TSqlTreeModel.h"
#include "app/client/mainwindow/TWaitPanel.h"
#include "core/engine/TDM.h"
#include "core/erp/SqlRun.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/TBusyWait.h"
#include "ui/dialogs/TfCategoryAddOrEdit.h"
#include "ui/dialogs/TfDlgDeleteArtInventDev.h"
#include "ui/dialogs/TfExportWFMagToSoteParams.h"
#include "ui/dialogs/TfGetInvent.h"
#include "ui/dialogs/TQueryRowsModel.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Runs fn on the first modal dialog of type T that comes up; fn ends it.
template <typename T, typename Fn>
void onModal(Fn fn)
{
    // Polling is needed because triggering an action that opens a modal dialog blocks in the
    // dialog's event loop; that nested loop still runs this timer.
    auto *poll = new QTimer;
    // fn is copied into the lambda, so any locals the caller captured by reference must outlive
    // the dialog, which holds as long as the trigger call blocks.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, fn] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // The timer stops before fn runs, so it fires once even if fn opens another modal; if
            // no dialog of type T ever appears, it keeps polling and will catch a later one.
            poll->stop();
            poll->deleteLater();
            fn(d);
        }
    });
    // Checks every 10 ms.
    poll->start(10);
}

// Selects the picker's rows of these catalogue indexes (in its focused node).
void selectArticles(TfGetInvent *picker, const QStringList &indexes)
{
    // The grid shows a sort/filter proxy, so rows are looked up in the source model and mapped
    // through the proxy before selecting them.
    QTableView *grid = picker->cxGrdArtsDBTV;
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(grid->model());
    grid->clearSelection();
    for (int r = 0; r < picker->ArticleModel()->rowCount(); ++r) {
        // Catalogue indexes are compared after trimming, so padded values in the source model
        // still match the plain ones passed in.
        if (indexes.contains(picker->ArticleModel()->Value(r, QStringLiteral("INDEKS_KATALOGOWY")).toString().trimmed())) {
            const QModelIndex i = proxy->mapFromSource(picker->ArticleModel()->index(r, 1));
            // Select | Rows adds each whole row without dropping earlier picks; clearSelection
            // above removes whatever was selected before.
            grid->selectionModel()->setCurrentIndex(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

} // namespace

// The shop of every test (ids fixed):
//   categories 1 "Elektronarzędzia" > 2 "Wiertarki" (linked to WF-MAG's
//   "Wiertarki udarowe"); 3 "Ogród"
//   products 11 "Wiertarka A" (Wiertarki, linked to ART-0001), 12 "Wiertarka B"
//   (Wiertarki, not linked), 13 "Grabie" (Ogród), 14 "Koc" (no category)
class TestProductCommands : public QObject
{
    Q_OBJECT

    MainWindowStage stage;
    // Tree id looked up once in initTestCase; init links shop category 2 to this node, and the Add
    // and Link tests open the picker on it.
    int m_drills = 0;  // WF-MAG node "Wiertarki udarowe" (ART-0001 .. ART-0012)
    // Second node, used as the new link target in category tests and as the source of articles in
    // the products-add row without pictures.
    int m_drivers = 0; // WF-MAG node "Wkrętarki akumulatorowe"
    // A fresh main window for each test, created in init and destroyed in cleanup.
    std::unique_ptr<TfAppMain> w;

    // Reads the WF-MAG tree id of a node by name in warehouse 1; returns -1 when the query fails
    // or finds no row, which initTestCase rejects.
    int wfmagNode(const QString &name)
    {
        QSqlQuery q(stage.dm()->MSConn());
        if (!SqlRun::Open(
                q,
                QStringLiteral("select ID_KATEGORII_TREE from dbo.KATEGORIA_ARTYKULU_TREE where ID_MAGAZYNU = 1 and NAZWA = :n"),
                {{QStringLiteral(":n"), name}}, nullptr)
            || !q.next())
            return -1;
        return q.value(0).toInt();
    }
    // Runs a single-value query against the shop database.
    QVariant shop(const QString &sql) { return stage.shopValue(sql); }
    // Lists each recorded shop request of one operation as "name=value" pairs joined by spaces, in
    // request order; for example, adding "Wkrętarki" under 1 gives "name=Wkrętarki parent_id=1".
    QStringList calls(const QString &operation)
    {
        QStringList out;
        for (const shopsandbox::RecordedCall &c : stage.engine.shop->requests())
            if (c.operation == operation) {
                QStringList members;
                // The _session_hash member is left out, so expected strings need not contain it.
                for (const auto &m : c.members)
                    if (m.name != QLatin1String("_session_hash"))
                        members << m.name + QLatin1Char('=') + m.value;
                out << members.join(QLatin1Char(' '));
            }
        return out;
    }
    void focusCategory(qint64 id)
    {
        // The tree view shows a sorting proxy, so the source index of the key is mapped before it
        // becomes current.
        const QModelIndex s = w->ProductsPage()->MyQryCategoryTree()->IndexOfKey(id);
        QVERIFY(s.isValid());
        w->ProductsPage()->cxDBTreeLstSOTECategory()->setCurrentIndex(w->ProductsPage()->CategoryTreeSorter()->mapFromSource(s));
        // Confirms the window's own view of the selection; a QVERIFY or QCOMPARE failure here
        // returns from this helper only.
        QCOMPARE(w->SelectedCategoryId(), id);
    }
    void selectProducts(const QList<qint64> &ids)
    {
        QTableView *grid = w->ProductsPage()->cxGrdInventsDBTV();
        TSqlListModel *model = w->ProductsPage()->MyQryInventList();
        grid->clearSelection();
        for (qint64 id : ids) {
            // RowOfId returns a negative row for an id not in the list, which fails the check
            // below.
            const int row = model->RowOfId(id);
            QVERIFY(row >= 0);
            const QModelIndex i = grid->model()->index(row, 1);
            grid->selectionModel()->setCurrentIndex(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Every id must be selected, so the count equals the list's length.
        QCOMPARE(w->SelectedProductCount(), ids.size());
    }
    // Reads a product's categories straight from MariaDB, ordered so whole lists can be compared.
    QList<qint64> categoriesOf(qint64 product)
    {
        QSqlQuery q(stage.dm()->myConn());
        q.exec(QStringLiteral("select category_id from st_product_has_category where product_id = %1 order by category_id")
                   .arg(product));
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        return ids;
    }
    // Product rows dropped on a category node as the tree receives them.
    void drop(qint64 target, Qt::KeyboardModifiers modifiers)
    {
        // Sends drag-enter, drag-move and drop to the tree's viewport at the centre of the target
        // node, the same event sequence a real drag delivers.
        TCategoryTreeView *tree = w->ProductsPage()->cxDBTreeLstSOTECategory();
        const QModelIndex node =
            w->ProductsPage()->CategoryTreeSorter()->mapFromSource(w->ProductsPage()->MyQryCategoryTree()->IndexOfKey(target));
        // Scrolling first puts the node's rectangle inside the viewport.
        tree->scrollTo(node);
        const QPoint at = tree->visualRect(node).center();
        // The payload is built from the products grid's current selection; the unique_ptr keeps it
        // alive until the events have been handled.
        std::unique_ptr<QMimeData> mime(w->ProductsPage()->MyQryInventList()->mimeData(
            w->ProductsPage()->cxGrdInventsDBTV()->selectionModel()->selectedRows()));
        // Copy and move are both offered; the modifiers decide which one the tree takes, Ctrl for
        // copy.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(tree->viewport(), &move);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(tree->viewport(), &dropped);
    }

private slots:
    void initTestCase()
    {
        QString error;
        // The stage must start before anything else runs; its error text becomes the failure
        // message.
        QVERIFY2(stage.start(&error), qPrintable(error));
        // Both node ids are needed by init and by several tests, so a missing node stops the whole
        // run here.
        m_drills = wfmagNode(QStringLiteral("Wiertarki udarowe"));
        m_drivers = wfmagNode(QStringLiteral("Wkrętarki akumulatorowe"));
        QVERIFY(m_drills > 0 && m_drivers > 0);
    }

    void init()
    {
        // Rebuilds the same shop before each test: categories 1 to 3, products 11 to 14, and the
        // WF-MAG links of category 2 and product 11; %1 is filled with the drills node id.
        const QString e = stage.shop(
            QStringLiteral(
                "DELETE FROM st_product_has_category;\n"
                "DELETE FROM st_product_has_wholesale;\n"
                "DELETE FROM st_product;\n"
                "DELETE FROM st_category;\n"
                "DELETE FROM ol_wfmag_product_ext;\n"
                "DELETE FROM ol_wfmag_category_ext;\n"
                "INSERT INTO st_category (id, parent_id, opt_name) VALUES (1, NULL, 'Elektronarzędzia'), (2, 1, 'Wiertarki'), (3, NULL, 'Ogród');\n"
                "INSERT INTO ol_wfmag_category_ext (category_id, wfmag_id_kategorii_tree) VALUES (2, %1);\n"
                "INSERT INTO st_product (id, code, opt_name, price, stock, active) VALUES (11, 'ART-0001', 'Wiertarka A', 100, 1, 1),\n"
                "  (12, 'X-12', 'Wiertarka B', 200, 2, 1), (13, 'X-13', 'Grabie', 30, 3, 1), (14, 'X-14', 'Koc', 40, 4, 1);\n"
                "INSERT INTO st_product_has_category (product_id, category_id, is_default) VALUES (11, 2, 1), (12, 2, 1), (13, 3, 1);\n"
                "INSERT INTO ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) VALUES (11, 'ART-0001');\n")
                .arg(m_drills));
        // shop() returns an empty string on success and the error text otherwise.
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // Clearing faults and recorded requests keeps calls() and failNext from carrying over
        // between tests.
        stage.engine.shop->clearFaults();
        stage.engine.shop->clearRequests();
        // The window is created after the shop is reset, so it loads the fresh data.
        w = std::make_unique<TfAppMain>(stage.dm());
        // Product commands are installed before show, so every action is wired up when the test
        // triggers it.
        InstallProductCommands(w.get());
        w->show();
    }
    // Destroying the window after each test releases its models before init builds a new one.
    void cleanup() { w.reset(); }

    // ------------------------------------------------ categories

    void categoryAddAndAddBelow()
    {
        // Collects every message box shown while the watcher lives; here only the failed add
        // should produce one.
        MessageBoxWatcher boxes;
        focusCategory(2);
        QString opened;
        // The dialog starts with the default name and no WF-MAG node; the test renames it, links
        // it to the drivers node and saves.
        onModal<TfCategoryAddOrEdit>([this, &opened](TfCategoryAddOrEdit *d) {
            opened = d->windowTitle() + QLatin1Char('|') + d->Name() + QLatin1Char('|') + d->FocusedKey();
            d->SetName(QStringLiteral("Wkrętarki"));
            d->FocusNodeByKey(QStringLiteral("KAT%1").arg(m_drivers));
            d->cxBtnSave->click();
        });
        // trigger() returns only after the dialog is closed and the shop call is done.
        w->actProductsCategoryAdd()->trigger();
        QCOMPARE(opened, QStringLiteral("Dodaj kategorię|Nowa kategoria|<none>"));
        const qint64 added = shop(QStringLiteral("select id from st_category where opt_name = 'Wkrętarki'")).toLongLong();
        QVERIFY(added > 0);
        // Beside the focused category, linked to the chosen WF-MAG node, focused.
        QCOMPARE(shop(QStringLiteral("select parent_id from st_category where id = %1").arg(added)).toLongLong(), 1);
        QCOMPARE(
            shop(QStringLiteral("select wfmag_id_kategorii_tree from ol_wfmag_category_ext where category_id = %1").arg(added))
                .toInt(),
            m_drivers);
        QCOMPARE(calls(QStringLiteral("AddCategory")), QStringList{QStringLiteral("name=Wkrętarki parent_id=1")});
        QCOMPARE(w->SelectedCategoryId(), added);

        // Below it, without a WF-MAG node: the link row holds null.
        onModal<TfCategoryAddOrEdit>([](TfCategoryAddOrEdit *d) { d->cxBtnSave->click(); });
        // With the new category focused, Add Sub creates a child of it, keeping the default name.
        w->actProductsCategoryAddSub()->trigger();
        const qint64 sub = shop(QStringLiteral("select id from st_category where parent_id = %1").arg(added)).toLongLong();
        QVERIFY(sub > 0);
        QCOMPARE(shop(QStringLiteral("select opt_name from st_category where id = %1").arg(sub)).toString(),
                 QStringLiteral("Nowa kategoria"));
        // A link row is written even when no node was chosen; its tree id is null.
        QVERIFY(shop(QStringLiteral(
                         "select count(*) from ol_wfmag_category_ext where category_id = %1 and wfmag_id_kategorii_tree is null")
                         .arg(sub))
                    .toInt()
                == 1);

        // A cancelled dialog and a refused creation change nothing.
        onModal<TfCategoryAddOrEdit>([](TfCategoryAddOrEdit *d) { d->cxBtnCancel->click(); });
        // Cancelling sends no AddCategory request.
        w->actProductsCategoryAdd()->trigger();
        // Only the next AddCategory request fails, returning a SOAP fault carrying this text.
        stage.engine.shop->failNext(QStringLiteral("AddCategory"), 1, shopsandbox::FaultKind::SoapFault,
                                    QStringLiteral("Brak miejsca"));
        onModal<TfCategoryAddOrEdit>([](TfCategoryAddOrEdit *d) { d->cxBtnSave->click(); });
        w->actProductsCategoryAdd()->trigger();
        // 3 seeded categories plus the 2 added: neither the cancel nor the refusal added a row.
        QCOMPARE(shop(QStringLiteral("select count(*) from st_category")).toInt(), 5);
        // The refusal shows one error box whose text contains the shop's fault message.
        QCOMPARE(boxes.captions, QStringList{QStringLiteral("Wystąpił błąd")});
        QVERIFY(boxes.texts.value(0).contains(QLatin1String("Brak miejsca")));
    }

    // Edit: the dialog opens on the linked node; the answer of the shop decides
    // whether the link is stored.
    // A shop call that keeps the program waiting: the busy cursor is up, the
    // wait panel shows once the wait lasts, and a click on the "Zamówienia"
    // tab made meanwhile does nothing, neither during the wait nor after it.
    void inputDuringAShopWaitIsDropped()
    {
        // No message box is expected during this test; the watcher catches any that would appear.
        MessageBoxWatcher boxes;
        focusCategory(2);
        // The next AddCategory answer is held back for 2000 ms, while the program waits inside
        // trigger().
        stage.engine.shop->delayNext(QStringLiteral("AddCategory"), 2000);
        onModal<TfCategoryAddOrEdit>([](TfCategoryAddOrEdit *d) {
            d->SetName(QStringLiteral("Szlifierki"));
            d->cxBtnSave->click();
        });
        QTabBar *tabs = w->cxPgCntrlMain()->tabBar();
        // Filled in by the watch timer and checked after trigger() returns.
        bool clicked = false, cursorBusy = false, windowBusy = false, panelShown = false;
        QElapsedTimer waited;
        QTimer watch;
        // The timer runs in the nested event loop during the wait; clicked makes it act once.
        connect(&watch, &QTimer::timeout, this, [&] {
            // Does nothing until the busy wait begins; the elapsed clock starts at the first tick
            // that sees it.
            if (clicked || !TBusyWait::Active())
                return;
            if (!waited.isValid())
                waited.start();
            // Waits for LongWaitMs plus 300 ms so the wait panel has had time to appear; this must
            // be shorter than the 2000 ms delay, or clicked stays false.
            if (waited.elapsed() < TBusyWait::LongWaitMs + 300)
                return;
            // Records the app-wide and window cursors and the panel's visibility at that moment,
            // while the wait is still going on.
            cursorBusy = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            windowBusy = w->cursor().shape() == Qt::WaitCursor;
            panelShown = w->WaitPanel()->isVisible();
            // Press and release are posted rather than sent, so they go through the event queue
            // like real input and are dropped or handled there.
            const QPoint at = tabs->tabRect(TfAppMain::PageOrders).center();
            QCoreApplication::postEvent(tabs, new QMouseEvent(QEvent::MouseButtonPress, at, tabs->mapToGlobal(at), Qt::LeftButton,
                                                              Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(tabs, new QMouseEvent(QEvent::MouseButtonRelease, at, tabs->mapToGlobal(at),
                                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            clicked = true;
        });
        // Ticks every 20 ms.
        watch.start(20);
        w->actProductsCategoryAdd()->trigger();
        // Lets any events still queued be processed before the checks.
        QTest::qWait(300); // whatever was left queued has had its turn
        QVERIFY(clicked);
        QVERIFY(cursorBusy);
        QVERIFY(windowBusy);
        QVERIFY(panelShown);
        // The page stays Products, so the posted click had no effect.
        QCOMPARE(w->CurrentPage(), TfAppMain::PageProducts);
        // One request only; the wait did not resend it.
        QCOMPARE(calls(QStringLiteral("AddCategory")).size(), 1);
        QVERIFY(boxes.texts.isEmpty());
        // After the wait, the override cursor, the window's wait cursor and the panel are all
        // gone.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(w->cursor().shape() != Qt::WaitCursor);
        QVERIFY(!w->WaitPanel()->isVisible());
        // Afterwards the window takes clicks again.
        const QPoint at = tabs->tabRect(TfAppMain::PageOrders).center();
        // A real click now switches pages, so input is only dropped during the wait.
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(w->CurrentPage(), TfAppMain::PageOrders);
    }

    void categoryEdit_data()
    {
        // Stores a FaultKind value as an int, or -1 for a normal answer.
        QTest::addColumn<int>("fault"); // -1 none
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("linkStored");
        QTest::addColumn<QString>("box");
        QTest::newRow("renamed") << -1 << "Wiertarki udarowe" << true << "";
        // An empty shop answer still counts as done: the name stays, the link is stored, and a box
        // names the empty answer.
        QTest::newRow("empty answer: link stored anyway")
            << int(shopsandbox::FaultKind::NoResult) << "Wiertarki" << true << "SOAP: w odpowiedzi zwrócono pusty obiekt.";
        // A SOAP fault keeps both the old name and the old link, and shows the fault text.
        QTest::newRow("refused") << int(shopsandbox::FaultKind::SoapFault) << "Wiertarki" << false << "Odmowa";
    }
    void categoryEdit()
    {
        QFETCH(int, fault);
        QFETCH(QString, name);
        QFETCH(bool, linkStored);
        QFETCH(QString, box);
        MessageBoxWatcher boxes;
        // The fault applies only to the next UpdateCategory request.
        if (fault >= 0)
            stage.engine.shop->failNext(QStringLiteral("UpdateCategory"), 1, shopsandbox::FaultKind(fault),
                                        QStringLiteral("Odmowa"));
        focusCategory(2);
        int openedOn = 0;
        QString title;
        // The dialog must open with the category's current name and its linked node; the test
        // renames it, relinks it to the drivers node and saves.
        onModal<TfCategoryAddOrEdit>([this, &openedOn, &title](TfCategoryAddOrEdit *d) {
            openedOn = d->FocusedCategoryTreeId();
            title = d->windowTitle() + QLatin1Char('/') + d->Name();
            d->SetName(QStringLiteral("Wiertarki udarowe"));
            d->FocusNodeByKey(QStringLiteral("KAT%1").arg(m_drivers));
            d->cxBtnSave->click();
        });
        w->actProductsCategoryEdit()->trigger();
        QCOMPARE(title, QStringLiteral("Edycja kategorii/Wiertarki"));
        // Category 2 is linked to the drills node in init.
        QCOMPARE(openedOn, m_drills);
        QCOMPARE(shop(QStringLiteral("select opt_name from st_category where id = 2")).toString(), name);
        // The link moves to the drivers node only when the shop accepted the update.
        QCOMPARE(shop(QStringLiteral("select wfmag_id_kategorii_tree from ol_wfmag_category_ext where category_id = 2")).toInt(),
                 linkStored ? m_drivers : m_drills);
        // For the row with no box, contains("") is always true; the next check then requires that
        // no box appeared.
        QCOMPARE(boxes.texts.join(QLatin1Char('|')).contains(box), true);
        QCOMPARE(boxes.texts.isEmpty(), box.isEmpty());
    }

    void categoryDelete()
    {
        focusCategory(2);
        {
            // The watcher answers the confirmation "No", so nothing is sent to the shop.
            MessageBoxWatcher no(QStringLiteral("No"));
            w->actProductsCategoryDelete()->trigger();
            QCOMPARE(no.texts, QStringList{QStringLiteral("Na pewno chcesz usunąć wybraną kategorię?")});
            QCOMPARE(no.captions, QStringList{QStringLiteral("Usuń kategorię")});
        }
        // "No" sends no DeleteCategory request.
        QVERIFY(calls(QStringLiteral("DeleteCategory")).isEmpty());
        {
            // A refused delete keeps the category's WF-MAG link.
            stage.engine.shop->failNext(QStringLiteral("DeleteCategory"), 1, shopsandbox::FaultKind::SoapFault,
                                        QStringLiteral("Zablokowana"));
            MessageBoxWatcher yes(QStringLiteral("Yes"));
            w->actProductsCategoryDelete()->trigger();
            // captions[0] is the confirmation and captions[1] the error box.
            QCOMPARE(yes.captions.value(1), QStringLiteral("Wystąpił błąd"));
            QCOMPARE(shop(QStringLiteral("select count(*) from ol_wfmag_category_ext where category_id = 2")).toInt(), 1);
        }
        MessageBoxWatcher yes(QStringLiteral("Yes"));
        w->actProductsCategoryDelete()->trigger();
        // On success only the confirmation is shown, then the category and its link row are gone.
        QCOMPARE(yes.texts.size(), 1);
        QCOMPARE(shop(QStringLiteral("select count(*) from st_category where id = 2")).toInt(), 0);
        QCOMPARE(shop(QStringLiteral("select count(*) from ol_wfmag_category_ext where category_id = 2")).toInt(), 0);
        // Focus moves to the deleted category's parent.
        QCOMPARE(w->SelectedCategoryId(), 1); // the parent node
    }

    // ------------------------------------------------ products

    // Two articles into "Ogród". With pictures: one of them is already linked
    // to a shop product (which is put into the category), the other is new.
    // Without: both new. A new product comes with its pictures, stock,
    // wholesale prices and availability, and is linked.
    void productsAdd_data()
    {
        // Sets SyncStockSetAvailability, which decides whether new products get an availability.
        QTest::addColumn<bool>("setAvailability");
        QTest::addColumn<bool>("pictures"); // ART-0001 .. ART-0012 have photos in WF-MAG
        QTest::addColumn<QString>("newIndex");
        QTest::newRow("pictures, one already linked, availability set") << true << true << "ART-0002";
        QTest::newRow("no pictures, both new, availability not set") << false << false << "ART-0014";
    }
    void productsAdd()
    {
        QFETCH(bool, setAvailability);
        QFETCH(bool, pictures);
        QFETCH(QString, newIndex);
        // With pictures, the pair is ART-0001 (already linked to product 11) and ART-0002, both in
        // the drills node; without, ART-0013 and ART-0014 from the drivers node.
        const QString otherIndex = pictures ? QStringLiteral("ART-0001") : QStringLiteral("ART-0013");
        // The config is changed before trigger, so the command reads the new value.
        stage.dm()->AppConfig()->WFMAGConfigDB()->SyncStockSetAvailability = setAvailability;
        MessageBoxWatcher boxes;
        focusCategory(3);
        QString title;
        // The picker is opened on this node before the articles are selected.
        const int node = pictures ? m_drills : m_drivers;
        onModal<TfGetInvent>([&, node, newIndex, otherIndex](TfGetInvent *p) {
            title = p->windowTitle();
            p->LocateCategoryTreeId(node);
            selectArticles(p, {otherIndex, newIndex});
            p->cxBtnSelect->click();
        });
        w->actProductsAdd()->trigger();
        QCOMPARE(title, QStringLiteral("Wybierz artykuł(y) do dodania"));
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(w->WaitPanel()->isHidden());

        // Product 11 keeps category 2 and gains 3; no second product with code ART-0001 is
        // created.
        if (pictures) {
            // The linked article's product joins the category; no second product.
            QCOMPARE(categoriesOf(11), (QList<qint64>{2, 3}));
            QCOMPARE(shop(QStringLiteral("select count(*) from st_product where code = 'ART-0001'")).toInt(), 1);
        }
        // The new product is found through its WF-MAG link row, then checked for its category,
        // code, wholesale price and stock.
        const qint64 added =
            shop(QStringLiteral("select product_id from ol_wfmag_product_ext where wfmag_indeks_katalogowy = '%1'").arg(newIndex))
                .toLongLong();
        QVERIFY(added > 0);
        QCOMPARE(categoriesOf(added), QList<qint64>{3});
        QCOMPARE(shop(QStringLiteral("select code from st_product where id = %1").arg(added)).toString(), newIndex);
        QCOMPARE(
            shop(QStringLiteral("select count(*) from st_product_has_wholesale where product_id = %1 and price_a > 0").arg(added))
                .toInt(),
            1);
        QVERIFY(shop(QStringLiteral("select stock from st_product where id = %1").arg(added)).toInt() > 0);
        // MariaDB returns 1 or 0 for "is null", so availability is null exactly when the setting
        // is off.
        QCOMPARE(shop(QStringLiteral("select availability_id is null from st_product where id = %1").arg(added)).toInt(),
                 setAvailability ? 0 : 1);
        // With pictures, one article is new and one is linked: one AddProduct and one assignment;
        // without, two AddProduct calls and no assignment.
        QCOMPARE(calls(QStringLiteral("AddProduct")).size(), pictures ? 1 : 2);
        QCOMPARE(calls(QStringLiteral("AssignProductToCategory")).size(), pictures ? 1 : 0);
        QCOMPARE(calls(QStringLiteral("AddProductImage")).isEmpty(), !pictures);
        // The last product added is focused.
        const qint64 last = shop(QStringLiteral("select max(id) from st_product")).toLongLong();
        QCOMPARE(w->SelectedProductId(), last);
    }

    void productsLinkAndUnlink()
    {
        focusCategory(2);
        selectProducts({12});
        // Product 12 has no WF-MAG link, so linking is enabled.
        QVERIFY(w->actProductsLinkToWFMAG()->isEnabled());
        onModal<TfGetInvent>([](TfGetInvent *p) {
            // The picker is expected to open on the drills node, the one category 2 is linked to,
            // so ART-0003 is found without choosing a node.
            selectArticles(p, {QStringLiteral("ART-0003")}); // the picker opened on the category's WF-MAG node
            p->cxBtnSelect->click();
        });
        w->actProductsLinkToWFMAG()->trigger();
        QCOMPARE(
            shop(QStringLiteral("select wfmag_indeks_katalogowy from ol_wfmag_product_ext where product_id = 12")).toString(),
            QStringLiteral("ART-0003"));
        QCOMPARE(w->SelectedProductId(), 12);
        QVERIFY(w->actProductsUnlinkWFMAG()->isEnabled());

        {
            MessageBoxWatcher no(QStringLiteral("No"));
            w->actProductsUnlinkWFMAG()->trigger();
            QCOMPARE(no.captions, QStringList{QStringLiteral("Rozłącz")});
        }
        // Answering "No" keeps the link.
        QVERIFY(!shop(QStringLiteral("select wfmag_indeks_katalogowy from ol_wfmag_product_ext where product_id = 12")).isNull());
        MessageBoxWatcher yes(QStringLiteral("Yes"));
        // Confirming clears the index but keeps the link row, and linking is enabled again.
        w->actProductsUnlinkWFMAG()->trigger();
        // The row stays, without an index.
        QCOMPARE(shop(QStringLiteral(
                          "select count(*) from ol_wfmag_product_ext where product_id = 12 and wfmag_indeks_katalogowy is null"))
                     .toInt(),
                 1);
        QVERIFY(w->actProductsLinkToWFMAG()->isEnabled());
    }

    void productsDelete_data()
    {
        // onlyLink ticks the dialog's checkbox for removing products from the category only.
        QTest::addColumn<bool>("onlyLink");
        QTest::addColumn<bool>("failFirst");
        QTest::newRow("only from the category") << true << false;
        QTest::newRow("from the shop") << false << false;
        QTest::newRow("from the shop, the first refused") << false << true;
    }
    void productsDelete()
    {
        QFETCH(bool, onlyLink);
        QFETCH(bool, failFirst);
        // Only the next DeleteProduct request fails; product 11 is deleted first, so it is the one
        // refused.
        if (failFirst)
            stage.engine.shop->failNext(QStringLiteral("DeleteProduct"), 1, shopsandbox::FaultKind::SoapFault,
                                        QStringLiteral("Zamówiony"));
        focusCategory(2);
        selectProducts({11, 12});
        QString question;
        // The dialog lists the selected names in order; the test sets the checkbox and confirms.
        onModal<TfDlgDeleteArtInventDev>([&](TfDlgDeleteArtInventDev *d) {
            question = d->Text();
            d->cxChkBoxOnlyCategoryLink->setChecked(onlyLink);
            d->cxBtnYes->click();
        });
        MessageBoxWatcher boxes;
        w->actProductsDelete()->trigger();
        // The question lists the product names one per line, in selection order.
        QCOMPARE(question, QStringLiteral("Usunąć wymienione poniżej artykuły?\nWiertarka A\nWiertarka B"));
        const int left = shop(QStringLiteral("select count(*) from st_product where id in (11, 12)")).toInt();
        // Removing only from the category keeps both products and product 11's link row, and
        // leaves 11 with no category.
        if (onlyLink) {
            QCOMPARE(left, 2);
            QCOMPARE(categoriesOf(11), QList<qint64>{});
            QCOMPARE(shop(QStringLiteral("select count(*) from ol_wfmag_product_ext where product_id = 11")).toInt(), 1);
        } else {
            // A refused product and its link row stay; the other one is deleted.
            QCOMPARE(left, failFirst ? 1 : 0);
            QCOMPARE(shop(QStringLiteral("select count(*) from ol_wfmag_product_ext where product_id = 11")).toInt(),
                     failFirst ? 1 : 0);
        }
        QCOMPARE(boxes.texts,
                 failFirst ? QStringList{QStringLiteral("Nie można usunąć artykułu 'Wiertarka A' [Zamówiony].")} : QStringList());
        if (failFirst)
            QCOMPARE(boxes.captions, QStringList{QStringLiteral("Wystąpiły następujące błędy:")});
        // The choice is remembered for the next time.
        TfDlgDeleteArtInventDev again(nullptr);
        // A new dialog opens with the checkbox as the last one left it.
        QCOMPARE(again.OnlyCategoryLink(), onlyLink);
    }

    // Drops on "Ogród" (3): from "<Bez kategorii>" assigned (Ctrl or not),
    // from a category copied with Ctrl, moved without.
    void productsDrop_data()
    {
        // Source is the tree key the test focuses first; -1 is used for the row that drops product
        // 14, which has no category.
        QTest::addColumn<qint64>("source");
        QTest::addColumn<QList<qint64>>("products");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QList<qint64>>("categoriesAfter"); // of the first product
        QTest::addColumn<bool>("mainIsTarget");
        // Assign: product 14 gets category 3 as its main one, whether or not Ctrl is held.
        QTest::newRow("assign, Ctrl ignored") << qint64(-1) << QList<qint64>{14} << true << "Przypisz do kategorii"
                                              << "Przypisać artykuł 'Koc' do kategorii 'Ogród'?" << QList<qint64>{3} << true;
        // Copy with Ctrl: products keep category 2 as their main one and gain 3 beside it, so
        // is_default on 3 is 0.
        QTest::newRow("copy") << qint64(2) << QList<qint64>{11, 12} << true << "Przekopiuj do kategorii"
                              << "Przekopiować wymienione poniżej artykuły do kategorii 'Ogród'?\nWiertarka A\nWiertarka B"
                              << QList<qint64>{2, 3} << false;
        // Move without Ctrl: category 2 is replaced by 3, which becomes the main one.
        QTest::newRow("move") << qint64(2) << QList<qint64>{11, 12} << false << "Przenieś do kategorii"
                              << "Przenieść wymienione poniżej artykuły do kategorii 'Ogród'?\nWiertarka A\nWiertarka B"
                              << QList<qint64>{3} << true;
    }
    void productsDrop()
    {
        QFETCH(qint64, source);
        QFETCH(QList<qint64>, products);
        QFETCH(bool, ctrl);
        QFETCH(QString, title);
        QFETCH(QString, question);
        QFETCH(QList<qint64>, categoriesAfter);
        QFETCH(bool, mainIsTarget);
        focusCategory(source);
        selectProducts(products);
        QString seen;
        // Starts true so the later check fails unless the dialog actually hid its checkbox.
        bool boxShown = true;
        onModal<TfDlgDeleteArtInventDev>([&](TfDlgDeleteArtInventDev *d) {
            seen = d->windowTitle() + QLatin1Char('|') + d->Text();
            boxShown = d->cxChkBoxOnlyCategoryLink->isVisible();
            d->cxBtnYes->click();
        });
        MessageBoxWatcher boxes;
        // The confirmation dialog may come up only after the drop event is handled, so the results
        // are waited for below.
        drop(3, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // Waits for the dialog and then for the wait panel to close before the shop is read.
        QTRY_VERIFY(!seen.isEmpty());
        QTRY_VERIFY(w->WaitPanel()->isHidden());
        QCOMPARE(seen, title + QLatin1Char('|') + question);
        // The delete dialog is reused for drops, with its checkbox hidden.
        QVERIFY(!boxShown);
        QCOMPARE(categoriesOf(products.first()), categoriesAfter);
        // is_default tells whether category 3 became the product's main category.
        QCOMPARE(shop(QStringLiteral("select is_default from st_product_has_category where product_id = %1 and category_id = 3")
                          .arg(products.first()))
                     .toInt(),
                 mainIsTarget ? 1 : 0);
        QCOMPARE(boxes.texts, QStringList());
    }

    // Moving two products when the shop refuses the first: the error list
    // names it, it stays where it was, the second one moves.
    void productsMoveWithARefusal()
    {
        // Only the first assignment of the move, product 11's, is refused.
        stage.engine.shop->failNext(QStringLiteral("AssignProductToCategory"), 1, shopsandbox::FaultKind::SoapFault,
                                    QStringLiteral("Kategoria zablokowana"));
        focusCategory(2);
        selectProducts({11, 12});
        onModal<TfDlgDeleteArtInventDev>([](TfDlgDeleteArtInventDev *d) { d->cxBtnYes->click(); });
        MessageBoxWatcher boxes;
        drop(3, Qt::NoModifier);
        // Waits for the error list box, which appears after the drop has been processed.
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.captions.first(), QStringLiteral("Wystąpiły następujące błędy:"));
        QCOMPARE(boxes.texts.first(),
                 QStringLiteral("Nie można dodać do wybranej kategorii artykułu 'Wiertarka A' [Kategoria zablokowana]."));
        // The refused product keeps category 2; product 12 is moved.
        QCOMPARE(categoriesOf(11), QList<qint64>{2});
        QCOMPARE(categoriesOf(12), QList<qint64>{3});
    }

    void productsMoveOntoTheirOwnCategoryIsRefused()
    {
        focusCategory(2);
        selectProducts({11});
        MessageBoxWatcher boxes;
        // Dropping on the category the products already belong to only shows a box.
        drop(2, Qt::NoModifier);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts.first(), QStringLiteral("Wybrane artykuły już są w kategorii 'Wiertarki'."));
        QCOMPARE(categoriesOf(11), QList<qint64>{2});
        // No shop request is sent for it.
        QVERIFY(calls(QStringLiteral("AssignProductToCategory")).isEmpty());
        QVERIFY(calls(QStringLiteral("RemoveProductFromCategory")).isEmpty());
    }

    // "Synchronizuj" limited to the selected products: only they are updated.
    void synchronizeSelectedOnly()
    {
        // Links product 12 to ART-0002 and renames both products, so a sync that rewrites names
        // shows which ones it touched.
        QVERIFY(stage
                    .shop(QStringLiteral(
                        "INSERT INTO ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) VALUES (12, 'ART-0002');\n"
                        "UPDATE st_product SET opt_name = 'stara nazwa' WHERE id in (11, 12);\n"))
                    .isEmpty());
        // Zero sync times turn prices and stock off; a nonzero product-data time with the name
        // flag turns both of those on.
        TWFMAGConfig *wf = stage.dm()->AppConfig()->WFMAGConfigDB();
        wf->SyncTimePrice = 0;
        wf->SyncTimeStock = 0;
        wf->SyncTimeInventData = 5;
        wf->bSyncInventDataName = true;
        focusCategory(2);
        selectProducts({12});
        QString preset;
        bool offered = false;
        // The dialog reads its switches from the config; the test records them, then limits the
        // run to selected products and starts it.
        onModal<TfExportWFMagToSoteParams>([&](TfExportWFMagToSoteParams *d) {
            const TSyncSwitches s = d->Switches();
            // Each switch is printed as 0 or 1 in the order prices, stock, product data, name, so
            // the settings above give "0011".
            preset = QStringLiteral("%1%2%3%4").arg(s.prices).arg(s.stock).arg(s.productData).arg(s.name);
            offered = d->cxChkBoxTylkoZaznaczone->isEnabled();
            d->cxChkBoxTylkoZaznaczone->setChecked(true);
            d->cxBtnStart->click();
        });
        MessageBoxWatcher boxes;
        w->actProductsSynchronize()->trigger();
        // The switches match the config, and the selected-only option was available.
        QCOMPARE(preset, QStringLiteral("0011"));
        QVERIFY(offered);
        QCOMPARE(boxes.captions, QStringList{QStringLiteral(":-)")});
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Uaktualnienie przebiegło pomyślnie.\nZmodyfikowano produktów: 1")});
        QCOMPARE(calls(QStringLiteral("UpdateProduct")).size(), 1);
        // The one UpdateProduct request is for product 12; product 11 keeps its old name even
        // though it is linked too.
        QVERIFY(calls(QStringLiteral("UpdateProduct")).first().startsWith(QLatin1String("id=12 ")));
        QCOMPARE(shop(QStringLiteral("select opt_name from st_product where id = 11")).toString(), QStringLiteral("stara nazwa"));
        QVERIFY(shop(QStringLiteral("select opt_name from st_product where id = 12")).toString() != QLatin1String("stara nazwa"));
    }
};

QTEST_MAIN(TestProductCommands)
#include "tst_productcommands.moc"
