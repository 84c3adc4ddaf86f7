/*
 * The client's main window builds its actions from a definition table, its page tabs, menus,
 * status bar, tray icon and wait panel, and routes every action trigger through runAction.
 * Commands run through runAsCommand, which counts nesting in m_commandDepth. While that count is
 * positive, the application-wide event filter drops user input aimed at this window, and most
 * entry points refuse to start. UpdateActions recomputes each action's enabled state from the
 * current page, selection and sync state; it is called after commands, page changes, window state
 * changes and before menus open. The window also serves the engine as its interaction target and
 * restores and saves its layout through the program's ini.
 */
#include "app/client/mainwindow/TfAppMain.h"

#include "app/client/mainwindow/THistoryPage.h"
#include "ui/common/ProgramIcons.h"

#include "app/client/mainwindow/TCategoryTreeView.h"
#include "app/client/mainwindow/TMainStatusBar.h"
#include "app/client/mainwindow/TPageShortcuts.h"
#include "app/client/mainwindow/TTrayIcon.h"
#include "app/client/mainwindow/TWaitPanel.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/TBusyWait.h"
#include "ui/common/TfAbout.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"
#ifdef OLNK5_HAVE_BROWSER
#include "ui/browser/TfCheckAppVersion.h"
#else
#include "ui/systembrowser/SystemBrowserPages.h"
#endif

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

const char *const TfAppMain::kFormName = "fAppMain";

