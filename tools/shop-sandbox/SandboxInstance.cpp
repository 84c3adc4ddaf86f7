/*
 * Runs a shop sandbox on its own thread. SandboxInstance creates a SandboxWorker, moves it to a
 * QThread and reaches it with blocking queued calls for start-up, shut-down and SQL, so database
 * and socket work happens on the worker thread. The worker opens a named MySQL connection and
 * prepares the shop data. It then builds the web API service, the admin panel and an HttpServer
 * whose handler routes each request. Faults, delays, sessions and recorded calls live in a shared
 * SandboxState that both threads touch only under its mutex, which lets the caller steer a running
 * sandbox.
 */
#include "tools/shop-sandbox/SandboxInstance.h"

#include "tools/shop-sandbox/AdminPanel.h"
#include "tools/shop-sandbox/HttpServer.h"
#include "tools/shop-sandbox/SandboxState.h"
#include "tools/shop-sandbox/SandboxWorker.h"
#include "tools/shop-sandbox/ShopDatabase.h"
#include "tools/shop-sandbox/WebApiService.h"

#include <QAtomicInt>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrlQuery>

namespace shopsandbox {

namespace {

// Numbers the workers so each one gets its own QSqlDatabase connection name, which lets several
// instances run in one process.
QAtomicInt instanceCounter;

bool isLoopback(const QHostAddress &a)
{
    if (a.isLoopback())
        return true;
    bool ok = false;
    const QHostAddress v4(a.toIPv4Address(&ok));
    return ok && v4.isLoopback();
}

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // Compares without stopping at the first difference.
    int diff = a.size() == b.size() ? 0 : 1;
    // The loop length depends only on a. b is read modulo its size so unequal lengths never index
    // past its end, and an empty b counts as zeros. Example: a "ab" against b "abc" starts with
    // diff 1 and fails.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a.at(i) ^ (b.isEmpty() ? 0 : b.at(i % b.size()));
    return diff == 0;
}

} // namespace

// --- RecordedCall --------------------------------------------------------------

QStringList RecordedCall::memberNames() const
{
    QStringList names;
    for (const RecordedMember &m : members)
        names << m.name;
    return names;
}

bool RecordedCall::has(const QString &name) const
{
    return memberNames().contains(name);
}

QString RecordedCall::value(const QString &name) const
{
    for (const RecordedMember &m : members) {
        // Returns the first member with that name. An absent member and an empty value both give
        // an empty string; has tells them apart.
        if (m.name == name)
            return m.value;
    }
    return {};
}

QString RecordedCall::type(const QString &name) const
{
    for (const RecordedMember &m : members) {
        if (m.name == name)
            return m.type;
    }
    return {};
}

// --- SandboxWorker -------------------------------------------------------------

SandboxWorker::SandboxWorker(const SandboxConfig &config, std::shared_ptr<SandboxState> state)
    : m_config(config)
    , m_state(std::move(state))
    , m_connectionName(QStringLiteral("shop-sandbox-%1").arg(instanceCounter.fetchAndAddRelaxed(1)))
{
}

SandboxWorker::~SandboxWorker()
{
    // shutDown also handles a worker that never started or was already shut down, because each
    // step checks or resets its own part.
    shutDown();
}

