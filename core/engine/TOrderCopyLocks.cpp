// Lock rows of order copies that no longer run: found and resolved.
#include "core/engine/TOrderCopy.h"

#include "core/engine/TDM.h"
#include "core/engine/TOrderLock.h"
#include "core/settings/TAppConfig.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVector>

namespace {

// A lock row is an ol_wfmag_order_ext row whose WF-MAG id is -1. This statement lists every order
// that has one, whether or not its copy is still running.
const char *const kLockRowsSql = "select order_id from ol_wfmag_order_ext where wfmag_id_zamowienia = -1";
// The same statement narrowed to one order. RepairOrderLocks uses it when it gets a positive order
// id.
const char *const kOrderLockRowSql =
    "select order_id from ol_wfmag_order_ext where wfmag_id_zamowienia = -1 and order_id = :orderId";
// Reads all rows of the order, the lock row and the links to WF-MAG orders alike, so that
// resolveOrderLock can split them in one pass.
const char *const kOrderRowsSql = "select wfmag_id_zamowienia from ol_wfmag_order_ext where order_id = :orderId";
// Deletes one row by both keys. It is called with -1 for the lock row, and with a WF-MAG id for a
// link whose WF-MAG order was not found.
const char *const kRemoveRowSql =
    "delete from ol_wfmag_order_ext where order_id = :orderId and wfmag_id_zamowienia = :wfmagIdZamowienia;";
// Read without NOLOCK: a copy whose WF-MAG transaction is still open is waited
// for, so that only committed orders count.
const char *const kWFMagOrderExistsSql = "select count(*) from dbo.ZAMOWIENIE where ID_ZAMOWIENIA = :IdZamowienia";

const QString kLogPrefix = QStringLiteral("[Przepisywanie zamówień] ");

// Joins ids for the notes: {12, 15} gives "12, 15", and an empty vector gives an empty string.
QString idList(const QVector<qint64> &ids)
{
    QStringList parts;
    for (const qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// All lock rows are read into a vector inside a block that ends the query before any row is
// resolved. An orderId of 0 or less means every order. The result counts the orders resolved as
// Copied or Pending; a failed read is logged and returns 0.
int TOrderCopy::RepairOrderLocks(qint64 orderId)
{
    QVector<qint64> locked;
    {
        QSqlQuery q;
        const bool ok = orderId > 0
                            ? m_dm->ShopRead(q, QString::fromUtf8(kOrderLockRowSql), {{QStringLiteral(":orderId"), orderId}})
                            : m_dm->ShopRead(q, QString::fromUtf8(kLockRowsSql));
        if (!ok) {
            m_dm->WriteLog(kLogPrefix + QStringLiteral("Nie można odczytać blokad zamówień: ") + m_dm->ShopQueryError(q));
            return 0;
        }
        while (q.next())
            locked << q.value(0).toLongLong();
    }
    int repaired = 0;
    for (const qint64 id : qAsConst(locked)) {
        // The lock lives for one iteration, so its destructor releases it before the next order.
        // TryAcquire does not wait, so an order whose copy is still running is skipped, not
        // blocked on.
        TOrderLock lock(m_dm, id);
        if (!lock.TryAcquire())
            continue; // a running copy holds it
        QString note;
        // NoLock is not counted. It comes back when the lock row vanished between the listing and
        // taking the lock.
        const LockResolution resolution = resolveOrderLock(id, note);
        if (resolution == LockResolution::Copied || resolution == LockResolution::Pending)
            ++repaired;
        if (!note.isEmpty())
            m_dm->WriteLog(kLogPrefix + note);
    }
    return repaired;
}

// The caller holds the order's TOrderLock. Without a lock row the result is NoLock. Otherwise each
// linked WF-MAG id is checked, links to ids not found are deleted, then the lock row is deleted.
// The result is Copied when some linked order exists, otherwise Pending. Any failed step returns
// Undecided with its reason in note, leaving the remaining rows for a later repair.
TOrderCopy::LockResolution TOrderCopy::resolveOrderLock(qint64 orderId, QString &note)
{
    note.clear();
    const QString orderText = QString::number(orderId);
    bool hasLock = false;
    QVector<qint64> links;
    {
        QSqlQuery q;
        if (!m_dm->ShopRead(q, QString::fromUtf8(kOrderRowsSql), {{QStringLiteral(":orderId"), orderId}})) {
            note = QStringLiteral("Nie można sprawdzić blokady zamówienia %1: %2").arg(orderText, m_dm->ShopQueryError(q));
            return LockResolution::Undecided;
        }
        while (q.next()) {
            const qint64 wfmagId = q.value(0).toLongLong();
            if (wfmagId == -1)
                hasLock = true;
            else
                links << wfmagId;
        }
    }
    if (!hasLock)
        return LockResolution::NoLock;

    // Every link is checked before anything is deleted, so one failed lookup returns Undecided
    // with no row removed.
    QVector<qint64> existing, missing;
    for (const qint64 wfmagId : qAsConst(links)) {
        QSqlQuery q(m_msConnection);
        q.setForwardOnly(true);
        QString error;
        // A statement that ran but gave no row also counts as a failure. The error is taken from
        // the query only when Open left it empty.
        if (!SqlRun::Open(q, QString::fromUtf8(kWFMagOrderExistsSql), {{QStringLiteral(":IdZamowienia"), wfmagId}}, &error)
            || !q.next()) {
            if (error.isEmpty())
                error = SqlRun::ErrorText(q, QStringLiteral("Błąd zapytania WF-MAG."));
            note = QStringLiteral("Nie można sprawdzić w WF-MAG zamówienia %1 powiązanego z zamówieniem %2: %3")
                       .arg(QString::number(wfmagId), orderText, error);
            return LockResolution::Undecided;
        }
        (q.value(0).toInt() > 0 ? existing : missing) << wfmagId;
    }

    const auto removeRow = [this, orderId](qint64 wfmagId, QString &error) {
        QSqlQuery q;
        if (m_dm->ShopWrite(q, QString::fromUtf8(kRemoveRowSql),
                            {{QStringLiteral(":orderId"), orderId}, {QStringLiteral(":wfmagIdZamowienia"), wfmagId}}))
            return true;
        error = m_dm->ShopQueryError(q);
        return false;
    };
    QString error;
    // Links are deleted before the lock row, so if a delete fails the lock row stays and the next
    // repair finds the order again.
    for (const qint64 wfmagId : qAsConst(missing)) {
        if (!removeRow(wfmagId, error)) {
            note = QStringLiteral("Nie można usunąć powiązania zamówienia %1 z niezapisanym zamówieniem WF-MAG %2: %3")
                       .arg(orderText, QString::number(wfmagId), error);
            return LockResolution::Undecided;
        }
    }

    // The configured status is set before the lock row is deleted. A negative configured id means
    // no status is set.
    if (!existing.isEmpty()) {
        // Copied and committed; only the end of the copy is missing.
        const qint64 status = m_config->WFMAGConfigDB()->IDStatusSOTEPoPrzepisaniu;
        if (status >= 0)
            SetOrderStatus(status, orderId);
        // If this delete fails after the status was set, the lock row stays and a later repair
        // reaches Copied again.
        if (!removeRow(-1, error)) {
            note = QStringLiteral("Nie można usunąć blokady przepisanego zamówienia %1: %2").arg(orderText, error);
            return LockResolution::Undecided;
        }
        note = QStringLiteral("Zamówienie %1 zostało przepisane do WF-MAG (zamówienie WF-MAG %2), ale przepisywanie nie "
                              "zostało dokończone: usunięto blokadę zamówienia")
                   .arg(orderText, idList(existing));
        if (status >= 0)
            note += QStringLiteral(" i ustawiono jego status");
        note += QLatin1Char('.');
        // More than one existing WF-MAG order only adds a warning; the result is still Copied.
        if (existing.size() > 1)
            note += QStringLiteral(" Uwaga: zamówienie ma w WF-MAG więcej niż jedno zamówienie.");
        return LockResolution::Copied;
    }

    // No committed WF-MAG order is linked any more: deleting the lock row leaves the order
    // unlinked, and the result is Pending.
    if (!removeRow(-1, error)) {
        note = QStringLiteral("Nie można usunąć blokady zamówienia %1: %2").arg(orderText, error);
        return LockResolution::Undecided;
    }
    note = QStringLiteral("Przepisywanie zamówienia %1 zostało przerwane: usunięto blokadę zamówienia").arg(orderText);
    if (!missing.isEmpty())
        note += QStringLiteral(" i powiązanie z niezapisanym zamówieniem WF-MAG %1").arg(idList(missing));
    note += QStringLiteral("; zamówienie zostanie przepisane ponownie.");
    return LockResolution::Pending;
}
