/*
 * Lists SQL Server instances by sending one CLNT_UCAST_EX byte from a single UDP socket to each
 * target and parsing every SVR_RESP datagram that arrives before the deadline. ParseResponse turns
 * one datagram into Instance records, and displayName turns each record into the text the operator
 * picks. Enumerate merges all answers into one sorted list with case-insensitive repeats removed.
 * DefaultTargets supplies the broadcast address and the local host, both on port 1434.
 */
#include "core/erp/SqlServerBrowser.h"

#include "core/shell/Platform.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>

namespace SqlServerBrowser {

QString Instance::displayName() const
{
    // An empty instance name is treated like the default instance, so both yield just the host.
    // For example, server "DB1" with "MSSQLSERVER" gives "DB1", while "SQLEXPRESS" gives
    // "DB1\SQLEXPRESS".
    if (instance.isEmpty() || instance.compare(QLatin1String("MSSQLSERVER"), Qt::CaseInsensitive) == 0)
        return server;
    return server + QLatin1Char('\\') + instance;
}

QList<Instance> ParseResponse(const QByteArray &datagram)
{
    QList<Instance> out;
    // SVR_RESP: 0x05, a 16-bit little-endian size, then the text.
    if (datagram.size() < 3 || quint8(datagram[0]) != 0x05)
        return out;
    // The size is read low byte first: bytes 0x2A 0x01 give 0x012A, which is 298 bytes of text.
    const int size = quint8(datagram[1]) | (quint8(datagram[2]) << 8);
    // A size larger than what follows the 3-byte header rejects the whole datagram instead of
    // reading a shortened text.
    if (size <= 0 || size > datagram.size() - 3)
        return out;
    const QString text = Platform::DecodeAnsi(datagram.mid(3, size));
    // Instances end with ";;"; inside, names and values alternate.
    for (const QString &block : text.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QStringList parts = block.split(QLatin1Char(';'));
        Instance inst;
        // Keys and values are taken in pairs. A trailing key without a value is ignored, and keys
        // other than the three below are skipped.
        for (int k = 0; k + 1 < parts.size(); k += 2) {
            const QString key = parts[k].trimmed();
            const QString value = parts[k + 1].trimmed();
            if (key.compare(QLatin1String("ServerName"), Qt::CaseInsensitive) == 0)
                inst.server = value;
            else if (key.compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0)
                inst.instance = value;
            else if (key.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0)
                inst.tcpPort = value;
        }
        // A block without a ServerName is dropped, so it never adds an empty entry.
        if (!inst.server.isEmpty())
            out.append(inst);
    }
    return out;
}

QStringList Enumerate(const QList<QPair<QHostAddress, quint16>> &targets, int timeoutMs)
{
    QUdpSocket socket;
    // Port 0 lets the system choose a free local port, and the answers come back to it.
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        return {};
    const QByteArray request(1, char(0x03)); // CLNT_UCAST_EX
    for (const auto &t : targets)
        socket.writeDatagram(request, t.first, t.second);
    QStringList names;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The wait is clamped to at least 1 ms. The loop ends on the first wait that receives
        // nothing, even before the deadline.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            for (const Instance &i : ParseResponse(d.data()))
                names << i.displayName();
        }
    }
    // Sorting case-insensitively puts equal names side by side, which std::unique needs. Of "db1"
    // and "DB1", only one survives.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }),
                names.end());
    return names;
}

QList<QPair<QHostAddress, quint16>> DefaultTargets()
{
    return {{QHostAddress::Broadcast, 1434}, {QHostAddress::LocalHost, 1434}};
}

} // namespace SqlServerBrowser
