/*
 * Keeps a journal of synchronisation runs and of the items each run could not handle, in two
 * shop-database tables, and reads it back for lists. BeginRun pushes a Frame onto m_frames and
 * inserts the run row. OrderFailed and ProductFailed count into the innermost frame and upsert
 * problem rows through RecordProblem. EndRun pops the frame, updates the run row and, for a
 * covered run with no failed write, resolves the problems of its kind that it did not meet. Every
 * write goes through exec, which reconnects once after a lost connection. Suspend pushes a frame
 * that records nothing, so reports made while it lives are dropped.
 */
#include "core/engine/TRunJournal.h"

#include "core/engine/TDM.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// Gives each journal object a distinct connection name; fetchAndAddRelaxed returns the old value,
// so the first journal gets runJournal#0, the next runJournal#1, even when objects are made on
// different threads.
QAtomicInt journalCounter;

// The run starts with outcome 'running' and no finished_at until EndRun; its id comes back through
// lastInsertId. started_at uses the server's now(), the same clock as last_seen, which
// kResolveCoveredSql compares against.
const char *const kBeginRunSql = "insert into ol_wfmag_run (kind, program, workstation, started_at, outcome)\r\n"
                                 "values (:kind, :program, :workstation, now(), 'running')";
const char *const kEndRunSql = "update ol_wfmag_run set finished_at = now(), outcome = :outcome, done_count = :done,\r\n"
                               "  failed_count = :failed, summary = :summary\r\n"
                               "where id = :id";
// The assignments run left to right: first seen and attempts look at the
// resolution before it is cleared.
const char *const kRecordProblemSql =
    "insert into ol_wfmag_run_problem (item_type, item_id, sync_kind, item_label, problem, reason, first_seen, last_seen,\r\n"
    "  attempts, last_run_id)\r\n"
    "values (:type, :item, :kind, :label, :problem, :reason, now(), now(), 1, :run)\r\n"
    "on duplicate key update\r\n"
    "  first_seen = if(resolved_at is null, first_seen, now()),\r\n"
    "  attempts = if(resolved_at is null, attempts + 1, 1),\r\n"
    "  item_label = values(item_label), problem = values(problem), reason = values(reason),\r\n"
    "  last_seen = now(), last_run_id = values(last_run_id), resolved_at = null, resolved_how = null";
// The open problems of a kind that a covered run did not meet: last seen
// before the run began (in the same second only when an earlier run saw them).
const char *const kResolveCoveredSql =
    "update ol_wfmag_run_problem p, ol_wfmag_run r\r\n"
    "set p.resolved_at = now(), p.resolved_how = :how\r\n"
    "where r.id = :run and p.sync_kind = r.kind and p.resolved_at is null\r\n"
    "  and (p.last_seen < r.started_at or (p.last_seen = r.started_at and p.last_run_id < r.id))";
// Purge binds :days already clamped to 1..3650.
const char *const kPurgeRunsSql = "delete from ol_wfmag_run where started_at < date_sub(now(), interval :days day)";
// Only resolved problems are purged; an open problem stays however old its last_seen is.
const char *const kPurgeProblemsSql = "delete from ol_wfmag_run_problem\r\n"
                                      "where resolved_at is not null and resolved_at < date_sub(now(), interval :days day)";
// problemFrom reads these columns by position, so their order must match it; the text ends in a
// line break so a where clause can be appended directly.
const char *const kProblemColumns =
    "select id, item_type, item_id, item_label, sync_kind, problem, reason, first_seen, last_seen,\r\n"
    "  attempts, resolved_at, resolved_how\r\n"
    "from ol_wfmag_run_problem\r\n";

// One hour in milliseconds; BeginRun purges at most this often per journal object.
constexpr qint64 kPurgeEveryMs = 3600 * 1000;

