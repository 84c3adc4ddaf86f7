/*
 * Answers a fixed set of SQL texts with canned sequences of Items, so tests can check the protocol
 * side against known results. StubEngine keeps database names, matched without regard to case;
 * connect hands out a StubSession that holds a reference to the engine, which must therefore
 * outlive it. All sessions share the engine's inTransaction set: begin adds the session, while
 * commit, rollback, rollbackAll and destruction remove it, and other sessions read the set for
 * trancount and for blocking.
 */
#include "tests/wfmag-sandbox-tds/StubEngine.h"

namespace wfmag::test {

namespace {

// With hasCount false the Done reports no row count, as used for statements that return no rows.
Item done(qint64 count, bool hasCount = true)
{
    Item d;
    d.kind = Item::Done;
    d.hasCount = hasCount;
    d.count = count;
    return d;
}

// One Int column and a single row holding v.
Item intResult(const QString &name, qint64 v)
{
    Item rs;
    rs.kind = Item::ResultSet;
    Column c;
    c.name = name;
    c.type.type = SqlType::Int;
    rs.columns << c;
    Value val;
    val.type = c.type;
    val.isNull = false;
    val.data = qlonglong(v);
    rs.rows << QVector<Value>{val};
    return rs;
}

class StubSession : public Session
{
public:
    StubSession(StubEngine &e, QString db)
        : m_engine(e)
        , m_db(std::move(db))
    {
    }
    ~StubSession() override { m_engine.inTransaction.remove(this); }

    QVector<Item> execute(const QString &sql, const QVector<Param> &params) override
    {
        const QString s = sql.trimmed();
        const QString lower = s.toLower();
        // Echoes parameters: for "select @x, @y" it skips the 7 characters of "select " and yields
        // columns x and y from the params of those names, matched without regard to case with the
        // last match winning; a name with no param gives a default Value.
        if (lower.startsWith(QLatin1String("select @"))) {
            Item rs;
            rs.kind = Item::ResultSet;
            QVector<Value> row;
            for (QString name : s.mid(7).split(QLatin1Char(','))) {
                name = name.trimmed();
                Value v;
                for (const Param &p : params)
                    if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                        v = p.value;
                // Long values come back as text/ntext/image, with text pointers.
                if (v.type.length < 0 && v.type.type == SqlType::NVarChar)
                    v.type.type = SqlType::NText;
                else if (v.type.length < 0 && v.type.type == SqlType::VarChar)
                    v.type.type = SqlType::Text;
                else if (v.type.length < 0 && v.type.type == SqlType::VarBinary)
                    v.type.type = SqlType::Image;
                Column c;
                c.name = name.mid(1);
                c.type = v.type;
                rs.columns << c;
                row << v;
            }
            rs.rows << row;
            return {rs, done(1)};
        }
        if (lower == QLatin1String("select 1"))
            return {intResult(QString(), 1), done(1)};
        if (lower.startsWith(QLatin1String("raise "))) {
            // For "raise 50000 boom" the space found from position 6 splits the number 50000 from
            // the text boom; the message has severity 16, and the Done carries the error flag and
            // no count.
            const int sp = s.indexOf(QLatin1Char(' '), 6);
            Item m;
            m.kind = Item::Message;
            m.number = s.mid(6, sp - 6).toInt();
            m.severity = 16;
            m.text = s.mid(sp + 1);
            Item d = done(0, false);
            d.error = true;
            return {m, d};
        }
        if (lower == QLatin1String("multi"))
            return {intResult(QStringLiteral("a"), 1), done(1), intResult(QStringLiteral("b"), 2), done(1),
                    intResult(QStringLiteral("c"), 3), done(1)};
        if (lower.startsWith(QLatin1String("select rows "))) {
            const int n = s.mid(12).toInt();
            Item rs;
            rs.kind = Item::ResultSet;
            Column id, text, narrow;
            id.name = QStringLiteral("id");
            text.name = QStringLiteral("tekst");
            text.type.type = SqlType::NVarChar;
            text.type.length = 4000;
            narrow.name = QStringLiteral("krotki");
            narrow.type.type = SqlType::VarChar;
            narrow.type.length = 100;
            rs.columns << id << text << narrow;
            // Each text value is 3000 x's plus non-ASCII letters and the row number, staying under
            // the declared 4000; the id column keeps its default type.
            for (int i = 0; i < n; ++i) {
                Value a{id.type, false, qlonglong(i)};
                Value b{text.type, false, QString(3000, QLatin1Char('x')) + QStringLiteral("żółć") + QString::number(i)};
                Value c{narrow.type, false, QStringLiteral("Łódź %1").arg(i)};
                rs.rows << QVector<Value>{a, b, c};
            }
            return {rs, done(n)};
        }
        if (lower.startsWith(QLatin1String("dml "))) {
            const int n = s.mid(4).toInt();
            return {done(n)};
        }
        if (lower == QLatin1String("dml_then_select"))
            return {done(3), intResult(QStringLiteral("po"), 5), done(1)};
        if (lower == QLatin1String("select trancount"))
            return {intResult(QStringLiteral("trancount"), transactionCount()), done(1)};
        if (lower == QLatin1String("begin") || lower == QLatin1String("begin transaction")) {
            // A set, so a second begin does not nest and trancount stays 1.
            m_engine.inTransaction.insert(this);
            Item env;
            env.kind = Item::EnvChange;
            env.envKind = Item::BeginTransaction;
            return {env, done(0, false)};
        }
        // A prefix match, so "commit transaction" or "rollback tran" also ends the transaction.
        if (lower.startsWith(QLatin1String("commit")) || lower.startsWith(QLatin1String("rollback"))) {
            m_engine.inTransaction.remove(this);
            Item env;
            env.kind = Item::EnvChange;
            env.envKind = lower.startsWith(QLatin1String("commit")) ? Item::CommitTransaction : Item::RollbackTransaction;
            return {env, done(0, false)};
        }
        if (lower == QLatin1String("select locked")) {
            // If any other session holds a transaction, the answer is a lone Blocked item with no
            // Done.
            for (const Session *other : m_engine.inTransaction) {
                if (other != this) {
                    Item b;
                    b.kind = Item::Blocked;
                    return {b};
                }
            }
            return {intResult(QStringLiteral("wolne"), 7), done(1)};
        }
        // Anything else (SET options of the client and the like) succeeds quietly.
        return {done(0, false)};
    }

