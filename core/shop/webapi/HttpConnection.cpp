/*
 * Sends one HTTP/1.1 POST at a time over a socket that is kept between calls, and reads the answer
 * with an incremental parser. post builds the request bytes, connectTo reuses the open socket or
 * starts a new one, and run waits in a local event loop while socket bytes flow into
 * HttpAnswerParser. The wait ends on a whole or broken answer, a socket error, the time-out or a
 * stop request. post then turns the parser's state into an HttpResult and closes the socket unless
 * the answer allows keep-alive. The parser is a state machine over m_part that walks m_buffer with
 * the cursor m_pos.
 */
#include "core/shop/webapi/HttpConnection.h"

#include "core/shell/TBusyWait.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace stwebapi {

namespace {

// Cap on a head or trailer still lacking its end: more than 64 KiB without the closing blank line
// makes the answer broken instead of buffering without limit.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// Translates socket errors into QNetworkReply codes, so HttpResult.error uses one vocabulary. The
// three TLS errors fold into a handshake failure, network and temporary errors into a temporary
// failure, and any unlisted error into UnknownNetworkError.
QNetworkReply::NetworkError networkErrorOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError: return QNetworkReply::TemporaryNetworkFailureError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// Compares the scheme as given, so callers pass it lower-cased. Any scheme other than "https" gets
// 80, including unknown ones, which connectTo rejects afterwards.
int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

} // namespace

// ------------------------------------------------------------------ answer

HttpAnswerParser::State HttpAnswerParser::broken(const QString &why)
{
    // A broken answer also clears keep-alive, so post never leaves a socket open whose position in
    // the byte stream is unknown.
    m_broken = why;
    m_keepAlive = false;
    return State::Broken;
}

