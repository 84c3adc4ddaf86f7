/*
 * Builds the products page: a category tree shown through TCategorySorter beside a product grid
 * whose query depends on the focused category. Moving focus in the tree calls RefreshProducts,
 * which reopens the list with either the in-category or the without-category condition and
 * restores the focused product. RefreshCategoryTree reloads the tree, keeps its expanded branches
 * and the focused node, and reads the products once at the end. While it runs, the model's Tag is
 * 1, so the focus handler ignores the focus changes the reload causes. Product rows dropped on a
 * category go out through productsDropped only when the target id is positive.
 */
#include "app/client/mainwindow/TProductsPage.h"

#include "app/client/mainwindow/TCategorySorter.h"
#include "app/client/mainwindow/TCategoryTreeView.h"
#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/TLookupList.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "ui/common/ProgramIcons.h"
#include "ui/common/TOBJIni.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

namespace {

// Shop products with their link to a WF-MAG article.
const char *const kInventList =
    "SELECT prdkt.id, prdkt.code, prdkt.opt_name, prdkt.price, prdkt.active, prdkt.stock, prdkt.availability_id\n"
    ", prdkt.producer_id\n"
    ", wpe.wfmag_indeks_katalogowy, if(isnull(wpe.wfmag_indeks_katalogowy) = 1, 58, 57) as IconId\n"
    "FROM st_product prdkt\n"
    "LEFT JOIN ol_wfmag_product_ext wpe on (prdkt.id = wpe.product_id)";

// Condition of the product list for a real category (binds :CatId).
const char *const kInventInCategory = "prdkt.id in (select product_id from st_product_has_category where category_id = :CatId)";
// Condition of the product list for "<Bez kategorii>" (and no category).
const char *const kInventWithoutCategory = "prdkt.id not in (select distinct product_id from st_product_has_category)";

// What the looked-up columns are sorted by.
const char *const kSortAvailability = "(select opt_availability_name from st_availability a where a.id = prdkt.availability_id)";
// Sorting a lookup column by these subqueries orders the rows by the name shown rather than by the
// stored availability_id or producer_id.
const char *const kSortProducer = "(select opt_name from st_producer p where p.id = prdkt.producer_id)";

} // namespace

