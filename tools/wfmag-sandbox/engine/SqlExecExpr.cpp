/*
 * Evaluates parsed SQL expressions for a session: column binding, global variables, type
 * inference, three-valued predicates, aggregates and built-in functions. typeOf works out an
 * expression's result type without evaluating it; eval, truth and evalFunc then compute values and
 * convert them to that type. Scopes form a chain through outer, so a column name is looked up from
 * the innermost row outward, and an aggregate searches that chain for the nearest scope that
 * carries a group. Results are cached on the Expr nodes themselves: column bindings are keyed to
 * the schema generation, IN-list sets to the statement stamp, and cast and subquery types to the
 * select cache while it is active.
 */
#include "tools/wfmag-sandbox/engine/SqlSession.h"

#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace wfmag::eng {

// ================================================================ expressions

const LayoutCol *SessionImpl::bindColumn(const Expr &e, const Scope *sc, int *depthOut, int *indexOut)
{
    // Fast path: reuse the binding stored on the node while the schema generation is unchanged,
    // walking the same number of outer scopes as before.
    if (e.bindGen == m_engine->schemaGen) {
        const Scope *s = sc;
        for (int d = 0; d < e.bindDepth && s; ++d)
            s = s->outer;
        // The cached index is checked against this scope's layout, because the same Expr can be
        // evaluated against a different scope chain within one generation.
        if (s && s->layout && e.bindIndex < s->layout->cols.size()) {
            const LayoutCol &c = s->layout->cols[e.bindIndex];
            // Pointer equality on the shared string data is the cheap test; the case-insensitive
            // compare covers a layout that was rebuilt with an equal name. Either way the binding
            // is refreshed.
            if (c.name.constData() == e.boundName.constData() || c.name.compare(e.name, Qt::CaseInsensitive) == 0) {
                e.boundName = c.name;
                *depthOut = e.bindDepth;
                *indexOut = e.bindIndex;
                return &c;
            }
        }
    }
    // Slow path: search scopes innermost first and count depth as we go, so a name in an inner
    // scope shadows the same name in an outer one.
    int depth = 0;
    // Records whether any scope had a column under the qualifier. This separates "unknown table
    // alias" from "unknown column" in the final error.
    bool qualifierSeen = false;
    for (const Scope *s = sc; s; s = s->outer, ++depth) {
        // Scopes without a layout hold no columns, but they still count toward depth so that
        // evalRef and eval can walk back to the right scope.
        if (!s->layout)
            continue;
        int found = -1;
        const QVector<LayoutCol> &cols = s->layout->cols;
        for (int k = 0; k < cols.size(); ++k) {
            // With a qualifier, only columns whose qualifier matches exactly (case-sensitive) are
            // candidates. Without one, every column in the scope is a candidate.
            if (!e.qualifier.isEmpty()) {
                if (cols[k].qualifier != e.qualifier)
                    continue;
                qualifierSeen = true;
            }
            if (cols[k].name.compare(e.name, Qt::CaseInsensitive) == 0) {
                // Two matches inside one scope are ambiguous. Matches in different scopes are not,
                // because the first scope that has any match stops the search.
                if (found >= 0)
                    raise(209, QStringLiteral("Ambiguous column name '%1'.").arg(e.name), SqlError::Scope);
                found = k;
            }
        }
        // The binding is written back onto the node so the next row takes the fast path.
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
    // Reached only when no scope matched. A qualifier that never matched any column gets the
    // multi-part message; otherwise the column name itself is reported.
    if (!e.qualifier.isEmpty() && !qualifierSeen)
        raise(4104, QStringLiteral("The multi-part identifier \"%1.%2\" could not be bound.").arg(e.qualifier, e.name),
              SqlError::Scope);
    raise(207, QStringLiteral("Invalid column name '%1'.").arg(e.name), SqlError::Scope);
}

// Answers each supported @@ name from session state or fixed values, and raises the
// undeclared-variable error for any other name.
Val SessionImpl::globalVar(const QString &name)
{
    // The comparisons are case-sensitive, so the parser must hand over names already in lower case
    // for them to match.
    if (name == QLatin1String("@@trancount"))
        return intVal(m_trancount);
    // Before any identity has been generated, the result is a NULL decimal(38,0), so the type
    // matches what typeOf reports.
    if (name == QLatin1String("@@identity"))
        return m_lastIdentity.null ? nullOf(typeDecimal(38, 0)) : m_lastIdentity;
    // Rowcount and error are read from the current frame, not from the session as a whole.
    if (name == QLatin1String("@@rowcount"))
        return intVal(frame().rowcount);
    if (name == QLatin1String("@@error"))
        return intVal(frame().error);
    // A fixed version string, typed as Unicode text.
    if (name == QLatin1String("@@version"))
        return strVal(QStringLiteral("Microsoft SQL Server 2008 R2 (SP2) - 10.50.4000.0 (X64) (WF-MAG sandbox)"), true);
    // The spid is this session's position in the engine's session list plus 51, so the first
    // session reports 51 and the second 52.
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

// Splits a possibly bracketed, dotted name into parts and resolves it to a table, view or
// procedure id. Names that do not resolve give a NULL int.
Val SessionImpl::objectId(const QString &nameIn)
{
    QStringList parts;
    QString cur;
    bool inBracket = false;
    // A dot inside brackets is part of a name, and the brackets themselves are dropped, so
    // "[dbo].[a.b]" splits into "dbo" and "a.b".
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
    // More than four parts, or a trailing dot that leaves the last part empty, cannot name an
    // object.
    if (parts.size() > 4 || parts.last().isEmpty())
        return nullOf(typeInt());
    Resolved r = resolve(parts, false);
    if (r.table)
        return intVal(r.table->id);
    if (r.view)
        return intVal(r.view->id);
    // Procedures have no stored id; they are numbered from 500 in the order the database lists
    // them, so its third procedure yields 502.
    if (r.db) {
        int pid = 500;
        for (const ProcedureDef &p : r.db->procs) {
            // Matching uses procKey of the stored name against the lower-cased last part of the
            // input name.
            if (procKey(p.name) == parts.last().toLower())
                return intVal(pid);
            ++pid;
        }
    }
    return nullOf(typeInt());
}

// Infers an expression's result type from its kind and children without evaluating row data.
// Column and Subquery kinds still bind or plan against the scope.
TypeInfo SessionImpl::typeOf(const Expr &e, const Scope *sc)
{
    switch (e.kind) {
    case Expr::Const: return e.value.t;
    case Expr::Var: return variable(e.name).type;
    // @@identity and the two string globals have fixed types here, so a NULL identity or a call
    // before any row still types correctly; other globals are typed by evaluating them.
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
    // Negation widens tinyint and bit to int; other types keep their own type.
    case Expr::Neg: {
        TypeInfo t = typeOf(*e.args[0], sc);
        if (t.type == SqlType::TinyInt || t.type == SqlType::Bit)
            t = typeInt();
        return t;
    }
    case Expr::BitNot:
    case Expr::BitOp: return typeInt();
    case Expr::Arith: return arithType(e.op, typeOf(*e.args[0], sc), typeOf(*e.args[1], sc));
    // The CASE type is the highest type over all non-NULL-literal branches. A bare NULL branch
    // adds no type, and if every branch is NULL the default TypeInfo is returned.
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
        // Covers both count and count_big by prefix: count_big gives bigint, and count or any
        // other "count..." name gives int.
        if (e.name.startsWith(QLatin1String("count")))
            return typeInt(e.name == QLatin1String("count_big") ? SqlType::BigInt : SqlType::Int);
        TypeInfo t = typeOf(*e.args[0], sc);
        if (e.name == QLatin1String("sum") || e.name == QLatin1String("avg")) {
            // Integral sums and averages widen to int, or stay bigint for bigint, so tinyint and
            // smallint inputs do not overflow their narrow type.
            if (isIntegral(t.type))
                return typeInt(t.type == SqlType::BigInt ? SqlType::BigInt : SqlType::Int);
            // Decimal results always get precision 38. avg raises the scale to at least 6, so avg
            // of decimal(10,2) is decimal(38,6) while sum stays decimal(38,2).
            if (t.type == SqlType::Decimal)
                return typeDecimal(38, e.name == QLatin1String("avg") ? std::max(t.scale, 6) : t.scale);
            // String operands are rejected for sum and avg. min and max over strings fall through
            // and keep the input type.
            if (isString(t.type))
                raise(8117, QStringLiteral("Operand data type %1 is invalid for %2 operator.").arg(typeName(t), e.name),
                      SqlError::Batch);
        }
        return t;
    }
    case Expr::Subquery: {
        // A scalar subquery must yield exactly one column; its type is that column's type.
        QVector<Column> cols = selectColumns(*e.sub, sc);
        if (cols.size() != 1)
            raise(116,
                  QStringLiteral(
                      "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."),
                  SqlError::Batch);
        return cols[0].type;
    }
    // Every other kind is a predicate, typed as bit.
    default: return typeInt(SqlType::Bit);
    }
}

// Maps a three-way compare result c onto comparison operator code op: 0 is =, 1 is <>, 2 is <, 3
// is <=, 4 is >, and any other code is >=.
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

// Recursive LIKE matcher over value s from si and pattern p from pi. Comparisons use
// collation-aware equality, and esc, when set, makes the next pattern character literal.
static bool likeMatch(const QString &s, int si, const QString &p, int pi, QChar esc)
{
    while (pi < p.size()) {
        QChar pc = p[pi];
        // An escape character at the very end of the pattern has nothing to escape, so it falls
        // through and is treated as an ordinary character.
        if (!esc.isNull() && pc == esc && pi + 1 < p.size()) {
            if (si >= s.size() || !collateCharEqual(s[si], p[pi + 1]))
                return false;
            ++si;
            pi += 2;
            continue;
        }
        // A run of % collapses to one. If the pattern ends there, the rest of the value matches
        // whatever it holds.
        if (pc == QLatin1Char('%')) {
            while (pi < p.size() && p[pi] == QLatin1Char('%'))
                ++pi;
            if (pi == p.size())
                return true;
            // A plain character next: only the places that hold it can match.
            const QChar next = p[pi];
            // _, [, blank and the escape character are not treated as plain, so every position is
            // tried for them.
            const bool plain =
                next != QLatin1Char('_') && next != QLatin1Char('[') && next != QLatin1Char(' ') && (esc.isNull() || next != esc);
            // k reaches s.size() so that % can also match the whole remaining value, leaving the
            // rest of the pattern to match the empty tail.
            for (int k = si; k <= s.size(); ++k) {
                if (plain && (k == s.size() || !collateCharEqual(s[k], next)))
                    continue;
                if (likeMatch(s, k, p, pi, esc))
                    return true;
            }
            return false;
        }
        // Every remaining pattern element needs one value character, so an exhausted value fails
        // here.
        if (si >= s.size())
            return false;
        if (pc == QLatin1Char('_')) {
            ++si;
            ++pi;
            continue;
        }
        if (pc == QLatin1Char('[')) {
            // A [ without a closing ] is not a set; control drops to the literal compare below and
            // [ must match itself.
            int close = p.indexOf(QLatin1Char(']'), pi + 1);
            if (close > pi) {
                QString set = p.mid(pi + 1, close - pi - 1);
                bool negate = set.startsWith(QLatin1Char('^'));
                if (negate)
                    set = set.mid(1);
                bool hit = false;
                QString ch = QString(s[si]);
                for (int k = 0; k < set.size(); ++k) {
                    // A hyphen between two characters forms an inclusive range compared by
                    // collation, so [a-f] accepts "c". A hyphen at either end of the set is taken
                    // literally.
                    if (k + 2 < set.size() && set[k + 1] == QLatin1Char('-')) {
                        if (collateCompare(ch, QString(set[k])) >= 0 && collateCompare(ch, QString(set[k + 2])) <= 0)
                            hit = true;
                        k += 2;
                    } else if (collateCompare(ch, QString(set[k])) == 0) {
                        hit = true;
                    }
                }
                // A hit inside a ^ set, or a miss in a normal set, fails the match.
                if (hit == negate)
                    return false;
                ++si;
                pi = close + 1;
                continue;
            }
        }
        if (!collateCharEqual(s[si], pc))
            return false;
        ++si;
        ++pi;
    }
    // Trailing blanks of the value still match.
    while (si < s.size() && s[si] == QLatin1Char(' '))
        ++si;
    // For example, "ab  " LIKE "ab" succeeds, because the two trailing blanks are skipped before
    // this length check.
    return si == s.size();
}

// The value of e without copying it when it already exists (columns,
// variables, constants); otherwise computed into tmp.
const Val &SessionImpl::evalRef(const Expr &e, const Scope *sc, Val &tmp)
{
    // Only constants, variables and columns that have a current row return a reference into
    // existing storage. The caller's tmp must outlive the returned reference whenever any other
    // kind is computed into it.
    switch (e.kind) {
    case Expr::Const: return e.value;
    case Expr::Var: return variableOf(e).value;
    case Expr::Column: {
        int d, i;
        bindColumn(e, sc, &d, &i);
        // Walks out to the scope chosen by bindColumn, using the depth it reported.
        const Scope *s = sc;
        for (int k = 0; k < d; ++k)
            s = s->outer;
        if (s->row)
            return s->row[i];
        // With no current row the column has no stored value, so eval below produces a NULL of the
        // column's type.
        break;
    }
    default: break;
    }
    tmp = eval(e, sc);
    return tmp;
}

// Resolves a CAST target type, memoised per Expr address while the select cache is active so each
// row of a scan does not resolve it again.
TypeInfo SessionImpl::castType(const Expr &e)
{
    if (!selectCacheActive())
        return resolveType(e.castType);
    auto it = m_selectCache.castTypes.constFind(&e);
    if (it == m_selectCache.castTypes.cend())
        it = m_selectCache.castTypes.insert(&e, resolveType(e.castType));
    return *it;
}

// Same memoisation for a scalar subquery's type, which otherwise would plan the subquery's select
// list on every evaluation.
TypeInfo SessionImpl::subqueryType(const Expr &e, const Scope *sc)
{
    if (!selectCacheActive())
        return typeOf(e, sc);
    auto it = m_selectCache.subqueryTypes.constFind(&e);
    if (it == m_selectCache.subqueryTypes.cend())
        it = m_selectCache.subqueryTypes.insert(&e, typeOf(e, sc));
    return *it;
}

// Builds, once per statement, a hash set of an IN list's values when every item is a constant or
// variable. It returns null when the list cannot be used that way.
const Expr::InSet *SessionImpl::listInSet(const Expr &e, const Scope *sc)
{
    // The set is rebuilt when the statement stamp moves on, so variable values are read once per
    // statement and stay fixed for all of its rows.
    if (e.inSetStamp != m_engine->statementStamp) {
        std::shared_ptr<Expr::InSet> set = std::make_shared<Expr::InSet>();
        bool text = false;
        // Item 0 is the tested value, so the list starts at index 1. The loop also stops as soon
        // as the set has been abandoned.
        for (int k = 1; k < e.args.size() && set; ++k) {
            const Expr &x = *e.args[k];
            if (x.kind != Expr::Const && x.kind != Expr::Var) {
                set.reset();
                break;
            }
            Val tx;
            const Val &v = evalRef(x, sc, tx);
            if (v.null) {
                set->hasNull = true;
            } else if (isString(v.t.type) && !set->integral) {
                text = true;
                set->keys.insert(keyOf(v));
            } else if (isIntegral(v.t.type) && !text) {
                set->integral = true;
                set->ints.insert(v.i);
            } else {
                set.reset(); // compared by other rules
            }
        }
        e.inSet = set;
        e.inSetStamp = m_engine->statementStamp;
    }
    return e.inSet.get();
}

// Evaluates a predicate with three-valued logic: 1 is true, 0 is false and -1 is unknown (NULL).
int SessionImpl::truth(const Expr &e, const Scope *sc)
{
    switch (e.kind) {
    // AND: false on either side wins even if the other side is unknown, and the right side is
    // skipped once the left is false.
    case Expr::And: {
        int a = truth(*e.args[0], sc);
        if (a == 0)
            return 0;
        int b = truth(*e.args[1], sc);
        if (b == 0)
            return 0;
        return (a == 1 && b == 1) ? 1 : -1;
    }
    // OR: true on either side wins, and the result is false only when both sides are false.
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
        // NOT keeps unknown as unknown and otherwise swaps 1 and 0.
        return a < 0 ? -1 : 1 - a;
    }
    case Expr::Cmp: {
        Val ta, tb;
        const Val &a = evalRef(*e.args[0], sc, ta);
        const Val &b = evalRef(*e.args[1], sc, tb);
        // Any NULL operand makes a comparison unknown, whatever the operator.
        if (a.null || b.null)
            return -1;
        return cmpResult(compare(a, b), e.cmp);
    }
    case Expr::IsNull: {
        Val t;
        bool n = evalRef(*e.args[0], sc, t).null;
        // IS [NOT] NULL never yields unknown.
        return e.negate ? !n : n;
    }
    case Expr::Between: {
        Val v = eval(*e.args[0], sc), lo = eval(*e.args[1], sc), hi = eval(*e.args[2], sc);
        int r;
        if (v.null)
            r = -1;
        else {
            // Each bound becomes 1, 0 or -1 when that bound is NULL. For example, 5 BETWEEN NULL
            // AND 3 is false, because the upper bound fails outright, while 2 BETWEEN NULL AND 3
            // is unknown.
            int a = lo.null ? -1 : (compare(v, lo) >= 0);
            int b = hi.null ? -1 : (compare(v, hi) <= 0);
            r = (a == 0 || b == 0) ? 0 : ((a == 1 && b == 1) ? 1 : -1);
        }
        // NOT BETWEEN swaps only a known result; unknown stays unknown.
        return e.negate && r >= 0 ? 1 - r : r;
    }
    case Expr::Like: {
        // Read in place: a scan evaluates this for every row.
        Val tv, tp;
        const Val &v = evalRef(*e.args[0], sc, tv);
        const Val &p = evalRef(*e.args[1], sc, tp);
        if (v.null || p.null)
            return -1;
        QChar esc;
        if (e.args.size() > 2) {
            Val tx;
            const Val &x = evalRef(*e.args[2], sc, tx);
            // Only the first character of the escape argument is used. A NULL or empty escape
            // leaves esc unset, so there is no escaping.
            if (!x.null && !x.s.isEmpty())
                esc = x.s[0];
        }
        // Non-string operands are turned into text first, so 123 LIKE '1%' matches. When both are
        // already strings they are passed through without a copy.
        const bool m = isString(v.t.type) && isString(p.t.type)
                           ? likeMatch(v.s, 0, p.s, 0, esc)
                           : likeMatch(isString(v.t.type) ? v.s : toText(v), 0, isString(p.t.type) ? p.s : toText(p), 0, esc);
        return e.negate ? !m : m;
    }
    case Expr::InList: {
        Val tv;
        const Val &v = evalRef(*e.args[0], sc, tv);
        if (v.null)
            return -1;
        const bool text = isString(v.t.type);
        // The hash-set path is used only for text or integral values with more than eight list
        // items (args holds the value plus the list); shorter lists take the linear scan.
        if ((text || isIntegral(v.t.type)) && e.args.size() > 9) {
            const Expr::InSet *set = listInSet(e, sc);
            // A list of nulls only fits either kind.
            if (set && (text ? !set->integral : set->integral || set->keys.isEmpty())) {
                if (text ? set->keys.contains(keyOf(v)) : set->ints.contains(v.i))
                    return e.negate ? 0 : 1;
                // Not found, but the list held a NULL, so the result is unknown rather than false.
                if (set->hasNull)
                    return -1;
                return e.negate ? 1 : 0;
            }
        }
        bool unknown = false;
        // Linear scan: the first equal item decides. Any NULL item turns a miss into unknown, for
        // both IN and NOT IN.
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
            raise(116,
                  QStringLiteral(
                      "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."),
                  SqlError::Batch);
        // An empty subquery result settles IN as false and NOT IN as true even when the tested
        // value is NULL. That is why this check comes before the NULL check.
        if (o.rows.isEmpty())
            return e.negate ? 1 : 0;
        // A NULL value against a non-empty result is unknown.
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
        // EXISTS is never unknown: any row makes it true.
        return o.rows.isEmpty() ? 0 : 1;
    }
    default: break;
    }
    // Any other kind cannot serve as a condition. The message quotes the column name when there is
    // one, and ")" otherwise.
    raise(4145,
          QStringLiteral("An expression of non-boolean type specified in a context where a condition is expected, near '%1'.")
              .arg(e.kind == Expr::Column ? e.name : QStringLiteral(")")),
          SqlError::Batch);
}

