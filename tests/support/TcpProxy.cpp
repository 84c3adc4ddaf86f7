/*
 * A loopback TCP proxy for tests that runs on its own thread. start creates a thread and a Worker,
 * moves the worker onto the thread and blocks until it listens on LocalHost. Each accepted client
 * gets its own upstream socket to targetPort, and bytes are copied in both directions whenever
 * either side has data. cut, pause and restore switch the worker's mode through blocking queued
 * calls, so the network fault a test asks for is in effect once the call returns. stop deletes the
 * worker on its own thread and only then ends the thread.
 */
#include "tests/support/TcpProxy.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

class TcpProxy::Worker : public QObject
{
public:
    enum class Mode { Serve, Paused, Down };

    // A listenPort of 0 asks for any free port; listen() stores the port actually bound, and start
    // reports it.
    quint16 targetPort = 0;
    quint16 listenPort = 0;
    QString error;
    // Atomic because accept increments it on the worker thread while connectionsMade reads it from
    // the test's thread.
    std::atomic<int> made{0};

    bool listen()
    {
        if (!m_server) {
            m_server = new QTcpServer(this);
            QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        }
        // After pause the listener is still open and its port is kept. After Down, listening
        // restarts on the stored port, so clients reach the same address again.
        if (m_server->isListening())
            return true;
        if (!m_server->listen(QHostAddress::LocalHost, listenPort)) {
            error = m_server->errorString();
            return false;
        }
        listenPort = m_server->serverPort();
        return true;
    }

    void setMode(Mode mode)
    {
        m_mode = mode;
        switch (mode) {
        case Mode::Down:
            if (m_server)
                m_server->close();
            for (const Pair &p : std::as_const(m_pairs)) {
                if (p.client)
                    p.client->abort();
                if (p.upstream)
                    p.upstream->abort();
            }
            m_pairs.clear();
            break;
        case Mode::Paused: break;
        case Mode::Serve:
            listen();
            // Bytes that arrived while paused are already buffered and raise no new readyRead, so
            // each pair is pumped here to flush them.
            for (const Pair &p : std::as_const(m_pairs))
                pump(p);
            break;
        }
    }

    void shutdown()
    {
        setMode(Mode::Down);
        delete m_server;
        m_server = nullptr;
    }

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };

    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            ++made;
            auto *upstream = new QTcpSocket(this);
            client->setParent(this);
            const Pair pair{client, upstream};
            m_pairs.append(pair);
            // drop is tied to three signals and can run more than once for a pair; later runs find
            // nothing to remove in m_pairs.
            auto drop = [this, pair] {
                for (int i = 0; i < m_pairs.size(); ++i)
                    if (m_pairs[i].client == pair.client) {
                        m_pairs.removeAt(i);
                        break;
                    }
                if (pair.client) {
                    pair.client->disconnectFromHost();
                    pair.client->deleteLater();
                }
                if (pair.upstream) {
                    pair.upstream->disconnectFromHost();
                    pair.upstream->deleteLater();
                }
            };
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, pair] { pump(pair); });
            QObject::connect(upstream, &QTcpSocket::readyRead, this, [this, pair] { pump(pair); });
            // Pumping on connected forwards client bytes that arrived before the upstream
            // connection was ready.
            QObject::connect(upstream, &QTcpSocket::connected, this, [this, pair] { pump(pair); });
            QObject::connect(client, &QTcpSocket::disconnected, this, drop);
            QObject::connect(upstream, &QTcpSocket::disconnected, this, drop);
            QObject::connect(upstream, &QTcpSocket::errorOccurred, this, drop);
            upstream->connectToHost(QHostAddress::LocalHost, targetPort);
        }
    }

    void pump(const Pair &pair)
    {
        if (m_mode != Mode::Serve || !pair.client || !pair.upstream)
            return;
        // Until upstream connects, client bytes stay buffered in the client socket.
        if (pair.upstream->state() != QAbstractSocket::ConnectedState)
            return;
        if (pair.client->bytesAvailable() > 0)
            pair.upstream->write(pair.client->readAll());
        if (pair.upstream->bytesAvailable() > 0)
            pair.client->write(pair.upstream->readAll());
    }

    QTcpServer *m_server = nullptr;
    QList<Pair> m_pairs;
    Mode m_mode = Mode::Serve;
};

TcpProxy::TcpProxy() = default;

TcpProxy::~TcpProxy()
{
    stop();
}

bool TcpProxy::start(quint16 targetPort, QString *error, quint16 listenPort)
{
    stop();
    m_thread = new QThread;
    m_worker = new Worker;
    m_worker->targetPort = targetPort;
    m_worker->listenPort = listenPort;
    m_worker->moveToThread(m_thread);
    m_thread->start();
    bool ok = false;
    // Blocks until listen() has run on the worker thread, so start returns with a bound port or an
    // error.
    QMetaObject::invokeMethod(
        m_worker, [this, &ok] { ok = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = m_worker->error;
        stop();
        return false;
    }
    m_port = m_worker->listenPort;
    return true;
}

void TcpProxy::stop()
{
    if (!m_thread)
        return;
    // The worker and its sockets live on the worker thread, so they are deleted there before the
    // thread is quit and joined.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->shutdown();
            delete m_worker;
        },
        Qt::BlockingQueuedConnection);
    m_worker = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void TcpProxy::cut()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->setMode(Worker::Mode::Down); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::pause()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->setMode(Worker::Mode::Paused); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::restore()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->setMode(Worker::Mode::Serve); }, Qt::BlockingQueuedConnection);
}

int TcpProxy::connectionsMade() const
{
    // Gives 0 after stop, because the worker and its count are gone.
    return m_worker ? m_worker->made.load() : 0;
}
