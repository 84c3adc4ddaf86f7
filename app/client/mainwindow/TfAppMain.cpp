#include "TfAppMain.h"

#include "ProgramIcons.h"
#include "THistoryPage.h"

#include "ClientListSql.h"
#include "SqlRun.h"
#include "TAppConfig.h"
#include "TBusyWait.h"
#include "TCategorySorter.h"
#include "TCategoryTreeView.h"
#include "TDM.h"
#include "TEmptyListHint.h"
#include "TGridDelegate.h"
#include "TIntegratorClass.h"
#include "TLookupList.h"
#include "TOBJIni.h"
#include "TRecordPanelModel.h"
#include "TSqlListModel.h"
#include "TSqlTreeModel.h"
#include "TTrayIcon.h"
#include "TUI.h"
#include "TWaitPanel.h"
#include "TfAbout.h"
#ifdef OLNK5_HAVE_BROWSER
#include "TfCheckAppVersion.h"
#else
#include "SystemBrowserPages.h"
#endif

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

const char *const TfAppMain::kFormName = "fAppMain";

namespace {

const char *const kCatApp = "Aplikacja";
const char *const kCatCategories = "Towary - kategorie";
const char *const kCatProducts = "Towary - produkty";
const char *const kCatCustomers = "Kontrahenci";
const char *const kCatOrders = "Zamówienia";

QIcon icon(const QString &name)
{
    return ProgramIcon(name);
}

bool isEmptyValue(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

QToolBar *pageToolBar(const QString &title, QWidget *parent)
{
    auto *bar = new QToolBar(title, parent);
    bar->setObjectName(title);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    return bar;
}

// Buttons that show their caption beside a small picture.
void compactButton(QToolBar *bar, QAction *action)
{
    if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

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
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    const QVector<TListColumn> &cols = model->Columns();
    const QStyle *style = grid->horizontalHeader()->style();
    const int captionRoom = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid->horizontalHeader())
                            + style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, grid->horizontalHeader()) + 12;
    for (int i = 0; i < cols.size(); ++i) {
        // Never narrower than its caption with the sort mark.
        const int caption = grid->horizontalHeader()->fontMetrics().horizontalAdvance(
                                model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString())
                            + captionRoom;
        grid->setColumnWidth(i, cols[i].fixedWidth ? cols[i].width : std::max(cols[i].width, caption));
        if (cols[i].hidden)
            grid->setColumnHidden(i, true);
        if (cols[i].fixedWidth)
            grid->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Fixed);
    }
    // Column customisation: the header's menu lists the columns that may be
    // shown or hidden.
    QObject::connect(grid->horizontalHeader(), &QWidget::customContextMenuRequested, grid, [grid, model](const QPoint &pos) {
        QMenu menu(grid);
        const QVector<TListColumn> &columns = model->Columns();
        for (int i = 0; i < columns.size(); ++i) {
            if (!columns[i].customizable)
                continue;
            QAction *a = menu.addAction(columns[i].caption.isEmpty() ? QStringLiteral("(bez nazwy)") : columns[i].caption);
            a->setCheckable(true);
            a->setChecked(!grid->isColumnHidden(i));
            QObject::connect(a, &QAction::toggled, grid, [grid, i](bool on) { grid->setColumnHidden(i, !on); });
        }
        menu.exec(grid->horizontalHeader()->mapToGlobal(pos));
    });
    return grid;
}

QWidget *filterBox(QToolBar *bar, QCheckBox *&first, const QString &firstText, QCheckBox *&second, const QString &secondText,
                   bool firstChecked, bool secondChecked)
{
    auto *box = new QWidget(bar);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(8, 0, 8, 0);
    l->setSpacing(10);
    auto *label = new QLabel(QStringLiteral("Filtr:"), box);
    first = new QCheckBox(firstText, box);
    second = new QCheckBox(secondText, box);
    first->setChecked(firstChecked);
    second->setChecked(secondChecked);
    l->addWidget(label);
    l->addWidget(first);
    l->addWidget(second);
    return box;
}

TListColumn col(const QString &caption, const char *field, TListColumn::Kind kind, int width)
{
    TListColumn c;
    c.caption = caption;
    c.field = QString::fromLatin1(field);
    c.kind = kind;
    c.width = width;
    return c;
}

// Present in the row, never shown nor offered.
TListColumn hiddenCol(const char *field)
{
    TListColumn c = col(QString::fromLatin1(field), field, TListColumn::Integer, 60);
    c.hidden = true;
    c.customizable = false;
    return c;
}

// The "Poł." picture: 57 linked, 58 not linked.
TListColumn linkCol(const QString &linked, const QString &unlinked)
{
    TListColumn c = col(QStringLiteral("Poł."), "IconId", TListColumn::Link, 40);
    c.fixedWidth = true;
    c.linkedText = linked;
    c.unlinkedText = unlinked;
    return c;
}

// A value shown from a lookup list, sorted by the shown value.
TListColumn lookupCol(const QString &caption, const char *keyField, int width, TLookupList *list, const char *shown,
                      const QString &sortExpression, TListColumn::Kind kind = TListColumn::Text)
{
    TListColumn c = col(caption, keyField, kind, width);
    c.lookup = list;
    c.lookupField = QString::fromLatin1(shown);
    c.sortExpression = sortExpression;
    return c;
}

TTreeColumn treeCol(const QString &caption, const char *field, TTreeColumn::Kind kind, int width,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool hidden = false)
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

} // namespace

TfAppMain::TfAppMain(TDM *dm, QWidget *parent)
    : QMainWindow(parent)
    , m_dm(dm)
{
    setObjectName(QString::fromLatin1(kFormName));
    setWindowTitle(QStringLiteral("Ostrolink ST5 - Klient"));
    setWindowIcon(ProgramIcon(QStringLiteral("ostrolink")));
    resize(1240, 780);

    m_tray = new TTrayIcon(this);
    m_tray->setObjectName(QStringLiteral("TrayIcon"));

    buildActions();
    buildPages();
    buildMenus();
    buildShortcuts();

    // The engine asks the operator through this window and lets the
    // window's events run during long passes.
    if (TIntegratorClass *integrator = m_dm->Integrator()) {
        integrator->SetInteraction(this);
        integrator->PumpMessages = [] { QCoreApplication::processEvents(); };
    }
    if (!m_dm->UnhandledError)
        m_dm->UnhandledError = [this](const QString &text) {
            TUI::ShowMessageBox(this, QStringLiteral("Wystąpił błąd:\r\n") + text, MessageBoxStyle::ErrorOk,
                                QStringLiteral("Błąd"));
        };
    if (TUI *ui = TUI::Instance())
        ui->SetMainWindow(this);

    // Input meant for this window while a command runs is dropped (the
    // command's own dialogs take theirs); a wait for the shop that lasts
    // shows the wait panel.
    QCoreApplication::instance()->installEventFilter(this);
    TBusyWait::SetLongWaitHandler([this](bool show) { showLongWait(show); });

    // Creation: layout (which may start background synchronisation), lookup
    // lists, the tree with its first node focused and that node's products.
    LoadLayout();
    m_dm->RefreshAvailabilityList();
    m_dm->RefreshProducerList();
    RefreshCategoryTree(0, false);
    m_pages->setCurrentIndex(PageProducts);
    m_categoryTree->setFocus();
    UpdateActions();
}

TfAppMain::~TfAppMain()
{
    TBusyWait::SetLongWaitHandler(nullptr);
    if (TIntegratorClass *integrator = m_dm->Integrator()) {
        if (integrator->Interaction() == this)
            integrator->SetInteraction(nullptr);
        integrator->PumpMessages = nullptr;
    }
    m_dm->UnhandledError = nullptr;
    // Background runs must not report to a tray icon that is gone.
    if (m_dm->IsBackgroundSyncActive())
        m_dm->StopBackgroundSync(nullptr);
    m_tray->hide();
}

// ------------------------------------------------------------------ actions

QAction *TfAppMain::makeAction(QAction *&slot, const char *name, const QString &caption, const QString &hint,
                               const QString &iconName, const QString &category, const QKeySequence &shortcut)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setStatusTip(hint);
    a->setProperty("category", category);
    if (!iconName.isEmpty())
        a->setIcon(icon(iconName));
    if (!shortcut.isEmpty()) {
        // Shown in menus; the window routes the keys itself (see buildShortcuts).
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetShortcut);
    }
    connect(a, &QAction::triggered, this, [this, a] { runAction(a); });
    m_actions.append(a);
    slot = a;
    return a;
}

