// Order transfer from the shop to WF-MAG.
#include "core/engine/TOrderCopy.h"

#include "core/engine/TIntegratorClass.h"

#include "core/engine/IOperatorInteraction.h"
#include "core/engine/OrderCheck.h"
#include "core/engine/OrderRemarks.h"
#include "core/engine/TDM.h"
#include "core/engine/TMissingArtsTable.h"
#include "core/engine/TOrderLock.h"
#include "core/engine/TRunJournal.h"
#include "core/erp/TWFMagUserClass.h"
#include "core/erp/WFMagFunctions.h"
#include "core/erp/WFMagText.h"
#include "core/erp/WFMagTransaction.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/StopRequest.h"
#include "core/shop/webapi/SoapTypes.h"
#include "core/shop/webapi/TSoteSOAP.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

const QString kErrorCaption = QStringLiteral("Wystąpił błąd");
const QString kBusyText = QStringLiteral("Inny proces przepisuje zamówienia.");
// copyOrder and journalOrderFailed compare errors with this text by value to tell an order held by
// another copy from a failure, so a held order must always be reported with this constant.
const QString kLockedText = QStringLiteral("Zamówienie jest przepisywane przez inny proces.");
const QString kWithdrawnText =
    QStringLiteral("Na zamówieniu znajdują się towary wycofane ze sprzedaży. Nie można przepisać tego zamówienia.");
const QString kNoOrderServiceText = QStringLiteral("Usługa zamówień web API sklepu nie jest dostępna.");
// Ends with a line break because the link's database error is appended right after it.
const QString kLinkFailedText =
    QStringLiteral("Nie można zapisać powiązania zamówienia z WF-MAG; zamówienie nie zostało przepisane.\r\n");
// Reported when the shop connection was reopened during a copy and the named lock no longer
// belongs to it; the WF-MAG order is then rolled back.
const QString kLockLostText =
    QStringLiteral("Połączenie z bazą sklepu zostało przerwane podczas przepisywania i blokada zamówienia wygasła; "
                   "zamówienie nie zostało przepisane i zostanie przepisane ponownie.");

// An order is pending while its status type is ST_PENDING and it has no row at all in
// ol_wfmag_order_ext: a lock row (-1) hides it just as a link row does.
const char *const kPendingOrdersSql = "select id from st_order\r\n"
                                      "where order_status_id in (select id from st_order_status where `type`='ST_PENDING')\r\n"
                                      "and id not in (select order_id from ol_wfmag_order_ext)";

// Pending orders and lock rows to resolve: what a batch would write.
const char *const kOrderWorkSql =
    "select (select count(*) from st_order\r\n"
    "        where order_status_id in (select id from st_order_status where `type`='ST_PENDING')\r\n"
    "        and id not in (select order_id from ol_wfmag_order_ext))\r\n"
    "     + (select count(*) from ol_wfmag_order_ext where wfmag_id_zamowienia = -1)";

// Counts the articles with the catalogue index in the warehouse; checkOrderProducts reads column 0
// and takes any count above zero as present.
const char *const kArticleCountSql = "select ile = count(id_artykulu) from dbo.artykul (nolock) where id_magazynu = "
                                     ":IdMagazynu and indeks_katalogowy = :IndeksKatalogowy";

// Per order line: a line whose shop product is gone has no p.id, so its name gets the marker and
// wycofany is 1; polaczony is 1 only when the product has a catalogue index link.
const char *const kOrderLinesCheckSql =
    "SELECT p.id\r\n"
    ", if(isnull(p.id) = 1, concat(op.name,' [wycofany ze sklepu]'), p.opt_name) as prodName\r\n"
    ", if(isnull(p.id) = 1, op.name, p.opt_name) as prodNameOrg\r\n"
    ", p.code\r\n"
    ", wpe.wfmag_indeks_katalogowy\r\n"
    ", if(isnull(wpe.wfmag_indeks_katalogowy) = 1, 0, 1) as polaczony\r\n"
    ", if(isnull(p.id) = 1, 1, 0) as wycofany\r\n"
    "FROM st_order_product op\r\n"
    "LEFT JOIN st_product p on (op.product_id = p.id)\r\n"
    "LEFT JOIN ol_wfmag_product_ext wpe on (p.id = wpe.product_id)\r\n"
    "WHERE op.order_id = :orderId";

// CenaB is the gross price from the line's net price and VAT rate, rounded to two decimals: price
// 10.00 at vat 23 gives 12.30.
const char *const kOrderLinesSql = "SELECT op.product_id\r\n"
                                   ", wpe.wfmag_indeks_katalogowy\r\n"
                                   ", op.quantity as Ilosc\r\n"
                                   ", op.price as CenaN\r\n"
                                   ", round(op.price * (1 + (op.vat/100)), 2) as CenaB\r\n"
                                   ", op.name as prodName\r\n"
                                   "FROM st_order_product op\r\n"
                                   "LEFT JOIN st_product p on (op.product_id = p.id)\r\n"
                                   "LEFT JOIN ol_wfmag_product_ext wpe on (p.id = wpe.product_id)\r\n"
                                   "WHERE op.order_id = :orderId";