bool SandboxWorker::startUp(QString *error, quint16 *port)
{
    QHostAddress address;
    // listenHost must be a literal IP address; a host name fails here.
    if (!address.setAddress(m_config.listenHost)) {
        *error = QStringLiteral("niepoprawny adres nasłuchu \"%1\"").arg(m_config.listenHost);
        return false;
    }
    // Listening on a non-loopback address needs allowRemote.
    if (!m_config.allowRemote && !isLoopback(address)) {
        *error = QStringLiteral("adres %1 nie jest adresem pętli zwrotnej (użyj --allow-remote)").arg(m_config.listenHost);
        return false;
    }
    {
        // The scope ends this local handle before the components below reuse the connection by
        // name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
        db.setHostName(m_config.mysqlHost);
        db.setPort(m_config.mysqlPort);
        db.setUserName(m_config.mysqlUser);
        db.setPassword(m_config.mysqlPassword);
        db.setDatabaseName(m_config.mysqlDatabase);
        if (!db.open()) {
            *error = QStringLiteral("brak połączenia z MySQL: %1").arg(db.lastError().text());
            return false;
        }
        QString sqlError;
        // SET NAMES runs in every seed mode; with Seed::None the existing schema and data are
        // kept. Otherwise the chain installs the schema, empties the data, then seeds demo or
        // basic rows, and it stops at the first step that fails.
        bool ok = ShopDatabase::runScript(db, QStringLiteral("SET NAMES utf8mb4;"), &sqlError);
        if (ok && m_config.seed != SandboxConfig::Seed::None) {
            ok = ShopDatabase::installSchema(db, &sqlError) && ShopDatabase::clearData(db, &sqlError)
                 && (m_config.seed == SandboxConfig::Seed::Demo ? ShopDatabase::seedDemo(db, &sqlError)
                                                                : ShopDatabase::seedBasics(db, &sqlError));
        }
        if (!ok) {
            *error = QStringLiteral("przygotowanie bazy sklepu nie powiodło się: %1").arg(sqlError);
            return false;
        }
    }
    // Both components reach the database through m_connectionName and share m_state with the
    // instance.
    m_webApi = std::make_unique<WebApiService>(m_connectionName, m_config, *m_state);
    m_panel = std::make_unique<AdminPanel>(m_connectionName, m_config, *m_state);
    // The server and its sockets are created on this worker's thread, so the handler runs there
    // too.
    m_server = new HttpServer([this](const HttpRequest &r) { return dispatch(r); }, this);
    // Setting either PEM turns TLS on. A certificate or key given alone then makes setTls report
    // an error instead of starting plain HTTP.
    const bool tls = !m_config.tlsCertificatePem.isEmpty() || !m_config.tlsKeyPem.isEmpty();
    if (tls && !m_server->setTls(m_config.tlsCertificatePem, m_config.tlsKeyPem, error))
        return false;
    if (!m_server->listen(address, m_config.port, error))
        return false;
    *port = m_server->port();
    return true;
}

void SandboxWorker::shutDown()
{
    // The server goes first because its handler calls into m_webApi and m_panel. The database
    // connection is removed last, after everything that uses it is gone.
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    m_webApi.reset();
    m_panel.reset();
    if (QSqlDatabase::contains(m_connectionName)) {
        // The temporary handle is closed and destroyed within this statement, so no handle from
        // here is still alive when removeDatabase runs.
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool SandboxWorker::runSql(const QString &script, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isValid()) {
        *error = QStringLiteral("sandbox not started");
        return false;
    }
    // A connection that was closed is opened again before the script runs.
    if (!db.isOpen() && !db.open()) {
        *error = db.lastError().text();
        return false;
    }
    return ShopDatabase::runScript(db, script, error);
}

HttpResponse SandboxWorker::dispatch(const HttpRequest &request)
{
    // Without allowRemote every non-loopback peer is refused with 403, checked on each request.
    if (!m_config.allowRemote && !isLoopback(request.peer))
        return HttpResponse::text(403, QStringLiteral("Dostęp tylko z adresu lokalnego."));
    const QString path = request.path;
    // The control endpoint must be enabled and stays loopback-only even with allowRemote. mid(10)
    // strips "/_sandbox/", so "/_sandbox/fail" becomes the command "fail".
    if (m_config.controlEndpoint && path.startsWith(QLatin1String("/_sandbox/")))
        return isLoopback(request.peer) ? control(path.mid(10), request)
                                        : HttpResponse::text(403, QStringLiteral("Dostęp tylko z adresu lokalnego."));
    static const QString backend = QStringLiteral("/backend.php");
    // Accepts "/backend.php" itself and anything under "/backend.php/", but not a path such as
    // "/backend.phpx".
    if (path != backend && !path.startsWith(backend + QLatin1Char('/')))
        return HttpResponse::text(404, QStringLiteral("Nie znaleziono."));

    if (!m_config.httpUser.isEmpty()) {
        // Clients differ in how they encode non-ASCII credentials: UTF-8 and Latin-1 are both accepted.
        const QString pair = m_config.httpUser + QLatin1Char(':') + m_config.httpPassword;
        const QByteArray auth = request.header("authorization");
        // mid(6) skips "Basic ". A missing header decodes to an empty value, which fails against a
        // non-empty user:password pair.
        const QByteArray given = QByteArray::fromBase64(auth.mid(6).trimmed());
        bool ok = auth.left(6).toLower() == "basic " && sameSecret(given, pair.toUtf8());
        // The Latin-1 retry happens only when the credentials survive a Latin-1 round trip, that
        // is, when they use no characters outside Latin-1.
        if (!ok && auth.left(6).toLower() == "basic " && QString::fromLatin1(pair.toLatin1()) == pair)
            ok = sameSecret(given, pair.toLatin1());
        if (!ok) {
            HttpResponse r = HttpResponse::text(401, QStringLiteral("Wymagane uwierzytelnienie."));
            r.addHeader("WWW-Authenticate", "Basic realm=\"Sklep - panel administracyjny\", charset=\"UTF-8\"");
            return r;
        }
    }

    // A connection the server dropped (restart, idle time-out) is opened again.
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        QSqlQuery ping(db);
        // A closed connection or a failed ping leads to a reopen. The web API is told first, and
        // the query is released before close so it no longer refers to the connection being
        // closed.
        if (!db.isOpen() || !ping.exec(QStringLiteral("SELECT 1"))) {
            ping = QSqlQuery();
            if (m_webApi)
                m_webApi->connectionReopened();
            db.close();
            db.open();
        }
    }

    const QString rest = path.mid(backend.size());
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Example: "/backend.php/product/edit/id/5" gives rest "/product/edit/id/5", which has four
    // parts and goes to the panel. Only a two-part path ending in "soap" whose first part names a
    // known service goes to the web API.
    if (parts.size() == 2 && parts[1] == QLatin1String("soap") && WebApiService::isService(parts[0]))
        return m_webApi->handle(parts[0], request);
    return m_panel->handle(rest, request);
}

