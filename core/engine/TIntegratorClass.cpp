// The facade over the integrator's parts, and the WF-MAG connection's repair they share.
#include "core/engine/TIntegratorClass.h"

#include "core/engine/TArticleExport.h"
#include "core/engine/TDM.h"
#include "core/engine/TLinkRecords.h"
#include "core/engine/TOrderCopy.h"
#include "core/engine/TStatusFeedback.h"
#include "core/engine/TUpdatePass.h"
#include "core/erp/WFMagTransaction.h"

// Each part except the link records gets this facade as well as the data module, so it can reach
// shared services such as the WF-MAG connection repair. The link records work through the data
// module alone.
TIntegratorClass::TIntegratorClass(TDM *dm, const QSqlDatabase &msConnection, TWFMagFirmClass *firm, TWFMagUserClass *user,
                                   TAppConfig *config, const QSqlDatabase &myConnection)
    : m_dm(dm)
    , m_msConnection(msConnection)
    , m_config(config)
    , m_links(std::make_unique<TLinkRecords>(dm))
    , m_pass(std::make_unique<TUpdatePass>(this, dm, msConnection, firm, config, myConnection))
    , m_orders(std::make_unique<TOrderCopy>(this, dm, msConnection, user, config))
    , m_export(std::make_unique<TArticleExport>(this, dm, msConnection, firm, config))
{
}

// Defined here, where the parts' types are complete, so the unique_ptr members can delete them.
TIntegratorClass::~TIntegratorClass() = default;

// Cheap when the connection is open: it returns true without touching the server. Otherwise it
// makes one reconnect attempt and logs it if it succeeds. On failure the reason, prefixed with a
// Polish "no WF-MAG connection" text, goes to error; error may be null and is then skipped.
bool TIntegratorClass::ensureWFMagConnection(QString *error)
{
    if (m_msConnection.isOpen())
        return true;
    QString reconnectError;
    // Reconnect fills reconnectError only for the failure branch below.
    if (WFMagTransaction::Reconnect(m_msConnection, &reconnectError)) {
        m_dm->WriteLog(QStringLiteral("Połączenie z bazą WF-MAG zostało nawiązane ponownie."));
        return true;
    }
    if (error)
        *error = QStringLiteral("Brak połączenia z bazą WF-MAG: ") + reconnectError;
    return false;
}

// Unlike ensureWFMagConnection, this reconnects even when the connection still looks open. It
// suits a caller that has just seen the connection fail. The result is not returned; it only ends
// up in the log, as one line holding the caller's reason followed by whether the reopening worked.
void TIntegratorClass::resetWFMagConnection(const QString &reason)
{
    QString reconnectError;
    const bool reopened = WFMagTransaction::Reconnect(m_msConnection, &reconnectError);
    m_dm->WriteLog(reason
                   + (reopened ? QStringLiteral(" Połączenie z bazą WF-MAG nawiązano ponownie.")
                               : QStringLiteral(" Nie udało się ponownie połączyć z bazą WF-MAG: ") + reconnectError));
}

// ---------------------------------------------------------------- link records

bool TIntegratorClass::IsProductLinked(qint64 productId, QString *error)
{
    // This method and the link-record ones below forward unchanged to TLinkRecords. Results and
    // error texts come from there.
    return m_links->IsProductLinked(productId, error);
}

bool TIntegratorClass::LinkProduct(const QString &catalogueIndex, qint64 productId, QString *error)
{
    return m_links->LinkProduct(catalogueIndex, productId, error);
}

bool TIntegratorClass::UnlinkProduct(qint64 productId, QString *error)
{
    return m_links->UnlinkProduct(productId, error);
}

qint64 TIntegratorClass::FindProductByWFMagIndex(const QString &catalogueIndex, QString *error)
{
    return m_links->FindProductByWFMagIndex(catalogueIndex, error);
}

bool TIntegratorClass::IsProductInCategory(qint64 categoryId, qint64 productId, QString *error)
{
    return m_links->IsProductInCategory(categoryId, productId, error);
}

bool TIntegratorClass::IsCategoryLinked(qint64 categoryId, QString *error)
{
    return m_links->IsCategoryLinked(categoryId, error);
}

bool TIntegratorClass::LinkCategory(int wfmagCategoryId, qint64 categoryId, QString *error)
{
    return m_links->LinkCategory(wfmagCategoryId, categoryId, error);
}

bool TIntegratorClass::UnlinkCategory(qint64 categoryId, QString *error)
{
    return m_links->UnlinkCategory(categoryId, error);
}

bool TIntegratorClass::IsCustomerLinked(qint64 accountId, QString *error)
{
    return m_links->IsCustomerLinked(accountId, error);
}

bool TIntegratorClass::LinkCustomer(int contractorId, qint64 accountId, QString *error)
{
    return m_links->LinkCustomer(contractorId, accountId, error);
}