// An empty text, never bound as null (the columns are not null).
QString notNull(const QString &text)
{
    // isNull is true only for a default-constructed QString, so a text that is merely empty passes
    // through unchanged.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// Joins the ids with commas, e.g. {3, 17} gives "3,17", for an "in (%1)" clause; an empty list
// would give an empty clause, so both callers return early on an empty list.
QString ids(const QList<qint64> &list)
{
    QStringList out;
    for (const qint64 id : list)
        out << QString::number(id); // whole numbers only go into the statement
    return out.join(QLatin1Char(','));
}

// Reads one row in kProblemColumns order; for an open problem the null resolved_at becomes an
// invalid QDateTime.
TRunJournal::Problem problemFrom(const QSqlQuery &q)
{
    TRunJournal::Problem p;
    p.id = q.value(0).toLongLong();
    p.itemType = q.value(1).toString();
    p.itemId = q.value(2).toLongLong();
    p.itemLabel = q.value(3).toString();
    p.syncKind = q.value(4).toString();
    p.problem = q.value(5).toString();
    p.reason = q.value(6).toString();
    p.firstSeen = q.value(7).toDateTime();
    p.lastSeen = q.value(8).toDateTime();
    p.attempts = q.value(9).toInt();
    p.resolvedAt = q.value(10).toDateTime();
    p.resolvedHow = q.value(11).toString();
    return p;
}

} // namespace

// Only copies the shop handle and names the connection; nothing is opened until Connection is
// first called.
TRunJournal::TRunJournal(const QSqlDatabase &shop)
    : m_shop(shop)
    , m_connectionName(QStringLiteral("runJournal#") + QString::number(journalCounter.fetchAndAddRelaxed(1)))
{
}

// The inner block ends the local handle's life before removeDatabase, because Qt warns when a
// connection is removed while a handle to it still exists.
TRunJournal::~TRunJournal()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            // The false argument fetches the handle without opening it.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// Reuses the journal's connection while it is open; otherwise drops it and clones the shop
// settings anew. The result can be a valid handle whose open failed, and callers then read the
// reason from its lastError.
QSqlDatabase TRunJournal::Connection()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            return db;
    }
    // A new copy each time, so that the shop connection's settings of now count.
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    // With neither host nor database name there is nothing to clone, so an invalid handle is
    // returned, which exec reports as missing settings.
    if (!m_shop.isValid() || (m_shop.hostName().isEmpty() && m_shop.databaseName().isEmpty()))
        return QSqlDatabase();
    QSqlDatabase db = QSqlDatabase::cloneDatabase(m_shop, m_connectionName);
    // The result of open is not checked here; every caller tests isOpen.
    db.open();
    return db;
}

bool TRunJournal::exec(const QString &sql, const QList<QPair<QString, QVariant>> &params, QString *error, qint64 *insertId)
{
    // At most two attempts. When the connection is lost during prepare, nothing reached the
    // server, so the handle is closed and the second attempt clones a fresh connection. When it is
    // lost during exec, the statement is given up. Any other error returns at once, with *error
    // holding the last error text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlDatabase db = Connection();
        if (!db.isOpen()) {
            if (error)
                *error = db.isValid() ? TDM::ShopErrorText(db.lastError())
                                      : QStringLiteral("Brak ustawień połączenia z bazą danych sklepu.");
            return false;
        }
        QSqlQuery q(db);
        const bool prepared = q.prepare(sql);
        if (prepared) {
            for (const auto &p : params)
                q.bindValue(p.first, p.second);
            if (q.exec()) {
                if (insertId)
                    *insertId = q.lastInsertId().toLongLong();
                return true;
            }
        }
        if (error)
            *error = TDM::ShopErrorText(q.lastError());
        // Only a lost connection is worth another attempt; a statement error would fail again the
        // same way.
        if (!TDM::IsConnectionLost(q))
            return false;
        db.close(); // opened anew at the next use
        if (prepared)
            return false; // it may have been carried out: never twice
    }
    return false;
}

