// The sandbox engine's file store: every database in one file, rewritten
// after each committed change.

#include "tools/wfmag-sandbox/engine/SqlExec.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace wfmag {

std::unique_ptr<Engine> Engine::open(const QString &dataDir, QString *error)
{
    return eng::openEngine(dataDir, error);
}

namespace eng {

namespace {

const quint32 kMagic = 0x574d4731; // "WMG1"
const quint32 kVersion = 1;

// Every database lives in this one file inside the data directory, so save rewrites all of them
// together and load reads all of them back.
QString storeFile(const QString &dir)
{
    return dir + QStringLiteral("/wfmag-sandbox.db");
}

// The four fields go out as 32-bit integers in a fixed order, and readType must read them back in
// that same order.
void writeType(QDataStream &s, const TypeInfo &t)
{
    s << qint32(t.type) << qint32(t.length) << qint32(t.precision) << qint32(t.scale);
}

TypeInfo readType(QDataStream &s)
{
    qint32 type, length, precision, scale;
    s >> type >> length >> precision >> scale;
    TypeInfo t;
    t.type = SqlType(type);
    t.length = length;
    t.precision = precision;
    t.scale = scale;
    return t;
}

// The null flag comes first, and a null value writes nothing after it. The payload depends on the
// type's category. An exact value's 128-bit integer is split into a signed high half and an
// unsigned low half; for example, 2^64 + 5 is written as hi = 1, lo = 5.
void writeVal(QDataStream &s, const Val &v)
{
    s << v.null;
    if (v.null)
        return;
    if (isString(v.t.type))
        s << v.s;
    else if (isBinary(v.t.type))
        s << v.b;
    else if (isExact(v.t.type))
        s << qint64(v.d >> 64) << quint64(v.d);
    else if (isApprox(v.t.type))
        s << v.f;
    else
        s << qint64(v.i);
}

// The stream stores no type for each value, so the caller passes the column's type to select the
// payload. This must mirror writeVal's branches exactly, or every value after the first mismatch
// is misread.
Val readVal(QDataStream &s, const TypeInfo &t)
{
    Val v;
    v.t = t;
    s >> v.null;
    if (v.null)
        return v;
    if (isString(t.type))
        s >> v.s;
    else if (isBinary(t.type))
        s >> v.b;
    else if (isExact(t.type)) {
        qint64 hi;
        quint64 lo;
        s >> hi >> lo;
        // Because lo is unsigned, it is widened without sign extension, so OR-ing it under the
        // shifted hi rebuilds the value; hi = 1, lo = 5 gives 2^64 + 5.
        v.d = (i128(hi) << 64) | i128(lo);
    } else if (isApprox(t.type))
        s >> v.f;
    else {
        qint64 i;
        s >> i;
        v.i = i;
    }
    return v;
}

} // namespace

// QSaveFile writes to a separate file and replaces the store only on commit, so a failed save
// leaves the previous store intact. The layout is: a header; then for each database its name and
// next id, its user types, its kept tables with columns and rows, and its views.
bool EngineImpl::save(QString *error) const
{
    QSaveFile f(storeFile(dataDir));
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QDataStream s(&f);
    // load sets the same stream version, so both sides encode values identically.
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic << kVersion << qint32(dbs.size());
    for (const Database &d : dbs) {
        s << d.name << qint32(d.nextId);
        s << qint32(d.types.size());
        for (const UserType &u : d.types) {
            s << u.name << u.notNull << qint32(u.id);
            writeType(s, u.type);
        }
        // The table count comes before the tables, so it must be worked out first. Temporary
        // tables are excluded here, just as the loop below skips them, which keeps the count equal
        // to the number of tables written.
        int kept = 0;
        for (const auto &t : d.tables)
            kept += t->name.startsWith(QLatin1Char('#')) ? 0 : 1;
        s << qint32(kept);
        for (const auto &t : d.tables) {
            if (t->name.startsWith(QLatin1Char('#')))
                continue; // temporary tables are not kept
            s << t->name << qint32(t->id) << t->created << t->pkName << t->pk << qint64(t->identityLast) << t->identityUsed;
            s << qint32(t->cols.size());
            for (const ColumnDef &c : t->cols) {
                s << c.name << c.nullable << c.identity << qint64(c.seed) << qint64(c.increment) << c.defaultText << c.userType;
                writeType(s, c.type);
            }
            s << qint32(t->rows.size());
            // Rows carry no column count of their own; the reader takes it from the column
            // definitions written just above.
            for (const QVector<Val> &row : t->rows)
                for (const Val &v : row)
                    writeVal(s, v);
        }
        s << qint32(d.views.size());
        // Only a view's text is stored; load parses that text again to rebuild the query.
        for (const auto &v : d.views)
            s << v->name << qint32(v->id) << v->text << v->encrypted << v->created;
    }
    // If the stream has gone bad, commit is never reached, and the uncommitted file is discarded.
    if (s.status() != QDataStream::Ok || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1.").arg(f.fileName());
        return false;
    }
    return true;
}

// A missing file is not an error; the engine simply starts with no databases. Every failure goes
// through bad, which empties dbs, so either the whole store is loaded or none of it is.
bool EngineImpl::load(QString *error)
{
    QFile f(storeFile(dataDir));
    if (!f.exists())
        return true;
    auto bad = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("The store %1 cannot be read: %2").arg(f.fileName(), why);
        dbs.clear();
        return false;
    };
    if (!f.open(QIODevice::ReadOnly))
        return bad(f.errorString());
    QDataStream s(&f);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic, version;
    qint32 ndb;
    s >> magic >> version >> ndb;
    // The count limit rejects a damaged header before the loop starts.
    if (magic != kMagic || version != kVersion || ndb < 0 || ndb > 10000)
        return bad(QStringLiteral("unknown format"));
    // A SqlError thrown while reading, for example from parsing a default or a view's text, is
    // caught below and ends the load as damaged.
    try {
        for (int k = 0; k < ndb; ++k) {
            Database d;
            qint32 nextId, n;
            s >> d.name >> nextId >> n;
            d.nextId = nextId;
            if (s.status() != QDataStream::Ok || n < 0)
                return bad(QStringLiteral("damaged"));
            for (int j = 0; j < n; ++j) {
                UserType u;
                qint32 id;
                s >> u.name >> u.notNull >> id;
                u.id = id;
                u.type = readType(s);
                d.types.insert(u.name.toLower(), u);
            }
            s >> n;
            if (s.status() != QDataStream::Ok || n < 0)
                return bad(QStringLiteral("damaged"));
            for (int j = 0; j < n; ++j) {
                auto t = std::make_shared<Table>();
                qint32 id, ncols, nrows;
                qint64 identityLast;
                s >> t->name >> id >> t->created >> t->pkName >> t->pk >> identityLast >> t->identityUsed >> ncols;
                t->id = id;
                t->identityLast = identityLast;
                // Column counts outside 0 to 4096 are treated as damage, so absurd sizes are never
                // allocated.
                if (s.status() != QDataStream::Ok || ncols < 0 || ncols > 4096)
                    return bad(QStringLiteral("damaged"));
                for (int c = 0; c < ncols; ++c) {
                    ColumnDef cd;
                    qint64 seed, inc;
                    s >> cd.name >> cd.nullable >> cd.identity >> seed >> inc >> cd.defaultText >> cd.userType;
                    cd.seed = seed;
                    cd.increment = inc;
                    cd.type = readType(s);
                    // Default expressions are stored as text and parsed again here; an empty text
                    // means the column has no default.
                    if (!cd.defaultText.isEmpty())
                        cd.defaultExpr = parseExpression(cd.defaultText);
                    t->cols.append(cd);
                }
                // Each key column index is checked against the column count before any row is
                // read.
                for (int c : t->pk)
                    if (c < 0 || c >= ncols)
                        return bad(QStringLiteral("damaged key"));
                s >> nrows;
                if (s.status() != QDataStream::Ok || nrows < 0)
                    return bad(QStringLiteral("damaged"));
                t->rows.reserve(nrows);
                for (int r = 0; r < nrows; ++r) {
                    QVector<Val> row;
                    row.reserve(ncols);
                    for (int c = 0; c < ncols; ++c)
                        row.append(readVal(s, t->cols[c].type));
                    t->rows.append(row);
                }
                // The index is not stored in the file, so it is rebuilt once all rows are in
                // place.
                t->rebuildIndex();
                t->key = t->name.toLower();
                d.tables.insert(t->key, t);
            }
            s >> n;
            if (s.status() != QDataStream::Ok || n < 0)
                return bad(QStringLiteral("damaged"));
            for (int j = 0; j < n; ++j) {
                auto v = std::make_shared<View>();
                qint32 id;
                s >> v->name >> id >> v->text >> v->encrypted >> v->created;
                v->id = id;
                auto b = parseBatch(v->text, {});
                // A view's text must parse to a batch whose first statement is a SELECT.
                if (b->stmts.isEmpty() || !b->stmts[0]->select)
                    return bad(QStringLiteral("damaged view %1").arg(v->name));
                v->select = b->stmts[0]->select;
                d.views.insert(v->name.toLower(), v);
            }
            dbs.insert(d.name.toLower(), d);
        }
    } catch (const SqlError &e) {
        return bad(e.text);
    }
    // Values and user types are read without per-item checks, so this final status check catches a
    // file that was cut short in those places.
    if (s.status() != QDataStream::Ok)
        return bad(QStringLiteral("damaged"));
    return true;
}

} // namespace eng
} // namespace wfmag
