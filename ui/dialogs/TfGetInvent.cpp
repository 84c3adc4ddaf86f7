/*
 * Builds a picker in which the category tree of one warehouse drives an article grid, and a search
 * box can replace the grid's rows with finds from the whole catalogue. Tree rows come from
 * kTreeSql into TWFMagCategoryTreeModel. A change of the tree's current node calls treeNodeChosen,
 * which ends any search and runs kArticleSql, plus the caller's extra lines, for that node's
 * category. Keystrokes restart a single-shot timer whose timeout runs searchNow through
 * ArticleSearch with a row cap. m_searching, m_searchedText and m_searchCapped record which of the
 * two lists the grid holds. Both lists pass through showArticles, which arranges the visible
 * columns. The splitter and window placement are written back in the destructor.
 */
#include "ui/dialogs/TfGetInvent.h"

#include "core/engine/TDM.h"
#include "core/erp/ArticleSearch.h"
#include "core/erp/SqlRun.h"
#include "core/settings/TAppConfig.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FormPlacement.h"
#include "ui/dialogs/TQueryRowsModel.h"
#include "ui/dialogs/TWFMagCategoryTreeModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// Used as the object name and as the settings section for placement and splitter values.
const char *const TfGetInvent::kFormName = "fGetInvent";
// Each edit restarts the single-shot timer, so a search runs this many milliseconds after the last
// key rather than after every key.
const int TfGetInvent::kSearchDelayMs = 250;
// :idMagazynu is bound to m_warehouseId in loadTree.
const char *const TfGetInvent::kTreeSql = "select dk.*\r\n"
                                          ", linked = null\r\n"
                                          "from dbo.OLNK5_vDrzewoKategorii dk\r\n"
                                          "where dk.id_magazynu = :idMagazynu";
// No quote characters in the SQL comments: placeholders after a quote would be
// taken for text.
const char *const TfGetInvent::kArticleSql = "select a.ID_ARTYKULU\r\n"
                                             ", a.NAZWA\r\n"
                                             ", a.NAZWA_ORYG\r\n"
                                             ", a.UWAGI\r\n"
                                             ", a.OPIS\r\n"
                                             ", a.INDEKS_KATALOGOWY\r\n"
                                             ", linked = null -- room for a mark of articles already in the shop\r\n"
                                             "from dbo.ARTYKUL a\r\n"
                                             "-- articles of one category node; callers may narrow them with further lines\r\n"
                                             "where a.ID_KATEGORII_TREE = :idKategoriiTree";

namespace {

// Tree width used when LstCategoryW has not been stored.
const int kDesignTreeWidth = 250;

struct ArticleColumn {
    const char *field;
    const char *caption;
    int width;
};

// The grid's columns in the order shown; the others are hidden. At the
// dialog's first size the catalogue index is still in sight.
const ArticleColumn kShown[] = {
    {"NAZWA", "Nazwa", 210},
    {"NAZWA_ORYG", "Nazwa org.", 130},
    {"OPIS", "Opis", 150},
    {"UWAGI", "Uwagi", 100},
    {"INDEKS_KATALOGOWY", "Indeks katalogowy", 130},
};
// Initial dialog width; the splitter's grid pane gets this width minus the tree width.
const int kDesignWidth = 1080;

} // namespace