void TfAppMain::buildActions()
{
    const QString app = QString::fromUtf8(kCatApp), cat = QString::fromUtf8(kCatCategories),
                  prod = QString::fromUtf8(kCatProducts), cust = QString::fromUtf8(kCatCustomers),
                  ord = QString::fromUtf8(kCatOrders);
    makeAction(m_actAppClose, "actAppClose", QStringLiteral("Zakończ"), QString(), QStringLiteral("application-exit"), app);
    makeAction(m_actAppAbout, "actAppAbout", QStringLiteral("O programie..."), QStringLiteral("O programie..."),
               QStringLiteral("help-about"), app);
    makeAction(m_actAppIsNewerVer, "actAppIsNewerVer", QStringLiteral("Czy jest nowsza wersja?"),
               QStringLiteral("Czy jest nowsza wersja?"), QStringLiteral("system-software-update"), app);
    makeAction(m_actAppShowMain, "actAppShowMain", QStringLiteral("Pokaż okno"), QString(), QString(), app);
    makeAction(m_actAppBackgroundSynchronize, "actAppBackgroundSynchronize", QStringLiteral("Synchronizuj w tle"),
               QStringLiteral("Włącz synchronizację w tle."), QStringLiteral("chronometer"), app);
    m_actAppBackgroundSynchronize->setCheckable(true);
    makeAction(m_actProductsSynchronize, "actProductsSynchronize", QStringLiteral("Synchronizuj"),
               QStringLiteral("Uaktualnij dane w sklepie SOTe."), QStringLiteral("folder-sync"), app);

    makeAction(m_actProductsCategoryAdd, "actProductsCategoryAdd", QStringLiteral("Dodaj kategorię"),
               QStringLiteral("Dodaj kategorię"), QStringLiteral("folder-new"), cat);
    makeAction(m_actProductsCategoryAddSub, "actProductsCategoryAddSub", QStringLiteral("Dodaj podkategorię"), QString(),
               QStringLiteral("folder-add"), cat);
    makeAction(m_actProductsCategoryEdit, "actProductsCategoryEdit", QStringLiteral("Edytuj kategorię"),
               QStringLiteral("Edytuj kategorię"), QStringLiteral("document-edit"), cat);
    makeAction(m_actProductsCategoryDelete, "actProductsCategoryDelete", QStringLiteral("Usuń kategorię"),
               QStringLiteral("Usuń kategorię"), QStringLiteral("edit-delete"), cat);
    makeAction(m_actProductsCategoryShowOnWWW, "actProductsCategoryShowOnWWW", QStringLiteral("Pokaż panel WWW"),
               QStringLiteral("Pokaż panel WWW"), QStringLiteral("globe"), cat);
    makeAction(m_actProductsCategoryRefresh, "actProductsCategoryRefresh", QStringLiteral("Odśwież"), QStringLiteral("Odśwież"),
               QStringLiteral("view-refresh"), cat, QKeySequence(Qt::CTRL | Qt::Key_F5));

    makeAction(m_actProductsLinkToWFMAG, "actProductsLinkToWFMAG", QStringLiteral("Połącz"),
               QStringLiteral("Połącz z produktem w WF-MAGu"), QStringLiteral("insert-link"), prod,
               QKeySequence(Qt::CTRL | Qt::Key_P));
    makeAction(m_actProductsUnlinkWFMAG, "actProductsUnlinkWFMAG", QStringLiteral("Rozłącz"),
               QStringLiteral("Usuń połączenie z produktem w WF-MAGu"), QStringLiteral("remove-link"), prod,
               QKeySequence(Qt::CTRL | Qt::Key_R));
    makeAction(m_actProductsAdd, "actProductsAdd", QStringLiteral("Dodaj"),
               QStringLiteral("Dodaj produkt z WF-MAGA do sklepu WWW"), QStringLiteral("list-add"), prod,
               QKeySequence(Qt::Key_Insert));
    makeAction(m_actProductsDelete, "actProductsDelete", QStringLiteral("Usuń"), QStringLiteral("Usuń produkt ze sklepu WWW"),
               QStringLiteral("edit-delete"), prod, QKeySequence(Qt::Key_Delete));
    makeAction(m_actProductsRefresh, "actProductsRefresh", QStringLiteral("Odśwież"), QStringLiteral("Odśwież"),
               QStringLiteral("view-refresh"), prod, QKeySequence(Qt::Key_F5));
    makeAction(m_actProductShowOnWWWPanel, "actProductShowOnWWWPanel", QStringLiteral("Pokaż panel WWW"),
               QStringLiteral("Pokaż produkt w panelu WWW"), QStringLiteral("globe"), prod, QKeySequence(Qt::CTRL | Qt::Key_W));

    makeAction(m_actCustomerLink, "actCustomerLink", QStringLiteral("Połącz"), QStringLiteral("Połącz z kontrahentem w WF-MAGu"),
               QStringLiteral("insert-link"), cust, QKeySequence(Qt::CTRL | Qt::Key_P));
    makeAction(m_actCustomerUnLink, "actCustomerUnLink", QStringLiteral("Rozłącz"),
               QStringLiteral("Usuń połączenie z kontrahentem w WF-MAGu"), QStringLiteral("remove-link"), cust,
               QKeySequence(Qt::CTRL | Qt::Key_P));
    makeAction(m_actCustomerAddToWFMAG, "actCustomerAddToWFMAG", QStringLiteral("Dodaj do WF-MAGa"),
               QStringLiteral("Dodaj kontrahenta do WF-MAGa"), QStringLiteral("contact-new"), cust, QKeySequence(Qt::Key_Insert));
    makeAction(m_actCustomerShowOnWWW, "actCustomerShowOnWWW", QStringLiteral("Pokaż na WWW"),
               QStringLiteral("Edytuj dane kontrahenta w sklepie WWW"), QStringLiteral("globe"), cust,
               QKeySequence(Qt::CTRL | Qt::Key_W));
    makeAction(m_actCustomerRefresh, "actCustomerRefresh", QStringLiteral("Odśwież"), QStringLiteral("Odśwież"),
               QStringLiteral("view-refresh"), cust, QKeySequence(Qt::Key_F5));

    makeAction(m_actOrderCopyToWFMag, "actOrderCopyToWFMag", QStringLiteral("Przepisz do WF-Maga"),
               QStringLiteral("Przepisz do WF-Maga"), QStringLiteral("document-export"), ord, QKeySequence(Qt::Key_Insert));
    makeAction(m_actOrderShowOnWWW, "actOrderShowOnWWW", QStringLiteral("Pokaż w sklepie"), QStringLiteral("Pokaż w sklepie"),
               QStringLiteral("globe"), ord, QKeySequence(Qt::CTRL | Qt::Key_W));
    makeAction(m_actOrderRefresh, "actOrderRefresh", QStringLiteral("Odśwież"), QStringLiteral("Odśwież"),
               QStringLiteral("view-refresh"), ord, QKeySequence(Qt::Key_F5));

    // The page whose shortcuts each page-bound action answers.
    for (QAction *a : {m_actProductsCategoryRefresh, m_actProductsLinkToWFMAG, m_actProductsUnlinkWFMAG, m_actProductsAdd,
                       m_actProductsDelete, m_actProductsRefresh, m_actProductShowOnWWWPanel})
        m_actionPage.insert(a, PageProducts);
    for (QAction *a :
         {m_actCustomerLink, m_actCustomerUnLink, m_actCustomerAddToWFMAG, m_actCustomerShowOnWWW, m_actCustomerRefresh})
        m_actionPage.insert(a, PageCustomers);
    for (QAction *a : {m_actOrderCopyToWFMag, m_actOrderShowOnWWW, m_actOrderRefresh})
        m_actionPage.insert(a, PageOrders);

    // The window's own commands.
    m_handlers.insert(m_actAppClose, [this] { ConfirmClose(); });
    m_handlers.insert(m_actAppAbout, [this] { showAbout(); });
    m_handlers.insert(m_actAppIsNewerVer, [this] { showNewerVersion(); });
    m_handlers.insert(m_actAppShowMain, [this] { showFromTray(); });
    m_handlers.insert(m_actAppBackgroundSynchronize, [this] { toggleBackgroundSync(); });
    m_handlers.insert(m_actProductsCategoryRefresh, [this] { RefreshCategoryTree(-1, false); });
    m_handlers.insert(m_actProductsRefresh, [this] {
        m_dm->RefreshAvailabilityList();
        m_dm->RefreshProducerList();
        RefreshProducts(SelectedCategoryId(), -1, false);
    });
    m_handlers.insert(m_actCustomerRefresh, [this] { RefreshCustomers(-1, false); });
    m_handlers.insert(m_actOrderRefresh, [this] {
        m_dm->RefreshOrderCurrencyList();
        m_dm->RefreshOrderDeliveryList();
        m_dm->RefreshOrderBillingList();
        m_dm->RefreshOrderStatusList();
        RefreshOrders(-1, false);
    });
}