// With a frame, only its first failure is logged, and broken makes later reports of that run skip
// the database. With no frame (purge, end of run, resolving), every failure is logged. When Log is
// unset, nothing is written.
void TRunJournal::fail(Frame *frame, const QString &what, const QString &error)
{
    if (frame) {
        if (frame->broken)
            return;
        frame->broken = true;
    }
    if (Log)
        Log(QStringLiteral("[Historia synchronizacji] %1: %2").arg(what, error));
}

// The pointer aims into m_frames and stays valid only while no frame is appended or removed.
TRunJournal::Frame *TRunJournal::current()
{
    return m_frames.isEmpty() ? nullptr : &m_frames.last();
}

qint64 TRunJournal::CurrentRunId() const
{
    // 0 also inside Suspend, when the journal is disabled, and when the run's insert failed,
    // because those frames keep runId 0.
    return m_frames.isEmpty() ? 0 : m_frames.last().runId;
}

// ---------------------------------------------------------------- runs

void TRunJournal::BeginRun(const QString &kind)
{
    // The frame is pushed even when the journal is off or the insert fails, so every BeginRun must
    // be matched by an EndRun that pops it.
    Frame frame;
    frame.kind = kind;
    if (Enabled) {
        QString error;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // m_lastPurgeMs of 0 makes the first run of a journal object purge at once; the time is
        // stored before Purge, so a failing purge is not retried for another hour.
        if (m_lastPurgeMs == 0 || now - m_lastPurgeMs >= kPurgeEveryMs) {
            m_lastPurgeMs = now;
            if (!Purge(&error))
                fail(nullptr, QStringLiteral("nie można usunąć starych wpisów"), error);
        }
        qint64 id = 0;
        // Program is cut to 50 characters and Workstation to 100.
        if (exec(QString::fromUtf8(kBeginRunSql),
                 {{QStringLiteral(":kind"), kind},
                  {QStringLiteral(":program"), notNull(Program.left(50))},
                  {QStringLiteral(":workstation"), notNull(Workstation.left(100))}},
                 &error, &id))
            frame.runId = id;
        else
            fail(&frame, QStringLiteral("nie można zapisać początku przebiegu"), error);
    }
    m_frames.append(frame);
}

int TRunJournal::EndRun(Outcome outcome, int done, int failed, const QString &summary)
{
    if (m_frames.isEmpty())
        return 0;
    const Frame frame = m_frames.takeLast();
    // When no row was written, or the frame records nothing, the count is returned without any
    // statement.
    if (!Enabled || frame.runId <= 0 || !frame.record)
        return frame.problems;
    QString error;
    if (!exec(QString::fromUtf8(kEndRunSql),
              {{QStringLiteral(":outcome"), OutcomeCode(outcome)},
               {QStringLiteral(":done"), done},
               {QStringLiteral(":failed"), std::max(failed, frame.problems)},
               {QStringLiteral(":summary"), summary.left(2000)},
               {QStringLiteral(":id"), frame.runId}},
              &error)) {
        fail(nullptr, QStringLiteral("nie można zapisać końca przebiegu"), error);
        // When the end could not be written, covered problems are not resolved either.
        return frame.problems;
    }
    // A run whose reports could not all be written must not resolve what it did not record.
    if (frame.covered && !frame.broken
        && !exec(QString::fromUtf8(kResolveCoveredSql),
                 {{QStringLiteral(":how"), QStringLiteral("Udany przebieg")}, {QStringLiteral(":run"), frame.runId}}, &error))
        fail(nullptr, QStringLiteral("nie można oznaczyć rozwiązanych problemów"), error);
    return frame.problems;
}

void TRunJournal::PassCovered()
{
    // Only a recording frame can be marked, so work done under Suspend never marks the outer run
    // as covered.
    if (Frame *f = current(); f && f->record)
        f->covered = true;
}

TRunJournal::Suspend::Suspend(TRunJournal *journal)
    : m_journal(journal)
{
    // A null journal makes Suspend do nothing. The pushed frame has record false, so it becomes
    // the innermost frame, and reports see it and return before counting.
    if (m_journal) {
        Frame frame;
        frame.record = false;
        m_journal->m_frames.append(frame);
    }
}

