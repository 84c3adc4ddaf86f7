/*
 * Accepts TCP clients, wraps each in a TdsConnection with the next spid, and owns it until it
 * emits finished. A connection whose request waits for another session's transaction is put on a
 * blocked list. Every reported transaction change schedules one deferred pass that asks each
 * still-listed connection to retry.
 */
#include "tools/wfmag-sandbox/tds/TdsServer.h"

#include "tools/wfmag-sandbox/tds/TdsConnection.h"

#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcWfmagTds, "wfmag.tds", QtWarningMsg)

namespace wfmag {

TdsServer::TdsServer(Engine &engine, QObject *parent)
    : QTcpServer(parent)
    , m_engine(engine)
{
    connect(this, &QTcpServer::newConnection, this, &TdsServer::acceptPending);
}

TdsServer::~TdsServer()
{
    closeAllConnections();
}

void TdsServer::setLogins(const QHash<QString, QString> &logins)
{
    m_logins.clear();
    for (auto it = logins.begin(); it != logins.end(); ++it)
        m_logins.insert(it.key().toLower(), it.value());
}

void TdsServer::setDefaultDatabase(const QString &name)
{
    m_defaultDatabase = name;
}

void TdsServer::closeAllConnections()
{
    // The set is copied and both containers emptied first, so connections are no longer tracked
    // while they are shut down and deleted here.
    const auto all = m_connections;
    m_connections.clear();
    m_blocked.clear();
    for (TdsConnection *c : all) {
        c->shutdown();
        delete c;
    }
}

bool TdsServer::checkLogin(const QString &login, const QString &password) const
{
    auto it = m_logins.constFind(login.toLower());
    if (it == m_logins.constEnd())
        return false;
    // Compare without an early exit so the time does not tell how much matched.
    const QByteArray a = it.value().toUtf8();
    const QByteArray b = password.toUtf8();
    // A length mismatch alone makes diff non-zero, so passwords of different lengths never match.
    // With an empty stored password, each typed byte is compared with zero.
    unsigned diff = unsigned(a.size() ^ b.size());
    for (int i = 0; i < b.size(); ++i)
        diff |= unsigned(quint8(b[i]) ^ quint8(a.isEmpty() ? 0 : a[i % a.size()]));
    return diff == 0;
}

void TdsServer::addBlocked(TdsConnection *c)
{
    if (!m_blocked.contains(c))
        m_blocked.append(c);
}

void TdsServer::removeBlocked(TdsConnection *c)
{
    m_blocked.removeAll(c);
}

void TdsServer::transactionsChanged()
{
    if (m_blocked.isEmpty() || m_retryScheduled)
        return;
    // Repeated changes before the event loop runs collapse into one pass. The zero-delay timer
    // keeps retries out of the code that reported the change.
    m_retryScheduled = true;
    QTimer::singleShot(0, this, &TdsServer::retryBlocked);
}

void TdsServer::retryBlocked()
{
    m_retryScheduled = false;
    // A copy is walked because a retry may add or remove entries. The contains check skips
    // connections that an earlier retry in this pass took off the list.
    const auto waiting = m_blocked;
    for (TdsConnection *c : waiting) {
        if (m_blocked.contains(c))
            c->retryBlockedRequest();
    }
}

void TdsServer::acceptPending()
{
    while (QTcpSocket *s = nextPendingConnection()) {
        auto *c = new TdsConnection(this, s, nextSpid());
        m_connections.insert(c);
        // Queued, so a connection can emit finished from inside its own handlers and is only
        // removed and deleteLater'd after they return.
        connect(
            c, &TdsConnection::finished, this, [this, c] { connectionGone(c); }, Qt::QueuedConnection);
    }
}

void TdsServer::connectionGone(TdsConnection *c)
{
    // Already-removed connections, such as those cleared by closeAllConnections, are ignored.
    if (!m_connections.remove(c))
        return;
    m_blocked.removeAll(c);
    c->deleteLater();
    transactionsChanged();
}

} // namespace wfmag
