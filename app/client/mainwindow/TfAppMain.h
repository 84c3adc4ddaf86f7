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

#include "IOperatorInteraction.h"

#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSqlRecord>
#include <QVariant>
#include <QVector>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class QTreeView;
class TCategoryTreeView;
class TDM;
class THistoryPage;
class TEmptyListHint;
class TLookupList;
class TRecordPanelModel;
class TSqlListModel;
class TSqlTreeModel;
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

    // ---- Selection operations ----
    qint64 SelectedCategoryId() const;                         // focused node's id; -1 when closed ("<Bez kategorii>" is -1 too)
    qint64 SelectedCategoryParentId() const;                   // focused node's parent_id; 0 when closed
    qint64 ParentNodeCategoryId() const;                       // id of the focused node's parent node; -1 when none
    QVariant FocusedCategoryValue(const QString &field) const; // cat_name, wfmag_id_kategorii_tree, ...
    qint64 SelectedProductId() const;                          // focused row's id; -1 when closed or empty
    int SelectedProductCount() const;
    // (id, field) of every selected product row, in grid order.
    QVector<QPair<qint64, QVariant>> SelectedProducts(const QString &field = QStringLiteral("opt_name")) const;
    QVariant FocusedProductValue(const QString &field) const;
    qint64 SelectedCustomerId() const;
    qint64 SelectedCustomerProfileId() const;
    QVariant FocusedCustomerValue(const QString &field) const;
    qint64 SelectedOrderId() const;
    QVariant FocusedOrderValue(const QString &field) const;

    // ---- Refresh operations (id -1 = the one focused now; quiet: no error box) ----
    void RefreshCategoryTree(qint64 categoryId, bool quiet);
    void RefreshProducts(qint64 categoryId, qint64 productId, bool quiet);
    void RefreshCustomers(qint64 customerId, bool quiet);
    void RefreshOrders(qint64 orderId, bool quiet);
    void RefreshOrderWFMagInfo(qint64 orderId);
    void ShowLinkedWFMagCustomer();

    // ---- Wait panel ----
    void ShowMessagePanel(bool visible, bool progressBar, const QString &text);
    void SetProgressMax(int maximum);
    void SetProgressPosition(int position);
    TWaitPanel *WaitPanel() const { return m_waitPanel; }
    // What a command achieved, in the status bar (with the time) until the
    // next report there.
    void ShowCommandResult(const QString &text);
    QString CommandResultText() const;

    // ---- Pages, lists and parts (for commands and tests) ----
    Page CurrentPage() const;
    void SetCurrentPage(Page page);
    QTabWidget *cxPgCntrlMain() const { return m_pages; }
    TCategoryTreeView *cxDBTreeLstSOTECategory() const { return m_categoryTree; }
    QTableView *cxGrdInventsDBTV() const { return m_productGrid; }
    QTableView *cxGrdCustomersDBTV() const { return m_customerGrid; }
    QTreeView *cxDBGrdWFMAGCustomer() const { return m_customerPanel; }
    QTableView *cxGrdOrdersDBTV() const { return m_orderGrid; }
    QTreeView *cxDBTreeLstOrdersWFMAGInfo() const { return m_orderInfoTree; }
    TSqlTreeModel *MyQryCategoryTree() const { return m_categoryModel; }
    QSortFilterProxyModel *CategoryTreeSorter() const { return m_categorySorter; }
    TSqlListModel *MyQryInventList() const { return m_productModel; }
    TSqlListModel *MyQryCustList() const { return m_customerModel; }
    TRecordPanelModel *msQryLnkCustomer() const { return m_lnkCustomerModel; }
    TSqlListModel *MyQryOrder() const { return m_orderModel; }
    TSqlTreeModel *MSQryOrdersWFMagInfo() const { return m_orderInfoModel; }
    // The text over the empty customer grid saying what its filters hide.
    TEmptyListHint *CustomersEmptyHint() const { return m_customerHint; }
    QCheckBox *chkCustomersLinked() const { return m_chkCustLinked; }
    QCheckBox *chkCustomersUnlinked() const { return m_chkCustUnlinked; }
    QCheckBox *chkOrdersCopied() const { return m_chkOrdCopied; }
    QCheckBox *chkOrdersNotCopied() const { return m_chkOrdNotCopied; }
    TTrayIcon *TrayIcon() const { return m_tray; }
    // The run journal's page ("Historia"), and the way a result balloon opens it.
    THistoryPage *HistoryPage() const { return m_historyPage; }
    void ShowHistory();
    QMenu *TrayMenu() const { return m_trayMenu; }
    QMenu *CategoryMenu() const { return m_categoryMenu; }
    QMenu *ProductMenu() const { return m_productMenu; }
    QMenu *CustomerMenu() const { return m_customerMenu; }
    QMenu *OrderMenu() const { return m_orderMenu; }
    QToolBar *QuickAccessBar() const { return m_quickBar; }
    QSplitter *ProductsSplitter() const { return m_productsSplitter; }
    QSplitter *CustomersSplitter() const { return m_customersSplitter; }
    QSplitter *OrdersSplitter() const { return m_ordersSplitter; }
    QLabel *BackgroundSyncStatus() const { return m_syncStatus; }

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
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QMenu *createPopupMenu() override { return nullptr; }

