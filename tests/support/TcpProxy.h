#pragma once

#include <QHostAddress>
#include <QString>

#include <memory>

class QThread;

// A loopback TCP proxy in front of a server (the test MariaDB, the WF-MAG
// stand-in) that a test can take away and give back, as a network or a
// server would:
//   cut()    ends every connection and refuses new ones (a stopped server);
//   pause()  keeps the connections but forwards nothing, in either
//            direction, and lets new ones hang (a server that stopped
//            answering); resume() forwards what waited;
//   restore() serves again after cut() or pause().
// Runs on a thread of its own; every call waits until it has taken effect.
class TcpProxy
{
public:
    TcpProxy();
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    // Listens on a free loopback port (or listenPort) and forwards to target.
    bool start(quint16 targetPort, QString *error = nullptr, quint16 listenPort = 0);
    void stop();
    quint16 port() const { return m_port; }

    void cut();
    void pause();
    void resume() { restore(); }
    void restore();

    // Connections made through the proxy since it started.
    int connectionsMade() const;

    class Worker;

private:
    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
};