QAction *TfAppMain::ActionByName(const QString &name) const
{
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TfAppMain::SetExecute(QAction *action, std::function<void()> handler)
{
    if (action)
        m_handlers.insert(action, std::move(handler));
}

void TfAppMain::runAction(QAction *action)
{
    // The rule is read again at the moment of running: whatever triggered
    // the action, it runs only while the rule holds.
    UpdateActions();
    if (!action->isEnabled())
        return;
    if (m_commandDepth > 0 && action != m_actAppShowMain)
        return; // a command is running (its wait panel or dialog lets events through)
    const auto it = m_handlers.constFind(action);
    if (it == m_handlers.constEnd() || !*it)
        return;
    const std::function<void()> handler = *it;
    // Closing is no command of its own: the close question guards it.
    if (action == m_actAppClose) {
        handler();
        UpdateActions();
        return;
    }
    runAsCommand(handler);
}

bool TfAppMain::RunCommand(const std::function<void()> &command)
{
    if (m_commandDepth > 0 || !command)
        return false; // a command is running (its wait panel or dialog lets events through)
    runAsCommand(command);
    return true;
}

void TfAppMain::runAsCommand(const std::function<void()> &command)
{
    // The window shows it is busy at once; what is clicked or typed into it
    // meanwhile is dropped, also what the window system still holds when the
    // command ends (it is handled here, while the command still counts).
    QPointer<TfAppMain> self(this);
    if (m_commandDepth++ == 0)
        setCursor(Qt::WaitCursor);
    command();
    if (!self)
        return;
    TBusyWait::ProcessQueuedInput();
    if (--m_commandDepth == 0)
        unsetCursor();
    UpdateActions();
}

bool TfAppMain::eventFilter(QObject *watched, QEvent *event)
{
    if (m_commandDepth > 0 && TBusyWait::IsUserInput(event->type())) {
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->window() == this)
            return true;
        // Shortcuts of this window's actions.
        if (event->type() == QEvent::Shortcut && watched->parent()
            && (watched->parent() == this || watched->parent()->parent() == this))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfAppMain::showLongWait(bool show)
{
    if (show) {
        // A panel a command shows already says what is going on.
        if (m_waitPanel->isVisible())
            return;
        m_longWaitPanel = true;
        placeWaitPanel();
        m_waitPanel->Setup(true, false, QStringLiteral("Proszę czekać, trwa oczekiwanie na odpowiedź sklepu..."));
    } else if (m_longWaitPanel) {
        m_longWaitPanel = false;
        m_waitPanel->Setup(false, false, QStringLiteral("..."));
    }
}

void TfAppMain::ShowHistory()
{
    if (m_commandDepth > 0)
        return;
    if (isMinimized() || !isVisible())
        runAction(m_actAppShowMain);
    raise();
    activateWindow();
    if (m_pages->currentIndex() == PageHistory)
        m_historyPage->Refresh();
    else
        m_pages->setCurrentIndex(PageHistory);
}

void TfAppMain::buildShortcuts()
{
    // One window shortcut per key; it runs the enabled action of the page
    // on screen that carries the key.
    QList<QKeySequence> keys;
    for (QAction *a : m_actionPage.keys())
        if (!a->shortcut().isEmpty() && !keys.contains(a->shortcut()))
            keys.append(a->shortcut());
    for (const QKeySequence &key : keys) {
        auto *sc = new QShortcut(key, this);
        sc->setContext(Qt::WindowShortcut);
        sc->setAutoRepeat(false);
        connect(sc, &QShortcut::activated, this, [this, key] {
            UpdateActions();
            const int page = m_pages->currentIndex();
            for (QAction *a : m_actions) {
                if (a->shortcut() == key && m_actionPage.value(a, -1) == page && a->isEnabled()) {
                    a->trigger();
                    return;
                }
            }
        });
    }
}

static void setRule(QAction *a, bool enabled)
{
    if (a->isEnabled() != enabled)
        a->setEnabled(enabled);
}

void TfAppMain::UpdateActions()
{
    if (m_updatingActions || !m_pages)
        return;
    m_updatingActions = true;
    const int page = m_pages->currentIndex();
    const bool products = page == PageProducts, customers = page == PageCustomers, orders = page == PageOrders;

    setRule(m_actAppClose, true);
    setRule(m_actAppAbout, true);
    setRule(m_actAppIsNewerVer, true);
    setRule(m_actAppShowMain, isMinimized() || !isVisible());
    setRule(m_actAppBackgroundSynchronize, true);
    const bool bgActive = m_dm->IsBackgroundSyncActive();
    m_actAppBackgroundSynchronize->setChecked(bgActive);
    const QString bgHint =
        bgActive ? QStringLiteral("Wyłącz synchronizację w tle.") : QStringLiteral("Włącz synchronizację w tle.");
    m_actAppBackgroundSynchronize->setToolTip(bgHint);
    m_actAppBackgroundSynchronize->setStatusTip(bgHint);
    // The status bar showing the action's hint (the pointer is still on its
    // button) follows the switch.
    const QString shownHint = statusBar()->currentMessage();
    if (shownHint != bgHint
        && (shownHint == QStringLiteral("Wyłącz synchronizację w tle.")
            || shownHint == QStringLiteral("Włącz synchronizację w tle.")))
        statusBar()->showMessage(bgHint);
    setRule(m_actProductsSynchronize, true);

    const QModelIndex node = focusedCategory();
    const bool realCategory = node.isValid() && m_categoryModel->Value(node, QStringLiteral("id")).toLongLong() > 0;
    setRule(m_actProductsCategoryAdd, products);
    for (QAction *a :
         {m_actProductsCategoryAddSub, m_actProductsCategoryEdit, m_actProductsCategoryDelete, m_actProductsCategoryShowOnWWW})
        setRule(a, products && realCategory);
    setRule(m_actProductsCategoryRefresh, products);

    const int productSel = selectedCount(m_productGrid);
    const bool oneProduct = products && m_productModel->IsOpen() && productSel == 1;
    const bool productLinked = oneProduct && !isEmptyValue(FocusedProductValue(QStringLiteral("wfmag_indeks_katalogowy")));
    setRule(m_actProductsLinkToWFMAG, oneProduct && !productLinked);
    setRule(m_actProductsUnlinkWFMAG, oneProduct && productLinked);
    setRule(m_actProductsAdd, realCategory);
    setRule(m_actProductsDelete, products && productSel >= 1);
    setRule(m_actProductsRefresh, true);
    setRule(m_actProductShowOnWWWPanel, products && productSel == 1);

    const bool oneCustomer = customers && m_customerModel->IsOpen() && selectedCount(m_customerGrid) == 1;
    const bool customerLinked = oneCustomer && !FocusedCustomerValue(QStringLiteral("wfmag_id_kontrahenta")).isNull();
    setRule(m_actCustomerLink, oneCustomer && !customerLinked);
    setRule(m_actCustomerUnLink, oneCustomer && customerLinked);
    setRule(m_actCustomerAddToWFMAG, oneCustomer && !customerLinked);
    setRule(m_actCustomerShowOnWWW, oneCustomer);
    setRule(m_actCustomerRefresh, customers);

    const bool oneOrder = orders && m_orderModel->IsOpen() && selectedCount(m_orderGrid) == 1;
    setRule(m_actOrderCopyToWFMag, oneOrder && FocusedOrderValue(QStringLiteral("JestWWFMagu")).toInt() == 0
                                       && !FocusedOrderValue(QStringLiteral("JestWWFMagu")).isNull());
    setRule(m_actOrderShowOnWWW, oneOrder);
    setRule(m_actOrderRefresh, orders);

    updateSyncStatus();
    m_updatingActions = false;
}

// -------------------------------------------------------------------- pages

void TfAppMain::buildPages()
{
    TDM *dm = m_dm;
    const TSqlListModel::Runner shopRunner = [dm](QSqlQuery &q, const QString &sql, const SqlParams &params) {
        return dm->ShopRead(q, sql, params);
    };
    m_availability = new TLookupList(dm->MyQryAvailabilityList(), QStringLiteral("id"), this);
    m_producers = new TLookupList(dm->MyQryProducerList(), QStringLiteral("id"), this);
    m_currencies = new TLookupList(dm->MyQryOrderCurrencyList(), QStringLiteral("id"), this);
    m_deliveries = new TLookupList(dm->MyQryOrderDeliveryList(), QStringLiteral("id"), this);
    m_billing = new TLookupList(dm->MyQryOrderUserBilingList(), QStringLiteral("id"), this);
    m_statuses = new TLookupList(dm->MyQryOrderStatus(), QStringLiteral("id"), this);

    // Quick-access bar.
    m_quickBar = new QToolBar(QStringLiteral("Pasek szybkiego dostępu"), this);
    m_quickBar->setObjectName(QStringLiteral("dxRibbonQuickAccess"));
    m_quickBar->setMovable(false);
    m_quickBar->setFloatable(false);
    m_quickBar->setIconSize(QSize(20, 20));
    m_quickBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_quickBar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_quickBar->addAction(m_actAppClose);
    m_quickBar->addAction(m_actAppAbout);
    m_quickBar->addAction(m_actProductsSynchronize);
    m_quickBar->addAction(m_actAppBackgroundSynchronize);
    m_quickBar->addAction(m_actAppIsNewerVer);
    addToolBar(Qt::TopToolBarArea, m_quickBar);

    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(6, 4, 6, 2);
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("cxPgCntrlMain"));
    m_pages->setDocumentMode(true);
    m_pages->setIconSize(QSize(18, 18));
    centralLayout->addWidget(m_pages);
    setCentralWidget(central);

    // ---- Products page ----
    auto *productsPage = new QWidget;
    productsPage->setObjectName(QStringLiteral("cxTbShtProducts"));
    auto *productsLayout = new QVBoxLayout(productsPage);
    productsLayout->setContentsMargins(0, 4, 0, 0);
    m_productsSplitter = new QSplitter(Qt::Horizontal, productsPage);
    m_productsSplitter->setObjectName(QStringLiteral("ProductsSplitter"));
    m_productsSplitter->setChildrenCollapsible(false);
    productsLayout->addWidget(m_productsSplitter);

    auto *catPanel = new QWidget(m_productsSplitter);
    catPanel->setObjectName(QStringLiteral("OfcGzmProductsCategoryPanel"));
    auto *catLayout = new QVBoxLayout(catPanel);
    catLayout->setContentsMargins(0, 0, 0, 0);
    catLayout->setSpacing(2);
    QToolBar *catBar = pageToolBar(QStringLiteral("Produkty - kategorie"), catPanel);
    catBar->setIconSize(QSize(20, 20));
    catBar->addAction(m_actProductsCategoryAdd);
    catBar->addAction(m_actProductsCategoryAddSub);
    catBar->addAction(m_actProductsCategoryEdit);
    catBar->addAction(m_actProductsCategoryDelete);
    catBar->addSeparator();
    catBar->addAction(m_actProductsCategoryShowOnWWW);
    catBar->addAction(m_actProductsCategoryRefresh);
    catBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    catLayout->addWidget(catBar);

    m_categoryModel = new TSqlTreeModel({treeCol(QStringLiteral("Nazwa kategorii"), "cat_name", TTreeColumn::Text, 250),
                                         treeCol(QStringLiteral("id"), "id", TTreeColumn::Text, 60, Qt::AlignLeft, true),
                                         treeCol(QStringLiteral("wfmag_id_kategorii_tree"), "wfmag_id_kategorii_tree",
                                                 TTreeColumn::Text, 60, Qt::AlignLeft, true)},
                                        QStringLiteral("id"), QStringLiteral("parent_id"), this);
    m_categoryModel->setObjectName(QStringLiteral("MyQryCategoryTree"));
    m_categoryModel->NodeIcon = [](const QSqlRecord &row) {
        static const QIcon folder = icon(QStringLiteral("folder")), none = icon(QStringLiteral("folder-grey"));
        return row.value(QStringLiteral("id")).toLongLong() < 0 ? none : folder;
    };
    m_categorySorter = new TCategorySorter(this);
    m_categorySorter->setSourceModel(m_categoryModel);
    m_categorySorter->sort(0, Qt::AscendingOrder);
    m_categoryTree = new TCategoryTreeView(catPanel);
    m_categoryTree->setObjectName(QStringLiteral("cxDBTreeLstSOTECategory"));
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
    m_categoryTree->NodeId = [this](const QModelIndex &i) -> qint64 {
        const QModelIndex s = m_categorySorter->mapToSource(i.siblingAtColumn(0));
        return s.isValid() ? m_categoryModel->Value(s, QStringLiteral("id")).toLongLong() : -1;
    };
    catLayout->addWidget(m_categoryTree);
    connect(m_categoryTree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfAppMain::categoryFocusChanged);
    connect(m_categoryTree, &TCategoryTreeView::productsDropped, this, &TfAppMain::productsDropped);

    auto *prodPanel = new QWidget(m_productsSplitter);
    auto *prodLayout = new QVBoxLayout(prodPanel);
    prodLayout->setContentsMargins(0, 0, 0, 0);
    prodLayout->setSpacing(2);
    QToolBar *prodBar = pageToolBar(QStringLiteral("Produkty - towary"), prodPanel);
    prodBar->addAction(m_actProductsLinkToWFMAG);
    prodBar->addAction(m_actProductsUnlinkWFMAG);
    prodBar->addSeparator();
    prodBar->addAction(m_actProductsAdd);
    prodBar->addAction(m_actProductsDelete);
    prodBar->addSeparator();
    prodBar->addAction(m_actProductShowOnWWWPanel);
    prodBar->addSeparator();
    prodBar->addAction(m_actProductsRefresh);
    compactButton(prodBar, m_actProductsLinkToWFMAG);
    compactButton(prodBar, m_actProductsUnlinkWFMAG);
    compactButton(prodBar, m_actProductsDelete);
    prodLayout->addWidget(prodBar);

    m_productModel = new TSqlListModel(
        {
            linkCol(QStringLiteral("Połączony"), QStringLiteral("Rozłączony")),
            col(QStringLiteral("Nazwa"), "opt_name", TListColumn::Text, 300),
            col(QStringLiteral("Na stanie w sklepie"), "stock", TListColumn::Integer, 120),
            col(QStringLiteral("Indeks katalogow [WF-MAG]"), "wfmag_indeks_katalogowy", TListColumn::Text, 160),
            col(QStringLiteral("Cena netto"), "price", TListColumn::Currency, 90),
            col(QStringLiteral("Kod"), "code", TListColumn::Text, 120),
            col(QStringLiteral("Aktywny"), "active", TListColumn::Check, 64),
            lookupCol(QStringLiteral("Dostępność"), "availability_id", 120, m_availability, "name",
                      QStringLiteral("(select opt_availability_name from st_availability a where a.id = prdkt.availability_id)")),
            lookupCol(QStringLiteral("Producent"), "producer_id", 140, m_producers, "name",
                      QStringLiteral("(select opt_name from st_producer p where p.id = prdkt.producer_id)")),
            hiddenCol("id"),
        },
        shopRunner, this);
    m_productModel->setObjectName(QStringLiteral("MyQryInventList"));
    m_productGrid = makeGrid(QStringLiteral("cxGrdInventsDBTV"), m_productModel, prodPanel, true);
    m_productGrid->setDragEnabled(true);
    m_productGrid->setDragDropMode(QAbstractItemView::DragOnly);
    m_productGrid->setDefaultDropAction(Qt::CopyAction);
    prodLayout->addWidget(m_productGrid);
    m_productsSplitter->addWidget(catPanel);
    m_productsSplitter->addWidget(prodPanel);
    m_productsSplitter->setStretchFactor(0, 0);
    m_productsSplitter->setStretchFactor(1, 1);
    m_productsSplitter->setSizes({273, 900});
    m_pages->addTab(productsPage, icon(QStringLiteral("folder")), QStringLiteral("Produkty"));

    // ---- Customers page ----
    auto *customersPage = new QWidget;
    customersPage->setObjectName(QStringLiteral("cxTbShtCustomers"));
    auto *custLayout = new QVBoxLayout(customersPage);
    custLayout->setContentsMargins(0, 4, 0, 0);
    custLayout->setSpacing(2);
    QToolBar *custBar = pageToolBar(QStringLiteral("Kontrahenci"), customersPage);
    custBar->addAction(m_actCustomerLink);
    custBar->addAction(m_actCustomerUnLink);
    custBar->addAction(m_actCustomerAddToWFMAG);
    custBar->addAction(m_actCustomerShowOnWWW);
    custBar->addSeparator();
    custBar->addWidget(filterBox(custBar, m_chkCustLinked, QStringLiteral("Połączeni"), m_chkCustUnlinked,
                                 QStringLiteral("Niepołączeni"), true, false));
    custBar->addSeparator();
    custBar->addAction(m_actCustomerRefresh);
    compactButton(custBar, m_actCustomerLink);
    compactButton(custBar, m_actCustomerUnLink);
    custLayout->addWidget(custBar);
    m_customersSplitter = new QSplitter(Qt::Horizontal, customersPage);
    m_customersSplitter->setObjectName(QStringLiteral("CustomersSplitter"));
    m_customersSplitter->setChildrenCollapsible(false);
    custLayout->addWidget(m_customersSplitter);

    m_customerModel = new TSqlListModel(
        {
            linkCol(QStringLiteral("Połączony"), QStringLiteral("Niepołączony")),
            col(QStringLiteral("Firma"), "company", TListColumn::Text, 220),
            col(QStringLiteral("NIP"), "vat_number", TListColumn::Text, 110),
            col(QStringLiteral("Login"), "username", TListColumn::Text, 180),
            col(QStringLiteral("Aktywny"), "is_active", TListColumn::Check, 64),
            col(QStringLiteral("Potwierdzony"), "is_confirm", TListColumn::Check, 90),
            col(QStringLiteral("Kod w WF-Magu"), "wfmag_id_kontrahenta", TListColumn::Integer, 100),
            col(QStringLiteral("Imię"), "name", TListColumn::Text, 110),
            col(QStringLiteral("Nazwisko"), "surname", TListColumn::Text, 140),
            hiddenCol("id"),
            hiddenCol("crypt"),
            hiddenCol("profile_id"),
        },
        shopRunner, this);
    m_customerModel->setObjectName(QStringLiteral("MyQryCustList"));
    m_customerGrid = makeGrid(QStringLiteral("cxGrdCustomersDBTV"), m_customerModel, m_customersSplitter, false);
    m_customersSplitter->addWidget(m_customerGrid);
    m_customerHint = new TEmptyListHint(m_customerGrid);

    auto *custBox = new QGroupBox(QStringLiteral("WF-MAG: kontrahent powiązany"), m_customersSplitter);
    custBox->setObjectName(QStringLiteral("GrpBoxWFMAGCustomer"));
    auto *custBoxLayout = new QVBoxLayout(custBox);
    custBoxLayout->setContentsMargins(4, 8, 4, 4);
    using PRow = TRecordPanelModel::Row;
    m_lnkCustomerModel = new TRecordPanelModel(
        {
            {QStringLiteral("Nazwa"), QStringLiteral("NAZWA"), PRow::Text, {}},
            {QStringLiteral("Nazwa pełna"), QStringLiteral("NAZWA_PELNA"), PRow::Text, {}},
            {QStringLiteral("NIP"), QStringLiteral("NIP"), PRow::Text, {}},
            {QStringLiteral("Adres"),
             QString(),
             PRow::Group,
             {{QStringLiteral("Ulica i lokal"), QStringLiteral("ULICA_LOKAL"), PRow::Text, {}},
              {QStringLiteral("Kod pocztowy"), QStringLiteral("KOD_POCZTOWY"), PRow::Text, {}},
              {QStringLiteral("Miejscowość"), QStringLiteral("MIEJSCOWOSC"), PRow::Text, {}},
              {QStringLiteral("Województwo"), QStringLiteral("WOJEWODZTWO"), PRow::Text, {}}}},
            {QStringLiteral("Rodzaj"),
             QString(),
             PRow::Group,
             {{QStringLiteral("Odbiorca"), QStringLiteral("ODBIORCA"), PRow::Check, {}},
              {QStringLiteral("Dostawca"), QStringLiteral("DOSTAWCA"), PRow::Check, {}}}},
            {QStringLiteral("Uwagi"), QStringLiteral("UWAGI"), PRow::Memo, {}},
        },
        this);
    m_lnkCustomerModel->setObjectName(QStringLiteral("msQryLnkCustomer"));
    m_customerPanel = new QTreeView(custBox);
    m_customerPanel->setObjectName(QStringLiteral("cxDBGrdWFMAGCustomer"));
    m_customerPanel->setModel(m_lnkCustomerModel);
    m_customerPanel->setItemDelegate(new TGridDelegate(m_customerPanel));
    m_customerPanel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_customerPanel->setSelectionMode(QAbstractItemView::NoSelection);
    m_customerPanel->setAlternatingRowColors(true);
    m_customerPanel->setRootIsDecorated(false);
    m_customerPanel->setItemsExpandable(false);
    m_customerPanel->setWordWrap(true);
    m_customerPanel->setHeaderHidden(true);
    m_customerPanel->setIndentation(10);
    m_customerPanel->setColumnWidth(0, 110);
    m_customerPanel->header()->setStretchLastSection(true);
    m_customerPanel->expandAll();
    custBoxLayout->addWidget(m_customerPanel);
    m_customersSplitter->addWidget(custBox);
    m_customersSplitter->setStretchFactor(0, 1);
    m_customersSplitter->setStretchFactor(1, 0);
    m_customersSplitter->setSizes({900, 267});
    connect(m_customerGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfAppMain::customerFocusChanged);
    m_pages->addTab(customersPage, icon(QStringLiteral("contact-new")), QStringLiteral("Kontrahenci"));

    // ---- Orders page ----
    auto *ordersPage = new QWidget;
    ordersPage->setObjectName(QStringLiteral("cxTbShtOrders"));
    auto *ordLayout = new QVBoxLayout(ordersPage);
    ordLayout->setContentsMargins(0, 4, 0, 0);
    ordLayout->setSpacing(2);
    QToolBar *ordBar = pageToolBar(QStringLiteral("Zamówienia"), ordersPage);
    ordBar->addAction(m_actOrderCopyToWFMag);
    ordBar->addAction(m_actOrderShowOnWWW);
    ordBar->addSeparator();
    ordBar->addWidget(filterBox(ordBar, m_chkOrdCopied, QStringLiteral("Przepisane"), m_chkOrdNotCopied,
                                QStringLiteral("Nieprzepisane"), false, true));
    ordBar->addSeparator();
    ordBar->addAction(m_actOrderRefresh);
    ordLayout->addWidget(ordBar);
    m_ordersSplitter = new QSplitter(Qt::Horizontal, ordersPage);
    m_ordersSplitter->setObjectName(QStringLiteral("OrdersSplitter"));
    m_ordersSplitter->setChildrenCollapsible(false);
    ordLayout->addWidget(m_ordersSplitter);

    const QString billing =
        QStringLiteral("(select b.%1 from st_order_user_data_billing b where b.id = o.order_user_data_billing_id)");
    m_orderModel = new TSqlListModel(
        {
            col(QStringLiteral("Przepisane"), "JestWWFMagu", TListColumn::Check, 76),
            col(QStringLiteral("Numer"), "number", TListColumn::Text, 120),
            col(QStringLiteral("Wartość całkowita"), "opt_total_amount", TListColumn::Currency, 110),
            lookupCol(QStringLiteral("Waluta"), "order_currency_id", 60, m_currencies, "shortcut",
                      QStringLiteral("(select c.shortcut from st_order_currency c where c.id = o.order_currency_id)")),
            col(QStringLiteral("Login"), "username", TListColumn::Text, 160),
            lookupCol(QStringLiteral("Firma"), "order_user_data_billing_id", 180, m_billing, "company",
                      billing.arg(QStringLiteral("company"))),
            lookupCol(QStringLiteral("NIP"), "order_user_data_billing_id", 110, m_billing, "vat_number",
                      billing.arg(QStringLiteral("vat_number"))),
            lookupCol(QStringLiteral("Nazwisko"), "order_user_data_billing_id", 130, m_billing, "surname",
                      billing.arg(QStringLiteral("surname"))),
            lookupCol(QStringLiteral("Dostawa"), "order_delivery_id", 130, m_deliveries, "name",
                      QStringLiteral("(select d.name from st_order_delivery d where d.id = o.order_delivery_id)")),
            lookupCol(QStringLiteral("Koszt dostawy"), "order_delivery_id", 90, m_deliveries, "cost",
                      QStringLiteral("(select d.cost from st_order_delivery d where d.id = o.order_delivery_id)"),
                      TListColumn::Currency),
            col(QStringLiteral("Potwierdzone"), "is_confirmed", TListColumn::Check, 90),
            col(QStringLiteral("Opis"), "description", TListColumn::Text, 160),
            col(QStringLiteral("Zapłacone"), "opt_is_payed", TListColumn::Check, 76),
            col(QStringLiteral("Czas utworzenia"), "created_at", TListColumn::DateTime, 125),
            col(QStringLiteral("Czas modyfikacji"), "updated_at", TListColumn::DateTime, 125),
            col(QStringLiteral("Kontrahent połączony"), "KontrahentJestWWFMagu", TListColumn::Check, 130),
            lookupCol(QStringLiteral("Status"), "order_status_id", 140, m_statuses, "name",
                      QStringLiteral("(select s.opt_name from st_order_status s where s.id = o.order_status_id)")),
            hiddenCol("id"),
        },
        shopRunner, this);
    m_orderModel->setObjectName(QStringLiteral("MyQryOrder"));
    m_orderGrid = makeGrid(QStringLiteral("cxGrdOrdersDBTV"), m_orderModel, m_ordersSplitter, false);
    m_ordersSplitter->addWidget(m_orderGrid);

    auto *infoBox = new QGroupBox(QStringLiteral("WF-MAG: Informacje"), m_ordersSplitter);
    infoBox->setObjectName(QStringLiteral("GrpBoxWFMAGOrderInfo"));
    auto *infoLayout = new QVBoxLayout(infoBox);
    infoLayout->setContentsMargins(4, 8, 4, 4);
    const Qt::Alignment centre = Qt::AlignCenter;
    m_orderInfoModel = new TSqlTreeModel(
        {
            treeCol(QStringLiteral("Numer"), "NUMER", TTreeColumn::Text, 130),
            treeCol(QStringLiteral("Wartość brutto"), "WARTOSC_BRUTTO", TTreeColumn::Currency, 90,
                    Qt::AlignRight | Qt::AlignVCenter),
            treeCol(QStringLiteral("Waluta"), "SYM_WAL", TTreeColumn::Text, 50, centre),
            treeCol(QStringLiteral("Stan"), "STAN_REALIZ", TTreeColumn::Text, 40, centre),
            treeCol(QStringLiteral("Data"), "DATA", TTreeColumn::Date, 80, centre),
            treeCol(QStringLiteral("ID"), "ID", TTreeColumn::Text, 60, centre, true),
            treeCol(QStringLiteral("PARENT_ID"), "PARENT_ID", TTreeColumn::Text, 60, centre, true),
            treeCol(QStringLiteral("CoTo"), "CoTo", TTreeColumn::Text, 60, centre, true),
        },
        QStringLiteral("ID"), QStringLiteral("PARENT_ID"), this);
    m_orderInfoModel->setObjectName(QStringLiteral("MSQryOrdersWFMagInfo"));
    m_orderInfoModel->NodeIcon = [](const QSqlRecord &row) {
        static const QIcon order = icon(QStringLiteral("document-export")), sale = icon(QStringLiteral("document-edit")),
                           issue = icon(QStringLiteral("folder"));
        const QString id = row.value(QStringLiteral("ID")).toString();
        return id.startsWith(QLatin1String("ZAM_")) ? order : id.startsWith(QLatin1String("DH_")) ? sale : issue;
    };
    m_orderInfoTree = new QTreeView(infoBox);
    m_orderInfoTree->setObjectName(QStringLiteral("cxDBTreeLstOrdersWFMAGInfo"));
    m_orderInfoTree->setModel(m_orderInfoModel);
    m_orderInfoTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_orderInfoTree->setAlternatingRowColors(true);
    m_orderInfoTree->setUniformRowHeights(true);
    m_orderInfoTree->header()->setStretchLastSection(false);
    for (int i = 0; i < m_orderInfoModel->Columns().size(); ++i) {
        m_orderInfoTree->setColumnWidth(i, m_orderInfoModel->Columns()[i].width);
        m_orderInfoTree->setColumnHidden(i, m_orderInfoModel->Columns()[i].hidden);
    }
    infoLayout->addWidget(m_orderInfoTree);
    m_ordersSplitter->addWidget(infoBox);
    m_ordersSplitter->setStretchFactor(0, 1);
    m_ordersSplitter->setStretchFactor(1, 0);
    m_ordersSplitter->setSizes({900, 267});
    connect(m_orderGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfAppMain::orderFocusChanged);
    m_pages->addTab(ordersPage, icon(QStringLiteral("document-export")), QStringLiteral("Zamówienia"));

    // The run journal: runs and open problems, read on each visit.
    m_historyPage = new THistoryPage(m_dm, this);
    m_pages->addTab(m_historyPage, icon(QStringLiteral("chronometer")), QStringLiteral("Historia"));

    // Sorting by a column re-reads the list ordered by it, keeping the focused row.
    for (auto [grid, model] : {std::pair{m_productGrid, m_productModel}, std::pair{m_customerGrid, m_customerModel},
                               std::pair{m_orderGrid, m_orderModel}}) {
        QTableView *g = grid;
        TSqlListModel *m = model;
        connect(g->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
                [this, g, m](int column, Qt::SortOrder order) { sortList(g, m, column, order); });
        connect(g->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
        connect(m, &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    }

    // Filters.
    connect(m_chkCustLinked, &QCheckBox::toggled, this, [this] { RefreshCustomers(0, false); });
    connect(m_chkCustUnlinked, &QCheckBox::toggled, this, [this] { RefreshCustomers(0, false); });
    connect(m_chkOrdCopied, &QCheckBox::toggled, this, [this] { RefreshOrders(-1, false); });
    connect(m_chkOrdNotCopied, &QCheckBox::toggled, this, [this] { RefreshOrders(-1, false); });

    connect(m_pages, &QTabWidget::currentChanged, this, &TfAppMain::pageChanged);

    m_waitPanel = new TWaitPanel(central);

    // Status bar: the background synchronisation at a glance.
    m_syncStatus = new QLabel(this);
    m_syncStatus->setObjectName(QStringLiteral("lblBackgroundSync"));
    m_syncStatus->setContentsMargins(6, 0, 6, 0);
    m_lastRunStatus = new QLabel(this);
    m_lastRunStatus->setObjectName(QStringLiteral("lblLastRun"));
    statusBar()->addWidget(m_lastRunStatus, 1);
    statusBar()->addPermanentWidget(m_historyPage->ProblemCountLabel());
    statusBar()->addPermanentWidget(m_syncStatus);
    statusBar()->setSizeGripEnabled(true);
    connect(m_tray, &TTrayIcon::balloonShown, this, [this](const QString &title, const QString &text) {
        QString line = text.section(QLatin1Char('\n'), 0, 0);
        m_lastRunStatus->setText(
            QStringLiteral("%1 %2: %3").arg(QTime::currentTime().toString(QStringLiteral("HH:mm")), title, line));
        m_lastRunStatus->setToolTip(text);
        updateSyncStatus();
        m_historyPage->UpdateProblemCount(); // a run has ended (or started)
    });
    // A balloon clicked while problems are open leads to them.
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
        m_historyPage->UpdateProblemCount();
        if (m_historyPage->OpenProblemCount() > 0)
            ShowHistory();
    });
    m_historyPage->UpdateProblemCount();
}

void TfAppMain::buildMenus()
{
    m_categoryMenu = new QMenu(this);
    m_categoryMenu->setObjectName(QStringLiteral("CategoryMenu"));
    m_categoryMenu->addActions(
        {m_actProductsCategoryAdd, m_actProductsCategoryAddSub, m_actProductsCategoryEdit, m_actProductsCategoryDelete});
    m_categoryMenu->addSeparator();
    m_categoryMenu->addActions({m_actProductsCategoryShowOnWWW, m_actProductsCategoryRefresh});

    m_productMenu = new QMenu(this);
    m_productMenu->setObjectName(QStringLiteral("ProductMenu"));
    m_productMenu->addActions({m_actProductsLinkToWFMAG, m_actProductsUnlinkWFMAG, m_actProductsAdd});
    m_productMenu->addSeparator();
    m_productMenu->addAction(m_actProductsDelete);
    m_productMenu->addSeparator();
    m_productMenu->addActions({m_actProductShowOnWWWPanel, m_actProductsRefresh});

    m_customerMenu = new QMenu(this);
    m_customerMenu->setObjectName(QStringLiteral("CustomerMenu"));
    m_customerMenu->addActions(
        {m_actCustomerLink, m_actCustomerUnLink, m_actCustomerAddToWFMAG, m_actCustomerShowOnWWW, m_actCustomerRefresh});

    m_orderMenu = new QMenu(this);
    m_orderMenu->setObjectName(QStringLiteral("OrderMenu"));
    m_orderMenu->addActions({m_actOrderCopyToWFMag, m_actOrderShowOnWWW, m_actOrderRefresh});

    const auto popup = [this](QMenu *menu, QAbstractItemView *view) {
        connect(view, &QWidget::customContextMenuRequested, this, [this, menu, view](const QPoint &pos) {
            UpdateActions();
            menu->popup(view->viewport()->mapToGlobal(pos));
        });
    };
    popup(m_categoryMenu, m_categoryTree);
    popup(m_productMenu, m_productGrid);
    popup(m_customerMenu, m_customerGrid);
    popup(m_orderMenu, m_orderGrid);

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TrayMenu"));
    m_trayMenu->addAction(m_actAppClose);
    m_trayMenu->addSeparator();
    m_trayMenu->addActions({m_actAppAbout, m_actAppIsNewerVer});
    m_trayMenu->addSeparator();
    m_trayMenu->addActions({m_actProductsSynchronize, m_actAppBackgroundSynchronize, m_actAppShowMain});
    connect(m_trayMenu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            runAction(m_actAppShowMain);
        } else if (isVisible() && !isMinimized()) {
            raise();
            activateWindow();
        }
    });
}