TProductsPage::TProductsPage(TfAppMain *window)
    : TListPage(window, "cxTbShtProducts")
{
    // Both lists are keyed on id and translate availability_id and producer_id into names for the
    // lookup columns below; RefreshLookups re-reads the data module's queries behind them.
    m_availability = new TLookupList(m_dm->MyQryAvailabilityList(), QStringLiteral("id"), this);
    m_producers = new TLookupList(m_dm->MyQryProducerList(), QStringLiteral("id"), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("ProductsSplitter"));
    // Neither panel can be dragged down to zero width.
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    // ---- Categories ----
    auto *catPanel = new QWidget(m_splitter);
    catPanel->setObjectName(QStringLiteral("OfcGzmProductsCategoryPanel"));
    auto *catLayout = new QVBoxLayout(catPanel);
    catLayout->setContentsMargins(0, 0, 0, 0);
    catLayout->setSpacing(2);
    QToolBar *catBar = pageToolBar(QStringLiteral("Produkty - kategorie"), catPanel);
    catBar->setIconSize(QSize(20, 20));
    catBar->addAction(window->actProductsCategoryAdd());
    catBar->addAction(window->actProductsCategoryAddSub());
    catBar->addAction(window->actProductsCategoryEdit());
    catBar->addAction(window->actProductsCategoryDelete());
    catBar->addSeparator();
    catBar->addAction(window->actProductsCategoryShowOnWWW());
    catBar->addAction(window->actProductsCategoryRefresh());
    catBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    catLayout->addWidget(catBar);

    // The hierarchy is built from id and parent_id. Columns 1 and 2 exist only so their values can
    // be read; the view hides them below.
    m_categoryModel = new TSqlTreeModel({treeCol(QStringLiteral("Nazwa kategorii"), "cat_name", TTreeColumn::Text, 250),
                                         treeCol(QStringLiteral("id"), "id", TTreeColumn::Text, 60, Qt::AlignLeft, true),
                                         treeCol(QStringLiteral("wfmag_id_kategorii_tree"), "wfmag_id_kategorii_tree",
                                                 TTreeColumn::Text, 60, Qt::AlignLeft, true)},
                                        QStringLiteral("id"), QStringLiteral("parent_id"), this);
    m_categoryModel->setObjectName(QStringLiteral("MyQryCategoryTree"));
    // A node with a negative id, such as "<Bez kategorii>", gets the grey folder. Both icons are
    // created once, on the first call.
    m_categoryModel->NodeIcon = [](const QSqlRecord &row) {
        static const QIcon folder = ProgramIcon(QStringLiteral("folder")), none = ProgramIcon(QStringLiteral("folder-grey"));
        return row.value(QStringLiteral("id")).toLongLong() < 0 ? none : folder;
    };
    m_categorySorter = new TCategorySorter(this);
    m_categorySorter->setSourceModel(m_categoryModel);
    m_categorySorter->sort(0, Qt::AscendingOrder);
    m_categoryTree = new TCategoryTreeView(catPanel);
    m_categoryTree->setObjectName(QStringLiteral("cxDBTreeLstSOTECategory"));
    // The view sees only sorter indices, so every index taken from it must go through mapToSource
    // before m_categoryModel->Value reads it.
    m_categoryTree->setModel(m_categorySorter);
    m_categoryTree->setColumnHidden(1, true);
    m_categoryTree->setColumnHidden(2, true);
    m_categoryTree->setHeaderHidden(false);
    m_categoryTree->header()->setStretchLastSection(true);
    m_categoryTree->header()->setSectionsClickable(false);
    m_categoryTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_categoryTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_categoryTree->setUniformRowHeights(true);
    m_categoryTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Gives the view the category id of any of its indices, read through column 0 of the source;
    // it returns -1 when the index does not map.
    m_categoryTree->NodeId = [this](const QModelIndex &i) -> qint64 {
        const QModelIndex s = m_categorySorter->mapToSource(i.siblingAtColumn(0));
        return s.isValid() ? m_categoryModel->Value(s, QStringLiteral("id")).toLongLong() : -1;
    };
    catLayout->addWidget(m_categoryTree);
    connect(m_categoryTree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TProductsPage::categoryFocusChanged);
    connect(m_categoryTree, &TCategoryTreeView::productsDropped, this, &TProductsPage::dropped);

    // ---- Products ----
    auto *prodPanel = new QWidget(m_splitter);
    auto *prodLayout = new QVBoxLayout(prodPanel);
    prodLayout->setContentsMargins(0, 0, 0, 0);
    prodLayout->setSpacing(2);
    QToolBar *prodBar = pageToolBar(QStringLiteral("Produkty - towary"), prodPanel);
    prodBar->addAction(window->actProductsLinkToWFMAG());
    prodBar->addAction(window->actProductsUnlinkWFMAG());
    prodBar->addSeparator();
    prodBar->addAction(window->actProductsAdd());
    prodBar->addAction(window->actProductsDelete());
    prodBar->addSeparator();
    prodBar->addAction(window->actProductShowOnWWWPanel());
    prodBar->addSeparator();
    prodBar->addAction(window->actProductsRefresh());
    compactButton(prodBar, window->actProductsLinkToWFMAG());
    compactButton(prodBar, window->actProductsUnlinkWFMAG());
    compactButton(prodBar, window->actProductsDelete());
    prodLayout->addWidget(prodBar);

    // The fields named here come from kInventList. The lookup columns show names through
    // m_availability and m_producers and sort with the subqueries above.
    makeList(
        {
            linkCol(QStringLiteral("Połączony"), QStringLiteral("Rozłączony")),
            col(QStringLiteral("Nazwa"), "opt_name", TListColumn::Text, 300),
            col(QStringLiteral("Na stanie w sklepie"), "stock", TListColumn::Integer, 120),
            col(QStringLiteral("Indeks katalogow [WF-MAG]"), "wfmag_indeks_katalogowy", TListColumn::Text, 160),
            col(QStringLiteral("Cena netto"), "price", TListColumn::Currency, 90),
            col(QStringLiteral("Kod"), "code", TListColumn::Text, 120),
            col(QStringLiteral("Aktywny"), "active", TListColumn::Check, 64),
            lookupCol(QStringLiteral("Dostępność"), "availability_id", 120, m_availability, "name", kSortAvailability),
            lookupCol(QStringLiteral("Producent"), "producer_id", 140, m_producers, "name", kSortProducer),
            hiddenCol("id"),
        },
        "MyQryInventList", "cxGrdInventsDBTV", prodPanel, true);
    // The grid is only a drag source: rows are dragged out to the category tree and never dropped
    // back onto it.
    m_grid->setDragEnabled(true);
    m_grid->setDragDropMode(QAbstractItemView::DragOnly);
    m_grid->setDefaultDropAction(Qt::CopyAction);
    prodLayout->addWidget(m_grid);
    m_splitter->addWidget(catPanel);
    m_splitter->addWidget(prodPanel);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // 273 is the same width LoadLayout uses as its default.
    m_splitter->setSizes({273, 900});
}