TRunJournal::Suspend::~Suspend()
{
    // Removes whatever frame is last, so any BeginRun made while the Suspend lives must have been
    // ended before it goes.
    if (m_journal && !m_journal->m_frames.isEmpty())
        m_journal->m_frames.removeLast();
}

// ---------------------------------------------------------------- reports

void TRunJournal::OrderFailed(qint64 orderId, const QString &number, const QString &reason, bool skipped)
{
    Frame *f = current();
    if (!f || !f->record)
        return;
    // The problem is counted even when the database write is skipped, so EndRun's return value and
    // failed count still include it.
    ++f->problems;
    if (!Enabled || f->broken || f->runId <= 0)
        return;
    QString error;
    // skipped selects the problem code 'skipped' instead of 'error'. A failed write marks the
    // frame broken, so this run will not resolve covered problems.
    if (!RecordProblem(QStringLiteral("order"), orderId, f->kind, number,
                       skipped ? QStringLiteral("skipped") : QStringLiteral("error"), reason, f->runId, &error))
        fail(f, QStringLiteral("nie można zapisać problemu zamówienia"), error);
}

// Same steps as OrderFailed; a product problem is always 'error'.
void TRunJournal::ProductFailed(qint64 productId, const QString &catalogueIndex, const QString &reason)
{
    Frame *f = current();
    if (!f || !f->record)
        return;
    ++f->problems;
    if (!Enabled || f->broken || f->runId <= 0)
        return;
    QString error;
    if (!RecordProblem(QStringLiteral("product"), productId, f->kind, catalogueIndex, QStringLiteral("error"), reason, f->runId,
                       &error))
        fail(f, QStringLiteral("nie można zapisać problemu produktu"), error);
}

bool TRunJournal::RecordProblem(const QString &itemType, qint64 itemId, const QString &syncKind, const QString &label,
                                const QString &problem, const QString &reason, qint64 runId, QString *error)
{
    // The row is keyed on item and kind. Example: an open row with attempts 3 is reported again,
    // giving attempts 4 with first_seen kept; a resolved row reported again gets attempts 1, a new
    // first_seen and cleared resolution. Label is cut to 100 characters and reason to 8000.
    return exec(QString::fromUtf8(kRecordProblemSql),
                {{QStringLiteral(":type"), itemType},
                 {QStringLiteral(":item"), itemId},
                 {QStringLiteral(":kind"), syncKind},
                 {QStringLiteral(":label"), label.left(100)},
                 {QStringLiteral(":problem"), problem},
                 {QStringLiteral(":reason"), reason.left(8000)},
                 {QStringLiteral(":run"), runId > 0 ? QVariant(runId) : QVariant(QMetaType(QMetaType::LongLong))}},
                error);
}

bool TRunJournal::ResolveProblems(const QList<qint64> &problemIds, const QString &how, QString *error)
{
    // An empty list succeeds without a statement.
    if (problemIds.isEmpty())
        return true;
    // Only open rows are touched, so an already resolved problem keeps its original time and way
    // of resolution; how is cut to 100 characters.
    return exec(QStringLiteral("update ol_wfmag_run_problem set resolved_at = now(), resolved_how = :how\r\n"
                               "where resolved_at is null and id in (%1)")
                    .arg(ids(problemIds)),
                {{QStringLiteral(":how"), how.left(100)}}, error);
}

bool TRunJournal::Purge(QString *error)
{
    // RetentionDays is clamped: 0 gives 1 and 5000 gives 3650. Problems are purged only when the
    // run purge succeeded, and error receives the text of whichever statement failed.
    const int days = qBound(1, RetentionDays, 3650);
    return exec(QString::fromUtf8(kPurgeRunsSql), {{QStringLiteral(":days"), days}}, error)
           && exec(QString::fromUtf8(kPurgeProblemsSql), {{QStringLiteral(":days"), days}}, error);
}

