/*
 * Runs transactions, procedure calls and EXEC statements for a session. Transactions are counted
 * by nesting depth, and only the outermost begin or the final commit reaches the engine. An
 * outside caller enters through callProcedure, and an EXEC statement through execExec. Both go
 * through invokeProcedure, which handles the built-in names itself and otherwise passes a stored
 * definition to runProcedure. runProcedure binds arguments to declared parameters, runs the body
 * and writes output values back into the caller's argument slots. During callProcedure, m_out
 * points at a local vector and a frame sits on m_frames, so every item produced underneath lands
 * in the returned vector.
 */
#include "tools/wfmag-sandbox/engine/SqlSession.h"

#include <QRegularExpression>

namespace wfmag::eng {

// ================================================================ transactions

void SessionImpl::beginTran()
{
    // Only the outermost BEGIN starts an engine transaction and emits the begin item; nested
    // BEGINs only raise the count.
    if (m_trancount == 0) {
        m_engine->begin(this);
        // This id is reported as the new value here, and as the old value by the commit or
        // rollback that ends the transaction.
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
    // Error 3902 is raised when no transaction is open.
    if (m_trancount == 0)
        raise(3902, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
    // The count is decremented before the test, so only the commit that returns it to zero commits
    // the engine. With BEGIN, BEGIN, COMMIT the count goes 2 to 1, and no item is emitted yet.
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
    // Rollback ignores nesting: one ROLLBACK resets the count to zero and undoes the whole engine
    // transaction, however many BEGINs preceded it.
    m_trancount = 0;
    m_engine->rollback();
    Item env;
    env.kind = Item::EnvChange;
    env.envKind = Item::RollbackTransaction;
    env.oldValue = QString::number(m_txId);
    m_out->append(env);
}

// ================================================================ procedures

static bool a0Default(const QVector<bool> &isDefault)
{
    // isDefault[0] is true when the first argument was written as DEFAULT, which execExec records
    // as an argument with no expression. An empty vector gives false.
    return !isDefault.isEmpty() && isDefault[0];
}

int SessionImpl::invokeProcedure(const QString &written, QVector<Param> &args, bool rpc, const QVector<bool> &isDefault)
{
    // Both built-in names are tested against the procKey form before the database's procedure map
    // is searched, so they are never looked up there.
    QString key = procKey(written);
    Database &d = currentDb();
    if (key == QLatin1String("sp_addtype")) {
        // Fewer than two arguments means the physical type is missing.
        if (args.size() < 2)
            raise(201,
                  QStringLiteral("Procedure or function 'sp_addtype' expects parameter '@phystype', which was not supplied."));
        QString tname = args[0].value.data.toString();
        QString phys = args[1].value.data.toString();
        QString nulltype = args.size() > 2 ? args[2].value.data.toString() : QString();
        // Type names are stored lower-cased, so the duplicate check ignores case.
        if (d.types.contains(tname.toLower()))
            raise(15180, QStringLiteral("Cannot create. The type '%1' already exists.").arg(tname), SqlError::Statement, 1);
        // The physical type is parsed by wrapping it in a declare statement and taking the first
        // declaration's type. For example, "varchar(20)" becomes "declare @x varchar(20)".
        auto b = parseBatch(QStringLiteral("declare @x %1").arg(phys), {});
        UserType u;
        u.name = tname;
        u.type = resolveType(b->stmts[0]->decls[0].type);
        // The optional third argument is compared after whitespace is collapsed, so "not   null"
        // counts. Any other text, or no third argument, leaves the type nullable.
        u.notNull = nulltype.simplified().compare(QLatin1String("NOT NULL"), Qt::CaseInsensitive) == 0;
        // Ids start at 257 and follow the count of existing types. With two types already defined,
        // the new one gets 259.
        u.id = 257 + d.types.size();
        d.types.insert(tname.toLower(), u);
        m_engine->touchSchema();
        m_engine->changed();
        return 0;
    }
    if (key == QLatin1String("sp_executesql")) {
        // sp_executesql @stmt [, @params, values...]: a nested parameterised batch.
        if (args.isEmpty() || (a0Default(isDefault)))
            raise(201, QStringLiteral(
                           "Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied."));
        const QString sql = args[0].value.data.toString();
        QVector<Param> params;
        if (args.size() > 1) {
            QString decl = args[1].value.data.toString();
            // An OUTPUT or OUT flag is recorded per comma-separated part of the parameter list.
            // The markers are then removed so that the list parses as plain declarations. Flags
            // are matched to declarations by position.
            static const QRegularExpression out(QStringLiteral("\\s+(OUTPUT|OUT)\\b"), QRegularExpression::CaseInsensitiveOption);
            QVector<bool> outputs;
            for (const QString &part : decl.split(QLatin1Char(','), Qt::SkipEmptyParts))
                outputs << out.match(part).hasMatch();
            decl.replace(out, QString());
            std::shared_ptr<Batch> b;
            if (!decl.trimmed().isEmpty()) {
                b = parseBatch(QStringLiteral("declare ") + decl, {});
                const QVector<VarDecl> &decls = b->stmts.first()->decls;
                // Positional values follow the statement and the parameter list, so they start at
                // argument index 2.
                int position = 2;
                for (int k = 0; k < decls.size(); ++k) {
                    Param p;
                    p.name = decls[k].name;
                    p.output = k < outputs.size() && outputs[k];
                    TypeInfo t = resolveType(decls[k].type);
                    p.value = toPublic(nullOf(t));
                    int source = -1;
                    // A named argument matching the parameter wins; the last one wins if the name
                    // repeats. Otherwise the next unnamed argument is taken. With "@a int, @b int"
                    // and arguments (sql, decl, 5, @a=1), @a gets 1 by name and @b gets 5 by
                    // position.
                    for (int a = 2; a < args.size(); ++a)
                        if (args[a].name.compare(p.name, Qt::CaseInsensitive) == 0)
                            source = a;
                    if (source < 0 && position < args.size() && args[position].name.isEmpty())
                        source = position++;
                    // A parameter with no source keeps its typed NULL.
                    if (source >= 0)
                        p.value = toPublic(convert(fromPublic(args[source].value), t));
                    p.value.type = t;
                    params << p;
                }
            }
        }
        // Return-value items from the nested batch are not forwarded. Each one is copied into the
        // caller's OUTPUT argument of the same name, matched without case. The remaining items are
        // appended, with Done items marked as inside a procedure.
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
    // The short name is the last dot-separated part, so "dbo.proc1" gives "proc1".
    QString shortName = def.name.section(QLatin1Char('.'), -1);
    try {
        return runProcedure(def, shortName, args, rpc, isDefault);
    } catch (SqlError &e) {
        // Argument-binding errors 201, 8144 and 8145 get the procedure's short name attached when
        // they carry none; then the error is rethrown.
        if (e.procName.isEmpty() && (e.number == 201 || e.number == 8144 || e.number == 8145))
            e.procName = shortName;
        throw;
    }
}

int SessionImpl::runProcedure(const ProcedureDef &def, const QString &shortName, QVector<Param> &args, bool rpc,
                              const QVector<bool> &isDefault)
{
    // bound holds one slot per declared parameter. set marks the slots given a real value, and
    // source maps each parameter to the argument index it came from, for the hand-back below.
    QVector<Param> bound(def.params.size());
    QVector<bool> set(def.params.size(), false);
    int position = 0;
    QVector<int> source(def.params.size(), -1);
    for (int a = 0; a < args.size(); ++a) {
        int k = -1;
        // Named arguments are matched to parameters without case; unnamed ones take the next
        // position. The position counter advances only on unnamed arguments, so (1, @c=3, 2) binds
        // 1 to the first parameter and 2 to the second.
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
        // A slot is an output only when the parameter is declared OUTPUT and the argument is
        // passed as OUTPUT.
        bound[k].output = decl.output && args[a].output;
        // A DEFAULT argument leaves set and source untouched, so the loop below fills in the
        // declared default and nothing is handed back.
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
        // A parameter with no value and no declared default raises error 201.
        if (!decl.hasDefault)
            raise(201, QStringLiteral("Procedure or function '%1' expects parameter '%2', which was not supplied.")
                           .arg(shortName, decl.name));
        bound[k].value = decl.defaultValue;
        bound[k].value.type = decl.type;
    }
    int status = 0;
    QVector<Item> out;
    ProcedureCall call{*this, bound, out};
    // A definition without a body returns status 0. The body's items are collected locally, marked
    // as inside a procedure and only then appended to m_out.
    status = def.body ? def.body(call) : 0;
    for (Item &it2 : out)
        if (it2.kind == Item::Done)
            it2.inProc = true;
    *m_out += out;
    // Hand output values back to the caller's argument slots.
    for (int k = 0; k < def.params.size(); ++k) {
        // Values are written back only for arguments bound from a real value, declared OUTPUT and
        // passed as OUTPUT. For RPC calls the argument also takes the parameter's declared name,
        // which callProcedure's return-value items then carry.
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
    // An argument without an expression is recorded as DEFAULT. The others are evaluated with no
    // row scope.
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
    // There is one Param per ExecArg, so index k matches in both vectors. Each OUTPUT value is
    // converted to its variable's type.
    for (int k = 0; k < s.args.size(); ++k) {
        if (!s.args[k].output)
            continue;
        Variable &v = variable(s.args[k].outVar);
        v.value = convert(fromPublic(args[k].value), v.type);
    }
    // With EXEC @r = proc, the status is converted into @r.
    if (!s.retVar.isEmpty()) {
        Variable &v = variable(s.retVar);
        v.value = convert(intVal(status), v.type);
    }
    // The return-status item follows all items the procedure produced.
    Item rs;
    rs.kind = Item::ReturnStatus;
    rs.returnStatus = status;
    m_out->append(rs);
}

QVector<Item> SessionImpl::callProcedure(const QString &name, const QVector<Param> &params)
{
    // Without an engine, the shutDown result is returned.
    if (!m_engine)
        return shutDown();
    QVector<Item> out;
    // At 32 frames the procedure is not run. Error 217 and an error Done item are returned
    // instead.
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
    // Only a top-level call is refused when another session owns the engine transaction: a Blocked
    // item is returned and nothing runs. Nested calls go ahead.
    if (m_frames.isEmpty() && m_engine->txOwner && m_engine->txOwner != this) {
        Item b;
        b.kind = Item::Blocked;
        out.append(b);
        return out;
    }
    // The counter is static and shared by all sessions. It starts at 2^62, so the first id is 2^62
    // + 1.
    static quint64 procFrameIds = quint64(1) << 62;
    Frame f;
    f.id = ++procFrameIds;
    f.nested = !m_frames.isEmpty();
    // Every item produced while the procedure runs goes into out. m_out and m_frames are restored
    // before the return on both the normal and the error path.
    QVector<Item> *saved = m_out;
    m_out = &out;
    m_frames.append(&f);
    // The parameters are copied so that runProcedure can write output values into them.
    QVector<Param> args = params;
    int status = 0;
    bool failed = false;
    try {
        // A raised error becomes an error item and a Done item. In that case no return-value or
        // status items follow.
        status = invokeProcedure(name, args, true);
    } catch (const SqlError &e) {
        emitError(e, 1);
        emitDone(false, 0, true);
        failed = true;
    }
    m_frames.removeLast();
    m_out = saved;
    if (!failed) {
        // Each output parameter becomes a return-value item after the body's items, followed by
        // the status item.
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
    // The pending-abort flag is cleared on every exit that gets this far. The engine's
    // persistIfIdle runs only when no outer frame remains.
    m_abortPending = false;
    if (m_frames.isEmpty())
        m_engine->persistIfIdle();
    return out;
}

} // namespace wfmag::eng