// ---------------------------------------------------------- page and focus

TfAppMain::Page TfAppMain::CurrentPage() const
{
    return Page(m_pages->currentIndex());
}

void TfAppMain::SetCurrentPage(Page page)
{
    m_pages->setCurrentIndex(int(page));
}

void TfAppMain::pageChanged(int index)
{
    // Customers and orders are read on the first visit of their page.
    if (index == PageProducts) {
        if (!m_categoryModel->IsOpen())
            RefreshCategoryTree(-1, false);
        if (!m_productModel->IsOpen()) {
            m_dm->RefreshAvailabilityList();
            m_dm->RefreshProducerList();
            RefreshProducts(SelectedCategoryId(), -1, false);
        }
    } else if (index == PageCustomers) {
        if (!m_customerModel->IsOpen())
            RefreshCustomers(-1, false);
    } else if (index == PageHistory) {
        m_historyPage->Refresh();
    } else if (index == PageOrders) {
        if (!m_orderModel->IsOpen()) {
            m_dm->RefreshOrderCurrencyList();
            m_dm->RefreshOrderDeliveryList();
            m_dm->RefreshOrderBillingList();
            m_dm->RefreshOrderStatusList();
            RefreshOrders(-1, false);
        }
    }
    UpdateActions();
}

QModelIndex TfAppMain::focusedCategory() const
{
    const QModelIndex current = m_categoryTree->currentIndex();
    if (!current.isValid())
        return QModelIndex();
    return m_categorySorter->mapToSource(current.siblingAtColumn(0));
}