QString TIntegratorClass::GetWFMagOrderIds(qint64 orderId, QString *error)
{
    return m_links->GetWFMagOrderIds(orderId, error);
}

QString TIntegratorClass::GetCategoryTreeSQL()
{
    // Static, so it needs no link-record instance; only the SQL text is returned.
    return TLinkRecords::GetCategoryTreeSQL();
}

// Here error is a reference and must be supplied, unlike the optional error pointers of the other
// link-record calls.
qint64 TIntegratorClass::GetProducerId(const QString &producerName, QString &error)
{
    return m_links->GetProducerId(producerName, error);
}

QString TIntegratorClass::GetCountryField(const QString &column, qint64 countryId)
{
    return m_links->GetCountryField(column, countryId);
}

qint64 TIntegratorClass::GetAvailabilityIdForStock(qint64 quantity)
{
    return m_links->GetAvailabilityIdForStock(quantity);
}

// ---------------------------------------------------------------- update pass

bool TIntegratorClass::SynchronizeProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error,
                                           int &modified, const QString &productIds, bool pumpMessages, const QString &productSql)
{
    // The update pass does the work. modified and error are filled there, and pumpMessages is
    // passed on as given.
    return m_pass->SynchronizeProducts(switches, articleSql, error, modified, productIds, pumpMessages, productSql);
}

bool TIntegratorClass::SynchronizeLinkedProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error,
                                                 int &modified, const QString &productIds, bool pumpMessages,
                                                 const QString &productSql)
{
    // Same forwarding as SynchronizeProducts, to the pass's variant for linked products.
    return m_pass->SynchronizeLinkedProducts(switches, articleSql, error, modified, productIds, pumpMessages, productSql);
}

// Validates the switches against the settings through the update pass; error receives its reason.
bool TIntegratorClass::CheckSyncSettings(const TSyncSwitches &switches, QString &error)
{
    return m_pass->CheckSyncSettings(switches, error);
}

// ---------------------------------------------------------------- order transfer

bool TIntegratorClass::CopyPendingOrdersToWFMag(TMissingArtsTable *missing, bool silent, int &failed, int &copied, QString &error,
                                                OrderBatchDetails *details)
{
    // Order copying is handled by TOrderCopy. failed, copied, error and the optional details are
    // filled there.
    return m_orders->CopyPendingOrdersToWFMag(missing, silent, failed, copied, error, details);
}

bool TIntegratorClass::CopyOrderToWFMag(TMissingArtsTable *missing, bool silent, QString &error, qint64 orderId)
{
    // Copies a single order given by orderId, with missing articles collected in missing.
    return m_orders->CopyOrderToWFMag(missing, silent, error, orderId);
}

void TIntegratorClass::LockOrder(QString &error, qint64 orderId)
{
    m_orders->LockOrder(error, orderId);
}

void TIntegratorClass::UnlockOrder(QString &error, qint64 orderId)
{
    m_orders->UnlockOrder(error, orderId);
}

// The return value is whatever TOrderCopy reports for the repair of orderId's locks.
int TIntegratorClass::RepairOrderLocks(qint64 orderId)
{
    return m_orders->RepairOrderLocks(orderId);
}

QString TIntegratorClass::MissingArticlesText(const TMissingArtsTable *missing)
{
    // Static, like GetCategoryTreeSQL: it only formats the given table.
    return TOrderCopy::MissingArticlesText(missing);
}

// ---------------------------------------------------------------- status feedback

namespace {

// Copies the feedback's counters into the optional outputs, skipping null pointers. ok is passed
// through untouched, so callers get the counts even when the run failed.
bool finishFeedback(const TStatusFeedback &feedback, bool ok, int *changed, int *failed)
{
    if (changed)
        *changed = feedback.Changed;
    if (failed)
        *failed = feedback.Failed;
    return ok;
}

} // namespace

// Each call builds its own TStatusFeedback, so the counters handed out are those of this run's
// object.
bool TIntegratorClass::UpdateLinkedOrderStatuses(bool, QString &error, int *changed, int *failed)
{
    TStatusFeedback feedback(this, m_dm, m_msConnection, m_config);
    const bool ok = feedback.Run(error);
    return finishFeedback(feedback, ok, changed, failed);
}

bool TIntegratorClass::UpdateOrderStatusesFromWFMag(bool, QString &error, int *changed, int *failed)
{
    TStatusFeedback feedback(this, m_dm, m_msConnection, m_config);
    // The same as UpdateLinkedOrderStatuses except that it calls RunOrderByOrder instead of Run.
    const bool ok = feedback.RunOrderByOrder(error);
    return finishFeedback(feedback, ok, changed, failed);
}

// ---------------------------------------------------------------- export

qint64 TIntegratorClass::ExportArticleToShop(const QSqlRecord &article, QString &error, qint64 categoryId)
{
    // The export part returns a 64-bit id, with error filled on failure; categoryId is passed
    // through.
    return m_export->Run(article, error, categoryId);
}
