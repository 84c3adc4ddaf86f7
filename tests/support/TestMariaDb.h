#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The test run's private MariaDB server.
//
// Under ctest the server is started once per run by the "mariadb-start" fixture
// and described by the folder in OLNK5_TEST_MARIADB_DIR. A test binary started by
// hand starts a server of its own on first use and stops it when it exits.
// Every test takes a fresh database of its own with createDatabase().
class TestMariaDb
{
public:
    struct Server {
        QString host = QStringLiteral("127.0.0.1");
        int port = 0;
        QString user;
        QString password;
    };

    // The running server, starting one for this process when needed.
    // Returns false (and sets error) when no server can be had.
    static bool server(Server *out, QString *error = nullptr);

    // Creates an empty utf8mb4 database with a unique name starting with prefix
    // and returns its name; empty on failure.
    static QString createDatabase(const QString &prefix, QString *error = nullptr);

    // Drops a database made by createDatabase.
    static void dropDatabase(const QString &name);

    // Adds (not opens) a QMYSQL connection to the given database.
    static QSqlDatabase connection(const QString &connectionName, const QString &database);

    // A test's own reads and writes on such a connection, the arguments bound
    // in order: the first column of the first row (invalid when there is none
    // or the statement failed), and the new row's id (-1 when the statement
    // failed, with a warning).
    static QVariant value(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {});
    static qint64 insert(const QSqlDatabase &db, const QString &sql, const QVariantList &args = {});
};
