#pragma once

// An in-process WF-MAG sandbox for tests: the engine and a TdsServer on a free
// loopback port, both living on a thread of their own, so that a test's
// synchronous QODBC calls on its main thread are answered meanwhile.
//
//   #include "WfmagSandboxInstance.h"          // unique name; SandboxInstance.h also works
//   wfmag::SandboxInstance sandbox;            // WF-MAG demo database (wfmag_sandbox_testing)
//   QVERIFY2(sandbox.start(&error), qPrintable(error));
//   auto db = QSqlDatabase::addDatabase("QODBC", "wfmag");
//   db.setDatabaseName(sandbox.connectionString());

#include "tools/wfmag-sandbox/engine/SqlEngine.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class QObject;

namespace wfmag {

class TdsServer;

class SandboxInstance
{
public:
    // Creates the engine on the sandbox's thread; error says why when it returns null.
    using EngineFactory = std::function<std::unique_ptr<Engine>(QString *error)>;

    // The sandbox's standard engine: WF-MAG's database with its demo data
    // (defined in wfmag_sandbox_testing).
    SandboxInstance();
    // Any engine, served with database as the default database of a login.
    SandboxInstance(EngineFactory factory, const QString &database);
    ~SandboxInstance();

    SandboxInstance(const SandboxInstance &) = delete;
    SandboxInstance &operator=(const SandboxInstance &) = delete;

    // login -> password; by default the one login waproking with its standard password.
    void setLogins(const QHash<QString, QString> &logins);

    bool start(QString *error = nullptr);
    // Closes every client connection, then the server and the engine.
    void stop();
    bool isRunning() const { return m_server != nullptr; }

    quint16 port() const { return m_port; }
    QString database() const { return m_database; }
    QString login() const { return m_login; }
    QString password() const { return m_password; }

    // QODBC connection string through FreeTDS: this sandbox, its default login
    // and database unless others are given.
    QString connectionString() const;
    QString connectionString(const QString &login, const QString &password, const QString &database) const;

    // Client connections and requests waiting for another session's transaction.
    int connectionCount();
    int waitingRequests();

    // Runs fn on the sandbox's thread with its engine and waits for it.
    void withEngine(const std::function<void(Engine &)> &fn);

    // The password of the standard login, as the program also uses it.
    static QString standardLogin();
    static QString standardPassword();

private:
    EngineFactory m_factory;
    QString m_database;
    QHash<QString, QString> m_logins;
    QString m_login;
    QString m_password;
    quint16 m_port = 0;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread
    std::unique_ptr<Engine> m_engine;
    TdsServer *m_server = nullptr;
};

} // namespace wfmag
