#pragma once

// A bare TDS client on a plain socket, for what the ODBC driver never sends on
// purpose: attention at a chosen moment, odd packet sizes, broken messages.

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QVector>

namespace wfmag::test {

class RawTdsClient
{
public:
    bool connectTo(quint16 port);
    void sendPacket(quint8 type, const QByteArray &payload, int packetSize = 4096);
    void sendRaw(const QByteArray &bytes);
    // One whole message; every packet's size is checked against maxPacket.
    // Empty when the server closed the connection or nothing came in time.
    QByteArray readMessage(int maxPacket = 32767, bool *packetsFit = nullptr);
    bool waitClosed();

    bool preLogin();
    QByteArray login(const QString &user, const QString &password, const QString &database, int packetSize = 4096);
    void sendBatch(const QString &sql, int packetSize = 4096);

    static QByteArray utf16(const QString &s);
    // Status of the final DONE-kind token that ends a response (-1 if none).
    static int finalDoneStatus(const QByteArray &response);

    QTcpSocket socket;

private:
    QByteArray m_buffer;
};

} // namespace wfmag::test
