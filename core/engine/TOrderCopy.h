#pragma once

#include "core/engine/TIntegratorClass.h"

#include <QSqlDatabase>
#include <QString>

class IOperatorInteraction;
class TAppConfig;
class TDM;
class TMissingArtsTable;
class TOrderLock;
class TWFMagUserClass;

// The order transfer from the shop to WF-MAG: the batch of pending orders,
// one order's copy under its named lock (TOrderLock) with its steps reported
// through TIntegratorClass::OrderStepReached, and the repair of lock rows
// that dead copies left behind.
class TOrderCopy
{
public:
    using OrderStep = TIntegratorClass::OrderStep;
    using OrderBatchDetails = TIntegratorClass::OrderBatchDetails;

    TOrderCopy(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TWFMagUserClass *user,
               TAppConfig *config);

    // As TIntegratorClass::CopyPendingOrdersToWFMag.
    bool CopyPendingOrdersToWFMag(TMissingArtsTable *missing, bool silent, int &failed, int &copied, QString &error,
                                  OrderBatchDetails *details = nullptr);
    // The order settings name a warehouse WF-MAG has and a shop status the
    // shop has; false with a message naming the setting otherwise (the batch
    // then writes nothing).
    bool CheckOrderSettings(QString &error);
    bool CopyOrderToWFMag(TMissingArtsTable *missing, bool silent, QString &error, qint64 orderId);
    void LockOrder(QString &error, qint64 orderId);
    void UnlockOrder(QString &error, qint64 orderId);
    void AddOrderItemsToWFMag(QString &error, int wfmagOrderId, qint64 orderId);
    // false with the database's text when the link row could not be written.
    bool AddOrderLink(int wfmagOrderId, qint64 orderId, QString *error = nullptr);
    // As TIntegratorClass::RepairOrderLocks.
    int RepairOrderLocks(qint64 orderId = 0);
    void SetOrderStatus(qint64 statusId, qint64 orderId);

    // "Produkty niepołączone z artykułami WF-MAG: a, b." for the products a
    // copy found missing or not linked; empty when there are none.
    static QString MissingArticlesText(const TMissingArtsTable *missing);
    // "Zamówienie <shop number>: " for messages about one order.
    QString OrderLabel(qint64 orderId);
    // The text the copy and the status feedback report when the shop's
    // order service is missing.
    static QString NoOrderServiceText();

private:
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
    void orderStep(OrderStep step, qint64 orderId);
    // The order's products checked against WF-MAG and the order's contractor
    // as the copy uses them: database errors are raised as std::runtime_error.
    bool checkOrderProducts(TMissingArtsTable *missing, bool silent, qint64 orderId);
    int orderContractorId(int defaultContractorId, qint64 orderId);
    // Tells the run journal of an order the batch could not copy.
    void journalOrderFailed(const TMissingArtsTable *missing, qint64 orderId, const QString &orderError,
                            const QString &skipReason = QString());
    // Sets error to text and, when not silent, shows it in an error box.
    void reportOrderError(const QString &text, bool silent, QString &error);
    // The operator's dialogs of the integrator (none: nothing is asked).
    IOperatorInteraction *interaction() const;

    TIntegratorClass *m_integrator;
    TDM *m_dm;
    QSqlDatabase m_msConnection;
    TWFMagUserClass *m_user;
    TAppConfig *m_config;
};
