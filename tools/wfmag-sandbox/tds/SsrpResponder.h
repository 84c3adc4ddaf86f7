#pragma once

// The SQL Server Browser part of the sandbox: answers SSRP requests (UDP) with
// the instance this sandbox stands for, so that a client's server list finds it.

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

namespace wfmag {

class SsrpResponder : public QObject
{
public:
    // serverName / instanceName: what the answer names; tcpPort: where TDS listens.
    SsrpResponder(const QString &serverName, const QString &instanceName, quint16 tcpPort, QObject *parent = nullptr);

    // Port 0 takes a free one; udpPort() tells.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 udpPort() const { return m_socket.localPort(); }

    // The SVR_RESP datagram describing the instance.
    QByteArray response() const;

private:
    void readPending();

    QString m_server;
    QString m_instance;
    quint16 m_tcpPort;
    QUdpSocket m_socket;
};

} // namespace wfmag
