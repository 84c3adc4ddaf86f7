/*
 * Carries the state of WF-MAG orders back to the linked shop orders as shop statuses, in two forms
 * that share the link read and the status call. Run first checks that each positive mapped status
 * exists in the shop, then reads every link row and walks the links in chunks. For each chunk,
 * readStates fetches the mapped status of the chunk's distinct WF-MAG ids in one statement, and
 * sendStatus calls ChangeOrderStatus for each link whose mapped status is above 0 and differs from
 * the shop's. RunOrderByOrder does the same with one WF-MAG statement per link. Both forms fill
 * the object's counters and reset the WF-MAG connection through the integrator when a read times
 * out or loses its connection.
 */
#include "core/engine/TStatusFeedback.h"

#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TOrderCopy.h"
#include "core/engine/TReadAhead.h"
#include "core/erp/SqlRun.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/StopRequest.h"
#include "core/shop/webapi/TSoteSOAP.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <map>
#include <memory>

// The mapping of a WF-MAG order's status code and realisation state to a shop
// status; both reads share it.
#define OLNK5_ORDER_STATE_CASE \
    "\tcase\r\n" \
    "\t\twhen isnull(z.STATUS_ZAM, '') = 'Y' then :statusY\r\n" \
    "\t\twhen isnull(z.STATUS_ZAM, '') = 'A' then :statusA\r\n" \
    "\t\telse\r\n" \
    "\t\t\tcase\r\n" \
    "\t\t\t\twhen z.STAN_REALIZ = 'C' then :statusC\r\n" \
    "\t\t\t\twhen z.STAN_REALIZ = 'Z' then :statusZ\r\n" \
    "\t\t\t\telse -1\r\n" \
    "\t\t\tend\r\n" \
    "\tend as StatusWSote\r\n"

// Both the single-order and the set statement map an order through the same case, so both forms
// choose the same status. Only orders with TYP 1 are looked at, and an order that matches none of
// the branches yields -1.
const char *const TStatusFeedback::kOrderStateSql = "select\r\n" OLNK5_ORDER_STATE_CASE "from dbo.ZAMOWIENIE z\r\n"
                                                    "where z.TYP = 1 and z.ID_ZAMOWIENIA = :IdZamowienia";

// MySQL's isnull() takes one argument: the null test of the link's order id
// is ifnull(..., 0).
const char *const TStatusFeedback::kLinkedOrdersSql = "select o.id, o.order_status_id, woe.wfmag_id_zamowienia\r\n"
                                                      "from st_order o, ol_wfmag_order_ext woe\r\n"
                                                      "where o.id = woe.order_id and ifnull(woe.order_id, 0) > 0";

namespace {

// The order id comes first so each answer row can be matched to its links; %1 is replaced by the
// placeholder list that OrderStateSetSql makes.
const char *const kOrderStateSetSql = "select\r\n"
                                      "\tz.ID_ZAMOWIENIA,\r\n" OLNK5_ORDER_STATE_CASE "from dbo.ZAMOWIENIE z\r\n"
                                      "where z.TYP = 1 and z.ID_ZAMOWIENIA in (%1)";

} // namespace

#undef OLNK5_ORDER_STATE_CASE

TStatusFeedback::TStatusFeedback(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TAppConfig *config)
    : m_integrator(integrator)
    , m_dm(dm)
    , m_msConnection(msConnection)
    , m_config(config)
{
}

// Builds the text for count ids: for count 3 the list is ":id0, :id1, :id2", which takes the place
// of %1 in the in clause. These are the same names readStates keeps in idNames, so a statement
// made here can be bound from that list.
QString TStatusFeedback::OrderStateSetSql(int count)
{
    QStringList placeholders;
    placeholders.reserve(count);
    for (int k = 0; k < count; ++k)
        placeholders << QStringLiteral(":id%1").arg(k);
    return QString::fromUtf8(kOrderStateSetSql).arg(placeholders.join(QStringLiteral(", ")));
}

