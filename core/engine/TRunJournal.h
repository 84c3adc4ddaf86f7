#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>

// The run journal: what the synchronisation did and what it could not do,
// shared by every workstation and the headless runner. Two tables of the
// integrator in the shop database:
//
//   ol_wfmag_run          one row per run (kind, program, workstation, start,
//                         end, outcome, counts, summary);
//   ol_wfmag_run_problem  one row per item (order or product) and kind of run
//                         that failed or was skipped: reason, first and last
//                         seen, attempts, when and how it was resolved.
//
// A run is opened with BeginRun and closed with EndRun; between them the
// engine reports the items it could not handle (OrderFailed, ProductFailed)
// and, when it went over every item of its kind, PassCovered. A covered run
// resolves the open problems of its kind that it did not meet again. Runs
// of different kinds may nest (a timer ticks while another run lets events
// through): reports go to the innermost run. Suspend keeps a run that is in
// progress from receiving the reports of work that is not part of it.
//
// The journal writes on a connection of its own (a copy of the shop
// connection's settings, opened at first use and again after an outage), so
// its statements never disturb the pass's. A journal write that fails is
// logged once per run and never fails the work that reported it; after a
// failure the run writes nothing more. Problem rows are upserts on the item
// and kind, so two programs that report the same item keep one row.
class TRunJournal
{
public:
    enum class Outcome { Ok, Failed, Interrupted };

    // shop: the data module's shop connection, whose settings the journal's
    // own connection copies (read at every opening).
    explicit TRunJournal(const QSqlDatabase &shop);
    ~TRunJournal();
    TRunJournal(const TRunJournal &) = delete;
    TRunJournal &operator=(const TRunJournal &) = delete;

    // Off: runs and problems are not written (the queries still answer).
    bool Enabled = true;
    QString Program;     // "olnk5-client", "olnk5-sync"
    QString Workstation; // the machine's name
    // Days the runs and the resolved problems are kept (open problems stay).
    int RetentionDays = 30;
    // Where the journal's own failures are written (the operation log).
    std::function<void(const QString &)> Log;

    // ---- Runs ----
    // kind: "prices", "stock", "data", "orders", "retry".
    void BeginRun(const QString &kind);
    // Closes the innermost run: outcome, items done (modified products,
    // copied orders), items that failed, and its summary text. Returns the
    // number of problems the run reported.
    int EndRun(Outcome outcome, int done, int failed, const QString &summary);
    // The run went over every item of its kind (no list of ids, no early end).
    void PassCovered();
    // The innermost run's id (0: none, or not written).
    qint64 CurrentRunId() const;

    // Keeps the runs in progress from receiving reports while it lives.
    class Suspend
    {
    public:
        explicit Suspend(TRunJournal *journal);
        ~Suspend();
        Suspend(const Suspend &) = delete;
        Suspend &operator=(const Suspend &) = delete;

    private:
        TRunJournal *m_journal;
    };

    // ---- Reports of the engine (ignored outside a run) ----
    // skipped: the order was passed over (products not linked), not refused.
    void OrderFailed(qint64 orderId, const QString &number, const QString &reason, bool skipped);
    void ProductFailed(qint64 productId, const QString &catalogueIndex, const QString &reason);

    // ---- Problems ----
    struct Problem {
        qint64 id = 0;
        QString itemType; // "order", "product"
        qint64 itemId = 0;
        QString itemLabel; // order number, catalogue index
        QString syncKind;  // the kind of run that met it
        QString problem;   // "error", "skipped"
        QString reason;
        QDateTime firstSeen, lastSeen, resolvedAt;
        int attempts = 0;
        QString resolvedHow;
    };
    // Writes or renews the problem of an item and kind (attempts counted,
    // reason and last seen renewed, reopened when it was resolved).
    bool RecordProblem(const QString &itemType, qint64 itemId, const QString &syncKind, const QString &label,
                       const QString &problem, const QString &reason, qint64 runId, QString *error = nullptr);
    // Marks problems resolved ("Ponowienie", "Odrzucony przez ADMIN", ...).
    bool ResolveProblems(const QList<qint64> &problemIds, const QString &how, QString *error = nullptr);

    // ---- Retention ----
    // Removes the runs started and the problems resolved more than
    // RetentionDays ago. Runs by themselves at most once an hour per program.
    bool Purge(QString *error = nullptr);

    // ---- Reading ----
    struct Run {
        qint64 id = 0;
        QString kind, program, workstation, outcome, summary;
        QDateTime startedAt, finishedAt;
        int done = 0, failed = 0;
    };
    struct Filter {
        QString kind;              // empty: every kind
        int days = 0;              // 0: any time; otherwise started (runs) or last seen (problems) within so many days
        bool onlyProblems = false; // runs: only those that did not end well or reported failures
        int limit = 500;
    };
    bool ReadRuns(const Filter &filter, QVector<Run> &runs, QString *error = nullptr);
    // Open problems, newest first.
    bool ReadOpenProblems(const Filter &filter, QVector<Problem> &problems, QString *error = nullptr);
    bool ReadProblems(const QList<qint64> &ids, QVector<Problem> &problems, QString *error = nullptr);
    // -1 when the journal cannot be read.
    int OpenProblemCount();

    // Polish names of the codes the rows hold.
    static QString KindName(const QString &kind);
    static QString OutcomeName(const QString &outcome);
    static QString ItemTypeName(const QString &itemType);
    static QString ProblemName(const QString &problem);
    // The kind code of a background run's Polish name ("Ceny" -> "prices").
    static QString KindOfRunName(const QString &name);
    static QString OutcomeCode(Outcome outcome);

    // The journal's own connection (opened when needed); for the client's
    // lists. Invalid when the shop connection has no settings.
    QSqlDatabase Connection();

private:
    struct Frame {
        QString kind;
        qint64 runId = 0;
        bool record = true;
        bool covered = false;
        bool broken = false; // a write failed: this run writes nothing more
        int problems = 0;
    };
    Frame *current();
    bool exec(const QString &sql, const QList<QPair<QString, QVariant>> &params, QString *error, qint64 *insertId = nullptr);
    void fail(Frame *frame, const QString &what, const QString &error);

    QSqlDatabase m_shop;
    QString m_connectionName;
    QVector<Frame> m_frames;
    qint64 m_lastPurgeMs = 0;
};
