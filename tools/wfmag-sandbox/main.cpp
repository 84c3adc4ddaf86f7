// wfmag-sandbox: a stand-in for WF-MAG's SQL Server, speaking TDS 7.4 on a
// loopback port.
//
//   wfmag-sandbox --listen 127.0.0.1:1433 [--data DIR] [--seed demo|empty]
//                 [--logins FILE] [--allow-remote]

#include "tools/wfmag-sandbox/tds/SandboxEngine.h"
#include "tools/wfmag-sandbox/tds/SsrpResponder.h"
#include "tools/wfmag-sandbox/tds/TdsServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostInfo>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The two ends of a pipe. onSignal writes one byte to the write end, and a notifier on the read
// end quits the event loop, so the handler itself touches no Qt state. Both stay -1 until pipe()
// succeeds in main.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // write() is async-signal-safe, so it can run inside the handler. Its result is ignored
    // because a full pipe already holds a byte that wakes the notifier.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void fatal(const QString &text)
{
    // Errors go to stderr with the program name as prefix; the caller picks the exit code.
    QTextStream(stderr) << "wfmag-sandbox: " << text << Qt::endl;
}

// login=password lines; blank lines and lines starting with # are skipped.
bool readLogins(const QString &path, QHash<QString, QString> *logins, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the logins file %1: %2").arg(path, f.errorString());
        return false;
    }
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 rejects both a line without '=' and a line with an empty login. The password
        // keeps any leading blanks after '=', but trimmed() has already removed trailing ones.
        if (eq <= 0) {
            // The line may hold a password: name only the line.
            *error = QStringLiteral("%1, line %2: expected login=password").arg(path).arg(lineNo);
            return false;
        }
        // A later line with the same login replaces the earlier one, so the file can also change
        // the standard login's password inserted first in main.
        logins->insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wfmag-sandbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OLNK5_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("WF-MAG SQL Server sandbox (TDS 7.4, no TLS)"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address and port to listen on."),
                                       QStringLiteral("host:port"), QStringLiteral("127.0.0.1:1433"));
    const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Data folder (empty: in memory)."),
                                     QStringLiteral("dir"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Content of a new store: demo or empty."),
                                     QStringLiteral("seed"), QStringLiteral("demo"));
    const QCommandLineOption loginsOpt(QStringLiteral("logins"), QStringLiteral("File of login=password lines."),
                                       QStringLiteral("file"));
    const QCommandLineOption remoteOpt(QStringLiteral("allow-remote"),
                                       QStringLiteral("Allow listening on a non-loopback address."));
    const QCommandLineOption ssrpOpt(
        QStringLiteral("ssrp"),
        QStringLiteral("Also answer SQL Server Browser requests (UDP) on this port of the listen address, as instance WFMAG."),
        QStringLiteral("port"));
    parser.addOptions({listenOpt, dataOpt, seedOpt, loginsOpt, remoteOpt, ssrpOpt});
    parser.process(app);

    const QString listen = parser.value(listenOpt);
    // lastIndexOf keeps IPv6 colons in the host. For example, "[::1]:1433" gives host "[::1]" and
    // port 1433, and the brackets are stripped next.
    const int colon = listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    // Without a colon after the first character, portOk stays false and the check below rejects
    // the value.
    const uint port = colon > 0 ? listen.mid(colon + 1).toUInt(&portOk) : 0;
    QString host = colon > 0 ? listen.left(colon) : QString();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // QHostAddress does not resolve names, so only "localhost" is mapped here; any other name
    // leaves the address null and is rejected.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("127.0.0.1");
    const QHostAddress address(host);
    if (!portOk || port > 65535 || address.isNull()) {
        fatal(QStringLiteral("--listen expects address:port, got \"%1\"").arg(listen));
        return 2;
    }
    if (!address.isLoopback() && !parser.isSet(remoteOpt)) {
        fatal(QStringLiteral("refusing to listen on %1, which is not a loopback address (use --allow-remote)")
                  .arg(address.toString()));
        return 2;
    }
    const QString seed = parser.value(seedOpt).toLower();
    if (seed != QLatin1String("demo") && seed != QLatin1String("empty")) {
        fatal(QStringLiteral("--seed expects demo or empty"));
        return 2;
    }

    QHash<QString, QString> logins;
    // The standard login is always present unless the logins file redefines its password.
    logins.insert(wfmag::SandboxInstance::standardLogin(), wfmag::SandboxInstance::standardPassword());
    if (parser.isSet(loginsOpt)) {
        QString error;
        if (!readLogins(parser.value(loginsOpt), &logins, &error)) {
            fatal(error);
            return 2;
        }
    }

    QString error;
    std::unique_ptr<wfmag::Engine> engine =
        wfmag::openSandboxEngine(parser.value(dataOpt), seed == QLatin1String("demo"), &error);
    if (!engine) {
        fatal(QStringLiteral("cannot open the database: %1").arg(error));
        return 1;
    }

    // The server keeps a reference to the engine. The engine is declared before the server, so it
    // outlives it.
    wfmag::TdsServer server(*engine);
    server.setLogins(logins);
    server.setDefaultDatabase(wfmag::sandboxDatabaseName());
    if (!server.listen(address, quint16(port))) {
        fatal(QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(server.errorString()));
        return 1;
    }

    std::unique_ptr<wfmag::SsrpResponder> browser;
    if (parser.isSet(ssrpOpt)) {
        bool ok = false;
        const uint udpPort = parser.value(ssrpOpt).toUInt(&ok);
        // The answer advertises server.serverPort(), the TCP port actually bound, so it can only
        // be built after listen succeeded.
        browser = std::make_unique<wfmag::SsrpResponder>(QHostInfo::localHostName().toUpper(), QStringLiteral("WFMAG"),
                                                         server.serverPort());
        // A bad UDP port or a failed bind ends the program even though TCP is already listening.
        if (!ok || udpPort > 65535 || !browser->listen(address, quint16(udpPort))) {
            fatal(QStringLiteral("cannot answer SQL Server Browser requests on UDP port %1").arg(parser.value(ssrpOpt)));
            return 1;
        }
    }

    if (::pipe(g_signalPipe) != 0) {
        fatal(QStringLiteral("cannot create the signal pipe"));
        return 1;
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    // sa_flags stays zero, so the handler is installed without extra flags.
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    QTextStream(stdout) << "wfmag-sandbox listening on " << server.serverAddress().toString() << ':' << server.serverPort()
                        << ", database " << wfmag::sandboxDatabaseName() << Qt::endl;

    const int rc = app.exec();
    // The listener closes first so that no new connection arrives while the open ones are being
    // closed.
    server.close();
    server.closeAllConnections();
    return rc;
}