// A warehouse id of 0 or below falls back to the configured default warehouse. The search SQL is
// built once, with the same extra condition that is appended to the article query below.
TfGetInvent::TfGetInvent(QWidget *owner, TDM *dm, const char *extraCondition, int warehouseId)
    : QDialog(owner)
    , m_dm(dm)
    , m_warehouseId(warehouseId > 0 ? warehouseId : dm->AppConfig()->WFMAGConfigDB()->DomyslnyMagazyn)
    , m_articleSql(QString::fromUtf8(kArticleSql))
    , m_searchSql(ArticleSearch::Sql(extraCondition ? QString::fromUtf8(extraCondition) : QString()))
    , m_searchTimer(new QTimer(this))
    , m_tree(new TWFMagCategoryTreeModel(this))
    , m_articles(new TQueryRowsModel(this))
    , m_sorted(new QSortFilterProxyModel(this))
{
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QStringLiteral("Wybierz artykuł(y)"));
    // Both a null pointer and an empty string leave the article query unchanged; otherwise the
    // text becomes a new line after the WHERE line.
    if (extraCondition && *extraCondition)
        m_articleSql += QStringLiteral("\r\n") + QString::fromUtf8(extraCondition);
    for (const ArticleColumn &c : kShown)
        m_articles->SetCaption(QLatin1String(c.field), QString::fromUtf8(c.caption));
    m_sorted->setSourceModel(m_articles);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_sorted->setSortLocaleAware(true);

    cxDBTreeLstCategory = new QTreeView(this);
    cxDBTreeLstCategory->setObjectName(QStringLiteral("cxDBTreeLstCategory"));
    cxDBTreeLstCategory->setModel(m_tree);
    cxDBTreeLstCategory->setHeaderHidden(true);
    cxDBTreeLstCategory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxDBTreeLstCategory->setSelectionMode(QAbstractItemView::SingleSelection);
    cxDBTreeLstCategory->setUniformRowHeights(true);
    // Every change of the current node reloads the grid. This includes the node set by the
    // constructor and by LocateCategoryTreeId.
    connect(cxDBTreeLstCategory->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfGetInvent::treeNodeChosen);

    cxGrdArtsDBTV = new QTableView(this);
    cxGrdArtsDBTV->setObjectName(QStringLiteral("cxGrdArtsDBTV"));
    cxGrdArtsDBTV->setModel(m_sorted);
    cxGrdArtsDBTV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrdArtsDBTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrdArtsDBTV->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrdArtsDBTV->setAlternatingRowColors(true);
    cxGrdArtsDBTV->setWordWrap(false);
    // With no sort section set, enabling sorting keeps the query's row order until a header is
    // clicked.
    cxGrdArtsDBTV->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    cxGrdArtsDBTV->setSortingEnabled(true);
    cxGrdArtsDBTV->horizontalHeader()->setStretchLastSection(true);
    cxGrdArtsDBTV->verticalHeader()->setDefaultSectionSize(cxGrdArtsDBTV->fontMetrics().height() + 8);
    cxGrdArtsDBTV->verticalHeader()->setMinimumWidth(14); // the row indicator
    cxGrdArtsDBTV->verticalHeader()->setHighlightSections(true);
    connect(cxGrdArtsDBTV, &QTableView::doubleClicked, this, &TfGetInvent::choose);

    cxSplitter = new QSplitter(Qt::Horizontal, this);
    cxSplitter->setObjectName(QStringLiteral("cxSplitter"));
    cxSplitter->addWidget(cxDBTreeLstCategory);
    cxSplitter->addWidget(cxGrdArtsDBTV);
    // The tree pane may be dragged shut to width 0, which saveLayout records as closed. The grid
    // pane cannot be collapsed.
    cxSplitter->setCollapsible(0, true);
    cxSplitter->setCollapsible(1, false);
    cxSplitter->setStretchFactor(1, 1);

    const TDialogButtons footer = MakeDialogButtons(this, QStringLiteral("Wybierz"), QStringLiteral("cxBtnSelect"));
    cxBtnSelect = footer.accept;
    cxBtnCancel = footer.cancel;
    connect(cxBtnSelect, &QPushButton::clicked, this, &TfGetInvent::choose);

    cxTxtSearch = new QLineEdit(this);
    cxTxtSearch->setObjectName(QStringLiteral("cxTxtSearch"));
    cxTxtSearch->setPlaceholderText(
        QStringLiteral("Szukaj w całym katalogu magazynu: indeks katalogowy, nazwa lub kod (np. kod kreskowy)"));
    cxTxtSearch->setClearButtonEnabled(true);
    cxTxtSearch->setMaxLength(100);
    auto *searchLabel = new QLabel(QStringLiteral("&Szukaj:"), this);
    searchLabel->setBuddy(cxTxtSearch);
    m_searchTimer->setObjectName(QStringLiteral("tmrSearch"));
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, &TfGetInvent::searchNow);
    // textEdited fires only for the operator's own edits, not for setText or clear. So Search and
    // treeNodeChosen change the box without starting the timer.
    connect(cxTxtSearch, &QLineEdit::textEdited, m_searchTimer, qOverload<>(&QTimer::start));
    // The clear button and Enter: at once, so that Enter picks from what was typed.
    connect(cxTxtSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty())
            searchNow();
    });
    // When the timer is not running, the typed text has already been searched, so Enter does
    // nothing more here.
    connect(cxTxtSearch, &QLineEdit::returnPressed, this, [this] {
        if (m_searchTimer->isActive())
            searchNow();
    });
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(cxTxtSearch, 1);

    lblSearchInfo = new QLabel(this);
    lblSearchInfo->setObjectName(QStringLiteral("lblSearchInfo"));
    lblSearchInfo->setTextFormat(Qt::PlainText);

    QHBoxLayout *buttons = footer.row;
    // The info label sits left of the buttons and takes the row's spare width.
    buttons->insertWidget(0, lblSearchInfo, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(searchRow);
    main->addWidget(cxSplitter, 1);
    main->addLayout(buttons);

    resize(kDesignWidth, 560);
    const QString section = QLatin1String(kFormName);
    FormPlacement::Restore(this, section, TOBJIni::pfPosition | TOBJIni::pfState);
    // Negative stored widths are clamped to 0. The width remembered for reopening defaults to this
    // value and is never below 40.
    const int treeWidth =
        std::max(0, FormPlacement::Read(section, QStringLiteral("LstCategoryW"), TOBJIni::vtInteger, kDesignTreeWidth).toInt());
    m_treeWidthAfterOpen =
        std::max(40, FormPlacement::Read(section, QStringLiteral("SpltPosAfterOpen"), TOBJIni::vtInteger, treeWidth).toInt());
    const bool open = FormPlacement::Read(section, QStringLiteral("SpltState"), TOBJIni::vtBoolean, true).toBool();
    // With nothing stored: open, tree 250 and grid max(200, 1080 - 250) = 830. When closed, the
    // tree gets 0 and the grid still gets width minus the stored tree width.
    cxSplitter->setSizes({open ? std::max(40, treeWidth) : 0, std::max(200, width() - treeWidth)});

    loadTree();
    // Making the first node current emits currentChanged, which loads its articles. With an empty
    // tree no signal comes, so the articles are loaded directly.
    const QModelIndex first = m_tree->index(0, 0);
    if (first.isValid())
        cxDBTreeLstCategory->setCurrentIndex(first);
    else
        loadArticles();
    cxDBTreeLstCategory->setFocus();
}

