#pragma once

#include "SqlRun.h"
#include "TSyncSwitches.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class IOperatorInteraction;
class QSqlQuery;
class QSqlRecord;
class TAppConfig;
class TDM;
class TMissingArtsTable;
class TOrderLock;
struct TProductDiff;
class TSyncRow;
class TWFMagFirmClass;
class TWFMagUserClass;

// The integration engine: link records between shop and WF-MAG objects, the
// update pass, the order transfer and the status feedback. Holds references
// to the data module's connections, operator, firm and settings; owns none.
class TIntegratorClass
{
public:
    TIntegratorClass(TDM *dm, const QSqlDatabase &msConnection, TWFMagFirmClass *firm, TWFMagUserClass *user, TAppConfig *config,
                     const QSqlDatabase &myConnection);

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

    // ---- Link records (database errors come back as false / error text) ----
    bool IsProductLinked(qint64 productId, QString *error = nullptr);
    bool LinkProduct(const QString &catalogueIndex, qint64 productId, QString *error = nullptr);
    bool UnlinkProduct(qint64 productId, QString *error = nullptr);
    bool CleanupProductLinks(QString *error = nullptr);
    qint64 FindProductByWFMagIndex(const QString &catalogueIndex, QString *error = nullptr);
    bool IsProductInCategory(qint64 categoryId, qint64 productId, QString *error = nullptr);
    bool IsCategoryLinked(qint64 categoryId, QString *error = nullptr);
    bool LinkCategory(int wfmagCategoryId, qint64 categoryId, QString *error = nullptr);
    bool UnlinkCategory(qint64 categoryId, QString *error = nullptr);
    bool CleanupCategoryLinks(QString *error = nullptr);
    bool IsCustomerLinked(qint64 accountId, QString *error = nullptr);
    bool LinkCustomer(int contractorId, qint64 accountId, QString *error = nullptr);
    bool CleanupCustomerLinks(QString *error = nullptr);
    QString GetWFMagOrderIds(qint64 orderId, QString *error = nullptr);
    static QString GetCategoryTreeSQL();
    qint64 GetProducerId(const QString &producerName, QString &error);
    // column must be one of the country table's known columns; "PL" otherwise.
    QString GetCountryField(const QString &column, qint64 countryId);
    qint64 GetAvailabilityIdForStock(qint64 quantity);

