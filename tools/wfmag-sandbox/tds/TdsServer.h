#pragma once

// The sandbox's SQL Server front end: accepts TDS 7.4 connections (no TLS) on a
// loopback address, signs clients in against a login list and runs their
// batches and RPC calls on the T-SQL engine, one engine Session per connection.
// Runs on the thread that owns it, driven by its event loop.

#include "tools/wfmag-sandbox/engine/SqlEngine.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QTcpServer>

Q_DECLARE_LOGGING_CATEGORY(lcWfmagTds)

namespace wfmag {

class TdsConnection;

class TdsServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit TdsServer(Engine &engine, QObject *parent = nullptr);
    ~TdsServer() override;

    // login -> password. Login names compare case-insensitively, passwords exactly.
    void setLogins(const QHash<QString, QString> &logins);
    // Database of a login that names none.
    void setDefaultDatabase(const QString &name);
    QString defaultDatabase() const { return m_defaultDatabase; }
    // Server name reported in messages (ERROR/INFO tokens).
    void setServerName(const QString &name) { m_serverName = name; }
    QString serverName() const { return m_serverName; }

    int connectionCount() const { return int(m_connections.size()); }
    // Requests waiting for another session's transaction to end.
    int waitingRequestCount() const { return int(m_blocked.size()); }

    // Closes every client connection (their open transactions are rolled back).
    void closeAllConnections();

    // --- used by the connections ---
    Engine &engine() { return m_engine; }
    bool checkLogin(const QString &login, const QString &password) const;
    // A connection's request waits for another session's transaction.
    void addBlocked(TdsConnection *c);
    void removeBlocked(TdsConnection *c);
    // Some session's transaction may have ended: waiting requests get another try.
    void transactionsChanged();
    quint16 nextSpid() { return m_nextSpid++; }

private:
    void acceptPending();
    void connectionGone(TdsConnection *c);
    void retryBlocked();

    Engine &m_engine;
    QHash<QString, QString> m_logins; // lower-cased login -> password
    QString m_defaultDatabase;
    QString m_serverName = QStringLiteral("WFMAG-SANDBOX");
    QSet<TdsConnection *> m_connections;
    QList<TdsConnection *> m_blocked;
    bool m_retryScheduled = false;
    quint16 m_nextSpid = 51;
};

} // namespace wfmag
