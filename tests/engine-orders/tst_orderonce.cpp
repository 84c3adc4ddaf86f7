// Every shop order reaches WF-MAG exactly once: several workstations copying
// at once, copies killed at every step, a shop connection lost mid-copy, a
// link row the shop database refuses. Against the WF-MAG sandbox (TDS/ODBC),
// the shop sandbox's web API and the test MariaDB server; workstations are
// data modules of their own, in this process or in child processes.
#include "core/engine/TOrderLock.h"
#include "core/erp/SqlRun.h"
#include "tests/engine/OrderStage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

using Step = TIntegratorClass::OrderStep;
Q_DECLARE_METATYPE(TIntegratorClass::OrderStep)

namespace {

const QString kLocked = QStringLiteral("Zamówienie jest przepisywane przez inny proces.");
const QString kLockLost = QStringLiteral("blokada zamówienia wygasła");

using Operator = RecordingOperator;

} // namespace

// The stage is the test's fixture: its helpers read as the test's own.
class TestOrderOnce : public QObject, OrderStage
{
    Q_OBJECT

    qint64 m_hammer = 0, m_screwdriver = 0, m_unlinked = 0;
    int m_seq = 0;

    // Another workstation; nullptr (with a warning) when it cannot connect.
    std::unique_ptr<TDM> newEngine()
    {
        QString error;
        std::unique_ptr<TDM> d = workstation(&error);
        if (!d)
            qWarning() << error;
        return d;
    }

    qint64 connectionId(TDM *station)
    {
        QSqlQuery q(station->myConn());
        return q.exec(QStringLiteral("select connection_id()")) && q.next() ? q.value(0).toLongLong() : 0;
    }
    bool connectionGone(qint64 id)
    {
        return shopValue(QStringLiteral("select count(*) from information_schema.processlist where id = ?"), {id}).toInt() == 0;
    }

    // A pending order with two linked lines and a delivery cost; with
    // unlinked, a third line whose product has no WF-MAG article yet.
    qint64 placeOrder(bool unlinked = false)
    {
        const QString number = QStringLiteral("RAZ/%1").arg(++m_seq);
        const qint64 delivery = shopInsert(QStringLiteral("insert into st_order_delivery (name, cost) values ('Kurier', 12.30)"));
        const qint64 deliveryData = shopInsert(QStringLiteral(
            "insert into st_order_user_data_delivery (country, name, surname, street, house, flat, code, town, phone, company, "
            "vat_number) values ('Polska', 'Jan', 'Kowalski', 'Długa', '5', '12', '00-950', 'Warszawa', '600100200', '', '')"));
        const qint64 billingData = shopInsert(QStringLiteral(
            "insert into st_order_user_data_billing (country, name, surname, street, house, flat, code, town, phone, company, "
            "vat_number) values ('Polska', 'Jan', 'Kowalski', 'Długa', '5', '12', '00-950', 'Warszawa', '600100200', '', '')"));
        const qint64 order =
            shopInsert(QStringLiteral("insert into st_order (number, order_delivery_id, order_user_data_delivery_id, "
                                      "order_user_data_billing_id, order_currency_id, order_status_id, created_at) "
                                      "values (?, ?, ?, ?, 1, ?, now())"),
                       {number, delivery, deliveryData, billingData, int(Pending)});
        const auto line = [&](qint64 product, const char *price, const char *quantity) {
            shopInsert(QStringLiteral("insert into st_order_product (order_id, product_id, code, name, price, vat, quantity) "
                                      "values (?, ?, 'X', 'Pozycja', ?, 23, ?)"),
                       {order, product, QString::fromLatin1(price), QString::fromLatin1(quantity)});
        };
        line(m_hammer, "100.00", "2");
        line(m_screwdriver, "10.57", "1");
        if (unlinked)
            line(m_unlinked, "40.00", "1");
        return order;
    }
    QList<qint64> placeOrders(int n)
    {
        QList<qint64> orders;
        for (int i = 0; i < n; ++i)
            orders << placeOrder();
        return orders;
    }