    // ---- Update pass ----
    // articleSql / productSql: the article export query (WF-MAG) and the shop
    // product query (MySQL) whose private copies the pass uses.
    bool SynchronizeProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error, int &modified,
                             const QString &productIds, bool pumpMessages, const QString &productSql);
    // One product; article is positioned on its WF-MAG article; shopQuery is
    // prepared with the shop product query.
    bool SynchronizeProduct(const TSyncSwitches &switches, const QSqlQuery &article, QString &error, bool &modified,
                            qint64 productId, QSqlQuery &shopQuery);
    // Pieces of the pass that every way of running it shares.
    // The settings whose ids the pass looks up in WF-MAG name objects the
    // chosen firm has: the default warehouse always, the retail and wholesale
    // price kinds with prices (or for an export), the summed warehouses with
    // stock. Checked once per pass before anything is written; false with a
    // message naming every wrong setting (also written to the operation log).
    bool CheckSyncSettings(const TSyncSwitches &switches, QString &error);
    // The prices of the configured kinds the article lacks, as
    // "WFMAG_CenaDetalicza = 1, ..."; empty when it has them all. Such a
    // price is not written: the shop keeps its own.
    QString MissingPrices(const TSyncRow &article) const;
    // The article export query without its WHERE clause.
    static QString ArticleQueryWithoutWhere(const QString &articleSql);
    // The link rows (product id, trimmed catalogue index) in the order the
    // shop returns them; productIds: comma-separated ids or empty for all.
    bool ReadProductLinks(const QString &productIds, QList<QPair<qint64, QString>> &links, QString &error);
    // One link row as the per-product pass handles it: article is prepared
    // with the article query for one index in the order warehouse.
    // rowError names the article ("Artykuł <index>: "); endPass is set when
    // WF-MAG stopped answering (the connection was opened anew and nothing
    // more may be asked in this pass).
    bool SynchronizeLinkRow(const TSyncSwitches &switches, QSqlQuery &article, QSqlQuery &shopQuery, qint64 productId,
                            const QString &catalogueIndex, QString &rowError, bool &rowModified, bool &endPass);
    // "Artykuł <index>: " that starts every message about one linked article.
    static QString ArticleLabel(const QString &catalogueIndex);
    // After a WF-MAG read about catalogueIndex ran out of time: the
    // connection is opened anew and the reason logged.
    void EndPassOnTimeout(const QString &catalogueIndex);
    // Opens the WF-MAG connection again when an earlier failure left it
    // closed (a server that stopped answering); false with error when it
    // stays closed.
    bool ensureWFMagConnection(QString *error);
    // A failed product's text joins the collected ones while they are under
    // 1000 characters; a failed pass with more ends in "[...]".
    static void CollectPassError(QString &collected, const QString &text);
    static void FinishPassError(QString &collected, bool success);
    // Lets pending window events run after a product when asked for.
    void PumpPass(bool pumpMessages);
    // The writes for one product once its rows are read and compared: the
    // wholesale row and the stock with availability (when mirrorWrites; a
    // caller that wrote them itself passes false, a changed stock still
    // counts), and the web API update of whatever else differs. error and
    // modified as above.
    bool SynchronizeProductRow(const TSyncSwitches &switches, const TSyncRow &article, const TSyncRow &shop,
                               const TProductDiff &diff, bool mirrorWrites, qint64 productId, QString &error, bool &modified);
    // The availability a stock write stores: band (the stock's availability,
    // when availabilities are set, -1 when none fits) where it differs from
    // the product's current one, otherwise the current one (-1: none).
    static qint64 AvailabilityForStockWrite(const QVariant &current, std::optional<qint64> band);
    // The update pass as the timers, olnk5-sync and the client's command run
    // it: over sets of rows (TBulkSync), a single selected product by itself.
    bool SynchronizeLinkedProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error, int &modified,
                                   const QString &productIds, bool pumpMessages, const QString &productSql);
    void UpdateProductStock(qint64 availabilityId, qint64 stock, qint64 productId);
    bool HasWholesalePrices(qint64 productId);
    // article: the values of a row of the article export query.
    void UpdateWholesalePrices(const QSqlRecord &article, qint64 productId);
    void UpdateWholesalePrices(const TSyncRow &article, qint64 productId);

    // ---- Order transfer ----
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
    // The order settings name a warehouse WF-MAG has and a shop status the
    // shop has; false with a message naming the setting otherwise (the batch
    // then writes nothing).
    bool CheckOrderSettings(QString &error);
    bool CopyOrderToWFMag(TMissingArtsTable *missing, bool silent, QString &error, qint64 orderId);
    bool CheckOrderProducts(TMissingArtsTable *missing, bool silent, qint64 orderId);
    void LockOrder(QString &error, qint64 orderId);
    void UnlockOrder(QString &error, qint64 orderId);
    void AddOrderItemsToWFMag(QString &error, int wfmagOrderId, qint64 orderId);
    int GetOrderContractorId(int defaultContractorId, qint64 orderId);
    // false with the database's text when the link row could not be written.
    bool AddOrderLink(int wfmagOrderId, qint64 orderId, QString *error = nullptr);
    // Lock rows left by copies that no longer run (their named lock is free)
    // are resolved from the link rows and WF-MAG: a link to an existing WF-MAG
    // order means the order was copied (lock row removed, status set);
    // otherwise the links to orders WF-MAG does not have and the lock row are
    // removed and the order is pending again. Locks of running copies are left
    // alone. Every repair is written to the operation log. Returns the number
    // of orders repaired. orderId > 0: only that order.
    int RepairOrderLocks(qint64 orderId = 0);
    void SetOrderStatus(qint64 statusId, qint64 orderId);

    // ---- Status feedback ----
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
    // The text both forms report when the shop's order service is missing.
    static QString NoOrderServiceText();

    // ---- Export ----
    // article: the values of the row of the article export query (read the
    // row and finish the query first: the WF-MAG connection is used here).
    qint64 ExportArticleToShop(const QSqlRecord &article, QString &error, qint64 categoryId);

    TDM *DM() const { return m_dm; }

    // "Produkty niepołączone z artykułami WF-MAG: a, b." for the products a
    // copy found missing or not linked; empty when there are none.
    static QString MissingArticlesText(const TMissingArtsTable *missing);

