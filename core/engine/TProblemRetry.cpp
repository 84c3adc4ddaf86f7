/*
 * Retries problems from the run journal, either those given by id or every open one, inside a
 * journal run of its own named "retry". For each problem, the work runs under a
 * TRunJournal::Suspend so that its reports go to no run in progress. Orders are first checked in
 * the shop: a deleted order or one already linked to WF-MAG is resolved without copying, and any
 * other order is copied again. Products are synchronised again with the switches SwitchesFor picks
 * for the problem's kind. Successes are resolved in the journal, failures are recorded again with
 * the new reason, and the run ends with counts and a summary.
 */
#include "core/engine/TProblemRetry.h"

#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TRunJournal.h"
#include "core/settings/TAppConfig.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Gives one row per existing order, holding its number of links to WF-MAG orders with lock rows
// (-1) left out. No row means the order is gone from the shop.
const char *const kOrderStateSql =
    "select (select count(*) from ol_wfmag_order_ext e where e.order_id = o.id and e.wfmag_id_zamowienia <> -1)\r\n"
    "from st_order o\r\n"
    "where o.id = :id";

// Falls back to "(id N)" when the problem has no label; item 12 without a label reads as its type
// name followed by "(id 12)".
QString itemText(const TRunJournal::Problem &p)
{
    const QString label = p.itemLabel.isEmpty() ? QStringLiteral("(id %1)").arg(p.itemId) : p.itemLabel;
    return QStringLiteral("%1 %2").arg(TRunJournal::ItemTypeName(p.itemType), label);
}

} // namespace

// Only the "data" kind reads the settings, copying its four per-field switches. Any other unknown
// kind gets default switches.
TSyncSwitches TProblemRetry::SwitchesFor(const TWFMAGConfig *settings, const QString &kind)
{
    TSyncSwitches s;
    if (kind == QLatin1String("prices")) {
        s.prices = true;
    } else if (kind == QLatin1String("stock")) {
        s.stock = true;
    } else if (kind == QLatin1String("data")) {
        s.productData = true;
        s.name = settings->bSyncInventDataName;
        s.code = settings->bSyncInventDataCode;
        s.description = settings->bSyncInventDataDescription;
        s.producer = settings->bSyncInventDataProducer;
    }
    return s;
}

TProblemRetry::Result TProblemRetry::Run(TDM *dm, const QList<qint64> &problemIds, const std::function<void(int, int)> &progress)
{
    Result result;
    TRunJournal *journal = dm->Journal();
    QVector<TRunJournal::Problem> problems;
    bool read = false;
    // An empty list reads the open problems up to 100000. A failed read returns before BeginRun,
    // so no retry run is written.
    if (problemIds.isEmpty()) {
        TRunJournal::Filter all;
        all.limit = 100000;
        read = journal->ReadOpenProblems(all, problems, &result.error);
    } else {
        read = journal->ReadProblems(problemIds, problems, &result.error);
    }
    if (!read) {
        result.error = QStringLiteral("Nie można odczytać historii synchronizacji: ") + result.error;
        return result;
    }

    TIntegratorClass *engine = dm->Integrator();
    const TWFMAGConfig *settings = dm->AppConfig()->WFMAGConfigDB();
    journal->RetentionDays = settings->HistoryDays();
    journal->BeginRun(QStringLiteral("retry"));
    int done = 0;
    for (const TRunJournal::Problem &p : std::as_const(problems)) {
        // Such a problem is counted in done but in neither resolved nor failed.
        if (p.resolvedAt.isValid()) { // resolved meanwhile (another workstation)
            ++done;
            continue;
        }
        QString reason;
        QString resolvedHow;
        {
            // The Suspend is scoped to this block, so journal reporting is back before the outcome
            // is recorded below.
            const TRunJournal::Suspend quiet(journal); // the work below belongs to no run in progress
            if (p.itemType == QLatin1String("order")) {
                QSqlQuery q;
                if (!dm->ShopRead(q, QString::fromUtf8(kOrderStateSql), {{QStringLiteral(":id"), p.itemId}})) {
                    reason = TDM::ShopErrorText(q.lastError());
                } else if (!q.next()) {
                    resolvedHow = QStringLiteral("Zamówienie usunięte ze sklepu");
                } else if (q.value(0).toInt() > 0) {
                    resolvedHow = QStringLiteral("Zamówienie już przepisane");
                } else {
                    // Assigning an empty query releases the finished shop read before the copy
                    // runs.
                    q = QSqlQuery();
                    QString error;
                    // The reason prefers the copy's error text, then the text of the missing
                    // articles gathered in vtSoteOrderMissingArts.
                    if (engine->CopyOrderToWFMag(dm->vtSoteOrderMissingArts(), true, error, p.itemId))
                        resolvedHow = QStringLiteral("Ponowienie");
                    else
                        reason = !error.isEmpty() ? error : TIntegratorClass::MissingArticlesText(dm->vtSoteOrderMissingArts());
                    if (reason.isEmpty() && resolvedHow.isEmpty())
                        reason = QStringLiteral("Zamówienie nie zostało przepisane.");
                }
            } else if (p.itemType == QLatin1String("product")) {
                QString error;
                int modified = 0;
                if (engine->SynchronizeLinkedProducts(SwitchesFor(settings, p.syncKind), dm->msQryArtsToExportSql(), error,
                                                      modified, QString::number(p.itemId), false,
                                                      QString::fromUtf8(TDM::kArtDataToCompareSql)))
                    resolvedHow = QStringLiteral("Ponowienie");
                else
                    reason = error.isEmpty() ? QStringLiteral("Produkt nie został zsynchronizowany.") : error;
            } else {
                // An unknown item type is resolved instead of retried, so it does not stay open.
                resolvedHow = QStringLiteral("Nieznany rodzaj pozycji");
            }
        }
        QString journalError;
        if (!resolvedHow.isEmpty()) {
            // If the retry worked but its resolution could not be saved, it counts as failed and
            // the problem stays open.
            if (journal->ResolveProblems({p.id}, resolvedHow, &journalError)) {
                ++result.resolved;
                result.lines << QStringLiteral("%1: rozwiązane (%2).").arg(itemText(p), resolvedHow);
            } else {
                ++result.failed;
                result.lines << QStringLiteral("%1: udane, ale nie można zapisać w historii: %2").arg(itemText(p), journalError);
            }
        } else {
            ++result.failed;
            result.lines << QStringLiteral("%1: %2").arg(itemText(p), reason);
            // The problem is recorded again with its original problem text, the new reason and the
            // retry run's id. A failed write is only logged.
            if (!journal->RecordProblem(p.itemType, p.itemId, p.syncKind, p.itemLabel, p.problem, reason, journal->CurrentRunId(),
                                        &journalError))
                dm->WriteLog(QStringLiteral("[Historia synchronizacji] nie można zapisać problemu: ") + journalError);
        }
        ++done;
        if (progress)
            progress(done, int(problems.size()));
    }
    // The retried count is resolved plus failed, which leaves out problems already resolved. Five
    // problems with one already resolved, three resolved and one failing give 4, 3 and 1.
    const QString summary = QStringLiteral("Ponowiono: %1\r\nRozwiązano: %2\r\nNadal z błędem: %3")
                                .arg(result.resolved + result.failed)
                                .arg(result.resolved)
                                .arg(result.failed);
    // The run is Failed when any problem still fails, and Ok otherwise.
    journal->EndRun(result.failed > 0 ? TRunJournal::Outcome::Failed : TRunJournal::Outcome::Ok, result.resolved, result.failed,
                    summary);
    return result;
}
