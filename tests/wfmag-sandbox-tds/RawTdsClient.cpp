/*
 * Builds and parses TDS traffic byte by byte over the public QTcpSocket, so tests can drive a
 * server directly. sendPacket frames outgoing payloads into packets with an 8-byte header;
 * preLogin, login and sendBatch build their payloads and go through it, while sendRaw writes bytes
 * unframed. readMessage rebuilds incoming messages through m_buffer, which keeps any bytes past
 * one message for the next call. The expected order is connectTo, preLogin, login, then batches,
 * and every wait gives up after 5000 ms.
 */
#include "tests/wfmag-sandbox-tds/RawTdsClient.h"

#include <QtEndian>

namespace wfmag::test {

namespace {

void putU16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

void putU32(QByteArray &b, quint32 v)
{
    putU16(b, quint16(v & 0xFFFF));
    putU16(b, quint16(v >> 16));
}

} // namespace

// Writes each UTF-16 code unit low byte first with no terminator; a character outside the BMP
// comes out as its two surrogate units, so the result is always 2 × s.size() bytes.
QByteArray RawTdsClient::utf16(const QString &s)
{
    QByteArray b;
    for (QChar c : s)
        putU16(b, c.unicode());
    return b;
}

bool RawTdsClient::connectTo(quint16 port)
{
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(5000);
}

void RawTdsClient::sendRaw(const QByteArray &bytes)
{
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
}

void RawTdsClient::sendPacket(quint8 type, const QByteArray &payload, int packetSize)
{
    // Each packet carries at most packetSize − 8 payload bytes after its header; a 10000-byte
    // payload at 4096 goes out as 4088, 4088 and 1824 bytes with ids 1, 2, 3, and only the third
    // has the last-packet flag. The do-while still sends one header-only packet when the payload
    // is empty.
    const int chunk = packetSize - 8;
    int at = 0;
    quint8 id = 1;
    do {
        const int n = qMin(chunk, int(payload.size()) - at);
        const bool last = at + n >= payload.size();
        QByteArray p;
        p.append(char(type)).append(char(last ? 1 : 0));
        p.append(char((n + 8) >> 8)).append(char((n + 8) & 0xFF));
        p.append('\0').append('\0').append(char(id++)).append('\0');
        p.append(payload.mid(at, n));
        socket.write(p);
        at += n;
    } while (at < payload.size());
    socket.waitForBytesWritten(5000);
}

QByteArray RawTdsClient::readMessage(int maxPacket, bool *packetsFit)
{
    QByteArray message;
    if (packetsFit)
        *packetsFit = true;
    for (;;) {
        // Waits first for a whole header, then for the full packet length taken big-endian from
        // bytes 2–3; a dropped connection with nothing pending, or 5000 ms of silence, ends the
        // read with an empty result.
        while (m_buffer.size() < 8 || m_buffer.size() < ((quint8(m_buffer[2]) << 8) | quint8(m_buffer[3]))) {
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                return {};
            if (!socket.waitForReadyRead(5000) && socket.bytesAvailable() == 0)
                return {};
            m_buffer.append(socket.readAll());
        }
        const int len = (quint8(m_buffer[2]) << 8) | quint8(m_buffer[3]);
        // A length shorter than the header would never shrink the buffer, so the read stops empty
        // instead.
        if (len < 8)
            return {};
        if (len > maxPacket && packetsFit)
            *packetsFit = false;
        // Bit 0 of the status byte marks the last packet; payloads up to it are joined, and bytes
        // after it stay in m_buffer.
        const bool eom = quint8(m_buffer[1]) & 1;
        message.append(m_buffer.mid(8, len - 8));
        m_buffer.remove(0, len);
        if (eom)
            return message;
    }
}

bool RawTdsClient::waitClosed()
{
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    socket.readAll();
    return socket.waitForDisconnected(5000) || socket.state() == QAbstractSocket::UnconnectedState;
}

bool RawTdsClient::preLogin()
{
    QByteArray p;
    // VERSION and ENCRYPTION (off), then the terminator.
    p.append('\x00').append('\x00').append('\x0B').append('\x00').append('\x06');
    p.append('\x01').append('\x00').append('\x11').append('\x00').append('\x01');
    p.append('\xFF');
    p.append(QByteArray("\x01\x03\x00\x11\x00\x00", 6));
    p.append('\x02');
    sendPacket(18, p);
    const QByteArray answer = readMessage();
    return !answer.isEmpty();
}

QByteArray RawTdsClient::login(const QString &user, const QString &password, const QString &database, int packetSize)
{
    QByteArray pw = utf16(password);
    // Swaps the two nibbles of each password byte and XORs the result with 0xA5, so 0x12 becomes
    // 0x21 and then 0x84.
    for (char &c : pw) {
        const quint8 b = quint8(c);
        c = char((((b << 4) & 0xF0) | ((b >> 4) & 0x0F)) ^ 0xA5);
    }
    const QVector<QByteArray> fields = {utf16(QStringLiteral("host")),
                                        utf16(user),
                                        pw,
                                        utf16(QStringLiteral("raw")),
                                        utf16(QStringLiteral("srv")),
                                        QByteArray(),
                                        utf16(QStringLiteral("raw-lib")),
                                        QByteArray(),
                                        utf16(database)};
    QByteArray head;
    QByteArray data;
    // Equals the header size: 36 bytes of fixed fields, 9 × 4 for the offset/length pairs, 6 zero
    // bytes, 3 × 4 more pairs and a final 4, so every offset points into the data part.
    const int base = 94;
    putU32(head, 0); // length, patched below
    putU32(head, 0x74000004);
    putU32(head, quint32(packetSize));
    putU32(head, 7);
    putU32(head, 1234);
    putU32(head, 0);
    head.append('\xE0').append('\x03').append('\x00').append('\x00');
    putU32(head, 0);
    putU32(head, 0x0409);
    for (const QByteArray &f : fields) {
        putU16(head, quint16(base + data.size()));
        // Lengths count UTF-16 units, not bytes; the empty fields still get a valid offset with
        // length 0.
        putU16(head, quint16(f.size() / 2));
        data.append(f);
    }
    head.append(QByteArray(6, '\0'));
    for (int i = 0; i < 3; ++i) {
        putU16(head, quint16(base + data.size()));
        putU16(head, 0);
    }
    putU32(head, 0);
    // The total is written little-endian into the first four bytes only now that the size is
    // known.
    QByteArray all = head + data;
    const quint32 total = quint32(all.size());
    all[0] = char(total & 0xFF);
    all[1] = char((total >> 8) & 0xFF);
    all[2] = char((total >> 16) & 0xFF);
    all[3] = char(total >> 24);
    sendPacket(16, all);
    return readMessage();
}

void RawTdsClient::sendBatch(const QString &sql, int packetSize)
{
    QByteArray p;
    // 22 is the whole block (4 + 18) and 18 the single header inside it (4 + 2 + 8 + 4); the SQL
    // text follows as UTF-16 with no terminator.
    putU32(p, 22);
    putU32(p, 18);
    putU16(p, 2);
    p.append(QByteArray(8, '\0'));
    putU32(p, 1);
    p.append(utf16(sql));
    sendPacket(1, p, packetSize);
}

int RawTdsClient::finalDoneStatus(const QByteArray &response)
{
    // Takes the last 13 bytes as one token, reading only its first byte and the little-endian
    // status in the next two, so trailing bytes FD 10 00 … give 16.
    if (response.size() < 13)
        return -1;
    const int at = int(response.size()) - 13;
    const quint8 token = quint8(response[at]);
    if (token != 0xFD && token != 0xFE && token != 0xFF)
        return -1;
    return quint8(response[at + 1]) | (quint8(response[at + 2]) << 8);
}

} // namespace wfmag::test
