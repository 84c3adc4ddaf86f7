#pragma once

#include "core/engine/TSyncSwitches.h"
#include "core/erp/SqlRun.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IOperatorInteraction;
class QSqlRecord;
class TAppConfig;
class TArticleExport;
class TDM;
class TLinkRecords;
class TMissingArtsTable;
class TOrderCopy;
class TUpdatePass;
class TWFMagFirmClass;
class TWFMagUserClass;

// The integration engine's facade: link records between shop and WF-MAG
// objects (TLinkRecords), the update pass (TUpdatePass, over sets
// TBulkSync), the order transfer (TOrderCopy), the status feedback
// (TStatusFeedback) and the export of articles (TArticleExport). Each part
// does its work; this class keeps what they share (the WF-MAG connection's
// repair, the operator's dialogs, the hooks) and is what callers call. Holds
// references to the data module's connections, operator, firm and settings;
// owns only its parts.
class TIntegratorClass
{
public:
    TIntegratorClass(TDM *dm, const QSqlDatabase &msConnection, TWFMagFirmClass *firm, TWFMagUserClass *user, TAppConfig *config,
                     const QSqlDatabase &myConnection);
    ~TIntegratorClass();
    TIntegratorClass(const TIntegratorClass &) = delete;
    TIntegratorClass &operator=(const TIntegratorClass &) = delete;

    // The operator's dialogs for interactive commands (none: nothing is asked).
    void SetInteraction(IOperatorInteraction *interaction) { m_interaction = interaction; }
    IOperatorInteraction *Interaction() const { return m_interaction; }

    // Called after each product of a pass and between orders when pumping is
    // asked for (the client lets pending window events run there).
    std::function<void()> PumpMessages;

    // The steps of the order transfer, in the order a copy passes them:
    // ListRead once per batch (order id 0), then per order BeforeLock (the
    // named lock not yet taken), Locked (lock row written), OrderAdded,
    // PositionsAdded, Confirmed (WF-MAG transaction still open), Linked (link
    // row written), Committed (WF-MAG committed) and Unlocked (lock row gone).
    enum class OrderStep { ListRead, BeforeLock, Locked, OrderAdded, PositionsAdded, Confirmed, Linked, Committed, Unlocked };
    // Told of every step reached (diagnostics and tests follow a copy with it).
    std::function<void(OrderStep step, qint64 orderId)> OrderStepReached;

    // The parts, for one another and for the forms over sets.
    TUpdatePass *UpdatePass() const { return m_pass.get(); }
    TOrderCopy *OrderCopy() const { return m_orders.get(); }

    // Opens the WF-MAG connection again when an earlier failure left it
    // closed (a server that stopped answering); false with error when it
    // stays closed.
    bool ensureWFMagConnection(QString *error);
    // After a statement waited out its time-out nothing more is asked of the
    // session: the connection is opened anew (logged with reason).
    void resetWFMagConnection(const QString &reason);

    // ---- Link records (TLinkRecords; database errors come back as false / error text) ----
    bool IsProductLinked(qint64 productId, QString *error = nullptr);
    bool LinkProduct(const QString &catalogueIndex, qint64 productId, QString *error = nullptr);
    bool UnlinkProduct(qint64 productId, QString *error = nullptr);
    qint64 FindProductByWFMagIndex(const QString &catalogueIndex, QString *error = nullptr);
    bool IsProductInCategory(qint64 categoryId, qint64 productId, QString *error = nullptr);
    bool IsCategoryLinked(qint64 categoryId, QString *error = nullptr);
    bool LinkCategory(int wfmagCategoryId, qint64 categoryId, QString *error = nullptr);
    bool UnlinkCategory(qint64 categoryId, QString *error = nullptr);
    bool IsCustomerLinked(qint64 accountId, QString *error = nullptr);
    bool LinkCustomer(int contractorId, qint64 accountId, QString *error = nullptr);
    QString GetWFMagOrderIds(qint64 orderId, QString *error = nullptr);
    static QString GetCategoryTreeSQL();
    qint64 GetProducerId(const QString &producerName, QString &error);
    // column must be one of the country table's known columns; "PL" otherwise.
    QString GetCountryField(const QString &column, qint64 countryId);
    qint64 GetAvailabilityIdForStock(qint64 quantity);

