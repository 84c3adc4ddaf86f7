#pragma once

#include <QSqlDatabase>
#include <QString>

class TmySQLConfig;

// Every connection to the shop's MySQL database is set up here, so that none
// of them can wait for ever on a server that accepted the connection and does
// not answer: connecting, reading an answer and sending a statement each give
// up after the settings' time-out ("mySQLConfig_Timeout", seconds).
namespace ShopConnection {

constexpr int kDefaultTimeoutSeconds = 30;

// The time-out to use for a setting's value: the default for 0 or less.
int EffectiveTimeout(int seconds);

// The driver's connect options for the time-out.
QString ConnectOptions(int timeoutSeconds);

// Sets server, port, database, user, password and the time-outs on a closed
// connection (it is closed first when open).
void Configure(QSqlDatabase &connection, const QString &server, int port, const QString &database, const QString &user,
               const QString &password, int timeoutSeconds);
void Configure(QSqlDatabase &connection, const TmySQLConfig &settings);

// The reason a connection could not be opened, led by our own Polish words.
QString OpenErrorText(const QSqlDatabase &connection);

} // namespace ShopConnection
