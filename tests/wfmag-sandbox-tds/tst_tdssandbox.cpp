// The whole sandbox as the product meets it: the wfmag-sandbox program and the
// in-process SandboxInstance with WF-MAG's demo database on the real engine,
// reached through QODBC and FreeTDS.

#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <csignal>

using namespace wfmag;

// These tests run on the real engine with the demo data; tests that need tables create and drop
// their own, so the shared server starts each test with the same data.
class TestTdsSandbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void programServesAndStops();
    void programRefuses_data();
    void programRefuses();
    void polishTextRoundTrip();
    void typedParameters();
    void dmlThenSelect();
    void severalResultSets();
    void serverErrorReachesClient_data();
    void serverErrorReachesClient();
    void procedureOutputParameters();
    void readerWaitsForWriterTransaction();
    void tsqlSeesTheSameData();
    void useChangesDatabase();
    void batchRulesThroughTheDriver();

private:
    QSqlDatabase open(const QString &name);
    std::unique_ptr<SandboxInstance> m_sandbox;
};

void TestTdsSandbox::initTestCase()
{
    // Built without a factory, the instance runs the real engine.
    m_sandbox = std::make_unique<SandboxInstance>();
    QString error;
    QVERIFY2(m_sandbox->start(&error), qPrintable(error));
    // The demo database is the one a login gets by default.
    QCOMPARE(m_sandbox->database(), QStringLiteral("WFMAG_DEMO"));
}

void TestTdsSandbox::cleanupTestCase()
{
    m_sandbox.reset();
}

void TestTdsSandbox::cleanup()
{
    for (const QString &n : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(n);
    // Polls, since the server learns of closed sockets asynchronously.
    QTRY_COMPARE(m_sandbox->connectionCount(), 0);
}

// Always returns the handle; callers check isOpen or the queries' errors.
QSqlDatabase TestTdsSandbox::open(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(m_sandbox->connectionString());
    db.open();
    return db;
}

void TestTdsSandbox::programServesAndStops()
{
    // The program is looked up in the directory named by OLNK5_BIN_DIR.
    const QString program = qEnvironmentVariable("OLNK5_BIN_DIR") + QStringLiteral("/wfmag-sandbox");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QTemporaryDir dir;
    QFile logins(dir.filePath(QStringLiteral("logins.txt")));
    QVERIFY(logins.open(QIODevice::WriteOnly));
    // A comment line and a blank line around one login=password entry, so the file parser meets
    // all three kinds of line.
    logins.write("# test logins\n\nkierownik=Tajne-Hasło-1\n");
    logins.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The standard login's password comes from this variable for the program.
    env.insert(QStringLiteral("OLNK5_WFMAG_SQL_PASSWORD"), QStringLiteral("Inne-Haslo-Z-Srodowiska"));
    p.setProcessEnvironment(env);
    // Port 0 lets the system pick a free port; the program prints the one it got.
    p.start(program, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--seed"), QStringLiteral("demo"),
                      QStringLiteral("--logins"), logins.fileName()});
    QVERIFY(p.waitForStarted());
    QByteArray out;
    // Reads until the first full line or until the program exits, waiting up to 30 s each time.
    while (!out.contains('\n') && p.state() == QProcess::Running)
        if (p.waitForReadyRead(30000))
            out += p.readAllStandardOutput();
    // Anchored at the start: the first line must be exactly the announcement, and the port is
    // taken from it.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^wfmag-sandbox listening on 127\\.0\\.0\\.1:(\\d+), database WFMAG_DEMO\\n"))
            .match(QString::fromUtf8(out));
    QVERIFY2(m.hasMatch(), out.constData());
    const QString port = m.captured(1);

    // Each call opens a fresh connection named "program" and removes it after its scope, so calls
    // do not share a session.
    auto query = [&](const QString &login, const QString &password) -> QString {
        QString result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("program"));
            // No database is named, so each login lands in its default one.
            db.setDatabaseName(
                QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;UID=%2;PWD=%3;TDS_Version=7.4;ClientCharset=UTF-8")
                    .arg(port, login, password));
            if (!db.open()) {
                result = QStringLiteral("error: ") + db.lastError().text();
            } else {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                // The value comes back only when both the login and the query in master work;
                // otherwise the error text is returned for the comparisons below.
                if (q.exec(QStringLiteral("select DBNAZWA from [master].[dbo].[WAPRODBREG] where [PRGKOD] = 3")) && q.next())
                    result = q.value(0).toString();
                else
                    result = QStringLiteral("error: ") + q.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("program"));
        return result;
    };
    // The standard login takes its password from the environment; the file adds one.
    QCOMPARE(query(QStringLiteral("waproking"), QStringLiteral("Inne-Haslo-Z-Srodowiska")), QStringLiteral("WFMAG_DEMO"));
    QCOMPARE(query(QStringLiteral("kierownik"), QStringLiteral("Tajne-Hasło-1")), QStringLiteral("WFMAG_DEMO"));
    // The standard password no longer works: the environment's password replaced it.
    QVERIFY(query(QStringLiteral("waproking"), SandboxInstance::standardPassword())
                .contains(QStringLiteral("Login failed for user 'waproking'.")));

    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QByteArray all = out + p.readAllStandardOutput() + p.readAllStandardError();
    // Neither password may appear in anything the program printed.
    QVERIFY(!all.contains("Inne-Haslo"));
    QVERIFY(!all.contains("Tajne"));
}

