/*
 * Answers SQL Server Browser (SSRP) UDP requests with a fixed SVR_RESP naming this server, the
 * instance and the TDS port. The constructor ties the socket's readyRead to readPending, listen
 * binds the socket, and each qualifying request gets response() sent back to its sender.
 */
#include "tools/wfmag-sandbox/tds/SsrpResponder.h"

#include <QNetworkDatagram>

namespace wfmag {

SsrpResponder::SsrpResponder(const QString &serverName, const QString &instanceName, quint16 tcpPort, QObject *parent)
    : QObject(parent)
    , m_server(serverName)
    , m_instance(instanceName)
    , m_tcpPort(tcpPort)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, [this] { readPending(); });
}

bool SsrpResponder::listen(const QHostAddress &address, quint16 port)
{
    return m_socket.bind(address, port);
}

QByteArray SsrpResponder::response() const
{
    const QByteArray text = QStringLiteral("ServerName;%1;InstanceName;%2;IsClustered;No;Version;16.0.1000.6;tcp;%3;;")
                                .arg(m_server, m_instance)
                                .arg(m_tcpPort)
                                .toLatin1();
    QByteArray d;
    d.append(char(0x05)); // SVR_RESP
    // A two-byte little-endian text length follows the type byte; for example, a 60-byte text
    // gives 0x3C 0x00.
    d.append(char(text.size() & 0xFF));
    d.append(char((text.size() >> 8) & 0xFF));
    d.append(text);
    return d;
}

void SsrpResponder::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket.receiveDatagram(1024);
        const QByteArray req = d.data();
        if (req.isEmpty())
            continue;
        const quint8 kind = quint8(req[0]);
        bool answer = false;
        if (kind == 0x02 || kind == 0x03) { // CLNT_BCAST_EX, CLNT_UCAST_EX: every instance
            answer = true;
        } else if (kind == 0x04) { // CLNT_UCAST_INST: one instance by name
            // The requested name is the bytes after the type byte up to the first NUL, compared
            // without case. Every other request kind, and an empty datagram, gets no answer.
            const QByteArray name = req.mid(1).split('\0').value(0);
            answer = QString::fromLatin1(name).compare(m_instance, Qt::CaseInsensitive) == 0;
        }
        if (answer)
            m_socket.writeDatagram(response(), d.senderAddress(), quint16(d.senderPort()));
    }
}

} // namespace wfmag
