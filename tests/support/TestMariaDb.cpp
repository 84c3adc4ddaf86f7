/*
 * Finds or starts the test database server and gives each test its own database and connections on
 * it. server() first reads the port, user and password files in the folder named by
 * OLNK5_TEST_MARIADB_DIR. Failing that, it reuses or starts a server through a bash script in a
 * per-process temp folder, and a function-local static stops that server at exit. createDatabase
 * and dropDatabase open a short-lived admin connection through connection(), run one statement and
 * remove the connection; value and insert run prepared statements on the caller's connection.
 */
#include "tests/support/TestMariaDb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

// Returns the whole file trimmed, or an empty string when it cannot be opened, so a missing file
// reads the same as an empty one.
QString readLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// Fails when the port file is missing, not a number or not positive (toInt gives 0 then), or when
// user is empty; out may already be partly written when it fails.
bool readServer(const QString &dir, TestMariaDb::Server *out)
{
    const int port = readLine(dir + QStringLiteral("/port")).toInt();
    if (port <= 0)
        return false;
    out->port = port;
    out->user = readLine(dir + QStringLiteral("/user"));
    out->password = readLine(dir + QStringLiteral("/password"));
    return !out->user.isEmpty();
}

// A server started by this process (test binary run outside ctest).
struct OwnServer {
    QString dir;
    ~OwnServer()
    {
        if (!dir.isEmpty())
            QProcess::execute(QStringLiteral("bash"), {QStringLiteral(OLNK5_TEST_MARIADB_SCRIPT), QStringLiteral("stop"), dir});
    }
};

OwnServer &ownServer()
{
    // Static so its destructor runs at process exit and stops only a server this process started;
    // dir stays empty while a fixture server is in use, so nothing is stopped then.
    static OwnServer s;
    return s;
}

// Appended to every database name so that repeated calls with one prefix in one process still give
// distinct names.
QAtomicInt databaseCounter;

} // namespace

bool TestMariaDb::server(Server *out, QString *error)
{
    const QString fixtureDir = qEnvironmentVariable("OLNK5_TEST_MARIADB_DIR");
    if (!fixtureDir.isEmpty() && readServer(fixtureDir, out))
        return true;
    OwnServer &own = ownServer();
    // Once started, this process's own server is reused for the rest of the run rather than
    // started again.
    if (!own.dir.isEmpty())
        return readServer(own.dir, out);
    // The process id in the folder name keeps test binaries run side by side apart.
    const QString dir = QDir::tempPath() + QStringLiteral("/olnk5-test-mariadb-%1").arg(QCoreApplication::applicationPid());
    const int rc =
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(OLNK5_TEST_MARIADB_SCRIPT), QStringLiteral("start"), dir});
    if (rc != 0 || !readServer(dir, out)) {
        if (error)
            *error = QStringLiteral("could not start a test MariaDB server (rc %1)").arg(rc);
        return false;
    }
    own.dir = dir;
    return true;
}

QSqlDatabase TestMariaDb::connection(const QString &connectionName, const QString &database)
{
    Server s;
    server(&s);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(database);
    return db;
}

QString TestMariaDb::createDatabase(const QString &prefix, QString *error)
{
    Server s;
    if (!server(&s, error))
        return {};
    // Example: prefix orders-sync, pid 4242 and counter 0 give t_orders-sync_4242_0, which the
    // replacement below turns into t_orders_sync_4242_0.
    QString name = QStringLiteral("t_%1_%2_%3")
                       .arg(prefix)
                       .arg(QCoreApplication::applicationPid())
                       .arg(databaseCounter.fetchAndAddRelaxed(1));
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QString conn = QStringLiteral("olnk5-testsupport-admin");
    bool ok = false;
    {
        QSqlDatabase db = connection(conn, QString());
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci").arg(name));
            if (!ok && error)
                *error = q.lastError().text();
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok ? name : QString();
}

void TestMariaDb::dropDatabase(const QString &name)
{
    const QString conn = QStringLiteral("olnk5-testsupport-admin");
    {
        QSqlDatabase db = connection(conn, QString());
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

QVariant TestMariaDb::value(const QSqlDatabase &db, const QString &sql, const QVariantList &args)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &a : args)
        q.addBindValue(a);
    // A statement that runs but returns no rows gives the same invalid QVariant as a failed one.
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

qint64 TestMariaDb::insert(const QSqlDatabase &db, const QString &sql, const QVariantList &args)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &a : args)
        q.addBindValue(a);
    if (!q.exec()) {
        qWarning() << q.lastError().text() << sql;
        return -1;
    }
    return q.lastInsertId().toLongLong();
}