    // ---- Update pass (TUpdatePass) ----
    // The per-product pass (the reference; see TUpdatePass).
    bool SynchronizeProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error, int &modified,
                             const QString &productIds, bool pumpMessages, const QString &productSql);
    // The update pass as the timers, olnk5-sync and the client's command run
    // it: over sets of rows (TBulkSync), a single selected product by itself.
    bool SynchronizeLinkedProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error, int &modified,
                                   const QString &productIds, bool pumpMessages, const QString &productSql);
    // The settings the pass looks up in WF-MAG exist for the firm (see TUpdatePass).
    bool CheckSyncSettings(const TSyncSwitches &switches, QString &error);

    // ---- Order transfer (TOrderCopy) ----
    // What a batch did beyond its copied and failed counts.
    struct OrderBatchDetails {
        int skipped = 0;       // of the failed ones: passed over for a reason that is not an error
        int heldElsewhere = 0; // being copied by another workstation (neither copied nor failed)
        QStringList notes;     // why each skipped order was passed over
    };
    // failed counts the orders not copied for an error and those skipped;
    // an order another workstation is copying is not counted there. error
    // holds only errors. A stop request ends the batch before its next order.
    bool CopyPendingOrdersToWFMag(TMissingArtsTable *missing, bool silent, int &failed, int &copied, QString &error,
                                  OrderBatchDetails *details = nullptr);
    bool CopyOrderToWFMag(TMissingArtsTable *missing, bool silent, QString &error, qint64 orderId);
    void LockOrder(QString &error, qint64 orderId);
    void UnlockOrder(QString &error, qint64 orderId);
    // Lock rows left by copies that no longer run (their named lock is free)
    // are resolved from the link rows and WF-MAG: a link to an existing WF-MAG
    // order means the order was copied (lock row removed, status set);
    // otherwise the links to orders WF-MAG does not have and the lock row are
    // removed and the order is pending again. Locks of running copies are left
    // alone. Every repair is written to the operation log. Returns the number
    // of orders repaired. orderId > 0: only that order.
    int RepairOrderLocks(qint64 orderId = 0);
    // "Produkty niepołączone z artykułami WF-MAG: a, b." for the products a
    // copy found missing or not linked; empty when there are none.
    static QString MissingArticlesText(const TMissingArtsTable *missing);

    // ---- Status feedback (TStatusFeedback) ----
    // Throws nothing; database errors end the run and come back as false with
    // error set (the scheduler reports them). error also carries the last web
    // API error.
    // Each order whose status could not be set is written to the operation
    // log; changed and failed count them.
    bool UpdateOrderStatusesFromWFMag(bool silent, QString &error, int *changed = nullptr, int *failed = nullptr);
    // The status feedback as the orders timer and olnk5-sync run it: over
    // sets of rows (TStatusFeedback), with the results of the order-by-order
    // form above, which stays as the reference.
    bool UpdateLinkedOrderStatuses(bool silent, QString &error, int *changed = nullptr, int *failed = nullptr);

    // ---- Export (TArticleExport) ----
    // article: the values of the row of the article export query (read the
    // row and finish the query first: the WF-MAG connection is used here).
    qint64 ExportArticleToShop(const QSqlRecord &article, QString &error, qint64 categoryId);

    TDM *DM() const { return m_dm; }

private:
    TDM *m_dm;
    QSqlDatabase m_msConnection;
    TAppConfig *m_config;
    IOperatorInteraction *m_interaction = nullptr;
    std::unique_ptr<TLinkRecords> m_links;
    std::unique_ptr<TUpdatePass> m_pass;
    std::unique_ptr<TOrderCopy> m_orders;
    std::unique_ptr<TArticleExport> m_export;
};
