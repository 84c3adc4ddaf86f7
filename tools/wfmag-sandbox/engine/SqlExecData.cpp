/*
 * Carries out INSERT, UPDATE and DELETE and the CREATE TABLE, CREATE VIEW, CREATE TYPE, DROP and
 * ALTER … DEFAULT statements for a session. The data statements first find their target table.
 * They then build every new or changed row and check it against the current table: nullability,
 * length and primary-key clashes. Only after that do they take the transaction's writable copy
 * through m_engine->writable and store the rows, so an error leaves the table as it was. UPDATE
 * and DELETE share dmlTarget, which finds the target in a FROM list and merges inner-join
 * conditions into the WHERE, and dmlMatch, which tests one target row. The schema statements
 * change the catalogue maps directly, then call touchSchema and changed.
 */
#include "tools/wfmag-sandbox/engine/SqlSession.h"

#include <functional>

namespace wfmag::eng {

// ================================================================ DML

static bool exceedsLength(const Val &v, const TypeInfo &t)
{
    // Nulls, types whose length is negative, and text, ntext and image columns are never reported
    // as too long.
    if (v.null || t.length < 0 || t.type == SqlType::Text || t.type == SqlType::NText || t.type == SqlType::Image)
        return false;
    // Strings are measured as text, and non-string values are rendered with toText first. For
    // example, 'ab  ' into length 2 has only blanks past position 2 and fits, while 'abc' into
    // length 2 is too long.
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
    // Length is checked only when both sides are binary; any other mix passes here.
    if (isBinary(t.type) && isBinary(v.t.type))
        return v.b.size() > t.length;
    return false;
}

// Builds the key shown in the duplicate-key message from the key columns in key order, with NULL
// shown as <NULL>. For example, a key of (1, NULL) gives "1, <NULL>".
static QString keyText(const Table &t, const QVector<Val> &row)
{
    QStringList parts;
    for (int c : t.pk)
        parts << (row[c].null ? QStringLiteral("<NULL>") : toText(row[c]));
    return parts.join(QStringLiteral(", "));
}

// Raised at statement level, which ends only the statement.
[[noreturn]] static void duplicateKey(const Table &t, const QVector<Val> &row)
{
    raise(
        2627,
        QStringLiteral(
            "Violation of PRIMARY KEY constraint '%1'. Cannot insert duplicate key in object 'dbo.%2'. The duplicate key value is (%3).")
            .arg(t.pkName, t.name, keyText(t, row)),
        SqlError::Statement);
}

// Nullability is checked before length. A NULL headed for a NOT NULL column raises 515 naming
// INSERT or UPDATE by the insert flag; an allowed NULL becomes a typed null of the column; any
// other value is length-checked (8152) and converted to the column type.
static Val storeValue(const Val &v, const ColumnDef &c, const QString &dbName, const QString &table, bool insert)
{
    if (v.null) {
        if (!c.nullable)
            raise(515,
                  QStringLiteral(
                      "Cannot insert the value NULL into column '%1', table '%2.dbo.%3'; column does not allow nulls. %4 fails.")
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
    // With no column list, every column is taken except identity columns, which are included only
    // when the session's IDENTITY_INSERT names this table's key.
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
    // Any identity column in the list while IDENTITY_INSERT is off raises 544.
    bool identityInsert = m_identityInsert == t->key;
    for (int k : cols)
        if (t->cols[k].identity && !identityInsert)
            raise(544, QStringLiteral(
                           "Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT is set to OFF.")
                           .arg(t->name));
    // With IDENTITY_INSERT on, a column list is required, so omitting one always raises 8101.
    if (identityInsert && s.columns.isEmpty())
        raise(
            8101,
            QStringLiteral(
                "An explicit value for the identity column in table '%1' can only be specified when a column list is used and IDENTITY_INSERT is ON.")
                .arg(t->name));

    QVector<QVector<Val>> input;
    // INSERT … SELECT runs the select in full first. A width mismatch raises 121 for too many
    // items or 120 for too few, and ends the batch.
    if (s.select) {
        Output o = runSelect(*s.select, nullptr);
        if (o.cols.size() != cols.size())
            raise(
                o.cols.size() > cols.size() ? 121 : 120,
                o.cols.size() > cols.size()
                    ? QStringLiteral(
                        "The select list for the INSERT statement contains more items than the insert list. The number of SELECT values must match the number of INSERT columns.")
                    : QStringLiteral(
                        "The select list for the INSERT statement contains fewer items than the insert list. The number of SELECT values must match the number of INSERT columns."),
                SqlError::Batch);
        input = o.rows;
    } else if (s.defaultValues) {
        input.append(QVector<Val>());
        cols.clear();
    } else {
        // Each VALUES row must match the column count, or it raises 110 or 109 at batch level. An
        // empty expression slot takes the column's default expression, or else a typed null; that
        // value is checked by storeValue below.
        for (const QVector<ExprP> &row : s.values) {
            if (row.size() != cols.size())
                raise(
                    row.size() > cols.size() ? 110 : 109,
                    row.size() > cols.size()
                        ? QStringLiteral(
                            "There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.")
                        : QStringLiteral(
                            "There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."),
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
    // When a table has several identity columns, the last one found is the one tracked.
    int identityCol = -1;
    for (int k = 0; k < t->cols.size(); ++k)
        if (t->cols[k].identity)
            identityCol = k;
    // The counter is worked on in locals, so a failure partway through leaves the table's counter
    // untouched. With seed 1 and increment 1 on an unused table, the rows get 1, 2, …; if
    // identityLast is 5 and has been used, the next row gets 6.
    qint64 ident = t->identityUsed ? t->identityLast : 0;
    bool identUsed = t->identityUsed;
    for (const QVector<Val> &in : input) {
        QVector<Val> row(t->cols.size());
        QVector<bool> given(t->cols.size(), false);
        for (int k = 0; k < cols.size(); ++k) {
            row[cols[k]] = storeValue(in[k], t->cols[cols[k]], dbName, t->name, true);
            given[cols[k]] = true;
        }
        // Columns not supplied get the next identity value, their default, or a typed null. The
        // null still goes through storeValue, so a NOT NULL column with no default raises 515.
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
        // Keys are checked against the stored index and against rows earlier in this same
        // statement. Inserting (1),(1) therefore fails on the second row, and neither row is
        // stored.
        if (!t->pk.isEmpty()) {
            QString key = t->keyOfRow(row);
            if (t->pkIndex.contains(key) || newKeys.contains(key))
                duplicateKey(*t, row);
            newKeys.insert(key);
        }
        newRows.append(row);
    }
    // Writing starts only after every row has passed its checks. writable may return a different
    // Table object, which is why t is assigned again.
    t = m_engine->writable(*dbp, t->key);
    for (const QVector<Val> &row : newRows) {
        // New rows go at the end, so each key maps to the row position it is about to take.
        if (!t->pk.isEmpty())
            t->pkIndex.insert(t->keyOfRow(row), t->rows.size());
        t->rows.append(row);
    }
    // The counter is updated only when an identity column exists and at least one row was
    // inserted.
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
            // Without IDENTITY_INSERT every identity value was generated, so the last generated
            // value becomes the counter.
            t->identityLast = ident;
        }
        t->identityUsed = true;
        // The identity of the last inserted row, as decimal(38,0), is stored both for the session
        // and as the current frame's scope identity.
        Val idv = decVal(convert(newRows.last()[identityCol], typeInt(SqlType::BigInt)).i, 38, 0);
        m_lastIdentity = idv;
        frame().scopeIdentity = idv;
    }
    // The row count is recorded in the frame, and the done message shows it unless NOCOUNT is on.
    frame().rowcount = newRows.size();
    emitDone(!m_nocount, newRows.size());
}

static ExprP andOf(const ExprP &a, const ExprP &b)
{
    // A missing side yields the other side, so the result stays null when there is neither a WHERE
    // nor a join condition.
    if (!a)
        return b;
    if (!b)
        return a;
    auto e = std::make_shared<Expr>();
    e->kind = Expr::And;
    e->args = {a, b};
    return e;
}

// Works out which table an UPDATE or DELETE writes to. It also gives the condition every row must
// meet, the other FROM items to join against, and a layout that exposes the target's columns under
// its qualifier.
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
        // The first FROM item that names the target becomes the target and is left out of rest.
        // For example, UPDATE a … FROM a JOIN b ON a.id = b.id WHERE b.x = 1 gives target a, rest
        // [b] and condition b.x = 1 AND a.id = b.id.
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
                        // Only inner and cross joins can be flattened this way; any other kind
                        // raises 102.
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
    // The qualifier is the alias if there is one, otherwise the last name part in lower case.
    // Conditions and SET expressions reach the target's columns through it.
    d.qualifier = ref->alias.isEmpty() ? ref->parts.last().toLower() : ref->alias;
    for (const ColumnDef &c : d.table->cols)
        d.layout.cols.append({d.qualifier, c.name, c.type, c.nullable});
    return d;
}

// Returns whether the target row qualifies and calls use at most once. Without other sources, the
// row qualifies only when the condition is exactly true (1), so both false and unknown reject it.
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
    // With other sources, sourceList joins them against the target row (passed as the outer scope)
    // and hands back any conditions it could not apply. Those are tested on each joined row, and
    // the first joined row that passes is used. A target row matching several source rows is
    // therefore handled once, from the first.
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
    struct Target {
        int col;
        QString var;
    };
    QVector<Target> targets;
    // Names starting with '@' are variables, marked with column -1. Unknown columns raise 207 at
    // scope level, and identity columns raise 8102.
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
    // Each SET expression is evaluated against the old row, not the copy being filled in. So SET a
    // = b, b = a swaps the two values. Variables are assigned as each matching row is visited, so
    // they end up holding values from the last matched row.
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
    // Key checking works on a copy of the index with the old keys of changed rows removed. For
    // example, keys 1 and 2 under SET id = id + 1 remove both and then add 2 and 3, with no clash.
    // A new key that meets an unchanged row or another updated row raises 2627.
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
    // The row count includes every matched row, even one whose values are unchanged. rebuildIndex
    // runs after any change, whether or not key columns were set.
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
    // Matching rows are only marked in this pass, so rows are tested before any row is removed.
    QVector<bool> drop(t->rows.size(), false);
    int n = 0;
    for (int r = 0; r < t->rows.size(); ++r) {
        if (dmlMatch(d, std::as_const(t->rows)[r].constData(), [](const Scope *) {})) {
            drop[r] = true;
            ++n;
        }
    }
    // When nothing matches, no writable copy is taken and the table is untouched. Otherwise the
    // kept rows stay in their order, and the index is rebuilt because row positions shift.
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
    // Tables, views and procedures share one name space under the given key.
    return d.tables.contains(key) || d.views.contains(key) || d.procs.contains(key);
}

void SessionImpl::execCreateTable(const Stmt &s)
{
    // The database comes from the qualified name if it resolves, otherwise the current database.
    // Table keys come from tableKey, so views are also checked by their lower-case name.
    Resolved r = resolve(s.target->parts, false);
    Database *d = r.db ? r.db : &currentDb();
    QString name = s.target->parts.last();
    QString key = tableKey(name);
    if (objectExists(*d, key) || d->views.contains(name.toLower()))
        raise(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(name));
    auto t = std::make_shared<Table>();
    t->name = name;
    t->key = key;
    // Tables and views draw ids from the same per-database counter.
    t->id = d->nextId++;
    t->created = QDateTime::currentDateTime();
    t->txGen = m_engine->txGen;
    for (const ColumnSpec &cs : s.colSpecs) {
        // Duplicate names are found by looking the name up among the columns added so far, which
        // raises 2705.
        if (t->column(cs.name) >= 0)
            raise(2705,
                  QStringLiteral(
                      "Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.")
                      .arg(cs.name, name));
        ColumnDef c;
        c.name = cs.name;
        bool typeNotNull = false;
        c.type = resolveType(cs.type, &typeNotNull);
        // Any type name outside this built-in list is recorded as a user type name on the column.
        if (!QStringList{"int",     "integer",    "smallint",  "tinyint",       "bigint",   "bit",
                         "decimal", "numeric",    "dec",       "float",         "double",   "real",
                         "money",   "smallmoney", "datetime",  "smalldatetime", "date",     "datetime2",
                         "char",    "character",  "varchar",   "nchar",         "nvarchar", "sysname",
                         "text",    "ntext",      "varbinary", "binary",        "image",    "uniqueidentifier"}
                 .contains(cs.type.name))
            c.userType = cs.type.name;
        // A nullable value of -1 means none was given. The column is then NOT NULL when its type
        // is declared NOT NULL, or it is an inline primary key or an identity column; for example,
        // "id int identity" is not nullable. Otherwise 1 means NULL and any other value means NOT
        // NULL.
        c.nullable = cs.nullable == -1 ? !(typeNotNull || cs.primaryKey || cs.identity) : cs.nullable == 1;
        c.identity = cs.identity;
        c.seed = cs.seed;
        c.increment = cs.increment;
        // The default is parsed once here and kept along with its source text.
        if (!cs.defaultText.isEmpty()) {
            c.defaultText = cs.defaultText;
            c.defaultExpr = parseExpression(cs.defaultText);
        }
        t->cols.append(c);
    }
    // The key name defaults to PK__ followed by the table name. Since each spec adds exactly one
    // column, cols[k] and colSpecs[k] describe the same column. A column explicitly declared NULL
    // raises 8111; any other key column is made NOT NULL.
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
    // The table enters the catalogue directly. The schema generation is bumped and the engine is
    // marked for saving.
    d->tables.insert(key, t);
    m_engine->touchSchema();
    m_engine->changed();
}

// The select is compiled before the view is stored, so a bad view raises an error and nothing is
// added.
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

// Types always go into the current database. Ids start at 257 and count the types already present,
// so the first type is 257 and the second 258.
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
    // Names are dropped in order. IF EXISTS skips a missing name, but without it the error stops
    // the statement and earlier names stay dropped. Tables are looked up through tableKey, and any
    // object type other than view or table is treated as a type.
    for (const QStringList &parts : s.dropNames) {
        Resolved r = resolve(parts, false);
        Database *d = r.db ? r.db : &currentDb();
        QString name = parts.last();
        QString key = name.toLower();
        if (s.objectType == QLatin1String("view")) {
            if (!d->views.contains(key)) {
                if (s.ifExists)
                    continue;
                raise(3701, QStringLiteral("Cannot drop the view '%1', because it does not exist or you do not have permission.")
                                .arg(name));
            }
            d->views.remove(key);
        } else if (s.objectType == QLatin1String("table")) {
            key = tableKey(name);
            if (!d->tables.contains(key)) {
                if (s.ifExists)
                    continue;
                raise(3701, QStringLiteral("Cannot drop the table '%1', because it does not exist or you do not have permission.")
                                .arg(name));
            }
            d->tables.remove(key);
        } else {
            if (!d->types.contains(key)) {
                if (s.ifExists)
                    continue;
                raise(218, QStringLiteral("Could not find the type '%1' because it does not exist or you do not have permission.")
                               .arg(name));
            }
            d->types.remove(key);
        }
        m_engine->touchSchema();
        m_engine->changed();
    }
}

void SessionImpl::execAlterDefault(const Stmt &s)
{
    // The column name arrives in s.option and the default text in s.viewText. An unknown column
    // raises 1752, and a column that already has a default raises 1781; both checks run before the
    // writable copy is taken.
    Database *dbp = nullptr;
    Table *t = targetTable(*s.target, nullptr, &dbp);
    int k = t->column(s.option);
    if (k < 0)
        raise(1752,
              QStringLiteral("Column '%1' in table '%2' is invalid for creating a default constraint.").arg(s.option, t->name));
    if (t->cols[k].defaultExpr)
        raise(1781, QStringLiteral("Column already has a DEFAULT bound to it."));
    t = m_engine->writable(*dbp, t->key);
    t->cols[k].defaultText = s.viewText;
    t->cols[k].defaultExpr = parseExpression(s.viewText);
    m_engine->touchSchema();
}

} // namespace wfmag::eng
