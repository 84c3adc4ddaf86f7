#pragma once

// One client connection of the TDS front end: packet reassembly, pre-login and
// login, requests (SQL batch, RPC, transaction manager), attention, and the
// translation of engine Items into TDS tokens.

#include "tools/wfmag-sandbox/engine/SqlEngine.h"
#include "tools/wfmag-sandbox/tds/TdsWire.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace wfmag {

class TdsServer;

class TdsConnection : public QObject
{
    Q_OBJECT
public:
    TdsConnection(TdsServer *server, QTcpSocket *socket, quint16 spid);
    ~TdsConnection() override;

    // Rolls back the session and closes the socket; no more signals.
    void shutdown();
    void retryBlockedRequest();

signals:
    void finished();

private:
    struct RpcParam {
        QString name;
        bool output = false;
        Value value;
    };
    struct Call {
        enum Kind { Batch, Rpc, TransactionManager } kind = Batch;
        QString sql;      // Batch
        QString procName; // Rpc by name
        int procId = 0;   // Rpc by id
        quint16 rpcOptions = 0;
        QVector<RpcParam> params;
        int tmRequest = 0; // TransactionManager
        bool tmBeginNew = false;
    };
    struct Prepared {
        QString sql;
        QStringList paramNames;
    };
    // A server cursor: the statement's first result set, kept whole (static).
    struct Cursor {
        QVector<Column> columns;
        QVector<QVector<Value>> rows;
        int start = -1; // first row of the current fetch buffer
        int count = 0;  // rows in it
    };

    void onReadyRead();
    void onDisconnected();
    void processMessage(quint8 type, const QByteArray &payload);
    void sendMessage(quint8 type, const QByteArray &payload);
    void fail(const QString &why);

    void handlePreLogin(const QByteArray &payload);
    void handleLogin(const QByteArray &payload);
    void refuseLogin(const QVector<QPair<int, QString>> &errors);

    QVector<Call> parseBatch(const QByteArray &payload);
    QVector<Call> parseRpc(const QByteArray &payload);
    QVector<Call> parseTransactionManager(const QByteArray &payload);
    void startRequest(QVector<Call> calls);
    void runRequest();
    bool runCall(const Call &call, bool last);
    bool runBatch(const Call &call, bool last);
    bool runRpc(const Call &call, bool last);
    bool runCursorRpc(const Call &call, bool last);
    bool executeForCursor(const QString &sql, const QVector<Param> &params, int *cursorId, int *rowCount);
    bool runTransactionManager(const Call &call, bool last);
    void finishRequest();

    // Item -> token translation into m_out.
    void writeItems(const QVector<Item> &items, bool inProc, const QVector<RpcParam> *rpcParams);
    void writeMessage(int number, int state, int severity, const QString &text, const QString &proc = {}, int line = 1);
    void writeDone(quint8 token, quint16 status, quint16 curCmd, qint64 count);
    void writeEnvChange(const Item &item);
    void writeReturnValue(int ordinal, const QString &name, const Value &value);
    void writeReturnStatus(int status);
    void writeColMetadata(const QVector<Column> &columns);

    // Remembers the shape of a statement's first result set, for clients that
    // ask for it again through sp_prepare after running the statement.
    void rememberShape(const QString &sql, const QVector<Item> &items);
    static void keepPrepared(QMap<int, Prepared> &map, int handle, const Prepared &p);
    static bool isBlocked(const QVector<Item> &items);
    static QVector<Param> bindParams(const QVector<RpcParam> &values, const QStringList &declaredNames);
    static QStringList declaredNames(const QString &declaration);

    enum State { AwaitPreLogin, AwaitLogin, LoggedIn, Closed };

    TdsServer *m_server;
    QPointer<QTcpSocket> m_socket;
    quint16 m_spid;
    State m_state = AwaitPreLogin;
    int m_packetSize = 4096;
    QByteArray m_in;
    quint8 m_msgType = 0;
    QByteArray m_msg;
    bool m_msgStarted = false;
    QVector<QPair<quint8, QByteArray>> m_queue; // messages that arrived while a request waited

    std::unique_ptr<Session> m_session;
    QString m_login;

    // The running request (kept while it waits for another session's transaction).
    QVector<Call> m_calls;
    int m_nextCall = 0;
    bool m_requestActive = false;
    bool m_blocked = false;
    tds::Writer m_out;
    int m_lastDoneAt = -1;     // offset of the last DONE-kind token in m_out
    bool m_callFailed = false; // the running call sent an error

    // Prepared statements by handle; the oldest go when a client never
    // unprepares (the driver prepares again on every run of a scrollable query).
    QMap<int, Prepared> m_prepared;
    QMap<int, Prepared> m_cursorPrepared;
    QHash<int, Cursor> m_cursors;
    QHash<QString, QVector<Column>> m_shapes;
    int m_nextCursor = 180150003;
    int m_nextHandle = 1;
    quint64 m_transactionId = 0;
    quint64 m_nextTransactionId = 1;
};

} // namespace wfmag