// Control requests (loopback only, when enabled):
//   POST /_sandbox/expire-sessions
//   POST /_sandbox/fail?operation=Op&count=N&kind=soap|http500|empty|noresult&message=...
//   POST /_sandbox/delay?operation=Op&ms=N
//   POST /_sandbox/clear-faults, /_sandbox/clear-requests
//   GET  /_sandbox/requests   (JSON)
HttpResponse SandboxWorker::control(const QString &command, const HttpRequest &request)
{
    const QUrlQuery query(QString::fromUtf8(request.query));
    const QString operation = query.queryItemValue(QStringLiteral("operation"), QUrl::FullyDecoded);
    // The lock is held for the whole command, so readers under the same mutex never see a
    // half-updated list.
    QMutexLocker lock(&m_state->mutex);
    // The request listing answers any method; every other command needs POST.
    if (command == QLatin1String("requests")) {
        QJsonArray calls;
        for (const RecordedCall &c : m_state->calls) {
            QJsonArray members;
            for (const RecordedMember &m : c.members) {
                // Passwords do not leave the process.
                const bool secret = m.name == QLatin1String("password");
                members.append(QJsonValue(QJsonObject{
                    {"name", m.name}, {"type", m.type}, {"value", secret ? QStringLiteral("***") : m.value}, {"nil", m.nil}}));
            }
            calls.append(QJsonValue(QJsonObject{{"service", c.service},
                                                {"operation", c.operation},
                                                {"soapAction", c.soapAction},
                                                {"faultCode", c.faultCode},
                                                {"httpStatus", c.httpStatus},
                                                {"members", members}}));
        }
        HttpResponse r;
        r.contentType = "application/json";
        r.body = QJsonDocument(calls).toJson(QJsonDocument::Compact);
        return r;
    }
    if (request.method != "POST")
        return HttpResponse::text(405, QStringLiteral("POST"));
    if (command == QLatin1String("expire-sessions")) {
        m_state->sessions.clear();
        m_state->panelSessions.clear();
    } else if (command == QLatin1String("fail")) {
        const QString kind = query.queryItemValue(QStringLiteral("kind"));
        // A missing kind or "soap" gives a SOAP fault. Any other unknown kind gets 400 before
        // anything is queued.
        FaultKind k = FaultKind::SoapFault;
        if (kind == QLatin1String("http500"))
            k = FaultKind::Http500;
        else if (kind == QLatin1String("empty"))
            k = FaultKind::EmptyBody;
        else if (kind == QLatin1String("noresult"))
            k = FaultKind::NoResult;
        else if (!kind.isEmpty() && kind != QLatin1String("soap"))
            return HttpResponse::text(400, QStringLiteral("kind: soap|http500|empty|noresult"));
        // A missing, zero or negative count becomes 1, while failNext drops such counts instead.
        const int count = std::max(1, query.queryItemValue(QStringLiteral("count")).toInt());
        m_state->faults.append({operation, k, count, query.queryItemValue(QStringLiteral("message"), QUrl::FullyDecoded)});
    } else if (command == QLatin1String("delay")) {
        // The delay is clamped to 0..600000 ms, and text that is not a number becomes 0.
        m_state->delays.append({operation, std::clamp(query.queryItemValue(QStringLiteral("ms")).toInt(), 0, 600000)});
    } else if (command == QLatin1String("clear-faults")) {
        m_state->faults.clear();
        m_state->delays.clear();
    } else if (command == QLatin1String("clear-requests")) {
        m_state->calls.clear();
        m_state->panelCalls.clear();
    } else {
        return HttpResponse::text(404, QStringLiteral("Nieznane polecenie."));
    }
    return HttpResponse::text(200, QStringLiteral("OK"));
}

