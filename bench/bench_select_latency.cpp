// Latency of a single-row parameterised select over Qt SQL: the WF-MAG sandbox
// (QODBC -> FreeTDS -> TDS) against MariaDB (QMYSQL), side by side, the two
// interleaved so that both see the same machine load.
//   bench_select_latency [rounds]

#include "tests/support/TestMariaDb.h"
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>

namespace {

// Sorts a copy and returns the upper middle element for an even count, for example index 2 of 4
// values. An empty vector gives 0.
double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Binds the id, executes the prepared query and drains every row. finish() then releases the
// result so the same prepared query can be executed again. The time is returned in microseconds,
// and a failed exec is not detected.
double timeOne(QSqlQuery &q, int id)
{
    QElapsedTimer t;
    t.start();
    q.bindValue(QStringLiteral(":id"), id);
    q.exec();
    while (q.next()) {
    }
    q.finish();
    return t.nsecsElapsed() / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;

    wfmag::SandboxInstance sandbox;
    QString error;
    if (!sandbox.start(&error)) {
        out << "sandbox: " << error << "\n";
        return 1;
    }
    // The two connections are named "ms" and "my" so they neither clash with each other nor
    // replace the default connection.
    QSqlDatabase ms = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("ms"));
    ms.setDatabaseName(sandbox.connectionString());
    if (!ms.open()) {
        out << ms.lastError().text() << "\n";
        return 1;
    }
    // An empty database name signals failure, with the reason in error.
    const QString dbName = TestMariaDb::createDatabase(QStringLiteral("bench"), &error);
    if (dbName.isEmpty()) {
        out << "mariadb: " << error << "\n";
        return 1;
    }
    QSqlDatabase my = TestMariaDb::connection(QStringLiteral("my"), dbName);
    if (!my.open()) {
        out << my.lastError().text() << "\n";
        return 1;
    }
    // The same small table on both sides.
    QSqlQuery(ms).exec(QStringLiteral(
        "create table dbo.bench (id int not null primary key, nazwa varchar(50) not null, cena numeric(14,4) null)"));
    QSqlQuery(my).exec(
        QStringLiteral("create table bench (id int not null primary key, nazwa varchar(50) not null, cena decimal(14,4) null)"));
    for (int i = 1; i <= 500; ++i) {
        // Both sides get identical rows. For i = 3 the price is 3 * 1.25 = 3.75.
        const QString row = QStringLiteral("(%1, 'Artykuł %1', %2)").arg(i).arg(i * 1.25);
        QSqlQuery(ms).exec(QStringLiteral("insert into dbo.bench values ") + row);
        QSqlQuery(my).exec(QStringLiteral("insert into bench values ") + row);
    }
    QSqlQuery qm(ms), qy(my);
    qm.setForwardOnly(true);
    qy.setForwardOnly(true);
    qm.prepare(QStringLiteral("select nazwa, cena from dbo.bench where id = :id"));
    qy.prepare(QStringLiteral("select nazwa, cena from bench where id = :id"));
    // One hundred untimed selects per side before the timed loop; their results are discarded.
    for (int i = 0; i < 100; ++i) { // warm-up
        timeOne(qm, 1 + i % 500);
        timeOne(qy, 1 + i % 500);
    }
    QVector<double> tm, ty;
    // Each round times one select on each side in turn. The ids follow 1 + (i * 7) % 500, i.e. 1,
    // 8, 15 and so on. Since 7 and 500 share no factor, 500 rounds visit each id exactly once.
    for (int i = 0; i < rounds; ++i) {
        tm << timeOne(qm, 1 + (i * 7) % 500);
        ty << timeOne(qy, 1 + (i * 7) % 500);
    }
    const double mm = median(tm), my_ = median(ty);
    out << "single-row parameterised select, " << rounds << " rounds, median latency\n";
    out << "  WF-MAG sandbox (QODBC/FreeTDS): " << QString::number(mm, 'f', 1) << " us\n";
    out << "  MariaDB (QMYSQL):               " << QString::number(my_, 'f', 1) << " us\n";
    // Above 1 means the sandbox path is slower than MariaDB.
    out << "  ratio sandbox / MariaDB:        " << QString::number(mm / my_, 'f', 2) << "\n";
    my.close();
    // The connection is closed before its scratch database is dropped.
    TestMariaDb::dropDatabase(dbName);
    return 0;
}