HttpAnswerParser::State HttpAnswerParser::feed(const QByteArray &bytes)
{
    // Tells finish whether the server closed without sending anything or closed in the middle of
    // an answer.
    if (!bytes.isEmpty())
        m_receivedAnything = true;
    m_buffer += bytes;
    const State state = parse();
    // What has been read is dropped, so that a long answer is not kept twice.
    if (m_pos > 0 && state == State::Incomplete) {
        // Trimming happens only while incomplete. After Complete or Broken the buffer stays as it
        // is, so a later parse in Done can still see bytes beyond the answer.
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    return state;
}

// Called once the server has closed. A finished answer stays Complete and a broken one stays
// Broken. An answer that runs to the close takes the unread rest as its body. Any other part means
// the answer was cut short, so closedEarly is set.
HttpAnswerParser::State HttpAnswerParser::finish()
{
    if (m_part == Part::Done)
        return State::Complete;
    if (!m_broken.isEmpty())
        return State::Broken;
    if (m_part == Part::ToClose) {
        m_body += m_buffer.mid(m_pos);
        m_pos = m_buffer.size();
        m_part = Part::Done;
        m_keepAlive = false;
        return State::Complete;
    }
    m_closedEarly = true;
    return broken(m_receivedAnything ? QStringLiteral("Connection closed before the whole answer was received")
                                     : QStringLiteral("Connection closed without an answer"));
}

// Each case either consumes its part and breaks out of the switch, which loops on to the next
// part, or returns Incomplete, Complete or Broken. A single feed can therefore run through the
// head, all chunks and the trailer.
HttpAnswerParser::State HttpAnswerParser::parse()
{
    for (;;) {
        switch (m_part) {
        case Part::Head: {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_pos);
            if (end < 0) {
                if (m_buffer.size() - m_pos > kMaxHeadBytes)
                    return broken(QStringLiteral("Answer head too long"));
                return State::Incomplete;
            }
            // Splits on '\n' only; the trimmed() calls below remove the '\r' of each line.
            const QList<QByteArray> lines = m_buffer.mid(m_pos, end - m_pos).split('\n');
            // Skips the four bytes of "\r\n\r\n", so m_pos points at the first body byte.
            m_pos = end + 4;
            const QByteArray statusLine = lines.first().trimmed();
            // "HTTP/1.1 200 OK"
            if (!statusLine.startsWith("HTTP/1."))
                return broken(QStringLiteral("Not an HTTP answer"));
            const qsizetype sp1 = statusLine.indexOf(' ');
            const qsizetype sp2 = statusLine.indexOf(' ', sp1 + 1);
            bool ok = false;
            // "HTTP/1.1 200 OK": sp1 = 8, sp2 = 12, so mid(9, 3) = "200". When there is no reason
            // phrase, sp2 is -1 and the code runs to the line's end.
            const int status = statusLine.mid(sp1 + 1, sp2 < 0 ? -1 : sp2 - sp1 - 1).toInt(&ok);
            if (sp1 < 0 || !ok || status < 100 || status > 999)
                return broken(QStringLiteral("Bad status line"));
            const bool http10 = statusLine.startsWith("HTTP/1.0");
            qint64 length = -1;
            QString location;
            bool chunked = false;
            // HTTP/1.0 starts out closing; a "Connection: keep-alive" header can reverse that only
            // for 1.0 answers (see the m_keepAlive rule below).
            bool close = http10, keepAlive = false;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                // A line with no name before a colon is ignored rather than failing the answer.
                if (colon <= 0)
                    continue;
                // Header names and values are compared in lower case, but Location keeps its raw
                // text because a URL's path is case-sensitive.
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray raw = line.mid(colon + 1).trimmed();
                const QByteArray value = raw.toLower();
                if (name == "location") {
                    location = QString::fromUtf8(raw);
                } else if (name == "content-length") {
                    const qint64 n = value.toLongLong(&ok);
                    // Repeated Content-Length headers must agree; two different values, a negative
                    // value or a non-number make the answer broken.
                    if (!ok || n < 0 || (length >= 0 && length != n))
                        return broken(QStringLiteral("Bad Content-Length"));
                    length = n;
                } else if (name == "transfer-encoding") {
                    // Chunked when the last coding listed is chunked. Only the chunking is undone;
                    // any other value except "identity" breaks the answer.
                    chunked = value.endsWith("chunked");
                    if (!chunked && value != "identity")
                        return broken(QStringLiteral("Unsupported Transfer-Encoding"));
                } else if (name == "connection") {
                    // A close from any Connection header sticks. keepAlive matters only for
                    // HTTP/1.0.
                    close = close || value.contains("close");
                    keepAlive = value.contains("keep-alive");
                }
            }
            // A 1xx answer other than 101 is skipped: continue returns to Head with m_pos past it,
            // and its headers, held in locals, are dropped.
            if (status < 200 && status != 101)
                continue; // an interim answer; the real one follows
            if (status == 101)
                return broken(QStringLiteral("Unexpected protocol switch"));
            m_status = status;
            m_reason = QString::fromLatin1(sp2 < 0 ? QByteArray() : statusLine.mid(sp2 + 1));
            m_location = location;
            // An HTTP/1.1 answer is kept alive unless it says close; an HTTP/1.0 answer only when
            // it asks for keep-alive.
            m_keepAlive = http10 ? keepAlive : !close;
            // A 204 or 304 answer has no body whatever its headers say. Chunking wins over
            // Content-Length, and Content-Length: 0 completes at once.
            if (status == 204 || status == 304) {
                m_part = Part::Done;
            } else if (chunked) {
                m_part = Part::ChunkSize;
            } else if (length >= 0) {
                m_left = length;
                m_part = length > 0 ? Part::Fixed : Part::Done;
            } else {
                // With neither a length nor chunks, the body runs until the server closes, so the
                // connection cannot be reused.
                m_part = Part::ToClose;
                m_keepAlive = false;
            }
            break;
        }
        case Part::Fixed:
        case Part::ChunkData: {
            // Takes what has arrived, up to the bytes still owed. With m_left 10 and 4 bytes
            // buffered: take 4, m_left 6, Incomplete. A finished chunk still needs its CRLF.
            const qint64 take = std::min<qint64>(m_left, m_buffer.size() - m_pos);
            m_body.append(m_buffer.constData() + m_pos, take);
            m_pos += take;
            m_left -= take;
            if (m_left > 0)
                return State::Incomplete;
            m_part = m_part == Part::Fixed ? Part::Done : Part::ChunkEnd;
            break;
        }
        case Part::ChunkSize: {
            // A chunk size line is hex with optional extensions after ';'. "1a;x=y" gives 26. More
            // than 1024 bytes without a CRLF is treated as a bad size.
            const qsizetype end = m_buffer.indexOf("\r\n", m_pos);
            if (end < 0) {
                if (m_buffer.size() - m_pos > 1024)
                    return broken(QStringLiteral("Bad chunk size"));
                return State::Incomplete;
            }
            QByteArray size = m_buffer.mid(m_pos, end - m_pos);
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
                size.truncate(semicolon);
            bool ok = false;
            const qint64 n = size.trimmed().toLongLong(&ok, 16);
            if (!ok || n < 0)
                return broken(QStringLiteral("Bad chunk size"));
            m_pos = end + 2;
            m_left = n;
            // A zero-size chunk ends the data; the trailer follows.
            m_part = n > 0 ? Part::ChunkData : Part::Trailer;
            break;
        }
        case Part::ChunkEnd:
            // Each chunk's data must be followed by exactly "\r\n" before the next size line.
            if (m_buffer.size() - m_pos < 2)
                return State::Incomplete;
            if (m_buffer.mid(m_pos, 2) != "\r\n")
                return broken(QStringLiteral("Bad chunk end"));
            m_pos += 2;
            m_part = Part::ChunkSize;
            break;
        case Part::Trailer: {
            // Trailer lines, if any, up to an empty line.
            const qsizetype end = m_buffer.indexOf("\r\n", m_pos);
            if (end < 0) {
                if (m_buffer.size() - m_pos > kMaxHeadBytes)
                    return broken(QStringLiteral("Trailer too long"));
                return State::Incomplete;
            }
            // Trailer lines are skipped; only the empty line matters, and it finishes the answer.
            const bool empty = end == m_pos;
            m_pos = end + 2;
            if (empty)
                m_part = Part::Done;
            break;
        }
        case Part::ToClose:
            // Everything goes to the body and m_pos moves to the end, so feed drops it from the
            // buffer. Only finish can complete this part.
            m_body += m_buffer.mid(m_pos);
            m_pos = m_buffer.size();
            return State::Incomplete;
        case Part::Done:
            // Bytes past the answer: nothing was asked for them.
            if (m_pos < m_buffer.size())
                m_keepAlive = false;
            return State::Complete;
        }
    }
}