namespace {

QIcon icon(const QString &name)
{
    return ProgramIcon(name);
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

    // Actions come first because the pages and menus use them, and the menus need the pages'
    // views.
    buildActions();
    buildPages();
    buildMenus();
    new TPageShortcuts(
        this, m_actions, m_actionPage, [this] { return m_pages->currentIndex(); }, [this] { UpdateActions(); });

    // The engine asks the operator through this window and lets the
    // window's events run during long passes.
    if (TIntegratorClass *integrator = m_dm->Integrator()) {
        integrator->SetInteraction(this);
        integrator->PumpMessages = [] { QCoreApplication::processEvents(); };
    }
    // A handler already installed is kept; this window's handler is set only when there is none.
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
    // The handler captures this window, and the destructor clears it.
    TBusyWait::SetLongWaitHandler([this](bool show) { m_waitPanel->ShowLongWait(show); });

    // Creation: layout (which may start background synchronisation), lookup
    // lists, the tree with its first node focused and that node's products.
    LoadLayout();
    m_products->RefreshLookups();
    RefreshCategoryTree(0, false);
    m_pages->setCurrentIndex(PageProducts);
    m_products->cxDBTreeLstSOTECategory()->setFocus();
    UpdateActions();
}

TfAppMain::~TfAppMain()
{
    // Clears every callback that captures this window, so nothing calls into a destroyed window.
    TBusyWait::SetLongWaitHandler(nullptr);
    if (TIntegratorClass *integrator = m_dm->Integrator()) {
        // The interaction target is reset only if it is still this window.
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

void TfAppMain::buildActions()
{
    // Each definition creates one action and stores it in the member named by the
    // pointer-to-member d.slot. The action members used by the handlers, menus and UpdateActions
    // are filled only here.
    for (const ActionDef &d : actionDefs()) {
        const QString caption = QString::fromUtf8(d.caption), hint = QString::fromUtf8(d.hint);
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setToolTip(hint.isEmpty() ? caption : hint);
        a->setStatusTip(hint);
        a->setProperty("category", QString::fromUtf8(d.category));
        // Tests the first character, so an empty icon name gives no icon.
        if (*d.icon)
            a->setIcon(icon(QString::fromLatin1(d.icon)));
        if (!d.key.isEmpty()) {
            a->setShortcut(d.key);
            // With Qt::WidgetShortcut, the key acts only while a widget holding the action has
            // focus.
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        // Every trigger goes through runAction, never straight to a handler.
        connect(a, &QAction::triggered, this, [this, a] { runAction(a); });
        m_actions.append(a);
        this->*d.slot = a;
        // Records which page an action belongs to, for actions defined with a page.
        if (d.page >= 0)
            m_actionPage.insert(a, d.page);
    }
    m_actAppBackgroundSynchronize->setCheckable(true);

    // The window's own commands.
    m_handlers.insert(m_actAppClose, [this] { ConfirmClose(); });
    m_handlers.insert(m_actAppAbout, [this] { showAbout(); });
    m_handlers.insert(m_actAppIsNewerVer, [this] { showNewerVersion(); });
    m_handlers.insert(m_actAppShowMain, [this] { showFromTray(); });
    m_handlers.insert(m_actAppBackgroundSynchronize, [this] { toggleBackgroundSync(); });
    m_handlers.insert(m_actProductsCategoryRefresh, [this] { RefreshCategoryTree(-1, false); });
    m_handlers.insert(m_actProductsRefresh, [this] {
        m_products->RefreshLookups();
        RefreshProducts(SelectedCategoryId(), -1, false);
    });
    m_handlers.insert(m_actCustomerRefresh, [this] { RefreshCustomers(-1, false); });
    m_handlers.insert(m_actOrderRefresh, [this] {
        m_orders->RefreshLookups();
        RefreshOrders(-1, false);
    });
}

QAction *TfAppMain::ActionByName(const QString &name) const
{
    // A linear search that returns the first action with that object name, or null.
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TfAppMain::SetExecute(QAction *action, std::function<void()> handler)
{
    // Replaces any earlier handler for the action and ignores a null action. An empty handler
    // makes runAction do nothing.
    if (action)
        m_handlers.insert(action, std::move(handler));
}

void TfAppMain::runAction(QAction *action)
{
    // The rule is read again at the moment of running: whatever triggered
    // the action, it runs only while the rule holds.
    UpdateActions();
    // The rules are refreshed just before the check, so a stale enabled state left by a changed
    // selection cannot run the action.
    if (!action->isEnabled())
        return;
    // Showing the window is exempt, so it can be brought back from the tray while a command runs.
    if (m_commandDepth > 0 && action != m_actAppShowMain)
        return; // a command is running (its wait panel or dialog lets events through)
    const auto it = m_handlers.constFind(action);
    if (it == m_handlers.constEnd() || !*it)
        return;
    // The handler is copied so it stays alive even if SetExecute replaces its entry while it runs.
    const std::function<void()> handler = *it;
    // Closing is no command of its own: the close question guards it.
    if (action == m_actAppClose) {
        // Close does not raise the command depth, so ConfirmClose's own depth check does not
        // refuse it.
        handler();
        UpdateActions();
        return;
    }
    runAsCommand(handler);
}

bool TfAppMain::RunCommand(const std::function<void()> &command)
{
    // Refuses to nest or to run an empty command, and reports that by returning false. Unlike
    // runAction, it checks no enabled rule.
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
    // Only the outermost command sets and clears the wait cursor.
    if (m_commandDepth++ == 0)
        setCursor(Qt::WaitCursor);
    command();
    // The command may destroy the window; then no member is touched afterwards.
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
        // Blocks input to any widget whose top-level window is this one. Dialogs with their own
        // windows still get their input.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->window() == this)
            return true;
        // Shortcuts of this window's actions.
        if (event->type() == QEvent::Shortcut && watched->parent()
            && (watched->parent() == this || watched->parent()->parent() == this))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfAppMain::ShowHistory()
{
    // Refused while a command runs.
    if (m_commandDepth > 0)
        return;
    // Goes through runAction, so showing the window follows the same rule as the menu item.
    if (isMinimized() || !isVisible())
        runAction(m_actAppShowMain);
    raise();
    activateWindow();
    // When the history page is already current, no currentChanged comes, so it is refreshed
    // directly.
    if (m_pages->currentIndex() == PageHistory)
        m_historyPage->Refresh();
    else
        m_pages->setCurrentIndex(PageHistory);
}

static void setRule(QAction *a, bool enabled)
{
    // Changes the state only when it differs, so unchanged actions emit no change signals.
    if (a->isEnabled() != enabled)
        a->setEnabled(enabled);
}

void TfAppMain::UpdateActions()
{
    // Also guards against re-entry, since the calls below may trigger further updates.
    if (m_updatingActions || !m_pages || !m_products || !m_customers || !m_orders)
        return; // not built yet
    m_updatingActions = true;
    const int page = m_pages->currentIndex();
    const bool products = page == PageProducts, customers = page == PageCustomers, orders = page == PageOrders;

    setRule(m_actAppClose, true);
    setRule(m_actAppAbout, true);
    setRule(m_actAppIsNewerVer, true);
    setRule(m_actAppShowMain, isMinimized() || !isVisible());
    setRule(m_actAppBackgroundSynchronize, true);
    const bool bgActive = m_dm->IsBackgroundSyncActive();
    // The check mark follows the real sync state, not the last click.
    m_actAppBackgroundSynchronize->setChecked(bgActive);
    const QString bgHint =
        bgActive ? QStringLiteral("Wyłącz synchronizację w tle.") : QStringLiteral("Włącz synchronizację w tle.");
    m_actAppBackgroundSynchronize->setToolTip(bgHint);
    m_actAppBackgroundSynchronize->setStatusTip(bgHint);
    // The status bar showing the action's hint (the pointer is still on its
    // button) follows the switch.
    m_statusBar->FollowSwitchHint(
        bgHint, {QStringLiteral("Wyłącz synchronizację w tle."), QStringLiteral("Włącz synchronizację w tle.")});
    setRule(m_actProductsSynchronize, true);

    // A null or missing id converts to 0, so only ids above 0 count as a real category.
    const bool realCategory = m_products->FocusedCategoryValue(QStringLiteral("id")).toLongLong() > 0;
    setRule(m_actProductsCategoryAdd, products);
    for (QAction *a :
         {m_actProductsCategoryAddSub, m_actProductsCategoryEdit, m_actProductsCategoryDelete, m_actProductsCategoryShowOnWWW})
        setRule(a, products && realCategory);
    setRule(m_actProductsCategoryRefresh, products);

    const int productSel = m_products->SelectedCount();
    const bool oneProduct = products && m_products->MyQryInventList()->IsOpen() && productSel == 1;
    // A product counts as linked when its catalog index field is not empty.
    const bool productLinked =
        oneProduct && !TListPage::IsEmptyValue(FocusedProductValue(QStringLiteral("wfmag_indeks_katalogowy")));
    setRule(m_actProductsLinkToWFMAG, oneProduct && !productLinked);
    setRule(m_actProductsUnlinkWFMAG, oneProduct && productLinked);
    // Unlike the other product actions, adding depends only on the focused category, not on the
    // current page.
    setRule(m_actProductsAdd, realCategory);
    setRule(m_actProductsDelete, products && productSel >= 1);
    setRule(m_actProductsRefresh, true);
    setRule(m_actProductShowOnWWWPanel, products && productSel == 1);

    const bool oneCustomer = customers && m_customers->MyQryCustList()->IsOpen() && m_customers->SelectedCount() == 1;
    // A customer counts as linked when its link id is not null.
    const bool customerLinked = oneCustomer && !FocusedCustomerValue(QStringLiteral("wfmag_id_kontrahenta")).isNull();
    setRule(m_actCustomerLink, oneCustomer && !customerLinked);
    setRule(m_actCustomerUnLink, oneCustomer && customerLinked);
    setRule(m_actCustomerAddToWFMAG, oneCustomer && !customerLinked);
    setRule(m_actCustomerShowOnWWW, oneCustomer);
    setRule(m_actCustomerRefresh, customers);

    const bool oneOrder = orders && m_orders->MyQryOrder()->IsOpen() && m_orders->SelectedCount() == 1;
    // A null flag also converts to 0, so the second test separates "not yet copied" (0) from a
    // missing value.
    setRule(m_actOrderCopyToWFMag, oneOrder && FocusedOrderValue(QStringLiteral("JestWWFMagu")).toInt() == 0
                                       && !FocusedOrderValue(QStringLiteral("JestWWFMagu")).isNull());
    setRule(m_actOrderShowOnWWW, oneOrder);
    setRule(m_actOrderRefresh, orders);

    // The sync status is refreshed together with the action rules.
    if (m_statusBar)
        m_statusBar->UpdateSyncStatus();
    m_updatingActions = false;
}

// -------------------------------------------------------------------- pages

void TfAppMain::buildPages()
{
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

    // The list pages build themselves with the window's actions.
    m_products = new TProductsPage(this);
    m_pages->addTab(m_products, icon(QStringLiteral("folder")), QStringLiteral("Produkty"));
    connect(m_products, &TProductsPage::productsDropped, this, &TfAppMain::productsDropped);
    m_customers = new TCustomersPage(this);
    m_pages->addTab(m_customers, icon(QStringLiteral("contact-new")), QStringLiteral("Kontrahenci"));
    m_orders = new TOrdersPage(this);
    m_pages->addTab(m_orders, icon(QStringLiteral("document-export")), QStringLiteral("Zamówienia"));

    // The run journal: runs and open problems, read on each visit.
    m_historyPage = new THistoryPage(m_dm, this);
    m_pages->addTab(m_historyPage, icon(QStringLiteral("chronometer")), QStringLiteral("Historia"));

    // Connected after all tabs are added, so the currentChanged that the first addTab emits does
    // not reach pageChanged while the window is half built.
    connect(m_pages, &QTabWidget::currentChanged, this, &TfAppMain::pageChanged);

    // Parented on the central widget, so it centres over the pages and follows that widget's
    // resizes.
    m_waitPanel = new TWaitPanel(central);

    m_statusBar = new TMainStatusBar(m_dm, m_tray, m_historyPage->ProblemCountLabel(), this);
    setStatusBar(m_statusBar);
    // The signal's icon argument is not used here.
    connect(m_tray, &TTrayIcon::balloonShown, this, [this](const QString &title, const QString &text) {
        m_statusBar->ShowRunResult(title, text);
        m_statusBar->UpdateSyncStatus();
        m_historyPage->UpdateProblemCount(); // a run has ended (or started)
    });
    // A balloon clicked while problems are open leads to them.
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
        m_historyPage->UpdateProblemCount();
        if (m_historyPage->OpenProblemCount() > 0)
            ShowHistory();
    });
    // The problem count is read once at start; after that, balloons and clicks update it.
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
        // The rules are refreshed before each menu opens. The view's position is in viewport
        // coordinates and is mapped to the screen from there.
        connect(view, &QWidget::customContextMenuRequested, this, [this, menu, view](const QPoint &pos) {
            UpdateActions();
            menu->popup(view->viewport()->mapToGlobal(pos));
        });
    };
    popup(m_categoryMenu, m_products->cxDBTreeLstSOTECategory());
    popup(m_productMenu, m_products->cxGrdInventsDBTV());
    popup(m_customerMenu, m_customers->cxGrdCustomersDBTV());
    popup(m_orderMenu, m_orders->cxGrdOrdersDBTV());

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TrayMenu"));
    m_trayMenu->addAction(m_actAppClose);
    m_trayMenu->addSeparator();
    m_trayMenu->addActions({m_actAppAbout, m_actAppIsNewerVer});
    m_trayMenu->addSeparator();
    m_trayMenu->addActions({m_actProductsSynchronize, m_actAppBackgroundSynchronize, m_actAppShowMain});
    connect(m_trayMenu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    m_tray->setContextMenu(m_trayMenu);
    // A double click shows the window under its action rule. Any other activation only raises a
    // window that is already showing.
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
    // Assumes the tab order matches the Page values.
    return Page(m_pages->currentIndex());
}

void TfAppMain::SetCurrentPage(Page page)
{
    m_pages->setCurrentIndex(int(page));
}

void TfAppMain::pageChanged(int index)
{
    // Customers and orders are read on the first visit of their page.
    if (index == PageProducts)
        m_products->ReadIfClosed();
    else if (index == PageCustomers)
        m_customers->ReadIfClosed();
    else if (index == PageHistory)
        m_historyPage->Refresh();
    else if (index == PageOrders)
        m_orders->ReadIfClosed();
    // Called after each page change, since the action rules depend on the page.
    UpdateActions();
}

// ---------------------------------------------------------- command result

void TfAppMain::ShowCommandResult(const QString &text)
{
    m_statusBar->ShowCommandResult(text);
}

QString TfAppMain::CommandResultText() const
{
    return m_statusBar->CommandResultText();
}

QLabel *TfAppMain::BackgroundSyncStatus() const
{
    return m_statusBar->BackgroundSyncStatus();
}

// --------------------------------------------------------------- wait panel

void TfAppMain::ShowMessagePanel(bool visible, bool progressBar, const QString &text)
{
    m_waitPanel->Setup(visible, progressBar, text);
    // Lets the window repaint; clicks and keys wait until the work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfAppMain::SetProgressMax(int maximum)
{
    m_waitPanel->SetProgressMax(maximum);
    // Each progress step repaints the window while user input stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfAppMain::SetProgressPosition(int position)
{
    m_waitPanel->SetProgressPosition(position);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ------------------------------------------------------------------ drops

void TfAppMain::productsDropped(qint64 targetId, const QString &targetName, const QVector<qint64> &ids,
                                Qt::KeyboardModifiers modifiers)
{
    // Refused while a command runs or when no drop handler is set.
    if (!m_dropHandler || m_commandDepth > 0)
        return;
    // The handler takes the drop over once the drag has ended (it only
    // schedules its command, which then runs as a command of its own).
    const ProductDropHandler handler = m_dropHandler;
    // The depth is raised around the handler so input and other commands are blocked. Unlike
    // runAsCommand, the cursor stays unchanged.
    ++m_commandDepth;
    handler(targetId, targetName, ids, modifiers);
    --m_commandDepth;
    UpdateActions();
}

// ----------------------------------------------------------- app commands

void TfAppMain::toggleBackgroundSync()
{
    // The tray icon is passed as the reporter for starting or stopping sync.
    if (m_dm->IsBackgroundSyncActive())
        m_dm->StopBackgroundSync(m_tray);
    else
        m_dm->StartBackgroundSync(m_tray);
    UpdateActions();
}

void TfAppMain::showFromTray()
{
    // Restores the maximised state recorded by changeEvent on the last state change that was not a
    // minimise.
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
    // Shown modally; the dialog goes when the method returns.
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
    // Only on the first show does the tray icon get its picture and tooltip and appear.
    if (!m_shown) {
        m_shown = true;
        m_tray->setIcon(windowIcon());
        m_tray->setToolTip(windowTitle());
        m_tray->show();
        m_statusBar->UpdateSyncStatus();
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
                    // Hiding is deferred to the event loop and the minimised state is checked
                    // again, so a window restored in the meantime stays visible.
                    if (isMinimized())
                        hide();
                });
        } else {
            // Recorded only on state changes that are not minimises, so a minimise never
            // overwrites it.
            m_wasMaximized = isMaximized();
        }
        UpdateActions();
    } else if (event->type() == QEvent::WindowTitleChange && m_tray) {
        // The tray tooltip follows the window title.
        m_tray->setToolTip(windowTitle());
    }
}

void TfAppMain::closeEvent(QCloseEvent *event)
{
    // ConfirmClose sets m_closing before calling close, so that second close request passes
    // straight through.
    if (m_closing) {
        event->accept();
        return;
    }
    // The question is asked once the close request has returned, so that
    // whoever asked to close sees a plain refusal and no message loop runs
    // inside the close request itself. Nothing closes under a running command.
    event->ignore();
    // The pending flag lets only one question wait, however many close requests arrive.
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
    // The window is brought back from the tray so the question has a visible parent.
    if (!isVisible() || isMinimized())
        showFromTray();
    if (TUI::ShowMessageBox(this, QStringLiteral("Na pewno chcesz zakończyć działanie aplikacji?"),
                            MessageBoxStyle::QuestionYesNo, QStringLiteral("Zamknij aplikację"))
        != MessageBoxAnswer::Yes)
        return false;
    // The layout is saved only after a confirmed close, before the window goes.
    SaveLayout();
    m_closing = true;
    m_tray->hide();
    // close re-enters closeEvent, which accepts because m_closing is now set.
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
    // Each list page: its grid's columns and order, its views and the width of its side panel.
    for (TListPage *page : std::initializer_list<TListPage *>{m_products, m_customers, m_orders})
        page->LoadLayout(ini, section);
    QVariant v;
    // The default is 0. Only a stored 1 starts background sync, and it goes through runAction like
    // a click, so the check mark and the rules follow.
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
    for (const TListPage *page : std::initializer_list<const TListPage *>{m_products, m_customers, m_orders})
        page->SaveLayout(ini, section);
    // Saves the check mark, which UpdateActions keeps equal to the real sync state.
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
    // Without a dialog set, reports false.
    return MissingArticlesDialog ? MissingArticlesDialog(missing) : false;
}