// The WF-MAG contractor linked with the order's account, or the :default value when the account
// has no link row or a NULL contractor id.
const char *const kOrderContractorSql =
    "SELECT\r\n"
    "  if(isnull(wgue.wfmag_id_kontrahenta) = 1, :default, wgue.wfmag_id_kontrahenta) as id\r\n"
    "FROM st_order o\r\n"
    "LEFT JOIN ol_wfmag_guard_user_ext wgue on (o.sf_guard_user_id = wgue.guard_user_id)\r\n"
    "WHERE o.id = :orderId";

// A lock row is a link row with -1 as WF-MAG id; a second insert for the same order fails on its
// key, which LockOrder turns into kLockedText.
const char *const kLockSql = "insert into ol_wfmag_order_ext (order_id, wfmag_id_zamowienia) values(:orderId, -1);";
// Only the -1 row is removed, so unlocking after the link row was written leaves the link in
// place.
const char *const kUnlockSql = "delete from ol_wfmag_order_ext where order_id = :orderId and wfmag_id_zamowienia = -1;";
const char *const kAddLinkSql =
    "insert into ol_wfmag_order_ext (order_id, wfmag_id_zamowienia) values(:orderId, :wfmagIdZamowienia);";
const char *const kRemoveLinkSql =
    "delete from ol_wfmag_order_ext where order_id = :orderId and wfmag_id_zamowienia = :wfmagIdZamowienia;";
// Counts real links only; the copy's own lock row (-1) is not counted.
const char *const kLinkedMeanwhileSql =
    "select count(*) from ol_wfmag_order_ext where order_id = :orderId and wfmag_id_zamowienia <> -1";
const char *const kSetStatusSql = "update st_order set order_status_id = :statusId where id = :orderId;";

[[noreturn]] void raiseDbError(const QString &text)
{
    // The exception travels up to the try blocks of CopyPendingOrdersToWFMag and CopyOrderToWFMag,
    // which turn it into error text.
    throw std::runtime_error(text.toStdString());
}

// Two decimals, halves to the even neighbour. Values within a rounding error
// of a half count as the half.
double roundHalfEven2(double value)
{
    // Examples: 0.125 scales to 12.5, lower 12 is even, giving 0.12; 0.375 scales to 37.5, lower
    // 37 is odd, giving 0.38. Other values go through std::round: 10.006 gives 10.01.
    const double scaled = value * 100.0;
    const double lower = std::floor(scaled);
    const double fraction = scaled - lower;
    double whole;
    if (std::fabs(fraction - 0.5) < 1e-7)
        whole = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
    else
        whole = std::round(scaled);
    return whole / 100.0;
}