// -------------------------------------------------------------- connection

struct HttpConnection::Exchange {
    // The exact bytes written once the socket is ready.
    QByteArray request;
    HttpAnswerParser parser;
    HttpResult result;
    // Set once the wait must end; every handler in run checks it, so nothing acts after the end,
    // and end() runs once per path.
    bool over = false;
};

HttpConnection::HttpConnection() = default;

HttpConnection::~HttpConnection()
{
    close();
}

// abort drops unsent and unread data at once; after reset, the next connectTo opens a new socket.
// The remembered endpoint is compared only while a socket exists.
void HttpConnection::close()
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
}

// Reuses the open socket for the same scheme, host and port, or starts a new connection.
// Connecting is asynchronous, so true means started, not up; run waits for it.
bool HttpConnection::connectTo(const QUrl &url, Exchange &x)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    const int port = url.port(defaultPort(scheme));
    // A kept connection the server has closed meanwhile (its keep-alive
    // time ran out) is seen here, before anything is sent on it: a request
    // that went out on a closing connection would have an unknown fate and
    // is never sent twice.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->waitForReadyRead(0);
    // Bytes left unread on a kept socket would be taken as the start of the next answer, so they
    // too rule out reuse.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && scheme == m_scheme && host == m_host && port == m_port
        && m_socket->bytesAvailable() == 0) {
        return true;
    }
    close();
    if (scheme == QLatin1String("https")) {
        // Without a TLS library no socket is made, and the exchange fails at once.
        if (!QSslSocket::supportsSsl()) {
            x.result.error = QNetworkReply::SslHandshakeFailedError;
            x.result.errorText = QStringLiteral("TLS is not available on this computer");
            return false;
        }
        auto socket = std::make_unique<QSslSocket>();
        socket->connectToHostEncrypted(host, quint16(port));
        m_socket = std::move(socket);
    } else if (scheme == QLatin1String("http")) {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(host, quint16(port));
    } else {
        x.result.error = QNetworkReply::ProtocolUnknownError;
        x.result.errorText = QStringLiteral("Protocol \"%1\" is unknown").arg(scheme);
        return false;
    }
    // Disables Nagle's delay, so the small request is sent without waiting for more data.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The endpoint is remembered for the reuse test in the next connectTo.
    m_scheme = scheme;
    m_host = host;
    m_port = port;
    return true;
}

