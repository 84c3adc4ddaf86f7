/*
 * Builds and drives the main window's list pages. makeList creates a TSqlListModel that reads
 * through the data module's ShopRead and puts it in a grid set up by makeGrid. It then connects
 * sorting, selection changes and model resets so the window recomputes its enabled actions. The
 * selection helpers turn the grid's current index and selected rows into ids and field values from
 * the model. Sorting reads the list again and refocuses, by id, the row that had focus. LoadLayout
 * restores the grid through TOBJIni and passes the restored sort indicator to the model, and the
 * static column helpers build the column descriptions derived pages pass to makeList.
 */
#include "app/client/mainwindow/TListPage.h"

#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/TGridDelegate.h"
#include "core/engine/TDM.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Sets up a read-only grid over model. Whole rows are selected, one or many depending on
// multiSelect, and cells cannot be edited. Rows have a fixed height of the font height plus 8
// pixels. Header sections can be moved and clicked to sort. Both headers raise custom context-menu
// requests, but only the horizontal header's request is handled below. The grid is parented to
// parent and returned.
QTableView *makeGrid(const QString &name, TSqlListModel *model, QWidget *parent, bool multiSelect)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setItemDelegate(new TGridDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->setShowGrid(false);
    grid->setWordWrap(false);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setMinimumWidth(16);
    grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no column as sorted until a click or a restored layout sets one.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    const QVector<TListColumn> &cols = model->Columns();
    const QStyle *style = grid->horizontalHeader()->style();
    // The room a caption needs beyond its text: the header margin on both sides, the sort mark and
    // 12 more pixels. For example, a margin of 4 and a mark of 16 give 2*4 + 16 + 12 = 36.
    const int captionRoom = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid->horizontalHeader())
                            + style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, grid->horizontalHeader()) + 12;
    for (int i = 0; i < cols.size(); ++i) {
        // Never narrower than its caption with the sort mark.
        const int caption = grid->horizontalHeader()->fontMetrics().horizontalAdvance(
                                model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString())
                            + captionRoom;
        // Fixed-width columns keep their declared width even when the caption is wider. Other
        // columns take the larger of the two: declared 60 and a caption of 45 + 36 = 81 give 81.
        grid->setColumnWidth(i, cols[i].fixedWidth ? cols[i].width : std::max(cols[i].width, caption));
        if (cols[i].hidden)
            grid->setColumnHidden(i, true);
        // A fixed-width column also cannot be resized by the user.
        if (cols[i].fixedWidth)
            grid->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Fixed);
    }
    // Column customisation: the header's menu lists the columns that may be
    // shown or hidden.
    QObject::connect(grid->horizontalHeader(), &QWidget::customContextMenuRequested, grid, [grid, model](const QPoint &pos) {
        // The menu is built again on every request, so each check mark shows the column's current
        // state and the actions go away when exec returns.
        QMenu menu(grid);
        const QVector<TListColumn> &columns = model->Columns();
        for (int i = 0; i < columns.size(); ++i) {
            // Columns marked not customizable, such as those made by hiddenCol, get no entry, so
            // the user can never reveal them from this menu.
            if (!columns[i].customizable)
                continue;
            // A column with an empty caption still gets a readable entry.
            QAction *a = menu.addAction(columns[i].caption.isEmpty() ? QStringLiteral("(bez nazwy)") : columns[i].caption);
            a->setCheckable(true);
            a->setChecked(!grid->isColumnHidden(i));
            // Unchecking hides column i at once and checking shows it; i is captured by value for
            // each action.
            QObject::connect(a, &QAction::toggled, grid, [grid, i](bool on) { grid->setColumnHidden(i, !on); });
        }
        // pos is in header coordinates, so it is mapped to the screen; exec blocks until the menu
        // closes.
        menu.exec(grid->horizontalHeader()->mapToGlobal(pos));
    });
    return grid;
}

} // namespace

