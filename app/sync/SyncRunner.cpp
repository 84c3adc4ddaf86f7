/*
 * Drives a synchronisation session without a window. Start builds the data module on the
 * configured folder, sends Qt's own messages to its operation log and opens a session signed in as
 * the given operator. RunOnce, HistoryText and RetryProblems all work through that data module, so
 * each needs a successful Start first. A pass reports back through the module's LastRunOk and
 * LastRunText.
 */
#include "app/sync/SyncRunner.h"

#include "core/engine/TDM.h"
#include "core/engine/TProblemRetry.h"
#include "core/engine/TRunJournal.h"
#include "core/engine/TSession.h"
#include "core/engine/TSyncSwitches.h"
#include "core/settings/TAppConfig.h"

SyncRunner::SyncRunner(const Options &options)
    : m_options(options)
{
}

SyncRunner::~SyncRunner()
{
    // Capture stops before the data module goes, because the log it writes to belongs to that
    // module; the session holds a plain pointer to the module, so it is released first.
    TOperationLog::CaptureQtMessages(nullptr);
    m_session.reset();
    m_dm.reset();
}

bool SyncRunner::Start(QString *error)
{
    m_dm = std::make_unique<TDM>(m_options.configDir, QStringLiteral("olnk5-sync"));
    // The drivers' own warnings belong in the operation log beside the
    // messages they explain, not on the runner's error output.
    TOperationLog::CaptureQtMessages(&m_dm->Log());
    m_session = std::make_unique<TSession>(m_dm.get());
    return m_session->Open(m_options.login, m_options.password, m_options.firmId, error);
}

bool SyncRunner::RunOnce(const QString &kind, QString *summary)
{
    const TWFMAGConfig *wf = m_dm->AppConfig()->WFMAGConfigDB();
    // Reset before the pass so that the result and summary read after it are this pass's own.
    m_dm->LastRunOk = true;
    m_dm->LastRunText.clear();
    if (kind == QLatin1String("orders")) {
        // Orders run through the orders timer's own handler, called directly, not through the
        // switches below.
        m_dm->tmrOrdersTimer();
    } else {
        TSyncSwitches s;
        QString name, start;
        if (kind == QLatin1String("prices")) {
            s.prices = true;
            name = QStringLiteral("Ceny");
            start = QStringLiteral("Proces synchronizacji cen wystartował.");
        } else if (kind == QLatin1String("stock")) {
            s.stock = true;
            name = QStringLiteral("Stany");
            start = QStringLiteral("Proces synchronizacji stanów wystartował.");
        } else if (kind == QLatin1String("data")) {
            s.productData = true;
            // Which product fields the data pass copies comes from the stored WF-MAG settings.
            s.name = wf->bSyncInventDataName;
            s.code = wf->bSyncInventDataCode;
            s.description = wf->bSyncInventDataDescription;
            s.producer = wf->bSyncInventDataProducer;
            name = QStringLiteral("Dane towarów");
            start = QStringLiteral("Proces synchronizacji danych towarów wystartował.");
        } else {
            *summary = QStringLiteral("Nieznany rodzaj synchronizacji: %1").arg(kind);
            return false;
        }
        m_dm->RunBackgroundSync(s, name, start);
    }
    *summary = m_dm->LastRunText;
    return m_dm->LastRunOk;
}

namespace {

QString stamp(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

QString oneLine(QString text)
{
    // Windows line ends are replaced first; replacing bare newlines first would leave "\r; ".
    // Example: "a\r\nb\nc" becomes "a; b; c".
    return text.replace(QLatin1String("\r\n"), QLatin1String("; ")).replace(QLatin1Char('\n'), QLatin1String("; "));
}

} // namespace

bool SyncRunner::HistoryText(int runs, QString *text, QString *error)
{
    TRunJournal *journal = m_dm->Journal();
    TRunJournal::Filter filter;
    filter.limit = runs;
    QVector<TRunJournal::Run> runRows;
    QVector<TRunJournal::Problem> problems;
    TRunJournal::Filter open;
    open.limit = 100000;
    // Open problems are read up to 100000 rows, not up to the runs' limit. When the runs cannot be
    // read, the problems are not read at all.
    if (!journal->ReadRuns(filter, runRows, error) || !journal->ReadOpenProblems(open, problems, error)) {
        *error = QStringLiteral("Nie można odczytać historii synchronizacji: ") + *error;
        return false;
    }
    QString out = QStringLiteral("Ostatnie przebiegi (%1):\n").arg(runRows.size());
    for (const TRunJournal::Run &r : std::as_const(runRows)) {
        // The five-string arg fills %1 to %5, then done and failed fill %6 and %7. Kind and
        // outcome are padded to 12 and 9 characters so the columns line up.
        out += QStringLiteral("%1  %2  %3  %4@%5  wykonano: %6  problemów: %7\n")
                   .arg(stamp(r.startedAt), TRunJournal::KindName(r.kind).leftJustified(12),
                        TRunJournal::OutcomeName(r.outcome).leftJustified(9), r.program, r.workstation)
                   .arg(r.done)
                   .arg(r.failed);
        // A summary is shown only for runs whose outcome is not "ok".
        if (!r.summary.isEmpty() && r.outcome != QLatin1String("ok"))
            out += QStringLiteral("    %1\n").arg(oneLine(r.summary));
    }
    out += QStringLiteral("\nOtwarte problemy (%1):\n").arg(problems.size());
    for (const TRunJournal::Problem &p : std::as_const(problems)) {
        // An item without a label is shown by its id, as "(id 42)".
        out += QStringLiteral("#%1  %2 %3  [%4]  %5  prób: %6  pierwszy raz: %7  ostatnio: %8\n")
                   .arg(p.id)
                   .arg(TRunJournal::ItemTypeName(p.itemType),
                        p.itemLabel.isEmpty() ? QStringLiteral("(id %1)").arg(p.itemId) : p.itemLabel,
                        TRunJournal::KindName(p.syncKind), TRunJournal::ProblemName(p.problem))
                   .arg(p.attempts)
                   .arg(stamp(p.firstSeen), stamp(p.lastSeen));
        out += QStringLiteral("    %1\n").arg(oneLine(p.reason));
    }
    *text = out;
    return true;
}

bool SyncRunner::RetryProblems(QString *text)
{
    // Runs with default options. A non-empty error means the retry could not run, and its text
    // stands in place of the report.
    const TProblemRetry::Result result = TProblemRetry::Run(m_dm.get(), {});
    if (!result.error.isEmpty()) {
        *text = result.error;
        return false;
    }
    QString out;
    for (const QString &line : result.lines)
        out += oneLine(line) + QLatin1Char('\n');
    out += QStringLiteral("Rozwiązano: %1, nadal z błędem: %2").arg(result.resolved).arg(result.failed);
    *text = out;
    // True only when nothing still fails, even if nothing was resolved.
    return result.failed == 0;
}
