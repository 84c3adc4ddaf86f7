#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace shopsandbox {

struct SandboxConfig {
    // Address the HTTP server listens on; port 0 takes a free port.
    QString listenHost = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    // Without it only loopback addresses are accepted.
    bool allowRemote = false;

    QString mysqlHost = QStringLiteral("127.0.0.1");
    int mysqlPort = 3306;
    QString mysqlUser;
    QString mysqlPassword;
    QString mysqlDatabase;

    // Demo: the tables are created and refilled with the demo shop.
    // Empty: the tables are created and emptied, then given the basics (statuses,
    // taxes, availability bands, countries, currencies).
    // None: the tables are used as they are.
    enum class Seed { Demo, Empty, None };
    Seed seed = Seed::None;

    QString webApiUser = QStringLiteral("webapi");
    QString webApiPassword = QStringLiteral("webapi-demo");
    QString panelUser = QStringLiteral("admin");
    QString panelPassword = QStringLiteral("admin-demo");
    // When httpUser is not empty, HTTP basic authentication guards the whole
    // admin area, the web API included.
    QString httpUser;
    QString httpPassword;

    // Web API session length in seconds: a session idle for longer expires.
    qint64 sessionDuration = 1800;

    // With both set (PEM texts), the server speaks HTTPS instead of HTTP.
    QByteArray tlsCertificatePem;
    QByteArray tlsKeyPem;

    // Serves /_sandbox/... control requests (loopback clients only).
    bool controlEndpoint = false;
};

// One member of a web API request as received.
struct RecordedMember {
    QString name;
    QString type; // "xsd:long", ...; empty when the member had no xsi:type
    QString value;
    bool nil = false;
};

// One web API request as received, and how it was answered.
struct RecordedCall {
    QString service;    // "product", "webapi", ...
    QString operation;  // empty when the message could not be parsed
    QString soapAction; // header value as sent
    QList<RecordedMember> members;
    QString faultCode; // empty when answered normally; "HTTP 500" for an injected plain HTTP 500
    int httpStatus = 0;

    QStringList memberNames() const;
    bool has(const QString &name) const;
    QString value(const QString &name) const;
    QString type(const QString &name) const;
};

enum class FaultKind {
    SoapFault, // SOAP fault "SOAP-ENV:Server" with a message, HTTP 500
    Http500,   // HTTP 500 with a plain-text body, no SOAP envelope
    EmptyBody, // HTTP 200 with an empty body
    NoResult,  // "<op>Response" without its result
};

class SandboxWorker;
struct SandboxState;

// The shop sandbox running inside the calling process: an HTTP server on its
// own thread serving the web API and the admin panel against a MariaDB database.
// All methods are called from the thread that created the instance.
class SandboxInstance
{
public:
    explicit SandboxInstance(const SandboxConfig &config);
    ~SandboxInstance();
    SandboxInstance(const SandboxInstance &) = delete;
    SandboxInstance &operator=(const SandboxInstance &) = delete;

    // Opens the database, installs and seeds the schema as configured and
    // starts listening. False with an error text when any step fails.
    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const;

    quint16 port() const;
    // "http://127.0.0.1:PORT/backend.php/" ("https://..." with TLS)
    QString backendUrl() const;

    // Runs an SQL text on the sandbox's own database connection.
    bool runSql(const QString &script, QString *error = nullptr);

    // Fault injection. An empty operation name means "any operation".
    void expireAllSessions();          // web API sessions and panel sign-ins
    void advanceClock(qint64 seconds); // moves the session clock forward
    void setSessionDuration(qint64 seconds);
    void failNext(const QString &operation, int count, FaultKind kind = FaultKind::SoapFault, const QString &message = QString());
    void delayNext(const QString &operation, int milliseconds);
    void clearFaults();

    // Record of web API requests, oldest first.
    QList<RecordedCall> requests() const;
    // Record of admin panel requests, oldest first: method and the path after
    // "/backend.php" ("GET /login", "POST /login", "GET /product/edit/id/5").
    QStringList panelRequests() const;
    // Clears both records.
    void clearRequests();
    int activeSessions() const;

private:
    SandboxConfig m_config;
    std::shared_ptr<SandboxState> m_state;
    QThread *m_thread = nullptr;
    SandboxWorker *m_worker = nullptr;
    quint16 m_port = 0;
};

} // namespace shopsandbox
