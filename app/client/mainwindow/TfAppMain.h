#pragma once

// The client's main window.
//
// Built over a data module whose connections are open, whose settings are
// loaded and whose web API wrappers exist (the start-up creates it last; the
// tests create it the same way):
//
//     TfAppMain window(dm);      // loads the layout, lists and first tree
//     window.show();
//
// Commands. Every command is an action of this window (caption, hint,
// shortcut, enabled rule); the window itself carries out closing, the about
// box, the version window, showing the window from the tray, background
// synchronisation and the refresh actions. The product, category, customer
// and order commands live in their own files and are installed on the
// window after it is created:
//
//     window.SetExecute(window.actProductsAdd(), [&window] { ... });
//     window.SetProductDropHandler([&window](qint64 target, ...) { ... });
//
// A command runs only while its action's enabled rule holds, and never inside
// another command that is still running (a wait panel or a dialog lets events
// through). Commands read the lists through the selection operations below,
// reload them with the refresh operations, show long work in the wait panel
// (ShowMessagePanel, SetProgressMax, SetProgressPosition) and show their
// messages with TUI::ShowMessageBox owned by this window.
//
// Shortcuts shared by several actions (Ins, Del, F5, Ctrl+P, Ctrl+R, Ctrl+W,
// Ctrl+F5) run the action of the page on screen whose rule holds; an action
// of another page is never run by a shortcut.
//
// Pages. Each list page is a class of its own that owns its splitter, grids,
// models, filters and lookup lists, with its columns next to its SQL
// (TProductsPage, TCustomersPage and TOrdersPage; the last two share
// TFilteredListPage); the window builds them with its actions, keeps the
// enabled rules, menus, toolbar, tray and wait panel, and routes the
// selection and refresh operations to them. "Historia" is THistoryPage.

#include "app/client/mainwindow/TCustomersPage.h"
#include "app/client/mainwindow/TOrdersPage.h"
#include "app/client/mainwindow/TProductsPage.h"
#include "core/engine/IOperatorInteraction.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSqlRecord>
#include <QVariant>
#include <QVector>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class TDM;
class TMainStatusBar;
class THistoryPage;
class TTrayIcon;
class TWaitPanel;

class TfAppMain : public QMainWindow, public IOperatorInteraction
{
    Q_OBJECT
public:
    enum Page { PageProducts = 0, PageCustomers = 1, PageOrders = 2, PageHistory = 3 };

    explicit TfAppMain(TDM *dm, QWidget *parent = nullptr);
    ~TfAppMain() override;

    TDM *DM() const { return m_dm; }
    static const char *const kFormName; // "fAppMain": the section of the UI settings file

    // ---- Actions ----
    QAction *actAppClose() const { return m_actAppClose; }
    QAction *actAppAbout() const { return m_actAppAbout; }
    QAction *actAppIsNewerVer() const { return m_actAppIsNewerVer; }
    QAction *actAppShowMain() const { return m_actAppShowMain; }
    QAction *actAppBackgroundSynchronize() const { return m_actAppBackgroundSynchronize; }
    QAction *actProductsSynchronize() const { return m_actProductsSynchronize; }
    QAction *actProductsCategoryAdd() const { return m_actProductsCategoryAdd; }
    QAction *actProductsCategoryAddSub() const { return m_actProductsCategoryAddSub; }
    QAction *actProductsCategoryEdit() const { return m_actProductsCategoryEdit; }
    QAction *actProductsCategoryDelete() const { return m_actProductsCategoryDelete; }
    QAction *actProductsCategoryShowOnWWW() const { return m_actProductsCategoryShowOnWWW; }
    QAction *actProductsCategoryRefresh() const { return m_actProductsCategoryRefresh; }
    QAction *actProductsLinkToWFMAG() const { return m_actProductsLinkToWFMAG; }
    QAction *actProductsUnlinkWFMAG() const { return m_actProductsUnlinkWFMAG; }
    QAction *actProductsAdd() const { return m_actProductsAdd; }
    QAction *actProductsDelete() const { return m_actProductsDelete; }
    QAction *actProductsRefresh() const { return m_actProductsRefresh; }
    QAction *actProductShowOnWWWPanel() const { return m_actProductShowOnWWWPanel; }
    QAction *actCustomerLink() const { return m_actCustomerLink; }
    QAction *actCustomerUnLink() const { return m_actCustomerUnLink; }
    QAction *actCustomerAddToWFMAG() const { return m_actCustomerAddToWFMAG; }
    QAction *actCustomerShowOnWWW() const { return m_actCustomerShowOnWWW; }
    QAction *actCustomerRefresh() const { return m_actCustomerRefresh; }
    QAction *actOrderCopyToWFMag() const { return m_actOrderCopyToWFMag; }
    QAction *actOrderShowOnWWW() const { return m_actOrderShowOnWWW; }
    QAction *actOrderRefresh() const { return m_actOrderRefresh; }
    // Every action, with its object name (the names above).
    QList<QAction *> Actions() const { return m_actions; }
    QAction *ActionByName(const QString &name) const;