private:
    QAction *makeAction(QAction *&slot, const char *name, const QString &caption, const QString &hint, const QString &icon,
                        const QString &category, const QKeySequence &shortcut = QKeySequence());
    void buildActions();
    void buildPages();
    void buildMenus();
    void buildShortcuts();
    void runAction(QAction *action);
    void runAsCommand(const std::function<void()> &command);
    void showLongWait(bool show);
    void pageChanged(int index);
    void categoryFocusChanged(const QModelIndex &current, const QModelIndex &previous);
    void customerFocusChanged(const QModelIndex &current, const QModelIndex &previous);
    void orderFocusChanged(const QModelIndex &current, const QModelIndex &previous);
    void focusListRow(QTableView *view, TSqlListModel *model, qint64 id, bool firstWhenMissing);
    void sortList(QTableView *view, TSqlListModel *model, int column, Qt::SortOrder order);
    void productsDropped(const QModelIndex &target, const QVector<qint64> &ids, Qt::KeyboardModifiers modifiers);
    void showListError(const QString &text);
    void toggleBackgroundSync();
    void showFromTray();
    void showAbout();
    void showNewerVersion();
    void updateSyncStatus();
    void placeWaitPanel();
    bool refreshCustomersOrOrders(TSqlListModel *model, QTableView *view, qint64 id, bool quiet, const QString &base, bool first,
                                  bool second, const QString &firstOnly, const QString &secondOnly);
    void updateCustomersHint();
    int selectedCount(const QTableView *view) const;
    int focusedRow(const QTableView *view) const;
    QModelIndex focusedCategory() const; // index of the category model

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
    bool m_longWaitPanel = false; // the wait panel stands for a wait for the shop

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
    QSplitter *m_productsSplitter = nullptr, *m_customersSplitter = nullptr, *m_ordersSplitter = nullptr;
    TCategoryTreeView *m_categoryTree = nullptr;
    QTableView *m_productGrid = nullptr, *m_customerGrid = nullptr, *m_orderGrid = nullptr;
    QTreeView *m_customerPanel = nullptr, *m_orderInfoTree = nullptr;
    TSqlTreeModel *m_categoryModel = nullptr, *m_orderInfoModel = nullptr;
    QSortFilterProxyModel *m_categorySorter = nullptr;
    TSqlListModel *m_productModel = nullptr, *m_customerModel = nullptr, *m_orderModel = nullptr;
    TRecordPanelModel *m_lnkCustomerModel = nullptr;
    TLookupList *m_availability = nullptr, *m_producers = nullptr, *m_currencies = nullptr, *m_deliveries = nullptr,
                *m_billing = nullptr, *m_statuses = nullptr;
    QCheckBox *m_chkCustLinked = nullptr, *m_chkCustUnlinked = nullptr, *m_chkOrdCopied = nullptr, *m_chkOrdNotCopied = nullptr;
    QMenu *m_trayMenu = nullptr, *m_categoryMenu = nullptr, *m_productMenu = nullptr, *m_customerMenu = nullptr,
          *m_orderMenu = nullptr;
    TWaitPanel *m_waitPanel = nullptr;
    TTrayIcon *m_tray = nullptr;
    QLabel *m_syncStatus = nullptr;
    QLabel *m_lastRunStatus = nullptr;
    THistoryPage *m_historyPage = nullptr;
    TEmptyListHint *m_customerHint = nullptr;
    qint64 m_lastOrderInfoId = -2;
    bool m_wasMaximized = false;
};