    QVector<Item> callProcedure(const QString &name, const QVector<Param> &params) override
    {
        QVector<Item> out;
        for (const Param &p : params) {
            // Each output parameter comes back under its own name as a non-null Int equal to the
            // number of parameters.
            if (p.output) {
                Item rv;
                rv.kind = Item::ReturnValue;
                rv.output = p;
                rv.output.value.isNull = false;
                rv.output.value.type.type = SqlType::Int;
                rv.output.value.data = qlonglong(params.size());
                out << rv;
            }
        }
        // Unless the name contains bezwyniku, a result set holding the name's length and its Done
        // go before the return values; calling "dbo.p" with two params, one of them output, yields
        // 5, Done(1), return value 2, then return status 3.
        if (!name.contains(QLatin1String("bezwyniku"), Qt::CaseInsensitive)) {
            Item rs = intResult(QStringLiteral("proc"), name.size());
            out.prepend(done(1));
            out.prepend(rs);
        }
        Item st;
        st.kind = Item::ReturnStatus;
        // The return status is always 3 and always comes last.
        st.returnStatus = 3;
        out << st;
        return out;
    }

    int transactionCount() const override { return m_engine.inTransaction.contains(this) ? 1 : 0; }
    void rollbackAll() override { m_engine.inTransaction.remove(this); }
    QString database() const override { return m_db; }

private:
    StubEngine &m_engine;
    QString m_db;
};

} // namespace

// Succeeds even when the name already exists, adding no duplicate; the error out-parameter is
// never written.
bool StubEngine::createDatabase(const QString &name, QString *)
{
    if (!hasDatabase(name))
        m_databases << name;
    return true;
}

bool StubEngine::hasDatabase(const QString &name) const
{
    return m_databases.contains(name, Qt::CaseInsensitive);
}

std::unique_ptr<Session> StubEngine::connect(const QString &database, const QString &)
{
    // The session gets the stored spelling of the name, unknown names give nullptr, and the
    // password is ignored.
    for (const QString &d : m_databases)
        if (d.compare(database, Qt::CaseInsensitive) == 0)
            return std::make_unique<StubSession>(*this, d);
    return nullptr;
}

} // namespace wfmag::test
