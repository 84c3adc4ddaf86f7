/*
 * Builds the rows of FROM clauses and runs SELECT statements. source turns one table reference
 * into a Rowset, a layout of qualified columns plus rows. The reference may be a derived table, a
 * join, a stored table, a view or a catalog table built on the fly. sourceList combines a FROM
 * list into a filtered product and hands the WHERE conjuncts to the first source. That source may
 * use them to read fewer rows through a primary-key lookup, a column index or its own conditions,
 * and the unchecked conjuncts go back to the caller. runCore filters, groups and projects one
 * SELECT core, applying DISTINCT, TOP and the ORDER BY keys. runSelect sorts and merges UNION
 * parts, and execSelectStmt runs the statement with m_selectCache enabled. m_soleSource and
 * m_nesting are session state saved and restored around the calls that change them.
 */
#include "tools/wfmag-sandbox/engine/SqlSession.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace wfmag::eng {

// ================================================================ sources

Rowset SessionImpl::virtualTable(Database *db, const QString &name, const QString &q)
{
    // Builds a catalog table from the database's current tables, views, procedures, types and
    // columns. name picks the shape, and q becomes every column's qualifier. Any name not matched
    // below gets the column-listing shape.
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
    // Codes are padded to two characters, so "U" becomes "U ".
    auto c2 = [](const char *x) {
        Val v = strVal(QString::fromLatin1(x));
        v.t.type = SqlType::Char;
        v.t.length = 2;
        v.s = v.s.leftJustified(2, QLatin1Char(' '));
        return v;
    };
    // A missing creation time is replaced by the current time at each read, so that value can
    // differ between reads.
    auto when = [](const QDateTime &d) { return dateVal(dateTimeToTicks(d.isValid() ? d : QDateTime::currentDateTime())); };
    if (name == QLatin1String("sysobjects") || name == QLatin1String("sys.objects") || name == QLatin1String("sys.tables")
        || name == QLatin1String("sys.views")) {
        // The legacy shape has id, xtype and a smallint uid. The others have object_id and an int
        // schema_id, and all shapes carry type.
        bool legacy = name == QLatin1String("sysobjects");
        col("name", sysname);
        col(legacy ? "id" : "object_id", typeInt());
        if (legacy)
            col("xtype", ch2);
        col("type", ch2);
        col(legacy ? "uid" : "schema_id", typeInt(legacy ? SqlType::SmallInt : SqlType::Int));
        col(legacy ? "crdate" : "create_date", typeInt(SqlType::DateTime));
        // sys.tables lists only tables and sys.views only views. sysobjects and sys.objects list
        // both, and procedures appear only in those two.
        bool tables = name != QLatin1String("sys.views");
        bool views = name != QLatin1String("sys.tables");
        if (tables)
            for (const auto &t : db->tables) {
                // Tables whose names start with '#' are left out here.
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
            // Procedures have no stored id. They are numbered from 500 in map order on each read,
            // so an id can shift when procedures are added.
            int pid = 500;
            for (const ProcedureDef &p : db->procs) {
                // The full name is shown when procKey leaves it equal to its lower-cased form;
                // otherwise only the part after the last dot is shown.
                QVector<Val> row{s(procKey(p.name) == p.name.toLower() ? p.name : p.name.section(QLatin1Char('.'), -1)),
                                 intVal(pid++)};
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
        static const char *builtins[] = {"int",   "smallint", "tinyint", "bigint",    "bit",   "decimal", "numeric",
                                         "float", "real",     "money",   "datetime",  "char",  "varchar", "text",
                                         "nchar", "nvarchar", "ntext",   "varbinary", "image", "sysname"};
        // Built-in types get ids from 30 in list order. User types show the id stored for them,
        // which sp_addtype numbers from 257.
        int id = 30;
        for (const char *b : builtins)
            add({s(QString::fromLatin1(b)), intVal(id++), intVal(0, SqlType::Bit)});
        for (const UserType &u : db->types)
            add({s(u.name), intVal(u.id), intVal(1, SqlType::Bit)});
    } else if (name == QLatin1String("sysdatabases") || name == QLatin1String("sys.databases")) {
        col("name", sysname);
        col(name == QLatin1String("sysdatabases") ? "dbid" : "database_id", typeInt());
        // A database id is its 1-based position in the engine's list.
        int id = 1;
        for (const Database &d : m_engine->dbs)
            add({s(d.name), intVal(id++)});
    } else if (name == QLatin1String("information_schema.tables")) {
        col("TABLE_CATALOG", sysname);
        col("TABLE_SCHEMA", sysname);
        col("TABLE_NAME", sysname);
        col("TABLE_TYPE", typeVarChar(10));
        // The schema is always "dbo", and every table in the map is listed, including names
        // starting with '#'.
        for (const auto &t : db->tables)
            add({s(db->name), s(QStringLiteral("dbo")), s(t->name), strVal(QStringLiteral("BASE TABLE"))});
        for (const auto &v : db->views)
            add({s(db->name), s(QStringLiteral("dbo")), s(v->name), strVal(QStringLiteral("VIEW"))});
    } else {
        // information_schema.columns, sys.columns, syscolumns
        bool info = name == QLatin1String("information_schema.columns");
        // Each name has an upper-case form for information_schema.columns and a lower-case form
        // otherwise. The maximum length is filled only for string types and is NULL for the
        // others.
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
    // Each column of a derived table needs a name. An unnamed expression raises 8155 with its
    // 1-based position.
    if (ref.kind == TableRef::Derived) {
        QVector<Column> cols = selectColumns(*ref.derived, outer);
        for (const Column &c : cols) {
            if (c.name.isEmpty())
                raise(8155,
                      QStringLiteral("No column name was specified for column %1 of '%2'.")
                          .arg(rs.layout.cols.size() + 1)
                          .arg(ref.alias),
                      SqlError::Batch);
            rs.layout.cols.append({ref.alias, c.name, c.type, true});
        }
        // With withRows false only the layout is built; callers use that to plan before reading.
        if (withRows)
            rs.rows = runSelect(*ref.derived, outer).rows;
        return rs;
    }
    // Chains of two or more inner or left joins are read by joinChain. Any other shape falls
    // through to the pairwise join below.
    if (ref.kind == TableRef::Join && withRows) {
        Rowset chain;
        if (joinChain(ref, outer, filters, &chain))
            return chain;
    }
    if (ref.kind == TableRef::Join) {
        // WHERE conditions on the left input alone may narrow it before inner and left joins.
        const bool keepsLeft =
            ref.joinType == TableRef::Inner || ref.joinType == TableRef::Left || ref.joinType == TableRef::Cross;
        // Filters reach the left input only for inner, left and cross joins. For right and full
        // joins, a left row removed early could leave a right row unmatched and add a NULL-padded
        // row the join would not give. The right input is read for its layout only at this point.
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
        KeyPlan plan;
        // A key lookup is used only when the right side is a stored table, the ON clause has
        // conjuncts, the join is inner or left, and planKeyLookup finds every primary-key column
        // fixed by an equality.
        const bool tryLookup = ref.right->kind == TableRef::Table && !on.isEmpty()
                               && (ref.joinType == TableRef::Inner || ref.joinType == TableRef::Left)
                               && planKeyLookup(*ref.right, on, true, &plan);
        bool fullLoaded = false;
        // The whole right input is read at most once, the first time a left row cannot use the
        // lookup.
        auto loadFull = [&]() {
            if (!fullLoaded) {
                r = source(*ref.right, outer, true);
                fullLoaded = true;
            }
        };
        if (!tryLookup)
            loadFull();
        // rightMatched is sized to the rows loaded so far and resized when the right input is
        // loaded late.
        QVector<bool> rightMatched(r.rows.size(), false);
        QVector<Val> combined(ln + rn);
        for (const QVector<Val> &lr : std::as_const(l.rows)) {
            bool matched = false;
            std::copy(lr.begin(), lr.end(), combined.begin());
            QVector<QVector<Val>> one;
            const QVector<QVector<Val>> *candidates = nullptr;
            if (tryLookup) {
                // Lookup values are evaluated against the current left row and the outer scopes.
                Scope ls{&l.layout, lr.constData(), outer, nullptr};
                if (runKeyLookup(plan, &ls, &one))
                    candidates = &one;
            }
            if (!candidates) {
                loadFull();
                if (rightMatched.size() != r.rows.size())
                    rightMatched.resize(r.rows.size());
                candidates = &r.rows;
            }
            // Matches are marked only when the candidates are the full right list, because lookup
            // rows have no index into it. Right and full joins never use the lookup, so their
            // marks are always taken.
            const bool full = candidates == &r.rows;
            for (int k = 0; k < candidates->size(); ++k) {
                const QVector<Val> &rr = (*candidates)[k];
                std::copy(rr.begin(), rr.end(), combined.begin() + ln);
                bool ok = true;
                if (ref.on) {
                    Scope sc{&rs.layout, combined.constData(), outer, nullptr};
                    // The ON condition must be true; an unknown result rejects the pair.
                    ok = truth(*ref.on, &sc) == 1;
                }
                if (ok) {
                    matched = true;
                    if (full)
                        rightMatched[k] = true;
                    rs.rows.append(combined);
                }
            }
            // An unmatched left row in a left or full join is padded with typed NULLs for the
            // right columns.
            if (!matched && (ref.joinType == TableRef::Left || ref.joinType == TableRef::Full)) {
                QVector<Val> row = lr;
                for (const LayoutCol &c : r.layout.cols)
                    row.append(nullOf(c.type));
                rs.rows.append(row);
            }
        }
        // Right and full joins then add each right row no left row matched, padded with NULLs on
        // the left. These rows come after all rows driven by the left input.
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
    // When the filters fix every primary-key column of a stored table, the key index supplies the
    // rows and the code below is skipped.
    if (withRows && filters && keyLookup(ref, *filters, outer, &rs))
        return rs;
    // The qualifier is the alias, or the last name part lower-cased.
    QString q = ref.alias.isEmpty() ? ref.parts.last().toLower() : ref.alias;
    const RefInfo info = resolveRef(ref, q);
    const Resolved &r = info.resolved;
    if (r.table) {
        rs.layout = info.layout;
        if (withRows) {
            // m_soleSource is set by sourceList. It lets indexProbe take values from the outer
            // query's row.
            const bool sole = m_soleSource;
            QVector<ExprP> own;
            if (filters)
                own = ownFilters(ref, *filters, rs.layout);
            // Conditions that fix a column to values read the matching rows
            // through the column's index instead of a scan.
            QVector<int> probed;
            // Rows found through an index are checked against this source's own conditions. The
            // caller checks all conditions again.
            if (filters && indexProbe(*r.table, q, rs.layout, *filters, outer, sole, &probed)) {
                for (int k : std::as_const(probed)) {
                    const QVector<Val> &row = r.table->rows.at(k);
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
            } else if (own.isEmpty()) {
                // With no own conditions, the whole table is copied.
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
            raise(217, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."),
                  SqlError::Batch);
        // The Undo guard decrements m_nesting on every exit, including errors raised by the view's
        // SELECT. The view is read with no outer scope, so it cannot see the enclosing query's
        // columns.
        ++m_nesting;
        struct Undo {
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
    // Every name not resolved to a table or a view goes to virtualTable. Its rows are built and
    // then dropped when they are not wanted.
    Rowset v = virtualTable(r.db, r.virtualName, q);
    if (!withRows)
        v.rows.clear();
    return v;
}

// A chain of inner and left joins, (((t0 join t1) join t2) ...), read without
// keeping the rows of the inner joins: every row of t0 is extended level by
// level (depth first, so rows come in the order the nested joins give) and
// only whole rows are kept. Each level's join condition is checked on the
// columns up to that level, as the nested join does. False (nothing read)
// for any other shape.
bool SessionImpl::joinChain(const TableRef &ref, const Scope *outer, const QVector<ExprP> *filters, Rowset *out)
{
    // The left children are walked with prepend, so the innermost join comes first. ((t0 J1 t1) J2
    // t2) J3 t3 gives [J1, J2, J3] with base t0.
    QVector<const TableRef *> joins; // innermost first
    const TableRef *base = &ref;
    while (base->kind == TableRef::Join) {
        if (base->joinType != TableRef::Inner && base->joinType != TableRef::Left)
            return false;
        joins.prepend(base);
        base = base->left.get();
    }
    // A single join is left to source's own join path.
    if (joins.size() < 2)
        return false;

    struct Level {
        const TableRef *join;
        Layout layout; // the columns up to this level
        int from = 0;  // where the level's own columns start
        QVector<ExprP> on;
        KeyPlan plan;
        bool lookup = false;
        bool fullLoaded = false;
        Rowset full;
        QVector<Val> nulls;
    };
    // WHERE filters reach only the base table, the one input every output row keeps.
    Rowset b = source(*base, outer, true, filters);
    QVector<Level> levels(joins.size());
    Layout layout = b.layout;
    for (int k = 0; k < joins.size(); ++k) {
        Level &lv = levels[k];
        lv.join = joins[k];
        // Each right side is read for its layout first. lv.from is where its columns start in the
        // joined row: with three columns in t0 and two in t1, level 0 starts at 3 and its layout
        // has 5 columns.
        const Rowset r = source(*lv.join->right, outer, false);
        lv.from = layout.cols.size();
        layout.cols += r.layout.cols;
        lv.layout = layout;
        for (const LayoutCol &c : r.layout.cols)
            lv.nulls.append(nullOf(c.type));
        conjuncts(lv.join->on, &lv.on);
        lv.lookup =
            lv.join->right->kind == TableRef::Table && !lv.on.isEmpty() && planKeyLookup(*lv.join->right, lv.on, true, &lv.plan);
        // A level without a key lookup loads its right side once, up front.
        if (!lv.lookup) {
            lv.full = source(*lv.join->right, outer, true);
            lv.fullLoaded = true;
        }
    }
    out->layout = layout;
    const int width = layout.cols.size();
    QVector<Val> row(width);
    QVector<QVector<Val>> one;
    // row is one buffer shared by all levels. Level k overwrites only its own slice from lv.from,
    // so deeper slices may hold stale values until rewritten. A row is appended only when every
    // level has filled it.
    std::function<void(int)> extend = [&](int k) {
        if (k == levels.size()) {
            out->rows.append(row);
            return;
        }
        Level &lv = levels[k];
        const QVector<QVector<Val>> *candidates = nullptr;
        if (lv.lookup) {
            one.clear();
            // The lookup is evaluated on the columns up to the previous level, which are already
            // final for this branch.
            const Layout &left = k == 0 ? b.layout : levels[k - 1].layout;
            Scope ls{&left, row.constData(), outer, nullptr};
            if (runKeyLookup(lv.plan, &ls, &one))
                candidates = &one;
        }
        if (!candidates) {
            if (!lv.fullLoaded) {
                lv.full = source(*lv.join->right, outer, true);
                lv.fullLoaded = true;
            }
            candidates = &lv.full.rows;
        }
        // The lookup's rows are taken before the next level looks up its own.
        const QVector<QVector<Val>> matches = *candidates;
        bool matched = false;
        for (const QVector<Val> &rr : matches) {
            std::copy(rr.begin(), rr.end(), row.begin() + lv.from);
            if (lv.join->on) {
                Scope sc{&lv.layout, row.constData(), outer, nullptr};
                if (truth(*lv.join->on, &sc) != 1)
                    continue;
            }
            matched = true;
            extend(k + 1);
        }
        // An unmatched left join fills its slice with NULLs and goes on to the next level. An
        // unmatched inner join drops the partial row.
        if (!matched && lv.join->joinType == TableRef::Left) {
            std::copy(lv.nulls.begin(), lv.nulls.end(), row.begin() + lv.from);
            extend(k + 1);
        }
    };
    for (const QVector<Val> &br : std::as_const(b.rows)) {
        std::copy(br.begin(), br.end(), row.begin());
        extend(0);
    }
    return true;
}

// The conditions of filters that name only the columns of layout (the
// source ref's own).
QVector<ExprP> SessionImpl::ownFilters(const TableRef &ref, const QVector<ExprP> &filters, const Layout &layout)
{
    // Results are cached per table reference. A cached entry is reused only when it was made from
    // the same filter pointers in the same order.
    const bool cached = selectCacheActive();
    if (cached) {
        const auto it = m_selectCache.ownFilters.constFind(&ref);
        if (it != m_selectCache.ownFilters.cend() && it->first.size() == filters.size()
            && std::equal(filters.cbegin(), filters.cend(), it->first.cbegin(),
                          [](const ExprP &f, const Expr *e) { return f.get() == e; }))
            return it->second;
    }
    QVector<ExprP> own;
    // A condition is kept only if it names some column and each column resolves to exactly one
    // column of this layout. Constant-only conditions stay with the caller.
    for (const ExprP &f : filters)
        if (mentionsColumns(*f) && resolvableIn(*f, layout))
            own.append(f);
    if (cached) {
        QVector<const Expr *> given;
        for (const ExprP &f : filters)
            given.append(f.get());
        m_selectCache.ownFilters.insert(&ref, {given, own});
    }
    return own;
}

static void conjuncts(const ExprP &e, QVector<ExprP> *out)
{
    // Nested ANDs are flattened left to right, so a AND (b AND c) gives [a, b, c]. An OR stays one
    // conjunct, and a null expression adds nothing.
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
    // Subqueries and aggregates never count as resolvable.
    if (e.kind == Expr::Subquery || e.kind == Expr::Exists || e.kind == Expr::InSelect || e.kind == Expr::Aggregate)
        return false;
    // An unqualified name matches any qualifier. Zero matches, or more than one because the name
    // is ambiguous, give false.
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
    // Only args are searched.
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
        // getdate, newid and rand count as row-dependent because their value can change from one
        // evaluation to the next.
        if (e.name == QLatin1String("getdate") || e.name == QLatin1String("newid") || e.name == QLatin1String("rand"))
            return false;
        break;
    default: break;
    }
    for (const ExprP &a : e.args)
        if (a && !rowIndependent(*a))
            return false;
    // Any CASE expression counts as row-dependent.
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
    // An unqualified column is taken as table q's. Only a column qualified with another name
    // counts as independent.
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
    // Once all arguments pass, arithmetic, casts and function calls also pass, even when they name
    // other tables' columns or are getdate-like functions. So t2.x + 1 is independent of t.
    return rowIndependent(e) || e.kind == Expr::Arith || e.kind == Expr::Cast || e.kind == Expr::Func;
}

bool SessionImpl::keyLookup(const TableRef &ref, const QVector<ExprP> &pending, const Scope *outer, Rowset *out, bool otherTables)
{
    KeyPlan plan;
    // When either step fails, out is left as it was and the caller reads the table another way.
    if (!planKeyLookup(ref, pending, otherTables, &plan) || !runKeyLookup(plan, outer, &out->rows))
        return false;
    out->layout = plan.layout;
    return true;
}

bool SessionImpl::planKeyLookup(const TableRef &ref, const QVector<ExprP> &pending, bool otherTables, KeyPlan *plan)
{
    if (ref.kind != TableRef::Table)
        return false;
    const QString q = ref.alias.isEmpty() ? ref.parts.last().toLower() : ref.alias;
    const RefInfo info = resolveRef(ref, q);
    if (!info.resolved.table || info.resolved.table->pk.isEmpty())
        return false;
    const Table &t = *info.resolved.table;
    // There is one value expression per primary-key column, in key order.
    QVector<const Expr *> values(t.pk.size(), nullptr);
    for (const ExprP &c : pending) {
        // Only equality comparisons are used.
        if (c->kind != Expr::Cmp || c->cmp != 0)
            continue;
        // The column may be on either side: "t.id = 5" and "5 = t.id" both fit.
        for (int side = 0; side < 2; ++side) {
            const Expr &col = *c->args[side];
            const Expr &val = *c->args[1 - side];
            if (col.kind != Expr::Column || (!col.qualifier.isEmpty() && col.qualifier != q))
                continue;
            // For joins (otherTables), values may name other tables' columns. Otherwise they must
            // not depend on any row.
            if (otherTables ? !independentOf(val, q) : !rowIndependent(val))
                continue;
            int k = t.column(col.name);
            int slot = t.pk.indexOf(k);
            // The first fitting condition per key column wins. Columns outside the key are
            // ignored.
            if (k >= 0 && slot >= 0 && !values[slot])
                values[slot] = &val;
        }
    }
    // If any key column is left unfixed, no plan is made.
    for (const Expr *v : values)
        if (!v)
            return false;
    plan->table = info.resolved.table;
    plan->layout = info.layout;
    plan->values = values;
    return true;
}

bool SessionImpl::runKeyLookup(const KeyPlan &plan, const Scope *outer, QVector<QVector<Val>> *rows)
{
    const Table &t = *plan.table;
    // The key as Table::keyOfRow makes it from a row.
    QString key;
    bool null = false;
    for (int slot = 0; slot < t.pk.size(); ++slot) {
        const ColumnDef &c = t.cols[t.pk[slot]];
        Val v = eval(*plan.values[slot], outer);
        // The value must be of the same kind as the column: both strings, both integral, or the
        // identical type. Otherwise false is returned and the caller scans instead.
        bool sameKind = (isString(c.type.type) && isString(v.t.type)) || (isIntegral(c.type.type) && isIntegral(v.t.type))
                        || c.type.type == v.t.type;
        if (!sameKind)
            return false;
        if (v.null) {
            null = true; // "= null" matches no row
            break;
        }
        // Each key part is followed by a 0x1f separator, so a two-column key holds two separators.
        key += keyOf(convert(v, c.type));
        key += QChar(0x1f);
    }
    // A NULL key part gives true with no rows, an empty match rather than a fallback to scanning.
    if (!null) {
        auto it = t.pkIndex.find(key);
        if (it != t.pkIndex.end())
            rows->append(t.rows[*it]);
    }
    return true;
}

// Conditions "column = value" and "column in (values)" on a column of table
// t (alias q) whose values do not depend on t's row: rows receives the rows
// that can match, in table order, from the column's index (the caller checks
// every condition on them). Values may come from the outer query's row
// (outerValues) when t is the only table of its FROM clause. With several
// such conditions the one with the fewest rows is taken. False when none fits.
bool SessionImpl::indexProbe(const Table &t, const QString &q, const Layout &layout, const QVector<ExprP> &filters,
                             const Scope *outer, bool outerValues, QVector<int> *rows)
{
    // Values are computed in a scope shaped as the one the conditions are
    // checked in later (the table's row, then the outer rows), so that the
    // columns they name keep the places they are bound to.
    const Scope tableScope{&layout, nullptr, outer, nullptr};
    // The row lists of the narrowest condition so far; they are joined only
    // once it is chosen, so that a condition most rows meet (a warehouse id,
    // say) costs no copy of its rows.
    QVector<const QVector<int> *> best;
    // The fewest matching rows among the conditions tried so far.
    qsizetype bestCount = 0;
    bool found = false;
    // A condition on a one-column whole-number primary key reads the key's own index,
    // which every write keeps: at most one row per value, and no column
    // index to make after the table was written. The other conditions are
    // not looked at then.
    const int keyColumn = t.pk.size() == 1 && isIntegral(t.cols[t.pk.first()].type.type) ? t.pk.first() : -1;
    // Pass 0 runs only for a single integral primary-key column and looks only at conditions on
    // it. Pass 1 uses the column indexes.
    for (int pass = keyColumn >= 0 ? 0 : 1; pass < 2; ++pass)
        for (const ExprP &f : filters) {
            const Expr *col = nullptr;
            QVector<const Expr *> valueExprs;
            if (f->kind == Expr::Cmp && f->cmp == 0) {
                for (int side = 0; side < 2 && !col; ++side) {
                    const Expr &c = *f->args[side];
                    const Expr &v = *f->args[1 - side];
                    if (c.kind != Expr::Column || (!c.qualifier.isEmpty() && c.qualifier != q))
                        continue;
                    // A value fits if it does not depend on any row. When outerValues is set and
                    // an outer scope exists, it may also name other tables.
                    if (rowIndependent(v) || (outerValues && outer && independentOf(v, q))) {
                        col = &c;
                        valueExprs = {&v};
                    }
                }
            } else if (f->kind == Expr::InList && !f->negate && f->args.size() > 1) {
                const Expr &c = *f->args[0];
                if (c.kind == Expr::Column && (c.qualifier.isEmpty() || c.qualifier == q)) {
                    bool constant = true;
                    for (int k = 1; k < f->args.size() && constant; ++k)
                        constant = rowIndependent(*f->args[k]);
                    if (constant) {
                        col = &c;
                        for (int k = 1; k < f->args.size(); ++k)
                            valueExprs.append(f->args[k].get());
                    }
                }
            }
            if (!col)
                continue;
            const int k = t.column(col->name);
            // Pass 0 skips conditions on any column other than the key.
            if (k < 0 || (pass == 0 && k != keyColumn))
                continue;
            const TypeInfo &type = t.cols[k].type;
            QVector<Val> values;
            try {
                // Values are evaluated with no row of t. A value whose evaluation raises an error
                // skips this condition.
                for (const Expr *e : valueExprs)
                    values.append(eval(*e, &tableScope));
            } catch (const SqlError &) {
                continue; // not a value here: the scan decides
            }
            // NULL values pass the kind check. Otherwise strings need a string column and integers
            // an integral column; other types skip the condition.
            bool sameKind = true;
            for (const Val &v : values)
                if (!v.null && !((isString(type.type) && isString(v.t.type)) || (isIntegral(type.type) && isIntegral(v.t.type))))
                    sameKind = false;
            if (!sameKind)
                continue;
            // Pass 0 returns at the first fitting key condition. Row numbers are sorted and
            // duplicates removed, so IN (5, 3, 5) yields each matching row once, in table order.
            if (pass == 0) {
                // The key as Table::keyOfRow makes it from a row.
                QVector<int> keyed;
                try {
                    for (const Val &v : values) {
                        if (v.null)
                            continue; // "= null" matches no row
                        const auto it = t.pkIndex.constFind(keyOf(convert(v, type)) + QChar(0x1f));
                        if (it != t.pkIndex.cend())
                            keyed.append(*it);
                    }
                } catch (const SqlError &) {
                    continue; // a value the key cannot hold: the other ways decide
                }
                std::sort(keyed.begin(), keyed.end());
                keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
                *rows = keyed;
                return true;
            }
            const Table::ColumnIndex &index = t.indexOn(k);
            QVector<const QVector<int> *> lists;
            qsizetype count = 0;
            // Repeated values in an IN list are skipped, so no row list is added twice. A single
            // value needs no check.
            QSet<QString> seen;
            for (const Val &v : values) {
                if (v.null)
                    continue; // "= null" matches no row
                const QString key = keyOf(v);
                if (values.size() > 1) {
                    if (seen.contains(key))
                        continue;
                    seen.insert(key);
                }
                const auto it = index.constFind(key);
                if (it != index.cend()) {
                    lists.append(&*it);
                    count += it->size();
                }
            }
            // The condition with the fewest rows wins, and ties keep the earlier one. If a = 1
            // matches 400 rows and b IN (2, 3) matches 7, b is chosen.
            if (!found || count < bestCount) {
                best = lists;
                bestCount = count;
                found = true;
            }
        }
    if (!found)
        return false;
    rows->clear();
    // Several lists are joined, then sorted and deduplicated into table order. A chosen condition
    // with no matching values yields an empty list and still returns true.
    if (best.size() == 1) {
        *rows = *best.first(); // shared, not copied
    } else {
        rows->reserve(bestCount);
        for (const QVector<int> *list : std::as_const(best))
            *rows += *list;
        std::sort(rows->begin(), rows->end());
        rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
    }
    return true;
}

Rowset SessionImpl::sourceList(const QVector<TableRefP> &from, const ExprP &where, const Scope *outer, bool withRows,
                               QVector<ExprP> *restWhere)
{
    // Every source gets m_soleSource set and then restored. Only the first source sees the WHERE
    // conjuncts, and it never removes them, so they stay pending here.
    QVector<ExprP> pending;
    conjuncts(where, &pending);
    Rowset acc;
    bool first = true;
    for (const TableRefP &ref : from) {
        struct Sole {
            bool &flag;
            bool saved;
            ~Sole() { flag = saved; }
        } sole{m_soleSource, m_soleSource};
        // m_soleSource is true only when the FROM clause holds exactly one stored table.
        m_soleSource = first && from.size() == 1 && ref->kind == TableRef::Table;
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
                // Conditions that resolve on the combined columns move from pending to now and are
                // checked on each product row, so the caller does not check them again. The first
                // source's own conditions move here at the second source.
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
    // With one source, or with withRows false, every conjunct is returned for the caller to check.
    if (restWhere)
        *restWhere = pending;
    return acc;
}

// ================================================================ SELECT

QVector<Column> SessionImpl::coreColumns(const SelectCore &core, const Layout &layout, const Scope *outer,
                                         QVector<bool> *nullOnly)
{
    QVector<Column> cols;
    // The scope has no row; it is used only to work out expression types.
    Scope sc{&layout, nullptr, outer, nullptr};
    for (const SelectItem &it : core.items) {
        if (it.star) {
            bool any = false;
            for (const LayoutCol &c : layout.cols) {
                // A star takes every layout column, or only those with its qualifier. A qualifier
                // matching no column raises 107, and a bare star with no FROM raises 263.
                if (!it.starQualifier.isEmpty() && c.qualifier != it.starQualifier)
                    continue;
                cols.append({c.name, c.type, c.nullable});
                if (nullOnly)
                    nullOnly->append(false);
                any = true;
            }
            if (!any && !it.starQualifier.isEmpty())
                raise(107,
                      QStringLiteral("The column prefix '%1' does not match with a table name or alias name used in the query.")
                          .arg(it.starQualifier),
                      SqlError::Scope);
            if (!any && layout.cols.isEmpty())
                raise(263, QStringLiteral("Must specify table to select from."), SqlError::Batch);
            continue;
        }
        Column c;
        c.type = typeOf(*it.expr, &sc);
        // A column is named by its alias or its own column name. Other expressions stay unnamed,
        // which a derived table rejects with 8155.
        if (!it.alias.isEmpty())
            c.name = it.alias;
        else if (it.expr->kind == Expr::Column)
            c.name = it.expr->name;
        cols.append(c);
        // nullOnly flags bare NULL literals, so that UNION typing can skip them.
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
        // Each core's FROM is resolved for its layout only.
        Rowset src = sourceList(core.from, nullptr, outer, false, nullptr);
        QVector<bool> nulls;
        QVector<Column> cc = coreColumns(core, src.layout, outer, &nulls);
        if (k == 0) {
            cols = cc;
            untyped = nulls;
        } else {
            if (cc.size() != cols.size())
                raise(
                    205,
                    QStringLiteral(
                        "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of expressions in their target lists."),
                    SqlError::Batch);
            for (int c = 0; c < cols.size(); ++c) {
                // A bare NULL has no type of its own.
                if (nulls[c])
                    continue;
                // A column that has so far been only bare NULLs takes the next typed core's type
                // directly; otherwise the two types are combined with higherType. SELECT NULL
                // UNION SELECT 1 therefore gets the type of 1.
                cols[c].type = untyped[c] ? cc[c].type : higherType(cols[c].type, cc[c].type);
                untyped[c] = false;
            }
        }
    }
    return cols;
}

// The rows of one group, held as pointers into the source rows, which stay alive for the whole of
// runCore.
struct Group {
    QVector<const QVector<Val> *> rows;
};

Output SessionImpl::runCore(const SelectCore &core, const Scope *outer, const QVector<OrderItem> *order,
                            QVector<QVector<Val>> *orderKeys, int limit)
{
    Output out;
    QVector<ExprP> rest;
    Rowset src;
    // Without FROM, one empty row lets the select items be evaluated once. The whole WHERE is then
    // checked against it.
    if (core.from.isEmpty()) {
        src.rows.append(QVector<Val>());
        conjuncts(core.where, &rest);
    } else {
        src = sourceList(core.from, core.where, outer, true, &rest);
    }
    // While the cache is active, the column list is computed once per core.
    if (selectCacheActive()) {
        auto it = m_selectCache.columns.constFind(&core);
        if (it == m_selectCache.columns.cend())
            it = m_selectCache.columns.insert(&core, coreColumns(core, src.layout, outer));
        out.cols = *it;
    } else {
        out.cols = coreColumns(core, src.layout, outer);
    }
    const Layout &layout = src.layout;

    // Filter.
    QVector<const QVector<Val> *> rows;
    // rows points into src.rows. A row survives only if every remaining condition is true.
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
    // An aggregate without GROUP BY forms one group even with no rows, so COUNT(*) still returns a
    // row.
    if (core.aggregate && core.groupBy.isEmpty()) {
        groups.append(Group()); // one group of all rows, also when there are none
        groups.first().rows = rows;
    } else if (core.aggregate) {
        // Groups are keyed by the keyOf of each GROUP BY value, each followed by 0x1f, and kept in
        // order of first appearance.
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

    // The row an empty group is projected on (built only then).
    QVector<Val> nullRow;
    // An empty group is projected on a row of typed NULLs, built on first use.
    auto emptyRow = [&]() {
        if (nullRow.size() != layout.cols.size())
            for (const LayoutCol &c : layout.cols)
                nullRow.append(nullOf(c.type));
        return nullRow.constData();
    };

    QSet<QString> seen;
    qint64 top = -1;
    // TOP is evaluated once, in the outer scope. PERCENT rounds up over the groups or filtered
    // rows, so TOP 10 PERCENT of 25 rows gives ceil(2.5) = 3. A negative count raises 1060, and
    // NULL means no limit.
    if (core.top) {
        Val t = eval(*core.top, outer);
        if (!t.null) {
            if (core.topPercent)
                top = qint64(std::ceil(toDouble(t) * (core.aggregate ? groups.size() : rows.size()) / 100.0));
            else
                top = convert(t, typeInt(SqlType::BigInt)).i;
            if (top < 0)
                raise(1060,
                      QStringLiteral(
                          "The number of rows provided for a TOP or FETCH clauses row count parameter must be an integer."));
        }
    }
    const bool ordered = order && !order->isEmpty();

    // HAVING is checked per group, or per row without aggregation. Star items copy the raw row
    // values; other items are converted to their column's type.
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
        // DISTINCT compares the whole output row. Only rows that are appended count toward TOP and
        // limit.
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
                // A non-null integer constant picks a 1-based select-list position, raising 108
                // when it is out of range. A bare name prefers a select-list column, such as an
                // alias. Anything else is evaluated in the row or group scope.
                if (e.kind == Expr::Const && isIntegral(e.value.t.type) && !e.value.null) {
                    idx = int(e.value.i) - 1;
                    if (idx < 0 || idx >= outRow.size())
                        raise(108,
                              QStringLiteral(
                                  "The ORDER BY position number %1 is out of range of the number of items in the select list.")
                                  .arg(e.value.i),
                              SqlError::Batch);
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

    // Without ORDER BY, projection stops once TOP or limit is reached. With ORDER BY, every row is
    // projected so it can be sorted first.
    if (core.aggregate) {
        for (const Group &g : groups) {
            if (!ordered && top >= 0 && out.rows.size() >= top)
                break;
            if (!ordered && limit >= 0 && out.rows.size() >= limit)
                break;
            project(g.rows.isEmpty() ? emptyRow() : g.rows.first()->constData(), &g.rows);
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
    // The sort is stable over indices. In ascending order NULL sorts before any value, and DESC
    // reverses both. Rows with equal keys keep their projection order.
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
        // The limit is passed down only without ORDER BY. With ORDER BY the rows are sorted, and
        // TOP is then evaluated again over the sorted rows.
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
    // With several cores, the columns take the types unified by selectColumns, and each part's
    // values are converted to them.
    out.cols = selectColumns(sel, outer);
    QSet<QString> seen;
    for (int k = 0; k < sel.cores.size(); ++k) {
        Output part = runCore(sel.cores[k], outer, nullptr, nullptr, -1);
        // unionAll[k-1] describes how core k joins the cores before it. A UNION without ALL
        // deduplicates every row so far: in A UNION ALL B UNION C, duplicates within A and B are
        // removed too.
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
        // ORDER BY over a union sees only the output column names, with no qualifier. An integer
        // constant picks a column by position, and r.value gives a default value when that
        // position is out of range.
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
    // The limit is applied after sorting.
    if (limit >= 0 && out.rows.size() > limit)
        out.rows.resize(limit);
    return out;
}

void SessionImpl::execSelectStmt(const Stmt &s)
{
    const Select &sel = *s.select;
    // The select cache is on for this statement. The guard restores the earlier setting on any
    // exit, including raised errors.
    struct CacheOn {
        bool &on;
        bool saved;
        ~CacheOn() { on = saved; }
    } cacheOn{m_selectCacheOn, m_selectCacheOn};
    m_selectCacheOn = true;
    if (sel.assigns) {
        // SELECT @a = x, @b = y FROM ...: the last row's values stay.
        const SelectCore &core = sel.cores[0];
        QVector<ExprP> rest;
        Rowset src;
        if (core.from.isEmpty())
            src.rows.append(QVector<Val>());
        else
            src = sourceList(core.from, core.where, nullptr, true, &rest);
        // Without FROM, the WHERE conjuncts are checked against the single empty row.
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
        // With aggregates, one assignment covers all passing rows, on a NULL row when none pass,
        // so count is 1.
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
            // Without aggregates, each passing row assigns in turn, so the last one's values
            // remain. With no passing rows the variables keep their values and count is 0.
            for (const QVector<Val> &r : std::as_const(src.rows)) {
                Scope sc{&src.layout, r.constData(), nullptr, nullptr};
                bool ok = true;
                for (const ExprP &c : rest)
                    ok = ok && truth(*c, &sc) == 1;
                if (ok)
                    assign(&sc);
            }
        }
        // The Done item carries the assignment count; whether it is shown follows m_nocount.
        frame().rowcount = count;
        emitDone(!m_nocount, count);
        return;
    }
    // The result set is emitted, followed by a Done item with its row count.
    Output o = runSelect(sel, nullptr);
    frame().rowcount = o.rows.size();
    emitResult(o);
    emitDone(true, o.rows.size());
}

} // namespace wfmag::eng