// ---------------------------------------------------------------- reading

bool TRunJournal::ReadRuns(const Filter &filter, QVector<Run> &runs, QString *error)
{
    // Reads directly, not through exec, so there is no second attempt; the list stays empty on
    // failure.
    runs.clear();
    QSqlDatabase db = Connection();
    QString sql = QStringLiteral("select id, kind, program, workstation, started_at, finished_at, outcome, done_count,\r\n"
                                 "  failed_count, summary\r\n"
                                 "from ol_wfmag_run\r\n"
                                 "where 1 = 1");
    // The fixed "where 1 = 1" lets every filter append its own " and ..." clause.
    if (!filter.kind.isEmpty())
        sql += QStringLiteral(" and kind = :kind");
    if (filter.days > 0)
        sql += QStringLiteral(" and started_at >= date_sub(now(), interval :days day)");
    if (filter.onlyProblems)
        sql += QStringLiteral(" and (failed_count > 0 or outcome not in ('ok', 'running'))");
    // The limit is written into the text as a number, clamped to 1..100000, so a limit of 0 reads
    // one row.
    sql += QStringLiteral("\r\norder by started_at desc, id desc\r\nlimit %1").arg(qBound(1, filter.limit, 100000));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // When the connection is closed, prepare is skipped and the error text comes from the
    // connection, not the query.
    if (db.isOpen() && q.prepare(sql)) {
        if (!filter.kind.isEmpty())
            q.bindValue(QStringLiteral(":kind"), filter.kind);
        if (filter.days > 0)
            q.bindValue(QStringLiteral(":days"), filter.days);
        if (q.exec()) {
            while (q.next()) {
                Run r;
                r.id = q.value(0).toLongLong();
                r.kind = q.value(1).toString();
                r.program = q.value(2).toString();
                r.workstation = q.value(3).toString();
                r.startedAt = q.value(4).toDateTime();
                r.finishedAt = q.value(5).toDateTime();
                r.outcome = q.value(6).toString();
                r.done = q.value(7).toInt();
                r.failed = q.value(8).toInt();
                r.summary = q.value(9).toString();
                runs.append(r);
            }
            return true;
        }
    }
    if (error)
        *error = db.isOpen() ? TDM::ShopErrorText(q.lastError()) : TDM::ShopErrorText(db.lastError());
    // Closing after a lost connection makes the next Connection call clone a fresh one.
    if (db.isOpen() && TDM::IsConnectionLost(q))
        db.close();
    return false;
}

bool TRunJournal::ReadOpenProblems(const Filter &filter, QVector<Problem> &problems, QString *error)
{
    // Same pattern as ReadRuns, but the days filter applies to last_seen, not to when the problem
    // was first met.
    problems.clear();
    QSqlDatabase db = Connection();
    QString sql = QString::fromUtf8(kProblemColumns) + QStringLiteral("where resolved_at is null");
    if (!filter.kind.isEmpty())
        sql += QStringLiteral(" and sync_kind = :kind");
    if (filter.days > 0)
        sql += QStringLiteral(" and last_seen >= date_sub(now(), interval :days day)");
    sql += QStringLiteral("\r\norder by last_seen desc, id desc\r\nlimit %1").arg(qBound(1, filter.limit, 100000));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (db.isOpen() && q.prepare(sql)) {
        if (!filter.kind.isEmpty())
            q.bindValue(QStringLiteral(":kind"), filter.kind);
        if (filter.days > 0)
            q.bindValue(QStringLiteral(":days"), filter.days);
        if (q.exec()) {
            while (q.next())
                problems.append(problemFrom(q));
            return true;
        }
    }
    if (error)
        *error = db.isOpen() ? TDM::ShopErrorText(q.lastError()) : TDM::ShopErrorText(db.lastError());
    if (db.isOpen() && TDM::IsConnectionLost(q))
        db.close();
    return false;
}