void TfAppMain::categoryFocusChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (m_categoryModel->Tag == 1 || current.siblingAtColumn(0) == previous.siblingAtColumn(0))
        return;
    RefreshProducts(current.isValid() ? SelectedCategoryId() : -1, -1, false);
}

void TfAppMain::customerFocusChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (m_customerModel->Tag == 1 || current.row() == previous.row())
        return;
    ShowLinkedWFMagCustomer();
    UpdateActions();
}

void TfAppMain::orderFocusChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (m_orderModel->Tag == 1 || current.row() == previous.row())
        return;
    if (current.isValid()) {
        const qint64 id = m_orderModel->Id(current.row());
        if (id >= 0)
            RefreshOrderWFMagInfo(id);
    }
    UpdateActions();
}

// ---------------------------------------------------------------- selection

int TfAppMain::selectedCount(const QTableView *view) const
{
    return int(view->selectionModel()->selectedRows().size());
}

int TfAppMain::focusedRow(const QTableView *view) const
{
    const QModelIndex i = view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

qint64 TfAppMain::SelectedCategoryId() const
{
    if (!m_categoryModel->IsOpen())
        return -1;
    const QModelIndex i = focusedCategory();
    if (!i.isValid())
        return -1;
    const QVariant v = m_categoryModel->Value(i, QStringLiteral("id"));
    return v.isNull() ? -1 : v.toLongLong();
}

qint64 TfAppMain::SelectedCategoryParentId() const
{
    if (!m_categoryModel->IsOpen())
        return 0;
    return m_categoryModel->Value(focusedCategory(), QStringLiteral("parent_id")).toLongLong();
}

qint64 TfAppMain::ParentNodeCategoryId() const
{
    const QModelIndex i = focusedCategory();
    if (!i.isValid() || !i.parent().isValid())
        return -1;
    return m_categoryModel->Value(i.parent(), QStringLiteral("id")).toLongLong();
}

QVariant TfAppMain::FocusedCategoryValue(const QString &field) const
{
    return m_categoryModel->Value(focusedCategory(), field);
}

qint64 TfAppMain::SelectedProductId() const
{
    const int row = focusedRow(m_productGrid);
    return m_productModel->IsOpen() && row >= 0 ? m_productModel->Id(row) : -1;
}

int TfAppMain::SelectedProductCount() const
{
    return selectedCount(m_productGrid);
}

QVector<QPair<qint64, QVariant>> TfAppMain::SelectedProducts(const QString &field) const
{
    QVector<QPair<qint64, QVariant>> out;
    QModelIndexList rows = m_productGrid->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &r : rows)
        out.append({m_productModel->Id(r.row()), m_productModel->Value(r.row(), field)});
    return out;
}

