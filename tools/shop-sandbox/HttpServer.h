#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace shopsandbox {

struct HttpRequest {
    QByteArray method;
    QByteArray target; // as sent: path and query
    QString path;      // decoded path without the query
    QByteArray query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const char *name) const { return headers.value(QByteArray(name)); }
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0; // the answer is held back this long

    void addHeader(const QByteArray &name, const QByteArray &value) { headers.append(qMakePair(name, value)); }

    static HttpResponse text(int status, const QString &text);
    static HttpResponse redirect(const QByteArray &location);
};

// A small HTTP/1.1 server: persistent connections, Content-Length bodies,
// one request at a time per connection.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit HttpServer(Handler handler, QObject *parent = nullptr);
    ~HttpServer() override;

    // With a certificate and key (PEM) the server speaks HTTPS only.
    bool setTls(const QByteArray &certificatePem, const QByteArray &keyPem, QString *error);
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;
    void close();

    struct Tls;

    static constexpr qint64 MaxHeaderBytes = 64 * 1024;
    static constexpr qint64 MaxBodyBytes = 64 * 1024 * 1024;

private:
    void onNewConnection();

    Handler m_handler;
    QTcpServer *m_server;
    std::shared_ptr<Tls> m_tls;
};

} // namespace shopsandbox