// --- SandboxInstance -------------------------------------------------------------

SandboxInstance::SandboxInstance(const SandboxConfig &config)
    : m_config(config)
    , m_state(std::make_shared<SandboxState>())
{
    // The duration is kept in the shared state so setSessionDuration can change it later under the
    // mutex.
    m_state->sessionDuration = config.sessionDuration;
}

SandboxInstance::~SandboxInstance()
{
    stop();
}

bool SandboxInstance::start(QString *error)
{
    // Calling start while the sandbox runs does nothing and reports success.
    if (m_thread)
        return true;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("shop-sandbox"));
    m_worker = new SandboxWorker(m_config, m_state);
    m_worker->moveToThread(m_thread);
    // The worker is deleted once its thread finishes, so stop never deletes it directly.
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QString err;
    quint16 port = 0;
    bool ok = false;
    // BlockingQueuedConnection runs startUp on the worker thread and waits for it, which is why
    // locals can be captured by reference.
    QMetaObject::invokeMethod(
        m_worker, [&]() { ok = m_worker->startUp(&err, &port); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        // stop shuts down whatever startUp managed to create and joins the thread, so start can be
        // tried again.
        stop();
        if (error)
            *error = err;
        return false;
    }
    m_port = port;
    return true;
}

void SandboxInstance::stop()
{
    if (!m_thread)
        return;
    // shutDown runs on the worker thread, which owns the server, its sockets and the database
    // connection, before that thread is stopped.
    QMetaObject::invokeMethod(
        m_worker, [this]() { m_worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // The worker is freed through the finished connection made in start, so only the pointer is
    // cleared here.
    m_worker = nullptr;
    m_port = 0;
}

bool SandboxInstance::isRunning() const
{
    return m_thread != nullptr;
}

quint16 SandboxInstance::port() const
{
    return m_port;
}

QString SandboxInstance::backendUrl() const
{
    QString host = m_config.listenHost;
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const bool tls = !m_config.tlsCertificatePem.isEmpty();
    return QStringLiteral("%1://%2:%3/backend.php/")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(m_port);
}

bool SandboxInstance::runSql(const QString &script, QString *error)
{
    if (!m_thread) {
        if (error)
            *error = QStringLiteral("sandbox not started");
        return false;
    }
    QString err;
    bool ok = false;
    QMetaObject::invokeMethod(
        m_worker, [&]() { ok = m_worker->runSql(script, &err); }, Qt::BlockingQueuedConnection);
    if (!ok && error)
        *error = err;
    return ok;
}

void SandboxInstance::expireAllSessions()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->sessions.clear();
    m_state->panelSessions.clear();
}

void SandboxInstance::advanceClock(qint64 seconds)
{
    QMutexLocker lock(&m_state->mutex);
    // Seconds become milliseconds added to the shared clock offset; a negative value moves the
    // offset back.
    m_state->clockOffsetMs += seconds * 1000;
}

void SandboxInstance::setSessionDuration(qint64 seconds)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->sessionDuration = seconds;
}

void SandboxInstance::failNext(const QString &operation, int count, FaultKind kind, const QString &message)
{
    // A count of zero or less queues nothing.
    if (count <= 0)
        return;
    QMutexLocker lock(&m_state->mutex);
    m_state->faults.append({operation, kind, count, message});
}

void SandboxInstance::delayNext(const QString &operation, int milliseconds)
{
    QMutexLocker lock(&m_state->mutex);
    // A negative delay becomes 0, and there is no upper bound here.
    m_state->delays.append({operation, std::max(0, milliseconds)});
}

void SandboxInstance::clearFaults()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->faults.clear();
    m_state->delays.clear();
}

QList<RecordedCall> SandboxInstance::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    // Returns a copy taken under the lock, so the caller can read it while the worker keeps
    // recording.
    return m_state->calls;
}

QStringList SandboxInstance::panelRequests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->panelCalls;
}

void SandboxInstance::clearRequests()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->calls.clear();
    m_state->panelCalls.clear();
}

int SandboxInstance::activeSessions() const
{
    QMutexLocker lock(&m_state->mutex);
    int n = 0;
    const qint64 now = m_state->nowLocked();
    for (auto it = m_state->sessions.cbegin(); it != m_state->sessions.cend(); ++it) {
        // A session counts while now minus its stored time is at most sessionDuration seconds in
        // milliseconds. Example: with 600 s, a difference of 600000 ms counts and 600001 ms does
        // not. Panel sessions are not counted.
        if (now - it.value() <= m_state->sessionDuration * 1000)
            ++n;
    }
    return n;
}

} // namespace shopsandbox