void TestTdsSandbox::programRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Only loopback addresses are accepted for listening.
    QTest::newRow("remote address") << QStringList{"--listen", "192.0.2.1:1433"} << "not a loopback address";
    QTest::newRow("any address") << QStringList{"--listen", "0.0.0.0:1433"} << "not a loopback address";
    QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1"} << "--listen expects address:port";
    // Any seed other than demo or empty is refused.
    QTest::newRow("bad seed") << QStringList{"--listen", "127.0.0.1:0", "--seed", "pelne"} << "--seed expects demo or empty";
    QTest::newRow("missing logins file") << QStringList{"--listen", "127.0.0.1:0", "--logins", "/nonexistent/logins.txt"}
                                         << "cannot read the logins file";
}

void TestTdsSandbox::programRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess p;
    p.start(qEnvironmentVariable("OLNK5_BIN_DIR") + QStringLiteral("/wfmag-sandbox"), arguments);
    QVERIFY(p.waitForFinished(30000));
    // Every refused argument set ends with exit code 2 and a message on stderr.
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
}

void TestTdsSandbox::polishTextRoundTrip()
{
    QSqlDatabase db = open(QStringLiteral("pl"));
    QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // One varchar and one nvarchar column, so the text travels both as single-byte text and as
    // UTF-16.
    QVERIFY2(q.exec(QStringLiteral("create table dbo.TDS_TEKSTY (ID int not null, V varchar(60) null, N nvarchar(60) null)")),
             qPrintable(q.lastError().text()));
    const QString text = QStringLiteral("Zażółć gęślą jaźń");
    QVERIFY(q.prepare(QStringLiteral("insert into dbo.TDS_TEKSTY (ID, V, N) values (:id, :v, :n)")));
    q.bindValue(QStringLiteral(":id"), 1);
    q.bindValue(QStringLiteral(":v"), text);
    // The nvarchar column gets the upper-cased text, so the two columns hold different strings.
    q.bindValue(QStringLiteral(":n"), text.toUpper());
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QCOMPARE(q.numRowsAffected(), 1);

    // Back as stored, and compared on the server in both types.
    QSqlQuery s(db);
    // The WHERE compares both columns on the server with parameters, so the parameters must arrive
    // as the stored text did.
    QVERIFY(s.prepare(QStringLiteral("select V, N, LEN(V), LEN(N) from dbo.TDS_TEKSTY where V = :v and N = :n")));
    s.bindValue(QStringLiteral(":v"), text);
    s.bindValue(QStringLiteral(":n"), text.toUpper());
    QVERIFY2(s.exec(), qPrintable(s.lastError().text()));
    QVERIFY(s.next());
    QCOMPARE(s.value(0).toString(), text);
    QCOMPARE(s.value(1).toString(), text.toUpper());
    // LEN counts characters: "Zażółć gęślą jaźń" has 17 in both columns, so no letter was stored
    // as several single-byte characters.
    QCOMPARE(s.value(2).toInt(), text.size());
    QCOMPARE(s.value(3).toInt(), text.size());
    QVERIFY(!s.next());

    // A change through a default (scrollable) query runs without a cursor.
    // (Its count is not kept there: the driver describes the statement again
    // after running it, as it does against SQL Server.)
    QSqlQuery u(db);
    // u keeps the default scrollable mode.
    QVERIFY(u.prepare(QStringLiteral("update dbo.TDS_TEKSTY set N = :n where ID = :id")));
    u.bindValue(QStringLiteral(":n"), QStringLiteral("Źrebię"));
    u.bindValue(QStringLiteral(":id"), 1);
    QVERIFY2(u.exec(), qPrintable(u.lastError().text()));
    // s runs again with its earlier bindings, whose :n is the old upper-case text.
    QVERIFY(s.exec());
    QVERIFY(!s.next()); // Polish_CI_AS compares without case, but "Źrebię" is another text
    // Only :n is bound again; :v keeps its value.
    s.bindValue(QStringLiteral(":n"), QStringLiteral("ŹREBIĘ"));
    QVERIFY(s.exec());
    QVERIFY(s.next());
    // The row is found case-insensitively, but the stored text keeps its own letter case.
    QCOMPARE(s.value(1).toString(), QStringLiteral("Źrebię"));

    // Literals in the batch text travel as UTF-16 and land in both types.
    QVERIFY2(q.exec(QStringLiteral("insert into dbo.TDS_TEKSTY (ID, V, N) values (2, 'Łódź', N'Źdźbło')")),
             qPrintable(q.lastError().text()));
    QVERIFY(q.exec(QStringLiteral("select V, N from dbo.TDS_TEKSTY where ID = 2")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Łódź"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("Źdźbło"));
    QVERIFY(q.exec(QStringLiteral("drop table dbo.TDS_TEKSTY")));
}

void TestTdsSandbox::typedParameters()
{
    QSqlDatabase db = open(QStringLiteral("types"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // One column for each type the parameters below must reach.
    QVERIFY2(q.exec(QStringLiteral("create table dbo.TDS_TYPY (I int null, B bigint null, F float null, T nvarchar(40) null, "
                                   "D datetime null, X varbinary(20) null, M money null, N numeric(12,3) null, "
                                   "S smallint null, TI tinyint null, BT bit null, R real null, C char(6) null, "
                                   "TX text null, NTX ntext null)")),
             qPrintable(q.lastError().text()));
    const QDateTime when(QDate(2026, 12, 12), QTime(21, 45, 30, 120));
    // 5002 characters, longer than the 4000 that nvarchar allows without max, for the text and
    // ntext columns.
    const QString longText = QString(5000, QLatin1Char('a')) + QStringLiteral("ąę");
    QVERIFY(q.prepare(QStringLiteral("insert into dbo.TDS_TYPY (I, B, F, T, D, X, M, N, S, TI, BT, R, C, TX, NTX) "
                                     "values (:i, :b, :f, :t, :d, :x, :m, :n, :s, :ti, :bt, :r, :c, :tx, :ntx)")));
    // names and values are parallel lists; the loops take their count from names.
    const QStringList names{":i", ":b", ":f", ":t", ":d", ":x", ":m", ":n", ":s", ":ti", ":bt", ":r", ":c", ":tx", ":ntx"};
    const QVariantList values{-42,
                              qlonglong(5000000000LL),
                              2.5,
                              QStringLiteral("Łąka"),
                              when,
                              QByteArray("\x00\x7F\x80\xFF", 4),
                              -12.34,
                              -1234.5,
                              -300,
                              255,
                              true,
                              0.5,
                              QStringLiteral("ab"),
                              longText,
                              longText};
    for (int i = 0; i < names.size(); ++i)
        q.bindValue(names[i], values[i]);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // The second insert binds nulls of each value's own type, so the driver still sends typed
    // parameters and the row holds only nulls.
    for (int i = 0; i < names.size(); ++i)
        q.bindValue(names[i], QVariant(values[i].metaType()));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

    // SQL Server sorts NULLs last in a descending order, so the row with -42 comes first and the
    // all-null row second.
    QVERIFY(q.exec(QStringLiteral("select I, B, F, T, D, X, M, N, S, TI, BT, R, C, TX, NTX from dbo.TDS_TYPY order by I desc")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), -42);
    QCOMPARE(q.value(1).toLongLong(), 5000000000LL);
    QCOMPARE(q.value(2).toDouble(), 2.5);
    QCOMPARE(q.value(3).toString(), QStringLiteral("Łąka"));
    QCOMPARE(q.value(4).toDateTime(), when);
    QCOMPARE(q.value(5).toByteArray(), QByteArray("\x00\x7F\x80\xFF", 4));
    // money and numeric come back comparable as doubles: -12.34 and -1234.5.
    QCOMPARE(q.value(6).toDouble(), -12.34);
    QCOMPARE(q.value(7).toDouble(), -1234.5);
    QCOMPARE(q.value(8).toInt(), -300);
    QCOMPARE(q.value(9).toInt(), 255);
    QCOMPARE(q.value(10).toBool(), true);
    QCOMPARE(q.value(11).toDouble(), 0.5);
    // char(6) pads "ab" with four spaces.
    QCOMPARE(q.value(12).toString(), QStringLiteral("ab    "));
    QCOMPARE(q.value(13).toString(), longText);
    QCOMPARE(q.value(14).toString(), longText);
    QVERIFY(q.next());
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(q.value(i).isNull(), qPrintable(names[i]));
    QVERIFY(!q.next());
    QVERIFY(q.exec(QStringLiteral("drop table dbo.TDS_TYPY")));
}

void TestTdsSandbox::dmlThenSelect()
{
    QSqlDatabase db = open(QStringLiteral("dml"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY(q.exec(QStringLiteral("create table dbo.TDS_LICZBY (N int not null)")));
    // Three statements in one batch: the insert changes 3 rows, the update 2 (2 and 3 become 20
    // and 30), then the select returns 1, 20, 30.
    QVERIFY2(q.exec(QStringLiteral("insert into dbo.TDS_LICZBY (N) values (1), (2), (3)\n"
                                   "update dbo.TDS_LICZBY set N = N * 10 where N > 1\n"
                                   "select N from dbo.TDS_LICZBY order by N")),
             qPrintable(q.lastError().text()));
    QList<int> counts;
    // Each result before the select is a changed-rows count.
    while (!q.isSelect()) {
        counts << q.numRowsAffected();
        QVERIFY(q.nextResult());
    }
    QCOMPARE(counts, (QList<int>{3, 2}));
    QList<int> values;
    while (q.next())
        values << q.value(0).toInt();
    QCOMPARE(values, (QList<int>{1, 20, 30}));
    // The select was the last result.
    QVERIFY(!q.nextResult());
    QVERIFY(q.exec(QStringLiteral("drop table dbo.TDS_LICZBY")));
}

void TestTdsSandbox::severalResultSets()
{
    QSqlDatabase db = open(QStringLiteral("multi"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The third select has no rows but still yields a result set with its column.
    QVERIFY2(
        q.exec(QStringLiteral(
            "select 1 as A\nselect cast(N'żółw' as nvarchar(20)) as B, 2 as C\nselect ID_MAGAZYNU from dbo.MAGAZYN where 1 = 0")),
        qPrintable(q.lastError().text()));
    // Each result read to its end before the next, as the driver needs.
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(!q.next());
    QVERIFY(q.nextResult());
    QVERIFY(q.next());
    QCOMPARE(q.record().fieldName(0), QStringLiteral("B"));
    QCOMPARE(q.value(0).toString(), QStringLiteral("żółw"));
    QCOMPARE(q.value(1).toInt(), 2);
    QVERIFY(!q.next());
    QVERIFY(q.nextResult());
    // An empty result still counts as a select.
    QVERIFY(q.isSelect());
    QVERIFY(!q.next());
    QVERIFY(!q.nextResult());
}

void TestTdsSandbox::serverErrorReachesClient_data()
{
    QTest::addColumn<bool>("forwardOnly");
    QTest::newRow("scrollable") << false;
    QTest::newRow("forward only") << true;
}

void TestTdsSandbox::serverErrorReachesClient()
{
    QFETCH(bool, forwardOnly);
    QSqlDatabase db = open(QStringLiteral("err"));
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    QVERIFY(!q.exec(QStringLiteral("select * from dbo.NIE_MA_TAKIEJ_TABELI")));
    // 208 is SQL Server's error number for an invalid object name.
    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("208"));
    QVERIFY2(q.lastError().databaseText().contains(QStringLiteral("Invalid object name 'dbo.NIE_MA_TAKIEJ_TABELI'.")),
             qPrintable(q.lastError().databaseText()));
    // The connection goes on.
    QVERIFY(q.exec(QStringLiteral("select 1")));
    QVERIFY(q.next());
}

void TestTdsSandbox::procedureOutputParameters()
{
    QSqlDatabase db = open(QStringLiteral("proc"));
    QSqlQuery t(db);
    t.setForwardOnly(true);
    // Takes a firm, warehouse and document type that exist in the demo data, as arguments for the
    // procedure.
    QVERIFY2(t.exec(QStringLiteral("select top 1 m.ID_FIRMY, m.ID_MAGAZYNU, t.ID_TYPU from dbo.MAGAZYN m "
                                   "join dbo.TYP_DOKUMENTU_MAGAZYNOWEGO t on t.ID_FIRMY = m.ID_FIRMY where t.SYGNATURA = 'ZO'")),
             qPrintable(t.lastError().text()));
    QVERIFY(t.next());
    const int firm = t.value(0).toInt(), warehouse = t.value(1).toInt(), type = t.value(2).toInt();
    t.finish(); // one statement at a time on a connection without MARS

    // An RPC call by name, as the driver makes it for ODBC's call syntax.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY(q.prepare(QStringLiteral("{call dbo.JL_PobierzFormatNumeracji_Server(:f, :r, :t, :m, :format, :okres, :p1, :p2)}")));
    q.bindValue(QStringLiteral(":f"), firm);
    q.bindValue(QStringLiteral(":r"), 2);
    q.bindValue(QStringLiteral(":t"), type);
    q.bindValue(QStringLiteral(":m"), warehouse);
    // The numbering format comes back as text; the batch version below declares its variable as
    // varchar(50).
    q.bindValue(QStringLiteral(":format"), QString(50, QLatin1Char(' ')), QSql::Out);
    q.bindValue(QStringLiteral(":okres"), 0, QSql::Out);
    q.bindValue(QStringLiteral(":p1"), 0, QSql::Out);
    q.bindValue(QStringLiteral(":p2"), 0, QSql::Out);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    // ODBC delivers output parameters only after every result of the call has been read, so the
    // loop drains them first.
    while (q.nextResult()) {
    }
    QVERIFY2(!q.boundValue(QStringLiteral(":format")).toString().trimmed().isEmpty(), "no numbering format came back");

    // The same procedure inside a batch, its OUTPUT into variables.
    QSqlQuery b(db);
    b.setForwardOnly(true);
    QVERIFY(b.prepare(QStringLiteral(
        "declare @format_num varchar(50), @okres tinyint, @par1 tinyint, @par2 tinyint\n"
        "exec dbo.JL_PobierzFormatNumeracji_Server :f, 2, :t, :m, @format_num OUTPUT, @okres OUTPUT, @par1 OUTPUT, @par2 OUTPUT\n"
        "select @format_num")));
    b.bindValue(QStringLiteral(":f"), firm);
    b.bindValue(QStringLiteral(":t"), type);
    b.bindValue(QStringLiteral(":m"), warehouse);
    QVERIFY2(b.exec(), qPrintable(b.lastError().text()));
    // Skips the results that precede the final select.
    while (!b.isSelect() && b.nextResult()) {
    }
    QVERIFY(b.next());
    // The driver leaves the output buffer's terminator and padding in place.
    QCOMPARE(b.value(0).toString(), q.boundValue(QStringLiteral(":format")).toString().section(QChar(0), 0, 0));
}

void TestTdsSandbox::readerWaitsForWriterTransaction()
{
    QSqlDatabase writer = open(QStringLiteral("writer"));
    QSqlQuery w(writer);
    w.setForwardOnly(true);
    QVERIFY(w.exec(QStringLiteral("create table dbo.TDS_BLOKADA (N int not null)")));
    QVERIFY(w.exec(QStringLiteral("insert into dbo.TDS_BLOKADA (N) values (1)")));
    // Row 1 was inserted before the transaction, so only the update is held uncommitted.
    QVERIFY2(writer.transaction(), qPrintable(writer.lastError().text()));
    // The uncommitted update makes other sessions' reads of the row wait.
    QVERIFY2(w.exec(QStringLiteral("update dbo.TDS_BLOKADA set N = 2")), qPrintable(w.lastError().text()));

    const QString conn = m_sandbox->connectionString();
    // The reader blocks inside its query, so it runs on a thread with a connection of its own.
    QFuture<int> reader = QtConcurrent::run([conn]() {
        int result = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("reader"));
            db.setDatabaseName(conn);
            if (db.open()) {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                if (q.exec(QStringLiteral("select N from dbo.TDS_BLOKADA")) && q.next())
                    result = q.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        return result;
    });
    // Polls until the server reports the reader as waiting, before committing.
    QTRY_COMPARE(m_sandbox->waitingRequests(), 1);
    QVERIFY2(writer.commit(), qPrintable(writer.lastError().text()));
    reader.waitForFinished();
    // The reader sees the committed value 2, not the 1 from before the update.
    QCOMPARE(reader.result(), 2);
    QVERIFY(w.exec(QStringLiteral("drop table dbo.TDS_BLOKADA")));
}

void TestTdsSandbox::tsqlSeesTheSameData()
{
    const QString tsql = QStandardPaths::findExecutable(QStringLiteral("tsql"));
    if (tsql.isEmpty())
        QSKIP("tsql (freetds-bin) is not installed");
    QStringList names;
    {
        QSqlDatabase db = open(QStringLiteral("names"));
        QSqlQuery q(db);
        // The first three article names as read through QODBC, the reference for tsql's output.
        QVERIFY(q.exec(QStringLiteral("select NAZWA from dbo.ARTYKUL where ID_ARTYKULU <= 3 order by ID_ARTYKULU")));
        while (q.next())
            names << q.value(0).toString();
    }
    QCOMPARE(names.size(), 3);

    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("freetds.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n");
    conf.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FREETDSCONF"), conf.fileName());
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    // The sandbox's own login, with no database named, so tsql lands in the default database.
    p.start(tsql, {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_sandbox->port()),
                   QStringLiteral("-U"), m_sandbox->login(), QStringLiteral("-P"), m_sandbox->password(), QStringLiteral("-o"),
                   QStringLiteral("q")});
    p.write("select NAZWA from dbo.ARTYKUL where ID_ARTYKULU <= 3 order by ID_ARTYKULU\ngo\nexit\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : lines)
        l = l.trimmed();
    // The three lines after the NAZWA header must be the same names in the same order.
    QCOMPARE(lines.mid(lines.indexOf(QStringLiteral("NAZWA")) + 1, 3), names);
}

void TestTdsSandbox::useChangesDatabase()
{
    QSqlDatabase db = open(QStringLiteral("use"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QVERIFY(q.exec(QStringLiteral("select DB_NAME()")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("WFMAG_DEMO"));
    // use switches the session's current database.
    QVERIFY2(q.exec(QStringLiteral("use master")), qPrintable(q.lastError().text()));
    QVERIFY(q.exec(QStringLiteral("select DB_NAME()")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("master"));
    // The unqualified table now resolves in master, where the registry row names the demo
    // database.
    QVERIFY(q.exec(QStringLiteral("select DBNAZWA from dbo.WAPRODBREG where PRGKOD = 3")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("WFMAG_DEMO"));
}

QTEST_MAIN(TestTdsSandbox)
#include "tst_tdssandbox.moc"

// What SQL Server does to a batch, as the driver sees it: a key violation ends
// its statement and the batch goes on; a syntax error runs nothing; a
// transaction over several batches rolls back as a whole.
void TestTdsSandbox::batchRulesThroughTheDriver()
{
    QSqlDatabase db = open(QStringLiteral("rules"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Returns -1 when the count fails, so a failure cannot pass for a count.
    auto count = [&db] {
        QSqlQuery c(db);
        c.setForwardOnly(true);
        return c.exec(QStringLiteral("select count(*) from dbo.TDS_KLUCZE")) && c.next() ? c.value(0).toInt() : -1;
    };
    // A query of its own for every batch: freeing it also drops whatever the
    // driver still holds of a batch that failed half-way.
    auto runAll = [&db](const QString &sql) {
        QSqlQuery b(db);
        b.setForwardOnly(true);
        QString errors;
        if (!b.exec(sql))
            errors += b.lastError().text();
        while (b.nextResult()) {
        }
        if (b.lastError().isValid())
            errors += b.lastError().text();
        return errors;
    };
    // The primary key makes a repeated ID a key violation.
    QVERIFY(q.exec(QStringLiteral(
        "create table dbo.TDS_KLUCZE (ID int not null, V varchar(10) null, constraint PK_TDS_KLUCZE primary key clustered (ID))")));

    // The second insert repeats ID 1; the third still runs, so IDs 1 and 2 remain.
    const QString violation = runAll(QStringLiteral("insert into dbo.TDS_KLUCZE values (1, 'a')\n"
                                                    "insert into dbo.TDS_KLUCZE values (1, 'b')\n"
                                                    "insert into dbo.TDS_KLUCZE values (2, 'c')"));
    QVERIFY2(violation.contains(QLatin1String("Violation of PRIMARY KEY constraint 'PK_TDS_KLUCZE'")), qPrintable(violation));
    QCOMPARE(count(), 2);

    // The misspelled statement makes the whole batch fail to compile, so the insert of ID 3 never
    // runs and the count stays 2.
    const QString syntax = runAll(QStringLiteral("insert into dbo.TDS_KLUCZE values (3, 'd')\nselec * from dbo.TDS_KLUCZE"));
    QVERIFY2(syntax.contains(QLatin1String("Incorrect syntax near")), qPrintable(syntax));
    QCOMPARE(count(), 2);

    // The transaction spans several separate batches on the same session.
    QCOMPARE(runAll(QStringLiteral("begin tran")), QString());
    QCOMPARE(runAll(QStringLiteral("insert into dbo.TDS_KLUCZE values (10, 'x')")), QString());
    QCOMPARE(runAll(QStringLiteral("update dbo.TDS_KLUCZE set V = 'zmienione'")), QString());
    // Inside the transaction the session sees its own insert: 3 rows.
    QCOMPARE(count(), 3);
    QCOMPARE(runAll(QStringLiteral("rollback tran")), QString());
    // The rollback undoes both the insert and the update.
    QCOMPARE(count(), 2);
    QSqlQuery v(db);
    v.setForwardOnly(true);
    QVERIFY(v.exec(QStringLiteral("select V from dbo.TDS_KLUCZE where ID = 1")) && v.next());
    // Row 1 keeps its original value 'a'.
    QCOMPARE(v.value(0).toString(), QStringLiteral("a"));
    // The statement is released before the drop runs on the same connection.
    v.finish();
    QVERIFY(q.exec(QStringLiteral("drop table dbo.TDS_KLUCZE")));
}
