/*
 * Applies the shop's MySQL settings to a QSqlDatabase and words the error when it cannot be
 * opened. Both Configure overloads end in ConnectOptions, so the connect, read and write time-outs
 * always share one effective value.
 */
#include "core/settings/ShopConnection.h"

#include "core/settings/TAppConfig.h"

#include <QSqlError>

namespace ShopConnection {

int EffectiveTimeout(int seconds)
{
    // For example, 0 or -5 gives 30 seconds, and 15 stays 15.
    return seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

QString ConnectOptions(int timeoutSeconds)
{
    const int t = EffectiveTimeout(timeoutSeconds);
    // The single %1 fills all three options, so 15 gives a connect, read and write time-out of 15
    // seconds each.
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1").arg(t);
}

void Configure(QSqlDatabase &connection, const QString &server, int port, const QString &database, const QString &user,
               const QString &password, int timeoutSeconds)
{
    // Closed first so the new host, credentials and options take effect on the next open.
    connection.close();
    connection.setHostName(server);
    connection.setPort(port);
    connection.setDatabaseName(database);
    connection.setUserName(user);
    connection.setPassword(password);
    connection.setConnectOptions(ConnectOptions(timeoutSeconds));
}

void Configure(QSqlDatabase &connection, const TmySQLConfig &settings)
{
    Configure(connection, settings.Server, settings.Port, settings.DBName, settings.User, settings.Pass, settings.Timeout);
}

QString OpenErrorText(const QSqlDatabase &connection)
{
    const QSqlError e = connection.lastError();
    // The server's own text is preferred; the driver's general text is the fallback.
    QString reason = e.databaseText().trimmed();
    if (reason.isEmpty())
        reason = e.text().trimmed();
    const QString head =
        QStringLiteral("Nie można połączyć się z bazą danych sklepu (%1:%2)").arg(connection.hostName()).arg(connection.port());
    // With no reason at all, the head line ends with a period instead of ": reason".
    return reason.isEmpty() ? head + QLatin1Char('.') : head + QStringLiteral(": ") + reason;
}

} // namespace ShopConnection