// Every handler is connected with loop as its context, so all of them are disconnected when loop
// is destroyed at return. A kept socket is then left with no handlers that refer to this call's x.
void HttpConnection::run(Exchange &x, int timeoutMs, const std::function<bool()> &stopWanted)
{
    QTcpSocket *socket = m_socket.get();
    QEventLoop loop;
    auto end = [&x, &loop] {
        x.over = true;
        loop.quit();
    };
    // Any state other than Incomplete, whether Complete or Broken, ends the wait; post reads which
    // one it was from the parser.
    auto take = [&x, socket, end] {
        if (x.over)
            return;
        const HttpAnswerParser::State state = x.parser.feed(socket->readAll());
        if (state != HttpAnswerParser::State::Incomplete)
            end();
    };
    QObject::connect(socket, &QIODevice::readyRead, &loop, take);
    // On disconnect, finish decides between an answer that ran to the close and one cut short; the
    // wait ends either way.
    QObject::connect(socket, &QAbstractSocket::disconnected, &loop, [&x, socket, take, end] {
        take();
        if (x.over)
            return;
        x.parser.feed(socket->readAll());
        x.parser.finish();
        end();
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, [&x, socket, take, end](QAbstractSocket::SocketError e) {
        take();
        if (x.over)
            return;
        // A server that closes the connection after an answer without a
        // length has ended that answer.
        if (e == QAbstractSocket::RemoteHostClosedError && x.parser.finish() == HttpAnswerParser::State::Complete) {
            end();
            return;
        }
        x.result.error = networkErrorOf(e);
        x.result.errorText = socket->errorString();
        end();
    });
    QTimer timer;
    // One time-out covers connecting, sending and receiving. It sets timedOut instead of an error
    // code.
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&x, end] {
        if (x.over)
            return;
        x.result.timedOut = true;
        end();
    });
    timer.start(timeoutMs);
    // A stop request ends the wait at once: it is not a time-out.
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&x, end, &stopWanted] {
        if (!x.over && stopWanted && stopWanted()) {
            x.result.stopped = true;
            end();
        }
    });
    stopPoll.start(100);

    // The request goes out once the connection is up (and encrypted).
    auto *tls = qobject_cast<QSslSocket *>(socket);
    auto send = [&x, socket] {
        if (!x.over)
            socket->write(x.request);
    };
    // A reused socket sends at once. A new TLS socket must wait for encrypted, since connected
    // fires before the handshake; a plain socket waits for connected.
    if (socket->state() == QAbstractSocket::ConnectedState && (!tls || tls->isEncrypted()))
        send();
    else if (tls)
        QObject::connect(tls, &QSslSocket::encrypted, &loop, send);
    else
        QObject::connect(socket, &QAbstractSocket::connected, &loop, send);
    // connectToHost can fail before the loop runs; without this check the loop would wait for the
    // full time-out.
    if (socket->state() == QAbstractSocket::UnconnectedState && !x.over) {
        // Failed before the wait began (a name that cannot be looked up).
        x.result.error = networkErrorOf(socket->error());
        x.result.errorText = socket->errorString();
        x.over = true;
    }
    if (!x.over) {
        // The program shows that it waits; clicks and keys made meanwhile
        // are dropped, not kept to run once the answer is in.
        const TBusyWait busy;
        loop.exec();
    }
}

HttpResult HttpConnection::post(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                                int timeoutMs, const std::function<bool()> &stopWanted)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const QString scheme = url.scheme().toLower();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(defaultPort(scheme)) != defaultPort(scheme))
        host += ':' + QByteArray::number(url.port());

    QByteArray request;
    request.reserve(512 + body.size());
    request += "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    // Content-Length is always sent, "0" for an empty body, and it follows the caller's headers.
    request +=
        "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
    request += body;

    Exchange x;
    x.request = request;
    // connectTo has already filled in the error; the socket is dropped so the next call starts
    // fresh.
    if (!connectTo(url, x)) {
        close();
        return x.result;
    }
    run(x, timeoutMs, stopWanted);
    // An answer counts only with a status, no time-out, stop or socket error, and a parser that is
    // not broken.
    if (x.parser.status() > 0 && !x.result.timedOut && !x.result.stopped && x.result.error == QNetworkReply::NoError
        && x.parser.brokenText().isEmpty()) {
        x.result.answered = true;
        x.result.status = x.parser.status();
        x.result.reason = x.parser.reason();
        x.result.body = x.parser.body();
        x.result.location = x.parser.location();
        if (!x.parser.keepAlive())
            close();
        return x.result;
    }
    close();
    if (x.result.error == QNetworkReply::NoError && !x.result.timedOut && !x.result.stopped) {
        // Without a socket error, the parser names the cause: a close mid-answer becomes
        // RemoteHostClosedError, any other broken answer ProtocolFailure, with the parser's text.
        x.result.error = x.parser.closedEarly() ? QNetworkReply::RemoteHostClosedError : QNetworkReply::ProtocolFailure;
        x.result.errorText = x.parser.brokenText();
    }
    return x.result;
}

} // namespace stwebapi