QVariant TfAppMain::FocusedProductValue(const QString &field) const
{
    return m_productModel->Value(focusedRow(m_productGrid), field);
}

qint64 TfAppMain::SelectedCustomerId() const
{
    const int row = focusedRow(m_customerGrid);
    return m_customerModel->IsOpen() && row >= 0 ? m_customerModel->Id(row) : -1;
}

qint64 TfAppMain::SelectedCustomerProfileId() const
{
    const QVariant v = FocusedCustomerValue(QStringLiteral("profile_id"));
    return v.isNull() ? -1 : v.toLongLong();
}

QVariant TfAppMain::FocusedCustomerValue(const QString &field) const
{
    return m_customerModel->Value(focusedRow(m_customerGrid), field);
}

qint64 TfAppMain::SelectedOrderId() const
{
    const int row = focusedRow(m_orderGrid);
    return m_orderModel->IsOpen() && row >= 0 ? m_orderModel->Id(row) : -1;
}

QVariant TfAppMain::FocusedOrderValue(const QString &field) const
{
    return m_orderModel->Value(focusedRow(m_orderGrid), field);
}

// ------------------------------------------------------------------ refresh

void TfAppMain::showListError(const QString &text)
{
    TUI::ShowMessageBox(this, text, MessageBoxStyle::ErrorOk, QStringLiteral("Wystąpił błąd"));
}

void TfAppMain::focusListRow(QTableView *view, TSqlListModel *model, qint64 id, bool firstWhenMissing)
{
    int row = id != 0 ? model->RowOfId(id) : -1;
    if (row < 0 && (firstWhenMissing || id == 0))
        row = model->rowCount() > 0 ? 0 : -1;
    if (row < 0) {
        view->selectionModel()->clear();
        return;
    }
    int column = view->currentIndex().isValid() ? view->currentIndex().column() : 0;
    while (column < model->columnCount() - 1 && view->isColumnHidden(column))
        ++column;
    const QModelIndex index = model->index(row, column);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
}

