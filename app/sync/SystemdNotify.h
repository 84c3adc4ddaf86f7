#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// The service manager's notification protocol, as systemd speaks it: one
// datagram of "KEY=value" lines to the unix socket named in NOTIFY_SOCKET (a
// file path, or an abstract name written with a leading '@'). WATCHDOG_USEC
// asks for "WATCHDOG=1" at least that often; WATCHDOG_PID, when set, names the
// process meant. Without NOTIFY_SOCKET (started by hand, or on Windows) every
// call does nothing and succeeds.
class SystemdNotify
{
public:
    // Reads the environment once.
    SystemdNotify();

    bool IsActive() const { return !m_socket.isEmpty(); }

    // The watchdog interval asked for; zero when no watchdog is set for this process.
    std::chrono::microseconds WatchdogInterval() const { return m_watchdog; }

    // Sends state (e.g. "READY=1" or "WATCHDOG=1"); false with error (Polish)
    // when it could not be sent. Nothing to send to: true.
    bool Send(const QByteArray &state, QString *error = nullptr) const;

    // The text of a "STATUS=" line: one line, without control characters.
    static QByteArray StatusLine(const QString &text);

private:
    QByteArray m_socket;
    std::chrono::microseconds m_watchdog{0};
};
