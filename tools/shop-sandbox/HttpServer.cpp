/*
 * Serves HTTP/1.1, optionally over TLS, by turning the bytes from each accepted socket into
 * HttpRequest values and handing them to one shared handler. HttpServer owns a listening
 * QTcpServer, or a TlsTcpServer after setTls, and wraps every socket it accepts in a Connection
 * parented to the server. A Connection buffers input and parses one head and its Content-Length
 * body at a time. It calls the handler and writes the answer before it looks at the next pipelined
 * request, so answers leave in request order even when one is held back by delayMs.
 */
#include "tools/shop-sandbox/HttpServer.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace shopsandbox {

namespace {

// A code not listed here gets the phrase "Status", so any number the handler returns still yields
// a well-formed status line.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "Status";
    }
}

// One client connection: reads requests, hands them to the handler and writes
// the answers in order.
class Connection : public QObject
{
public:
    // The Connection takes the socket as a child, so deleting the Connection also frees the
    // socket, whether that happens on disconnect or from HttpServer::close.
    Connection(QTcpSocket *socket, const HttpServer::Handler &handler, QObject *parent)
        : QObject(parent)
        , m_socket(socket)
        , m_handler(handler)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    void onReadyRead()
    {
        // One read may deliver part of a request or several pipelined ones, so bytes are appended
        // and parsing works on the whole buffer.
        m_buffer += m_socket->readAll();
        processBuffer();
    }

    void processBuffer()
    {
        // Handles every complete request already in the buffer. It stops while a delayed answer is
        // pending (m_busy) or once the connection is closing, and the timer callback in dispatch
        // picks up the remaining bytes later.
        while (!m_busy && !m_closing) {
            if (!m_haveHead) {
                const int end = m_buffer.indexOf("\r\n\r\n");
                if (end < 0) {
                    // A buffer of more than MaxHeaderBytes (64 KiB) with no blank line yet can
                    // never become an accepted head, so the client gets 431 and the connection
                    // closes.
                    if (m_buffer.size() > HttpServer::MaxHeaderBytes)
                        fatal(431);
                    return;
                }
                if (!parseHead(m_buffer.left(end)))
                    return;
                // end + 4 removes the head and its blank-line terminator, which leaves only body
                // bytes at the front.
                m_buffer.remove(0, end + 4);
                m_haveHead = true;
                // The interim 100 Continue is sent only while the body has not fully arrived; a
                // client that already sent its body is not prompted.
                if (m_bodyLength > m_buffer.size() && m_request.header("expect").toLower() == "100-continue")
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            // m_haveHead stays true across reads, so a partial body waits here and the head is not
            // parsed a second time.
            if (m_buffer.size() < m_bodyLength)
                return;
            m_request.body = m_buffer.left(m_bodyLength);
            m_buffer.remove(0, m_bodyLength);
            // Cleared before dispatch so that the next loop pass starts with a fresh head.
            m_haveHead = false;
            dispatch();
        }
    }

    bool parseHead(const QByteArray &head)
    {
        m_request = HttpRequest();
        m_request.peer = m_socket->peerAddress();
        // Splitting on '\n' and trimming each line also drops the '\r' of CRLF line endings.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
            fatal(400);
            return false;
        }
        m_request.method = first[0];
        m_request.target = first[1];
        // HTTP/1.0 changes the keep-alive default that dispatch applies.
        m_http10 = first[2] == "HTTP/1.0";
        // Example: the target "/backend.php/login?x=1" gives the decoded path "/backend.php/login"
        // and the raw query "x=1".
        const int q = m_request.target.indexOf('?');
        m_request.path = QUrl::fromPercentEncoding(q < 0 ? m_request.target : m_request.target.left(q));
        m_request.query = q < 0 ? QByteArray() : m_request.target.mid(q + 1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty())
                continue;
            const int colon = line.indexOf(':');
            if (colon <= 0) {
                fatal(400);
                return false;
            }
            // Names are lower-cased to match HttpRequest::header lookups; when a header repeats,
            // the last value wins because insert overwrites.
            m_request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // Only Content-Length framing is read, so a request that uses chunked or another transfer
        // coding is refused with 411 rather than misread.
        if (m_request.headers.contains("transfer-encoding")) {
            fatal(411);
            return false;
        }
        bool ok = true;
        const QByteArray length = m_request.header("content-length");
        // A missing Content-Length means an empty body; a value that is not a number, or is
        // negative, gets 400.
        m_bodyLength = length.isEmpty() ? 0 : length.toLongLong(&ok);
        if (!ok || m_bodyLength < 0) {
            fatal(400);
            return false;
        }
        if (m_bodyLength > HttpServer::MaxBodyBytes) {
            fatal(413);
            return false;
        }
        return true;
    }