void TStatusFeedback::readStates(const QSqlDatabase &connection, StateStatements &statements, const QVariantList &statuses,
                                 const QVector<Link> &links, int from, int to, OrderStates &set)
{
    // The chunk's WF-MAG ids are sorted and made distinct, so two links to the same WF-MAG order
    // bind it once. Every call from Run has from below to, so the list is never empty.
    QVector<int> ids;
    ids.reserve(to - from);
    for (int k = from; k < to; ++k)
        ids.append(links[k].wfmagOrderId);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // One prepared statement per list length, run again for every chunk of
    // that length: its text, its placeholders' names and the mapped statuses
    // are made and bound once per connection, not once per chunk.
    const int count = SqlRun::PaddedListSize(ids.size());
    // idNames only grows, so a later, longer list reuses the names already made.
    while (statements.idNames.size() < count)
        statements.idNames << QStringLiteral(":id%1").arg(statements.idNames.size());
    // The map entry is created empty on the first use of a length. A failed prepare leaves the
    // statement in place; Run replaces its own StateStatements after any failed chunk.
    std::unique_ptr<QSqlQuery> &statement = statements.byCount[count];
    bool ok = true;
    if (!statement) {
        statement = std::make_unique<QSqlQuery>(connection);
        statement->setForwardOnly(true);
        ok = statement->prepare(OrderStateSetSql(count));
        if (ok) {
            // The four mapped statuses are bound once, when the statement is prepared; each later
            // exec rebinds only the ids.
            statement->bindValue(QStringLiteral(":statusY"), statuses.at(0));
            statement->bindValue(QStringLiteral(":statusA"), statuses.at(1));
            statement->bindValue(QStringLiteral(":statusC"), statuses.at(2));
            statement->bindValue(QStringLiteral(":statusZ"), statuses.at(3));
        }
    }
    QSqlQuery &state = *statement;
    if (ok) {
        for (int k = 0; k < count; ++k)
            state.bindValue(statements.idNames.at(k), ids.at(std::min<int>(k, ids.size() - 1)));
        ok = state.exec();
    }
    if (ok) {
        set.mapped.reserve(ids.size());
        while (state.next()) {
            const int id = state.value(0).toInt();
            // Should an id come back more than once, the first row's status is kept.
            if (!set.mapped.contains(id))
                set.mapped.insert(id, state.value(1).toLongLong());
        }
        // exec can succeed while fetching the rows later fails, so the error state after the last
        // next decides the outcome.
        ok = state.lastError().type() == QSqlError::NoError;
    }
    set.ok = ok;
    // On failure the partial map is cleared, so Run never compares against half a chunk.
    if (!ok) {
        set.error = SqlRun::ErrorText(state, QStringLiteral("Błąd zapytania WF-MAG."));
        set.mapped.clear();
        return;
    }
    // finish releases the result set so the same statement can run for the next chunk of that
    // length.
    state.finish();
}

bool TStatusFeedback::readLinks(QVector<Link> &links, QString &error)
{
    QSqlQuery q;
    // Run and RunOrderByOrder both read through here with the same statement, so they see the
    // links in the same order.
    if (!m_dm->ShopRead(q, QString::fromUtf8(kLinkedOrdersSql))) {
        error = m_dm->ShopQueryError(q);
        return false;
    }
    // q.size() is -1 when the driver cannot tell the row count, so only a positive count is
    // reserved.
    if (q.size() > 0)
        links.reserve(q.size());
    while (q.next()) {
        const QVariant status = q.value(1);
        // A shop order without a status gets -1, which never equals a mapped status above 0, so
        // such an order is always sent its mapped status.
        links.append({q.value(0).toLongLong(), status.isNull() ? -1 : status.toLongLong(), q.value(2).toInt()});
    }
    return true;
}