TfGetInvent::~TfGetInvent()
{
    saveLayout();
}

// An open tree stores its current width in both keys. A closed one stores the last open width, so
// reopening restores it. For example, sizes {0, 1080} write LstCategoryW = m_treeWidthAfterOpen
// and SpltState = false.
void TfGetInvent::saveLayout()
{
    const QString section = QLatin1String(kFormName);
    FormPlacement::Save(this, section);
    const QList<int> sizes = cxSplitter->sizes();
    const bool open = !sizes.isEmpty() && sizes.first() > 0;
    if (open)
        m_treeWidthAfterOpen = sizes.first();
    FormPlacement::Write(section, QStringLiteral("LstCategoryW"), TOBJIni::vtInteger,
                         open ? sizes.first() : m_treeWidthAfterOpen);
    FormPlacement::Write(section, QStringLiteral("SpltPosAfterOpen"), TOBJIni::vtInteger, m_treeWidthAfterOpen);
    FormPlacement::Write(section, QStringLiteral("SpltState"), TOBJIni::vtBoolean, open);
}

// If the query fails, the tree is emptied and an error box is shown. The constructor then finds no
// first node and loads the articles itself.
void TfGetInvent::loadTree()
{
    QSqlQuery q(m_dm->MSConn());
    QString error;
    if (!SqlRun::Open(q, QString::fromUtf8(kTreeSql), {{QStringLiteral(":idMagazynu"), m_warehouseId}}, &error)) {
        m_tree->Clear();
        TUI::ShowMessageBox(this, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        return;
    }
    m_tree->Load(q);
}

// The blocker keeps clear() from reaching the textChanged handler. Without it, the empty text
// would run searchNow and then loadArticles, and loadArticles below would run the node query a
// second time.
void TfGetInvent::treeNodeChosen()
{
    // A node chosen while searching ends the search.
    if (m_searching || !cxTxtSearch->text().isEmpty()) {
        m_searchTimer->stop();
        const QSignalBlocker quiet(cxTxtSearch);
        cxTxtSearch->clear();
    }
    loadArticles();
}

// Resets all search state before loading, so a failed node query still leaves the dialog out of
// search mode.
void TfGetInvent::loadArticles()
{
    if (m_searching) {
        // The node's articles in the query's order again.
        m_sorted->sort(-1);
        cxGrdArtsDBTV->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    m_searching = false;
    m_searchCapped = false;
    m_searchedText.clear();
    setInfo(QString());
    // A node without a WF-MAG category id asks for category 0: no articles.
    const int category = m_tree->CategoryTreeId(cxDBTreeLstCategory->currentIndex());
    QSqlQuery q(m_dm->MSConn());
    QString error;
    if (!SqlRun::Open(q, m_articleSql, {{QStringLiteral(":idKategoriiTree"), category}}, &error)) {
        m_articles->Clear();
        TUI::ShowMessageBox(this, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        return;
    }
    showArticles(q, -1);
}

// setText emits textChanged but not textEdited. So for non-empty text, only the explicit searchNow
// call searches.
void TfGetInvent::Search(const QString &text)
{
    cxTxtSearch->setText(text);
    searchNow();
}

// Stopping the timer first keeps a pending timeout from repeating the same search.
void TfGetInvent::searchNow()
{
    m_searchTimer->stop();
    const QString typed = cxTxtSearch->text().trimmed();
    if (typed.isEmpty()) {
        // Back to the focused tree node's articles.
        if (m_searching)
            loadArticles();
        return;
    }
    // The text is compared after trimming, so typing a trailing space while searching does not run
    // the query again.
    if (m_searching && typed == m_searchedText)
        return;
    m_searching = true;
    m_searchedText = typed;
    QSqlQuery q(m_dm->MSConn());
    QString error;
    // On failure m_searching and m_searchedText are already set, so the same text is not retried
    // until it changes.
    if (!ArticleSearch::Open(q, m_searchSql, m_warehouseId, typed, &error)) {
        // Typing goes on: the problem is shown beside the buttons, not in a box per key.
        m_articles->Clear();
        m_searchCapped = false;
        setInfo(QStringLiteral("Wyszukiwanie nie powiodło się: ") + error, true);
        m_dm->WriteLog(QStringLiteral("Wybór artykułu: wyszukiwanie nie powiodło się: ") + error);
        return;
    }
    showArticles(q, ArticleSearch::kMaxRows);
    // Finds come in no set order: shown by catalogue index.
    const int index = m_articles->FieldIndex(QStringLiteral("INDEKS_KATALOGOWY"));
    if (index >= 0) {
        cxGrdArtsDBTV->sortByColumn(index, Qt::AscendingOrder);
        if (m_sorted->rowCount() > 0)
            cxGrdArtsDBTV->setCurrentIndex(m_sorted->index(0, std::max(0, m_articles->FieldIndex(QStringLiteral("NAZWA")))));
    }
    // A capped list takes priority over the count, because the count would then only equal the
    // cap.
    const int found = m_articles->rowCount();
    if (m_searchCapped)
        setInfo(QStringLiteral("Pokazano pierwsze %1 znalezionych artykułów. Wpisz więcej, aby zawęzić wyszukiwanie.")
                    .arg(ArticleSearch::kMaxRows),
                true);
    else if (found == 0)
        setInfo(QStringLiteral("Nie znaleziono artykułów."));
    else
        setInfo(QStringLiteral("Znalezione artykuły: %1").arg(found));
}

// A problem text is shown in a separate colour; otherwise the label's style sheet is reset to the
// default.
void TfGetInvent::setInfo(const QString &text, bool problem)
{
    lblSearchInfo->setText(text);
    lblSearchInfo->setStyleSheet(problem ? QStringLiteral("QLabel { color: #a0522d; }") : QString());
}

// Only a search passes a row limit, so the node list from loadArticles (-1) is never marked
// capped. Every column is hidden, then each kShown field that exists is unhidden and moved to the
// next visual slot.
void TfGetInvent::showArticles(QSqlQuery &q, int maxRows)
{
    m_articles->Load(q, maxRows);
    m_searchCapped = maxRows >= 0 && m_articles->Truncated();
    QHeaderView *header = cxGrdArtsDBTV->horizontalHeader();
    for (int c = 0; c < m_articles->columnCount(); ++c)
        cxGrdArtsDBTV->setColumnHidden(c, true);
    int visual = 0;
    for (const ArticleColumn &col : kShown) {
        const int c = m_articles->FieldIndex(QLatin1String(col.field));
        if (c < 0)
            continue;
        cxGrdArtsDBTV->setColumnHidden(c, false);
        header->moveSection(header->visualIndex(c), visual++);
        // Widths the operator set stay from one list to the next.
        if (!m_widthsSet)
            cxGrdArtsDBTV->setColumnWidth(c, col.width);
    }
    // The flag is set only after a list that had at least one shown column. Design widths are
    // therefore applied once, and later lists keep any widths the operator dragged.
    m_widthsSet = m_widthsSet || visual > 0;
    const int name = m_articles->FieldIndex(QStringLiteral("NAZWA"));
    // The current row is put on the top row's NAZWA cell, or on column 0 when NAZWA is absent. In
    // single-selection mode this also selects the row, so choose can accept it.
    if (m_sorted->rowCount() > 0)
        cxGrdArtsDBTV->setCurrentIndex(m_sorted->index(0, std::max(0, name)));
}

// In extended mode, Ctrl and Shift clicks select several articles for SelectedArticleIds.
void TfGetInvent::SetMultiSelect(bool multi)
{
    cxGrdArtsDBTV->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// When the found node differs from the current one, setCurrentIndex triggers treeNodeChosen, which
// ends any search and loads that node's articles.
bool TfGetInvent::LocateCategoryTreeId(int idKategoriiTree)
{
    const QModelIndex index = m_tree->IndexOfCategoryTreeId(idKategoriiTree);
    if (!index.isValid())
        return false;
    cxDBTreeLstCategory->setCurrentIndex(index);
    cxDBTreeLstCategory->scrollTo(index);
    return true;
}

// selectedRows comes in selection order, so it is sorted by proxy row to give top-to-bottom
// display order before each row is mapped to its source row.
QVariantList TfGetInvent::SelectedArticleIds() const
{
    QModelIndexList rows = cxGrdArtsDBTV->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QVariantList ids;
    for (const QModelIndex &r : std::as_const(rows))
        ids << m_articles->Value(m_sorted->mapToSource(r).row(), QStringLiteral("ID_ARTYKULU"));
    return ids;
}

int TfGetInvent::SelectedCount() const
{
    return int(cxGrdArtsDBTV->selectionModel()->selectedRows().size());
}

// Unlike the customer picker, the current row counts here even when it is not selected.
QVariant TfGetInvent::focusedValue(const QString &field) const
{
    const QModelIndex current = cxGrdArtsDBTV->currentIndex();
    if (!current.isValid())
        return QVariant();
    return m_articles->Value(m_sorted->mapToSource(current).row(), field);
}

QString TfGetInvent::FocusedIndeksKatalogowy() const
{
    return focusedValue(QStringLiteral("INDEKS_KATALOGOWY")).toString().trimmed();
}

QString TfGetInvent::FocusedNazwa() const
{
    return focusedValue(QStringLiteral("NAZWA")).toString().trimmed();
}

// Accepts only when at least one row is selected; a double-click on an empty grid does nothing.
void TfGetInvent::choose()
{
    if (SelectedCount() > 0)
        accept();
}