// Calls fn when the scope ends, however it ends.
template <typename F>
class ScopeExit
{
public:
    explicit ScopeExit(F fn)
        : m_fn(std::move(fn))
    {
    }
    // fn also runs while an exception unwinds; a destructor is noexcept by default, so fn must not
    // throw or the program ends.
    ~ScopeExit() { m_fn(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    F m_fn;
};

} // namespace

// m_user may be null: copyOrder then passes operator 0 to WF-MAG.
TOrderCopy::TOrderCopy(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TWFMagUserClass *user,
                       TAppConfig *config)
    : m_integrator(integrator)
    , m_dm(dm)
    , m_msConnection(msConnection)
    , m_user(user)
    , m_config(config)
{
}

IOperatorInteraction *TOrderCopy::interaction() const
{
    // Read from the integrator on each call, so SetInteraction takes effect for this part at once.
    return m_integrator->Interaction();
}

void TOrderCopy::orderStep(OrderStep step, qint64 orderId)
{
    // The hook is optional; calling an empty std::function would throw.
    if (m_integrator->OrderStepReached)
        m_integrator->OrderStepReached(step, orderId);
}

QString TOrderCopy::NoOrderServiceText()
{
    return kNoOrderServiceText;
}

void TOrderCopy::reportOrderError(const QString &text, bool silent, QString &error)
{
    // error is set even when silent, so the batch can collect the text; the dialog needs both a
    // non-silent call and an interaction.
    error = text;
    if (!silent && interaction())
        interaction()->ShowMessage(text, MessageBoxStyle::ErrorOk, kErrorCaption);
}

QString TOrderCopy::MissingArticlesText(const TMissingArtsTable *missing)
{
    // Rows named "A" and "B" give "Produkty niepołączone z artykułami WF-MAG: A, B."; a null table
    // or one with no rows gives an empty string.
    QStringList names;
    if (missing)
        for (const TMissingArtsTable::Row &row : missing->Rows())
            names << row.artName;
    return names.isEmpty()
               ? QString()
               : QStringLiteral("Produkty niepołączone z artykułami WF-MAG: %1.").arg(names.join(QStringLiteral(", ")));
}

void TOrderCopy::journalOrderFailed(const TMissingArtsTable *missing, qint64 orderId, const QString &orderError,
                                    const QString &skipReason)
{
    TRunJournal *journal = m_dm->Journal();
    // Outside a run nothing is written; an order that another copy holds right now is no problem.
    if (!journal->CurrentRunId() || orderError == kLockedText)
        return;
    // The order's number only labels the journal entry; when it cannot be read it stays empty and
    // the entry is still written.
    QString number;
    QSqlQuery q;
    if (m_dm->ShopRead(q, QStringLiteral("select number from st_order where id = :id"), {{QStringLiteral(":id"), orderId}})
        && q.next())
        number = q.value(0).toString().trimmed();
    // An order left without a message was passed over for its products.
    QString missingText = skipReason.isEmpty() ? MissingArticlesText(missing) : skipReason;
    if (!missingText.isEmpty())
        missingText[0] = missingText[0].toUpper(); // a reason of its own, not the rest of a line
    // An empty orderError marks a skip (NotCopyable): the journal gets the reason, or "Zamówienie
    // pominięte." when there is none, with skipped set; otherwise it gets the error.
    const bool skipped = orderError.isEmpty();
    journal->OrderFailed(orderId, number,
                         skipped ? (missingText.isEmpty() ? QStringLiteral("Zamówienie pominięte.") : missingText) : orderError,
                         skipped);
}

QString TOrderCopy::OrderLabel(qint64 orderId)
{
    // A number " A15 " gives "Zamówienie A15: "; an empty or unreadable number gives "Zamówienie
    // (id 42): ". Every batch message starts with this label.
    QSqlQuery q;
    if (m_dm->ShopRead(q, QStringLiteral("select number from st_order where id = :id"), {{QStringLiteral(":id"), orderId}})
        && q.next() && !q.value(0).toString().trimmed().isEmpty())
        return QStringLiteral("Zamówienie %1: ").arg(q.value(0).toString().trimmed());
    return QStringLiteral("Zamówienie (id %1): ").arg(orderId);
}

// ---------------------------------------------------------------- batch

bool TOrderCopy::CopyPendingOrdersToWFMag(TMissingArtsTable *missing, bool silent, int &failed, int &copied, QString &error,
                                          OrderBatchDetails *details)
{
    // A caller that passes no details gets a local struct, so the code below fills it without null
    // checks; it is reset either way.
    OrderBatchDetails ownDetails;
    if (!details)
        details = &ownDetails;
    *details = OrderBatchDetails();
    copied = 0;
    failed = 0;
    bool success = true;
    error.clear();
    // Messages are joined with CRLF: one per failed order plus any batch-wide error.
    const auto append = [&error](const QString &text) {
        if (!error.isEmpty())
            error += QStringLiteral("\r\n");
        error += text;
    };

    // A table that is missing or busy with another copy in this program ends the batch before any
    // database work.
    if (!missing || missing->Busy()) {
        success = false;
        error = kBusyText;
    } else {
        try {
            QString connectionError;
            // A WF-MAG connection that cannot be opened becomes an exception, caught at the end as
            // "Wystąpił błąd: ...".
            if (!m_integrator->ensureWFMagConnection(&connectionError))
                raiseDbError(connectionError);
            // A setting that names nothing stops the batch before anything
            // is written (the repair of lock rows sets statuses too), when
            // there is anything to write.
            QString settingsError;
            const bool settingsOk = CheckOrderSettings(settingsError);
            if (!settingsOk) {
                QSqlQuery work;
                // The settings error is reported only when there is work: with no pending orders
                // and no lock rows the batch succeeds without a message; a failed count query
                // counts as work.
                if (!m_dm->ShopRead(work, QString::fromUtf8(kOrderWorkSql)) || !work.next() || work.value(0).toInt() > 0) {
                    append(settingsError);
                    success = false;
                }
            }
            QVector<qint64> orders;
            if (settingsOk) {
                // Runs before the list is read, so an order whose stale lock row is resolved as
                // not copied is listed again in this batch.
                RepairOrderLocks();
                QSqlQuery q;
                if (!m_dm->ShopRead(q, QString::fromUtf8(kPendingOrdersSql)))
                    raiseDbError(m_dm->ShopQueryError(q));
                while (q.next())
                    orders << q.value(0).toLongLong();
                orderStep(OrderStep::ListRead, 0);
            }
            for (const qint64 orderId : qAsConst(orders)) {
                if (StopRequest::Requested())
                    break; // the orders left stay pending for the next run
                QString orderError;
                QString note;
                CopyOutcome outcome = CopyOutcome::Failed;
                try {
                    // The batch copies each order silently, with one dialog at the end, and with
                    // repairFirst false because the whole-batch repair has just run.
                    outcome = copyOrder(missing, true, orderError, orderId, false, &note);
                } catch (const std::exception &e) {
                    // Any exception from one order ends the whole batch: it is raised again with
                    // the order's label and caught below. A timeout or lost connection first
                    // resets the WF-MAG connection so later work gets a fresh session.
                    const QString what = QString::fromStdString(e.what());
                    if (SqlRun::IsTimeout(what))
                        m_integrator->resetWFMagConnection(
                            OrderLabel(orderId) + QStringLiteral("serwer WF-MAG nie odpowiedział w wyznaczonym czasie."));
                    else if (SqlRun::IsConnectionLost(what))
                        m_integrator->resetWFMagConnection(OrderLabel(orderId)
                                                           + QStringLiteral("połączenie z serwerem WF-MAG zostało przerwane."));
                    raiseDbError(OrderLabel(orderId) + what);
                }
                // Example: one order copied, one without linked products and one with a refused
                // position give copied 1, failed 2, skipped 1, success false, and only the third
                // in error.
                switch (outcome) {
                case CopyOutcome::Copied: ++copied; break;
                case CopyOutcome::HeldElsewhere: ++details->heldElsewhere; break;
                case CopyOutcome::NotCopyable:
                    success = false;
                    ++failed;
                    ++details->skipped;
                    details->notes << OrderLabel(orderId) + note;
                    journalOrderFailed(missing, orderId, QString(), note); // run journal
                    break;
                case CopyOutcome::Failed:
                    if (StopRequest::Requested())
                        break; // cut short by the stop: still pending, not a failure of its own
                    success = false;
                    // Every message says which order it is about.
                    if (!orderError.isEmpty())
                        append(OrderLabel(orderId) + orderError);
                    journalOrderFailed(missing, orderId, orderError); // run journal
                    ++failed;
                    break;
                // Counted nowhere: the order needs no work.
                case CopyOutcome::Skipped: // copied meanwhile by another workstation
                    break;
                }
                // Runs after each order, whatever its outcome.
                if (m_integrator->PumpMessages)
                    m_integrator->PumpMessages();
            }
            // Run journal: problems not met again are resolved (not when a stop
            // cut the batch short: the orders left were not looked at).
            if (!StopRequest::Requested())
                m_dm->Journal()->PassCovered();
        } catch (const std::exception &e) {
            append(QStringLiteral("Wystąpił błąd: ") + QString::fromStdString(e.what()));
            success = false;
        }
    }

    // One dialog for the whole batch after all orders; the notes of skipped orders are not in
    // error and so are not shown.
    if (!success && !error.isEmpty() && !silent && interaction())
        interaction()->ShowMessage(error, MessageBoxStyle::ErrorOk, kErrorCaption);
    return success;
}

// ---------------------------------------------------------------- one order

bool TOrderCopy::CopyOrderToWFMag(TMissingArtsTable *missing, bool silent, QString &error, qint64 orderId)
{
    try {
        // Any outcome other than Copied gives false; an exception becomes error text and, when not
        // silent, a dialog.
        return copyOrder(missing, silent, error, orderId, true) == CopyOutcome::Copied;
    } catch (const std::exception &e) {
        reportOrderError(QStringLiteral("Wystąpił błąd: ") + QString::fromStdString(e.what()), silent, error);
        return false;
    }
}

TOrderCopy::CopyOutcome TOrderCopy::copyOrder(TMissingArtsTable *missing, bool silent, QString &error, qint64 orderId,
                                              bool repairFirst, QString *note)
{
    error.clear();
    if (!missing || missing->Busy()) {
        reportOrderError(kBusyText, silent, error);
        return CopyOutcome::Failed;
    }
    // Marks the table busy before anything else; the ScopeExit clears it on every return and
    // exception, and Clear drops an earlier order's rows.
    missing->SetBusy(true);
    const ScopeExit clearBusy([missing] { missing->SetBusy(false); });
    missing->Clear();
    // An id of 0 or below returns Failed with error empty and nothing locked.
    if (orderId <= 0)
        return CopyOutcome::Failed;
    // This order's own stale lock row is repaired first, so a dead copy does not block it.
    if (repairFirst)
        RepairOrderLocks(orderId);

    // The named lock is held from before the lock row is written until after
    // it is removed, so a lock row whose named lock is free has no living copy.
    orderStep(OrderStep::BeforeLock, orderId);
    TOrderLock lock(m_dm, orderId);
    QString lockError;
    // False with lockError empty means another copy holds the named lock; false with text is a
    // database error and is raised.
    if (!lock.TryAcquire(&lockError)) {
        // A lock query that failed is a database error, not another copy.
        if (!lockError.isEmpty())
            raiseDbError(lockError);
        reportOrderError(kLockedText, silent, error);
        return CopyOutcome::HeldElsewhere;
    }
    LockOrder(error, orderId);
    if (!error.isEmpty()) {
        // Only the duplicate-key text means another workstation holds the lock row; any other
        // error is raised.
        const bool held = error == kLockedText;
        if (!held)
            raiseDbError(error);
        reportOrderError(error, silent, error);
        return CopyOutcome::HeldElsewhere;
    }
    // Unless the copy is finished, every way out settles the lock row. Declared
    // before the WF-MAG transaction: the WF-MAG writes are rolled back first.
    bool finished = false;
    int linkedWFMagId = 0; // the link row written (or perhaps written) for this copy
    const ScopeExit settle([this, &lock, &finished, &linkedWFMagId, orderId] {
        if (!finished)
            settleFailedCopy(lock, orderId, linkedWFMagId);
    });
    orderStep(OrderStep::Locked, orderId);

    // Another workstation may have finished the order after our list was read.
    if (orderLinkedMeanwhile(orderId)) {
        // finished is set first so the ScopeExit does not settle the lock as a failed copy; only
        // the lock row is removed.
        finished = true;
        QString ignored;
        UnlockOrder(ignored, orderId);
        return CopyOutcome::Skipped;
    }

    // An operator may keep the missing articles' dialog open for long.
    if (!silent && interaction())
        lock.KeepThroughPause();
    // Missing or withdrawn products, or a dialog the operator left without rechecking, make the
    // order NotCopyable; the note lists each product by name or as "(id N)", with the default
    // warehouse.
    if (!checkOrderProducts(missing, silent, orderId)) {
        if (note) {
            QStringList names;
            for (const TMissingArtsTable::Row &row : missing->Rows())
                names << (row.artName.isEmpty() ? QStringLiteral("(id %1)").arg(row.soteID) : row.artName);
            *note = QStringLiteral("produkty niepołączone z artykułami WF-MAG lub nieobecne w magazynie %1: %2")
                        .arg(m_config->WFMAGConfigDB()->DomyslnyMagazyn)
                        .arg(names.join(QStringLiteral(", ")));
        }
        return CopyOutcome::NotCopyable;
    }

    TSoteServices *api = m_dm->WebApi();
    if (!api) {
        reportOrderError(kNoOrderServiceText, silent, error);
        return CopyOutcome::Failed;
    }
    QString apiError;
    const std::optional<stwebapi::GetOrderResponse> order = api->Orders()->FetchOrder(orderId, apiError);
    // A fetch that fails without text returns Failed with error empty, so the batch counts it as
    // failed but adds no message.
    if (!order) {
        if (!apiError.isEmpty())
            reportOrderError(apiError, silent, error);
        return CopyOutcome::Failed;
    }
    // The remarks go into WF-MAG's confirmation; their log text is written before the order is
    // checked.
    const OrderRemarks::Text remarks = OrderRemarks::Build(*order);
    const QString remarksNote = OrderRemarks::LogText(remarks, order->number());
    if (!remarksNote.isEmpty())
        m_dm->WriteLog(remarksNote);
    const double deliveryCost = order->order_delivery_cost();
    // A text from the shop-side check stops the copy before the WF-MAG transaction begins, so
    // nothing there needs rolling back.
    const QString invalid = OrderCheck::CheckShopOrder(m_dm, orderId, deliveryCost);
    if (!invalid.isEmpty()) {
        reportOrderError(invalid, silent, error);
        return CopyOutcome::Failed;
    }

    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    // Throws on a shop read error; the ScopeExit then settles the lock row.
    const int contractorId = orderContractorId(wf->IdKontrahentaZam, orderId);
    const int operatorId = m_user ? m_user->UserId() : 0;

    WFMagTransaction transaction(m_msConnection);
    QString message;
    // Every failure below: the WF-MAG writes are rolled back for certain
    // (the connection opened anew when it has to be) before it is reported.
    const auto rollBack = [&](const QString &text) {
        transaction.Rollback(SqlRun::IsTimeout(text));
        if (!transaction.LastEndingText().isEmpty())
            m_dm->WriteLog(QStringLiteral("Zamówienie %1: %2").arg(order->number(), transaction.LastEndingText()));
    };
    const auto fail = [&](const QString &text) {
        rollBack(text);
        if (!text.isEmpty())
            reportOrderError(text, silent, error);
        return CopyOutcome::Failed;
    };
    if (!transaction.Begin(&message))
        return fail(message);
    const int wfmagOrderId = WFMag::AddOrder(m_msConnection, contractorId, wf->DomyslnyMagazyn, operatorId,
                                             QDateTime::currentDateTime(), QStringLiteral("Netto"), message);
    // When AddOrder gives no id but its message is "Ok", the copy fails with an empty text: rolled
    // back and reported nowhere.
    if (wfmagOrderId < 1)
        return fail(message != QLatin1String("Ok") ? message : QString());
    orderStep(OrderStep::OrderAdded, orderId);

    QString itemsError;
    // Every line is tried; any article not found or refused fails the whole order.
    AddOrderItemsToWFMag(itemsError, wfmagOrderId, orderId);
    if (!itemsError.isEmpty())
        return fail(itemsError);
    // The delivery position belongs to the order like any other: when WF-MAG
    // refuses it, the whole copy fails.
    if (deliveryCost != 0 && !wf->IndeksKatUslTransp.isEmpty()) {
        const int serviceId = WFMag::FindArticleId(m_msConnection, wf->IndeksKatUslTransp, wf->DomyslnyMagazyn);
        if (serviceId >= 1) {
            const double vat = WFMag::GetArticleVatRate(m_msConnection, serviceId);
            // Example: a gross delivery cost of 12.30 on a service at VAT 23 gives a net of 12.30
            // / 1.23 = 10.00. A service article not found (id below 1) leaves the position out and
            // the copy goes on.
            const double net = roundHalfEven2(deliveryCost / ((vat + 100.0) / 100.0));
            if (WFMag::AddOrderItem(m_msConnection, wfmagOrderId, serviceId, 1, net, deliveryCost, 0, QString(), message) != 0)
                return fail(QStringLiteral("Błąd pozycji kosztu dostawy: ") + message);
        }
    }
    orderStep(OrderStep::PositionsAdded, orderId);

    if (WFMag::ConfirmOrder(m_msConnection, wfmagOrderId, remarks.text, QDateTime::currentDateTime(), 0, message) != 0)
        return fail(message);
    orderStep(OrderStep::Confirmed, orderId);

    // The link row is written while the WF-MAG order can still be rolled back:
    // WF-MAG commits only an order that the shop knows as copied.
    linkedWFMagId = wfmagOrderId;
    QString linkError;
    if (!AddOrderLink(wfmagOrderId, orderId, &linkError))
        return fail(kLinkFailedText + linkError);
    orderStep(OrderStep::Linked, orderId);

    // A copy whose shop connection was reopened has lost its lock: another
    // workstation may already have taken the order over.
    if (!lock.Owns())
        return fail(kLockLostText);
    if (!transaction.Commit(&message)) {
        // Whether WF-MAG committed is not known here: WF-MAG itself decides.
        rollBack(message);
        finished = true;
        // Left undecided (or the lock lost), the rows wait for the next repair.
        QString note;
        // Only the lock's holder resolves the rows now; Copied means WF-MAG did commit, so the
        // copy counts as done.
        const LockResolution resolution = lock.Owns() ? resolveOrderLock(orderId, note) : LockResolution::Undecided;
        if (resolution == LockResolution::Copied)
            return CopyOutcome::Copied;
        if (!note.isEmpty() && resolution == LockResolution::Undecided)
            m_dm->WriteLog(QStringLiteral("[Przepisywanie zamówień] ") + note);
        reportOrderError(message, silent, error);
        return CopyOutcome::Failed;
    }
    finished = true;
    orderStep(OrderStep::Committed, orderId);
    // A failure from here on leaves a copied, linked order; a lock row left
    // behind is resolved by the next repair.
    if (wf->IDStatusSOTEPoPrzepisaniu >= 0)
        SetOrderStatus(wf->IDStatusSOTEPoPrzepisaniu, orderId);
    QString ignored;
    // Removes only the -1 row; the link row written before the commit stays.
    UnlockOrder(ignored, orderId);
    orderStep(OrderStep::Unlocked, orderId);
    return CopyOutcome::Copied;
}

bool TOrderCopy::orderLinkedMeanwhile(qint64 orderId)
{
    QSqlQuery q;
    if (!m_dm->ShopRead(q, QString::fromUtf8(kLinkedMeanwhileSql), {{QStringLiteral(":orderId"), orderId}}))
        raiseDbError(m_dm->ShopQueryError(q));
    // A failed read is raised, never taken as "not linked".
    return q.next() && q.value(0).toInt() > 0;
}

void TOrderCopy::settleFailedCopy(TOrderLock &lock, qint64 orderId, int linkedWFMagId)
{
    // The WF-MAG order of this copy was rolled back: its link row goes, with
    // or without the lock.
    if (linkedWFMagId > 0) {
        QSqlQuery q;
        // The delete's result is not checked.
        m_dm->ShopWrite(q, QString::fromUtf8(kRemoveLinkSql),
                        {{QStringLiteral(":orderId"), orderId}, {QStringLiteral(":wfmagIdZamowienia"), linkedWFMagId}});
    }
    if (!lock.Owns()) {
        // Lost with a reopened connection. Taken again only when nobody else
        // holds it; otherwise the lock row is left to the next repair.
        lock.Release();
        // The lock row is settled only while this copy holds the named lock; otherwise the next
        // repair takes it.
        if (!lock.TryAcquire())
            return;
    }
    QString note;
    // resolveOrderLock decides from the link rows and WF-MAG; only an undecided case is logged.
    if (resolveOrderLock(orderId, note) == LockResolution::Undecided)
        m_dm->WriteLog(QStringLiteral("[Przepisywanie zamówień] ") + note);
}

bool TOrderCopy::checkOrderProducts(TMissingArtsTable *missing, bool silent, qint64 orderId)
{
    // The WF-MAG count query is prepared once and run for each line.
    QSqlQuery count(m_msConnection);
    count.setForwardOnly(true);
    if (!count.prepare(QString::fromUtf8(kArticleCountSql)))
        raiseDbError(SqlRun::ErrorText(count, QStringLiteral("Błąd zapytania WF-MAG.")));
    const int warehouseId = m_config->WFMAGConfigDB()->DomyslnyMagazyn;

    // After the missing articles' dialog returns true, the order's lines are read and checked
    // anew; a silent call, no interaction or a false answer ends with false.
    for (;;) {
        missing->Clear();
        bool withdrawn = false;
        QSqlQuery lines;
        if (!m_dm->ShopRead(lines, QString::fromUtf8(kOrderLinesCheckSql), {{QStringLiteral(":orderId"), orderId}}))
            raiseDbError(m_dm->ShopQueryError(lines));
        while (lines.next()) {
            bool found = false;
            if (lines.value(QStringLiteral("polaczony")).toInt() == 1) {
                count.bindValue(QStringLiteral(":IdMagazynu"), warehouseId);
                // The index is converted to code page 1250 before binding, the same conversion
                // AddOrderItemsToWFMag uses to look up articles.
                count.bindValue(QStringLiteral(":IndeksKatalogowy"),
                                WFMagText::ToCodePage1250(lines.value(QStringLiteral("wfmag_indeks_katalogowy")).toString()));
                if (!count.exec())
                    raiseDbError(SqlRun::ErrorText(count, QStringLiteral("Błąd zapytania WF-MAG.")));
                found = count.next() && count.value(0).toInt() > 0;
                // Finishing frees the result so the prepared query can run again for the next
                // line.
                count.finish();
            }
            if (lines.value(QStringLiteral("wycofany")).toInt() == 1)
                withdrawn = true;
            // A line is missing when unlinked or when no article with its index is in the
            // warehouse: an order of 3 lines with one unlinked leaves 1 row in the table.
            if (!found)
                missing->Append(lines.value(QStringLiteral("id")).toLongLong(), lines.value(QStringLiteral("code")).toString(),
                                lines.value(QStringLiteral("prodName")).toString());
        }
        // A withdrawn product ends the check with false even interactively: the missing articles'
        // dialog is not offered.
        if (withdrawn) {
            if (!silent && interaction())
                interaction()->ShowMessage(kWithdrawnText, MessageBoxStyle::ErrorOk, QStringLiteral("Uwaga"));
            return false;
        }
        if (missing->rowCount() == 0)
            return true;
        if (silent || !interaction() || !interaction()->ShowMissingArticles(missing))
            return false;
    }
}

void TOrderCopy::LockOrder(QString &error, qint64 orderId)
{
    error.clear();
    QSqlQuery q;
    if (m_dm->ShopWrite(q, QString::fromUtf8(kLockSql), {{QStringLiteral(":orderId"), orderId}}))
        return;
    // The key of the lock row says another copy holds the order; any other
    // failure is the database's.
    error = q.lastError().nativeErrorCode() == QLatin1String("1062") ? kLockedText : m_dm->ShopQueryError(q);
}

// The default warehouse must exist in WF-MAG and, when the after-copy status is 0 or above, that
// status must exist in the shop; the first failure returns false with a message for the operator.
bool TOrderCopy::CheckOrderSettings(QString &error)
{
    error.clear();
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    QSqlQuery warehouse(m_msConnection);
    QString dbError;
    if (!SqlRun::Open(warehouse, QStringLiteral("select ile = count(*) from dbo.MAGAZYN where ID_MAGAZYNU = :IdMagazynu"),
                      {{QStringLiteral(":IdMagazynu"), wf->DomyslnyMagazyn}}, &dbError)) {
        error = QStringLiteral("Nie można sprawdzić magazynu zamówień w WF-MAG: ") + dbError;
        if (SqlRun::IsTimeout(dbError) || SqlRun::IsConnectionLost(dbError)) {
            // The query is dropped before the reset so nothing keeps using the old connection.
            warehouse = QSqlQuery();
            m_integrator->resetWFMagConnection(error);
        }
        return false;
    }
    const bool warehouseFound = warehouse.next() && warehouse.value(0).toInt() > 0;
    warehouse.finish();
    if (!warehouseFound) {
        error = QStringLiteral("Ustawienie WFMAG_DomyslnyMagazyn wskazuje magazyn %1, którego nie ma w WF-MAG; "
                               "zamówienia nie zostały przepisane. Popraw ustawienie w programie konfiguracyjnym.")
                    .arg(wf->DomyslnyMagazyn);
        return false;
    }
    if (wf->IDStatusSOTEPoPrzepisaniu < 0)
        return true;
    QSqlQuery status;
    if (!m_dm->ShopRead(status, QStringLiteral("select count(*) from st_order_status where id = :id"),
                        {{QStringLiteral(":id"), wf->IDStatusSOTEPoPrzepisaniu}})) {
        error = QStringLiteral("Nie można sprawdzić statusu zamówień w sklepie: ") + m_dm->ShopQueryError(status);
        return false;
    }
    if (!status.next() || status.value(0).toInt() < 1) {
        error = QStringLiteral("Ustawienie WFMAG_IDStatusSOTEPoPrzepisaniu wskazuje status %1, którego nie ma w sklepie; "
                               "zamówienia nie zostały przepisane. Popraw ustawienie w programie konfiguracyjnym.")
                    .arg(wf->IDStatusSOTEPoPrzepisaniu);
        return false;
    }
    return true;
}

void TOrderCopy::UnlockOrder(QString &error, qint64 orderId)
{
    // error is always empty afterwards; a failed delete leaves the lock row for the next repair.
    error.clear();
    QSqlQuery q;
    m_dm->ShopWrite(q, QString::fromUtf8(kUnlockSql), {{QStringLiteral(":orderId"), orderId}});
}

void TOrderCopy::AddOrderItemsToWFMag(QString &error, int wfmagOrderId, qint64 orderId)
{
    error.clear();
    const auto append = [&error](const QString &text) {
        if (!error.isEmpty())
            error += QStringLiteral("\r\n");
        // Each failing line adds one CRLF-separated message with the fixed prefix, so all failed
        // articles are listed.
        error += QStringLiteral("Błąd dla artykułu: ") + text;
    };
    QSqlQuery lines;
    if (!m_dm->ShopRead(lines, QString::fromUtf8(kOrderLinesSql), {{QStringLiteral(":orderId"), orderId}})) {
        // A failed read sets error and adds no position; copyOrder then fails the copy.
        error = m_dm->ShopQueryError(lines);
        return;
    }
    const int warehouseId = m_config->WFMAGConfigDB()->DomyslnyMagazyn;
    while (lines.next()) {
        const int articleId = WFMag::FindArticleId(
            m_msConnection, WFMagText::ToCodePage1250(lines.value(QStringLiteral("wfmag_indeks_katalogowy")).toString()),
            warehouseId);
        if (articleId < 1) {
            append(lines.value(QStringLiteral("prodName")).toString());
            continue;
        }
        QString message;
        if (WFMag::AddOrderItem(m_msConnection, wfmagOrderId, articleId, lines.value(QStringLiteral("Ilosc")).toDouble(),
                                lines.value(QStringLiteral("CenaN")).toDouble(), lines.value(QStringLiteral("CenaB")).toDouble(),
                                0, QString(), message)
            != 0)
            append(message);
    }
}

int TOrderCopy::orderContractorId(int defaultContractorId, qint64 orderId)
{
    QSqlQuery q;
    if (!m_dm->ShopRead(q, QString::fromUtf8(kOrderContractorSql),
                        {{QStringLiteral(":default"), defaultContractorId}, {QStringLiteral(":orderId"), orderId}}))
        raiseDbError(m_dm->ShopQueryError(q));
    if (!q.next())
        return defaultContractorId;
    // A value that does not convert to an integer also falls back to the default.
    bool ok = false;
    const int id = q.value(0).toInt(&ok);
    return ok ? id : defaultContractorId;
}

bool TOrderCopy::AddOrderLink(int wfmagOrderId, qint64 orderId, QString *error)
{
    QSqlQuery q;
    if (m_dm->ShopWrite(q, QString::fromUtf8(kAddLinkSql),
                        {{QStringLiteral(":orderId"), orderId}, {QStringLiteral(":wfmagIdZamowienia"), wfmagOrderId}}))
        return true;
    // error may be null; the result still says whether the link row was written.
    if (error)
        *error = m_dm->ShopQueryError(q);
    return false;
}

void TOrderCopy::SetOrderStatus(qint64 statusId, qint64 orderId)
{
    QSqlQuery q;
    // The result is ignored: the order stays copied and linked even when its status does not
    // change.
    m_dm->ShopWrite(q, QString::fromUtf8(kSetStatusSql),
                    {{QStringLiteral(":statusId"), statusId}, {QStringLiteral(":orderId"), orderId}});
}