void TfAppMain::sortList(QTableView *view, TSqlListModel *model, int column, Qt::SortOrder order)
{
    if (!model->IsOpen()) {
        model->sort(column, order);
        return;
    }
    const int row = focusedRow(view);
    const qint64 id = row >= 0 ? model->Id(row) : 0;
    model->Tag = 1;
    model->sort(column, order);
    focusListRow(view, model, id, true);
    model->Tag = 0;
    UpdateActions();
}

void TfAppMain::RefreshCategoryTree(qint64 categoryId, bool quiet)
{
    m_categoryModel->Tag = 1;
    m_categoryTree->setUpdatesEnabled(false);
    if (categoryId < 0)
        categoryId = m_categoryModel->IsOpen() ? SelectedCategoryId() : 0;
    // Opened branches stay open across the reload.
    QList<QVariant> expanded;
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

    m_categoryModel->Close();
    QSqlQuery q;
    if (m_dm->ShopRead(q, TIntegratorClass::GetCategoryTreeSQL())) {
        m_categoryModel->Load(q);
    } else if (!quiet) {
        const QSqlError e = q.lastError();
        showListError(e.databaseText().isEmpty() ? e.text() : e.databaseText());
    }
    for (const QVariant &id : expanded) {
        const QModelIndex s = m_categoryModel->IndexOfKey(id);
        if (s.isValid())
            m_categoryTree->expand(m_categorySorter->mapFromSource(s));
    }
    QModelIndex focus;
    if (categoryId != 0)
        focus = m_categorySorter->mapFromSource(m_categoryModel->IndexOfKey(categoryId));
    if (!focus.isValid())
        focus = m_categorySorter->index(0, 0);
    if (focus.isValid()) {
        m_categoryTree->selectionModel()->setCurrentIndex(focus, QItemSelectionModel::ClearAndSelect);
        m_categoryTree->scrollTo(focus);
    }
    m_categoryTree->setUpdatesEnabled(true);
    m_categoryModel->Tag = 0;
    RefreshProducts(SelectedCategoryId(), -1, quiet);
}

void TfAppMain::RefreshProducts(qint64 categoryId, qint64 productId, bool quiet)
{
    m_productGrid->setUpdatesEnabled(false);
    m_productModel->Tag = 1;
    if (productId < 0)
        productId = m_productModel->IsOpen() ? SelectedProductId() : 0;
    m_productModel->Close();
    QString error;
    bool ok;
    if (categoryId <= 0)
        ok = m_productModel->Open(QString::fromUtf8(ClientListSql::kInventList),
                                  QString::fromUtf8(ClientListSql::kInventWithoutCategory), {}, &error);
    else
        ok = m_productModel->Open(QString::fromUtf8(ClientListSql::kInventList),
                                  QString::fromUtf8(ClientListSql::kInventInCategory), {{QStringLiteral(":CatId"), categoryId}},
                                  &error);
    if (!ok && !quiet)
        showListError(error);
    m_productGrid->setUpdatesEnabled(true);
    focusListRow(m_productGrid, m_productModel, categoryId != 0 ? productId : 0, true);
    m_productModel->Tag = 0;
    UpdateActions();
}

bool TfAppMain::refreshCustomersOrOrders(TSqlListModel *model, QTableView *view, qint64 id, bool quiet, const QString &base,
                                         bool first, bool second, const QString &firstOnly, const QString &secondOnly)
{
    model->Tag = 1;
    if (id < 0) {
        const int row = focusedRow(view);
        id = model->IsOpen() && row >= 0 ? model->Id(row) : 0;
    }
    view->setUpdatesEnabled(false);
    model->Close();
    if (first || second) {
        const QString where = first && second ? QString() : first ? firstOnly : secondOnly;
        QString error;
        if (!model->Open(base, where, {}, &error) && !quiet)
            showListError(error);
    }
    view->setUpdatesEnabled(true);
    focusListRow(view, model, id, true);
    model->Tag = 0;
    return model->IsOpen();
}

void TfAppMain::updateCustomersHint()
{
    // An empty grid says what the filters leave out (on a first run only
    // "Połączeni" is ticked, and nothing is linked yet).
    const bool linked = m_chkCustLinked->isChecked(), unlinked = m_chkCustUnlinked->isChecked();
    QString hint;
    if (!linked && !unlinked)
        hint = QStringLiteral("Żaden filtr nie jest zaznaczony, więc lista jest pusta.\n"
                              "Zaznacz „Połączeni” lub „Niepołączeni” na pasku powyżej.");
    else if (!m_customerModel->IsOpen())
        hint = QString(); // the list could not be read: its error was shown
    else if (!unlinked)
        hint = QStringLiteral("Brak kontrahentów połączonych z WF-Magiem.\n"
                              "Filtr ukrywa kontrahentów niepołączonych: zaznacz „Niepołączeni”, aby ich zobaczyć.");
    else if (!linked)
        hint = QStringLiteral("Brak kontrahentów niepołączonych z WF-Magiem.\n"
                              "Filtr ukrywa kontrahentów połączonych: zaznacz „Połączeni”, aby ich zobaczyć.");
    else
        hint = QStringLiteral("Sklep nie ma jeszcze kontrahentów z domyślnymi danymi do faktury.");
    m_customerHint->SetHint(hint);
}

void TfAppMain::ShowCommandResult(const QString &text)
{
    m_lastRunStatus->setText(QStringLiteral("%1 %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm")), text));
    m_lastRunStatus->setToolTip(text);
}

QString TfAppMain::CommandResultText() const
{
    return m_lastRunStatus->toolTip();
}

void TfAppMain::RefreshCustomers(qint64 customerId, bool quiet)
{
    refreshCustomersOrOrders(m_customerModel, m_customerGrid, customerId, quiet, QString::fromUtf8(ClientListSql::kCustList),
                             m_chkCustLinked->isChecked(), m_chkCustUnlinked->isChecked(),
                             QString::fromUtf8(ClientListSql::kCustLinkedOnly),
                             QString::fromUtf8(ClientListSql::kCustUnlinkedOnly));
    updateCustomersHint();
    // The panel follows the row focused by the refresh.
    ShowLinkedWFMagCustomer();
    UpdateActions();
}

void TfAppMain::RefreshOrders(qint64 orderId, bool quiet)
{
    refreshCustomersOrOrders(m_orderModel, m_orderGrid, orderId, quiet, QString::fromUtf8(ClientListSql::kOrderList),
                             m_chkOrdCopied->isChecked(), m_chkOrdNotCopied->isChecked(),
                             QString::fromUtf8(ClientListSql::kOrderCopiedOnly),
                             QString::fromUtf8(ClientListSql::kOrderNotCopiedOnly));
    const qint64 focused = SelectedOrderId();
    if (focused >= 0)
        RefreshOrderWFMagInfo(focused);
    else
        m_orderInfoModel->Close();
    UpdateActions();
}

void TfAppMain::RefreshOrderWFMagInfo(qint64 orderId)
{
    m_orderInfoTree->setUpdatesEnabled(false);
    m_orderInfoModel->Close();
    QString error;
    const QString ids = m_dm->Integrator()->GetWFMagOrderIds(orderId, &error);
    const QString sql = ClientListSql::OrdersWFMagInfoSql(ids);
    if (!sql.isEmpty()) {
        // Errors leave the tree empty.
        QSqlQuery q(m_dm->MSConn());
        if (SqlRun::Open(q, sql, {}, &error))
            m_orderInfoModel->Load(q);
        SqlRun::Drain(q, &error);
        m_orderInfoTree->expandAll();
    }
    m_orderInfoTree->setUpdatesEnabled(true);
}

void TfAppMain::ShowLinkedWFMagCustomer()
{
    m_customerPanel->setUpdatesEnabled(false);
    m_lnkCustomerModel->Clear();
    bool unlinked = false;
    const int row = focusedRow(m_customerGrid);
    if (m_customerModel->IsOpen() && m_customerModel->rowCount() > 0 && row >= 0) {
        const QVariant contractor = m_customerModel->Value(row, QStringLiteral("wfmag_id_kontrahenta"));
        bool ok = false;
        const int contractorId = contractor.toInt(&ok);
        if (!isEmptyValue(contractor) && ok) {
            QSqlQuery q(m_dm->MSConn());
            QString error;
            if (SqlRun::Open(q, QString::fromUtf8(ClientListSql::kLnkCustomer),
                             {{QStringLiteral(":idKontrahenta"), contractorId}}, &error)) {
                if (q.next()) {
                    m_lnkCustomerModel->SetRecord(q.record());
                    SqlRun::Drain(q, &error);
                } else if (q.lastError().type() == QSqlError::NoError) {
                    SqlRun::Drain(q, &error);
                    // The contractor is gone from WF-MAG: the customer loses the link.
                    QString linkError;
                    if (error.isEmpty() && m_dm->Integrator()->LinkCustomer(-1, m_customerModel->Id(row), &linkError))
                        unlinked = true;
                }
            }
        }
    }
    m_customerPanel->expandAll();
    m_customerPanel->setUpdatesEnabled(true);
    if (unlinked)
        RefreshCustomers(SelectedCustomerId(), false);
}

// --------------------------------------------------------------- wait panel

void TfAppMain::placeWaitPanel()
{
    QWidget *area = centralWidget();
    const int x = (area->width() - m_waitPanel->width()) / 2;
    const int y = (area->height() - m_waitPanel->height()) / 2;
    m_waitPanel->move(qMax(0, x), qMax(0, y));
}