void TProductsPage::RefreshLookups()
{
    m_dm->RefreshAvailabilityList();
    m_dm->RefreshProducerList();
}

// The tree reload ends by reading the products, so the second block runs only when the tree was
// already open or that product read failed.
void TProductsPage::ReadIfClosed()
{
    if (!m_categoryModel->IsOpen())
        RefreshCategoryTree(-1, false);
    if (!m_model->IsOpen()) {
        RefreshLookups();
        RefreshProducts(SelectedCategoryId(), -1, false);
    }
}

// ------------------------------------------------------------ category tree

QModelIndex TProductsPage::focusedCategory() const
{
    // Returns a source-model index at column 0, or an invalid index when nothing is focused.
    const QModelIndex current = m_categoryTree->currentIndex();
    if (!current.isValid())
        return QModelIndex();
    return m_categorySorter->mapToSource(current.siblingAtColumn(0));
}

void TProductsPage::categoryFocusChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Tag 1 means RefreshCategoryTree is reloading, and it reads the products itself afterwards. A
    // move to another column of the same row does not change the category.
    if (m_categoryModel->Tag == 1 || current.siblingAtColumn(0) == previous.siblingAtColumn(0))
        return;
    // When focus is lost altogether, the products that belong to no category are read.
    RefreshProducts(current.isValid() ? SelectedCategoryId() : -1, -1, false);
}

qint64 TProductsPage::SelectedCategoryId() const
{
    // Returns -1 when the tree is closed, has no focus, or the id is null. A negative node id
    // passes through unchanged.
    if (!m_categoryModel->IsOpen())
        return -1;
    const QModelIndex i = focusedCategory();
    if (!i.isValid())
        return -1;
    const QVariant v = m_categoryModel->Value(i, QStringLiteral("id"));
    return v.isNull() ? -1 : v.toLongLong();
}

qint64 TProductsPage::SelectedCategoryParentId() const
{
    if (!m_categoryModel->IsOpen())
        return 0;
    return m_categoryModel->Value(focusedCategory(), QStringLiteral("parent_id")).toLongLong();
}

// Uses the parent node in the tree, not the parent_id field, so a top-level node yields -1.
qint64 TProductsPage::ParentNodeCategoryId() const
{
    const QModelIndex i = focusedCategory();
    if (!i.isValid() || !i.parent().isValid())
        return -1;
    return m_categoryModel->Value(i.parent(), QStringLiteral("id")).toLongLong();
}

QVariant TProductsPage::FocusedCategoryValue(const QString &field) const
{
    return m_categoryModel->Value(focusedCategory(), field);
}

void TProductsPage::dropped(const QModelIndex &target, const QVector<qint64> &ids, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex s = m_categorySorter->mapToSource(target.siblingAtColumn(0));
    const qint64 targetId = m_categoryModel->Value(s, QStringLiteral("id")).toLongLong();
    // Drops on the no-category node (negative id) and on a target whose id reads as 0 or less are
    // ignored.
    if (targetId <= 0)
        return;
    emit productsDropped(targetId, m_categoryModel->Value(s, QStringLiteral("cat_name")).toString(), ids, modifiers);
}

// ------------------------------------------------------------------ refresh