TListPage::TListPage(TfAppMain *window, const char *name)
    : QWidget(window)
    , m_window(window)
    , m_dm(window->DM())
{
    setObjectName(QString::fromLatin1(name));
}

// Must run before any selection, sort or layout member, since they all use m_model and m_grid. The
// model reads through the data module's ShopRead; the lambda captures the data module pointer, not
// the page.
void TListPage::makeList(const QVector<TListColumn> &columns, const char *modelName, const char *gridName, QWidget *parent,
                         bool multiSelect)
{
    TDM *dm = m_dm;
    m_model = new TSqlListModel(
        columns, [dm](QSqlQuery &q, const QString &sql, const SqlParams &params) { return dm->ShopRead(q, sql, params); }, this);
    m_model->setObjectName(QString::fromLatin1(modelName));
    m_grid = makeGrid(QString::fromLatin1(gridName), m_model, parent, multiSelect);
    // Sorting by a column re-reads the list ordered by it, keeping the focused row.
    connect(m_grid->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { sortList(column, order); });
    // A selection change or a model reset (for example after a new reading empties the selection)
    // makes the window recompute its enabled actions.
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { m_window->UpdateActions(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_window->UpdateActions(); });
}

// ---------------------------------------------------------------- selection

int TListPage::focusedRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    // -1 when the grid has no current index.
    return i.isValid() ? i.row() : -1;
}

qint64 TListPage::SelectedId() const
{
    const int row = focusedRow();
    // -1 when the model is not open or no row is focused; otherwise the model's id for the focused
    // row.
    return m_model->IsOpen() && row >= 0 ? m_model->Id(row) : -1;
}

QVariant TListPage::FocusedValue(const QString &field) const
{
    return m_model->Value(focusedRow(), field);
}

int TListPage::SelectedCount() const
{
    // With whole-row selection, this is the number of rows touched by the selection.
    return int(m_grid->selectionModel()->selectedRows().size());
}

QVector<QPair<qint64, QVariant>> TListPage::SelectedRows(const QString &field) const
{
    QVector<QPair<qint64, QVariant>> out;
    QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    // selectedRows come in selection order, so they are sorted by row to give grid order:
    // selecting row 5 and then row 2 yields row 2 first.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &r : rows)
        out.append({m_model->Id(r.row()), m_model->Value(r.row(), field)});
    return out;
}