    // Exactly once, seen from the shop and from WF-MAG: every order has one
    // link row and no lock row, is no longer pending, and its link names a
    // WF-MAG order of its own with a position per line and the delivery;
    // wfmagIds has exactly these orders from firstNewId on. Empty when it holds.
    QString exactlyOnce(const QList<qint64> &orders, int firstNewId, const QList<int> &wfmagIds)
    {
        QStringList problems;
        QSet<int> linked;
        for (const qint64 order : orders) {
            QSqlQuery q(shopCheck);
            q.prepare(QStringLiteral("select wfmag_id_zamowienia from ol_wfmag_order_ext where order_id = ?"));
            q.addBindValue(order);
            q.exec();
            QList<int> rows;
            while (q.next())
                rows << q.value(0).toInt();
            if (rows.size() != 1 || rows[0] <= 0) {
                problems << QStringLiteral("order %1: link rows %2").arg(order).arg(rows.size());
                continue;
            }
            if (linked.contains(rows[0]))
                problems << QStringLiteral("order %1: WF-MAG order %2 linked twice").arg(order).arg(rows[0]);
            linked << rows[0];
            const int status = shopValue(QStringLiteral("select order_status_id from st_order where id = ?"), {order}).toInt();
            if (status != InProgress)
                problems << QStringLiteral("order %1: status %2").arg(order).arg(status);
            const int lines =
                shopValue(QStringLiteral("select count(*) from st_order_product where order_id = ?"), {order}).toInt();
            QSqlQuery p(wfmagCheck);
            p.setForwardOnly(true);
            SqlRun::Open(p, QStringLiteral("select count(*) from dbo.POZYCJA_ZAMOWIENIA where ID_ZAMOWIENIA = :id"),
                         {{QStringLiteral(":id"), rows[0]}});
            const int positions = p.next() ? p.value(0).toInt() : -1;
            if (positions != lines + 1)
                problems << QStringLiteral("WF-MAG order %1: %2 positions for %3 lines").arg(rows[0]).arg(positions).arg(lines);
        }
        QSet<int> created;
        for (const int id : wfmagIds)
            if (id >= firstNewId)
                created << id;
        if (created != linked || wfmagIds.size() != QSet<int>(wfmagIds.begin(), wfmagIds.end()).size())
            problems << QStringLiteral("WF-MAG has %1 new orders, the shop links %2").arg(created.size()).arg(linked.size());
        return problems.join(QStringLiteral("; "));
    }
    QList<int> wfmagOrderIds()
    {
        QList<int> ids;
        QSqlQuery q(wfmagCheck);
        q.setForwardOnly(true);
        SqlRun::Open(q, QStringLiteral("select ID_ZAMOWIENIA from dbo.ZAMOWIENIE"), {});
        while (q.next())
            ids << q.value(0).toInt();
        return ids;
    }
    // WF-MAG's order ids read by FreeTDS's own client, outside the program
    // and its driver stack.
    QList<int> wfmagOrderIdsByTsql(bool *ran)
    {
        *ran = false;
        const QString tsql = QStandardPaths::findExecutable(QStringLiteral("tsql"));
        if (tsql.isEmpty())
            return {};
        QTemporaryDir dir;
        QFile conf(dir.filePath(QStringLiteral("freetds.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return {};
        conf.write("[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n");
        conf.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FREETDSCONF"), conf.fileName());
        env.insert(QStringLiteral("HOME"), dir.path());
        p.setProcessEnvironment(env);
        p.start(tsql, {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(wfmag.port()),
                       QStringLiteral("-U"), wfmag.login(), QStringLiteral("-P"), wfmag.password(), QStringLiteral("-D"),
                       wfmag.database(), QStringLiteral("-o"), QStringLiteral("q")});
        p.write("select 'ID:' + cast(ID_ZAMOWIENIA as varchar(20)) from dbo.ZAMOWIENIE\ngo\nexit\n");
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        QList<int> ids;
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QString l = line.trimmed();
            if (l.startsWith(QLatin1String("ID:")))
                ids << l.mid(3).toInt();
        }
        *ran = p.exitStatus() == QProcess::NormalExit;
        return ids;
    }

    // A workstation in a process of its own (see order_copy_child.cpp).
    std::unique_ptr<QProcess> startChild(const QStringList &mode)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OLNK5_TEST_MYSQL_PASSWORD"), server.password);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("home")));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(qEnvironmentVariable("OLNK5_BIN_DIR") + QStringLiteral("/order_copy_child"),
                 QStringList{QStringLiteral("--wfmag-port"), QString::number(wfmag.port()), QStringLiteral("--wfmag-db"),
                             wfmag.database(), QStringLiteral("--mysql-host"), server.host, QStringLiteral("--mysql-port"),
                             QString::number(server.port), QStringLiteral("--mysql-user"), server.user,
                             QStringLiteral("--mysql-db"), shopDb, QStringLiteral("--backend"), shop->backendUrl(),
                             QStringLiteral("--folder"), folder.path()}
                     + mode);
        return p;
    }
    // Waits for a child while the sandboxes (threads of this process) serve
    // it; its output, and the shop connection it had.
    QString finishChild(QProcess &p, qint64 *connection = nullptr)
    {
        QElapsedTimer waited;
        waited.start();
        while (p.state() != QProcess::NotRunning && waited.elapsed() < 240000)
            QTest::qWait(20);
        const QString out = QString::fromUtf8(p.readAll());
        if (connection) {
            const int at = out.indexOf(QLatin1String("connection "));
            *connection = at < 0 ? 0 : out.mid(at + 11).section(QLatin1Char('\n'), 0, 0).toLongLong();
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QString error;
        QVERIFY2(OrderStage::start(&error), qPrintable(error));
        m_hammer = shopInsert(QStringLiteral("insert into st_product (code, opt_name, price) values ('P-1', 'Młotek', 100)"));
        m_screwdriver =
            shopInsert(QStringLiteral("insert into st_product (code, opt_name, price) values ('P-2', 'Wkrętak', 10)"));
        m_unlinked = shopInsert(QStringLiteral("insert into st_product (code, opt_name, price) values ('P-3', 'Poziomica', 40)"));
        QVERIFY(dm->Integrator()->LinkProduct(QStringLiteral("ART-0001"), m_hammer, &error));
        QVERIFY(dm->Integrator()->LinkProduct(QStringLiteral("ART-0002"), m_screwdriver, &error));
    }

    void init()
    {
        // No pending order of an earlier test is left over.
        QSqlQuery(shopCheck).exec(QStringLiteral("update st_order set order_status_id = %1 where order_status_id = %2")
                                      .arg(int(Cancelled))
                                      .arg(int(Pending)));
        QSqlQuery(shopCheck).exec(QStringLiteral("delete from ol_wfmag_product_ext where product_id = %1").arg(m_unlinked));
        QSqlQuery(shopCheck).exec(QStringLiteral("drop trigger if exists ol_refuse_link"));
        dm->Integrator()->OrderStepReached = nullptr;
        dm->Integrator()->SetInteraction(nullptr);
        shop->clearFaults();
    }

    // The lock of an order is one per shop database and order: the same order
    // id in another shop database on the same server is another lock, and the
    // longest database name with the largest order id still makes a name the
    // server accepts.
    void lockNamesPerDatabaseAndOrder()
    {
        std::unique_ptr<TDM> other = newEngine();
        QVERIFY(other);
        TOrderLock mine(dm.get(), 42);
        QVERIFY(mine.TryAcquire());
        QVERIFY(mine.Owns());
        TOrderLock theirs(other.get(), 42);
        QVERIFY(!theirs.TryAcquire());
        TOrderLock next(other.get(), 43);
        QVERIFY(next.TryAcquire());

        const QString longName = QStringLiteral("sklep_") + QString(58, QLatin1Char('x'));
        QCOMPARE(longName.size(), 64);
        QVERIFY2(QSqlQuery(shopCheck).exec(QStringLiteral("create database if not exists `%1`").arg(longName)),
                 "the test user may create databases");
        {
            TDM elsewhere(folder.path(), QStringLiteral("OLNK5_client"));
            QString error;
            QVERIFY2(elsewhere.ConnectShopDatabase(server.host, server.port, QStringLiteral("utf8"), server.password, server.user,
                                                   longName, &error),
                     qPrintable(error));
            TOrderLock same(&elsewhere, 42);
            QVERIFY2(same.TryAcquire(&error), qPrintable(error));
            TOrderLock largest(&elsewhere, std::numeric_limits<qint64>::max());
            QVERIFY2(largest.TryAcquire(&error), qPrintable(error));
            QVERIFY(largest.Owns());
        }
        QSqlQuery(shopCheck).exec(QStringLiteral("drop database `%1`").arg(longName));

        mine.Release();
        QVERIFY(!mine.Owns());
        QVERIFY(theirs.TryAcquire());
    }

    // A copy killed at each step, then the next passes: the order is copied
    // exactly once, no lock is left, and the repair is in the operation log.
    void copyKilledAtEveryStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("committed"); // the killed copy had committed in WF-MAG
        QTest::addColumn<QString>("logged");
        QTest::newRow("after the lock") << QStringLiteral("Locked") << false << QStringLiteral("zostało przerwane");
        QTest::newRow("after the header") << QStringLiteral("OrderAdded") << false << QStringLiteral("zostało przerwane");
        QTest::newRow("after the positions") << QStringLiteral("PositionsAdded") << false << QStringLiteral("zostało przerwane");
        QTest::newRow("after the confirmation") << QStringLiteral("Confirmed") << false << QStringLiteral("zostało przerwane");
        QTest::newRow("after the link row") << QStringLiteral("Linked") << false
                                            << QStringLiteral("i powiązanie z niezapisanym zamówieniem WF-MAG");
        QTest::newRow("after the WF-MAG commit")
            << QStringLiteral("Committed") << true << QStringLiteral("ale przepisywanie nie zostało dokończone");
        QTest::newRow("after the unlock") << QStringLiteral("Unlocked") << true << QString();
    }
    void copyKilledAtEveryStep()
    {
        QFETCH(QString, step);
        QFETCH(bool, committed);
        QFETCH(QString, logged);
        const qint64 order = placeOrder();
        const int firstNewId = wfMaxOrderId() + 1;
        const int ordersBefore = wfOrderCount();
        const int logBefore = logText().size();

        std::unique_ptr<QProcess> child =
            startChild({QStringLiteral("--order"), QString::number(order), QStringLiteral("--kill-at"), step});
        qint64 connection = 0;
        const QString out = finishChild(*child, &connection);
        QVERIFY2(child->exitStatus() == QProcess::CrashExit, qPrintable(out));
        QVERIFY2(connection > 0, qPrintable(out));
        // The server has seen the connection end (and with it the lock).
        QTRY_VERIFY_WITH_TIMEOUT(connectionGone(connection), 30000);
        QCOMPARE(wfOrderCount(), ordersBefore + (committed ? 1 : 0));

        BatchResult first = runBatch(dm.get());
        QVERIFY2(first.ok, qPrintable(first.error));
        QCOMPARE(first.copied, committed ? 0 : 1);
        const BatchResult second = runBatch(dm.get());
        QVERIFY2(second.ok && second.copied == 0 && second.failed == 0, qPrintable(second.error));

        QCOMPARE(wfOrderCount(), ordersBefore + 1);
        const QString problems = exactlyOnce({order}, firstNewId, wfmagOrderIds());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        const QString entries = logText().mid(logBefore);
        if (logged.isEmpty()) {
            QVERIFY2(!entries.contains(QStringLiteral("[Przepisywanie zamówień]")), qPrintable(entries));
        } else {
            QVERIFY2(entries.contains(QStringLiteral("[Przepisywanie zamówień]")), qPrintable(entries));
            QVERIFY2(entries.contains(QString::number(order)), qPrintable(entries));
            QVERIFY2(entries.contains(logged), qPrintable(entries));
        }
    }