void TProductsPage::RefreshCategoryTree(qint64 categoryId, bool quiet)
{
    // Tag is raised before anything else, so the currentChanged signals from Close, Load and
    // setCurrentIndex are ignored by categoryFocusChanged.
    m_categoryModel->Tag = 1;
    m_categoryTree->setUpdatesEnabled(false);
    // -1 keeps the focused node. A closed tree falls back to 0, which focuses the first row.
    if (categoryId < 0)
        categoryId = m_categoryModel->IsOpen() ? SelectedCategoryId() : 0;
    // Opened branches stay open across the reload.
    QList<QVariant> expanded;
    // Walks the expanded nodes depth-first and records their source ids. Children of a collapsed
    // node are not visited, so a branch is kept only if its whole path was open.
    std::function<void(const QModelIndex &)> collect = [&](const QModelIndex &parent) {
        for (int r = 0; r < m_categorySorter->rowCount(parent); ++r) {
            const QModelIndex i = m_categorySorter->index(r, 0, parent);
            if (m_categoryTree->isExpanded(i)) {
                expanded.append(m_categoryModel->Value(m_categorySorter->mapToSource(i), QStringLiteral("id")));
                collect(i);
            }
        }
    };
    collect(QModelIndex());

    // If the read fails the tree stays empty; quiet only suppresses the message.
    m_categoryModel->Close();
    QSqlQuery q;
    if (m_dm->ShopRead(q, TIntegratorClass::GetCategoryTreeSQL())) {
        m_categoryModel->Load(q);
    } else if (!quiet) {
        const QSqlError e = q.lastError();
        // The server's message is shown when there is one, otherwise the driver's text.
        showListError(e.databaseText().isEmpty() ? e.text() : e.databaseText());
    }
    // Ids that are gone after the reload are skipped.
    for (const QVariant &id : expanded) {
        const QModelIndex s = m_categoryModel->IndexOfKey(id);
        if (s.isValid())
            m_categoryTree->expand(m_categorySorter->mapFromSource(s));
    }
    QModelIndex focus;
    // Example: categoryId 15 has been deleted, so IndexOfKey finds no row, focus stays invalid,
    // and row 0 of the sorter gets focus.
    if (categoryId != 0)
        focus = m_categorySorter->mapFromSource(m_categoryModel->IndexOfKey(categoryId));
    if (!focus.isValid())
        focus = m_categorySorter->index(0, 0);
    if (focus.isValid()) {
        m_categoryTree->selectionModel()->setCurrentIndex(focus, QItemSelectionModel::ClearAndSelect);
        m_categoryTree->scrollTo(focus);
    }
    m_categoryTree->setUpdatesEnabled(true);
    // Tag is lowered only after focus is set; the products are then read once, here.
    m_categoryModel->Tag = 0;
    RefreshProducts(SelectedCategoryId(), -1, quiet);
}

void TProductsPage::RefreshProducts(qint64 categoryId, qint64 productId, bool quiet)
{
    m_grid->setUpdatesEnabled(false);
    m_model->Tag = 1;
    // -1 keeps the focused product. If the list is closed, 0 is used.
    if (productId < 0)
        productId = m_model->IsOpen() ? SelectedId() : 0;
    m_model->Close();
    QString error;
    bool ok;
    // Zero or a negative id, such as the -1 of "<Bez kategorii>" or of no focus, lists the
    // products in no category. Only a positive id binds :CatId.
    if (categoryId <= 0)
        ok = m_model->Open(QString::fromUtf8(kInventList), QString::fromUtf8(kInventWithoutCategory), {}, &error);
    else
        ok = m_model->Open(QString::fromUtf8(kInventList), QString::fromUtf8(kInventInCategory),
                           {{QStringLiteral(":CatId"), categoryId}}, &error);
    if (!ok && !quiet)
        showListError(error);
    m_grid->setUpdatesEnabled(true);
    // With categoryId 0 the remembered product is dropped and focusRow gets 0.
    focusRow(categoryId != 0 ? productId : 0, true);
    m_model->Tag = 0;
    // Action states are updated after the list and its focus are settled.
    m_window->UpdateActions();
}

// ------------------------------------------------------------------- layout

void TProductsPage::LoadLayout(TOBJIni *ini, const QString &section)
{
    TListPage::LoadLayout(ini, section);
    // The default is the designed width: the splitter's own sizes are not laid
    // out yet while the window is being created.
    QVariant v;
    // 273 is the designed width of the category panel.
    ini->ReadValue(section, QStringLiteral("OfcGzmProductsCategoryPanel.Width"), v, TOBJIni::vtInteger, 273);
    // Widths of 40 or less leave the constructor's sizes in place. Example: a saved 300 on a
    // splitter whose width is still 0 gives total = max(0, 500) = 500 and sizes {300, 200};
    // QSplitter rescales them when it is laid out.
    if (v.toInt() > 40) {
        const int total = qMax(m_splitter->width(), v.toInt() + 200);
        m_splitter->setSizes({v.toInt(), total - v.toInt()});
    }
}

void TProductsPage::SaveLayout(TOBJIni *ini, const QString &section) const
{
    TListPage::SaveLayout(ini, section);
    // Index 0 is the category panel, because it was added to the splitter first.
    ini->WriteValue(section, QStringLiteral("OfcGzmProductsCategoryPanel.Width"), TOBJIni::vtInteger,
                    m_splitter->sizes().value(0));
}
