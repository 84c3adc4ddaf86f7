#pragma once

// One HTTP/1.1 connection to a shop's web API, driven on the calling thread.
//
// A web API call is a POST that the caller waits for while its own event loop
// runs. Going through QNetworkAccessManager handed every request to Qt's
// network thread and the answer back, which cost more than the exchange
// itself on a near server; here the socket lives on the calling thread and
// its answer wakes the waiting loop directly. The connection is kept open
// for the next exchange (keep-alive) until the server closes it or an
// exchange fails.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpSocket;

namespace stwebapi {

// What came back: the status line and the body (de-chunked), or why nothing
// usable came back.
struct HttpResult {
    bool answered = false; // a whole answer was read
    int status = 0;
    QString reason; // the status line's reason phrase
    QByteArray body;
    QString location; // where a redirection sends the caller
    // When not answered: the reason in the terms of QNetworkReply, and the
    // socket's own (English) text as the detail.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    bool timedOut = false;
    bool stopped = false;
};

class HttpConnection
{
public:
    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    // Sends one POST and waits for its whole answer, at most timeoutMs. The
    // wait runs the thread's event loop; stopWanted is asked every 100 ms and
    // ends the wait when it says so. A connection the server closed while it
    // was kept is replaced before the request goes out; a request is never
    // sent twice. After anything but a whole answer with keep-alive the
    // connection is closed.
    HttpResult post(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body, int timeoutMs,
                    const std::function<bool()> &stopWanted);

    // Closes the connection; the next exchange opens a new one.
    void close();

private:
    struct Exchange;
    bool connectTo(const QUrl &url, Exchange &x);
    void run(Exchange &x, int timeoutMs, const std::function<bool()> &stopWanted);

    std::unique_ptr<QTcpSocket> m_socket;
    QString m_scheme;
    QString m_host;
    int m_port = 0;
};

// Reads an HTTP/1.1 answer as its bytes arrive: a length, chunks, or up to
// the close of the connection.
class HttpAnswerParser
{
public:
    enum class State { Incomplete, Complete, Broken };

    // Takes the bytes received so far (appending); says whether the answer
    // is whole. Interim answers (100 Continue) are passed over.
    State feed(const QByteArray &bytes);
    // The server closed the connection: an answer without a length ends here.
    State finish();

    int status() const { return m_status; }
    QString reason() const { return m_reason; }
    const QByteArray &body() const { return m_body; }
    QString location() const { return m_location; }
    bool keepAlive() const { return m_keepAlive; }
    // Broken because the connection closed before the answer was whole.
    bool closedEarly() const { return m_closedEarly; }
    QString brokenText() const { return m_broken; }

private:
    State parse();
    State broken(const QString &why);

    enum class Part { Head, Fixed, ChunkSize, ChunkData, ChunkEnd, Trailer, ToClose, Done };
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    Part m_part = Part::Head;
    qint64 m_left = 0;
    int m_status = 0;
    QString m_reason;
    QString m_location;
    QByteArray m_body;
    bool m_keepAlive = true;
    bool m_receivedAnything = false;
    bool m_closedEarly = false;
    QString m_broken;
};

} // namespace stwebapi