bool TListPage::IsEmptyValue(const QVariant &v)
{
    // Whitespace-only text counts as empty ("  " is empty), but 0 does not, since its text is "0".
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// ------------------------------------------------------------------ refresh

void TListPage::showListError(const QString &text)
{
    TUI::ShowMessageBox(this, text, MessageBoxStyle::ErrorOk, QStringLiteral("Wystąpił błąd"));
}

void TListPage::focusRow(qint64 id, bool firstWhenMissing)
{
    // id 0 always targets the first row. A missing id targets the first row only when
    // firstWhenMissing is set. Otherwise, and on an empty list, the selection is cleared. Example:
    // id 42 is not in the list and firstWhenMissing is false, so nothing stays selected.
    int row = id != 0 ? m_model->RowOfId(id) : -1;
    if (row < 0 && (firstWhenMissing || id == 0))
        row = m_model->rowCount() > 0 ? 0 : -1;
    if (row < 0) {
        m_grid->selectionModel()->clear();
        return;
    }
    // Keeps the current column so the focused cell does not jump, then moves right past hidden
    // columns. The last column is accepted even if hidden, so the loop always stops on an existing
    // column.
    int column = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : 0;
    while (column < m_model->columnCount() - 1 && m_grid->isColumnHidden(column))
        ++column;
    const QModelIndex index = m_model->index(row, column);
    // Makes the row current and selects the whole of it, dropping any earlier multi-selection.
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_grid->scrollTo(index);
}

void TListPage::sortList(int column, Qt::SortOrder order)
{
    // With the model not open there is no focused row to keep, so only the order is passed to the
    // model.
    if (!m_model->IsOpen()) {
        m_model->sort(column, order);
        return;
    }
    const int row = focusedRow();
    // The focused row's id is taken before the sort because the row number changes with the order;
    // 0 makes focusRow pick the first row.
    const qint64 id = row >= 0 ? m_model->Id(row) : 0;
    m_model->Tag = 1;
    m_model->sort(column, order);
    focusRow(id, true);
    m_model->Tag = 0;
    // Actions are recomputed once more after the focus has been restored.
    m_window->UpdateActions();
}

// ------------------------------------------------------------------- layout

void TListPage::LoadLayout(TOBJIni *ini, const QString &section)
{
    ini->RestoreViewLayout(m_grid, section);
    // A restored sort order is the list's order from its first reading on.
    QHeaderView *h = m_grid->horizontalHeader();
    // The indicator is shown even when the restored layout had turned it off.
    h->setSortIndicatorShown(true);
    // A restored sort section that is not below columnCount becomes -1, so the model is never
    // asked to sort by a column it lacks.
    m_model->sort(h->sortIndicatorSection() < m_model->columnCount() ? h->sortIndicatorSection() : -1, h->sortIndicatorOrder());
}

void TListPage::SaveLayout(TOBJIni *ini, const QString &section) const
{
    ini->SaveViewLayout(m_grid, section);
}

// ------------------------------------------------------------------ columns

QToolBar *TListPage::pageToolBar(const QString &title, QWidget *parent)
{
    // The bar's object name is its title. It cannot be moved or floated, and its context menu is
    // suppressed so the user cannot hide it.
    auto *bar = new QToolBar(title, parent);
    bar->setObjectName(title);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    return bar;
}

void TListPage::compactButton(QToolBar *bar, QAction *action)
{
    // qobject_cast gives null when the action's widget is not a tool button, and then nothing
    // changes.
    if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

TListColumn TListPage::col(const QString &caption, const char *field, TListColumn::Kind kind, int width)
{
    // Fields not set here keep TListColumn's defaults.
    TListColumn c;
    c.caption = caption;
    c.field = QString::fromLatin1(field);
    c.kind = kind;
    c.width = width;
    return c;
}

TListColumn TListPage::hiddenCol(const char *field)
{
    // The caption is the field name itself, of Integer kind and 60 wide. The column is hidden and
    // left out of the header menu.
    TListColumn c = col(QString::fromLatin1(field), field, TListColumn::Integer, 60);
    c.hidden = true;
    c.customizable = false;
    return c;
}

TListColumn TListPage::linkCol(const QString &linked, const QString &unlinked)
{
    // Always reads the IconId field, in a fixed 40-pixel column, with one text for each of the two
    // states.
    TListColumn c = col(QStringLiteral("Poł."), "IconId", TListColumn::Link, 40);
    c.fixedWidth = true;
    c.linkedText = linked;
    c.unlinkedText = unlinked;
    return c;
}

TListColumn TListPage::lookupCol(const QString &caption, const char *keyField, int width, TLookupList *list, const char *shown,
                                 const char *sortExpression, TListColumn::Kind kind)
{
    // keyField is the row's field holding the key, shown is the lookup list's field that is
    // displayed, and sortExpression is what sorting by the column uses. sortExpression is read as
    // UTF-8, while field names are read as Latin-1.
    TListColumn c = col(caption, keyField, kind, width);
    c.lookup = list;
    c.lookupField = QString::fromLatin1(shown);
    c.sortExpression = QString::fromUtf8(sortExpression);
    return c;
}

TTreeColumn TListPage::treeCol(const QString &caption, const char *field, TTreeColumn::Kind kind, int width,
                               Qt::Alignment alignment, bool hidden)
{
    TTreeColumn c;
    c.caption = caption;
    c.field = QString::fromLatin1(field);
    c.kind = kind;
    c.width = width;
    c.alignment = alignment;
    c.hidden = hidden;
    return c;
}