private:
    friend class TStatusFeedback; // reopens the WF-MAG connection after a time-out

    // Skipped: another copy finished the order after the batch had chosen it.
    // HeldElsewhere: another workstation holds the order's lock.
    // NotCopyable: passed over for its products (note says why).
    enum class CopyOutcome { Copied, Failed, Skipped, HeldElsewhere, NotCopyable };
    // One order copy as CopyOrderToWFMag makes it; database errors are raised
    // as std::runtime_error (after the WF-MAG transaction was rolled back and
    // the order unlocked), so that the batch can end its loop on them.
    // repairFirst: resolve a lock row left behind by a dead copy first.
    CopyOutcome copyOrder(TMissingArtsTable *missing, bool silent, QString &error, qint64 orderId, bool repairFirst,
                          QString *note = nullptr);
    // What a lock row means, decided while the order's named lock is held.
    enum class LockResolution { NoLock, Copied, Pending, Undecided };
    // Resolves the order's lock row as RepairOrderLocks describes; note says
    // what was found and done (for the log).
    LockResolution resolveOrderLock(qint64 orderId, QString &note);
    // The order has a link row to a WF-MAG order (raises database errors).
    bool orderLinkedMeanwhile(qint64 orderId);
    // A copy that ends without a commit: removes the link row it wrote
    // (linkedWFMagId > 0) and resolves the lock row under the named lock,
    // taking the lock again when a reopened connection lost it.
    void settleFailedCopy(TOrderLock &lock, qint64 orderId, int linkedWFMagId);
    void orderStep(OrderStep step, qint64 orderId)
    {
        if (OrderStepReached)
            OrderStepReached(step, orderId);
    }
    // CheckOrderProducts and GetOrderContractorId as the copy uses them:
    // database errors are raised as std::runtime_error. The public ones
    // catch them (false / the default contractor).
    bool checkOrderProducts(TMissingArtsTable *missing, bool silent, qint64 orderId);
    int orderContractorId(int defaultContractorId, qint64 orderId);
    // Tells the run journal of an order the batch could not copy.
    void journalOrderFailed(const TMissingArtsTable *missing, qint64 orderId, const QString &orderError,
                            const QString &skipReason = QString());
    // Sets error to text and, when not silent, shows it in an error box.
    void reportOrderError(const QString &text, bool silent, QString &error);
    // "Zamówienie <shop number>: " for messages about one order.
    QString orderLabel(qint64 orderId);
    // After a statement waited out its time-out nothing more is asked of the
    // session: the connection is opened anew (logged with reason).
    void resetWFMagConnection(const QString &reason);

    // The producer id to give a product for a WF-MAG producer name: none when
    // it is the product's producer already, or when it could not be found or
    // made in the shop (error set).
    std::optional<qint64> productProducerChange(qint64 productId, const QString &producerName, QString &error);

    bool execShop(QSqlQuery &q, const QString &sql, const SqlParams &params, QString *error, bool read);
    // The insert-or-update of a link row, once the lookup has said whether the row exists.
    bool writeLink(bool linked, const QString &lookupError, const QString &updateSql, const QString &insertSql,
                   const SqlParams &params, QString *error);

    TDM *m_dm;
    QSqlDatabase m_msConnection;
    TWFMagFirmClass *m_firm;
    TWFMagUserClass *m_user;
    TAppConfig *m_config;
    QSqlDatabase m_myConnection;
    IOperatorInteraction *m_interaction = nullptr;
};
