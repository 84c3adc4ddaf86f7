#pragma once

// The sandbox engine's storage and executor (internal to the engine).
//
// Storage: every database lives in memory (tables as rows of Val, a hash
// index on the primary key); with a data folder the whole server is written
// to one file after each committed change and read back by Engine::open.
// Transactions: one session at a time may hold one. BEGIN TRAN keeps the
// catalogue as it was; a table is copied the first time the transaction
// changes it, so ROLLBACK puts the saved catalogue back. Other sessions'
// batches that touch tables (without NOLOCK) get Item::Blocked meanwhile.
// Batches: parsed once per text (cached), checked against the catalogue as
// SQL Server compiles them, then run statement by statement with SQL
// Server's rules for which errors end the statement, the batch, or the
// batch and the transaction.

#include "tools/wfmag-sandbox/engine/SqlAst.h"

#include <QHash>
#include <QMap>

namespace wfmag::eng {

struct ColumnDef {
    QString name;
    TypeInfo type;
    bool nullable = true;
    bool identity = false;
    qint64 seed = 1, increment = 1;
    QString defaultText;
    ExprP defaultExpr;
    QString userType;
};

struct Table {
    QString name;
    QString key; // in Database::tables (temporary #tables carry their session)
    int id = 0;
    QVector<ColumnDef> cols;
    QVector<QVector<Val>> rows;
    QString pkName;
    QVector<int> pk;
    QHash<QString, int> pkIndex; // key -> row
    qint64 identityLast = 0;
    bool identityUsed = false;
    quint64 txGen = 0;
    QDateTime created;

    // Equality indexes on single columns (value key -> rows in table order),
    // made when a read first asks for one and dropped whenever the table is
    // written (EngineImpl::writable, rebuildIndex).
    using ColumnIndex = QHash<QString, QVector<int>>;
    mutable QHash<int, std::shared_ptr<const ColumnIndex>> columnIndexes;

    int column(const QString &name) const;
    QString keyOfRow(const QVector<Val> &row) const;
    void rebuildIndex();
    const ColumnIndex &indexOn(int column) const;
};

struct View {
    QString name;
    int id = 0;
    QString text;
    SelectP select;
    bool encrypted = false;
    QDateTime created;
};

struct UserType {
    QString name;
    TypeInfo type;
    bool notNull = false;
    int id = 0;
};

struct Database {
    QString name;
    QMap<QString, std::shared_ptr<Table>> tables; // lower-case names
    QMap<QString, std::shared_ptr<View>> views;
    QMap<QString, UserType> types;
    QHash<QString, ProcedureDef> procs;
    int nextId = 1000;
};

struct LayoutCol {
    QString qualifier; // lower case
    QString name;
    TypeInfo type;
    bool nullable = true;
};

struct Layout {
    QVector<LayoutCol> cols;
};

struct Rowset {
    Layout layout;
    QVector<QVector<Val>> rows;
};

class SessionImpl;

class EngineImpl : public Engine
{
public:
    ~EngineImpl() override;
    bool createDatabase(const QString &name, QString *error = nullptr) override;
    QStringList databases() const override;
    bool hasDatabase(const QString &name) const override;
    void registerProcedure(const QString &database, const ProcedureDef &def) override;
    std::unique_ptr<Session> connect(const QString &database, const QString &login) override;

    Database *db(const QString &name);
    std::shared_ptr<Batch> parse(const QString &sql, const QSet<QString> &declared);

    // Transactions: one session at a time may hold one.
    void begin(SessionImpl *owner);
    void commit();
    void rollback();
    Table *writable(Database &d, const QString &key);
    void touchSchema() { ++schemaGen; }
    void changed() { dirty = true; }
    void persistIfIdle();

    bool load(QString *error);
    bool save(QString *error) const;

    QMap<QString, Database> dbs; // lower-case names
    QString dataDir;
    SessionImpl *txOwner = nullptr;
    QMap<QString, Database> snapshot;
    quint64 txGen = 1;
    quint64 schemaGen = 1;
    quint64 statementStamp = 1; // grows with every statement run
    bool dirty = false;
    qint64 nextTxId = 1;
    qint64 nextSessionId = 1;
    QHash<QString, std::shared_ptr<Batch>> cache;
    QList<SessionImpl *> sessions;
};

std::unique_ptr<EngineImpl> openEngine(const QString &dataDir, QString *error);

} // namespace wfmag::eng
