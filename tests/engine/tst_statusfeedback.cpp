// The status feedback over sets of rows against the order-by-order form: on
// seeded random fixtures (every status code and realisation state, unset
// mappings, lock rows, WF-MAG orders gone or of another kind, orders linked
// twice, failing web API calls) both leave the same shop tables, send the same
// web API requests in the same order and report the same.

#include "core/engine/TIntegratorClass.h"
#include "core/engine/TStatusFeedback.h"
#include "tests/engine/EngineStage.h"
#include "tests/support/TcpProxy.h"

#include <QRandomGenerator>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The shop's order statuses of the fixture.
const QList<int> kStatuses{101, 102, 103, 104, 105};
// WF-MAG order ids of the fixture start here.
const int kFirstWFMagId = 700000;

struct RunOutcome {
    bool ok = false;
    QString error;
    QStringList shop;  // st_order and link rows
    QStringList calls; // the order service's requests in the order received
};

QString callText(const shopsandbox::RecordedCall &call)
{
    return QStringLiteral("%1.%2 id=%3 status=%4 [%5] %6")
        .arg(call.service, call.operation, call.value(QStringLiteral("id")), call.value(QStringLiteral("order_status_id")),
             call.faultCode)
        .arg(call.httpStatus);
}

} // namespace

class TestStatusFeedback : public QObject
{
    Q_OBJECT

    EngineStage m_stage;
    TIntegratorClass *m_int = nullptr;
    int m_contractor = 0;

