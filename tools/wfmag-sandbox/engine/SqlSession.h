#pragma once

// The executor's session (internal to the engine). Its work is spread over
// the engine's files: SqlExec.cpp runs batches (names, compile-time checks),
// SqlExecQuery.cpp reads (sources, SELECT), SqlExecData.cpp changes data and
// definitions (INSERT, UPDATE, DELETE, CREATE, DROP), SqlExecProc.cpp holds
// transactions and procedures, SqlExecExpr.cpp evaluates expressions.

#include "tools/wfmag-sandbox/engine/SqlExec.h"

#include <QHash>

#include <functional>

namespace wfmag::eng {

struct Variable {
    TypeInfo type;
    Val value;
};

struct Frame {
    QHash<QString, Variable> vars;
    quint64 id = 0;
    int serial = 0; // grows with every new variable (the table may move its entries)
    qint64 rowcount = 0;
    int error = 0;
    Val scopeIdentity;
    bool returned = false;
    bool nested = false;
};

struct Scope {
    const Layout *layout = nullptr;
    const Val *row = nullptr;
    const Scope *outer = nullptr;
    const QVector<const QVector<Val> *> *group = nullptr; // aggregate input
};

struct Output {
    QVector<Column> cols;
    QVector<QVector<Val>> rows;
};

class SessionImpl : public Session
{
public:
    SessionImpl(EngineImpl *engine, const QString &database, const QString &login)
        : m_engine(engine)
        , m_db(database)
        , m_login(login)
        , m_id(engine->nextSessionId++)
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
    QString m_identityInsert;  // lower-case table name with IDENTITY_INSERT ON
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
    struct DmlTarget {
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
    struct Resolved {
        Database *db = nullptr;
        std::shared_ptr<Table> table;
        std::shared_ptr<View> view;
        QString key;
        QString virtualName; // sysobjects and friends
    };
    Resolved resolve(const QStringList &parts, bool mustExist = true);
    // A table reference of a query, resolved; for a table also its columns
    // as a source lays them out (qualifier q). Kept for the rest of the
    // statement while a SELECT runs (see m_selectCache).
    struct RefInfo {
        Resolved resolved;
        Layout layout;
    };
    RefInfo resolveRef(const TableRef &ref, const QString &q);
    Table *targetTable(const TableRef &ref, QString *dbName = nullptr, Database **dbOut = nullptr);
    TypeInfo resolveType(const TypeSpec &t, bool *notNull = nullptr);

    // queries
    Output runSelect(const Select &sel, const Scope *outer, int limit = -1);
    QVector<Column> selectColumns(const Select &sel, const Scope *outer);
    Output runCore(const SelectCore &core, const Scope *outer, const QVector<OrderItem> *order, QVector<QVector<Val>> *orderKeys,
                   int limit);
    Rowset source(const TableRef &ref, const Scope *outer, bool withRows, const QVector<ExprP> *filters = nullptr);
    Rowset sourceList(const QVector<TableRefP> &from, const ExprP &where, const Scope *outer, bool withRows,
                      QVector<ExprP> *restWhere);
    Rowset virtualTable(Database *db, const QString &name, const QString &qualifier);
    QVector<ExprP> ownFilters(const TableRef &ref, const QVector<ExprP> &filters, const Layout &layout);
    bool joinChain(const TableRef &ref, const Scope *outer, const QVector<ExprP> *filters, Rowset *out);
    bool keyLookup(const TableRef &ref, const QVector<ExprP> &pending, const Scope *outer, Rowset *out, bool otherTables = false);
    // A key lookup split into what a reference and its conditions fix (the
    // table, the value of each key column) and what each row adds, so that
    // a join plans it once and runs it per row of its left side.
    struct KeyPlan {
        std::shared_ptr<Table> table;
        Layout layout;
        QVector<const Expr *> values; // per key column
    };
    bool planKeyLookup(const TableRef &ref, const QVector<ExprP> &pending, bool otherTables, KeyPlan *plan);
    bool runKeyLookup(const KeyPlan &plan, const Scope *outer, QVector<QVector<Val>> *rows);
    bool indexProbe(const Table &t, const QString &q, const Layout &layout, const QVector<ExprP> &filters, const Scope *outer,
                    bool outerValues, QVector<int> *rows);
    bool m_soleSource = false; // the table being read is the only one of its FROM clause
    const Expr::InSet *listInSet(const Expr &e, const Scope *sc);
    QVector<Column> coreColumns(const SelectCore &core, const Layout &layout, const Scope *outer,
                                QVector<bool> *nullOnly = nullptr);

    // While a SELECT statement runs nothing can change the catalogue, so what
    // its references resolve to, the columns of its select lists and the
    // types of its subqueries hold until it ends; a subquery run for every
    // row of the outer query then does not work them out again each time.
    // Keyed by the nodes of the statement's tree; only in use while
    // m_selectCacheOn, emptied when a statement starts.
    struct SelectCache {
        quint64 stamp = 0;
        QHash<const TableRef *, RefInfo> refs;
        QHash<const SelectCore *, QVector<Column>> columns;
        QHash<const Expr *, TypeInfo> subqueryTypes;
        QHash<const Expr *, TypeInfo> castTypes;
        QHash<const TableRef *, QPair<QVector<const Expr *>, QVector<ExprP>>> ownFilters; // filters given, own ones
    };
    SelectCache m_selectCache;
    bool m_selectCacheOn = false;
    bool selectCacheActive();
    TypeInfo subqueryType(const Expr &e, const Scope *sc);
    TypeInfo castType(const Expr &e);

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

// Helpers the executor's files share (SqlExec.cpp).
QString procKey(const QString &name);
Item messageItem(int number, const QString &text, int severity, int state, int line);
QVector<Item> shutDown(); // the answer once the engine is gone

inline bool isNullLiteral(const Expr &e)
{
    return e.kind == Expr::Const && e.value.null;
}

} // namespace wfmag::eng