    void dispatch()
    {
        HttpResponse response;
        // An exception from the handler becomes a 500 answer, so one failing request does not end
        // the connection or escape into the event loop.
        try {
            response = m_handler(m_request);
        } catch (...) {
            response = HttpResponse::text(500, QStringLiteral("Błąd wewnętrzny serwera."));
        }
        const QByteArray connection = m_request.header("connection").toLower();
        // HTTP/1.0 closes unless the client asks for keep-alive; HTTP/1.1 stays open unless the
        // client sends close. Example: "Connection: close" on a 1.1 request gives keepAlive false.
        const bool keepAlive = m_http10 ? connection.contains("keep-alive") : !connection.contains("close");
        if (response.delayMs > 0) {
            // m_busy halts processBuffer, so pipelined requests queued behind this one wait and
            // the answers keep their order.
            m_busy = true;
            QPointer<Connection> self(this);
            // The QPointer catches a Connection deleted by a disconnect while the timer ran.
            // Otherwise the callback writes the held answer and then resumes any buffered
            // requests.
            QTimer::singleShot(response.delayMs, this, [self, response, keepAlive]() {
                if (!self)
                    return;
                self->m_busy = false;
                self->write(response, keepAlive);
                self->processBuffer();
            });
            return;
        }
        write(response, keepAlive);
    }

    void write(const HttpResponse &r, bool keepAlive)
    {
        // A peer that left, for example during a delay, gets nothing and no error is raised.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
        if (!r.contentType.isEmpty())
            out += "Content-Type: " + r.contentType + "\r\n";
        // Content-Length is always computed from the body, so handlers do not set it themselves;
        // extra headers follow in the order they were added.
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        for (const auto &h : r.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        out += r.body;
        m_socket->write(out);
        // m_closing stops the processing loop, so any bytes after this request are ignored while
        // the socket disconnects.
        if (!keepAlive) {
            m_closing = true;
            m_socket->disconnectFromHost();
        }
    }

    void fatal(int status)
    {
        // A protocol error always closes the connection and drops buffered input, because the rest
        // of the stream can no longer be split into requests.
        write(HttpResponse::text(status, QString::fromLatin1(reasonPhrase(status))), false);
        m_buffer.clear();
    }

    QTcpSocket *m_socket;
    HttpServer::Handler m_handler;
    QByteArray m_buffer;
    HttpRequest m_request;
    qint64 m_bodyLength = 0;
    bool m_haveHead = false;
    bool m_busy = false;
    bool m_closing = false;
    bool m_http10 = false;
};

} // namespace

// HttpServer and its TlsTcpServer hold this through a shared_ptr, so both refer to the same
// certificate and key.
struct HttpServer::Tls {
    QSslCertificate certificate;
    QSslKey key;
};

namespace {

// Hands out sockets that first complete a TLS handshake.
class TlsTcpServer : public QTcpServer
{
public:
    TlsTcpServer(std::shared_ptr<HttpServer::Tls> tls, QObject *parent)
        : QTcpServer(parent)
        , m_tls(std::move(tls))
    {
    }

protected:
    // A socket is queued for nextPendingConnection only after its handshake finishes, so every
    // Connection made by this server gets an encrypted socket.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_tls->certificate);
        socket->setPrivateKey(m_tls->key);
        // Clients are not asked for a certificate.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Sockets whose handshake fails are dropped; the rest are served once encrypted.
        connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError> &) { socket->abort(); });
        // Until the handshake completes, the socket deletes itself when it disconnects.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::encrypted, this, [this, socket]() {
            // Once the socket is encrypted, the Connection that onNewConnection creates takes
            // ownership and cleans up on disconnect itself, so the self-deletion link is removed.
            disconnect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            addPendingConnection(socket);
            emit newConnection();
        });
        socket->startServerEncryption();
    }

private:
    std::shared_ptr<HttpServer::Tls> m_tls;
};

} // namespace

HttpResponse HttpResponse::text(int status, const QString &text)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    // Only the status, content type and body change; delayMs and the extra headers keep their
    // defaults.
    r.body = text.toUtf8();
    return r;
}

HttpResponse HttpResponse::redirect(const QByteArray &location)
{
    HttpResponse r;
    r.status = 302;
    r.addHeader("Location", location);
    // The body is a small HTML link for clients that do not follow Location, and contentType keeps
    // its HTML default.
    r.body = "<html><body><a href=\"" + location + "\">" + location + "</a></body></html>";
    return r;
}

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::setTls(const QByteArray &certificatePem, const QByteArray &keyPem, QString *error)
{
    if (!QSslSocket::supportsSsl()) {
        *error = QStringLiteral("brak obsługi TLS w tej instalacji Qt");
        return false;
    }
    auto tls = std::make_shared<Tls>();
    tls->certificate = QSslCertificate(certificatePem, QSsl::Pem);
    tls->key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    // The key is read as RSA first and, if that fails, as EC.
    if (tls->key.isNull())
        tls->key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (tls->certificate.isNull() || tls->key.isNull()) {
        *error = QStringLiteral("niepoprawny certyfikat lub klucz TLS (PEM)");
        return false;
    }
    // Replacing m_server destroys the previous server object, so setTls must be called before
    // listen or the listening socket is lost.
    m_tls = tls;
    delete m_server;
    m_server = new TlsTcpServer(m_tls, this);
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
    return true;
}

bool HttpServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server->listen(address, port))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

void HttpServer::close()
{
    m_server->close();
    // Besides m_server, the direct children are the Connections. Deleting them closes their
    // sockets and drops any answers still held back.
    const auto connections = findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly);
    for (QObject *c : connections) {
        if (c != m_server)
            delete c;
    }
}

void HttpServer::onNewConnection()
{
    // Takes every pending socket; each Connection becomes a child of this server.
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        new Connection(socket, m_handler, this);
}

} // namespace shopsandbox