bool TStatusFeedback::Run(QString &error)
{
    // Every counter and timing is reset, so they describe only this run even when it ends early.
    error.clear();
    LinkedOrders = WFMagReads = ChangesSent = Changed = Failed = 0;
    WebApiNanoseconds = ShopNanoseconds = WFMagNanoseconds = 0;
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    // A WF-MAG connection that an outage left closed is opened again first.
    if (!m_integrator->ensureWFMagConnection(&error))
        return false;

    QElapsedTimer shopTime;
    shopTime.start();
    // A mapped status the shop does not have would be refused for every
    // order: nothing is sent then.
    {
        // Each pair holds the setting's name, used in the message, and its configured id. Ids of 0
        // or less are not checked, because a status of 0 or less is never sent.
        const QList<QPair<const char *, int>> mapping{{"WFMAG_IDStatusSOTEWFMagY", wf->IDStatusSOTEWFMagY},
                                                      {"WFMAG_IDStatusSOTEWFMagA", wf->IDStatusSOTEWFMagA},
                                                      {"WFMAG_IDStatusSOTEWFMagC", wf->IDStatusSOTEWFMagC},
                                                      {"WFMAG_IDStatusSOTEWFMagZ", wf->IDStatusSOTEWFMagZ}};
        QStringList ids;
        for (const auto &m : mapping)
            if (m.second > 0)
                ids << QString::number(m.second); // whole numbers only
        if (!ids.isEmpty()) {
            QSqlQuery q;
            if (!m_dm->ShopRead(
                    q, QStringLiteral("select id from st_order_status where id in (%1)").arg(ids.join(QLatin1Char(','))))) {
                error = m_dm->ShopQueryError(q);
                return false;
            }
            QList<qint64> known;
            while (q.next())
                known << q.value(0).toLongLong();
            // The configured ids are checked one by one against the ids the shop returned. The
            // first missing one ends the run with a message naming the setting, and that message
            // is also written to the log.
            for (const auto &m : mapping)
                if (m.second > 0 && !known.contains(m.second)) {
                    error = QStringLiteral("Ustawienie %1 wskazuje status zamówienia o id %2, którego nie ma w sklepie; "
                                           "statusy zamówień nie zostały uaktualnione.")
                                .arg(QLatin1String(m.first))
                                .arg(m.second);
                    m_dm->WriteLog(error);
                    return false;
                }
        }
    }

    QVector<Link> links;
    if (!readLinks(links, error))
        return false;
    LinkedOrders = links.size();
    ShopNanoseconds = shopTime.nsecsElapsed();

    // A ChunkSize of 0 or below is treated as 1, so the loop always advances.
    const int chunkSize = std::max(1, ChunkSize);
    // The order Y, A, C, Z is the order readStates binds them in, at positions 0 to 3.
    const QVariantList statuses{wf->IDStatusSOTEWFMagY, wf->IDStatusSOTEWFMagA, wf->IDStatusSOTEWFMagC, wf->IDStatusSOTEWFMagZ};
    StateStatements own;
    // Once the first chunk was read on the run's own connection (WF-MAG has
    // just answered), the next chunk's states are read on a copy of it in a
    // thread while the current chunk's calls wait for the shop: a server that
    // does not answer still ends the run at its first time-out.
    std::unique_ptr<TReadAhead<OrderStates, StateStatements>> reader;
    // Starting the reader is tried only once per run; if Start fails, every later chunk is read on
    // the run's own connection.
    bool readerTried = false;
    // Example: 1200 links with ChunkSize 500 give the chunks [0,500), [500,1000) and [1000,1200).
    // On the first pass nextTo is 1000, the end of the chunk that follows.
    for (int from = 0; from < links.size(); from += chunkSize) {
        const int to = std::min<int>(links.size(), from + chunkSize);
        const int nextTo = std::min<int>(links.size(), to + chunkSize);
        QElapsedTimer wfmagTime;
        wfmagTime.start();
        OrderStates chunk;
        // Once a reader exists, Take returns the chunk requested on the previous pass, which is
        // [from, to) of this pass.
        if (reader)
            chunk = reader->Take();
        else
            readStates(m_msConnection, own, statuses, links, from, to, chunk);
        ++WFMagReads;
        WFMagNanoseconds += wfmagTime.nsecsElapsed();
        if (!chunk.ok) {
            error = chunk.error;
            // Dropping the run's own statements discards any statement prepared on the connection
            // that failed.
            own = StateStatements();
            // After a time-out or a lost connection nothing more is asked of
            // that session.
            if (SqlRun::IsTimeout(error) || SqlRun::IsConnectionLost(error))
                m_integrator->resetWFMagConnection(
                    QStringLiteral("Statusy zamówień: serwer WF-MAG nie odpowiedział w wyznaczonym czasie; "
                                   "uaktualnianie statusów zostało przerwane."));
            return false;
        }
        if (to < links.size()) {
            if (!readerTried && ReadAhead) {
                readerTried = true;
                // The lambda holds links and statuses by reference. reader is declared after both,
                // so it is destroyed before them when Run returns.
                reader = std::make_unique<TReadAhead<OrderStates, StateStatements>>(
                    m_msConnection.connectionName(),
                    [&links, &statuses](const QSqlDatabase &connection, StateStatements &statements, int from, int to,
                                        OrderStates &set) {
                        readStates(connection, statements, statuses, links, from, to, set);
                    });
                if (!reader->Start())
                    reader.reset(); // the next chunk is read on the run's own connection
            }
            // The next chunk is requested before this chunk's calls go out, so its read overlaps
            // the web API calls below.
            if (reader)
                reader->Request(to, nextTo);
        }
        const QHash<int, qint64> &mapped = chunk.mapped;

        for (int k = from; k < to; ++k) {
            const Link &link = links[k];
            const auto it = mapped.constFind(link.wfmagOrderId);
            // A lock row (-1) and a WF-MAG order that is gone find no row.
            if (it == mapped.cend() || *it <= 0 || *it == link.statusId)
                continue;
            // A stop request ends the run with true and leaves the rest unsent; error keeps the
            // text of the last call.
            if (StopRequest::Requested())
                return true;
            // Each call overwrites error, so after the loop it holds the outcome of the last
            // status sent.
            sendStatus(link.orderId, *it, error);
        }
    }
    return true;
}

