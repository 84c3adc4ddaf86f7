#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The SQL Server instances that answer the SQL Server Browser (SSRP, UDP port
// 1434) - the server list of the connection dialog.
namespace SqlServerBrowser {

struct Instance {
    QString server;   // host name as the server gives it
    QString instance; // "MSSQLSERVER" for a default instance
    QString tcpPort;  // empty when TCP is not enabled
    // What the operator types or picks: "HOST" or "HOST\INSTANCE".
    QString displayName() const;
};

// The instances described by one SVR_RESP answer; none for anything malformed.
QList<Instance> ParseResponse(const QByteArray &datagram);

// Asks every target (address, port) with CLNT_UCAST_EX (a broadcast address
// asks every server of its network) and collects the answers for timeoutMs.
// Names come back sorted, without repeats.
QStringList Enumerate(const QList<QPair<QHostAddress, quint16>> &targets, int timeoutMs = 2000);

// The targets of the dialog: the local network's broadcast and this machine.
QList<QPair<QHostAddress, quint16>> DefaultTargets();

} // namespace SqlServerBrowser
