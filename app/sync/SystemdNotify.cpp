/*
 * Sends systemd-style notifications. The constructor reads the socket name and the watchdog
 * interval from the environment once. Send builds a unix datagram address from that name for each
 * message, opening and closing its own socket each time. StatusLine prepares text for a "STATUS="
 * message.
 */
#include "app/sync/SystemdNotify.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

SystemdNotify::SystemdNotify()
{
#if defined(Q_OS_UNIX)
    m_socket = qgetenv("NOTIFY_SOCKET");
    bool ok = false;
    const qulonglong usec = qgetenv("WATCHDOG_USEC").toULongLong(&ok);
    if (!ok || usec == 0)
        return;
    const QByteArray pid = qgetenv("WATCHDOG_PID");
    // A WATCHDOG_PID that does not parse gives 0, which never matches, so no watchdog is set; the
    // socket name is kept either way.
    if (!pid.isEmpty() && pid.toLongLong() != qint64(::getpid()))
        return; // the watchdog belongs to another process (e.g. the one that started us)
    m_watchdog = std::chrono::microseconds(usec);
#endif
}

bool SystemdNotify::Send(const QByteArray &state, QString *error) const
{
    if (m_socket.isEmpty())
        return true;
#if defined(Q_OS_UNIX)
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Nie można powiadomić menedżera usług (%1): %2").arg(QString::fromLocal8Bit(m_socket), why);
        return false;
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool abstract = m_socket.startsWith('@');
    if (!abstract && !m_socket.startsWith('/'))
        return fail(QStringLiteral("nazwa gniazda nie jest ścieżką bezwzględną ani nazwą abstrakcyjną."));
    // Greater-or-equal keeps one byte free for the terminating zero of a path name.
    if (size_t(m_socket.size()) >= sizeof(address.sun_path))
        return fail(QStringLiteral("nazwa gniazda jest za długa."));
    std::memcpy(address.sun_path, m_socket.constData(), size_t(m_socket.size()));
    // Example: "/run/notify" (11 bytes) gives the header plus 12, counting the zero already
    // present in the zeroed address. "@name" keeps its 5 bytes, with the '@' turned into a leading
    // zero.
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(m_socket.size()));
    if (abstract)
        address.sun_path[0] = '\0'; // an abstract name: no terminating zero, the length counts
    else
        ++length;

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QStringLiteral("nie można utworzyć gniazda (errno %1: %2).")
                        .arg(errno)
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    ssize_t sent;
    // Retried when a signal interrupts it; MSG_NOSIGNAL keeps a closed receiver from raising
    // SIGPIPE.
    do
        sent = ::sendto(fd, state.constData(), size_t(state.size()), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&address),
                        length);
    while (sent < 0 && errno == EINTR);
    // errno is saved before close, which may change it.
    const int sendError = errno;
    ::close(fd);
    if (sent != ssize_t(state.size()))
        return fail(sent < 0 ? QStringLiteral("wysłanie nie powiodło się (errno %1: %2).")
                                   .arg(sendError)
                                   .arg(QString::fromLocal8Bit(std::strerror(sendError)))
                             : QStringLiteral("wysłano tylko część komunikatu."));
    return true;
#else
    Q_UNUSED(state)
    Q_UNUSED(error)
    return true;
#endif
}

QByteArray SystemdNotify::StatusLine(const QString &text)
{
    // simplified turns line breaks and runs of whitespace into single spaces; the loop then blanks
    // any control characters that are left.
    QString line = text.simplified();
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return QByteArrayLiteral("STATUS=") + line.toUtf8();
}
