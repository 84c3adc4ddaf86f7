#include "SandboxInstance.h"
#include "StubEngine.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace wfmag;

class TestTdsProtocol : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void selectOne();

private:
    QSqlDatabase open(const QString &name);
    std::unique_ptr<SandboxInstance> m_sandbox;
};

void TestTdsProtocol::initTestCase()
{
    m_sandbox = std::make_unique<SandboxInstance>(
        [](QString *) -> std::unique_ptr<Engine> { return std::make_unique<test::StubEngine>(); },
        QStringLiteral("WFMAG_DEMO"));
    QString error;
    QVERIFY2(m_sandbox->start(&error), qPrintable(error));
}

void TestTdsProtocol::cleanupTestCase()
{
    for (const QString &n : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(n);
    m_sandbox.reset();
}

QSqlDatabase TestTdsProtocol::open(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(m_sandbox->connectionString());
    if (!db.open())
        qWarning() << db.lastError().text();
    return db;
}

void TestTdsProtocol::selectOne()
{
    {
        QSqlDatabase db = open(QStringLiteral("one"));
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("select 1")), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QSqlQuery p(db);
        QVERIFY2(p.prepare(QStringLiteral("SELECT :a, :b")), qPrintable(p.lastError().text()));
        p.bindValue(QStringLiteral(":a"), 42);
        p.bindValue(QStringLiteral(":b"), QStringLiteral("Zażółć"));
        QVERIFY2(p.exec(), qPrintable(p.lastError().text()));
        QVERIFY(p.next());
        QCOMPARE(p.value(0).toInt(), 42);
        QCOMPARE(p.value(1).toString(), QStringLiteral("Zażółć"));
        p.bindValue(QStringLiteral(":a"), 43);
        QVERIFY2(p.exec(), qPrintable(p.lastError().text()));
        QVERIFY(p.next());
        QCOMPARE(p.value(0).toInt(), 43);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("one"));
}

QTEST_MAIN(TestTdsProtocol)
#include "tst_tdsprotocol.moc"
