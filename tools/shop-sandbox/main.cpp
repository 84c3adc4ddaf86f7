// shop-sandbox: the SOTE shop's web API and admin panel served over HTTP
// against a MariaDB database, for running and testing the integrator.

#include "tools/shop-sandbox/SandboxInstance.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace {

// Handler for SIGINT and SIGTERM, installed only after the sandbox has started; it makes
// app.exec() return, so main still reaches sandbox.stop() before exiting.
void quitOnSignal(int)
{
    QCoreApplication::quit();
}

// Takes the environment value when qEnvironmentVariableIsSet reports the variable, else the
// fallback; only the web API and panel passwords get demo fallbacks, while the MySQL and HTTP
// passwords are read without one.
QString envOr(const char *name, const QString &fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : fallback;
}

} // namespace

// Turns options and environment into a SandboxConfig, and any invalid value ends the program with
// code 2 before the sandbox starts; after a successful start it serves until a signal quits the
// event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("shop-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sklep SOTE do testów: web API (SOAP) i panel administracyjny na bazie MariaDB.\n"
                       "Hasła podaje się w zmiennych środowiskowych: SHOP_SANDBOX_MYSQL_PASSWORD, "
                       "SHOP_SANDBOX_WEBAPI_PASSWORD, SHOP_SANDBOX_PANEL_PASSWORD, SHOP_SANDBOX_HTTP_PASSWORD."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Adres i port nasłuchu."),
                                    QStringLiteral("host:port"), QStringLiteral("127.0.0.1:8080"));
    const QCommandLineOption allowRemote(QStringLiteral("allow-remote"),
                                         QStringLiteral("Zezwól na adres inny niż pętla zwrotna."));
    const QCommandLineOption mysqlHost(QStringLiteral("mysql-host"), QStringLiteral("Serwer MySQL."), QStringLiteral("host"),
                                       QStringLiteral("127.0.0.1"));
    const QCommandLineOption mysqlPort(QStringLiteral("mysql-port"), QStringLiteral("Port MySQL."), QStringLiteral("port"),
                                       QStringLiteral("3306"));
    const QCommandLineOption mysqlUser(QStringLiteral("mysql-user"), QStringLiteral("Użytkownik MySQL."), QStringLiteral("user"),
                                       QStringLiteral("root"));
    const QCommandLineOption mysqlDb(QStringLiteral("mysql-db"), QStringLiteral("Baza danych sklepu."), QStringLiteral("name"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("demo, empty lub none (tabele bez zmian)."),
                                  QStringLiteral("demo|empty|none"), QStringLiteral("none"));
    const QCommandLineOption webApiUser(QStringLiteral("webapi-user"), QStringLiteral("Konto web API."), QStringLiteral("user"),
                                        QStringLiteral("webapi"));
    const QCommandLineOption panelUser(QStringLiteral("panel-user"), QStringLiteral("Konto panelu."), QStringLiteral("user"),
                                       QStringLiteral("admin"));
    const QCommandLineOption httpUser(QStringLiteral("http-user"),
                                      QStringLiteral("Użytkownik uwierzytelniania HTTP Basic przed panelem i web API."),
                                      QStringLiteral("user"));
    const QCommandLineOption duration(QStringLiteral("session-duration"), QStringLiteral("Długość sesji web API w sekundach."),
                                      QStringLiteral("seconds"), QStringLiteral("1800"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"), QStringLiteral("Certyfikat PEM: serwer mówi HTTPS."),
                                     QStringLiteral("file"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("Klucz prywatny PEM do --tls-cert."),
                                    QStringLiteral("file"));
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("Włącz polecenia /_sandbox/ (tylko z pętli zwrotnej)."));
    parser.addOptions({listen, allowRemote, mysqlHost, mysqlPort, mysqlUser, mysqlDb, seed, webApiUser, panelUser, httpUser,
                       duration, tlsCert, tlsKey, control});
    // QCommandLineParser::process handles --help and unknown options itself by printing and
    // exiting, so code below sees only known options.
    parser.process(app);

    QTextStream err(stderr);
    // Each validation failure prints one prefixed line to stderr and becomes main's return value
    // 2.
    auto fail = [&](const QString &message) {
        err << "shop-sandbox: " << message << Qt::endl;
        return 2;
    };

    shopsandbox::SandboxConfig config;
    const QString listenValue = parser.value(listen);
    // The host is split off at the last colon, so "[::1]:8080" gives "[::1]" and 8080; a value
    // with no colon (-1) or a leading colon (0) is rejected because the host would be empty.
    const int colon = listenValue.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // Port 0 passes the range check; "8080" alone parses as a number but still fails on colon <=
    // 0.
    const int port = listenValue.mid(colon + 1).toInt(&ok);
    if (colon <= 0 || !ok || port < 0 || port > 65535)
        return fail(QStringLiteral("--listen wymaga postaci host:port"));
    config.listenHost = listenValue.left(colon);
    // Brackets around an IPv6 literal are removed: "[::1]" becomes "::1".
    if (config.listenHost.startsWith(QLatin1Char('[')) && config.listenHost.endsWith(QLatin1Char(']')))
        config.listenHost = config.listenHost.mid(1, config.listenHost.size() - 2);
    config.port = quint16(port);
    config.allowRemote = parser.isSet(allowRemote);
    config.mysqlHost = parser.value(mysqlHost);
    config.mysqlPort = parser.value(mysqlPort).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("--mysql-port wymaga liczby"));
    config.mysqlUser = parser.value(mysqlUser);
    // The MySQL password comes only from the environment; when the variable is unset it is an
    // empty string.
    config.mysqlPassword = qEnvironmentVariable("SHOP_SANDBOX_MYSQL_PASSWORD");
    config.mysqlDatabase = parser.value(mysqlDb);
    // --mysql-db is the only required option because it is the only one without a default value.
    if (config.mysqlDatabase.isEmpty())
        return fail(QStringLiteral("--mysql-db jest wymagane"));
    // Matching is exact and case-sensitive, so "Demo" is rejected; the default "none" leaves
    // tables unchanged.
    const QString seedValue = parser.value(seed);
    if (seedValue == QLatin1String("demo"))
        config.seed = shopsandbox::SandboxConfig::Seed::Demo;
    else if (seedValue == QLatin1String("empty"))
        config.seed = shopsandbox::SandboxConfig::Seed::Empty;
    else if (seedValue == QLatin1String("none"))
        config.seed = shopsandbox::SandboxConfig::Seed::None;
    else
        return fail(QStringLiteral("--seed przyjmuje demo, empty lub none"));
    config.webApiUser = parser.value(webApiUser);
    config.webApiPassword = envOr("SHOP_SANDBOX_WEBAPI_PASSWORD", QStringLiteral("webapi-demo"));
    config.panelUser = parser.value(panelUser);
    config.panelPassword = envOr("SHOP_SANDBOX_PANEL_PASSWORD", QStringLiteral("admin-demo"));
    config.httpUser = parser.value(httpUser);
    config.httpPassword = qEnvironmentVariable("SHOP_SANDBOX_HTTP_PASSWORD");
    // Zero seconds is accepted; a negative or non-numeric value is rejected.
    config.sessionDuration = parser.value(duration).toLongLong(&ok);
    if (!ok || config.sessionDuration < 0)
        return fail(QStringLiteral("--session-duration wymaga liczby sekund"));
    config.controlEndpoint = parser.isSet(control);
    // A certificate without its key, or the reverse, is refused; when both are given the files are
    // read whole as PEM bytes, and their content is not checked here.
    if (parser.isSet(tlsCert) != parser.isSet(tlsKey))
        return fail(QStringLiteral("--tls-cert i --tls-key podaje się razem"));
    if (parser.isSet(tlsCert)) {
        QFile cert(parser.value(tlsCert));
        QFile key(parser.value(tlsKey));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("nie można odczytać pliku certyfikatu lub klucza TLS"));
        config.tlsCertificatePem = cert.readAll();
        config.tlsKeyPem = key.readAll();
    }

    shopsandbox::SandboxInstance sandbox(config);
    QString error;
    // start fills error with the reason it failed, and that text is printed as the failure
    // message.
    if (!sandbox.start(&error))
        return fail(error);

    std::signal(SIGINT, quitOnSignal);
    std::signal(SIGTERM, quitOnSignal);
    QTextStream out(stdout);
    out << "shop-sandbox listening on " << sandbox.backendUrl() << Qt::endl;
    // Blocks until quitOnSignal calls QCoreApplication::quit(), after which the sandbox is stopped
    // and the loop's code is returned.
    const int rc = app.exec();
    sandbox.stop();
    return rc;
}
