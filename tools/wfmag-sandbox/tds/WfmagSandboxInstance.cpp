/*
 * Runs an engine and a TdsServer on a thread of their own, reaching both only through blocking
 * queued calls on a context object that lives on that thread, so the caller's synchronous work on
 * another thread is answered meanwhile. start creates the thread, builds the engine and server
 * there and records the loopback port. stop tears them down on that thread before joining and
 * deleting it. connectionString uses the recorded port, so it points at a server only after a
 * successful start.
 */
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"

#include "tools/wfmag-sandbox/tds/TdsServer.h"

#include <QHostAddress>
#include <QThread>

namespace wfmag {

SandboxInstance::SandboxInstance(EngineFactory factory, const QString &database)
    : m_factory(std::move(factory))
    , m_database(database)
{
    // The standard login is registered here, so a sandbox without a setLogins call still accepts
    // it.
    m_login = standardLogin();
    m_password = standardPassword();
    m_logins.insert(m_login, m_password);
}

SandboxInstance::~SandboxInstance()
{
    stop();
}

QString SandboxInstance::standardLogin()
{
    return QStringLiteral("waproking");
}

QString SandboxInstance::standardPassword()
{
    // An empty environment variable counts as unset, and the built-in password is used.
    const QString fromEnv = qEnvironmentVariable("OLNK5_WFMAG_SQL_PASSWORD");
    return fromEnv.isEmpty() ? QStringLiteral("Qh7TzeR2wN4vLb9sPa3J") : fromEnv;
}

void SandboxInstance::setLogins(const QHash<QString, QString> &logins)
{
    m_logins = logins;
    // If the current login is missing from the new set, the hash's first entry becomes the
    // default; QHash order is unspecified, so which entry that is is not fixed. An empty hash
    // leaves login and password unchanged.
    if (!logins.isEmpty() && !logins.contains(m_login)) {
        m_login = logins.begin().key();
        m_password = logins.begin().value();
    } else if (logins.contains(m_login)) {
        m_password = logins.value(m_login);
    }
}

bool SandboxInstance::start(QString *error)
{
    // A second start while running does nothing and reports success.
    if (m_server)
        return true;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("wfmag-sandbox"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();

    QString why;
    // BlockingQueuedConnection makes this thread wait until the lambda has run on the sandbox
    // thread, which is why why can be captured by reference.
    QMetaObject::invokeMethod(
        m_context,
        [this, &why] {
            try {
                m_engine = m_factory(&why);
            } catch (const std::exception &e) {
                why = QString::fromUtf8(e.what());
            }
            if (!m_engine) {
                if (why.isEmpty())
                    why = QStringLiteral("the sandbox engine could not be opened");
                return;
            }
            auto *server = new TdsServer(*m_engine);
            server->setLogins(m_logins);
            server->setDefaultDatabase(m_database);
            // Port 0 lets the system choose a free port, read back below.
            if (!server->listen(QHostAddress::LocalHost, 0)) {
                why = server->errorString();
                delete server;
                return;
            }
            m_port = server->serverPort();
            m_server = server;
        },
        Qt::BlockingQueuedConnection);

    // stop still runs on failure, to delete the context and join the thread started above.
    if (!m_server) {
        if (error)
            *error = why;
        stop();
        return false;
    }
    return true;
}

void SandboxInstance::stop()
{
    if (!m_thread)
        return;
    // Server, engine and context are deleted on their own thread before it quits; with m_context
    // null, the other methods skip their invocations.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server;
            m_server = nullptr;
            m_engine.reset();
            delete m_context;
            m_context = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
}

QString SandboxInstance::connectionString() const
{
    return connectionString(m_login, m_password, m_database);
}

QString SandboxInstance::connectionString(const QString &login, const QString &password, const QString &database) const
{
    // Values with ODBC's special characters go in braces.
    auto quote = [](const QString &v) {
        // A value is braced when it holds ; { } or =, and a closing brace inside is doubled: a}b
        // becomes {a}}b}.
        if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('{')) || v.contains(QLatin1Char('}'))
            || v.contains(QLatin1Char('=')))
            return QLatin1Char('{') + QString(v).replace(QLatin1Char('}'), QStringLiteral("}}")) + QLatin1Char('}');
        return v;
    };
    QString s = QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;").arg(m_port);
    if (!database.isEmpty())
        s += QStringLiteral("DATABASE=%1;").arg(quote(database));
    s += QStringLiteral("UID=%1;PWD=%2;TDS_Version=7.4;ClientCharset=UTF-8").arg(quote(login), quote(password));
    return s;
}

int SandboxInstance::connectionCount()
{
    int n = 0;
    // Returns 0 when not running instead of queueing a call onto a missing context.
    if (m_context && m_server)
        QMetaObject::invokeMethod(
            m_context, [this, &n] { n = m_server->connectionCount(); }, Qt::BlockingQueuedConnection);
    return n;
}

int SandboxInstance::waitingRequests()
{
    int n = 0;
    if (m_context && m_server)
        QMetaObject::invokeMethod(
            m_context, [this, &n] { n = m_server->waitingRequestCount(); }, Qt::BlockingQueuedConnection);
    return n;
}

void SandboxInstance::withEngine(const std::function<void(Engine &)> &fn)
{
    if (!m_context || !m_engine)
        return;
    QMetaObject::invokeMethod(
        m_context, [this, &fn] { fn(*m_engine); }, Qt::BlockingQueuedConnection);
}

} // namespace wfmag