    // The shop connection drops in the middle of a copy (the data module
    // reconnects by itself): the reopened connection no longer holds the lock,
    // so the copy rolls back unless it had committed; with takeOver another
    // workstation holds the lock by then and keeps it.
    void shopConnectionLostDuringCopy_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("takeOver");
        QTest::addColumn<bool>("copied");
        QTest::newRow("after the lock") << Step::Locked << false << false;
        QTest::newRow("after the confirmation") << Step::Confirmed << false << false;
        QTest::newRow("after the link row") << Step::Linked << false << false;
        QTest::newRow("after the link row, lock taken over") << Step::Linked << true << false;
        QTest::newRow("after the commit") << Step::Committed << false << true;
    }
    void shopConnectionLostDuringCopy()
    {
        QFETCH(Step, step);
        QFETCH(bool, takeOver);
        QFETCH(bool, copied);
        std::unique_ptr<TDM> other = newEngine();
        QVERIFY(other);
        const qint64 order = placeOrder();
        const int firstNewId = wfMaxOrderId() + 1;
        const int ordersBefore = wfOrderCount();
        TOrderLock otherLock(other.get(), order);

        bool killed = false;
        dm->Integrator()->OrderStepReached = [&](Step s, qint64) {
            if (s != step || killed)
                return;
            killed = true;
            const qint64 id = connectionId(dm.get());
            QVERIFY(QSqlQuery(shopCheck).exec(QStringLiteral("kill connection %1").arg(id)));
            QTRY_VERIFY(connectionGone(id));
            if (takeOver)
                QVERIFY(otherLock.TryAcquire());
        };
        QString error;
        const bool result = dm->Integrator()->CopyOrderToWFMag(dm->vtSoteOrderMissingArts(), true, error, order);
        dm->Integrator()->OrderStepReached = nullptr;
        QVERIFY(killed);
        QCOMPARE(result, copied);
        if (!copied)
            QVERIFY2(error.contains(kLockLost), qPrintable(error));
        QCOMPARE(wfOrderCount(), ordersBefore + (copied ? 1 : 0));
        QCOMPARE(
            shopValue(QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = ? and wfmag_id_zamowienia <> -1"),
                      {order})
                .toInt(),
            copied ? 1 : 0);

        if (takeOver) {
            // The lock row stays while the other workstation holds the lock.
            QCOMPARE(shopValue(QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = ?"), {order}).toInt(), 1);
            const BatchResult held = runBatch(dm.get());
            QCOMPARE(held.copied, 0);
            QCOMPARE(wfOrderCount(), ordersBefore);
            otherLock.Release();
        }
        const BatchResult next = runBatch(dm.get());
        QVERIFY2(next.ok, qPrintable(next.error));
        QCOMPARE(next.copied, copied ? 0 : 1);
        QCOMPARE(wfOrderCount(), ordersBefore + 1);
        const QString problems = exactlyOnce({order}, firstNewId, wfmagOrderIds());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Two workstations over the same 50 pending orders: the other one runs its
    // whole batch while this one has read its list but not yet locked the
    // first order, or after this one has copied half of them.
    void twoEnginesRace_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("after"); // orders of this batch passed that step before the other batch runs
        QTest::newRow("between reading the list and the first lock") << Step::ListRead << 0;
        QTest::newRow("while this one finishes its first half") << Step::Unlocked << 25;
    }
    void twoEnginesRace()
    {
        QFETCH(Step, step);
        QFETCH(int, after);
        std::unique_ptr<TDM> other = newEngine();
        QVERIFY(other);
        const QList<qint64> orders = placeOrders(50);
        const int firstNewId = wfMaxOrderId() + 1;
        const int ordersBefore = wfOrderCount();

        BatchResult otherBatch;
        int seen = 0;
        bool ran = false;
        dm->Integrator()->OrderStepReached = [&](Step s, qint64) {
            if (s == step && ++seen == std::max(after, 1) && !ran) {
                ran = true;
                otherBatch = runBatch(other.get());
            }
        };
        const BatchResult mine = runBatch(dm.get());
        QVERIFY(ran);
        QVERIFY2(mine.ok, qPrintable(mine.error));
        QVERIFY2(otherBatch.ok, qPrintable(otherBatch.error));
        QCOMPARE(mine.copied, after);
        QCOMPARE(otherBatch.copied, 50 - after);
        QCOMPARE(mine.failed + otherBatch.failed, 0);

        QCOMPARE(wfOrderCount(), ordersBefore + 50);
        const QString problems = exactlyOnce(orders, firstNewId, wfmagOrderIds());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Two programs started half a second apart over the same 50 orders, the
    // first one's first web API read answered 3 s late: each order reaches
    // WF-MAG once. WF-MAG is read back through tsql.
    void twoProgramsRace()
    {
        const QList<qint64> orders = placeOrders(50);
        const int firstNewId = wfMaxOrderId() + 1;
        shop->delayNext(QStringLiteral("GetOrder"), 3000);
        std::unique_ptr<QProcess> first = startChild({QStringLiteral("--batch")});
        QVERIFY(first->waitForReadyRead(60000)); // signed in, its connection printed
        QTest::qWait(500);
        std::unique_ptr<QProcess> second = startChild({QStringLiteral("--batch")});
        const QString out1 = finishChild(*first);
        const QString out2 = finishChild(*second);
        // An order the other program holds at that moment is reported as
        // locked; nothing else may fail.
        int copied = 0;
        for (const QString &out : {out1, out2}) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("batch (ok|failed) copied (\\d+) failed (\\d+) (.*)\\n"),
                                   QRegularExpression::DotMatchesEverythingOption)
                    .match(out);
            QVERIFY2(m.hasMatch(), qPrintable(out));
            copied += m.captured(2).toInt();
            const QStringList errors = m.captured(4).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            QCOMPARE(errors.size(), m.captured(3).toInt());
            // Each named by its order.
            static const QRegularExpression named(QStringLiteral("^Zamówienie RAZ/\\d+: (.*)$"));
            for (const QString &e : errors)
                QCOMPARE(named.match(e).captured(1), kLocked);
        }
        QCOMPARE(copied, 50);

        QString problems = exactlyOnce(orders, firstNewId, wfmagOrderIds());
        QVERIFY2(problems.isEmpty(), qPrintable(problems + QLatin1Char('\n') + out1 + out2));
        bool ran = false;
        const QList<int> ids = wfmagOrderIdsByTsql(&ran);
        if (!ran)
            QSKIP("tsql (freetds-bin) is not installed");
        QCOMPARE(ids.size(), wfOrderCount());
        problems = exactlyOnce(orders, firstNewId, ids);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // An operator copies by hand while another workstation's batch runs: the
    // order the operator finished before the batch locked it is passed over
    // silently; the one the batch holds is refused to the operator.
    void manualCopyRacesBatch()
    {
        std::unique_ptr<TDM> desk = newEngine();
        QVERIFY(desk);
        Operator op;
        desk->Integrator()->SetInteraction(&op);
        const QList<qint64> orders = placeOrders(3);
        const int firstNewId = wfMaxOrderId() + 1;
        const int ordersBefore = wfOrderCount();

        QString deskError;
        bool byHand = false, refused = true;
        dm->Integrator()->OrderStepReached = [&](Step s, qint64 order) {
            if (s == Step::BeforeLock && order == orders[0])
                byHand = desk->Integrator()->CopyOrderToWFMag(desk->vtSoteOrderMissingArts(), false, deskError, order);
            if (s == Step::Locked && order == orders[1])
                refused = !desk->Integrator()->CopyOrderToWFMag(desk->vtSoteOrderMissingArts(), false, deskError, order);
        };
        const BatchResult batch = runBatch(dm.get());
        QVERIFY2(byHand, qPrintable(deskError));
        QVERIFY(refused);
        QCOMPARE(op.texts(), QStringList{kLocked});
        QVERIFY2(batch.ok, qPrintable(batch.error));
        QCOMPARE(batch.copied, 2);
        QCOMPARE(batch.failed, 0);

        // Copied meanwhile: a second manual copy does nothing and says nothing.
        QVERIFY(!desk->Integrator()->CopyOrderToWFMag(desk->vtSoteOrderMissingArts(), false, deskError, orders[1]));
        QCOMPARE(op.messages.size(), 1);
        QCOMPARE(wfOrderCount(), ordersBefore + 3);
        const QString problems = exactlyOnce(orders, firstNewId, wfmagOrderIds());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The shop database refuses the link row: nothing stays in WF-MAG, the
    // copy fails with the database's text, and the order is copied once later.
    void refusedLinkWrite()
    {
        const qint64 order = placeOrder();
        const int firstNewId = wfMaxOrderId() + 1;
        const int ordersBefore = wfOrderCount();
        const QString refusal = QStringLiteral("Zapis powiązań zamówień jest wstrzymany.");
        QVERIFY(QSqlQuery(shopCheck).exec(
            QStringLiteral("create trigger ol_refuse_link before insert on ol_wfmag_order_ext for each row "
                           "begin if new.wfmag_id_zamowienia > 0 then signal sqlstate '45000' set message_text = '%1'; "
                           "end if; end")
                .arg(refusal)));

        const BatchResult batch = runBatch(dm.get());
        QVERIFY(!batch.ok);
        QCOMPARE(batch.copied, 0);
        QCOMPARE(batch.failed, 1);
        QVERIFY2(batch.error.contains(refusal), qPrintable(batch.error));

        Operator op;
        dm->Integrator()->SetInteraction(&op);
        QString error;
        QVERIFY(!dm->Integrator()->CopyOrderToWFMag(dm->vtSoteOrderMissingArts(), false, error, order));
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(op.texts(), QStringList{error});
        dm->Integrator()->SetInteraction(nullptr);

        QCOMPARE(wfOrderCount(), ordersBefore);
        QCOMPARE(shopValue(QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = ?"), {order}).toInt(), 0);
        QCOMPARE(shopValue(QStringLiteral("select order_status_id from st_order where id = ?"), {order}).toInt(), int(Pending));

        QVERIFY(QSqlQuery(shopCheck).exec(QStringLiteral("drop trigger ol_refuse_link")));
        const BatchResult later = runBatch(dm.get());
        QVERIFY2(later.ok && later.copied == 1, qPrintable(later.error));
        QVERIFY(runBatch(dm.get()).copied == 0);
        const QString problems = exactlyOnce({order}, firstNewId, wfmagOrderIds());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // An operator keeps "Nie połączone artykuły" open while this workstation's
    // batches run, longer than the shop server lets a connection idle: that
    // lock is never broken, while a lock row whose holder is gone is repaired
    // and its order copied.
    void liveHolderLeftAloneDeadHolderRepaired()
    {
        std::unique_ptr<TDM> desk = newEngine();
        QVERIFY(desk);
        const qint64 held = placeOrder(true);
        const qint64 stranded = placeOrder();
        QVERIFY(shopInsert(QStringLiteral("insert into ol_wfmag_order_ext (order_id, wfmag_id_zamowienia) values (?, -1)"),
                           {stranded})
                >= 0);
        const int firstNewId = wfMaxOrderId() + 1;
        const int ordersBefore = wfOrderCount();
        const int logBefore = logText().size();

        Operator op;
        BatchResult during[2];
        QString manualError;
        bool manual = true;
        op.onMissing = [&](TMissingArtsTable *) {
            QTest::qWait(4000);
            during[0] = runBatch(dm.get());
            during[1] = runBatch(dm.get());
            manual = dm->Integrator()->CopyOrderToWFMag(dm->vtSoteOrderMissingArts(), true, manualError, held);
            desk->Integrator()->LinkProduct(QStringLiteral("ART-0003"), m_unlinked);
            return true;
        };
        desk->Integrator()->SetInteraction(&op);
        QVERIFY(QSqlQuery(desk->myConn()).exec(QStringLiteral("set session wait_timeout = 2")));
        QString error;
        QVERIFY2(desk->Integrator()->CopyOrderToWFMag(desk->vtSoteOrderMissingArts(), false, error, held), qPrintable(error));
        QVERIFY(op.messages.isEmpty());

        QVERIFY2(during[0].ok, qPrintable(during[0].error));
        QCOMPARE(during[0].copied, 1); // the stranded one
        QCOMPARE(during[1].copied + during[1].failed, 0);
        QVERIFY(!manual);
        QCOMPARE(manualError, kLocked);
        const QString entries = logText().mid(logBefore);
        QVERIFY2(entries.contains(QStringLiteral("Przepisywanie zamówienia %1 zostało przerwane").arg(stranded)),
                 qPrintable(entries));
        QVERIFY2(!entries.contains(QStringLiteral("zamówienia %1 ").arg(held)), qPrintable(entries));

        QCOMPARE(wfOrderCount(), ordersBefore + 2);
        const QString problems = exactlyOnce({held, stranded}, firstNewId, wfmagOrderIds());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

QTEST_GUILESS_MAIN(TestOrderOnce)
#include "tst_orderonce.moc"