bool TRunJournal::ReadProblems(const QList<qint64> &problemIds, QVector<Problem> &problems, QString *error)
{
    // An empty list succeeds without a query.
    problems.clear();
    if (problemIds.isEmpty())
        return true;
    QSqlDatabase db = Connection();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The ids go into the text through ids(), so the query runs without prepare; ids with no row
    // are simply missing from the result, which is ordered by id.
    if (db.isOpen()
        && q.exec(QString::fromUtf8(kProblemColumns) + QStringLiteral("where id in (%1)\r\norder by id").arg(ids(problemIds)))) {
        while (q.next())
            problems.append(problemFrom(q));
        return true;
    }
    if (error)
        *error = db.isOpen() ? TDM::ShopErrorText(q.lastError()) : TDM::ShopErrorText(db.lastError());
    if (db.isOpen() && TDM::IsConnectionLost(q))
        db.close();
    return false;
}

int TRunJournal::OpenProblemCount()
{
    // Returns -1 on any failure, including a closed connection, so 0 is always a real count.
    QSqlDatabase db = Connection();
    QSqlQuery q(db);
    if (db.isOpen() && q.exec(QStringLiteral("select count(*) from ol_wfmag_run_problem where resolved_at is null")) && q.next())
        return q.value(0).toInt();
    if (db.isOpen() && TDM::IsConnectionLost(q))
        db.close();
    return -1;
}

// ---------------------------------------------------------------- names

QString TRunJournal::KindName(const QString &kind)
{
    // A code not listed here is returned unchanged.
    if (kind == QLatin1String("prices"))
        return QStringLiteral("Ceny");
    if (kind == QLatin1String("stock"))
        return QStringLiteral("Stany");
    if (kind == QLatin1String("data"))
        return QStringLiteral("Dane towarów");
    if (kind == QLatin1String("orders"))
        return QStringLiteral("Zamówienia");
    if (kind == QLatin1String("retry"))
        return QStringLiteral("Ponowienie");
    return kind;
}

QString TRunJournal::KindOfRunName(const QString &name)
{
    // Reverses KindName by trying each known code, e.g. "Stany" gives "stock"; an unknown name is
    // returned cut to 20 characters.
    for (const char *kind : {"prices", "stock", "data", "orders", "retry"})
        if (KindName(QLatin1String(kind)) == name)
            return QLatin1String(kind);
    return name.left(20);
}

QString TRunJournal::OutcomeCode(Outcome outcome)
{
    // 'running' is never produced here; only kBeginRunSql writes it. The empty string after the
    // switch is returned for a value outside the enum.
    switch (outcome) {
    case Outcome::Ok: return QStringLiteral("ok");
    case Outcome::Failed: return QStringLiteral("failed");
    case Outcome::Interrupted: return QStringLiteral("interrupted");
    }
    return QString();
}

QString TRunJournal::OutcomeName(const QString &outcome)
{
    // 'running' is listed for rows whose run has not ended; any other code is returned unchanged.
    if (outcome == QLatin1String("ok"))
        return QStringLiteral("Pomyślnie");
    if (outcome == QLatin1String("failed"))
        return QStringLiteral("Błędy");
    if (outcome == QLatin1String("interrupted"))
        return QStringLiteral("Przerwany");
    if (outcome == QLatin1String("running"))
        return QStringLiteral("W toku");
    return outcome;
}

QString TRunJournal::ItemTypeName(const QString &itemType)
{
    // A type not listed here is returned unchanged.
    if (itemType == QLatin1String("order"))
        return QStringLiteral("Zamówienie");
    if (itemType == QLatin1String("product"))
        return QStringLiteral("Produkt");
    return itemType;
}

QString TRunJournal::ProblemName(const QString &problem)
{
    // A code not listed here is returned unchanged.
    if (problem == QLatin1String("skipped"))
        return QStringLiteral("Pominięte");
    if (problem == QLatin1String("error"))
        return QStringLiteral("Błąd");
    return problem;
}