    // Installs the command an action runs (replacing the window's own).
    void SetExecute(QAction *action, std::function<void()> handler);
    // Product rows dropped on a real category of the tree (id > 0): the
    // target's id and name, the dropped ids and the keys held at the drop.
    using ProductDropHandler = std::function<void(qint64 targetCategoryId, const QString &targetName,
                                                  const QVector<qint64> &productIds, Qt::KeyboardModifiers modifiers)>;
    void SetProductDropHandler(ProductDropHandler handler) { m_dropHandler = std::move(handler); }
    // Re-reads every enabled rule (also done on any change of page, focus,
    // selection or list).
    void UpdateActions();
    // True while a command runs.
    bool CommandRunning() const { return m_commandDepth > 0; }
    // Runs work as a command: the window shows busy and drops the input
    // meant for it until the work has ended. Not inside another running
    // command (false then).
    bool RunCommand(const std::function<void()> &command);

    // ---- Selection operations (of the pages) ----
    qint64 SelectedCategoryId() const { return m_products->SelectedCategoryId(); } // -1 when closed or "<Bez kategorii>"
    qint64 SelectedCategoryParentId() const { return m_products->SelectedCategoryParentId(); } // 0 when closed
    qint64 ParentNodeCategoryId() const { return m_products->ParentNodeCategoryId(); }         // -1 when none
    // cat_name, wfmag_id_kategorii_tree, ... of the focused node
    QVariant FocusedCategoryValue(const QString &field) const { return m_products->FocusedCategoryValue(field); }
    qint64 SelectedProductId() const { return m_products->SelectedId(); } // focused row's id; -1 when closed or empty
    int SelectedProductCount() const { return m_products->SelectedCount(); }
    // (id, field) of every selected product row, in grid order.
    QVector<QPair<qint64, QVariant>> SelectedProducts(const QString &field = QStringLiteral("opt_name")) const
    {
        return m_products->SelectedRows(field);
    }
    QVariant FocusedProductValue(const QString &field) const { return m_products->FocusedValue(field); }
    qint64 SelectedCustomerId() const { return m_customers->SelectedId(); }
    qint64 SelectedCustomerProfileId() const { return m_customers->SelectedProfileId(); }
    QVariant FocusedCustomerValue(const QString &field) const { return m_customers->FocusedValue(field); }
    qint64 SelectedOrderId() const { return m_orders->SelectedId(); }
    QVariant FocusedOrderValue(const QString &field) const { return m_orders->FocusedValue(field); }

    // ---- Refresh operations (id -1 = the one focused now; quiet: no error box) ----
    void RefreshCategoryTree(qint64 categoryId, bool quiet) { m_products->RefreshCategoryTree(categoryId, quiet); }
    void RefreshProducts(qint64 categoryId, qint64 productId, bool quiet)
    {
        m_products->RefreshProducts(categoryId, productId, quiet);
    }
    void RefreshCustomers(qint64 customerId, bool quiet) { m_customers->Refresh(customerId, quiet); }
    void RefreshOrders(qint64 orderId, bool quiet) { m_orders->Refresh(orderId, quiet); }

    // ---- Wait panel ----
    void ShowMessagePanel(bool visible, bool progressBar, const QString &text);
    void SetProgressMax(int maximum);
    void SetProgressPosition(int position);
    TWaitPanel *WaitPanel() const { return m_waitPanel; }
    // What a command achieved, in the status bar (with the time) until the
    // next report there.
    void ShowCommandResult(const QString &text);
    QString CommandResultText() const;

