/*
 * The "Historia" page: a toolbar with retry, show, dismiss and refresh actions and kind, period
 * and only-problems filters, over a vertical splitter with the open problems grid above the runs
 * grid. Each action and each filter change is run through the window's RunCommand. Refresh reads
 * both lists from the data module's run journal, hands them to the two models, restores the
 * problem selection by id, and updates the open-problem label and the actions. The selection in
 * the problems grid drives the actions: retry and dismiss use every selected id, show needs
 * exactly one.
 */
#include "app/client/mainwindow/THistoryPage.h"

#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/THistoryModels.h"
#include "core/engine/TDM.h"
#include "core/engine/TProblemRetry.h"
#include "core/engine/TRunJournal.h"
#include "core/erp/TWFMagUserClass.h"
#include "ui/common/TUI.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QIcon icon(const QString &name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

// Shared setup of both grids; widths are applied by model column index, so moving a header section
// later does not change which column gets which width.
QTableView *grid(const QString &name, QAbstractItemModel *model, QWidget *parent, const QList<int> &widths)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // Row height is the font height plus 8 px of padding.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setHighlightSections(false);
    for (int i = 0; i < widths.size(); ++i)
        view->setColumnWidth(i, widths.at(i));
    return view;
}

} // namespace

THistoryPage::THistoryPage(TDM *dm, TfAppMain *window)
    : QWidget(window)
    , m_dm(dm)
    , m_window(window)
{
    setObjectName(QStringLiteral("cxTbShtHistory"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_actRetry = new QAction(icon(QStringLiteral("state-sync")), QStringLiteral("Ponów"), this);
    m_actRetry->setObjectName(QStringLiteral("actHistoryRetry"));
    m_actRetry->setToolTip(QStringLiteral("Ponów zaznaczone: przepisz zamówienie lub zsynchronizuj produkt jeszcze raz"));
    m_actShow = new QAction(icon(QStringLiteral("document-edit")), QStringLiteral("Pokaż"), this);
    m_actShow->setObjectName(QStringLiteral("actHistoryShow"));
    m_actShow->setToolTip(QStringLiteral("Pokaż zamówienie lub produkt na jego stronie"));
    m_actDismiss = new QAction(icon(QStringLiteral("window-close")), QStringLiteral("Odrzuć"), this);
    m_actDismiss->setObjectName(QStringLiteral("actHistoryDismiss"));
    m_actDismiss->setToolTip(QStringLiteral("Oznacz zaznaczone problemy jako rozwiązane bez ponawiania"));
    m_actRefresh = new QAction(icon(QStringLiteral("view-refresh")), QStringLiteral("Odśwież"), this);
    m_actRefresh->setObjectName(QStringLiteral("actHistoryRefresh"));
    m_actRefresh->setToolTip(QStringLiteral("Odśwież historię"));
    connect(m_actRetry, &QAction::triggered, this, [this] { m_window->RunCommand([this] { RetrySelected(); }); });
    connect(m_actShow, &QAction::triggered, this, [this] { m_window->RunCommand([this] { ShowSelected(); }); });
    connect(m_actDismiss, &QAction::triggered, this, [this] { m_window->RunCommand([this] { DismissSelected(); }); });
    connect(m_actRefresh, &QAction::triggered, this, [this] { m_window->RunCommand([this] { Refresh(); }); });

    auto *bar = new QToolBar(QStringLiteral("Historia"), this);
    bar->setObjectName(QStringLiteral("HistoryBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(22, 22));
    bar->addActions({m_actRetry, m_actShow, m_actDismiss});
    bar->addSeparator();
    auto *filters = new QWidget(bar);
    auto *fl = new QHBoxLayout(filters);
    fl->setContentsMargins(6, 0, 6, 0);
    fl->addWidget(new QLabel(QStringLiteral("Rodzaj:"), filters));
    m_kind = new QComboBox(filters);
    m_kind->setObjectName(QStringLiteral("cmbHistoryKind"));
    // "Wszystkie" carries an empty string as its data, which becomes an empty filter.kind; every
    // other item carries its kind key.
    m_kind->addItem(QStringLiteral("Wszystkie"), QString());
    for (const char *kind : {"prices", "stock", "data", "orders", "retry"})
        m_kind->addItem(TRunJournal::KindName(QLatin1String(kind)), QLatin1String(kind));
    fl->addWidget(m_kind);
    fl->addSpacing(8);
    fl->addWidget(new QLabel(QStringLiteral("Okres:"), filters));
    m_period = new QComboBox(filters);
    m_period->setObjectName(QStringLiteral("cmbHistoryPeriod"));
    // Each item's data is the number of days, 0 meaning the whole history.
    m_period->addItem(QStringLiteral("Ostatnia doba"), 1);
    m_period->addItem(QStringLiteral("Ostatnie 7 dni"), 7);
    m_period->addItem(QStringLiteral("Ostatnie 30 dni"), 30);
    m_period->addItem(QStringLiteral("Całość"), 0);
    // Set before the filters are connected, so the default of 7 days does not start a refresh
    // during construction.
    m_period->setCurrentIndex(1);
    fl->addWidget(m_period);
    fl->addSpacing(8);
    m_onlyProblems = new QCheckBox(QStringLiteral("Tylko z problemami"), filters);
    m_onlyProblems->setObjectName(QStringLiteral("chkHistoryOnlyProblems"));
    fl->addWidget(m_onlyProblems);
    bar->addWidget(filters);
    bar->addSeparator();
    bar->addAction(m_actRefresh);
    layout->addWidget(bar);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("HistorySplitter"));
    split->setChildrenCollapsible(false);
    auto *problemBox = new QGroupBox(QStringLiteral("Otwarte problemy"), split);
    problemBox->setObjectName(QStringLiteral("GrpBoxHistoryProblems"));
    auto *pl = new QVBoxLayout(problemBox);
    pl->setContentsMargins(4, 8, 4, 4);
    m_problems = new TProblemListModel(this);
    m_problems->setObjectName(QStringLiteral("HistoryProblems"));
    m_problemGrid = grid(QStringLiteral("cxGrdHistoryProblems"), m_problems, problemBox, {135, 95, 130, 100, 80, 520, 50, 135});
    m_problemGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the visual order changes: Reason moves to the last place and takes the stretched
    // section, while the model still reports it at ColReason and it keeps the width given for that
    // index.
    m_problemGrid->horizontalHeader()->moveSection(TProblemListModel::ColReason, TProblemListModel::ColumnCount - 1);
    // The context menu shows the same three actions as the toolbar.
    m_problemGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_problemGrid->addActions({m_actRetry, m_actShow, m_actDismiss});
    pl->addWidget(m_problemGrid);
    auto *runBox = new QGroupBox(QStringLiteral("Przebiegi synchronizacji"), split);
    runBox->setObjectName(QStringLiteral("GrpBoxHistoryRuns"));
    auto *rl = new QVBoxLayout(runBox);
    rl->setContentsMargins(4, 8, 4, 4);
    m_runs = new TRunListModel(this);
    m_runs->setObjectName(QStringLiteral("HistoryRuns"));
    m_runGrid = grid(QStringLiteral("cxGrdHistoryRuns"), m_runs, runBox, {135, 100, 85, 75, 75, 135, 200, 400});
    m_runGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    rl->addWidget(m_runGrid);
    split->addWidget(problemBox);
    split->addWidget(runBox);
    split->setSizes({320, 320});
    layout->addWidget(split);

    connect(m_problemGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    // A double click triggers the Show action, so it goes through RunCommand like the toolbar
    // button.
    connect(m_problemGrid, &QTableView::doubleClicked, this, [this] { m_actShow->trigger(); });
    // All three filters share one handler that reads the page again with the new filter.
    const auto refilter = [this] { m_window->RunCommand([this] { Refresh(); }); };
    connect(m_kind, &QComboBox::currentIndexChanged, this, refilter);
    connect(m_period, &QComboBox::currentIndexChanged, this, refilter);
    connect(m_onlyProblems, &QCheckBox::toggled, this, refilter);

    // The label is parented to the main window, not placed in this page's layout.
    m_count = new QLabel(window);
    m_count->setObjectName(QStringLiteral("lblOpenProblems"));
    m_count->setContentsMargins(6, 0, 6, 0);
    // With nothing selected yet this disables all three selection actions.
    UpdateActions();
}

QList<qint64> THistoryPage::selectedProblemIds() const
{
    QList<qint64> ids;
    const QModelIndexList rows = m_problemGrid->selectionModel()->selectedRows();
    for (const QModelIndex &i : rows)
        ids << m_problems->Row(i.row()).id;
    // selectedRows gives one index per fully selected row; the ids are sorted so they come out in
    // id order rather than in selection order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void THistoryPage::UpdateActions()
{
    const int selected = int(m_problemGrid->selectionModel()->selectedRows().size());
    m_actRetry->setEnabled(selected > 0);
    m_actDismiss->setEnabled(selected > 0);
    // Show opens one item's page, so it needs exactly one selected row.
    m_actShow->setEnabled(selected == 1);
}

void THistoryPage::Refresh()
{
    // The selection is saved by id first because Set resets the model and clears it.
    const QList<qint64> keep = selectedProblemIds();
    TRunJournal::Filter filter;
    filter.kind = m_kind->currentData().toString();
    filter.days = m_period->currentData().toInt();
    filter.onlyProblems = m_onlyProblems->isChecked();
    QVector<TRunJournal::Run> runs;
    QVector<TRunJournal::Problem> problems;
    QString error;
    TRunJournal *journal = m_dm->Journal();
    // If ReadOpenProblems fails, ReadRuns is not called and runs stays empty; the models are still
    // set, so after an error the lists show only what was read.
    if (!journal->ReadOpenProblems(filter, problems, &error) || !journal->ReadRuns(filter, runs, &error))
        TUI::ShowMessageBox(m_window, QStringLiteral("Wystąpił błąd:\r\nNie można odczytać historii synchronizacji: ") + error,
                            MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
    m_problems->Set(problems);
    m_runs->Set(runs);
    // Ids no longer listed, resolved or filtered out, simply drop out of the selection.
    for (const qint64 id : keep) {
        const int row = m_problems->RowOf(id);
        if (row >= 0)
            m_problemGrid->selectionModel()->select(m_problems->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    UpdateProblemCount();
    UpdateActions();
}

void THistoryPage::UpdateProblemCount()
{
    m_openCount = m_dm->Journal()->OpenProblemCount();
    // A negative count means it could not be read; the label's text and tooltip are cleared.
    if (m_openCount < 0) {
        m_count->setText(QString());
        m_count->setToolTip(QString());
        return;
    }
    m_count->setText(QStringLiteral("Otwarte problemy: %1").arg(m_openCount));
    // The label turns red and bold while any problem is open, plain at zero.
    m_count->setStyleSheet(m_openCount > 0 ? QStringLiteral("QLabel { color: #b02020; font-weight: 600; }") : QString());
    m_count->setToolTip(m_openCount > 0 ? QStringLiteral("Szczegóły na stronie \"Historia\".") : QString());
}

void THistoryPage::RetrySelected()
{
    const QList<qint64> ids = selectedProblemIds();
    if (ids.isEmpty())
        return;
    // The progress maximum is the number of selected ids, and the callback moves the bar to the
    // done count after each item.
    m_window->ShowMessagePanel(true, true, QStringLiteral("Ponawianie zaznaczonych pozycji..."));
    m_window->SetProgressMax(int(ids.size()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TProblemRetry::Result result =
        TProblemRetry::Run(m_dm, ids, [this](int done, int) { m_window->SetProgressPosition(done); });
    QApplication::restoreOverrideCursor();
    m_window->ShowMessagePanel(false, false, QStringLiteral("..."));
    // The lists are read again before the result box opens, so the items that were resolved are
    // already gone from the grid behind it.
    Refresh();
    if (!result.error.isEmpty()) {
        TUI::ShowMessageBox(m_window, QStringLiteral("Wystąpił błąd:\r\n") + result.error, MessageBoxStyle::ErrorOk,
                            QStringLiteral("Błąd"));
        return;
    }
    // Counts of resolved and still failing items, then one line per item from the result; any
    // failure makes it a warning rather than information.
    const QString text = QStringLiteral("Rozwiązano: %1\r\nNadal z błędem: %2\r\n\r\n").arg(result.resolved).arg(result.failed)
                         + result.lines.join(QStringLiteral("\r\n"));
    TUI::ShowMessageBox(m_window, text, result.failed > 0 ? MessageBoxStyle::WarningOk : MessageBoxStyle::InformationOk,
                        QStringLiteral("Ponowienie"));
}

void THistoryPage::ShowSelected()
{
    const QModelIndexList rows = m_problemGrid->selectionModel()->selectedRows();
    // Returns unless exactly one row is selected, the same rule UpdateActions uses for the action.
    if (rows.size() != 1)
        return;
    // The problem is copied because the page changes and refreshes below may reset this model.
    const TRunJournal::Problem p = m_problems->Row(rows.first().row());
    if (p.itemType == QLatin1String("order")) {
        m_window->SetCurrentPage(TfAppMain::PageOrders);
        // Both filters on: the order is listed whether copied or not.
        for (QCheckBox *c : {m_window->OrdersPage()->chkOrdersCopied(), m_window->OrdersPage()->chkOrdersNotCopied()}) {
            // Signals are blocked so ticking a box does not start a read of its own; RefreshOrders
            // below does the one read, focused on the order.
            const QSignalBlocker quiet(c);
            c->setChecked(true);
        }
        m_window->RefreshOrders(p.itemId, false);
        // If the focused order after the read is another one, the order is no longer listed.
        if (m_window->SelectedOrderId() != p.itemId)
            TUI::ShowMessageBox(m_window, QStringLiteral("Zamówienia %1 nie ma już w sklepie.").arg(p.itemLabel),
                                MessageBoxStyle::WarningOk, QStringLiteral("Uwaga"));
        return;
    }
    // Item types other than order and product do nothing.
    if (p.itemType != QLatin1String("product"))
        return;
    // Category is the product's lowest category id, or 0 if the query fails or the product has
    // none.
    qint64 category = 0;
    QSqlQuery q;
    if (m_dm->ShopRead(q,
                       QStringLiteral("select category_id from st_product_has_category where product_id = :id "
                                      "order by category_id limit 1"),
                       {{QStringLiteral(":id"), p.itemId}})
        && q.next())
        category = q.value(0).toLongLong();
    m_window->SetCurrentPage(TfAppMain::PageProducts);
    // The category tree moves only when a category was found; otherwise the products are read with
    // category 0.
    if (category > 0)
        m_window->RefreshCategoryTree(category, true);
    m_window->RefreshProducts(category, p.itemId, false);
    if (m_window->SelectedProductId() != p.itemId)
        TUI::ShowMessageBox(m_window, QStringLiteral("Produktu %1 nie ma już w sklepie.").arg(p.itemLabel),
                            MessageBoxStyle::WarningOk, QStringLiteral("Uwaga"));
}

void THistoryPage::DismissSelected()
{
    const QList<qint64> ids = selectedProblemIds();
    if (ids.isEmpty())
        return;
    // No is the default: the problems would leave the list without being put right.
    if (TUI::ShowMessageBox(m_window,
                            QStringLiteral("Oznaczyć zaznaczone problemy (%1) jako rozwiązane bez ponawiania?").arg(ids.size()),
                            MessageBoxStyle::QuestionYesNoDefaultNo, QStringLiteral("Uwaga"))
        != MessageBoxAnswer::Yes)
        return;
    QString error;
    // With no user the login is empty and the note ends after "Odrzucony przez".
    const QString login = m_dm->WFMagUser() ? m_dm->WFMagUser()->Login() : QString();
    if (!m_dm->Journal()->ResolveProblems(ids, QStringLiteral("Odrzucony przez %1").arg(login), &error))
        TUI::ShowMessageBox(m_window, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk,
                            QStringLiteral("Błąd"));
    // The page is read again even after an error, so the grid matches what the journal now holds.
    Refresh();
}
