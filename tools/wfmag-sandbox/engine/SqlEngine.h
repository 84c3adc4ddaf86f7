#pragma once

// The contract between the WF-MAG sandbox's TDS front end (tools/wfmag-sandbox/tds)
// and its T-SQL engine (tools/wfmag-sandbox/engine). The front end turns TDS
// requests into calls on a Session and the returned Items into TDS tokens; the
// engine knows nothing about the wire.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

namespace wfmag {

// SQL Server data types as they travel in TDS.
enum class SqlType {
    Int,
    SmallInt,
    TinyInt,
    BigInt,
    Bit,
    Decimal, // numeric/decimal(precision, scale)
    Float,   // float (8 bytes)
    Real,    // real (4 bytes)
    Money,
    DateTime,
    Char,
    VarChar, // code page 1250 on the wire
    Text,
    NChar,
    NVarChar, // UTF-16 on the wire
    NText,
    VarBinary,
    Image,
};

struct TypeInfo {
    SqlType type = SqlType::Int;
    int length = 0;    // characters for (n)char/(n)varchar (-1 = max); bytes for varbinary (-1 = max)
    int precision = 0; // decimal
    int scale = 0;     // decimal
};

// One value. data holds, by type:
//   integer types -> qlonglong; Bit -> bool; Decimal, Money -> QString in plain
//   decimal notation ("-12.3000", scale digits after the point); Float, Real -> double;
//   DateTime -> QDateTime (no time zone, Qt::LocalTime semantics ignored);
//   character types -> QString; binary types -> QByteArray.
struct Value {
    TypeInfo type;
    bool isNull = true;
    QVariant data;
};

// A parameter of a parameterised statement or of a procedure call. name keeps its "@".
struct Param {
    QString name;
    Value value;
    bool output = false;
};

struct Column {
    QString name;
    TypeInfo type;
    bool nullable = true;
};

// What a batch produces, in order. The front end writes, per Item:
//   ResultSet   -> COLMETADATA + ROW tokens
//   Done        -> DONE / DONEINPROC (count valid when hasCount; error flag)
//   Message     -> ERROR token (severity > 10) or INFO token
//   ReturnStatus-> RETURNSTATUS; ReturnValue -> RETURNVALUE (output parameter)
//   EnvChange   -> ENVCHANGE (database, begin/commit/rollback transaction)
struct Item {
    // Blocked: the only Item of an answer when the batch could not start because
    // another session holds an open transaction (SQL Server would make the client
    // wait on the lock); nothing was executed; the front end runs the same
    // request again once that transaction ends or its session closes.
    enum Kind { ResultSet, Done, Message, ReturnStatus, ReturnValue, EnvChange, Blocked };
    Kind kind = Done;

    // ResultSet
    QVector<Column> columns;
    QVector<QVector<Value>> rows;

    // Done: one per statement that SQL Server would report (rows affected or
    // selected); hasCount is false under SET NOCOUNT ON for DML and for
    // statements without a count. inProc marks statements inside a procedure.
    bool hasCount = false;
    qint64 count = 0;
    bool error = false;
    bool inProc = false;

    // Message
    int number = 0;
    int state = 1;
    int severity = 0;
    QString text;
    QString procName;
    int line = 1;

    // ReturnStatus
    int returnStatus = 0;

    // ReturnValue
    Param output;

    // EnvChange
    enum EnvKind { Database = 1, BeginTransaction = 8, CommitTransaction = 9, RollbackTransaction = 10 };
    EnvKind envKind = Database;
    QString newValue;
    QString oldValue;
};

// One client connection's state: current database, variables of the running
// batch, open transaction (which may span several batches), SET options.
class Session
{
public:
    virtual ~Session() = default;

    // A language batch, or a parameterised statement (sp_executesql): params are
    // declared variables visible to the batch. Never throws: errors are Items.
    virtual QVector<Item> execute(const QString &sql, const QVector<Param> &params = {}) = 0;

    // An RPC call of a stored procedure by name; output parameters come back
    // as ReturnValue items, then a ReturnStatus item.
    virtual QVector<Item> callProcedure(const QString &name, const QVector<Param> &params) = 0;

    // @@TRANCOUNT of this session.
    virtual int transactionCount() const = 0;

    // Rolls back whatever is open (attention with an open transaction does not
    // roll back in SQL Server; this is for a closed connection).
    virtual void rollbackAll() = 0;

    virtual QString database() const = 0;
};

// Stored procedures of the sandbox are native: C++ functions that run T-SQL on
// the calling session (inside its transaction) and add what the client should
// see (result sets, messages) to out.
struct ProcedureParamDecl {
    QString name; // with "@"
    TypeInfo type;
    bool output = false;
    bool hasDefault = false;
    Value defaultValue;
};

struct ProcedureCall {
    Session &session;
    QVector<Param> &params; // in declaration order, defaults filled in; a body
                            // writes its output parameters' values here
    QVector<Item> &out;
};

struct ProcedureDef {
    QString name; // e.g. "dbo.RM_DodajZamowienie"
    QVector<ProcedureParamDecl> params;
    std::function<int(ProcedureCall &)> body; // returns the procedure's return status
};

// The whole server: its databases and their storage.
class Engine
{
public:
    virtual ~Engine() = default;

    // Opens (creating when needed) the storage kept in dataDir (an empty dataDir
    // keeps everything in memory). error says why when it returns null.
    static std::unique_ptr<Engine> open(const QString &dataDir, QString *error = nullptr);

    // Creates an empty database (no-op when it exists); "master" always exists.
    virtual bool createDatabase(const QString &name, QString *error = nullptr) = 0;
    virtual QStringList databases() const = 0;
    virtual bool hasDatabase(const QString &name) const = 0;

    // Makes a native procedure callable by EXEC and by RPC in database.
    virtual void registerProcedure(const QString &database, const ProcedureDef &def) = 0;

    // A new session on database (must exist) for login.
    virtual std::unique_ptr<Session> connect(const QString &database, const QString &login) = 0;
};

} // namespace wfmag