// Computes an aggregate over the rows of the nearest grouping scope, evaluating its argument once
// per row in a scope built around that row.
Val SessionImpl::evalAggregate(const Expr &e, const Scope *sc)
{
    const Scope *gs = sc;
    // The group may belong to an outer scope, as when an aggregate sits inside a subquery and
    // refers to the enclosing group.
    while (gs && !gs->group)
        gs = gs->outer;
    if (!gs)
        raise(
            147,
            QStringLiteral(
                "An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING clause or a select list, and the column being aggregated is an outer reference."),
            SqlError::Batch);
    const auto &rows = *gs->group;
    TypeInfo rt = typeOf(e, gs);
    // COUNT(*) is the row count of the group, NULLs included.
    if (e.star)
        return intVal(rows.size(), rt.type);
    qint64 count = 0;
    Val acc = nullOf(rt);
    QSet<QString> seen;
    double fsum = 0;
    for (const QVector<Val> *r : rows) {
        // Each row is evaluated in a temporary scope that keeps the group's layout and outer
        // chain, so outer references still bind.
        Scope rs{gs->layout, r->constData(), gs->outer, nullptr};
        Val v = eval(*e.args[0], &rs);
        // NULL inputs are skipped by every aggregate, and DISTINCT drops values whose keyOf text
        // was already seen.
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
            // Float results accumulate in a double. Exact types add into acc and convert back to
            // the result type after each step.
            if (isApprox(rt.type))
                fsum += toDouble(v);
            else
                acc = acc.null ? convert(v, rt) : convert(add(acc, v), rt);
        }
    }
    if (e.name.startsWith(QLatin1String("count")))
        return intVal(count, rt.type);
    // With no non-NULL input, every aggregate except count returns NULL.
    if (count == 0)
        return nullOf(rt);
    if (isApprox(rt.type) && (e.name == QLatin1String("sum") || e.name == QLatin1String("avg")))
        return floatVal(e.name == QLatin1String("avg") ? fsum / count : fsum);
    if (e.name == QLatin1String("avg"))
        return convert(div(acc, intVal(count, SqlType::BigInt)), rt);
    return convert(acc, rt);
}