    // ---- Pages (their lists, filters and parts, for commands and tests) ----
    Page CurrentPage() const;
    void SetCurrentPage(Page page);
    QTabWidget *cxPgCntrlMain() const { return m_pages; }
    TProductsPage *ProductsPage() const { return m_products; }
    TCustomersPage *CustomersPage() const { return m_customers; }
    TOrdersPage *OrdersPage() const { return m_orders; }
    // The run journal's page ("Historia"), and the way a result balloon opens it.
    THistoryPage *HistoryPage() const { return m_historyPage; }
    void ShowHistory();
    TTrayIcon *TrayIcon() const { return m_tray; }
    QLabel *BackgroundSyncStatus() const;

    // The close question ("Zakończ", the close box and the tray's "Zakończ"):
    // on Yes the layout is stored and the window closes; true then.
    bool ConfirmClose();

    // ---- Layout ----
    void LoadLayout();
    void SaveLayout();

    // ---- What the engine asks of the operator ----
    MessageBoxAnswer ShowMessage(const QString &text, MessageBoxStyle style, const QString &caption) override;
    bool ShowMissingArticles(TMissingArtsTable *missing) override;
    // The "Nie połączone artykuły" dialog (none: the order is left as it is).
    std::function<bool(TMissingArtsTable *)> MissingArticlesDialog;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QMenu *createPopupMenu() override { return nullptr; }

private:
    // Each action: where it is kept, its object name, caption, hint (also the
    // tooltip; none: the caption), picture, group, key and the page whose
    // shortcuts it answers (-1: none). Keys are shown in menus; the window
    // routes them itself (TPageShortcuts). The table: TfAppMainActions.cpp.
    struct ActionDef {
        QAction *TfAppMain::*slot;
        const char *name, *caption, *hint, *icon, *category;
        QKeySequence key;
        int page;
    };
    static const QVector<ActionDef> &actionDefs();

    void buildActions();
    void buildPages();
    void buildMenus();
    void runAction(QAction *action);
    void runAsCommand(const std::function<void()> &command);
    void pageChanged(int index);
    void productsDropped(qint64 targetId, const QString &targetName, const QVector<qint64> &ids, Qt::KeyboardModifiers modifiers);
    void toggleBackgroundSync();
    void showFromTray();
    void showAbout();
    void showNewerVersion();

    TDM *m_dm;
    QList<QAction *> m_actions;
    QHash<QAction *, std::function<void()>> m_handlers;
    QHash<QAction *, int> m_actionPage; // page of a page-bound action (for shortcuts)
    ProductDropHandler m_dropHandler;
    int m_commandDepth = 0;
    bool m_shown = false;
    bool m_updatingActions = false;
    bool m_closing = false;
    bool m_closeQuestionPending = false;

    QAction *m_actAppClose = nullptr, *m_actAppAbout = nullptr, *m_actAppIsNewerVer = nullptr, *m_actAppShowMain = nullptr,
            *m_actAppBackgroundSynchronize = nullptr, *m_actProductsSynchronize = nullptr, *m_actProductsCategoryAdd = nullptr,
            *m_actProductsCategoryAddSub = nullptr, *m_actProductsCategoryEdit = nullptr, *m_actProductsCategoryDelete = nullptr,
            *m_actProductsCategoryShowOnWWW = nullptr, *m_actProductsCategoryRefresh = nullptr,
            *m_actProductsLinkToWFMAG = nullptr, *m_actProductsUnlinkWFMAG = nullptr, *m_actProductsAdd = nullptr,
            *m_actProductsDelete = nullptr, *m_actProductsRefresh = nullptr, *m_actProductShowOnWWWPanel = nullptr,
            *m_actCustomerLink = nullptr, *m_actCustomerUnLink = nullptr, *m_actCustomerAddToWFMAG = nullptr,
            *m_actCustomerShowOnWWW = nullptr, *m_actCustomerRefresh = nullptr, *m_actOrderCopyToWFMag = nullptr,
            *m_actOrderShowOnWWW = nullptr, *m_actOrderRefresh = nullptr;

    QToolBar *m_quickBar = nullptr;
    QTabWidget *m_pages = nullptr;
    TProductsPage *m_products = nullptr;
    TCustomersPage *m_customers = nullptr;
    TOrdersPage *m_orders = nullptr;
    THistoryPage *m_historyPage = nullptr;
    QMenu *m_trayMenu = nullptr, *m_categoryMenu = nullptr, *m_productMenu = nullptr, *m_customerMenu = nullptr,
          *m_orderMenu = nullptr;
    TWaitPanel *m_waitPanel = nullptr;
    TTrayIcon *m_tray = nullptr;
    TMainStatusBar *m_statusBar = nullptr;
    bool m_wasMaximized = false;
};
