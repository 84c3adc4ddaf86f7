/*
 * Holds the sandbox engine's tables and databases and runs parsed T-SQL batches for sessions.
 * Tables keep a primary-key index and build per-column indexes only when asked for one. The engine
 * caches parsed batches and has one transaction for the whole engine, owned by a single session.
 * That transaction is a copy of the database map, and a table is copied the first time it is
 * written inside it. A session's execute parses the batch, refuses to start a data-touching batch
 * while another session owns the transaction, and checks column names once per schema generation.
 * It then runs the statements with a stack of frames, appending Items to m_out. Each error's abort
 * scope decides whether the statement, the frame or the whole batch stops, and whether the open
 * transaction is rolled back.
 */
#include "tools/wfmag-sandbox/engine/SqlSession.h"

#include <QDir>

#include <algorithm>
#include <functional>

namespace wfmag::eng {

// ================================================================ tables

int Table::column(const QString &n) const
{
    // Column names match case-insensitively with a linear scan; -1 means no such column.
    for (int k = 0; k < cols.size(); ++k)
        if (cols[k].name.compare(n, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

// Joins keyOf of each primary-key column, each followed by the 0x1f separator; for pk columns
// [0,2] and values 7 and "a" the key is keyOf(7), separator, keyOf("a"), separator, so the values
// of different columns cannot run together.
QString Table::keyOfRow(const QVector<Val> &row) const
{
    QString key;
    for (int c : pk) {
        key += keyOf(row[c]);
        key += QChar(0x1f);
    }
    return key;
}

// Needed after rows are removed or reordered, because pkIndex maps a key to a row number; column
// indexes are dropped too, and a table without a primary key keeps an empty pkIndex.
void Table::rebuildIndex()
{
    columnIndexes.clear();
    pkIndex.clear();
    if (pk.isEmpty())
        return;
    for (int r = 0; r < rows.size(); ++r)
        pkIndex.insert(keyOfRow(rows[r]), r);
}

// On the first request for a column, builds a map from keyOf(value) to the row numbers holding
// that value and caches it; writable clears the cache before rows change, so a stale index is
// never reused.
const Table::ColumnIndex &Table::indexOn(int column) const
{
    auto it = columnIndexes.constFind(column);
    if (it == columnIndexes.cend()) {
        auto index = std::make_shared<ColumnIndex>();
        for (int r = 0; r < rows.size(); ++r)
            (*index)[keyOf(rows[r][column])].append(r);
        it = columnIndexes.insert(column, index);
    }
    return **it;
}

// ================================================================ engine

EngineImpl::~EngineImpl()
{
    // Sessions that outlive the engine only answer that it is gone.
    for (SessionImpl *s : std::as_const(sessions)) {
        // Each live session's transaction is rolled back, and its engine pointer is cleared so
        // that later execute calls get the shutdown answer.
        s->rollbackAll();
        s->m_engine = nullptr;
    }
    QString e;
    // A disk-backed engine with unsaved changes is saved once more; the error text of that save is
    // not reported anywhere.
    if (dirty && !dataDir.isEmpty())
        save(&e);
}

bool EngineImpl::createDatabase(const QString &name, QString *error)
{
    // Names that are empty after trimming are rejected.
    if (name.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Empty database name.");
        return false;
    }
    // Databases are keyed in lower case, so "Shop" and "shop" are the same one; an existing name
    // returns true and changes nothing.
    QString key = name.toLower();
    if (!dbs.contains(key)) {
        Database d;
        d.name = name;
        dbs.insert(key, d);
        dirty = true;
        // Saved at once unless a transaction is open; persistIfIdle then waits for the commit.
        persistIfIdle();
    }
    return true;
}

QStringList EngineImpl::databases() const
{
    QStringList out;
    for (const Database &d : dbs)
        out << d.name;
    return out;
}

bool EngineImpl::hasDatabase(const QString &name) const
{
    return dbs.contains(name.toLower());
}

// Only the last dot-separated part is kept, lower-cased and without brackets: "dbo.[RM_Dodaj]"
// becomes "rm_dodaj", so database and schema prefixes do not matter for lookup.
QString procKey(const QString &name)
{
    QString n = name.trimmed().toLower();
    QStringList parts = n.split(QLatin1Char('.'));
    QString last = parts.last().trimmed();
    if (last.startsWith(QLatin1Char('[')) && last.endsWith(QLatin1Char(']')))
        last = last.mid(1, last.size() - 2);
    return last;
}

void EngineImpl::registerProcedure(const QString &database, const ProcedureDef &def)
{
    Database *d = db(database);
    // Registering in a database that does not exist does nothing.
    if (!d)
        return;
    d->procs.insert(procKey(def.name), def);
    // Keep a transaction's saved state in step: procedures are not transactional.
    auto it = snapshot.find(database.toLower());
    if (it != snapshot.end())
        it->procs.insert(procKey(def.name), def);
}

std::unique_ptr<Session> EngineImpl::connect(const QString &database, const QString &login)
{
    // An empty name connects to master; an unknown database gives null and no session.
    QString name = database.isEmpty() ? QStringLiteral("master") : database;
    Database *d = db(name);
    if (!d)
        return nullptr;
    return std::make_unique<SessionImpl>(this, d->name, login);
}

Database *EngineImpl::db(const QString &name)
{
    auto it = dbs.find(name.toLower());
    return it == dbs.end() ? nullptr : &*it;
}

// The cache key is the SQL text plus, when there are pre-declared variables, a NUL and their
// sorted names (e.g. "@a,@b"), since the same text parses differently depending on what is
// declared. A parse that throws is not cached.
std::shared_ptr<Batch> EngineImpl::parse(const QString &sql, const QSet<QString> &declared)
{
    QString key = sql;
    if (!declared.isEmpty()) {
        QStringList names(declared.begin(), declared.end());
        names.sort();
        key += QChar(0) + names.join(QLatin1Char(','));
    }
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    std::shared_ptr<Batch> b = parseBatch(sql, declared);
    // The cache is emptied all at once when it grows past 2000 entries, not trimmed entry by
    // entry.
    if (cache.size() > 2000)
        cache.clear();
    cache.insert(key, b);
    return b;
}

// Only one transaction exists engine-wide; the snapshot copies the database map, and the tables
// themselves stay shared until writable copies one.
void EngineImpl::begin(SessionImpl *owner)
{
    txOwner = owner;
    snapshot = dbs;
    // A new txGen makes every table's tag stale, so the first write to each table in this
    // transaction copies it.
    ++txGen;
}

// Commit keeps the current state, drops the snapshot and saves now that no transaction is open.
void EngineImpl::commit()
{
    txOwner = nullptr;
    snapshot.clear();
    ++txGen;
    persistIfIdle();
}

void EngineImpl::rollback()
{
    txOwner = nullptr;
    // Restoring the snapshot can bring back dropped or changed tables, views and types, so
    // schemaGen is advanced and the parse cache is cleared; cached column checks and bindings are
    // then redone.
    dbs = snapshot;
    snapshot.clear();
    ++txGen;
    ++schemaGen;
    cache.clear();
}

// Returns the table the caller is about to modify, or null for an unknown key. Inside a
// transaction the first write replaces the shared table with a copy tagged with txGen, leaving the
// snapshot's version untouched; later writes in the same transaction modify that copy directly.
Table *EngineImpl::writable(Database &d, const QString &key)
{
    auto it = d.tables.find(key);
    if (it == d.tables.end())
        return nullptr;
    if (txOwner && (*it)->txGen != txGen) {
        auto copy = std::make_shared<Table>(**it);
        copy->txGen = txGen;
        *it = copy;
    }
    dirty = true;
    (*it)->columnIndexes.clear(); // the caller changes the rows
    return it->get();
}

// Saves only when no transaction is open; after a failed save dirty stays set, so a later call
// tries again.
void EngineImpl::persistIfIdle()
{
    if (!txOwner && dirty && !dataDir.isEmpty()) {
        QString e;
        if (save(&e))
            dirty = false;
    }
}

// Creates the data folder and loads it when a path is given, otherwise starts in memory; master is
// added when the loaded data lacks it.
std::unique_ptr<EngineImpl> openEngine(const QString &dataDir, QString *error)
{
    auto e = std::make_unique<EngineImpl>();
    e->dataDir = dataDir;
    if (!dataDir.isEmpty()) {
        if (!QDir().mkpath(dataDir)) {
            if (error)
                *error = QStringLiteral("Cannot create the folder %1.").arg(dataDir);
            return nullptr;
        }
        if (!e->load(error))
            return nullptr;
    }
    if (!e->db(QStringLiteral("master"))) {
        Database m;
        m.name = QStringLiteral("master");
        e->dbs.insert(QStringLiteral("master"), m);
    }
    // Cleared so that adding master alone does not count as an unsaved change.
    e->dirty = false;
    return e;
}

// ================================================================ helpers

Item messageItem(int number, const QString &text, int severity, int state, int line)
{
    Item it;
    it.kind = Item::Message;
    it.number = number;
    it.text = text;
    it.severity = severity;
    it.state = state;
    it.line = line;
    return it;
}

static QString lower(const QString &s)
{
    return s.toLower();
}

Database &SessionImpl::currentDb()
{
    // When the session's database is gone (for example, after a rollback undid its creation)
    // master is used, which openEngine always creates.
    Database *d = m_engine->db(m_db);
    if (!d)
        d = m_engine->db(QStringLiteral("master"));
    return *d;
}

void SessionImpl::emitError(const SqlError &e, int line)
{
    m_out->append(messageItem(e.number, e.text, e.severity, e.state, line));
    m_out->last().procName = e.procName;
    // Records the error number in the current frame, where the next clean statement resets it to
    // 0.
    frame().error = e.number;
}

void SessionImpl::emitDone(bool hasCount, qint64 count, bool error)
{
    Item it;
    it.kind = Item::Done;
    it.hasCount = hasCount;
    it.count = count;
    it.error = error;
    it.inProc = frame().nested;
    m_out->append(it);
}

void SessionImpl::emitResult(const Output &o)
{
    Item it;
    it.kind = Item::ResultSet;
    it.columns = o.cols;
    it.rows.reserve(o.rows.size());
    for (const QVector<Val> &r : std::as_const(o.rows)) {
        QVector<Value> row;
        row.reserve(r.size());
        for (const Val &v : r)
            row.append(toPublic(v));
        it.rows.append(row);
    }
    m_out->append(it);
}

// ================================================================ batches

QVector<Item> shutDown()
{
    // Reply to a session whose engine has been destroyed: message 6005 at severity 14 followed by
    // a Done flagged as an error.
    Item m;
    m.kind = Item::Message;
    m.number = 6005;
    m.severity = 14;
    m.text = QStringLiteral("SHUTDOWN is in progress.");
    Item d;
    d.kind = Item::Done;
    d.error = true;
    return {m, d};
}

QVector<Item> SessionImpl::execute(const QString &sql, const QVector<Param> &params)
{
    if (!m_engine)
        return shutDown();
    QVector<Item> out;
    // A non-empty frame stack means this batch runs from inside another one (a procedure body), so
    // it shares the caller's transaction and output ordering.
    bool nested = !m_frames.isEmpty();
    // At 32 frames deep the batch is refused with error 217 and nothing runs.
    if (m_frames.size() >= 32) {
        out.append(messageItem(
            217, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."), 16, 1,
            1));
        Item d;
        d.kind = Item::Done;
        d.error = true;
        d.inProc = true;
        out.append(d);
        return out;
    }
    QSet<QString> declared;
    // Parameter names are normalised to a lower-case name with "@": "Id" becomes "@id"; the parser
    // must know them so that their use is not an undeclared-variable error.
    for (const Param &p : params)
        declared.insert(lower(p.name.startsWith(QLatin1Char('@')) ? p.name : QLatin1Char('@') + p.name));
    std::shared_ptr<Batch> batch;
    try {
        batch = m_engine->parse(sql, declared);
    } catch (const SqlError &e) {
        out.append(messageItem(e.number, e.text, e.severity, e.state, std::max(e.line, 1)));
        Item d;
        d.kind = Item::Done;
        d.error = true;
        d.inProc = nested;
        out.append(d);
        return out;
    }
    // Only an outermost batch that touches tables waits for another session's transaction; nested
    // batches run inside their caller and are never blocked.
    if (!nested && batch->touchesData && m_engine->txOwner && m_engine->txOwner != this) {
        Item b;
        b.kind = Item::Blocked;
        out.append(b);
        return out;
    }
    // Frame ids are counted across all sessions, so a variable slot cached in an Expr by
    // variableOf never matches a different frame.
    static quint64 frameIds = 0;
    Frame f;
    f.id = ++frameIds;
    f.nested = nested;
    for (const Param &p : params) {
        Variable v;
        v.value = fromPublic(p.value);
        v.type = v.value.t;
        // A string parameter without a length gets 4000 (Unicode) or 8000 characters, and a
        // decimal without precision becomes decimal(38,10).
        if (isString(v.type.type) && v.type.length <= 0)
            v.type.length = isUnicode(v.type.type) ? 4000 : 8000;
        if (v.type.type == SqlType::Decimal && v.type.precision <= 0)
            v.type = typeDecimal(38, 10);
        v.value.t = v.type;
        f.vars.insert(lower(p.name.startsWith(QLatin1Char('@')) ? p.name : QLatin1Char('@') + p.name), v);
    }
    // m_out is swapped for this call's vector and restored afterwards, so a nested execute
    // collects its own items and hands them back to its caller.
    QVector<Item> *savedOut = m_out;
    m_out = &out;
    m_frames.append(&f);
    // SQL Server compiles a batch before running it: a column name that does
    // not exist in a table that does fails the whole batch, nothing runs.
    bool compiled = true;
    // A cached batch is checked again only when the schema generation has changed since its last
    // successful check; one failing column name fails the whole batch before any statement runs.
    if (batch->checkedGen != m_engine->schemaGen) {
        int line = 1;
        try {
            for (const StmtP &st : batch->stmts) {
                line = st->line;
                checkStatement(*st);
            }
            batch->checkedGen = m_engine->schemaGen;
        } catch (const SqlError &e) {
            compiled = false;
            emitError(e, line);
            emitDone(false, 0, true);
        }
    }
    if (compiled)
        runStatements(batch->stmts);
    m_frames.removeLast();
    m_out = savedOut;
    // Each output parameter's final value is read from its variable and converted back to the type
    // the caller declared, after the frame has been removed.
    for (const Param &p : params) {
        if (!p.output)
            continue;
        Item r;
        r.kind = Item::ReturnValue;
        r.output = p;
        const Variable &v = f.vars[lower(p.name.startsWith(QLatin1Char('@')) ? p.name : QLatin1Char('@') + p.name)];
        r.output.value = toPublic(convert(v.value, p.value.type));
        out.append(r);
    }
    // Nested batches leave saving to the outermost call.
    if (!nested)
        m_engine->persistIfIdle();
    return out;
}

void SessionImpl::runStatements(const QVector<StmtP> &stmts)
{
    for (const StmtP &s : stmts) {
        // RETURN, or an abort, sets returned, which stops this frame and every enclosing
        // runStatements loop of the same frame.
        if (frame().returned)
            return;
        try {
            runStatement(*s);
            // @@ERROR tells about the statement before; a clean one clears it.
            if (s->kind != Stmt::Raiserror && s->kind != Stmt::If && s->kind != Stmt::Block && s->kind != Stmt::While)
                frame().error = 0;
            // After a batch abort raised in a nested frame, each enclosing frame unwinds through
            // throw 0 until the outermost frame clears the flag.
            if (m_abortPending) {
                if (!frame().nested)
                    m_abortPending = false;
                throw 0;
            }
        } catch (const SqlError &e) {
            emitError(e, s->line);
            // These error numbers are followed by the extra message 3621, as SQL Server reports
            // them.
            static const QSet<int> terminated = {2627, 515, 8152, 544, 8102, 547, 2601};
            if (terminated.contains(e.number))
                m_out->append(messageItem(3621, QStringLiteral("The statement has been terminated."), 0, 0, s->line));
            emitDone(false, 0, true);
            // With XACT_ABORT ON every error aborts the batch, whatever scope it was raised with.
            SqlError::Abort abort = m_xactAbort ? SqlError::Batch : e.abort;
            // A batch abort with an open transaction rolls back all nesting levels at once and
            // reports the rollback as an EnvChange.
            if (abort == SqlError::Batch && m_trancount > 0) {
                m_trancount = 0;
                if (m_engine->txOwner == this)
                    m_engine->rollback();
                Item env;
                env.kind = Item::EnvChange;
                env.envKind = Item::RollbackTransaction;
                env.oldValue = QString::number(m_txId);
                m_out->append(env);
            }
            // A statement-level error lets the next statement run; a scope or batch error stops
            // this frame, and only a batch error also stops the frames above it.
            if (abort != SqlError::Statement) {
                if (frame().nested && abort == SqlError::Batch)
                    m_abortPending = true;
                frame().returned = true;
                return;
            }
        } catch (int) {
            frame().returned = true;
            return;
        }
    }
}

void SessionImpl::runStatement(const Stmt &s)
{
    // A new stamp invalidates the per-statement caches, such as the select cache and the IN value
    // sets.
    ++m_engine->statementStamp;
    // With implicit transactions on and none open, these statements first open one; a SELECT opens
    // one only if some part has a FROM, so "SELECT 1" does not. BEGIN TRAN opens one here and then
    // another in its own case.
    if (m_implicitTx && m_trancount == 0) {
        bool opens = false;
        switch (s.kind) {
        case Stmt::SelectS:
            for (const SelectCore &c : s.select->cores)
                opens = opens || !c.from.isEmpty();
            break;
        case Stmt::Insert:
        case Stmt::Update:
        case Stmt::Delete:
        case Stmt::CreateTable:
        case Stmt::CreateView:
        case Stmt::DropObject:
        case Stmt::Truncate:
        case Stmt::AlterAddDefault:
        case Stmt::BeginTran: opens = true; break;
        default: break;
        }
        if (opens)
            beginTran();
    }
    switch (s.kind) {
    case Stmt::SelectS: execSelectStmt(s); break;
    case Stmt::Insert: execInsert(s); break;
    case Stmt::Update: execUpdate(s); break;
    case Stmt::Delete: execDelete(s); break;
    case Stmt::Declare: execDeclare(s); break;
    case Stmt::SetVar: {
        Variable &v = variable(s.var);
        Val x = eval(*s.expr, nullptr);
        // A string is cut to the variable's length before conversion: "abcdef" into a varchar(3)
        // gives "abc"; length -1 (max) is never cut.
        if (isString(v.type.type) && isString(x.t.type) && v.type.length >= 0 && x.s.size() > v.type.length)
            x.s.truncate(v.type.length);
        v.value = convert(x, v.type);
        frame().rowcount = 1;
        break;
    }
    case Stmt::SetOption: execSetOption(s); break;
    case Stmt::If: {
        // Only a truth value of 1 runs the THEN branch; any other result takes ELSE when there is
        // one.
        int t = truth(*s.expr, nullptr);
        if (t == 1)
            runStatements({s.body[0]});
        else if (s.body.size() > 1)
            runStatements({s.body[1]});
        break;
    }
    case Stmt::While: {
        // More than a million iterations raise error 50000, ending a loop that never becomes
        // false.
        int guard = 0;
        while (!frame().returned && truth(*s.expr, nullptr) == 1) {
            runStatements({s.body[0]});
            if (++guard > 1000000)
                raise(50000, QStringLiteral("Loop limit reached."));
        }
        break;
    }
    case Stmt::Block: runStatements(s.body); break;
    case Stmt::BeginTran: beginTran(); break;
    case Stmt::CommitTran: commitTran(); break;
    case Stmt::RollbackTran: rollbackTran(); break;
    case Stmt::Exec: execExec(s); break;
    case Stmt::CreateTable: execCreateTable(s); break;
    case Stmt::CreateView: execCreateView(s); break;
    case Stmt::CreateType: execCreateType(s); break;
    case Stmt::DropObject: execDrop(s); break;
    case Stmt::AlterAddDefault: execAlterDefault(s); break;
    case Stmt::Print: {
        Val v = eval(*s.expr, nullptr);
        // PRINT sends its value, converted to varchar(8000), as message number 0 with severity 0.
        m_out->append(messageItem(0, toText(convert(v, typeVarChar(8000))), 0, 1, s.line));
        break;
    }
    case Stmt::Return: frame().returned = true; break;
    case Stmt::Raiserror: {
        // RAISERROR('text %s %d', severity, state, args...): a message; the batch goes on.
        const QVector<ExprP> &a = s.values.first();
        Val first = eval(*a[0], nullptr);
        int severity = int(std::clamp<qint64>(convert(eval(*a[1], nullptr), typeInt()).i, 0, 18));
        int state = int(std::clamp<qint64>(convert(eval(*a[2], nullptr), typeInt()).i, 0, 255));
        int number = 50000;
        QString text;
        // An integer first argument becomes the error number, and the text says that number has no
        // message.
        if (!first.null && isIntegral(first.t.type)) {
            number = int(first.i);
            text =
                QStringLiteral(
                    "Error %1, severity %2, state %3 was raised, but no message with that error number was found in sys.messages.")
                    .arg(number)
                    .arg(severity)
                    .arg(state);
        } else {
            // Each % with its flags and width takes the next argument in order: 'Order %d of %s'
            // with 5 and 'x' gives 'Order 5 of x'. A missing or NULL argument prints "(null)",
            // "%%" prints "%", and a specification that runs to the end of the text ends the
            // message there.
            const QString fmt = toText(convert(first, typeVarChar(2047, true)));
            int next = 3;
            for (int k = 0; k < fmt.size(); ++k) {
                if (fmt[k] != QLatin1Char('%') || k + 1 >= fmt.size()) {
                    text += fmt[k];
                    continue;
                }
                int j = k + 1;
                while (j < fmt.size() && QStringLiteral("-+ #0123456789.lhI64").contains(fmt[j]))
                    ++j;
                if (j >= fmt.size())
                    break;
                QChar conv = fmt[j];
                if (conv == QLatin1Char('%')) {
                    text += QLatin1Char('%');
                } else if (next < a.size()) {
                    Val v = eval(*a[next++], nullptr);
                    text += v.null ? QStringLiteral("(null)") : toText(v);
                } else {
                    text += QStringLiteral("(null)");
                }
                k = j;
            }
        }
        m_out->append(messageItem(number, text, severity, state, s.line));
        // Only severities above 10 set @@ERROR; in either case the batch goes on.
        if (severity > 10)
            frame().error = number;
        break;
    }
    case Stmt::Use: {
        // An unknown database raises 911 with Scope, so the rest of the batch does not run.
        Database *d = m_engine->db(s.option);
        if (!d)
            raise(911,
                  QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.").arg(s.option),
                  SqlError::Scope);
        Item env;
        env.kind = Item::EnvChange;
        env.envKind = Item::Database;
        env.oldValue = m_db;
        env.newValue = d->name;
        m_db = d->name;
        m_out->append(env);
        m_out->append(messageItem(5701, QStringLiteral("Changed database context to '%1'.").arg(d->name), 0, 1, s.line));
        break;
    }
    case Stmt::Truncate: {
        Database *dbp = nullptr;
        Table *t = targetTable(*s.target, nullptr, &dbp);
        // The table goes through writable so that TRUNCATE inside a transaction changes a copy and
        // can be rolled back.
        t = m_engine->writable(*dbp, t->key);
        t->rows.clear();
        t->pkIndex.clear();
        if (t->identityUsed) {
            t->identityUsed = false;
            t->identityLast = 0;
        }
        break;
    }
    case Stmt::Nop: break;
    }
}

void SessionImpl::execSetOption(const Stmt &s)
{
    // Option names arrive comma-separated; nocount, xact_abort, implicit_transactions and
    // identity_insert change session state, and other listed names are accepted but do nothing.
    const QStringList opts = s.option.split(QLatin1Char(','));
    for (const QString &o : opts) {
        if (o == QLatin1String("nocount"))
            m_nocount = s.on;
        else if (o == QLatin1String("xact_abort"))
            m_xactAbort = s.on;
        else if (o == QLatin1String("implicit_transactions"))
            m_implicitTx = s.on;
        else if (o == QLatin1String("identity_insert")) {
            Table *t = targetTable(*s.target);
            bool hasIdentity = false;
            for (const ColumnDef &c : t->cols)
                hasIdentity = hasIdentity || c.identity;
            if (!hasIdentity)
                raise(
                    8106,
                    QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.").arg(t->name));
            // Only one table at a time holds IDENTITY_INSERT; ON for another table replaces it,
            // and OFF clears it whichever table is named.
            m_identityInsert = s.on ? t->key : QString();
        } else {
            static const QSet<QString> known = {"ansi_nulls",
                                                "quoted_identifier",
                                                "ansi_padding",
                                                "ansi_warnings",
                                                "arithabort",
                                                "concat_null_yields_null",
                                                "numeric_roundabort",
                                                "ansi_null_dflt_on",
                                                "ansi_defaults",
                                                "implicit_transactions",
                                                "cursor_close_on_commit",
                                                "fmtonly",
                                                "noexec",
                                                "parseonly",
                                                "statistics",
                                                "showplan_all",
                                                "isolation",
                                                "dateformat",
                                                "language",
                                                "datefirst",
                                                "lock_timeout",
                                                "textsize",
                                                "deadlock_priority",
                                                "nocount",
                                                "rowcount",
                                                "ansi_null_dflt_off"};
            // An unknown option raises 195 with Batch scope.
            if (!known.contains(o))
                raise(195, QStringLiteral("'%1' is not a recognized SET option.").arg(o), SqlError::Batch);
        }
    }
}

void SessionImpl::execDeclare(const Stmt &s)
{
    // Each variable starts as NULL of its resolved type before its initialiser is evaluated;
    // declaring the same name again replaces it.
    for (const VarDecl &d : s.decls) {
        Variable v;
        v.type = resolveType(d.type);
        v.value = nullOf(v.type);
        frame().vars.insert(d.name, v);
        // A new serial makes every slot cached by variableOf stale, because an insert may move the
        // frame's stored variables.
        ++frame().serial;
        if (d.init) {
            // Looked up again after the insert instead of keeping the local copy, so the
            // initialiser's value lands in the stored variable.
            Variable &ref = frame().vars[d.name];
            ref.value = convert(eval(*d.init, nullptr), ref.type);
        }
    }
}

Variable &SessionImpl::variableOf(const Expr &e)
{
    Frame &f = frame();
    // The slot cached in the Expr is reused only while both the frame id and its declaration
    // serial are unchanged.
    if (e.varFrame == f.id && e.varSerial == f.serial)
        return *static_cast<Variable *>(e.varSlot);
    Variable &v = variable(e.name);
    e.varFrame = f.id;
    e.varSerial = f.serial;
    e.varSlot = &v;
    return v;
}

Variable &SessionImpl::variable(const QString &name)
{
    auto it = frame().vars.find(name);
    // A variable used before its DECLARE has run is created as a NULL int.
    if (it == frame().vars.end()) {
        // Declared later in the batch text but not yet run: SQL Server still knows it (NULL).
        Variable v;
        v.type = typeInt();
        v.value = nullOf(v.type);
        it = frame().vars.insert(name, v);
        ++frame().serial;
    }
    return *it;
}

// Maps built-in names to TypeInfo: decimal defaults to (18,0), float(n) with n <= 24 becomes real,
// and money is (19,4). Character and binary types default to length 1, or 30 inside CAST/CONVERT.
// Any other name is looked up among the current database's user types, which may also report NOT
// NULL.
TypeInfo SessionImpl::resolveType(const TypeSpec &t, bool *notNull)
{
    TypeInfo r;
    const QString &n = t.name;
    auto lenOr = [&](int def) { return t.a == -2 ? def : t.a; };
    if (notNull)
        *notNull = false;
    if (n == QLatin1String("int") || n == QLatin1String("integer"))
        r.type = SqlType::Int;
    else if (n == QLatin1String("smallint"))
        r.type = SqlType::SmallInt;
    else if (n == QLatin1String("tinyint"))
        r.type = SqlType::TinyInt;
    else if (n == QLatin1String("bigint"))
        r.type = SqlType::BigInt;
    else if (n == QLatin1String("bit"))
        r.type = SqlType::Bit;
    else if (n == QLatin1String("decimal") || n == QLatin1String("numeric") || n == QLatin1String("dec")) {
        r.type = SqlType::Decimal;
        r.precision = t.a == -2 ? 18 : t.a;
        r.scale = t.b == -2 ? 0 : t.b;
        // Precision outside 1..38, or a scale above the precision, ends the batch.
        if (r.precision < 1 || r.precision > 38)
            raise(2750,
                  QStringLiteral(
                      "Column or parameter #0: Specified column precision %1 is greater than the maximum precision of 38.")
                      .arg(r.precision),
                  SqlError::Batch);
        if (r.scale > r.precision)
            raise(192, QStringLiteral("The scale must be less than or equal to the precision."), SqlError::Batch);
    } else if (n == QLatin1String("float") || n == QLatin1String("double"))
        r.type = (t.a != -2 && t.a <= 24) ? SqlType::Real : SqlType::Float;
    else if (n == QLatin1String("real"))
        r.type = SqlType::Real;
    else if (n == QLatin1String("money") || n == QLatin1String("smallmoney")) {
        r.type = SqlType::Money;
        r.precision = 19;
        r.scale = 4;
    } else if (n == QLatin1String("datetime") || n == QLatin1String("smalldatetime") || n == QLatin1String("date")
               || n == QLatin1String("datetime2"))
        r.type = SqlType::DateTime;
    else if (n == QLatin1String("char") || n == QLatin1String("character")) {
        r.type = SqlType::Char;
        r.length = lenOr(t.castDefault ? 30 : 1);
    } else if (n == QLatin1String("varchar")) {
        r.type = SqlType::VarChar;
        r.length = lenOr(t.castDefault ? 30 : 1);
    } else if (n == QLatin1String("nchar")) {
        r.type = SqlType::NChar;
        r.length = lenOr(t.castDefault ? 30 : 1);
    } else if (n == QLatin1String("nvarchar")) {
        r.type = SqlType::NVarChar;
        r.length = lenOr(t.castDefault ? 30 : 1);
    } else if (n == QLatin1String("sysname")) {
        r.type = SqlType::NVarChar;
        r.length = 128;
    } else if (n == QLatin1String("text"))
        r.type = SqlType::Text, r.length = -1;
    else if (n == QLatin1String("ntext"))
        r.type = SqlType::NText, r.length = -1;
    else if (n == QLatin1String("varbinary") || n == QLatin1String("binary")) {
        r.type = SqlType::VarBinary;
        r.length = lenOr(t.castDefault ? 30 : 1);
    } else if (n == QLatin1String("image"))
        r.type = SqlType::Image, r.length = -1;
    else if (n == QLatin1String("uniqueidentifier"))
        r.type = SqlType::Char, r.length = 36;
    else {
        auto it = currentDb().types.find(n);
        if (it == currentDb().types.end())
            raise(2715, QStringLiteral("Column, parameter, or variable #1: Cannot find data type %1.").arg(t.written),
                  SqlError::Batch);
        if (notNull)
            *notNull = it->notNull;
        return it->type;
    }
    // Lengths above 8000 (4000 for Unicode) raise 131; -1 (max) is allowed.
    if (isString(r.type) && r.length != -1 && r.length > (isUnicode(r.type) ? 4000 : 8000))
        raise(131,
              QStringLiteral("The size (%1) given to the type '%2' exceeds the maximum allowed for any data type (%3).")
                  .arg(r.length)
                  .arg(n)
                  .arg(isUnicode(r.type) ? 4000 : 8000),
              SqlError::Batch);
    return r;
}

// ================================================================ names

SessionImpl::Resolved SessionImpl::resolve(const QStringList &partsIn, bool mustExist)
{
    // Written with fewer than four parts, the leading ones are empty.
    const int n = int(partsIn.size());
    // Names are padded on the left to server, database, schema, name: "a.b" gives schema "a" and
    // name "b" with no server or database.
    const int pad = std::max(0, 4 - n);
    auto part = [&partsIn, n, pad](int k) { return k - pad >= 0 && k - pad < n ? partsIn.at(k - pad) : QString(); };
    const QString dbName = part(1);
    const QString schema = part(2).toLower();
    const QString name = part(3);
    Resolved r;
    // With no database part the current one is used; a named server makes the name unresolved.
    r.db = dbName.isEmpty() ? &currentDb() : m_engine->db(dbName);
    if (r.db && !part(0).isEmpty())
        r.db = nullptr;
    if (r.db) {
        // Tables, then views, are searched only under no schema or dbo; system and catalog names
        // follow, each under the schemas it accepts.
        if (schema.isEmpty() || schema == QLatin1String("dbo")) {
            auto t = r.db->tables.find(tableKey(name));
            if (t != r.db->tables.end()) {
                r.table = *t;
                r.key = (*t)->key;
                return r;
            }
        }
        const QString key = name.toLower();
        if (schema.isEmpty() || schema == QLatin1String("dbo")) {
            auto v = r.db->views.find(key);
            if (v != r.db->views.end()) {
                r.view = *v;
                r.key = key;
                return r;
            }
        }
        static const QSet<QString> sysViews = {"sysobjects", "systypes", "syscolumns", "sysdatabases"};
        static const QSet<QString> catalog = {"objects", "tables", "views", "types", "databases", "columns"};
        if ((schema.isEmpty() || schema == QLatin1String("dbo") || schema == QLatin1String("sys")) && sysViews.contains(key)) {
            r.virtualName = key;
            return r;
        }
        if (schema == QLatin1String("sys") && catalog.contains(key)) {
            r.virtualName = QStringLiteral("sys.") + key;
            return r;
        }
        if (schema == QLatin1String("information_schema")
            && (key == QLatin1String("tables") || key == QLatin1String("columns"))) {
            r.virtualName = QStringLiteral("information_schema.") + key;
            return r;
        }
    }
    // Without mustExist an unresolved name comes back as an empty Resolved instead of raising 208.
    if (mustExist)
        raise(208, QStringLiteral("Invalid object name '%1'.").arg(partsIn.join(QLatin1Char('.'))), SqlError::Scope);
    return r;
}

bool SessionImpl::selectCacheActive()
{
    if (!m_selectCacheOn)
        return false;
    // Cached entries are valid for one statement stamp and are cleared on the first use after a
    // new statement starts.
    if (m_selectCache.stamp != m_engine->statementStamp) {
        m_selectCache.refs.clear();
        m_selectCache.columns.clear();
        m_selectCache.subqueryTypes.clear();
        m_selectCache.castTypes.clear();
        m_selectCache.ownFilters.clear();
        m_selectCache.stamp = m_engine->statementStamp;
    }
    return true;
}

SessionImpl::RefInfo SessionImpl::resolveRef(const TableRef &ref, const QString &q)
{
    // Entries are keyed by the TableRef's address; the layout qualifies every column of a table
    // with q.
    const bool cached = selectCacheActive();
    if (cached) {
        const auto it = m_selectCache.refs.constFind(&ref);
        if (it != m_selectCache.refs.cend())
            return *it;
    }
    RefInfo info;
    info.resolved = resolve(ref.parts);
    if (info.resolved.table)
        for (const ColumnDef &c : info.resolved.table->cols)
            info.layout.cols.append({q, c.name, c.type, c.nullable});
    if (cached)
        m_selectCache.refs.insert(&ref, info);
    return info;
}

Table *SessionImpl::targetTable(const TableRef &ref, QString *dbName, Database **dbOut)
{
    Resolved r = resolve(ref.parts);
    if (!r.table) {
        QString written = ref.parts.join(QLatin1Char('.'));
        // A view is refused with 4405; any other name that is not a table raises 208.
        if (r.view)
            raise(4405,
                  QStringLiteral("View or function '%1' is not updatable because the modification affects multiple base tables.")
                      .arg(written));
        raise(208, QStringLiteral("Invalid object name '%1'.").arg(written), SqlError::Scope);
    }
    if (dbName)
        *dbName = r.db->name;
    if (dbOut)
        *dbOut = r.db;
    return r.table.get();
}

// ================================================================ compile-time checks

bool SessionImpl::objectsExist(const TableRef &ref)
{
    switch (ref.kind) {
    // Derived tables always count as present; a join needs both sides to resolve.
    case TableRef::Derived: return true;
    case TableRef::Join: return objectsExist(*ref.left) && objectsExist(*ref.right);
    default: {
        Resolved r = resolve(ref.parts, false);
        return r.table || r.view || !r.virtualName.isEmpty();
    }
    }
}

void SessionImpl::checkExpr(const ExprP &e, const Scope *sc)
{
    if (!e)
        return;
    // Column references go to bindColumn, whose outputs are discarded; only whether it raises
    // matters here.
    if (e->kind == Expr::Column) {
        int d, i;
        bindColumn(*e, sc, &d, &i);
        return;
    }
    if (e->sub)
        checkSelect(*e->sub, sc);
    // The date part of DATEADD and friends is a keyword, not a column.
    const bool datePart =
        e->kind == Expr::Func
        && (e->name == QLatin1String("dateadd") || e->name == QLatin1String("datediff") || e->name == QLatin1String("datepart"));
    // The first argument of DATEADD, DATEDIFF and DATEPART is skipped because it names a date
    // part.
    for (int k = datePart ? 1 : 0; k < e->args.size(); ++k)
        checkExpr(e->args[k], sc);
    checkExpr(e->caseOperand, sc);
    checkExpr(e->elseExpr, sc);
    for (const auto &w : e->whens) {
        checkExpr(w.first, sc);
        checkExpr(w.second, sc);
    }
}

static bool sameExpr(const ExprP &a, const ExprP &b)
{
    // Structural comparison for matching GROUP BY items: column names compare case-insensitively
    // and qualifiers only when both are written, so "o.id" matches "id"; any subquery makes the
    // expressions unequal.
    if (!a || !b)
        return !a && !b;
    if (a->kind != b->kind || a->op != b->op || a->cmp != b->cmp || a->negate != b->negate || a->distinct != b->distinct
        || a->star != b->star || a->args.size() != b->args.size() || a->whens.size() != b->whens.size() || a->sub || b->sub)
        return false;
    if (a->kind == Expr::Column) {
        if (a->name.compare(b->name, Qt::CaseInsensitive) != 0)
            return false;
        if (!a->qualifier.isEmpty() && !b->qualifier.isEmpty() && a->qualifier != b->qualifier)
            return false;
    } else if (a->name != b->name) {
        return false;
    }
    if (a->kind == Expr::Const && (a->value.null != b->value.null || keyOf(a->value) != keyOf(b->value)))
        return false;
    if (a->kind == Expr::Cast
        && (a->castType.name != b->castType.name || a->castType.a != b->castType.a || a->castType.b != b->castType.b))
        return false;
    for (int k = 0; k < a->args.size(); ++k)
        if (!sameExpr(a->args[k], b->args[k]))
            return false;
    for (int k = 0; k < a->whens.size(); ++k)
        if (!sameExpr(a->whens[k].first, b->whens[k].first) || !sameExpr(a->whens[k].second, b->whens[k].second))
            return false;
    return sameExpr(a->caseOperand, b->caseOperand) && sameExpr(a->elseExpr, b->elseExpr);
}

// In a grouped select every column must be grouped or inside an aggregate.
static void checkGrouped(const ExprP &e, const SelectCore &core, const Layout &layout, const char *where)
{
    // Aggregates, constants and variables are allowed in a grouped select without appearing in
    // GROUP BY.
    if (!e || e->kind == Expr::Aggregate || e->kind == Expr::Const || e->kind == Expr::Var || e->kind == Expr::Global)
        return;
    for (const ExprP &g : core.groupBy)
        if (sameExpr(e, g))
            return;
    // Inside subqueries nothing is checked; for IN (SELECT ...) only the left operand is.
    if (e->kind == Expr::Subquery || e->kind == Expr::Exists || e->kind == Expr::InSelect) {
        if (e->kind == Expr::InSelect)
            checkGrouped(e->args[0], core, layout, where);
        return;
    }
    if (e->kind == Expr::Column) {
        QString q = e->qualifier;
        if (q.isEmpty())
            for (const LayoutCol &c : layout.cols)
                if (c.name.compare(e->name, Qt::CaseInsensitive) == 0) {
                    q = c.qualifier;
                    break;
                }
        // An unqualified name that no source column has is taken as an outer reference and
        // allowed.
        if (q.isEmpty())
            return; // an outer reference
        raise(
            8120,
            QStringLiteral(
                "Column '%1.%2' is invalid in the %3 because it is not contained in either an aggregate function or the GROUP BY clause.")
                .arg(q, e->name, QLatin1String(where)),
            SqlError::Batch);
    }
    const bool datePart =
        e->kind == Expr::Func
        && (e->name == QLatin1String("dateadd") || e->name == QLatin1String("datediff") || e->name == QLatin1String("datepart"));
    for (int k = datePart ? 1 : 0; k < e->args.size(); ++k)
        checkGrouped(e->args[k], core, layout, where);
    checkGrouped(e->caseOperand, core, layout, where);
    checkGrouped(e->elseExpr, core, layout, where);
    for (const auto &w : e->whens) {
        checkGrouped(w.first, core, layout, where);
        checkGrouped(w.second, core, layout, where);
    }
}

void SessionImpl::checkSelect(const Select &sel, const Scope *outer)
{
    for (const SelectCore &core : sel.cores) {
        bool known = true;
        for (const TableRefP &ref : core.from)
            known = known && objectsExist(*ref);
        // A part naming an unknown object is skipped here, so its errors surface only when it
        // runs.
        if (!known)
            continue; // compiled when it runs
        Rowset src = sourceList(core.from, nullptr, outer, false, nullptr);
        Scope sc{&src.layout, nullptr, outer, nullptr};
        std::function<void(const TableRef &)> joins = [&](const TableRef &r) {
            if (r.kind == TableRef::Join) {
                joins(*r.left);
                joins(*r.right);
                checkExpr(r.on, &sc);
            }
        };
        for (const TableRefP &ref : core.from)
            joins(*ref);
        for (const SelectItem &it : core.items)
            checkExpr(it.expr, &sc);
        checkExpr(core.where, &sc);
        for (const ExprP &g : core.groupBy)
            checkExpr(g, &sc);
        checkExpr(core.having, &sc);
        if (core.aggregate) {
            for (const SelectItem &it : core.items) {
                // SELECT * in a grouped select is reported with the first source column as the
                // offending one.
                if (it.star && !src.layout.cols.isEmpty()) {
                    const LayoutCol &c = src.layout.cols.first();
                    raise(
                        8120,
                        QStringLiteral(
                            "Column '%1.%2' is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause.")
                            .arg(c.qualifier, c.name),
                        SqlError::Batch);
                }
                checkGrouped(it.expr, core, src.layout, "select list");
            }
            checkGrouped(core.having, core, src.layout, "HAVING clause");
        }
    }
}

void SessionImpl::checkStatement(const Stmt &s)
{
    switch (s.kind) {
    case Stmt::SelectS: checkSelect(*s.select, nullptr); break;
    case Stmt::Insert:
        if (objectsExist(*s.target)) {
            Resolved r = resolve(s.target->parts, false);
            if (r.table)
                for (const QString &c : s.columns)
                    if (r.table->column(c) < 0)
                        raise(207, QStringLiteral("Invalid column name '%1'.").arg(c), SqlError::Batch);
        }
        if (s.select)
            checkSelect(*s.select, nullptr);
        break;
    case Stmt::Update:
    case Stmt::Delete: {
        Resolved r = resolve(s.target->parts, false);
        // Only a single-table UPDATE or DELETE is checked, with its columns qualified by the alias
        // or else by the last part of the name; "@x = ..." assignments skip the column check.
        if (!r.table || !s.from.isEmpty())
            break;
        Layout layout;
        QString q = s.target->alias.isEmpty() ? s.target->parts.last().toLower() : s.target->alias;
        for (const ColumnDef &c : r.table->cols)
            layout.cols.append({q, c.name, c.type, c.nullable});
        Scope sc{&layout, nullptr, nullptr, nullptr};
        for (const auto &p : s.sets) {
            if (!p.first.startsWith(QLatin1Char('@')) && r.table->column(p.first) < 0)
                raise(207, QStringLiteral("Invalid column name '%1'.").arg(p.first), SqlError::Batch);
            checkExpr(p.second, &sc);
        }
        checkExpr(s.where, &sc);
        break;
    }
    case Stmt::If:
    case Stmt::While:
        // The condition is checked with no column scope, and the bodies are checked statement by
        // statement.
        checkExpr(s.expr, nullptr);
        for (const StmtP &b : s.body)
            checkStatement(*b);
        break;
    case Stmt::Block:
        for (const StmtP &b : s.body)
            checkStatement(*b);
        break;
    default: break;
    }
}

} // namespace wfmag::eng