// Computes an expression's value. Predicate kinds fall to truth and come back as a bit that may be
// NULL.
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
        // A column with no current row evaluates to NULL of the column's type.
        if (!s->row)
            return nullOf(s->layout->cols[i].type);
        return s->row[i];
    }
    case Expr::Neg: return neg(eval(*e.args[0], sc));
    case Expr::BitNot: {
        Val v = eval(*e.args[0], sc);
        if (v.null)
            return v;
        // Non-integral operands are converted to int first. A bit is then negated logically, so ~1
        // is 0, while other integer types get a bitwise complement.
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
        // Both operands are widened to bigint before the bitwise operation. A NULL on either side
        // gives a NULL int.
        qint64 x = convert(a, typeInt(SqlType::BigInt)).i, y = convert(b, typeInt(SqlType::BigInt)).i;
        qint64 r = e.op == '&' ? (x & y) : e.op == '|' ? (x | y) : (x ^ y);
        return intVal(r);
    }
    case Expr::Case: {
        // The result type comes from typeOf on every evaluation, and every branch is converted to
        // it so all rows share one type.
        TypeInfo rt = typeOf(e, sc);
        Val operand;
        if (e.caseOperand)
            operand = eval(*e.caseOperand, sc);
        for (const auto &w : e.whens) {
            bool hit;
            if (e.caseOperand) {
                Val x = eval(*w.first, sc);
                // Simple CASE: a NULL operand or a NULL WHEN value never matches, so CASE NULL
                // WHEN NULL falls to ELSE.
                hit = !operand.null && !x.null && compare(operand, x) == 0;
            } else {
                // Searched CASE: only a definite true picks the branch; unknown is passed over
                // like false.
                hit = truth(*w.first, sc) == 1;
            }
            if (hit)
                return convert(eval(*w.second, sc), rt);
        }
        return e.elseExpr ? convert(eval(*e.elseExpr, sc), rt) : nullOf(rt);
    }
    case Expr::Cast: {
        TypeInfo t = castType(e);
        int style = -1;
        if (e.args.size() > 1) {
            Val s = eval(*e.args[1], sc);
            // An optional second argument carries the conversion style. A NULL style is treated as
            // -1, the same as no style.
            style = s.null ? -1 : int(convert(s, typeInt()).i);
        }
        return convert(eval(*e.args[0], sc), t, true, style);
    }
    case Expr::Func: return evalFunc(e, sc);
    case Expr::Aggregate: return evalAggregate(e, sc);
    case Expr::Subquery: {
        TypeInfo t = subqueryType(e, sc);
        Output o = runSelect(*e.sub, sc, 2);
        // More than one row from a scalar subquery is an error. No rows gives NULL of the
        // subquery's type.
        if (o.rows.size() > 1)
            raise(
                512,
                QStringLiteral(
                    "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or when the subquery is used as an expression."));
        if (o.rows.isEmpty())
            return nullOf(t);
        return convert(std::as_const(o.rows)[0][0], t);
    }
    default: {
        // Predicates become bit 1 or 0, and unknown becomes a NULL bit.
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
        {"isnull", {2, 2}},    {"coalesce", {2, 254}}, {"nullif", {2, 2}},        {"substring", {3, 3}},
        {"left", {2, 2}},      {"right", {2, 2}},      {"ltrim", {1, 1}},         {"rtrim", {1, 1}},
        {"upper", {1, 1}},     {"lower", {1, 1}},      {"reverse", {1, 1}},       {"replace", {3, 3}},
        {"len", {1, 1}},       {"datalength", {1, 1}}, {"charindex", {2, 3}},     {"space", {1, 1}},
        {"replicate", {2, 2}}, {"str", {1, 3}},        {"char", {1, 1}},          {"nchar", {1, 1}},
        {"ascii", {1, 1}},     {"unicode", {1, 1}},    {"isnumeric", {1, 1}},     {"newid", {0, 0}},
        {"year", {1, 1}},      {"month", {1, 1}},      {"day", {1, 1}},           {"datepart", {2, 2}},
        {"dateadd", {3, 3}},   {"datediff", {3, 3}},   {"abs", {1, 1}},           {"sign", {1, 1}},
        {"floor", {1, 1}},     {"ceiling", {1, 1}},    {"round", {2, 3}},         {"power", {2, 2}},
        {"sqrt", {1, 1}},      {"rand", {0, 1}},       {"db_id", {0, 1}},         {"object_name", {1, 2}},
        {"getdate", {0, 0}},   {"getutcdate", {0, 0}}, {"sysdatetime", {0, 0}},   {"scope_identity", {0, 0}},
        {"object_id", {1, 2}}, {"db_name", {0, 1}},    {"user_name", {0, 1}},     {"suser_sname", {0, 1}},
        {"host_name", {0, 0}}, {"app_name", {0, 0}},   {"ident_current", {1, 1}}, {"system_user", {0, 0}}};
    auto it = arity.find(e.name);
    if (it == arity.end())
        raise(195, QStringLiteral("'%1' is not a recognized built-in function name.").arg(e.name), SqlError::Batch);
    const int n = e.args.size();
    // When min equals max, the exact-count message is used; otherwise the range message. For
    // example, round with one argument reports "requires 2 to 3 arguments".
    if (n < it->first || n > it->second) {
        if (it->first == it->second)
            raise(174, QStringLiteral("The %1 function requires %2 argument(s).").arg(e.name).arg(it->first), SqlError::Batch);
        raise(189, QStringLiteral("The %1 function requires %2 to %3 arguments.").arg(e.name).arg(it->first).arg(it->second),
              SqlError::Batch);
    }
}