    QStringList rows(const QString &sql)
    {
        QSqlQuery q(m_stage.dm->myConn());
        if (!q.exec(sql)) {
            qWarning("%s", qPrintable(q.lastError().text()));
            return {QStringLiteral("query failed")};
        }
        QStringList out;
        while (q.next()) {
            QStringList values;
            for (int k = 0; k < q.record().count(); ++k)
                values << (q.isNull(k) ? QStringLiteral("NULL") : q.value(k).toString());
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

    QStringList shopState()
    {
        return rows(QStringLiteral("select id, order_status_id from st_order order by id"))
               + rows(QStringLiteral("select order_id, wfmag_id_zamowienia from ol_wfmag_order_ext order by 1, 2"));
    }

    void setMapping(const QList<int> &yacz)
    {
        TWFMAGConfig *wf = m_stage.dm->AppConfig()->WFMAGConfigDB();
        wf->IDStatusSOTEWFMagY = yacz[0];
        wf->IDStatusSOTEWFMagA = yacz[1];
        wf->IDStatusSOTEWFMagC = yacz[2];
        wf->IDStatusSOTEWFMagZ = yacz[3];
    }

    // count shop orders with their links and WF-MAG orders, drawn from seed.
    void makeFixture(quint32 seed, int count)
    {
        QRandomGenerator rnd(seed);
        auto chance = [&rnd](int percent) { return int(rnd.bounded(100)) < percent; };
        const QStringList codes{QStringLiteral("NULL"), QStringLiteral("''"),  QStringLiteral("'Y'"), QStringLiteral("'A'"),
                                QStringLiteral("'y'"),  QStringLiteral("'N'"), QStringLiteral("' '")};
        const QStringList states{QStringLiteral("'N'"), QStringLiteral("'C'"), QStringLiteral("'Z'"), QStringLiteral("'z'"),
                                 QStringLiteral("'X'")};

        QStringList wfmag{QStringLiteral("delete from dbo.ZAMOWIENIE where ID_ZAMOWIENIA >= %1").arg(kFirstWFMagId),
                          QStringLiteral("set identity_insert dbo.ZAMOWIENIE on")};
        QStringList orders, links;
        auto addWFMagOrder = [&](int id) {
            wfmag << QStringLiteral("insert into dbo.ZAMOWIENIE (ID_ZAMOWIENIA, ID_FIRMY, ID_MAGAZYNU, ID_KONTRAHENTA, TYP, "
                                    "DATA, STATUS_ZAM, STAN_REALIZ) values (%1, 1, 1, %2, %3, 80000, %4, %5)")
                         .arg(id)
                         .arg(m_contractor)
                         .arg(chance(90) ? 1 : 2) // 2: a supplier order, never mapped
                         .arg(codes.at(rnd.bounded(codes.size())), states.at(rnd.bounded(states.size())));
        };
        for (int i = 0; i < count; ++i) {
            const qint64 order = 1000 + i;
            const QString status =
                chance(10) ? QStringLiteral("NULL") : QString::number(kStatuses.at(rnd.bounded(kStatuses.size())));
            orders << QStringLiteral("(%1, 'F/%1', %2)").arg(order).arg(status);
            const int wfmagId = kFirstWFMagId + i;
            const int kind = rnd.bounded(100);
            if (kind < 66) { // copied
                addWFMagOrder(wfmagId);
                links << QStringLiteral("(%1, %2)").arg(order).arg(wfmagId);
            } else if (kind < 74) { // being copied
                links << QStringLiteral("(%1, -1)").arg(order);
            } else if (kind < 80) { // copied, and a copy again in progress
                addWFMagOrder(wfmagId);
                links << QStringLiteral("(%1, %2), (%1, -1)").arg(order).arg(wfmagId);
            } else if (kind < 86) { // the WF-MAG order was deleted
                links << QStringLiteral("(%1, %2)").arg(order).arg(wfmagId);
            } else if (kind < 91) { // copied twice
                addWFMagOrder(wfmagId);
                addWFMagOrder(wfmagId + count);
                links << QStringLiteral("(%1, %2), (%1, %3)").arg(order).arg(wfmagId).arg(wfmagId + count);
            } else if (kind < 94 && i > 0) { // two shop orders on one WF-MAG order
                links << QStringLiteral("(%1, %2)").arg(order).arg(kFirstWFMagId + rnd.bounded(i));
            } else if (kind < 97) { // the shop order is gone
                addWFMagOrder(wfmagId);
                links << QStringLiteral("(%1, %2)").arg(900000 + i).arg(wfmagId);
            } // else: not copied
        }
        wfmag << QStringLiteral("set identity_insert dbo.ZAMOWIENIE off");
        QCOMPARE(m_stage.wfmagSql(wfmag.join(QLatin1Char('\n'))), QString());
        QCOMPARE(m_stage.shopSql(QStringLiteral("delete from ol_wfmag_order_ext;\ndelete from st_order;\n"
                                                "insert into st_order (id, number, order_status_id) values ")
                                 + orders.join(QStringLiteral(", "))
                                 + QStringLiteral(";\ninsert into ol_wfmag_order_ext (order_id, wfmag_id_zamowienia) values ")
                                 + links.join(QStringLiteral(", "))
                                 + QStringLiteral(";\ndrop table if exists snap_order;\n"
                                                  "create table snap_order as select id, order_status_id from st_order;")),
                 QString());
    }

    void restoreShop()
    {
        QCOMPARE(m_stage.shopSql(QStringLiteral(
                     "update st_order o join snap_order s on s.id = o.id set o.order_status_id = s.order_status_id;")),
                 QString());
    }

    // A trigger that refuses the status of some orders (the web API answers
    // with the database's fault).
    void refuseSomeOrders(bool on)
    {
        QSqlQuery q(m_stage.dm->myConn());
        QVERIFY2(q.exec(on ? QStringLiteral("create trigger sf_refuse_status before update on st_order for each row "
                                            "if new.id % 9 = 4 and not (new.order_status_id <=> old.order_status_id) then "
                                            "signal sqlstate '45000' set message_text = 'Status zablokowany'; end if")
                           : QStringLiteral("drop trigger if exists sf_refuse_status")),
                 qPrintable(q.lastError().text()));
    }

    struct Faults {
        int soapFaults = 0;
        int http500 = 0;
        bool refused = false;
        int firstCallDelayMs = 0; // the first status change waits as long for its answer
    };

    RunOutcome run(bool sets, const Faults &faults, int chunkSize, bool readAhead = true)
    {
        m_stage.shop->clearRequests();
        m_stage.shop->clearFaults();
        if (faults.soapFaults)
            m_stage.shop->failNext(QStringLiteral("UpdateOrderStatus"), faults.soapFaults, shopsandbox::FaultKind::SoapFault,
                                   QStringLiteral("Serwer sklepu jest zajęty."));
        if (faults.http500)
            m_stage.shop->failNext(QStringLiteral("UpdateOrderStatus"), faults.http500, shopsandbox::FaultKind::Http500);
        if (faults.firstCallDelayMs)
            m_stage.shop->delayNext(QStringLiteral("UpdateOrderStatus"), faults.firstCallDelayMs);
        refuseSomeOrders(faults.refused);
        RunOutcome r;
        if (sets) {
            TStatusFeedback feedback(m_int, m_stage.dm.get(), m_stage.dm->MSConn(), m_stage.dm->AppConfig());
            feedback.ChunkSize = chunkSize;
            feedback.ReadAhead = readAhead;
            r.ok = feedback.Run(r.error);
        } else {
            r.ok = m_int->UpdateOrderStatusesFromWFMag(true, r.error);
        }
        refuseSomeOrders(false);
        m_stage.shop->clearFaults();
        r.shop = shopState();
        for (const auto &call : m_stage.shop->requests())
            if (call.service == QLatin1String("order"))
                r.calls << callText(call);
        return r;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_stage.start(shopsandbox::SandboxConfig::Seed::Empty, &error), qPrintable(error));
        m_int = m_stage.dm->Integrator();
        QStringList statuses;
        for (int id : kStatuses)
            statuses << QStringLiteral("(%1, 'Status %1', 'ST_OTHER')").arg(id);
        QCOMPARE(m_stage.shopSql(QStringLiteral("insert into st_order_status (id, opt_name, type) values ")
                                 + statuses.join(QStringLiteral(", ")) + QStringLiteral(";")),
                 QString());
        QSqlQuery q(m_stage.dm->MSConn());
        QVERIFY(q.exec(QStringLiteral("select min(ID_KONTRAHENTA) from dbo.KONTRAHENT")) && q.next());
        m_contractor = q.value(0).toInt();
        QVERIFY(m_contractor > 0);
    }

    void sameOutcomeAsOrderByOrder_data()
    {
        QTest::addColumn<uint>("seed");
        QTest::addColumn<QList<int>>("mapping"); // Y, A, C, Z; -1 not set, 0 never sent
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("soapFaults");
        QTest::addColumn<int>("http500");
        QTest::addColumn<bool>("refused");   // the shop refuses the status of some orders
        QTest::addColumn<bool>("readAhead"); // the next chunk read on a second connection
        QTest::newRow("all mapped") << 31u << QList<int>{101, 102, 103, 104} << 16 << 0 << 0 << false << true;
        QTest::newRow("all mapped, one connection") << 31u << QList<int>{101, 102, 103, 104} << 16 << 0 << 0 << false << false;
        QTest::newRow("all mapped, one chunk") << 32u << QList<int>{101, 102, 103, 104} << 500 << 0 << 0 << false << true;
        QTest::newRow("C and Z not set") << 33u << QList<int>{104, 105, -1, -1} << 16 << 0 << 0 << false << true;
        QTest::newRow("Y and A not set, Z 0") << 34u << QList<int>{-1, -1, 102, 0} << 7 << 0 << 0 << false << true;
        QTest::newRow("nothing set") << 35u << QList<int>{-1, -1, -1, -1} << 16 << 0 << 0 << false << true;
        QTest::newRow("one status for all") << 36u << QList<int>{103, 103, 103, 103} << 1 << 0 << 0 << false << true;
        QTest::newRow("failing calls first") << 37u << QList<int>{101, 102, 103, 104} << 16 << 5 << 2 << false << true;
        QTest::newRow("refused orders") << 38u << QList<int>{105, 101, 102, 103} << 16 << 0 << 0 << true << true;
        QTest::newRow("refused orders and failing calls") << 39u << QList<int>{101, 102, 103, 104} << 9 << 3 << 1 << true << true;
        QTest::newRow("refused orders and failing calls, one connection")
            << 39u << QList<int>{101, 102, 103, 104} << 9 << 3 << 1 << true << false;
    }
    void sameOutcomeAsOrderByOrder()
    {
        QFETCH(uint, seed);
        QFETCH(QList<int>, mapping);
        QFETCH(int, chunkSize);
        QFETCH(int, soapFaults);
        QFETCH(int, http500);
        QFETCH(bool, refused);
        QFETCH(bool, readAhead);
        makeFixture(seed, 300);
        setMapping(mapping);
        const Faults faults{soapFaults, http500, refused};

        const RunOutcome orderByOrder = run(false, faults, chunkSize);
        restoreShop();
        const RunOutcome sets = run(true, faults, chunkSize, readAhead);

        // The fixture does exercise the feedback.
        if (mapping != QList<int>{-1, -1, -1, -1})
            QVERIFY(orderByOrder.calls.size() > 10);
        if (soapFaults + http500 > 0 || refused)
            QVERIFY(orderByOrder.calls.join(QLatin1Char('\n')).contains(QLatin1String("[SOAP-ENV:Server]"))
                    || orderByOrder.calls.join(QLatin1Char('\n')).contains(QLatin1String("[HTTP 500]")));

        QCOMPARE(sets.ok, orderByOrder.ok);
        QCOMPARE(sets.error, orderByOrder.error);
        QCOMPARE(sets.calls, orderByOrder.calls);
        QCOMPARE(sets.shop, orderByOrder.shop);

        // Once in step, a second run sends nothing where nothing was refused,
        // except for orders linked to two WF-MAG orders: each link sets its
        // own status in turn, on every run.
        if (soapFaults + http500 == 0 && !refused) {
            const QStringList twice =
                rows(QStringLiteral("select order_id from ol_wfmag_order_ext where wfmag_id_zamowienia <> -1 "
                                    "group by order_id having count(*) > 1"));
            const RunOutcome again = run(true, {}, chunkSize, readAhead);
            for (const QString &call : again.calls)
                QVERIFY2(twice.contains(call.section(QLatin1Char(' '), 1, 1).mid(3)), qPrintable(call));
            QCOMPARE(again.error, QString());
        }
    }

    // A mapped status the shop does not have stops the run before anything is sent.
    void unknownMappedStatusSendsNothing()
    {
        makeFixture(40, 120);
        setMapping({101, 102, 999, 104});
        const QStringList before = shopState();
        const RunOutcome r = run(true, {}, 16);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QLatin1String("WFMAG_IDStatusSOTEWFMagC")) && r.error.contains(QLatin1String("999")),
                 qPrintable(r.error));
        QVERIFY2(r.calls.isEmpty(), qPrintable(r.calls.join(QLatin1Char('\n'))));
        QCOMPARE(r.shop, before);
    }

    // WF-MAG goes away while the first chunk's calls wait for the shop: the
    // next read (the one made ahead, or the one after it) fails, the run ends
    // with the driver's error and has sent the calls of the chunks read before
    // it, in order; with WF-MAG back, the next run is whole again.
    void wfmagLostDuringCalls_data()
    {
        QTest::addColumn<bool>("readAhead");
        QTest::newRow("read ahead") << true;
        QTest::newRow("one connection") << false;
    }
    void wfmagLostDuringCalls()
    {
        QFETCH(bool, readAhead);
        makeFixture(43, 300);
        setMapping({101, 102, 103, 104});
        const RunOutcome whole = run(false, {}, 16);
        restoreShop();

        TcpProxy proxy;
        QString error;
        QVERIFY2(proxy.start(m_stage.wfmag.port(), &error), qPrintable(error));
        auto connectTo = [this](const QString &server) {
            m_stage.dm->WFMagSQLConn()->SetParams(server, m_stage.wfmag.database());
            QString status;
            m_stage.dm->WFMagSQLConn()->TestConnection(m_stage.dm->MSConn(), status);
            return status == QLatin1String("OK");
        };
        struct Direct {
            std::function<bool(const QString &)> connectTo;
            QString server;
            ~Direct() { connectTo(server); } // the other tests' connection, whatever happens here
        } direct{connectTo, m_stage.wfmagServer()};
        QVERIFY(connectTo(QStringLiteral("127.0.0.1,%1").arg(proxy.port())));
        QTimer cut;
        cut.setSingleShot(true);
        connect(&cut, &QTimer::timeout, this, [&proxy] { proxy.cut(); });
        cut.start(300);
        Faults slowFirstCall;
        slowFirstCall.firstCallDelayMs = 1000;
        const RunOutcome lost = run(true, slowFirstCall, 16, readAhead);
        proxy.restore();

        QVERIFY(!lost.ok);
        QVERIFY(!lost.error.isEmpty());
        QVERIFY2(!lost.calls.isEmpty() && lost.calls.size() < whole.calls.size(),
                 qPrintable(QStringLiteral("%1 of %2 calls").arg(lost.calls.size()).arg(whole.calls.size())));
        QCOMPARE(lost.calls, whole.calls.mid(0, lost.calls.size()));

        const RunOutcome back = run(true, {}, 16, readAhead);
        QVERIFY2(back.ok, qPrintable(back.error));
        QVERIFY(!back.calls.isEmpty());
    }

    // A WF-MAG connection left closed by an outage is opened again by the next run.
    void closedWFMagConnectionReopens()
    {
        makeFixture(41, 60);
        setMapping({101, 102, 103, 104});
        const RunOutcome orderByOrder = run(false, {}, 16);
        restoreShop();
        m_stage.dm->MSConn().close();
        const RunOutcome sets = run(true, {}, 16);
        QVERIFY(m_stage.dm->MSConn().isOpen());
        QVERIFY2(sets.ok, qPrintable(sets.error));
        QCOMPARE(sets.calls, orderByOrder.calls);
        QCOMPARE(sets.shop, orderByOrder.shop);
    }
};

QTEST_MAIN(TestStatusFeedback)
#include "tst_statusfeedback.moc"
