#include "SqlExec.h"

#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <functional>
#include <cmath>

namespace wfmag::eng {

// ================================================================ tables

int Table::column(const QString &n) const
{
    for (int k = 0; k < cols.size(); ++k)
        if (cols[k].name.compare(n, Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

QString Table::keyOfRow(const QVector<Val> &row) const
{
    QString key;
    for (int c : pk) {
        key += keyOf(row[c]);
        key += QChar(0x1f);
    }
    return key;
}

void Table::rebuildIndex()
{
    pkIndex.clear();
    if (pk.isEmpty())
        return;
    for (int r = 0; r < rows.size(); ++r)
        pkIndex.insert(keyOfRow(rows[r]), r);
}

// ================================================================ session

struct Variable
{
    TypeInfo type;
    Val value;
};

struct Frame
{
    QHash<QString, Variable> vars;
    quint64 id = 0;
    int serial = 0; // grows with every new variable (the table may move its entries)
    qint64 rowcount = 0;
    int error = 0;
    Val scopeIdentity;
    bool returned = false;
    bool nested = false;
};

struct Scope
{
    const Layout *layout = nullptr;
    const Val *row = nullptr;
    const Scope *outer = nullptr;
    const QVector<const QVector<Val> *> *group = nullptr; // aggregate input
};

struct Output
{
    QVector<Column> cols;
    QVector<QVector<Val>> rows;
};

class SessionImpl : public Session
{
public:
    SessionImpl(EngineImpl *engine, const QString &database, const QString &login)
        : m_engine(engine), m_db(database), m_login(login), m_id(engine->nextSessionId++)
    {
        m_engine->sessions.append(this);
    }
    ~SessionImpl() override
    {
        if (!m_engine)
            return;
        rollbackAll();
        // Temporary tables end with their session.
        const QString suffix = tableKey(QStringLiteral("#"));
        const QString mark = suffix.mid(1);
        for (Database &d : m_engine->dbs) {
            const QStringList keys = d.tables.keys();
            for (const QString &k : keys)
                if (k.startsWith(QLatin1Char('#')) && k.endsWith(mark))
                    d.tables.remove(k);
        }
        m_engine->touchSchema();
        m_engine->sessions.removeAll(this);
    }

    // The catalogue key of a table name; #names are private to the session.
    QString tableKey(const QString &name) const
    {
        QString k = name.toLower();
        if (k.startsWith(QLatin1Char('#')))
            k += QChar(0x1f) + QString::number(m_id);
        return k;
    }

    QVector<Item> execute(const QString &sql, const QVector<Param> &params) override;
    QVector<Item> callProcedure(const QString &name, const QVector<Param> &params) override;
    int transactionCount() const override { return m_trancount; }
    void rollbackAll() override
    {
        if (m_trancount > 0 && m_engine) {
            m_trancount = 0;
            if (m_engine->txOwner == this)
                m_engine->rollback();
        }
    }
    QString database() const override { return m_db; }

private:
    friend class EngineImpl;
    EngineImpl *m_engine;
    QString m_db;
    QString m_login;
    qint64 m_id = 0;
    int m_trancount = 0;
    qint64 m_txId = 0;
    bool m_nocount = false;
    bool m_xactAbort = false;
    bool m_implicitTx = false; // SET IMPLICIT_TRANSACTIONS ON: data statements open a transaction
    QString m_identityInsert; // lower-case table name with IDENTITY_INSERT ON
    Val m_lastIdentity;
    QVector<Frame *> m_frames;
    QVector<Item> *m_out = nullptr;
    bool m_abortPending = false; // a procedure's batch was aborted
    int m_nesting = 0;           // views being expanded
    bool m_rollbackPending = false;

    Frame &frame() { return *m_frames.last(); }
    Database &currentDb();

    // compile-time checks
    void checkStatement(const Stmt &s);
    void checkSelect(const Select &sel, const Scope *outer);
    void checkExpr(const ExprP &e, const Scope *sc);
    bool objectsExist(const TableRef &ref);

    // statements
    void runStatements(const QVector<StmtP> &stmts);
    void runStatement(const Stmt &s);
    void emitError(const SqlError &e, int line);
    void emitDone(bool hasCount, qint64 count, bool error = false);
    void emitResult(const Output &o);

    void execSelectStmt(const Stmt &s);
    void execInsert(const Stmt &s);
    struct DmlTarget
    {
        Table *table = nullptr;
        Database *db = nullptr;
        QString qualifier;
        Layout layout;
        QVector<TableRefP> rest; // the FROM list's other tables
        ExprP condition;         // WHERE and the join conditions with the target
    };
    DmlTarget dmlTarget(const Stmt &s);
    // Calls use with the scope of the first joined row that satisfies the condition.
    bool dmlMatch(const DmlTarget &d, const Val *row, const std::function<void(const Scope *)> &use);
    void execUpdate(const Stmt &s);
    void execDelete(const Stmt &s);
    void execDeclare(const Stmt &s);
    void execSetOption(const Stmt &s);
    void execExec(const Stmt &s);
    void execCreateTable(const Stmt &s);
    void execCreateView(const Stmt &s);
    void execCreateType(const Stmt &s);
    void execDrop(const Stmt &s);
    void execAlterDefault(const Stmt &s);
    void beginTran();
    void commitTran();
    void rollbackTran();
    int invokeProcedure(const QString &written, QVector<Param> &args, bool rpc, const QVector<bool> &isDefault = {});
    int runProcedure(const ProcedureDef &def, const QString &shortName, QVector<Param> &args, bool rpc,
                     const QVector<bool> &isDefault);

    // names
    struct Resolved
    {
        Database *db = nullptr;
        std::shared_ptr<Table> table;
        std::shared_ptr<View> view;
        QString key;
        QString virtualName; // sysobjects and friends
    };
    Resolved resolve(const QStringList &parts, bool mustExist = true);
    Table *targetTable(const TableRef &ref, QString *dbName = nullptr, Database **dbOut = nullptr);
    TypeInfo resolveType(const TypeSpec &t, bool *notNull = nullptr);

    // queries
    Output runSelect(const Select &sel, const Scope *outer, int limit = -1);
    QVector<Column> selectColumns(const Select &sel, const Scope *outer);
    Output runCore(const SelectCore &core, const Scope *outer, const QVector<OrderItem> *order, QVector<QVector<Val>> *orderKeys, int limit);
    Rowset source(const TableRef &ref, const Scope *outer, bool withRows, const QVector<ExprP> *filters = nullptr);
    Rowset sourceList(const QVector<TableRefP> &from, const ExprP &where, const Scope *outer, bool withRows, QVector<ExprP> *restWhere);
    Rowset virtualTable(Database *db, const QString &name, const QString &qualifier);
    bool keyLookup(const TableRef &ref, const QVector<ExprP> &pending, const Scope *outer, Rowset *out, bool otherTables = false);
    QVector<Column> coreColumns(const SelectCore &core, const Layout &layout, const Scope *outer, QVector<bool> *nullOnly = nullptr);

    // expressions
    Val eval(const Expr &e, const Scope *sc);
    const Val &evalRef(const Expr &e, const Scope *sc, Val &tmp);
    int truth(const Expr &e, const Scope *sc);
    TypeInfo typeOf(const Expr &e, const Scope *sc);
    Val evalFunc(const Expr &e, const Scope *sc);
    TypeInfo funcType(const Expr &e, const Scope *sc);
    Val evalAggregate(const Expr &e, const Scope *sc);
    const LayoutCol *bindColumn(const Expr &e, const Scope *sc, int *depth, int *index);
    Variable &variable(const QString &name);
    Variable &variableOf(const Expr &e);
    Val globalVar(const QString &name);
    Val objectId(const QString &name);
};

// ================================================================ engine

EngineImpl::~EngineImpl()
{
    // Sessions that outlive the engine only answer that it is gone.
    for (SessionImpl *s : std::as_const(sessions)) {
        s->rollbackAll();
        s->m_engine = nullptr;
    }
    QString e;
    if (dirty && !dataDir.isEmpty())
        save(&e);
}

bool EngineImpl::createDatabase(const QString &name, QString *error)
{
    if (name.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Empty database name.");
        return false;
    }
    QString key = name.toLower();
    if (!dbs.contains(key)) {
        Database d;
        d.name = name;
        dbs.insert(key, d);
        dirty = true;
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

bool EngineImpl::hasDatabase(const QString &name) const { return dbs.contains(name.toLower()); }

static QString procKey(const QString &name)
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
    if (cache.size() > 2000)
        cache.clear();
    cache.insert(key, b);
    return b;
}

void EngineImpl::begin(SessionImpl *owner)
{
    txOwner = owner;
    snapshot = dbs;
    ++txGen;
}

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
    dbs = snapshot;
    snapshot.clear();
    ++txGen;
    ++schemaGen;
    cache.clear();
}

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
    return it->get();
}

void EngineImpl::persistIfIdle()
{
    if (!txOwner && dirty && !dataDir.isEmpty()) {
        QString e;
        if (save(&e))
            dirty = false;
    }
}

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
    e->dirty = false;
    return e;
}

// ================================================================ helpers

static Item messageItem(int number, const QString &text, int severity, int state, int line)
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

static QString lower(const QString &s) { return s.toLower(); }

Database &SessionImpl::currentDb()
{
    Database *d = m_engine->db(m_db);
    if (!d)
        d = m_engine->db(QStringLiteral("master"));
    return *d;
}

void SessionImpl::emitError(const SqlError &e, int line)
{
    m_out->append(messageItem(e.number, e.text, e.severity, e.state, line));
    m_out->last().procName = e.procName;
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

static QVector<Item> shutDown()
{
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
    bool nested = !m_frames.isEmpty();
    if (m_frames.size() >= 32) {
        out.append(messageItem(217, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."), 16, 1, 1));
        Item d;
        d.kind = Item::Done;
        d.error = true;
        d.inProc = true;
        out.append(d);
        return out;
    }
    QSet<QString> declared;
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
    if (!nested && batch->touchesData && m_engine->txOwner && m_engine->txOwner != this) {
        Item b;
        b.kind = Item::Blocked;
        out.append(b);
        return out;
    }
    static quint64 frameIds = 0;
    Frame f;
    f.id = ++frameIds;
    f.nested = nested;
    for (const Param &p : params) {
        Variable v;
        v.value = fromPublic(p.value);
        v.type = v.value.t;
        if (isString(v.type.type) && v.type.length <= 0)
            v.type.length = isUnicode(v.type.type) ? 4000 : 8000;
        if (v.type.type == SqlType::Decimal && v.type.precision <= 0)
            v.type = typeDecimal(38, 10);
        v.value.t = v.type;
        f.vars.insert(lower(p.name.startsWith(QLatin1Char('@')) ? p.name : QLatin1Char('@') + p.name), v);
    }
    QVector<Item> *savedOut = m_out;
    m_out = &out;
    m_frames.append(&f);
    // SQL Server compiles a batch before running it: a column name that does
    // not exist in a table that does fails the whole batch, nothing runs.
    bool compiled = true;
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
    if (!nested)
        m_engine->persistIfIdle();
    return out;
}

void SessionImpl::runStatements(const QVector<StmtP> &stmts)
{
    for (const StmtP &s : stmts) {
        if (frame().returned)
            return;
        try {
            runStatement(*s);
            // @@ERROR tells about the statement before; a clean one clears it.
            if (s->kind != Stmt::Raiserror && s->kind != Stmt::If && s->kind != Stmt::Block && s->kind != Stmt::While)
                frame().error = 0;
            if (m_abortPending) {
                if (!frame().nested)
                    m_abortPending = false;
                throw 0;
            }
        } catch (const SqlError &e) {
            emitError(e, s->line);
            static const QSet<int> terminated = {2627, 515, 8152, 544, 8102, 547, 2601};
            if (terminated.contains(e.number))
                m_out->append(messageItem(3621, QStringLiteral("The statement has been terminated."), 0, 0, s->line));
            emitDone(false, 0, true);
            SqlError::Abort abort = m_xactAbort ? SqlError::Batch : e.abort;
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
        if (isString(v.type.type) && isString(x.t.type) && v.type.length >= 0 && x.s.size() > v.type.length)
            x.s.truncate(v.type.length);
        v.value = convert(x, v.type);
        frame().rowcount = 1;
        break;
    }
    case Stmt::SetOption: execSetOption(s); break;
    case Stmt::If: {
        int t = truth(*s.expr, nullptr);
        if (t == 1)
            runStatements({s.body[0]});
        else if (s.body.size() > 1)
            runStatements({s.body[1]});
        break;
    }
    case Stmt::While: {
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
        if (!first.null && isIntegral(first.t.type)) {
            number = int(first.i);
            text = QStringLiteral("Error %1, severity %2, state %3 was raised, but no message with that error number was found in sys.messages.")
                       .arg(number).arg(severity).arg(state);
        } else {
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
        if (severity > 10)
            frame().error = number;
        break;
    }
    case Stmt::Use: {
        Database *d = m_engine->db(s.option);
        if (!d)
            raise(911, QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.").arg(s.option), SqlError::Scope);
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

void SessionImpl::beginTran()
{
    if (m_trancount == 0) {
        m_engine->begin(this);
        m_txId = m_engine->nextTxId++;
        Item env;
        env.kind = Item::EnvChange;
        env.envKind = Item::BeginTransaction;
        env.newValue = QString::number(m_txId);
        m_out->append(env);
    }
    ++m_trancount;
}

void SessionImpl::commitTran()
{
    if (m_trancount == 0)
        raise(3902, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
    if (--m_trancount == 0) {
        m_engine->commit();
        Item env;
        env.kind = Item::EnvChange;
        env.envKind = Item::CommitTransaction;
        env.oldValue = QString::number(m_txId);
        m_out->append(env);
    }
}

void SessionImpl::rollbackTran()
{
    if (m_trancount == 0)
        raise(3903, QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
    m_trancount = 0;
    m_engine->rollback();
    Item env;
    env.kind = Item::EnvChange;
    env.envKind = Item::RollbackTransaction;
    env.oldValue = QString::number(m_txId);
    m_out->append(env);
}

void SessionImpl::execSetOption(const Stmt &s)
{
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
                raise(8106, QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.").arg(t->name));
            m_identityInsert = s.on ? t->key : QString();
        } else {
            static const QSet<QString> known = {"ansi_nulls", "quoted_identifier", "ansi_padding", "ansi_warnings",
                                                "arithabort", "concat_null_yields_null", "numeric_roundabort",
                                                "ansi_null_dflt_on", "ansi_defaults", "implicit_transactions",
                                                "cursor_close_on_commit", "fmtonly", "noexec", "parseonly",
                                                "statistics", "showplan_all", "isolation", "dateformat", "language",
                                                "datefirst", "lock_timeout", "textsize", "deadlock_priority",
                                                "nocount", "rowcount", "ansi_null_dflt_off"};
            if (!known.contains(o))
                raise(195, QStringLiteral("'%1' is not a recognized SET option.").arg(o), SqlError::Batch);
        }
    }
}

void SessionImpl::execDeclare(const Stmt &s)
{
    for (const VarDecl &d : s.decls) {
        Variable v;
        v.type = resolveType(d.type);
        v.value = nullOf(v.type);
        frame().vars.insert(d.name, v);
        ++frame().serial;
        if (d.init) {
            Variable &ref = frame().vars[d.name];
            ref.value = convert(eval(*d.init, nullptr), ref.type);
        }
    }
}

Variable &SessionImpl::variableOf(const Expr &e)
{
    Frame &f = frame();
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
        if (r.precision < 1 || r.precision > 38)
            raise(2750, QStringLiteral("Column or parameter #0: Specified column precision %1 is greater than the maximum precision of 38.").arg(r.precision), SqlError::Batch);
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
            raise(2715, QStringLiteral("Column, parameter, or variable #1: Cannot find data type %1.").arg(t.written), SqlError::Batch);
        if (notNull)
            *notNull = it->notNull;
        return it->type;
    }
    if (isString(r.type) && r.length != -1 && r.length > (isUnicode(r.type) ? 4000 : 8000))
        raise(131, QStringLiteral("The size (%1) given to the type '%2' exceeds the maximum allowed for any data type (%3).")
                       .arg(r.length).arg(n).arg(isUnicode(r.type) ? 4000 : 8000), SqlError::Batch);
    return r;
}

// ================================================================ names

SessionImpl::Resolved SessionImpl::resolve(const QStringList &partsIn, bool mustExist)
{
    QStringList parts = partsIn;
    while (parts.size() < 4)
        parts.prepend(QString());
    const QString &dbName = parts[1];
    QString schema = parts[2].toLower();
    QString name = parts[3];
    Resolved r;
    r.db = dbName.isEmpty() ? &currentDb() : m_engine->db(dbName);
    QString written;
    for (const QString &p : partsIn)
        written += (written.isEmpty() ? QString() : QStringLiteral(".")) + p;
    if (r.db && !parts[0].isEmpty())
        r.db = nullptr;
    if (r.db) {
        QString key = name.toLower();
        if (schema.isEmpty() || schema == QLatin1String("dbo")) {
            auto t = r.db->tables.find(tableKey(name));
            if (t != r.db->tables.end()) {
                r.table = *t;
                r.key = (*t)->key;
                return r;
            }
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
        if (schema == QLatin1String("information_schema") && (key == QLatin1String("tables") || key == QLatin1String("columns"))) {
            r.virtualName = QStringLiteral("information_schema.") + key;
            return r;
        }
    }
    if (mustExist)
        raise(208, QStringLiteral("Invalid object name '%1'.").arg(written), SqlError::Scope);
    return r;
}

Table *SessionImpl::targetTable(const TableRef &ref, QString *dbName, Database **dbOut)
{
    Resolved r = resolve(ref.parts);
    if (!r.table) {
        QString written = ref.parts.join(QLatin1Char('.'));
        if (r.view)
            raise(4405, QStringLiteral("View or function '%1' is not updatable because the modification affects multiple base tables.").arg(written));
        raise(208, QStringLiteral("Invalid object name '%1'.").arg(written), SqlError::Scope);
    }
    if (dbName)
        *dbName = r.db->name;
    if (dbOut)
        *dbOut = r.db;
    return r.table.get();
}

// ================================================================ sources

Rowset SessionImpl::virtualTable(Database *db, const QString &name, const QString &q)
{
    Rowset rs;
    auto col = [&](const char *n, const TypeInfo &t) {
        LayoutCol c;
        c.qualifier = q;
        c.name = QString::fromLatin1(n);
        c.type = t;
        rs.layout.cols.append(c);
    };
    TypeInfo sysname = typeVarChar(128, true);
    TypeInfo ch2 = typeVarChar(2);
    ch2.type = SqlType::Char;
    auto add = [&](QVector<Val> row) { rs.rows.append(row); };
    auto s = [](const QString &x) { return strVal(x, true); };
    auto c2 = [](const char *x) {
        Val v = strVal(QString::fromLatin1(x));
        v.t.type = SqlType::Char;
        v.t.length = 2;
        v.s = v.s.leftJustified(2, QLatin1Char(' '));
        return v;
    };
    auto when = [](const QDateTime &d) { return dateVal(dateTimeToTicks(d.isValid() ? d : QDateTime::currentDateTime())); };
    if (name == QLatin1String("sysobjects") || name == QLatin1String("sys.objects") || name == QLatin1String("sys.tables")
        || name == QLatin1String("sys.views")) {
        bool legacy = name == QLatin1String("sysobjects");
        col("name", sysname);
        col(legacy ? "id" : "object_id", typeInt());
        if (legacy)
            col("xtype", ch2);
        col("type", ch2);
        col(legacy ? "uid" : "schema_id", typeInt(legacy ? SqlType::SmallInt : SqlType::Int));
        col(legacy ? "crdate" : "create_date", typeInt(SqlType::DateTime));
        bool tables = name != QLatin1String("sys.views");
        bool views = name != QLatin1String("sys.tables");
        if (tables)
            for (const auto &t : db->tables) {
                if (t->name.startsWith(QLatin1Char('#')))
                    continue;
                QVector<Val> row{s(t->name), intVal(t->id)};
                if (legacy)
                    row << c2("U");
                row << c2("U") << intVal(1, legacy ? SqlType::SmallInt : SqlType::Int) << when(t->created);
                add(row);
            }
        if (views)
            for (const auto &v : db->views) {
                QVector<Val> row{s(v->name), intVal(v->id)};
                if (legacy)
                    row << c2("V");
                row << c2("V") << intVal(1, legacy ? SqlType::SmallInt : SqlType::Int) << when(v->created);
                add(row);
            }
        if (tables && views) {
            int pid = 500;
            for (const ProcedureDef &p : db->procs) {
                QVector<Val> row{s(procKey(p.name) == p.name.toLower() ? p.name : p.name.section(QLatin1Char('.'), -1)), intVal(pid++)};
                if (legacy)
                    row << c2("P");
                row << c2("P") << intVal(1, legacy ? SqlType::SmallInt : SqlType::Int) << when(QDateTime());
                add(row);
            }
        }
    } else if (name == QLatin1String("systypes") || name == QLatin1String("sys.types")) {
        col("name", sysname);
        col(name == QLatin1String("systypes") ? "xusertype" : "user_type_id", typeInt());
        col("is_user_defined", typeInt(SqlType::Bit));
        static const char *builtins[] = {"int", "smallint", "tinyint", "bigint", "bit", "decimal", "numeric", "float",
                                         "real", "money", "datetime", "char", "varchar", "text", "nchar", "nvarchar",
                                         "ntext", "varbinary", "image", "sysname"};
        int id = 30;
        for (const char *b : builtins)
            add({s(QString::fromLatin1(b)), intVal(id++), intVal(0, SqlType::Bit)});
        for (const UserType &u : db->types)
            add({s(u.name), intVal(u.id), intVal(1, SqlType::Bit)});
    } else if (name == QLatin1String("sysdatabases") || name == QLatin1String("sys.databases")) {
        col("name", sysname);
        col(name == QLatin1String("sysdatabases") ? "dbid" : "database_id", typeInt());
        int id = 1;
        for (const Database &d : m_engine->dbs)
            add({s(d.name), intVal(id++)});
    } else if (name == QLatin1String("information_schema.tables")) {
        col("TABLE_CATALOG", sysname);
        col("TABLE_SCHEMA", sysname);
        col("TABLE_NAME", sysname);
        col("TABLE_TYPE", typeVarChar(10));
        for (const auto &t : db->tables)
            add({s(db->name), s(QStringLiteral("dbo")), s(t->name), strVal(QStringLiteral("BASE TABLE"))});
        for (const auto &v : db->views)
            add({s(db->name), s(QStringLiteral("dbo")), s(v->name), strVal(QStringLiteral("VIEW"))});
    } else {
        // information_schema.columns, sys.columns, syscolumns
        bool info = name == QLatin1String("information_schema.columns");
        col(info ? "TABLE_NAME" : "table_name", sysname);
        col(info ? "COLUMN_NAME" : "name", sysname);
        col(info ? "DATA_TYPE" : "type_name", sysname);
        col(info ? "ORDINAL_POSITION" : "column_id", typeInt());
        col(info ? "IS_NULLABLE" : "is_nullable", typeVarChar(3));
        col(info ? "CHARACTER_MAXIMUM_LENGTH" : "max_length", typeInt());
        for (const auto &t : db->tables)
            for (int k = 0; k < t->cols.size(); ++k) {
                const ColumnDef &c = t->cols[k];
                add({s(t->name), s(c.name), s(typeName(c.type)), intVal(k + 1),
                     strVal(c.nullable ? QStringLiteral("YES") : QStringLiteral("NO")),
                     isString(c.type.type) ? intVal(c.type.length) : nullOf(typeInt())});
            }
    }
    return rs;
}

static void conjuncts(const ExprP &e, QVector<ExprP> *out);
static bool resolvableIn(const Expr &e, const Layout &layout);
static bool mentionsColumns(const Expr &e);

// filters: conditions of the WHERE clause; a source may use those that name
// only its own columns to read fewer rows (the caller checks them all again).
Rowset SessionImpl::source(const TableRef &ref, const Scope *outer, bool withRows, const QVector<ExprP> *filters)
{
    Rowset rs;
    if (ref.kind == TableRef::Derived) {
        QVector<Column> cols = selectColumns(*ref.derived, outer);
        for (const Column &c : cols) {
            if (c.name.isEmpty())
                raise(8155, QStringLiteral("No column name was specified for column %1 of '%2'.").arg(rs.layout.cols.size() + 1).arg(ref.alias), SqlError::Batch);
            rs.layout.cols.append({ref.alias, c.name, c.type, true});
        }
        if (withRows)
            rs.rows = runSelect(*ref.derived, outer).rows;
        return rs;
    }
    if (ref.kind == TableRef::Join) {
        // WHERE conditions on the left input alone may narrow it before inner and left joins.
        const bool keepsLeft = ref.joinType == TableRef::Inner || ref.joinType == TableRef::Left || ref.joinType == TableRef::Cross;
        Rowset l = source(*ref.left, outer, withRows, keepsLeft ? filters : nullptr);
        Rowset r = source(*ref.right, outer, false);
        rs.layout = l.layout;
        rs.layout.cols += r.layout.cols;
        if (!withRows)
            return rs;
        const int ln = l.layout.cols.size(), rn = r.layout.cols.size();
        // The right input by its key when the join condition fixes it from the left row.
        QVector<ExprP> on;
        conjuncts(ref.on, &on);
        const bool tryLookup = ref.right->kind == TableRef::Table && !on.isEmpty()
                               && (ref.joinType == TableRef::Inner || ref.joinType == TableRef::Left);
        bool fullLoaded = false;
        auto loadFull = [&]() {
            if (!fullLoaded) {
                r = source(*ref.right, outer, true);
                fullLoaded = true;
            }
        };
        if (!tryLookup)
            loadFull();
        QVector<bool> rightMatched(r.rows.size(), false);
        QVector<Val> combined(ln + rn);
        for (const QVector<Val> &lr : std::as_const(l.rows)) {
            bool matched = false;
            std::copy(lr.begin(), lr.end(), combined.begin());
            Rowset one;
            const QVector<QVector<Val>> *candidates = nullptr;
            if (tryLookup) {
                Scope ls{&l.layout, lr.constData(), outer, nullptr};
                if (keyLookup(*ref.right, on, &ls, &one, true))
                    candidates = &one.rows;
            }
            if (!candidates) {
                loadFull();
                if (rightMatched.size() != r.rows.size())
                    rightMatched.resize(r.rows.size());
                candidates = &r.rows;
            }
            const bool full = candidates == &r.rows;
            for (int k = 0; k < candidates->size(); ++k) {
                const QVector<Val> &rr = (*candidates)[k];
                std::copy(rr.begin(), rr.end(), combined.begin() + ln);
                bool ok = true;
                if (ref.on) {
                    Scope sc{&rs.layout, combined.constData(), outer, nullptr};
                    ok = truth(*ref.on, &sc) == 1;
                }
                if (ok) {
                    matched = true;
                    if (full)
                        rightMatched[k] = true;
                    rs.rows.append(combined);
                }
            }
            if (!matched && (ref.joinType == TableRef::Left || ref.joinType == TableRef::Full)) {
                QVector<Val> row = lr;
                for (const LayoutCol &c : r.layout.cols)
                    row.append(nullOf(c.type));
                rs.rows.append(row);
            }
        }
        if (ref.joinType == TableRef::Right || ref.joinType == TableRef::Full) {
            loadFull();
            rightMatched.resize(r.rows.size());
            for (int k = 0; k < r.rows.size(); ++k) {
                if (rightMatched[k])
                    continue;
                QVector<Val> row;
                for (const LayoutCol &c : l.layout.cols)
                    row.append(nullOf(c.type));
                row += std::as_const(r.rows)[k];
                rs.rows.append(row);
            }
        }
        return rs;
    }
    if (withRows && filters && keyLookup(ref, *filters, outer, &rs))
        return rs;
    Resolved r = resolve(ref.parts);
    QString q = ref.alias.isEmpty() ? ref.parts.last().toLower() : ref.alias;
    if (r.table) {
        for (const ColumnDef &c : r.table->cols)
            rs.layout.cols.append({q, c.name, c.type, c.nullable});
        if (withRows) {
            QVector<ExprP> own;
            if (filters)
                for (const ExprP &f : *filters)
                    if (mentionsColumns(*f) && resolvableIn(*f, rs.layout))
                        own.append(f);
            if (own.isEmpty()) {
                rs.rows = r.table->rows;
            } else {
                for (const QVector<Val> &row : std::as_const(r.table->rows)) {
                    Scope sc{&rs.layout, row.constData(), outer, nullptr};
                    bool ok = true;
                    for (const ExprP &f : own)
                        if (truth(*f, &sc) != 1) {
                            ok = false;
                            break;
                        }
                    if (ok)
                        rs.rows.append(row);
                }
            }
        }
        return rs;
    }
    if (r.view) {
        // Views that name each other in a circle end at SQL Server's nesting limit.
        if (m_nesting >= 32)
            raise(217, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."), SqlError::Batch);
        ++m_nesting;
        struct Undo
        {
            int &n;
            ~Undo() { --n; }
        } undo{m_nesting};
        QVector<Column> cols = selectColumns(*r.view->select, nullptr);
        for (const Column &c : cols)
            rs.layout.cols.append({q, c.name, c.type, true});
        if (withRows)
            rs.rows = runSelect(*r.view->select, nullptr).rows;
        return rs;
    }
    Rowset v = virtualTable(r.db, r.virtualName, q);
    if (!withRows)
        v.rows.clear();
    return v;
}

static void conjuncts(const ExprP &e, QVector<ExprP> *out)
{
    if (!e)
        return;
    if (e->kind == Expr::And) {
        conjuncts(e->args[0], out);
        conjuncts(e->args[1], out);
    } else {
        out->append(e);
    }
}

// True when every column of e names a column of layout (and e has no subquery).
static bool resolvableIn(const Expr &e, const Layout &layout)
{
    if (e.kind == Expr::Subquery || e.kind == Expr::Exists || e.kind == Expr::InSelect || e.kind == Expr::Aggregate)
        return false;
    if (e.kind == Expr::Column) {
        int found = 0;
        for (const LayoutCol &c : layout.cols)
            if ((e.qualifier.isEmpty() || c.qualifier == e.qualifier) && c.name.compare(e.name, Qt::CaseInsensitive) == 0)
                ++found;
        return found == 1;
    }
    for (const ExprP &a : e.args)
        if (a && !resolvableIn(*a, layout))
            return false;
    if (e.caseOperand && !resolvableIn(*e.caseOperand, layout))
        return false;
    if (e.elseExpr && !resolvableIn(*e.elseExpr, layout))
        return false;
    for (const auto &w : e.whens)
        if (!resolvableIn(*w.first, layout) || !resolvableIn(*w.second, layout))
            return false;
    return true;
}

static bool mentionsColumns(const Expr &e)
{
    if (e.kind == Expr::Column)
        return true;
    for (const ExprP &a : e.args)
        if (a && mentionsColumns(*a))
            return true;
    return false;
}

// True when e does not depend on the row (constants, variables, functions of them).
static bool rowIndependent(const Expr &e)
{
    switch (e.kind) {
    case Expr::Column:
    case Expr::Subquery:
    case Expr::Exists:
    case Expr::InSelect:
    case Expr::Aggregate: return false;
    case Expr::Func:
        if (e.name == QLatin1String("getdate") || e.name == QLatin1String("newid") || e.name == QLatin1String("rand"))
            return false;
        break;
    default: break;
    }
    for (const ExprP &a : e.args)
        if (a && !rowIndependent(*a))
            return false;
    if (e.caseOperand || e.elseExpr || !e.whens.isEmpty())
        return false;
    return true;
}

// A table read whose conditions fix every primary key column to a value:
// the row comes from the key index instead of a scan.
// True when e names no column of the table q (only other tables' qualified columns).
static bool independentOf(const Expr &e, const QString &q)
{
    switch (e.kind) {
    case Expr::Column: return !e.qualifier.isEmpty() && e.qualifier != q;
    case Expr::Subquery:
    case Expr::Exists:
    case Expr::InSelect:
    case Expr::Aggregate:
    case Expr::Case: return false;
    default: break;
    }
    for (const ExprP &a : e.args)
        if (a && !independentOf(*a, q))
            return false;
    return rowIndependent(e) || e.kind == Expr::Arith || e.kind == Expr::Cast || e.kind == Expr::Func;
}

bool SessionImpl::keyLookup(const TableRef &ref, const QVector<ExprP> &pending, const Scope *outer, Rowset *out, bool otherTables)
{
    if (ref.kind != TableRef::Table)
        return false;
    Resolved r = resolve(ref.parts);
    if (!r.table || r.table->pk.isEmpty())
        return false;
    const Table &t = *r.table;
    const QString q = ref.alias.isEmpty() ? ref.parts.last().toLower() : ref.alias;
    QVector<const Expr *> values(t.pk.size(), nullptr);
    for (const ExprP &c : pending) {
        if (c->kind != Expr::Cmp || c->cmp != 0)
            continue;
        for (int side = 0; side < 2; ++side) {
            const Expr &col = *c->args[side];
            const Expr &val = *c->args[1 - side];
            if (col.kind != Expr::Column || (!col.qualifier.isEmpty() && col.qualifier != q))
                continue;
            if (otherTables ? !independentOf(val, q) : !rowIndependent(val))
                continue;
            int k = t.column(col.name);
            int slot = t.pk.indexOf(k);
            if (k >= 0 && slot >= 0 && !values[slot])
                values[slot] = &val;
        }
    }
    for (const Expr *v : values)
        if (!v)
            return false;
    QVector<Val> key(t.cols.size());
    for (int slot = 0; slot < t.pk.size(); ++slot) {
        const ColumnDef &c = t.cols[t.pk[slot]];
        Val v = eval(*values[slot], outer);
        bool sameKind = (isString(c.type.type) && isString(v.t.type)) || (isIntegral(c.type.type) && isIntegral(v.t.type))
                        || c.type.type == v.t.type;
        if (!sameKind)
            return false;
        if (v.null) {
            key.clear();
            break;
        }
        key[t.pk[slot]] = convert(v, c.type);
    }
    for (const ColumnDef &c : t.cols)
        out->layout.cols.append({q, c.name, c.type, c.nullable});
    if (!key.isEmpty()) {
        auto it = t.pkIndex.find(t.keyOfRow(key));
        if (it != t.pkIndex.end())
            out->rows.append(t.rows[*it]);
    }
    return true;
}

Rowset SessionImpl::sourceList(const QVector<TableRefP> &from, const ExprP &where, const Scope *outer, bool withRows,
                               QVector<ExprP> *restWhere)
{
    QVector<ExprP> pending;
    conjuncts(where, &pending);
    Rowset acc;
    bool first = true;
    for (const TableRefP &ref : from) {
        Rowset next = source(*ref, outer, withRows, first ? &pending : nullptr);
        if (first) {
            acc = next;
            first = false;
        } else {
            Layout combined = acc.layout;
            combined.cols += next.layout.cols;
            QVector<QVector<Val>> rows;
            if (withRows) {
                // Conditions that can already be checked keep the product small.
                QVector<ExprP> now;
                for (int k = 0; k < pending.size();) {
                    if (mentionsColumns(*pending[k]) && resolvableIn(*pending[k], combined)) {
                        now.append(pending[k]);
                        pending.remove(k);
                    } else {
                        ++k;
                    }
                }
                QVector<Val> row(combined.cols.size());
                const int ln = acc.layout.cols.size();
                for (const QVector<Val> &a : std::as_const(acc.rows)) {
                    std::copy(a.begin(), a.end(), row.begin());
                    for (const QVector<Val> &b : std::as_const(next.rows)) {
                        std::copy(b.begin(), b.end(), row.begin() + ln);
                        bool ok = true;
                        Scope sc{&combined, row.constData(), outer, nullptr};
                        for (const ExprP &c : now)
                            if (truth(*c, &sc) != 1) {
                                ok = false;
                                break;
                            }
                        if (ok)
                            rows.append(row);
                    }
                }
            }
            acc.layout = combined;
            acc.rows = rows;
        }
    }
    if (restWhere)
        *restWhere = pending;
    return acc;
}

// ================================================================ SELECT

static bool isNullLiteral(const Expr &e) { return e.kind == Expr::Const && e.value.null; }

QVector<Column> SessionImpl::coreColumns(const SelectCore &core, const Layout &layout, const Scope *outer, QVector<bool> *nullOnly)
{
    QVector<Column> cols;
    Scope sc{&layout, nullptr, outer, nullptr};
    for (const SelectItem &it : core.items) {
        if (it.star) {
            bool any = false;
            for (const LayoutCol &c : layout.cols) {
                if (!it.starQualifier.isEmpty() && c.qualifier != it.starQualifier)
                    continue;
                cols.append({c.name, c.type, c.nullable});
                if (nullOnly)
                    nullOnly->append(false);
                any = true;
            }
            if (!any && !it.starQualifier.isEmpty())
                raise(107, QStringLiteral("The column prefix '%1' does not match with a table name or alias name used in the query.").arg(it.starQualifier), SqlError::Scope);
            if (!any && layout.cols.isEmpty())
                raise(263, QStringLiteral("Must specify table to select from."), SqlError::Batch);
            continue;
        }
        Column c;
        c.type = typeOf(*it.expr, &sc);
        if (!it.alias.isEmpty())
            c.name = it.alias;
        else if (it.expr->kind == Expr::Column)
            c.name = it.expr->name;
        cols.append(c);
        if (nullOnly)
            nullOnly->append(isNullLiteral(*it.expr));
    }
    return cols;
}

QVector<Column> SessionImpl::selectColumns(const Select &sel, const Scope *outer)
{
    QVector<Column> cols;
    QVector<bool> untyped;
    for (int k = 0; k < sel.cores.size(); ++k) {
        const SelectCore &core = sel.cores[k];
        Rowset src = sourceList(core.from, nullptr, outer, false, nullptr);
        QVector<bool> nulls;
        QVector<Column> cc = coreColumns(core, src.layout, outer, &nulls);
        if (k == 0) {
            cols = cc;
            untyped = nulls;
        } else {
            if (cc.size() != cols.size())
                raise(205, QStringLiteral("All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of expressions in their target lists."), SqlError::Batch);
            for (int c = 0; c < cols.size(); ++c) {
                // A bare NULL has no type of its own.
                if (nulls[c])
                    continue;
                cols[c].type = untyped[c] ? cc[c].type : higherType(cols[c].type, cc[c].type);
                untyped[c] = false;
            }
        }
    }
    return cols;
}

struct Group
{
    QVector<const QVector<Val> *> rows;
};

Output SessionImpl::runCore(const SelectCore &core, const Scope *outer, const QVector<OrderItem> *order,
                            QVector<QVector<Val>> *orderKeys, int limit)
{
    Output out;
    QVector<ExprP> rest;
    Rowset src;
    if (core.from.isEmpty()) {
        src.rows.append(QVector<Val>());
        conjuncts(core.where, &rest);
    } else {
        src = sourceList(core.from, core.where, outer, true, &rest);
    }
    out.cols = coreColumns(core, src.layout, outer);
    const Layout &layout = src.layout;

    // Filter.
    QVector<const QVector<Val> *> rows;
    rows.reserve(src.rows.size());
    for (const QVector<Val> &r : std::as_const(src.rows)) {
        Scope sc{&layout, r.constData(), outer, nullptr};
        bool ok = true;
        for (const ExprP &c : rest)
            if (truth(*c, &sc) != 1) {
                ok = false;
                break;
            }
        if (ok)
            rows.append(&r);
    }

    // Groups (or one group per row).
    QVector<Group> groups;
    if (core.aggregate) {
        QHash<QString, int> index;
        for (const QVector<Val> *r : rows) {
            QString key;
            Scope sc{&layout, r->constData(), outer, nullptr};
            for (const ExprP &g : core.groupBy) {
                key += keyOf(eval(*g, &sc));
                key += QChar(0x1f);
            }
            auto it = index.find(key);
            if (it == index.end()) {
                it = index.insert(key, groups.size());
                groups.append(Group());
            }
            groups[*it].rows.append(r);
        }
        if (groups.isEmpty() && core.groupBy.isEmpty())
            groups.append(Group());
    }

    QVector<Val> nullRow;
    for (const LayoutCol &c : layout.cols)
        nullRow.append(nullOf(c.type));

    QSet<QString> seen;
    qint64 top = -1;
    if (core.top) {
        Val t = eval(*core.top, outer);
        if (!t.null) {
            if (core.topPercent)
                top = qint64(std::ceil(toDouble(t) * (core.aggregate ? groups.size() : rows.size()) / 100.0));
            else
                top = convert(t, typeInt(SqlType::BigInt)).i;
            if (top < 0)
                raise(1060, QStringLiteral("The number of rows provided for a TOP or FETCH clauses row count parameter must be an integer."));
        }
    }
    const bool ordered = order && !order->isEmpty();

    auto project = [&](const Val *row, const QVector<const QVector<Val> *> *group) {
        Scope sc{&layout, row, outer, group};
        if (core.having && truth(*core.having, &sc) != 1)
            return;
        QVector<Val> outRow;
        outRow.reserve(out.cols.size());
        int col = 0;
        for (const SelectItem &it : core.items) {
            if (it.star) {
                for (int k = 0; k < layout.cols.size(); ++k) {
                    if (!it.starQualifier.isEmpty() && layout.cols[k].qualifier != it.starQualifier)
                        continue;
                    outRow.append(row[k]);
                    ++col;
                }
                continue;
            }
            Val v = eval(*it.expr, &sc);
            outRow.append(convert(v, out.cols[col].type));
            ++col;
        }
        if (core.distinct) {
            QString key;
            for (const Val &v : outRow) {
                key += keyOf(v);
                key += QChar(0x1f);
            }
            if (seen.contains(key))
                return;
            seen.insert(key);
        }
        if (ordered && orderKeys) {
            QVector<Val> keys;
            for (const OrderItem &o : *order) {
                const Expr &e = *o.expr;
                int idx = -1;
                if (e.kind == Expr::Const && isIntegral(e.value.t.type) && !e.value.null) {
                    idx = int(e.value.i) - 1;
                    if (idx < 0 || idx >= outRow.size())
                        raise(108, QStringLiteral("The ORDER BY position number %1 is out of range of the number of items in the select list.").arg(e.value.i), SqlError::Batch);
                } else if (e.kind == Expr::Column && e.qualifier.isEmpty()) {
                    // A bare name means the select list's column of that name first.
                    for (int k = 0; k < out.cols.size(); ++k)
                        if (out.cols[k].name.compare(e.name, Qt::CaseInsensitive) == 0) {
                            idx = k;
                            break;
                        }
                }
                keys.append(idx >= 0 ? outRow[idx] : eval(e, &sc));
            }
            orderKeys->append(keys);
        }
        out.rows.append(outRow);
    };

    if (core.aggregate) {
        for (const Group &g : groups) {
            if (!ordered && top >= 0 && out.rows.size() >= top)
                break;
            if (!ordered && limit >= 0 && out.rows.size() >= limit)
                break;
            project(g.rows.isEmpty() ? nullRow.constData() : g.rows.first()->constData(), &g.rows);
        }
    } else {
        for (const QVector<Val> *r : rows) {
            if (!ordered && top >= 0 && out.rows.size() >= top)
                break;
            if (!ordered && limit >= 0 && out.rows.size() >= limit)
                break;
            project(r->constData(), nullptr);
        }
    }
    // With ORDER BY, TOP is applied by the caller after sorting.
    return out;
}

static void sortRows(QVector<QVector<Val>> &rows, QVector<QVector<Val>> &keys, const QVector<OrderItem> &order)
{
    QVector<int> idx(rows.size());
    for (int k = 0; k < idx.size(); ++k)
        idx[k] = k;
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        for (int k = 0; k < order.size(); ++k) {
            const Val &x = keys[a][k], &y = keys[b][k];
            int c;
            if (x.null || y.null)
                c = x.null == y.null ? 0 : (x.null ? -1 : 1);
            else
                c = compare(x, y);
            if (c != 0)
                return order[k].desc ? c > 0 : c < 0;
        }
        return false;
    });
    QVector<QVector<Val>> sorted;
    sorted.reserve(rows.size());
    for (int k : idx)
        sorted.append(rows[k]);
    rows = sorted;
}

Output SessionImpl::runSelect(const Select &sel, const Scope *outer, int limit)
{
    if (sel.cores.size() == 1) {
        const SelectCore &core = sel.cores[0];
        QVector<QVector<Val>> keys;
        Output o = runCore(core, outer, &sel.orderBy, &keys, sel.orderBy.isEmpty() ? limit : -1);
        if (!sel.orderBy.isEmpty()) {
            sortRows(o.rows, keys, sel.orderBy);
            if (core.top) {
                Val t = eval(*core.top, outer);
                if (!t.null) {
                    qint64 n = core.topPercent ? qint64(std::ceil(toDouble(t) * o.rows.size() / 100.0))
                                               : convert(t, typeInt(SqlType::BigInt)).i;
                    if (o.rows.size() > n)
                        o.rows.resize(int(n));
                }
            }
        }
        return o;
    }
    Output out;
    out.cols = selectColumns(sel, outer);
    QSet<QString> seen;
    for (int k = 0; k < sel.cores.size(); ++k) {
        Output part = runCore(sel.cores[k], outer, nullptr, nullptr, -1);
        bool distinctStep = k > 0 && !sel.unionAll[k - 1];
        if (distinctStep) {
            // UNION without ALL removes duplicates of everything so far.
            QVector<QVector<Val>> merged;
            seen.clear();
            auto addUnique = [&](const QVector<Val> &r) {
                QString key;
                for (const Val &v : r) {
                    key += keyOf(v);
                    key += QChar(0x1f);
                }
                if (!seen.contains(key)) {
                    seen.insert(key);
                    merged.append(r);
                }
            };
            for (const QVector<Val> &r : std::as_const(out.rows))
                addUnique(r);
            for (QVector<Val> r : std::as_const(part.rows)) {
                for (int c = 0; c < r.size(); ++c)
                    r[c] = convert(r[c], out.cols[c].type);
                addUnique(r);
            }
            out.rows = merged;
        } else {
            for (QVector<Val> r : std::as_const(part.rows)) {
                for (int c = 0; c < r.size(); ++c)
                    r[c] = convert(r[c], out.cols[c].type);
                out.rows.append(r);
            }
        }
    }
    if (!sel.orderBy.isEmpty()) {
        Layout l;
        for (const Column &c : out.cols)
            l.cols.append({QString(), c.name, c.type, true});
        QVector<QVector<Val>> keys;
        for (const QVector<Val> &r : std::as_const(out.rows)) {
            Scope sc{&l, r.constData(), outer, nullptr};
            QVector<Val> k;
            for (const OrderItem &o : sel.orderBy) {
                if (o.expr->kind == Expr::Const && isIntegral(o.expr->value.t.type))
                    k.append(r.value(int(o.expr->value.i) - 1));
                else
                    k.append(eval(*o.expr, &sc));
            }
            keys.append(k);
        }
        sortRows(out.rows, keys, sel.orderBy);
    }
    if (limit >= 0 && out.rows.size() > limit)
        out.rows.resize(limit);
    return out;
}

void SessionImpl::execSelectStmt(const Stmt &s)
{
    const Select &sel = *s.select;
    if (sel.assigns) {
        // SELECT @a = x, @b = y FROM ...: the last row's values stay.
        const SelectCore &core = sel.cores[0];
        QVector<ExprP> rest;
        Rowset src;
        if (core.from.isEmpty())
            src.rows.append(QVector<Val>());
        else
            src = sourceList(core.from, core.where, nullptr, true, &rest);
        if (core.from.isEmpty())
            conjuncts(core.where, &rest);
        qint64 count = 0;
        auto assign = [&](const Scope *sc) {
            for (const SelectItem &it : core.items) {
                Variable &v = variable(it.assignVar);
                v.value = convert(eval(*it.expr, sc), v.type);
            }
            ++count;
        };
        if (core.aggregate) {
            QVector<const QVector<Val> *> rows;
            for (const QVector<Val> &r : std::as_const(src.rows)) {
                Scope sc{&src.layout, r.constData(), nullptr, nullptr};
                bool ok = true;
                for (const ExprP &c : rest)
                    ok = ok && truth(*c, &sc) == 1;
                if (ok)
                    rows.append(&r);
            }
            QVector<Val> nullRow;
            for (const LayoutCol &c : src.layout.cols)
                nullRow.append(nullOf(c.type));
            Scope sc{&src.layout, rows.isEmpty() ? nullRow.constData() : rows.first()->constData(), nullptr, &rows};
            assign(&sc);
        } else {
            for (const QVector<Val> &r : std::as_const(src.rows)) {
                Scope sc{&src.layout, r.constData(), nullptr, nullptr};
                bool ok = true;
                for (const ExprP &c : rest)
                    ok = ok && truth(*c, &sc) == 1;
                if (ok)
                    assign(&sc);
            }
        }
        frame().rowcount = count;
        emitDone(!m_nocount, count);
        return;
    }
    Output o = runSelect(sel, nullptr);
    frame().rowcount = o.rows.size();
    emitResult(o);
    emitDone(true, o.rows.size());
}

// ================================================================ DML

static bool exceedsLength(const Val &v, const TypeInfo &t)
{
    if (v.null || t.length < 0 || t.type == SqlType::Text || t.type == SqlType::NText || t.type == SqlType::Image)
        return false;
    if (isString(t.type)) {
        QString s = isString(v.t.type) ? v.s : toText(v);
        int n = s.size();
        if (n <= t.length)
            return false;
        // Blanks beyond the length are cut without complaint.
        for (int k = t.length; k < n; ++k)
            if (s[k] != QLatin1Char(' '))
                return true;
        return false;
    }
    if (isBinary(t.type) && isBinary(v.t.type))
        return v.b.size() > t.length;
    return false;
}

static QString keyText(const Table &t, const QVector<Val> &row)
{
    QStringList parts;
    for (int c : t.pk)
        parts << (row[c].null ? QStringLiteral("<NULL>") : toText(row[c]));
    return parts.join(QStringLiteral(", "));
}

[[noreturn]] static void duplicateKey(const Table &t, const QVector<Val> &row)
{
    raise(2627, QStringLiteral("Violation of PRIMARY KEY constraint '%1'. Cannot insert duplicate key in object 'dbo.%2'. The duplicate key value is (%3).")
                    .arg(t.pkName, t.name, keyText(t, row)), SqlError::Statement);
}

static Val storeValue(const Val &v, const ColumnDef &c, const QString &dbName, const QString &table, bool insert)
{
    if (v.null) {
        if (!c.nullable)
            raise(515, QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.dbo.%3'; column does not allow nulls. %4 fails.")
                           .arg(c.name, dbName, table, insert ? QStringLiteral("INSERT") : QStringLiteral("UPDATE")));
        return nullOf(c.type);
    }
    if (exceedsLength(v, c.type))
        raise(8152, QStringLiteral("String or binary data would be truncated."));
    return convert(v, c.type);
}

void SessionImpl::execInsert(const Stmt &s)
{
    QString dbName;
    Database *dbp = nullptr;
    Table *t = targetTable(*s.target, &dbName, &dbp);
    QVector<int> cols;
    if (s.columns.isEmpty()) {
        for (int k = 0; k < t->cols.size(); ++k)
            if (!t->cols[k].identity || m_identityInsert == t->key)
                cols.append(k);
    } else {
        for (const QString &n : s.columns) {
            int k = t->column(n);
            if (k < 0)
                raise(207, QStringLiteral("Invalid column name '%1'.").arg(n), SqlError::Scope);
            cols.append(k);
        }
    }
    bool identityInsert = m_identityInsert == t->key;
    for (int k : cols)
        if (t->cols[k].identity && !identityInsert)
            raise(544, QStringLiteral("Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT is set to OFF.").arg(t->name));
    if (identityInsert && s.columns.isEmpty())
        raise(8101, QStringLiteral("An explicit value for the identity column in table '%1' can only be specified when a column list is used and IDENTITY_INSERT is ON.").arg(t->name));

    QVector<QVector<Val>> input;
    if (s.select) {
        Output o = runSelect(*s.select, nullptr);
        if (o.cols.size() != cols.size())
            raise(o.cols.size() > cols.size() ? 121 : 120,
                  o.cols.size() > cols.size()
                      ? QStringLiteral("The select list for the INSERT statement contains more items than the insert list. The number of SELECT values must match the number of INSERT columns.")
                      : QStringLiteral("The select list for the INSERT statement contains fewer items than the insert list. The number of SELECT values must match the number of INSERT columns."),
                  SqlError::Batch);
        input = o.rows;
    } else if (s.defaultValues) {
        input.append(QVector<Val>());
        cols.clear();
    } else {
        for (const QVector<ExprP> &row : s.values) {
            if (row.size() != cols.size())
                raise(row.size() > cols.size() ? 110 : 109,
                      row.size() > cols.size()
                          ? QStringLiteral("There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.")
                          : QStringLiteral("There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."),
                      SqlError::Batch);
            QVector<Val> vals;
            for (int k = 0; k < row.size(); ++k) {
                if (!row[k]) {
                    const ColumnDef &c = t->cols[cols[k]];
                    vals.append(c.defaultExpr ? eval(*c.defaultExpr, nullptr) : nullOf(c.type));
                } else {
                    vals.append(eval(*row[k], nullptr));
                }
            }
            input.append(vals);
        }
    }

    // Build and check every row before anything is stored.
    QVector<QVector<Val>> newRows;
    QSet<QString> newKeys;
    int identityCol = -1;
    for (int k = 0; k < t->cols.size(); ++k)
        if (t->cols[k].identity)
            identityCol = k;
    qint64 ident = t->identityUsed ? t->identityLast : 0;
    bool identUsed = t->identityUsed;
    for (const QVector<Val> &in : input) {
        QVector<Val> row(t->cols.size());
        QVector<bool> given(t->cols.size(), false);
        for (int k = 0; k < cols.size(); ++k) {
            row[cols[k]] = storeValue(in[k], t->cols[cols[k]], dbName, t->name, true);
            given[cols[k]] = true;
        }
        for (int k = 0; k < t->cols.size(); ++k) {
            if (given[k])
                continue;
            const ColumnDef &c = t->cols[k];
            if (c.identity) {
                ident = identUsed ? ident + c.increment : c.seed;
                identUsed = true;
                row[k] = convert(intVal(ident, SqlType::BigInt), c.type);
            } else if (c.defaultExpr) {
                row[k] = storeValue(eval(*c.defaultExpr, nullptr), c, dbName, t->name, true);
            } else {
                row[k] = storeValue(nullOf(c.type), c, dbName, t->name, true);
            }
        }
        if (!t->pk.isEmpty()) {
            QString key = t->keyOfRow(row);
            if (t->pkIndex.contains(key) || newKeys.contains(key))
                duplicateKey(*t, row);
            newKeys.insert(key);
        }
        newRows.append(row);
    }
    t = m_engine->writable(*dbp, t->key);
    for (const QVector<Val> &row : newRows) {
        if (!t->pk.isEmpty())
            t->pkIndex.insert(t->keyOfRow(row), t->rows.size());
        t->rows.append(row);
    }
    if (identityCol >= 0 && !newRows.isEmpty()) {
        if (identityInsert) {
            // Explicit values move the counter forward, never back.
            qint64 highest = t->identityLast;
            bool any = t->identityUsed;
            for (const QVector<Val> &row : newRows) {
                qint64 v = convert(row[identityCol], typeInt(SqlType::BigInt)).i;
                if (!any || v > highest)
                    highest = v;
                any = true;
            }
            t->identityLast = highest;
        } else {
            t->identityLast = ident;
        }
        t->identityUsed = true;
        Val idv = decVal(convert(newRows.last()[identityCol], typeInt(SqlType::BigInt)).i, 38, 0);
        m_lastIdentity = idv;
        frame().scopeIdentity = idv;
    }
    frame().rowcount = newRows.size();
    emitDone(!m_nocount, newRows.size());
}

static ExprP andOf(const ExprP &a, const ExprP &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    auto e = std::make_shared<Expr>();
    e->kind = Expr::And;
    e->args = {a, b};
    return e;
}

SessionImpl::DmlTarget SessionImpl::dmlTarget(const Stmt &s)
{
    DmlTarget d;
    d.condition = s.where;
    const TableRef *ref = s.target.get();
    if (!s.from.isEmpty()) {
        // UPDATE x ... FROM ...: x names a FROM item by alias or table name.
        const QString name = s.target->parts.last().toLower();
        auto names = [&](const TableRef &r) {
            return r.kind == TableRef::Table
                   && (r.alias == name || (r.alias.isEmpty() && r.parts.last().toLower() == name && s.target->parts.size() >= 1));
        };
        const TableRef *found = nullptr;
        for (const TableRefP &item : s.from) {
            if (!found && names(*item)) {
                found = item.get();
                continue;
            }
            if (!found && item->kind == TableRef::Join) {
                // The target first in a chain of inner joins: the others join through their conditions.
                QVector<const TableRef *> chain;
                const TableRef *left = item.get();
                while (left->kind == TableRef::Join) {
                    chain.prepend(left);
                    left = left->left.get();
                }
                if (names(*left)) {
                    found = left;
                    for (const TableRef *j : chain) {
                        if (j->joinType != TableRef::Inner && j->joinType != TableRef::Cross)
                            raise(102, QStringLiteral("Incorrect syntax near 'JOIN'."), SqlError::Batch);
                        d.rest.append(j->right);
                        d.condition = andOf(d.condition, j->on);
                    }
                    continue;
                }
            }
            d.rest.append(item);
        }
        if (found) {
            ref = found;
        } else {
            // Named somewhere this engine does not update through (an outer join's inner side).
            std::function<bool(const TableRef &)> anywhere = [&](const TableRef &r) {
                return r.kind == TableRef::Join ? (anywhere(*r.left) || anywhere(*r.right)) : names(r);
            };
            for (const TableRefP &item : s.from)
                if (anywhere(*item))
                    raise(102, QStringLiteral("Incorrect syntax near 'JOIN'."), SqlError::Batch);
        }
    }
    QString dbName;
    d.table = targetTable(*ref, &dbName, &d.db);
    d.qualifier = ref->alias.isEmpty() ? ref->parts.last().toLower() : ref->alias;
    for (const ColumnDef &c : d.table->cols)
        d.layout.cols.append({d.qualifier, c.name, c.type, c.nullable});
    return d;
}

bool SessionImpl::dmlMatch(const DmlTarget &d, const Val *row, const std::function<void(const Scope *)> &use)
{
    Scope ts{&d.layout, row, nullptr, nullptr};
    if (d.rest.isEmpty()) {
        if (d.condition && truth(*d.condition, &ts) != 1)
            return false;
        use(&ts);
        return true;
    }
    QVector<ExprP> pending;
    Rowset rs = sourceList(d.rest, d.condition, &ts, true, &pending);
    for (const QVector<Val> &r : std::as_const(rs.rows)) {
        Scope inner{&rs.layout, r.constData(), &ts, nullptr};
        bool ok = true;
        for (const ExprP &c : pending)
            if (truth(*c, &inner) != 1) {
                ok = false;
                break;
            }
        if (ok) {
            use(&inner);
            return true;
        }
    }
    return false;
}

void SessionImpl::execUpdate(const Stmt &s)
{
    DmlTarget d = dmlTarget(s);
    Table *t = d.table;
    Database *dbp = d.db;
    const QString dbName = dbp->name;
    struct Target
    {
        int col;
        QString var;
    };
    QVector<Target> targets;
    for (const auto &p : s.sets) {
        if (p.first.startsWith(QLatin1Char('@'))) {
            targets.append({-1, p.first});
            continue;
        }
        int k = t->column(p.first);
        if (k < 0)
            raise(207, QStringLiteral("Invalid column name '%1'.").arg(p.first), SqlError::Scope);
        if (t->cols[k].identity)
            raise(8102, QStringLiteral("Cannot update identity column '%1'.").arg(t->cols[k].name));
        targets.append({k, QString()});
    }
    QVector<int> changed;
    QVector<QVector<Val>> newRows;
    for (int r = 0; r < t->rows.size(); ++r) {
        const QVector<Val> &old = std::as_const(t->rows)[r];
        dmlMatch(d, old.constData(), [&](const Scope *sc) {
            QVector<Val> row = old;
            for (int k = 0; k < targets.size(); ++k) {
                Val v = eval(*s.sets[k].second, sc);
                if (targets[k].col < 0) {
                    Variable &var = variable(targets[k].var);
                    var.value = convert(v, var.type);
                } else {
                    row[targets[k].col] = storeValue(v, t->cols[targets[k].col], dbName, t->name, false);
                }
            }
            changed.append(r);
            newRows.append(row);
        });
    }
    if (!t->pk.isEmpty() && !changed.isEmpty()) {
        QHash<QString, int> keys = t->pkIndex;
        for (int r : changed)
            keys.remove(t->keyOfRow(std::as_const(t->rows)[r]));
        for (const QVector<Val> &row : newRows) {
            QString key = t->keyOfRow(row);
            if (keys.contains(key))
                duplicateKey(*t, row);
            keys.insert(key, 0);
        }
    }
    if (!changed.isEmpty()) {
        t = m_engine->writable(*dbp, t->key);
        for (int k = 0; k < changed.size(); ++k)
            t->rows[changed[k]] = newRows[k];
        t->rebuildIndex();
    }
    frame().rowcount = changed.size();
    emitDone(!m_nocount, changed.size());
}

void SessionImpl::execDelete(const Stmt &s)
{
    DmlTarget d = dmlTarget(s);
    Table *t = d.table;
    Database *dbp = d.db;
    QVector<bool> drop(t->rows.size(), false);
    int n = 0;
    for (int r = 0; r < t->rows.size(); ++r) {
        if (dmlMatch(d, std::as_const(t->rows)[r].constData(), [](const Scope *) {})) {
            drop[r] = true;
            ++n;
        }
    }
    if (n > 0) {
        t = m_engine->writable(*dbp, t->key);
        QVector<QVector<Val>> kept;
        for (int r = 0; r < t->rows.size(); ++r)
            if (!drop[r])
                kept.append(std::as_const(t->rows)[r]);
        t->rows = kept;
        t->rebuildIndex();
    }
    frame().rowcount = n;
    emitDone(!m_nocount, n);
}

// ================================================================ DDL

static bool objectExists(const Database &d, const QString &key)
{
    return d.tables.contains(key) || d.views.contains(key) || d.procs.contains(key);
}

void SessionImpl::execCreateTable(const Stmt &s)
{
    Resolved r = resolve(s.target->parts, false);
    Database *d = r.db ? r.db : &currentDb();
    QString name = s.target->parts.last();
    QString key = tableKey(name);
    if (objectExists(*d, key) || d->views.contains(name.toLower()))
        raise(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(name));
    auto t = std::make_shared<Table>();
    t->name = name;
    t->key = key;
    t->id = d->nextId++;
    t->created = QDateTime::currentDateTime();
    t->txGen = m_engine->txGen;
    for (const ColumnSpec &cs : s.colSpecs) {
        if (t->column(cs.name) >= 0)
            raise(2705, QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(cs.name, name));
        ColumnDef c;
        c.name = cs.name;
        bool typeNotNull = false;
        c.type = resolveType(cs.type, &typeNotNull);
        if (!QStringList{"int", "integer", "smallint", "tinyint", "bigint", "bit", "decimal", "numeric", "dec", "float",
                         "double", "real", "money", "smallmoney", "datetime", "smalldatetime", "date", "datetime2",
                         "char", "character", "varchar", "nchar", "nvarchar", "sysname", "text", "ntext", "varbinary",
                         "binary", "image", "uniqueidentifier"}
                 .contains(cs.type.name))
            c.userType = cs.type.name;
        c.nullable = cs.nullable == -1 ? !(typeNotNull || cs.primaryKey || cs.identity) : cs.nullable == 1;
        c.identity = cs.identity;
        c.seed = cs.seed;
        c.increment = cs.increment;
        if (!cs.defaultText.isEmpty()) {
            c.defaultText = cs.defaultText;
            c.defaultExpr = parseExpression(cs.defaultText);
        }
        t->cols.append(c);
    }
    if (!s.pkCols.isEmpty()) {
        t->pkName = s.pkName.isEmpty() ? QStringLiteral("PK__%1").arg(name) : s.pkName;
        for (const QString &pc : s.pkCols) {
            int k = t->column(pc);
            if (k < 0)
                raise(1911, QStringLiteral("Column name '%1' does not exist in the target table or view.").arg(pc));
            if (t->cols[k].nullable && s.colSpecs[k].nullable == 1)
                raise(8111, QStringLiteral("Cannot define PRIMARY KEY constraint on nullable column in table '%1'.").arg(name));
            t->cols[k].nullable = false;
            t->pk.append(k);
        }
    }
    d->tables.insert(key, t);
    m_engine->touchSchema();
    m_engine->changed();
}

void SessionImpl::execCreateView(const Stmt &s)
{
    Resolved r = resolve(s.target->parts, false);
    Database *d = r.db ? r.db : &currentDb();
    QString name = s.target->parts.last();
    QString key = name.toLower();
    if (objectExists(*d, key))
        raise(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(name));
    // The view's select must compile against the present objects.
    selectColumns(*s.select, nullptr);
    auto v = std::make_shared<View>();
    v->name = name;
    v->id = d->nextId++;
    v->text = s.viewText;
    v->select = s.select;
    v->encrypted = s.encrypted;
    v->created = QDateTime::currentDateTime();
    d->views.insert(key, v);
    m_engine->touchSchema();
    m_engine->changed();
}

void SessionImpl::execCreateType(const Stmt &s)
{
    Database &d = currentDb();
    QString name = s.target->parts.last();
    QString key = name.toLower();
    if (d.types.contains(key))
        raise(219, QStringLiteral("The type '%1' already exists, or you do not have permission to create it.").arg(name));
    UserType u;
    u.name = name;
    u.type = resolveType(s.baseType);
    u.notNull = s.notNull;
    u.id = 257 + d.types.size();
    d.types.insert(key, u);
    m_engine->touchSchema();
    m_engine->changed();
}

void SessionImpl::execDrop(const Stmt &s)
{
    for (const QStringList &parts : s.dropNames) {
        Resolved r = resolve(parts, false);
        Database *d = r.db ? r.db : &currentDb();
        QString name = parts.last();
        QString key = name.toLower();
        if (s.objectType == QLatin1String("view")) {
            if (!d->views.contains(key)) {
                if (s.ifExists)
                    continue;
                raise(3701, QStringLiteral("Cannot drop the view '%1', because it does not exist or you do not have permission.").arg(name));
            }
            d->views.remove(key);
        } else if (s.objectType == QLatin1String("table")) {
            key = tableKey(name);
            if (!d->tables.contains(key)) {
                if (s.ifExists)
                    continue;
                raise(3701, QStringLiteral("Cannot drop the table '%1', because it does not exist or you do not have permission.").arg(name));
            }
            d->tables.remove(key);
        } else {
            if (!d->types.contains(key)) {
                if (s.ifExists)
                    continue;
                raise(218, QStringLiteral("Could not find the type '%1' because it does not exist or you do not have permission.").arg(name));
            }
            d->types.remove(key);
        }
        m_engine->touchSchema();
        m_engine->changed();
    }
}

void SessionImpl::execAlterDefault(const Stmt &s)
{
    Database *dbp = nullptr;
    Table *t = targetTable(*s.target, nullptr, &dbp);
    int k = t->column(s.option);
    if (k < 0)
        raise(1752, QStringLiteral("Column '%1' in table '%2' is invalid for creating a default constraint.").arg(s.option, t->name));
    if (t->cols[k].defaultExpr)
        raise(1781, QStringLiteral("Column already has a DEFAULT bound to it."));
    t = m_engine->writable(*dbp, t->key);
    t->cols[k].defaultText = s.viewText;
    t->cols[k].defaultExpr = parseExpression(s.viewText);
    m_engine->touchSchema();
}

// ================================================================ procedures

static bool a0Default(const QVector<bool> &isDefault) { return !isDefault.isEmpty() && isDefault[0]; }

int SessionImpl::invokeProcedure(const QString &written, QVector<Param> &args, bool rpc, const QVector<bool> &isDefault)
{
    QString key = procKey(written);
    Database &d = currentDb();
    if (key == QLatin1String("sp_addtype")) {
        if (args.size() < 2)
            raise(201, QStringLiteral("Procedure or function 'sp_addtype' expects parameter '@phystype', which was not supplied."));
        QString tname = args[0].value.data.toString();
        QString phys = args[1].value.data.toString();
        QString nulltype = args.size() > 2 ? args[2].value.data.toString() : QString();
        if (d.types.contains(tname.toLower()))
            raise(15180, QStringLiteral("Cannot create. The type '%1' already exists.").arg(tname), SqlError::Statement, 1);
        auto b = parseBatch(QStringLiteral("declare @x %1").arg(phys), {});
        UserType u;
        u.name = tname;
        u.type = resolveType(b->stmts[0]->decls[0].type);
        u.notNull = nulltype.simplified().compare(QLatin1String("NOT NULL"), Qt::CaseInsensitive) == 0;
        u.id = 257 + d.types.size();
        d.types.insert(tname.toLower(), u);
        m_engine->touchSchema();
        m_engine->changed();
        return 0;
    }
    if (key == QLatin1String("sp_executesql")) {
        // sp_executesql @stmt [, @params, values...]: a nested parameterised batch.
        if (args.isEmpty() || (a0Default(isDefault)))
            raise(201, QStringLiteral("Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied."));
        const QString sql = args[0].value.data.toString();
        QVector<Param> params;
        if (args.size() > 1) {
            QString decl = args[1].value.data.toString();
            static const QRegularExpression out(QStringLiteral("\\s+(OUTPUT|OUT)\\b"), QRegularExpression::CaseInsensitiveOption);
            QVector<bool> outputs;
            for (const QString &part : decl.split(QLatin1Char(','), Qt::SkipEmptyParts))
                outputs << out.match(part).hasMatch();
            decl.replace(out, QString());
            std::shared_ptr<Batch> b;
            if (!decl.trimmed().isEmpty()) {
                b = parseBatch(QStringLiteral("declare ") + decl, {});
                const QVector<VarDecl> &decls = b->stmts.first()->decls;
                int position = 2;
                for (int k = 0; k < decls.size(); ++k) {
                    Param p;
                    p.name = decls[k].name;
                    p.output = k < outputs.size() && outputs[k];
                    TypeInfo t = resolveType(decls[k].type);
                    p.value = toPublic(nullOf(t));
                    int source = -1;
                    for (int a = 2; a < args.size(); ++a)
                        if (args[a].name.compare(p.name, Qt::CaseInsensitive) == 0)
                            source = a;
                    if (source < 0 && position < args.size() && args[position].name.isEmpty())
                        source = position++;
                    if (source >= 0)
                        p.value = toPublic(convert(fromPublic(args[source].value), t));
                    p.value.type = t;
                    params << p;
                }
            }
        }
        QVector<Item> items = execute(sql, params);
        for (Item &i : items) {
            if (i.kind == Item::ReturnValue) {
                for (int a = 2; a < args.size(); ++a)
                    if (args[a].output && (args[a].name.compare(i.output.name, Qt::CaseInsensitive) == 0))
                        args[a].value = i.output.value;
                continue;
            }
            if (i.kind == Item::Done)
                i.inProc = true;
            m_out->append(i);
        }
        return 0;
    }
    auto it = d.procs.find(key);
    if (it == d.procs.end())
        raise(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(written), SqlError::Statement, 62);
    const ProcedureDef def = *it;
    QString shortName = def.name.section(QLatin1Char('.'), -1);
    try {
        return runProcedure(def, shortName, args, rpc, isDefault);
    } catch (SqlError &e) {
        if (e.procName.isEmpty() && (e.number == 201 || e.number == 8144 || e.number == 8145))
            e.procName = shortName;
        throw;
    }
}

int SessionImpl::runProcedure(const ProcedureDef &def, const QString &shortName, QVector<Param> &args, bool rpc,
                              const QVector<bool> &isDefault)
{
    QVector<Param> bound(def.params.size());
    QVector<bool> set(def.params.size(), false);
    int position = 0;
    QVector<int> source(def.params.size(), -1);
    for (int a = 0; a < args.size(); ++a) {
        int k = -1;
        if (!args[a].name.isEmpty()) {
            for (int j = 0; j < def.params.size(); ++j)
                if (def.params[j].name.compare(args[a].name, Qt::CaseInsensitive) == 0)
                    k = j;
            if (k < 0)
                raise(8145, QStringLiteral("%1 is not a parameter for procedure %2.").arg(args[a].name, shortName));
        } else {
            k = position++;
            if (k >= def.params.size())
                raise(8144, QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(shortName));
        }
        const ProcedureParamDecl &decl = def.params[k];
        bound[k].name = decl.name;
        bound[k].output = decl.output && args[a].output;
        if (a < isDefault.size() && isDefault[a])
            continue;
        Val v = fromPublic(args[a].value);
        bound[k].value = toPublic(convert(v, decl.type));
        bound[k].value.type = decl.type;
        set[k] = true;
        source[k] = a;
    }
    for (int k = 0; k < def.params.size(); ++k) {
        if (set[k])
            continue;
        const ProcedureParamDecl &decl = def.params[k];
        bound[k].name = decl.name;
        if (!decl.hasDefault)
            raise(201, QStringLiteral("Procedure or function '%1' expects parameter '%2', which was not supplied.").arg(shortName, decl.name));
        bound[k].value = decl.defaultValue;
        bound[k].value.type = decl.type;
    }
    int status = 0;
    QVector<Item> out;
    ProcedureCall call{*this, bound, out};
    status = def.body ? def.body(call) : 0;
    for (Item &it2 : out)
        if (it2.kind == Item::Done)
            it2.inProc = true;
    *m_out += out;
    // Hand output values back to the caller's argument slots.
    for (int k = 0; k < def.params.size(); ++k) {
        if (source[k] >= 0 && def.params[k].output && args[source[k]].output) {
            if (rpc)
                args[source[k]].name = def.params[k].name;
            args[source[k]].value = bound[k].value;
            args[source[k]].value.type = def.params[k].type;
        }
    }
    return status;
}

void SessionImpl::execExec(const Stmt &s)
{
    QVector<Param> args;
    QVector<bool> isDefault;
    for (const ExecArg &a : s.args) {
        Param p;
        p.name = a.name;
        p.output = a.output;
        isDefault.append(!a.expr);
        if (a.expr)
            p.value = toPublic(eval(*a.expr, nullptr));
        args.append(p);
    }
    int status = invokeProcedure(s.procName, args, false, isDefault);
    for (int k = 0; k < s.args.size(); ++k) {
        if (!s.args[k].output)
            continue;
        Variable &v = variable(s.args[k].outVar);
        v.value = convert(fromPublic(args[k].value), v.type);
    }
    if (!s.retVar.isEmpty()) {
        Variable &v = variable(s.retVar);
        v.value = convert(intVal(status), v.type);
    }
    Item rs;
    rs.kind = Item::ReturnStatus;
    rs.returnStatus = status;
    m_out->append(rs);
}

QVector<Item> SessionImpl::callProcedure(const QString &name, const QVector<Param> &params)
{
    if (!m_engine)
        return shutDown();
    QVector<Item> out;
    if (m_frames.size() >= 32) {
        out.append(messageItem(217, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."), 16, 1, 1));
        Item d;
        d.kind = Item::Done;
        d.error = true;
        d.inProc = true;
        out.append(d);
        return out;
    }
    if (m_frames.isEmpty() && m_engine->txOwner && m_engine->txOwner != this) {
        Item b;
        b.kind = Item::Blocked;
        out.append(b);
        return out;
    }
    static quint64 procFrameIds = quint64(1) << 62;
    Frame f;
    f.id = ++procFrameIds;
    f.nested = !m_frames.isEmpty();
    QVector<Item> *saved = m_out;
    m_out = &out;
    m_frames.append(&f);
    QVector<Param> args = params;
    int status = 0;
    bool failed = false;
    try {
        status = invokeProcedure(name, args, true);
    } catch (const SqlError &e) {
        emitError(e, 1);
        emitDone(false, 0, true);
        failed = true;
    }
    m_frames.removeLast();
    m_out = saved;
    if (!failed) {
        for (const Param &p : args) {
            if (!p.output)
                continue;
            Item r;
            r.kind = Item::ReturnValue;
            r.output = p;
            out.append(r);
        }
        Item rs;
        rs.kind = Item::ReturnStatus;
        rs.returnStatus = status;
        out.append(rs);
    }
    m_abortPending = false;
    if (m_frames.isEmpty())
        m_engine->persistIfIdle();
    return out;
}

// ================================================================ compile-time checks

bool SessionImpl::objectsExist(const TableRef &ref)
{
    switch (ref.kind) {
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
    if (e->kind == Expr::Column) {
        int d, i;
        bindColumn(*e, sc, &d, &i);
        return;
    }
    if (e->sub)
        checkSelect(*e->sub, sc);
    // The date part of DATEADD and friends is a keyword, not a column.
    const bool datePart = e->kind == Expr::Func
                          && (e->name == QLatin1String("dateadd") || e->name == QLatin1String("datediff")
                              || e->name == QLatin1String("datepart"));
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
    if (a->kind == Expr::Cast && (a->castType.name != b->castType.name || a->castType.a != b->castType.a || a->castType.b != b->castType.b))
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
    if (!e || e->kind == Expr::Aggregate || e->kind == Expr::Const || e->kind == Expr::Var || e->kind == Expr::Global)
        return;
    for (const ExprP &g : core.groupBy)
        if (sameExpr(e, g))
            return;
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
        if (q.isEmpty())
            return; // an outer reference
        raise(8120, QStringLiteral("Column '%1.%2' is invalid in the %3 because it is not contained in either an aggregate function or the GROUP BY clause.")
                        .arg(q, e->name, QLatin1String(where)), SqlError::Batch);
    }
    const bool datePart = e->kind == Expr::Func
                          && (e->name == QLatin1String("dateadd") || e->name == QLatin1String("datediff")
                              || e->name == QLatin1String("datepart"));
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
                if (it.star && !src.layout.cols.isEmpty()) {
                    const LayoutCol &c = src.layout.cols.first();
                    raise(8120, QStringLiteral("Column '%1.%2' is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause.")
                                    .arg(c.qualifier, c.name), SqlError::Batch);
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

// ================================================================ expressions

const LayoutCol *SessionImpl::bindColumn(const Expr &e, const Scope *sc, int *depthOut, int *indexOut)
{
    if (e.bindGen == m_engine->schemaGen) {
        const Scope *s = sc;
        for (int d = 0; d < e.bindDepth && s; ++d)
            s = s->outer;
        if (s && s->layout && e.bindIndex < s->layout->cols.size()) {
            const LayoutCol &c = s->layout->cols[e.bindIndex];
            if (c.name.constData() == e.boundName.constData() || c.name.compare(e.name, Qt::CaseInsensitive) == 0) {
                e.boundName = c.name;
                *depthOut = e.bindDepth;
                *indexOut = e.bindIndex;
                return &c;
            }
        }
    }
    int depth = 0;
    bool qualifierSeen = false;
    for (const Scope *s = sc; s; s = s->outer, ++depth) {
        if (!s->layout)
            continue;
        int found = -1;
        const QVector<LayoutCol> &cols = s->layout->cols;
        for (int k = 0; k < cols.size(); ++k) {
            if (!e.qualifier.isEmpty()) {
                if (cols[k].qualifier != e.qualifier)
                    continue;
                qualifierSeen = true;
            }
            if (cols[k].name.compare(e.name, Qt::CaseInsensitive) == 0) {
                if (found >= 0)
                    raise(209, QStringLiteral("Ambiguous column name '%1'.").arg(e.name), SqlError::Scope);
                found = k;
            }
        }
        if (found >= 0) {
            e.boundName = cols[found].name;
            e.bindGen = m_engine->schemaGen;
            e.bindDepth = depth;
            e.bindIndex = found;
            *depthOut = depth;
            *indexOut = found;
            return &cols[found];
        }
    }
    if (!e.qualifier.isEmpty() && !qualifierSeen)
        raise(4104, QStringLiteral("The multi-part identifier \"%1.%2\" could not be bound.").arg(e.qualifier, e.name), SqlError::Scope);
    raise(207, QStringLiteral("Invalid column name '%1'.").arg(e.name), SqlError::Scope);
}

Val SessionImpl::globalVar(const QString &name)
{
    if (name == QLatin1String("@@trancount"))
        return intVal(m_trancount);
    if (name == QLatin1String("@@identity"))
        return m_lastIdentity.null ? nullOf(typeDecimal(38, 0)) : m_lastIdentity;
    if (name == QLatin1String("@@rowcount"))
        return intVal(frame().rowcount);
    if (name == QLatin1String("@@error"))
        return intVal(frame().error);
    if (name == QLatin1String("@@version"))
        return strVal(QStringLiteral("Microsoft SQL Server 2008 R2 (SP2) - 10.50.4000.0 (X64) (WF-MAG sandbox)"), true);
    if (name == QLatin1String("@@spid"))
        return intVal(51 + m_engine->sessions.indexOf(this), SqlType::SmallInt);
    if (name == QLatin1String("@@servername"))
        return strVal(QStringLiteral("SANDBOX"), true);
    if (name == QLatin1String("@@fetch_status"))
        return intVal(-1);
    if (name == QLatin1String("@@datefirst"))
        return intVal(7, SqlType::TinyInt);
    raise(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(name), SqlError::Batch);
}

Val SessionImpl::objectId(const QString &nameIn)
{
    QStringList parts;
    QString cur;
    bool inBracket = false;
    for (QChar c : nameIn) {
        if (c == QLatin1Char('[') && !inBracket)
            inBracket = true;
        else if (c == QLatin1Char(']') && inBracket)
            inBracket = false;
        else if (c == QLatin1Char('.') && !inBracket) {
            parts << cur.trimmed();
            cur.clear();
        } else
            cur += c;
    }
    parts << cur.trimmed();
    if (parts.size() > 4 || parts.last().isEmpty())
        return nullOf(typeInt());
    Resolved r = resolve(parts, false);
    if (r.table)
        return intVal(r.table->id);
    if (r.view)
        return intVal(r.view->id);
    if (r.db) {
        int pid = 500;
        for (const ProcedureDef &p : r.db->procs) {
            if (procKey(p.name) == parts.last().toLower())
                return intVal(pid);
            ++pid;
        }
    }
    return nullOf(typeInt());
}

TypeInfo SessionImpl::typeOf(const Expr &e, const Scope *sc)
{
    switch (e.kind) {
    case Expr::Const: return e.value.t;
    case Expr::Var: return variable(e.name).type;
    case Expr::Global:
        if (e.name == QLatin1String("@@identity"))
            return typeDecimal(38, 0);
        if (e.name == QLatin1String("@@version") || e.name == QLatin1String("@@servername"))
            return typeVarChar(300, true);
        return globalVar(e.name).t;
    case Expr::Column: {
        int d, i;
        return bindColumn(e, sc, &d, &i)->type;
    }
    case Expr::Neg: {
        TypeInfo t = typeOf(*e.args[0], sc);
        if (t.type == SqlType::TinyInt || t.type == SqlType::Bit)
            t = typeInt();
        return t;
    }
    case Expr::BitNot:
    case Expr::BitOp: return typeInt();
    case Expr::Arith: return arithType(e.op, typeOf(*e.args[0], sc), typeOf(*e.args[1], sc));
    case Expr::Case: {
        TypeInfo t;
        bool first = true;
        for (const auto &w : e.whens) {
            if (isNullLiteral(*w.second))
                continue;
            TypeInfo x = typeOf(*w.second, sc);
            t = first ? x : higherType(t, x);
            first = false;
        }
        if (e.elseExpr && !isNullLiteral(*e.elseExpr))
            t = first ? typeOf(*e.elseExpr, sc) : higherType(t, typeOf(*e.elseExpr, sc));
        return t;
    }
    case Expr::Cast: return resolveType(e.castType);
    case Expr::Func: return funcType(e, sc);
    case Expr::Aggregate: {
        if (e.name.startsWith(QLatin1String("count")))
            return typeInt(e.name == QLatin1String("count_big") ? SqlType::BigInt : SqlType::Int);
        TypeInfo t = typeOf(*e.args[0], sc);
        if (e.name == QLatin1String("sum") || e.name == QLatin1String("avg")) {
            if (isIntegral(t.type))
                return typeInt(t.type == SqlType::BigInt ? SqlType::BigInt : SqlType::Int);
            if (t.type == SqlType::Decimal)
                return typeDecimal(38, e.name == QLatin1String("avg") ? std::max(t.scale, 6) : t.scale);
            if (isString(t.type))
                raise(8117, QStringLiteral("Operand data type %1 is invalid for %2 operator.").arg(typeName(t), e.name), SqlError::Batch);
        }
        return t;
    }
    case Expr::Subquery: {
        QVector<Column> cols = selectColumns(*e.sub, sc);
        if (cols.size() != 1)
            raise(116, QStringLiteral("Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."), SqlError::Batch);
        return cols[0].type;
    }
    default: return typeInt(SqlType::Bit);
    }
}

static int cmpResult(int c, int op)
{
    switch (op) {
    case 0: return c == 0;
    case 1: return c != 0;
    case 2: return c < 0;
    case 3: return c <= 0;
    case 4: return c > 0;
    default: return c >= 0;
    }
}

static bool likeMatch(const QString &s, int si, const QString &p, int pi, QChar esc)
{
    while (pi < p.size()) {
        QChar pc = p[pi];
        if (!esc.isNull() && pc == esc && pi + 1 < p.size()) {
            if (si >= s.size() || collateCompare(QString(s[si]), QString(p[pi + 1])) != 0)
                return false;
            ++si;
            pi += 2;
            continue;
        }
        if (pc == QLatin1Char('%')) {
            while (pi < p.size() && p[pi] == QLatin1Char('%'))
                ++pi;
            if (pi == p.size())
                return true;
            for (int k = si; k <= s.size(); ++k)
                if (likeMatch(s, k, p, pi, esc))
                    return true;
            return false;
        }
        if (si >= s.size())
            return false;
        if (pc == QLatin1Char('_')) {
            ++si;
            ++pi;
            continue;
        }
        if (pc == QLatin1Char('[')) {
            int close = p.indexOf(QLatin1Char(']'), pi + 1);
            if (close > pi) {
                QString set = p.mid(pi + 1, close - pi - 1);
                bool negate = set.startsWith(QLatin1Char('^'));
                if (negate)
                    set = set.mid(1);
                bool hit = false;
                QString ch = QString(s[si]);
                for (int k = 0; k < set.size(); ++k) {
                    if (k + 2 < set.size() && set[k + 1] == QLatin1Char('-')) {
                        if (collateCompare(ch, QString(set[k])) >= 0 && collateCompare(ch, QString(set[k + 2])) <= 0)
                            hit = true;
                        k += 2;
                    } else if (collateCompare(ch, QString(set[k])) == 0) {
                        hit = true;
                    }
                }
                if (hit == negate)
                    return false;
                ++si;
                pi = close + 1;
                continue;
            }
        }
        if (collateCompare(QString(s[si]), QString(pc)) != 0 && !(s[si] == QLatin1Char(' ') && pc == QLatin1Char(' ')))
            return false;
        ++si;
        ++pi;
    }
    // Trailing blanks of the value still match.
    while (si < s.size() && s[si] == QLatin1Char(' '))
        ++si;
    return si == s.size();
}

// The value of e without copying it when it already exists (columns,
// variables, constants); otherwise computed into tmp.
const Val &SessionImpl::evalRef(const Expr &e, const Scope *sc, Val &tmp)
{
    switch (e.kind) {
    case Expr::Const: return e.value;
    case Expr::Var: return variableOf(e).value;
    case Expr::Column: {
        int d, i;
        bindColumn(e, sc, &d, &i);
        const Scope *s = sc;
        for (int k = 0; k < d; ++k)
            s = s->outer;
        if (s->row)
            return s->row[i];
        break;
    }
    default: break;
    }
    tmp = eval(e, sc);
    return tmp;
}

int SessionImpl::truth(const Expr &e, const Scope *sc)
{
    switch (e.kind) {
    case Expr::And: {
        int a = truth(*e.args[0], sc);
        if (a == 0)
            return 0;
        int b = truth(*e.args[1], sc);
        if (b == 0)
            return 0;
        return (a == 1 && b == 1) ? 1 : -1;
    }
    case Expr::Or: {
        int a = truth(*e.args[0], sc);
        if (a == 1)
            return 1;
        int b = truth(*e.args[1], sc);
        if (b == 1)
            return 1;
        return (a == 0 && b == 0) ? 0 : -1;
    }
    case Expr::Not: {
        int a = truth(*e.args[0], sc);
        return a < 0 ? -1 : 1 - a;
    }
    case Expr::Cmp: {
        Val ta, tb;
        const Val &a = evalRef(*e.args[0], sc, ta);
        const Val &b = evalRef(*e.args[1], sc, tb);
        if (a.null || b.null)
            return -1;
        return cmpResult(compare(a, b), e.cmp);
    }
    case Expr::IsNull: {
        Val t;
        bool n = evalRef(*e.args[0], sc, t).null;
        return e.negate ? !n : n;
    }
    case Expr::Between: {
        Val v = eval(*e.args[0], sc), lo = eval(*e.args[1], sc), hi = eval(*e.args[2], sc);
        int r;
        if (v.null)
            r = -1;
        else {
            int a = lo.null ? -1 : (compare(v, lo) >= 0);
            int b = hi.null ? -1 : (compare(v, hi) <= 0);
            r = (a == 0 || b == 0) ? 0 : ((a == 1 && b == 1) ? 1 : -1);
        }
        return e.negate && r >= 0 ? 1 - r : r;
    }
    case Expr::Like: {
        Val v = eval(*e.args[0], sc), p = eval(*e.args[1], sc);
        if (v.null || p.null)
            return -1;
        QChar esc;
        if (e.args.size() > 2) {
            Val x = eval(*e.args[2], sc);
            if (!x.null && !x.s.isEmpty())
                esc = x.s[0];
        }
        QString vs = isString(v.t.type) ? v.s : toText(v);
        QString ps = isString(p.t.type) ? p.s : toText(p);
        bool m = likeMatch(vs, 0, ps, 0, esc);
        return e.negate ? !m : m;
    }
    case Expr::InList: {
        Val tv;
        const Val &v = evalRef(*e.args[0], sc, tv);
        if (v.null)
            return -1;
        bool unknown = false;
        for (int k = 1; k < e.args.size(); ++k) {
            Val tx;
            const Val &x = evalRef(*e.args[k], sc, tx);
            if (x.null) {
                unknown = true;
                continue;
            }
            if (compare(v, x) == 0)
                return e.negate ? 0 : 1;
        }
        if (unknown)
            return -1;
        return e.negate ? 1 : 0;
    }
    case Expr::InSelect: {
        Val v = eval(*e.args[0], sc);
        Output o = runSelect(*e.sub, sc);
        if (o.cols.size() != 1)
            raise(116, QStringLiteral("Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."), SqlError::Batch);
        if (o.rows.isEmpty())
            return e.negate ? 1 : 0;
        if (v.null)
            return -1;
        bool unknown = false;
        for (const QVector<Val> &r : std::as_const(o.rows)) {
            if (r[0].null) {
                unknown = true;
                continue;
            }
            if (compare(v, r[0]) == 0)
                return e.negate ? 0 : 1;
        }
        if (unknown)
            return -1;
        return e.negate ? 1 : 0;
    }
    case Expr::Exists: {
        Output o = runSelect(*e.sub, sc, 1);
        return o.rows.isEmpty() ? 0 : 1;
    }
    default: break;
    }
    raise(4145, QStringLiteral("An expression of non-boolean type specified in a context where a condition is expected, near '%1'.")
                    .arg(e.kind == Expr::Column ? e.name : QStringLiteral(")")), SqlError::Batch);
}

Val SessionImpl::evalAggregate(const Expr &e, const Scope *sc)
{
    const Scope *gs = sc;
    while (gs && !gs->group)
        gs = gs->outer;
    if (!gs)
        raise(147, QStringLiteral("An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING clause or a select list, and the column being aggregated is an outer reference."), SqlError::Batch);
    const auto &rows = *gs->group;
    TypeInfo rt = typeOf(e, gs);
    if (e.star)
        return intVal(rows.size(), rt.type);
    qint64 count = 0;
    Val acc = nullOf(rt);
    QSet<QString> seen;
    double fsum = 0;
    for (const QVector<Val> *r : rows) {
        Scope rs{gs->layout, r->constData(), gs->outer, nullptr};
        Val v = eval(*e.args[0], &rs);
        if (v.null)
            continue;
        if (e.distinct) {
            QString k = keyOf(v);
            if (seen.contains(k))
                continue;
            seen.insert(k);
        }
        ++count;
        if (e.name == QLatin1String("min") || e.name == QLatin1String("max")) {
            if (acc.null || (e.name == QLatin1String("min") ? compare(v, acc) < 0 : compare(v, acc) > 0))
                acc = v;
        } else if (e.name == QLatin1String("sum") || e.name == QLatin1String("avg")) {
            if (isApprox(rt.type))
                fsum += toDouble(v);
            else
                acc = acc.null ? convert(v, rt) : convert(add(acc, v), rt);
        }
    }
    if (e.name.startsWith(QLatin1String("count")))
        return intVal(count, rt.type);
    if (count == 0)
        return nullOf(rt);
    if (isApprox(rt.type) && (e.name == QLatin1String("sum") || e.name == QLatin1String("avg")))
        return floatVal(e.name == QLatin1String("avg") ? fsum / count : fsum);
    if (e.name == QLatin1String("avg"))
        return convert(div(acc, intVal(count, SqlType::BigInt)), rt);
    return convert(acc, rt);
}

Val SessionImpl::eval(const Expr &e, const Scope *sc)
{
    switch (e.kind) {
    case Expr::Const: return e.value;
    case Expr::Var: return variableOf(e).value;
    case Expr::Global: return globalVar(e.name);
    case Expr::Column: {
        int d, i;
        bindColumn(e, sc, &d, &i);
        const Scope *s = sc;
        for (int k = 0; k < d; ++k)
            s = s->outer;
        if (!s->row)
            return nullOf(s->layout->cols[i].type);
        return s->row[i];
    }
    case Expr::Neg: return neg(eval(*e.args[0], sc));
    case Expr::BitNot: {
        Val v = eval(*e.args[0], sc);
        if (v.null)
            return v;
        Val r = convert(v, typeInt(isIntegral(v.t.type) ? v.t.type : SqlType::Int));
        r.i = r.t.type == SqlType::Bit ? !r.i : ~r.i;
        return r;
    }
    case Expr::Arith: {
        Val a = eval(*e.args[0], sc), b = eval(*e.args[1], sc);
        switch (e.op) {
        case '+': return add(a, b);
        case '-': return sub(a, b);
        case '*': return mul(a, b);
        case '/': return div(a, b);
        default: return mod(a, b);
        }
    }
    case Expr::BitOp: {
        Val a = eval(*e.args[0], sc), b = eval(*e.args[1], sc);
        if (a.null || b.null)
            return nullOf(typeInt());
        qint64 x = convert(a, typeInt(SqlType::BigInt)).i, y = convert(b, typeInt(SqlType::BigInt)).i;
        qint64 r = e.op == '&' ? (x & y) : e.op == '|' ? (x | y) : (x ^ y);
        return intVal(r);
    }
    case Expr::Case: {
        TypeInfo rt = typeOf(e, sc);
        Val operand;
        if (e.caseOperand)
            operand = eval(*e.caseOperand, sc);
        for (const auto &w : e.whens) {
            bool hit;
            if (e.caseOperand) {
                Val x = eval(*w.first, sc);
                hit = !operand.null && !x.null && compare(operand, x) == 0;
            } else {
                hit = truth(*w.first, sc) == 1;
            }
            if (hit)
                return convert(eval(*w.second, sc), rt);
        }
        return e.elseExpr ? convert(eval(*e.elseExpr, sc), rt) : nullOf(rt);
    }
    case Expr::Cast: {
        TypeInfo t = resolveType(e.castType);
        int style = -1;
        if (e.args.size() > 1) {
            Val s = eval(*e.args[1], sc);
            style = s.null ? -1 : int(convert(s, typeInt()).i);
        }
        return convert(eval(*e.args[0], sc), t, true, style);
    }
    case Expr::Func: return evalFunc(e, sc);
    case Expr::Aggregate: return evalAggregate(e, sc);
    case Expr::Subquery: {
        TypeInfo t = typeOf(e, sc);
        Output o = runSelect(*e.sub, sc, 2);
        if (o.rows.size() > 1)
            raise(512, QStringLiteral("Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or when the subquery is used as an expression."));
        if (o.rows.isEmpty())
            return nullOf(t);
        return convert(std::as_const(o.rows)[0][0], t);
    }
    default: {
        int t = truth(e, sc);
        if (t < 0)
            return nullOf(typeInt(SqlType::Bit));
        return intVal(t, SqlType::Bit);
    }
    }
}

static int argCountError(const QString &name, int n)
{
    raise(174, QStringLiteral("The %1 function requires %2 argument(s).").arg(name).arg(n), SqlError::Batch);
}

// Number of arguments each built-in function takes (least, most).
static void checkArity(const Expr &e)
{
    static const QHash<QString, QPair<int, int>> arity = {
        {"isnull", {2, 2}}, {"coalesce", {2, 254}}, {"nullif", {2, 2}}, {"substring", {3, 3}}, {"left", {2, 2}},
        {"right", {2, 2}}, {"ltrim", {1, 1}}, {"rtrim", {1, 1}}, {"upper", {1, 1}}, {"lower", {1, 1}},
        {"reverse", {1, 1}}, {"replace", {3, 3}}, {"len", {1, 1}}, {"datalength", {1, 1}}, {"charindex", {2, 3}},
        {"space", {1, 1}}, {"replicate", {2, 2}}, {"str", {1, 3}}, {"char", {1, 1}}, {"nchar", {1, 1}},
        {"ascii", {1, 1}}, {"unicode", {1, 1}}, {"isnumeric", {1, 1}}, {"newid", {0, 0}}, {"year", {1, 1}},
        {"month", {1, 1}}, {"day", {1, 1}}, {"datepart", {2, 2}}, {"dateadd", {3, 3}}, {"datediff", {3, 3}},
        {"abs", {1, 1}}, {"sign", {1, 1}}, {"floor", {1, 1}}, {"ceiling", {1, 1}}, {"round", {2, 3}},
        {"power", {2, 2}}, {"sqrt", {1, 1}}, {"rand", {0, 1}}, {"db_id", {0, 1}}, {"object_name", {1, 2}},
        {"getdate", {0, 0}}, {"getutcdate", {0, 0}}, {"sysdatetime", {0, 0}}, {"scope_identity", {0, 0}},
        {"object_id", {1, 2}}, {"db_name", {0, 1}}, {"user_name", {0, 1}}, {"suser_sname", {0, 1}},
        {"host_name", {0, 0}}, {"app_name", {0, 0}}, {"ident_current", {1, 1}}, {"system_user", {0, 0}}};
    auto it = arity.find(e.name);
    if (it == arity.end())
        raise(195, QStringLiteral("'%1' is not a recognized built-in function name.").arg(e.name), SqlError::Batch);
    const int n = e.args.size();
    if (n < it->first || n > it->second) {
        if (it->first == it->second)
            raise(174, QStringLiteral("The %1 function requires %2 argument(s).").arg(e.name).arg(it->first), SqlError::Batch);
        raise(189, QStringLiteral("The %1 function requires %2 to %3 arguments.").arg(e.name).arg(it->first).arg(it->second), SqlError::Batch);
    }
}

TypeInfo SessionImpl::funcType(const Expr &e, const Scope *sc)
{
    checkArity(e);
    const QString &n = e.name;
    auto argType = [&](int k) { return typeOf(*e.args[k], sc); };
    auto need = [&](int k) {
        if (e.args.size() != k)
            argCountError(n, k);
    };
    if (n == QLatin1String("isnull")) {
        need(2);
        TypeInfo t = argType(0);
        if (e.args[0]->kind == Expr::Const && e.args[0]->value.null)
            return argType(1);
        return t;
    }
    if (n == QLatin1String("coalesce")) {
        if (e.args.size() < 2)
            raise(189, QStringLiteral("The coalesce function requires 2 to 254 arguments."), SqlError::Batch);
        TypeInfo t;
        bool first = true;
        for (int k = 0; k < e.args.size(); ++k) {
            if (e.args[k]->kind == Expr::Const && e.args[k]->value.null)
                continue;
            t = first ? argType(k) : higherType(t, argType(k));
            first = false;
        }
        return t;
    }
    if (n == QLatin1String("nullif")) {
        need(2);
        return argType(0);
    }
    if (n == QLatin1String("substring") || n == QLatin1String("left") || n == QLatin1String("right")
        || n == QLatin1String("ltrim") || n == QLatin1String("rtrim") || n == QLatin1String("upper")
        || n == QLatin1String("lower") || n == QLatin1String("reverse") || n == QLatin1String("replace")) {
        if (e.args.isEmpty())
            argCountError(n, 1);
        TypeInfo t = argType(0);
        if (!isString(t.type))
            t = typeVarChar(30);
        if (t.type == SqlType::Text)
            t = typeVarChar(8000);
        if (t.type == SqlType::NText)
            t = typeVarChar(4000, true);
        if (t.type == SqlType::Char)
            t.type = SqlType::VarChar;
        if (t.type == SqlType::NChar)
            t.type = SqlType::NVarChar;
        if (n == QLatin1String("replace"))
            t.length = isUnicode(t.type) ? 4000 : 8000;
        return t;
    }
    if (n == QLatin1String("len") || n == QLatin1String("charindex") || n == QLatin1String("datalength")
        || n == QLatin1String("year") || n == QLatin1String("month") || n == QLatin1String("day")
        || n == QLatin1String("datediff") || n == QLatin1String("datepart") || n == QLatin1String("object_id")
        || n == QLatin1String("isnumeric") || n == QLatin1String("ascii") || n == QLatin1String("unicode")
        || n == QLatin1String("db_id"))
        return typeInt();
    if (n == QLatin1String("getdate") || n == QLatin1String("getutcdate") || n == QLatin1String("dateadd")
        || n == QLatin1String("sysdatetime"))
        return typeInt(SqlType::DateTime);
    if (n == QLatin1String("scope_identity") || n == QLatin1String("ident_current"))
        return typeDecimal(38, 0);
    if (n == QLatin1String("abs") || n == QLatin1String("round") || n == QLatin1String("floor")
        || n == QLatin1String("ceiling") || n == QLatin1String("sign")) {
        if (e.args.isEmpty())
            argCountError(n, 1);
        TypeInfo t = argType(0);
        if (isString(t.type))
            return typeInt(SqlType::Float);
        if ((n == QLatin1String("floor") || n == QLatin1String("ceiling")) && t.type == SqlType::Decimal)
            return typeDecimal(t.precision, 0);
        return t;
    }
    if (n == QLatin1String("db_name") || n == QLatin1String("user_name") || n == QLatin1String("suser_sname")
        || n == QLatin1String("host_name") || n == QLatin1String("app_name") || n == QLatin1String("object_name")
        || n == QLatin1String("system_user") || n == QLatin1String("newid"))
        return typeVarChar(128, true);
    if (n == QLatin1String("char") || n == QLatin1String("nchar"))
        return typeVarChar(1, n == QLatin1String("nchar"));
    if (n == QLatin1String("space") || n == QLatin1String("replicate") || n == QLatin1String("str"))
        return typeVarChar(8000);
    if (n == QLatin1String("power") || n == QLatin1String("sqrt") || n == QLatin1String("rand"))
        return typeInt(SqlType::Float);
    raise(195, QStringLiteral("'%1' is not a recognized built-in function name.").arg(n), SqlError::Batch);
}

static int datePartCode(const Expr &e)
{
    QString p = e.kind == Expr::Column ? e.name.toLower() : (e.kind == Expr::Const ? e.value.s.toLower() : QString());
    if (p == QLatin1String("year") || p == QLatin1String("yy") || p == QLatin1String("yyyy"))
        return 0;
    if (p == QLatin1String("month") || p == QLatin1String("mm") || p == QLatin1String("m"))
        return 1;
    if (p == QLatin1String("day") || p == QLatin1String("dd") || p == QLatin1String("d") || p == QLatin1String("dy")
        || p == QLatin1String("dayofyear"))
        return 2;
    if (p == QLatin1String("hour") || p == QLatin1String("hh"))
        return 3;
    if (p == QLatin1String("minute") || p == QLatin1String("mi") || p == QLatin1String("n"))
        return 4;
    if (p == QLatin1String("second") || p == QLatin1String("ss") || p == QLatin1String("s"))
        return 5;
    if (p == QLatin1String("millisecond") || p == QLatin1String("ms"))
        return 6;
    if (p == QLatin1String("week") || p == QLatin1String("wk") || p == QLatin1String("ww"))
        return 7;
    if (p == QLatin1String("weekday") || p == QLatin1String("dw"))
        return 8;
    raise(155, QStringLiteral("'%1' is not a recognized datepart option.").arg(p), SqlError::Batch);
}

Val SessionImpl::evalFunc(const Expr &e, const Scope *sc)
{
    const QString &n = e.name;
    TypeInfo rt = funcType(e, sc);
    auto arg = [&](int k) { return eval(*e.args[k], sc); };
    auto text = [&](const Val &v) { return isString(v.t.type) ? v.s : toText(v); };
    auto toInt = [&](const Val &v) { return convert(v, typeInt(SqlType::BigInt)).i; };
    auto asDate = [&](const Val &v) { return v.t.type == SqlType::DateTime ? v : convert(v, typeInt(SqlType::DateTime)); };
    if (n == QLatin1String("isnull")) {
        Val a = arg(0);
        return a.null ? convert(arg(1), rt) : convert(a, rt);
    }
    if (n == QLatin1String("coalesce")) {
        for (int k = 0; k < e.args.size(); ++k) {
            Val v = arg(k);
            if (!v.null)
                return convert(v, rt);
        }
        return nullOf(rt);
    }
    if (n == QLatin1String("nullif")) {
        Val a = arg(0), b = arg(1);
        if (!a.null && !b.null && compare(a, b) == 0)
            return nullOf(rt);
        return a;
    }
    if (n == QLatin1String("getdate") || n == QLatin1String("sysdatetime"))
        return dateVal(dateTimeToTicks(QDateTime::currentDateTime()));
    if (n == QLatin1String("getutcdate")) {
        QDateTime u = QDateTime::currentDateTimeUtc();
        return dateVal(dateTimeToTicks(QDateTime(u.date(), u.time())));
    }
    if (n == QLatin1String("scope_identity"))
        return frame().scopeIdentity.null ? nullOf(rt) : frame().scopeIdentity;
    if (n == QLatin1String("object_id")) {
        if (e.args.isEmpty() || e.args.size() > 2)
            argCountError(n, 1);
        Val a = arg(0);
        if (a.null)
            return nullOf(rt);
        Val id = objectId(text(a));
        if (!id.null && e.args.size() == 2) {
            QString want = text(arg(1)).trimmed().toUpper();
            QString name = text(a);
            Resolved r = resolve(QStringList{name.section(QLatin1Char('.'), -1).remove(QLatin1Char('[')).remove(QLatin1Char(']'))}, false);
            QString have = r.table ? QStringLiteral("U") : r.view ? QStringLiteral("V") : QStringLiteral("P");
            if (want != have)
                return nullOf(rt);
        }
        return id;
    }
    if (n == QLatin1String("db_name"))
        return strVal(m_db, true);
    if (n == QLatin1String("user_name"))
        return strVal(QStringLiteral("dbo"), true);
    if (n == QLatin1String("suser_sname") || n == QLatin1String("system_user"))
        return strVal(m_login, true);
    if (n == QLatin1String("host_name"))
        return strVal(QSysInfo::machineHostName(), true);
    if (n == QLatin1String("app_name"))
        return strVal(QString(), true);
    if (n == QLatin1String("ident_current")) {
        Resolved r = resolve(QStringList{text(arg(0))}, false);
        if (!r.table || !r.table->identityUsed)
            return nullOf(rt);
        return decVal(r.table->identityLast, 38, 0);
    }
    // String functions.
    if (n == QLatin1String("substring")) {
        if (e.args.size() != 3)
            argCountError(n, 3);
        Val s = arg(0), st = arg(1), ln = arg(2);
        if (s.null || st.null || ln.null)
            return nullOf(rt);
        qint64 start = toInt(st), len = toInt(ln);
        if (len < 0)
            raise(537, QStringLiteral("Invalid length parameter passed to the LEFT or SUBSTRING function."));
        QString str = text(s);
        qint64 from = start - 1, to = start - 1 + len;
        from = std::max<qint64>(from, 0);
        to = std::min<qint64>(to, str.size());
        Val r = strVal(to > from ? str.mid(int(from), int(to - from)) : QString(), isUnicode(rt.type));
        r.t = rt;
        return r;
    }
    if (n == QLatin1String("left") || n == QLatin1String("right")) {
        if (e.args.size() != 2)
            argCountError(n, 2);
        Val s = arg(0), l = arg(1);
        if (s.null || l.null)
            return nullOf(rt);
        qint64 len = toInt(l);
        if (len < 0)
            raise(536, QStringLiteral("Invalid length parameter passed to the %1 function.").arg(n.toUpper()));
        QString str = text(s);
        Val r = strVal(n == QLatin1String("left") ? str.left(int(len)) : str.right(int(len)), isUnicode(rt.type));
        r.t = rt;
        return r;
    }
    if (n == QLatin1String("ltrim") || n == QLatin1String("rtrim") || n == QLatin1String("upper")
        || n == QLatin1String("lower") || n == QLatin1String("reverse")) {
        if (e.args.size() != 1)
            argCountError(n, 1);
        Val s = arg(0);
        if (s.null)
            return nullOf(rt);
        QString str = text(s);
        if (n == QLatin1String("ltrim")) {
            int k = 0;
            while (k < str.size() && str[k] == QLatin1Char(' '))
                ++k;
            str = str.mid(k);
        } else if (n == QLatin1String("rtrim")) {
            int k = str.size();
            while (k > 0 && str[k - 1] == QLatin1Char(' '))
                --k;
            str.truncate(k);
        } else if (n == QLatin1String("upper"))
            str = str.toUpper();
        else if (n == QLatin1String("lower"))
            str = str.toLower();
        else
            std::reverse(str.begin(), str.end());
        Val r = strVal(str, isUnicode(rt.type));
        r.t = rt;
        return r;
    }
    if (n == QLatin1String("replace")) {
        if (e.args.size() != 3)
            argCountError(n, 3);
        Val s = arg(0), f = arg(1), t = arg(2);
        if (s.null || f.null || t.null)
            return nullOf(rt);
        QString str = text(s), from = text(f);
        if (!from.isEmpty())
            str.replace(from, text(t), Qt::CaseInsensitive);
        Val r = strVal(str, isUnicode(rt.type));
        r.t = rt;
        return r;
    }
    if (n == QLatin1String("len")) {
        Val s = arg(0);
        if (s.null)
            return nullOf(rt);
        QString str = text(s);
        int k = str.size();
        while (k > 0 && str[k - 1] == QLatin1Char(' '))
            --k;
        return intVal(k);
    }
    if (n == QLatin1String("datalength")) {
        Val s = arg(0);
        if (s.null)
            return nullOf(rt);
        if (isString(s.t.type))
            return intVal(s.s.size() * (isUnicode(s.t.type) ? 2 : 1));
        if (isBinary(s.t.type))
            return intVal(s.b.size());
        return intVal(8);
    }
    if (n == QLatin1String("charindex")) {
        if (e.args.size() < 2)
            argCountError(n, 2);
        Val f = arg(0), s = arg(1);
        if (f.null || s.null)
            return nullOf(rt);
        int start = e.args.size() > 2 ? int(std::max<qint64>(toInt(arg(2)) - 1, 0)) : 0;
        QString hay = text(s), needle = text(f);
        for (int k = start; k + needle.size() <= hay.size(); ++k)
            if (collateCompare(hay.mid(k, needle.size()), needle) == 0 || (needle.trimmed().isEmpty() && hay.mid(k, needle.size()) == needle))
                return intVal(k + 1);
        return intVal(0);
    }
    if (n == QLatin1String("space") || n == QLatin1String("replicate")) {
        Val s = n == QLatin1String("space") ? strVal(QStringLiteral(" ")) : arg(0);
        Val c = n == QLatin1String("space") ? arg(0) : arg(1);
        if (s.null || c.null)
            return nullOf(rt);
        // The result is a varchar of at most 8000 characters.
        const QString unit = text(s);
        const qint64 times = std::max<qint64>(toInt(c), 0);
        const qint64 room = unit.isEmpty() ? 0 : 8000 / unit.size() + 1;
        return strVal(unit.repeated(int(std::min(times, room))).left(8000));
    }
    if (n == QLatin1String("str")) {
        Val v = arg(0);
        if (v.null)
            return nullOf(rt);
        int len = e.args.size() > 1 ? int(std::clamp<qint64>(toInt(arg(1)), 1, 8000)) : 10;
        int dec = e.args.size() > 2 ? int(std::clamp<qint64>(toInt(arg(2)), 0, 16)) : 0;
        QString s = QString::number(toDouble(convert(v, typeInt(SqlType::Float))), 'f', dec);
        return strVal(s.size() > len ? QString(len, QLatin1Char('*')) : s.rightJustified(len, QLatin1Char(' ')));
    }
    if (n == QLatin1String("char") || n == QLatin1String("nchar")) {
        Val v = arg(0);
        if (v.null)
            return nullOf(rt);
        return strVal(QString(QChar(ushort(toInt(v)))), n == QLatin1String("nchar"));
    }
    if (n == QLatin1String("ascii") || n == QLatin1String("unicode")) {
        Val v = arg(0);
        if (v.null || text(v).isEmpty())
            return nullOf(rt);
        return intVal(text(v)[0].unicode());
    }
    if (n == QLatin1String("isnumeric")) {
        Val v = arg(0);
        if (v.null)
            return intVal(0);
        if (!isString(v.t.type))
            return intVal(isNumeric(v.t.type) ? 1 : 0);
        bool ok = false;
        v.s.trimmed().toDouble(&ok);
        return intVal(ok ? 1 : 0);
    }
    if (n == QLatin1String("newid"))
        return strVal(QStringLiteral("%1").arg(qint64(QDateTime::currentMSecsSinceEpoch()), 0, 16), true);
    // Dates.
    if (n == QLatin1String("year") || n == QLatin1String("month") || n == QLatin1String("day")) {
        Val v = arg(0);
        if (v.null)
            return nullOf(rt);
        QDate d = ticksToDateTime(asDate(v).i).date();
        return intVal(n == QLatin1String("year") ? d.year() : n == QLatin1String("month") ? d.month() : d.day());
    }
    if (n == QLatin1String("datepart")) {
        int part = datePartCode(*e.args[0]);
        Val v = arg(1);
        if (v.null)
            return nullOf(rt);
        QDateTime dt = ticksToDateTime(asDate(v).i);
        switch (part) {
        case 0: return intVal(dt.date().year());
        case 1: return intVal(dt.date().month());
        case 2: return intVal(dt.date().day());
        case 3: return intVal(dt.time().hour());
        case 4: return intVal(dt.time().minute());
        case 5: return intVal(dt.time().second());
        case 6: return intVal(dt.time().msec());
        case 7: return intVal(dt.date().weekNumber());
        default: return intVal(dt.date().dayOfWeek() % 7 + 1);
        }
    }
    if (n == QLatin1String("dateadd")) {
        int part = datePartCode(*e.args[0]);
        Val num = arg(1), v = arg(2);
        if (num.null || v.null)
            return nullOf(rt);
        qint64 k = toInt(num);
        if (k > 4000000000LL || k < -4000000000LL)
            raise(517, QStringLiteral("Adding a value to a 'datetime' column caused an overflow."));
        QDateTime dt = ticksToDateTime(asDate(v).i);
        switch (part) {
        case 0: dt = dt.addYears(int(k)); break;
        case 1: dt = dt.addMonths(int(k)); break;
        case 2:
        case 8: dt = dt.addDays(k); break;
        case 7: dt = dt.addDays(7 * k); break;
        case 3: dt = dt.addSecs(3600 * k); break;
        case 4: dt = dt.addSecs(60 * k); break;
        case 5: dt = dt.addSecs(k); break;
        default: dt = dt.addMSecs(k); break;
        }
        if (!dt.isValid() || dt.date().year() < 1753 || dt.date().year() > 9999)
            raise(517, QStringLiteral("Adding a value to a 'datetime' column caused an overflow."));
        return dateVal(dateTimeToTicks(dt));
    }
    if (n == QLatin1String("datediff")) {
        int part = datePartCode(*e.args[0]);
        Val a = arg(1), b = arg(2);
        if (a.null || b.null)
            return nullOf(rt);
        QDateTime x = ticksToDateTime(asDate(a).i), y = ticksToDateTime(asDate(b).i);
        switch (part) {
        case 0: return intVal(y.date().year() - x.date().year());
        case 1: return intVal((y.date().year() - x.date().year()) * 12 + y.date().month() - x.date().month());
        case 2:
        case 8: return intVal(x.date().daysTo(y.date()));
        case 7: return intVal(x.date().addDays(-(x.date().dayOfWeek() % 7)).daysTo(y.date().addDays(-(y.date().dayOfWeek() % 7))) / 7);
        case 3: return intVal((QDateTime(y.date(), QTime(y.time().hour(), 0)).toSecsSinceEpoch() - QDateTime(x.date(), QTime(x.time().hour(), 0)).toSecsSinceEpoch()) / 3600);
        case 4: return intVal((QDateTime(y.date(), QTime(y.time().hour(), y.time().minute())).toSecsSinceEpoch() - QDateTime(x.date(), QTime(x.time().hour(), x.time().minute())).toSecsSinceEpoch()) / 60);
        case 5: return intVal(x.secsTo(y));
        default: return intVal(x.msecsTo(y));
        }
    }
    // Numbers.
    if (n == QLatin1String("abs") || n == QLatin1String("sign") || n == QLatin1String("floor")
        || n == QLatin1String("ceiling") || n == QLatin1String("round")) {
        Val v = arg(0);
        if (v.null)
            return nullOf(rt);
        if (isString(v.t.type))
            v = convert(v, rt);
        if (n == QLatin1String("abs"))
            return compare(v, intVal(0)) < 0 ? neg(v) : v;
        if (n == QLatin1String("sign")) {
            int c = compare(v, intVal(0));
            return convert(intVal(c < 0 ? -1 : (c > 0 ? 1 : 0)), rt);
        }
        if (isIntegral(v.t.type))
            return v;
        int digits = n == QLatin1String("round") ? (e.args.size() > 1 ? int(toInt(arg(1))) : 0) : 0;
        if (n == QLatin1String("round") && e.args.size() < 2)
            argCountError(n, 2);
        if (isApprox(v.t.type)) {
            double f = v.f, m = std::pow(10.0, digits);
            double r = n == QLatin1String("floor") ? std::floor(f) : n == QLatin1String("ceiling") ? std::ceil(f) : std::round(f * m) / m;
            Val out = floatVal(r);
            out.t = rt;
            return out;
        }
        // decimal / money
        int s = v.t.type == SqlType::Money ? 4 : v.t.scale;
        const int drop = s - (n == QLatin1String("round") ? std::min(digits, s) : 0);
        if (drop > 37) {
            Val zero = v;
            zero.d = 0;
            zero.t = n == QLatin1String("round") ? v.t : rt;
            return zero;
        }
        i128 unit = 1;
        for (int k = 0; k < drop; ++k)
            unit *= 10;
        i128 q = v.d / unit, r = v.d % unit;
        if (n == QLatin1String("floor") && r < 0)
            --q;
        else if (n == QLatin1String("ceiling") && r > 0)
            ++q;
        else if (n == QLatin1String("round") && (r < 0 ? -r : r) * 2 >= unit)
            q += v.d < 0 ? -1 : 1;
        Val out = v;
        if (n == QLatin1String("round")) {
            out.d = q * unit;
        } else {
            out.d = q;
            out.t = rt;
        }
        return out;
    }
    if (n == QLatin1String("power")) {
        Val a = arg(0), b = arg(1);
        if (a.null || b.null)
            return nullOf(rt);
        return floatVal(std::pow(toDouble(a), toDouble(b)));
    }
    if (n == QLatin1String("sqrt")) {
        Val a = arg(0);
        return a.null ? nullOf(rt) : floatVal(std::sqrt(toDouble(a)));
    }
    if (n == QLatin1String("rand"))
        return floatVal(0.5);
    if (n == QLatin1String("db_id"))
        return intVal(1);
    if (n == QLatin1String("object_name"))
        return nullOf(rt);
    raise(195, QStringLiteral("'%1' is not a recognized built-in function name.").arg(n), SqlError::Batch);
}

} // namespace wfmag::eng