// Gives each built-in function's result type from its name and argument types. It runs checkArity
// first, so the count checks below are never reached for names in the arity table.
TypeInfo SessionImpl::funcType(const Expr &e, const Scope *sc)
{
    checkArity(e);
    const QString &n = e.name;
    auto argType = [&](int k) { return typeOf(*e.args[k], sc); };
    auto need = [&](int k) {
        if (e.args.size() != k)
            argCountError(n, k);
    };
    // ISNULL takes the first argument's type unless that argument is a NULL literal, in which case
    // the second argument supplies the type.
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
        // COALESCE takes the highest type among its non-NULL-literal arguments. If all of them are
        // NULL literals, the default TypeInfo is returned.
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
        // String functions type by their first argument. A non-string becomes varchar(30), text
        // becomes varchar(8000), ntext becomes nvarchar(4000), and fixed char types become varying
        // types with the same length, so upper of char(10) is varchar(10).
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
        // REPLACE can lengthen its input, so its result gets the full 4000 or 8000 length instead.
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
    // Math functions keep the argument type, except that strings become float and floor or ceiling
    // of decimal(p,s) becomes decimal(p,0).
    if (n == QLatin1String("abs") || n == QLatin1String("round") || n == QLatin1String("floor") || n == QLatin1String("ceiling")
        || n == QLatin1String("sign")) {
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

// Maps a datepart argument to an internal code: 0 year, 1 month, 2 day, 3 hour, 4 minute, 5
// second, 6 millisecond, 7 week, 8 weekday.
static int datePartCode(const Expr &e)
{
    // The part may arrive as a bare identifier, parsed as a column, or as a string constant; both
    // are lower-cased before matching. Any other kind yields an empty name and the error below.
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

// Evaluates a built-in function call. funcType runs first, so arity errors come before any
// argument is evaluated, and rt is the type most branches convert to.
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
        // The chosen argument is converted to ISNULL's result type, which comes from the first
        // argument. For example, ISNULL(NULL-valued varchar(2) column, 'abc') is cut to that
        // varchar(2) type by the conversion.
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
        // NULLIF returns its first argument unchanged when the two are not equal.
        return a;
    }
    if (n == QLatin1String("getdate") || n == QLatin1String("sysdatetime"))
        return dateVal(dateTimeToTicks(QDateTime::currentDateTime()));
    if (n == QLatin1String("getutcdate")) {
        QDateTime u = QDateTime::currentDateTimeUtc();
        // The UTC clock reading is rebuilt from its date and time fields, so the ticks hold UTC
        // wall-clock values in the same form as getdate.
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
        // With a type argument, the id is kept only when the object kind matches: "U" for a table,
        // "V" for a view and "P" otherwise. The argument is trimmed and upper-cased first, so 'u '
        // counts as "U".
        if (!id.null && e.args.size() == 2) {
            QString want = text(arg(1)).trimmed().toUpper();
            QString name = text(a);
            // For the kind check, only the text after the last dot is resolved, with its brackets
            // removed.
            Resolved r =
                resolve(QStringList{name.section(QLatin1Char('.'), -1).remove(QLatin1Char('[')).remove(QLatin1Char(']'))}, false);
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
        // NULL when the name is not a table, or when the table has never handed out an identity
        // value.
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
        // Start is 1-based, and the window from start-1 to start-1+len is clipped to the string.
        // For example, substring('hello', 0, 3) covers positions -1 to 2, which clips to "he".
        qint64 start = toInt(st), len = toInt(ln);
        // A negative length raises an error, while a start beyond the end just yields an empty
        // string.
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
        // A negative count raises an error, and the message names LEFT or RIGHT in upper case.
        if (len < 0)
            raise(536, QStringLiteral("Invalid length parameter passed to the %1 function.").arg(n.toUpper()));
        QString str = text(s);
        Val r = strVal(n == QLatin1String("left") ? str.left(int(len)) : str.right(int(len)), isUnicode(rt.type));
        r.t = rt;
        return r;
    }
    if (n == QLatin1String("ltrim") || n == QLatin1String("rtrim") || n == QLatin1String("upper") || n == QLatin1String("lower")
        || n == QLatin1String("reverse")) {
        if (e.args.size() != 1)
            argCountError(n, 1);
        Val s = arg(0);
        if (s.null)
            return nullOf(rt);
        QString str = text(s);
        // The trims remove only blank characters (U+0020); tabs and newlines are kept.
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
        // Matching ignores case. An empty search string leaves the input unchanged.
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
        // Trailing blanks are not counted but leading ones are, so len('  ab  ') is 4.
        int k = str.size();
        while (k > 0 && str[k - 1] == QLatin1Char(' '))
            --k;
        return intVal(k);
    }
    if (n == QLatin1String("datalength")) {
        Val s = arg(0);
        if (s.null)
            return nullOf(rt);
        // Unicode strings count two bytes per character and binary values count their bytes.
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
        // The optional start is 1-based and clamped to at least the first character; the result is
        // a 1-based position, or 0 when not found.
        int start = e.args.size() > 2 ? int(std::max<qint64>(toInt(arg(2)) - 1, 0)) : 0;
        QString hay = text(s), needle = text(f);
        for (int k = start; k + needle.size() <= hay.size(); ++k)
            if (collateCompare(hay.mid(k, needle.size()), needle) == 0
                || (needle.trimmed().isEmpty() && hay.mid(k, needle.size()) == needle))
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
        // Length defaults to 10 and is clamped to 1..8000; decimals default to 0 and are clamped
        // to 0..16.
        int len = e.args.size() > 1 ? int(std::clamp<qint64>(toInt(arg(1)), 1, 8000)) : 10;
        int dec = e.args.size() > 2 ? int(std::clamp<qint64>(toInt(arg(2)), 0, 16)) : 0;
        QString s = QString::number(toDouble(convert(v, typeInt(SqlType::Float))), 'f', dec);
        // A number too wide for the length becomes that many asterisks. For example, str(123.456,
        // 5, 2) formats as "123.46", which is six characters, so it yields "*****". Shorter
        // results are right-justified with blanks.
        return strVal(s.size() > len ? QString(len, QLatin1Char('*')) : s.rightJustified(len, QLatin1Char(' ')));
    }
    if (n == QLatin1String("char") || n == QLatin1String("nchar")) {
        Val v = arg(0);
        if (v.null)
            return nullOf(rt);
        // The code is cut to 16 bits, giving one UTF-16 unit.
        return strVal(QString(QChar(ushort(toInt(v)))), n == QLatin1String("nchar"));
    }
    if (n == QLatin1String("ascii") || n == QLatin1String("unicode")) {
        Val v = arg(0);
        if (v.null || text(v).isEmpty())
            return nullOf(rt);
        // Returns the first UTF-16 unit's code; an empty string gives NULL.
        return intVal(text(v)[0].unicode());
    }
    if (n == QLatin1String("isnumeric")) {
        Val v = arg(0);
        if (v.null)
            return intVal(0);
        // Non-strings are judged by their type alone. Strings count as numeric when their trimmed
        // text parses as a double.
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
        // Non-datetime arguments are converted to datetime through asDate first.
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
        // Week uses the ISO week number of the date.
        case 7: return intVal(dt.date().weekNumber());
        // Qt numbers Monday 1 to Sunday 7, so %7+1 makes Sunday 1, Monday 2 and Saturday 7.
        default: return intVal(dt.date().dayOfWeek() % 7 + 1);
        }
    }
    if (n == QLatin1String("dateadd")) {
        int part = datePartCode(*e.args[0]);
        Val num = arg(1), v = arg(2);
        if (num.null || v.null)
            return nullOf(rt);
        qint64 k = toInt(num);
        // Amounts beyond four billion are rejected before any date arithmetic, which also keeps
        // the int casts for years and months in range.
        if (k > 4000000000LL || k < -4000000000LL)
            raise(517, QStringLiteral("Adding a value to a 'datetime' column caused an overflow."));
        QDateTime dt = ticksToDateTime(asDate(v).i);
        switch (part) {
        case 0: dt = dt.addYears(int(k)); break;
        case 1: dt = dt.addMonths(int(k)); break;
        case 2:
        // Weekday adds days, week adds seven days per unit, and millisecond falls to the default
        // branch.
        case 8: dt = dt.addDays(k); break;
        case 7: dt = dt.addDays(7 * k); break;
        case 3: dt = dt.addSecs(3600 * k); break;
        case 4: dt = dt.addSecs(60 * k); break;
        case 5: dt = dt.addSecs(k); break;
        default: dt = dt.addMSecs(k); break;
        }
        // Results outside years 1753..9999, or invalid dates, raise the overflow error.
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
        // DATEDIFF counts boundaries crossed, not elapsed time. For example, from 31 Dec to 1 Jan
        // of the next year the year difference is 1.
        case 0: return intVal(y.date().year() - x.date().year());
        case 1: return intVal((y.date().year() - x.date().year()) * 12 + y.date().month() - x.date().month());
        case 2:
        case 8: return intVal(x.date().daysTo(y.date()));
        case 7:
            // Each date is moved back to its own Sunday (dayOfWeek%7 is 0 on Sunday), and whole
            // weeks between those Sundays are counted.
            return intVal(x.date().addDays(-(x.date().dayOfWeek() % 7)).daysTo(y.date().addDays(-(y.date().dayOfWeek() % 7)))
                          / 7);
        case 3:
            // Both times are cut to the hour before subtracting, so 10:59 to 11:01 counts as one
            // hour.
            return intVal((QDateTime(y.date(), QTime(y.time().hour(), 0)).toSecsSinceEpoch()
                           - QDateTime(x.date(), QTime(x.time().hour(), 0)).toSecsSinceEpoch())
                          / 3600);
        case 4:
            return intVal((QDateTime(y.date(), QTime(y.time().hour(), y.time().minute())).toSecsSinceEpoch()
                           - QDateTime(x.date(), QTime(x.time().hour(), x.time().minute())).toSecsSinceEpoch())
                          / 60);
        case 5: return intVal(x.secsTo(y));
        default: return intVal(x.msecsTo(y));
        }
    }
    // Numbers.
    if (n == QLatin1String("abs") || n == QLatin1String("sign") || n == QLatin1String("floor") || n == QLatin1String("ceiling")
        || n == QLatin1String("round")) {
        Val v = arg(0);
        if (v.null)
            return nullOf(rt);
        // String arguments are converted to the float result type before any math.
        if (isString(v.t.type))
            v = convert(v, rt);
        if (n == QLatin1String("abs"))
            return compare(v, intVal(0)) < 0 ? neg(v) : v;
        if (n == QLatin1String("sign")) {
            int c = compare(v, intVal(0));
            // The sign is -1, 0 or 1, converted to the argument's type.
            return convert(intVal(c < 0 ? -1 : (c > 0 ? 1 : 0)), rt);
        }
        // Integer inputs need no rounding and are returned unchanged.
        if (isIntegral(v.t.type))
            return v;
        int digits = n == QLatin1String("round") ? (e.args.size() > 1 ? int(toInt(arg(1))) : 0) : 0;
        if (n == QLatin1String("round") && e.args.size() < 2)
            argCountError(n, 2);
        if (isApprox(v.t.type)) {
            double f = v.f, m = std::pow(10.0, digits);
            double r = n == QLatin1String("floor")     ? std::floor(f)
                       : n == QLatin1String("ceiling") ? std::ceil(f)
                                                       : std::round(f * m) / m;
            Val out = floatVal(r);
            out.t = rt;
            return out;
        }
        // decimal / money
        int s = v.t.type == SqlType::Money ? 4 : v.t.scale;
        const int drop = s - (n == QLatin1String("round") ? std::min(digits, s) : 0);
        // Dropping more than 37 digits returns zero, without building a divisor of 10^38 or more.
        if (drop > 37) {
            Val zero = v;
            zero.d = 0;
            zero.t = n == QLatin1String("round") ? v.t : rt;
            return zero;
        }
        i128 unit = 1;
        for (int k = 0; k < drop; ++k)
            unit *= 10;
        // Division truncates toward zero, so floor steps down and ceiling steps up when a
        // remainder is left. For example, floor(-12.34) at scale 2 has q = -12 and r = -34, so q
        // becomes -13.
        i128 q = v.d / unit, r = v.d % unit;
        if (n == QLatin1String("floor") && r < 0)
            --q;
        else if (n == QLatin1String("ceiling") && r > 0)
            ++q;
        else if (n == QLatin1String("round") && (r < 0 ? -r : r) * 2 >= unit)
            q += v.d < 0 ? -1 : 1;
        Val out = v;
        if (n == QLatin1String("round")) {
            // Round keeps the original scale and zeroes the dropped digits. For example,
            // round(1234.56, -1) at scale 2 gives drop 3 and q = 123, so d becomes 123000, which
            // is 1230.00. Floor and ceiling instead store the quotient under the result type.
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
        // POWER and SQRT compute in double precision; a NULL argument gives NULL.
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