void TStatusFeedback::sendStatus(qint64 orderId, qint64 status, QString &error)
{
    // The error starts as the no-service text. With no web API service, nothing is sent and
    // ChangesSent is unchanged, but the order is counted as Failed and logged.
    QString apiError = TOrderCopy::NoOrderServiceText();
    if (TSoteServices *api = m_dm->WebApi()) {
        ++ChangesSent;
        QElapsedTimer call;
        call.start();
        api->Orders()->ChangeOrderStatus(orderId, status, apiError);
        WebApiNanoseconds += call.nsecsElapsed();
    }
    error = apiError;
    if (apiError.isEmpty()) {
        ++Changed;
    } else if (apiError != stwebapi::TSoapProxy::stoppedText()) {
        ++Failed;
        m_dm->WriteLog(QStringLiteral("[Synchronizacja zamówień] %1nie udało się ustawić statusu %2 w sklepie: %3")
                           .arg(m_integrator->OrderCopy()->OrderLabel(orderId))
                           .arg(status)
                           .arg(apiError));
    }
}

bool TStatusFeedback::RunOrderByOrder(QString &error)
{
    error.clear();
    // Only the call counters and the web API time are reset; LinkedOrders, WFMagReads and the
    // other timings keep the values of the last Run.
    ChangesSent = Changed = Failed = 0;
    WebApiNanoseconds = 0;
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    if (!m_integrator->ensureWFMagConnection(&error))
        return false;

    QSqlQuery state(m_msConnection);
    state.setForwardOnly(true);
    // One statement is prepared once and run again for each link; the status values are bound
    // again each time, along with the order id.
    if (!state.prepare(QString::fromUtf8(kOrderStateSql))) {
        error = SqlRun::ErrorText(state, QStringLiteral("Błąd zapytania WF-MAG."));
        return false;
    }

    QVector<Link> links;
    if (!readLinks(links, error))
        return false;

    for (const Link &link : qAsConst(links)) {
        state.bindValue(QStringLiteral(":statusY"), wf->IDStatusSOTEWFMagY);
        state.bindValue(QStringLiteral(":statusA"), wf->IDStatusSOTEWFMagA);
        state.bindValue(QStringLiteral(":statusC"), wf->IDStatusSOTEWFMagC);
        state.bindValue(QStringLiteral(":statusZ"), wf->IDStatusSOTEWFMagZ);
        state.bindValue(QStringLiteral(":IdZamowienia"), link.wfmagOrderId);
        if (!state.exec()) {
            error = SqlRun::ErrorText(state, QStringLiteral("Błąd zapytania WF-MAG."));
            if (SqlRun::IsTimeout(error) || SqlRun::IsConnectionLost(error)) {
                // The statement is dropped before the connection is reset, so nothing more is
                // asked of that session.
                state = QSqlQuery();
                m_integrator->resetWFMagConnection(
                    m_integrator->OrderCopy()->OrderLabel(link.orderId)
                    + QStringLiteral("serwer WF-MAG nie odpowiedział w wyznaczonym czasie podczas odczytu stanu zamówienia."));
            }
            return false;
        }
        qint64 mapped = -1;
        // No row means the WF-MAG order is gone or is not of TYP 1; mapped stays -1 and the link
        // is skipped.
        const bool found = state.next();
        if (found)
            mapped = state.value(0).toLongLong();
        // finish releases the result before the next exec of the same statement.
        state.finish();
        if (!found || mapped <= 0 || mapped == link.statusId)
            continue;
        // As in Run, a stop request ends the walk with true.
        if (StopRequest::Requested())
            break;
        sendStatus(link.orderId, mapped, error);
    }
    return true;
}