void TfAppMain::ShowMessagePanel(bool visible, bool progressBar, const QString &text)
{
    placeWaitPanel();
    m_waitPanel->Setup(visible, progressBar, text);
    // Lets the window repaint; clicks and keys wait until the work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfAppMain::SetProgressMax(int maximum)
{
    m_waitPanel->SetProgressMax(maximum);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfAppMain::SetProgressPosition(int position)
{
    m_waitPanel->SetProgressPosition(position);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfAppMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_waitPanel && m_waitPanel->isVisible())
        placeWaitPanel();
}

// ------------------------------------------------------------------ drops

void TfAppMain::productsDropped(const QModelIndex &target, const QVector<qint64> &ids, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex s = m_categorySorter->mapToSource(target.siblingAtColumn(0));
    const qint64 targetId = m_categoryModel->Value(s, QStringLiteral("id")).toLongLong();
    if (targetId <= 0 || !m_dropHandler || m_commandDepth > 0)
        return;
    const QString name = m_categoryModel->Value(s, QStringLiteral("cat_name")).toString();
    // The handler takes the drop over once the drag has ended (it only
    // schedules its command, which then runs as a command of its own).
    const ProductDropHandler handler = m_dropHandler;
    ++m_commandDepth;
    handler(targetId, name, ids, modifiers);
    --m_commandDepth;
    UpdateActions();
}

// ----------------------------------------------------------- app commands

void TfAppMain::toggleBackgroundSync()
{
    if (m_dm->IsBackgroundSyncActive())
        m_dm->StopBackgroundSync(m_tray);
    else
        m_dm->StartBackgroundSync(m_tray);
    UpdateActions();
}

void TfAppMain::updateSyncStatus()
{
    if (!m_syncStatus)
        return;
    const bool on = m_dm->IsBackgroundSyncActive();
    const QString text =
        on ? QStringLiteral("Synchronizacja w tle: włączona") : QStringLiteral("Synchronizacja w tle: wyłączona");
    if (m_syncStatus->text() == text)
        return;
    m_syncStatus->setText(text);
    m_syncStatus->setStyleSheet(on ? QStringLiteral("QLabel { color: #1e6b2f; font-weight: 600; }")
                                   : QStringLiteral("QLabel { color: #6b6f75; }"));
    QStringList intervals;
    if (TAppConfig *config = m_dm->AppConfig()) {
        const TWFMAGConfig *wf = config->WFMAGConfigDB();
        if (wf->SyncTimePrice > 0)
            intervals << QStringLiteral("ceny co %1 min").arg(wf->SyncTimePrice);
        if (wf->SyncTimeStock > 0)
            intervals << QStringLiteral("stany co %1 min").arg(wf->SyncTimeStock);
        if (wf->SyncTimeOrder > 0)
            intervals << QStringLiteral("zamówienia co %1 min").arg(wf->SyncTimeOrder);
        if (wf->SyncTimeInventData > 0)
            intervals << QStringLiteral("dane towarów co %1 min").arg(wf->SyncTimeInventData);
    }
    m_syncStatus->setToolTip(on && !intervals.isEmpty() ? intervals.join(QStringLiteral(", ")) : QString());
    if (m_tray)
        m_tray->setIcon(ProgramIcon(on ? QStringLiteral("ostrolink-sync") : QStringLiteral("ostrolink")));
}

void TfAppMain::showFromTray()
{
    if (m_wasMaximized)
        showMaximized();
    else
        showNormal();
    raise();
    activateWindow();
    UpdateActions();
}

void TfAppMain::showAbout()
{
    TfAbout about(this);
    about.exec();
}

void TfAppMain::showNewerVersion()
{
#ifdef OLNK5_HAVE_BROWSER
    TfCheckAppVersion window(this, TfCheckAppVersion::PageAddress(m_dm->VersionCheckURL()));
    window.exec();
    QCoreApplication::processEvents();
#else
    SystemBrowser::ShowVersionPage(this, m_dm->VersionCheckURL());
#endif
}

// ------------------------------------------------------------ window life

void TfAppMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        m_tray->setIcon(windowIcon());
        m_tray->setToolTip(windowTitle());
        m_tray->show();
        updateSyncStatus();
    }
    UpdateActions();
}

void TfAppMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized()) {
            // Minimised into the tray, where there is one.
            if (QSystemTrayIcon::isSystemTrayAvailable() && m_tray->isVisible())
                QTimer::singleShot(0, this, [this] {
                    if (isMinimized())
                        hide();
                });
        } else {
            m_wasMaximized = isMaximized();
        }
        UpdateActions();
    } else if (event->type() == QEvent::WindowTitleChange && m_tray) {
        m_tray->setToolTip(windowTitle());
    }
}

void TfAppMain::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // The question is asked once the close request has returned, so that
    // whoever asked to close sees a plain refusal and no message loop runs
    // inside the close request itself. Nothing closes under a running command.
    event->ignore();
    if (m_commandDepth == 0 && !m_closeQuestionPending) {
        m_closeQuestionPending = true;
        QTimer::singleShot(0, this, [this] {
            m_closeQuestionPending = false;
            ConfirmClose();
        });
    }
}

bool TfAppMain::ConfirmClose()
{
    if (m_closing)
        return true;
    if (m_commandDepth > 0)
        return false;
    if (!isVisible() || isMinimized())
        showFromTray();
    if (TUI::ShowMessageBox(this, QStringLiteral("Na pewno chcesz zakończyć działanie aplikacji?"),
                            MessageBoxStyle::QuestionYesNo, QStringLiteral("Zamknij aplikację"))
        != MessageBoxAnswer::Yes)
        return false;
    SaveLayout();
    m_closing = true;
    m_tray->hide();
    close();
    return true;
}

// ----------------------------------------------------------------- layout

void TfAppMain::LoadLayout()
{
    TUI *ui = TUI::Instance();
    if (!ui)
        return;
    TOBJIni *ini = ui->Ini();
    const QString section = QString::fromLatin1(kFormName);
    ini->RestoreFormPlacement(this, section, TOBJIni::pfPosition | TOBJIni::pfState | TOBJIni::pfSize);
    for (QAbstractItemView *view :
         std::initializer_list<QAbstractItemView *>{m_productGrid, m_customerGrid, m_orderGrid, m_orderInfoTree, m_customerPanel})
        ini->RestoreViewLayout(view, section);
    // A restored sort order is the list's order from its first reading on.
    for (auto [grid, model] : {std::pair{m_productGrid, m_productModel}, std::pair{m_customerGrid, m_customerModel},
                               std::pair{m_orderGrid, m_orderModel}}) {
        QHeaderView *h = grid->horizontalHeader();
        h->setSortIndicatorShown(true);
        model->sort(h->sortIndicatorSection() < model->columnCount() ? h->sortIndicatorSection() : -1, h->sortIndicatorOrder());
    }
    m_customerPanel->expandAll();

    QVariant v;
    // Defaults are the designed widths: the splitters' own sizes are not laid
    // out yet while the window is being created.
    ini->ReadValue(section, QStringLiteral("OfcGzmProductsCategoryPanel.Width"), v, TOBJIni::vtInteger, 273);
    if (v.toInt() > 40) {
        const int total = qMax(m_productsSplitter->width(), v.toInt() + 200);
        m_productsSplitter->setSizes({v.toInt(), total - v.toInt()});
    }
    ini->ReadValue(section, QStringLiteral("GrpBoxWFMAGCustomer.Width"), v, TOBJIni::vtInteger, 267);
    if (v.toInt() > 40) {
        const int total = qMax(m_customersSplitter->width(), v.toInt() + 200);
        m_customersSplitter->setSizes({total - v.toInt(), v.toInt()});
    }
    ini->ReadValue(section, QStringLiteral("GrpBoxWFMAGOrderInfo.Width"), v, TOBJIni::vtInteger, 267);
    if (v.toInt() > 40) {
        const int total = qMax(m_ordersSplitter->width(), v.toInt() + 200);
        m_ordersSplitter->setSizes({total - v.toInt(), v.toInt()});
    }
    ini->ReadValue(section, QStringLiteral("SynchronizujWTle"), v, TOBJIni::vtInteger, 0);
    if (v.toInt() == 1)
        runAction(m_actAppBackgroundSynchronize);
}

void TfAppMain::SaveLayout()
{
    TUI *ui = TUI::Instance();
    if (!ui)
        return;
    TOBJIni *ini = ui->Ini();
    const QString section = QString::fromLatin1(kFormName);
    ini->SaveFormPlacement(this, section);
    for (QAbstractItemView *view :
         std::initializer_list<QAbstractItemView *>{m_productGrid, m_customerGrid, m_orderGrid, m_orderInfoTree, m_customerPanel})
        ini->SaveViewLayout(view, section);
    ini->WriteValue(section, QStringLiteral("OfcGzmProductsCategoryPanel.Width"), TOBJIni::vtInteger,
                    m_productsSplitter->sizes().value(0));
    ini->WriteValue(section, QStringLiteral("GrpBoxWFMAGCustomer.Width"), TOBJIni::vtInteger,
                    m_customersSplitter->sizes().value(1));
    ini->WriteValue(section, QStringLiteral("GrpBoxWFMAGOrderInfo.Width"), TOBJIni::vtInteger,
                    m_ordersSplitter->sizes().value(1));
    ini->WriteValue(section, QStringLiteral("SynchronizujWTle"), TOBJIni::vtInteger,
                    m_actAppBackgroundSynchronize->isChecked() ? 1 : 0);
}

// ----------------------------------------------------- operator interaction

MessageBoxAnswer TfAppMain::ShowMessage(const QString &text, MessageBoxStyle style, const QString &caption)
{
    return TUI::ShowMessageBox(this, text, style, caption);
}

bool TfAppMain::ShowMissingArticles(TMissingArtsTable *missing)
{
    return MissingArticlesDialog ? MissingArticlesDialog(missing) : false;
}
