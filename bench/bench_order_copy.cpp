// The order batch over N pending orders against both stand-ins: the time per
// copied order, and what the statements that keep a copy exactly-once cost
// (the order's named lock taken, checked and given back, the look for a link
// written meanwhile, the repair's look for lock rows once per batch).
//   bench_order_copy [N]
//
// "with" is the median time per order of the batch as it runs. The extra
// statements are then timed on the same connection, the same way the copy
// sends them, once per order; "without" is "with" less their median.

#include "core/engine/TIntegratorClass.h"
#include "core/engine/TMissingArtsTable.h"
#include "core/engine/TOrderLock.h"
#include "core/erp/TWFMagUserClass.h"
#include "tests/engine/EngineStage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

qint64 mysqlQuestions(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("show session status like 'Questions'"));
    return q.next() ? q.value(1).toLongLong() : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 200;

    EngineStage stage;
    QString error;
    if (!stage.start(shopsandbox::SandboxConfig::Seed::Empty, &error)) {
        out << error << "\n";
        return 1;
    }
    TDM *dm = stage.dm.get();
    dm->WFMagUser()->SignedIn(1, QStringLiteral("ADMIN"));
    TWFMAGConfig *wf = dm->AppConfig()->WFMAGConfigDB();
    wf->IdKontrahentaZam = 1;
    wf->IndeksKatUslTransp = QStringLiteral("USL-TRANSPORT");
    wf->IDStatusSOTEPoPrzepisaniu = 3;

    // Two linked products; n pending orders of two lines each, with delivery.
    QStringList sql{
        QStringLiteral(
            "insert into st_product (id, code, opt_name, price) values (1, 'P-1', 'Młotek', 100), (2, 'P-2', 'Wkrętak', 10)"),
        QStringLiteral(
            "insert into ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) values (1, 'ART-0001'), (2, 'ART-0002')"),
        QStringLiteral("insert into st_order_delivery (id, name, cost) values (1, 'Kurier', 12.30)"),
        QStringLiteral(
            "insert into st_order_user_data_delivery (id, country, name, surname, street, house, flat, code, town, phone, "
            "company, vat_number) values (1, 'Polska', 'Jan', 'Kowalski', 'Długa', '5', '12', '00-950', 'Warszawa', "
            "'600100200', '', '')"),
        QStringLiteral(
            "insert into st_order_user_data_billing (id, country, name, surname, street, house, flat, code, town, phone, "
            "company, vat_number) values (1, 'Polska', 'Jan', 'Kowalski', 'Długa', '5', '12', '00-950', 'Warszawa', "
            "'600100200', '', '')")};
    QStringList orders, lines;
    for (int i = 1; i <= n; ++i) {
        orders << QStringLiteral("(%1, 'BEN/%1', 1, 1, 1, 1, 1, now())").arg(i);
        lines << QStringLiteral("(%1, 1, 'X', 'Młotek', 100, 23, 2), (%1, 2, 'X', 'Wkrętak', 10.57, 23, 1)").arg(i);
    }
    sql << QStringLiteral("insert into st_order (id, number, order_delivery_id, order_user_data_delivery_id, "
                          "order_user_data_billing_id, order_currency_id, order_status_id, created_at) values ")
               + orders.join(QLatin1Char(','))
        << QStringLiteral("insert into st_order_product (order_id, product_id, code, name, price, vat, quantity) values ")
               + lines.join(QLatin1Char(','));
    if (const QString e = stage.shopSql(sql.join(QStringLiteral(";\n")) + QStringLiteral(";\n")); !e.isEmpty()) {
        out << e << "\n";
        return 1;
    }

    // The batch, timed order by order.
    TIntegratorClass *integrator = dm->Integrator();
    QVector<double> perOrder;
    QElapsedTimer clock;
    qint64 last = 0;
    integrator->OrderStepReached = [&](TIntegratorClass::OrderStep step, qint64) {
        if (step == TIntegratorClass::OrderStep::ListRead)
            last = clock.nsecsElapsed();
    };
    integrator->PumpMessages = [&] {
        const qint64 now = clock.nsecsElapsed();
        perOrder << (now - last) / 1e6;
        last = now;
    };
    const qint64 questionsBefore = mysqlQuestions(dm->myConn());
    clock.start();
    int failed = 0, copied = 0;
    const bool ok = integrator->CopyPendingOrdersToWFMag(dm->vtSoteOrderMissingArts(), true, failed, copied, error);
    const double total = clock.elapsed() / 1000.0;
    const qint64 questions = mysqlQuestions(dm->myConn()) - questionsBefore - 1;
    integrator->PumpMessages = nullptr;
    integrator->OrderStepReached = nullptr;
    if (!ok || copied != n) {
        out << "batch failed: copied " << copied << ", failed " << failed << "\n" << error << "\n";
        return 1;
    }

    // The extra statements alone, per order as a copy sends them.
    QVector<double> extra;
    for (int i = 1; i <= n; ++i) {
        QElapsedTimer t;
        t.start();
        {
            TOrderLock lock(dm, i);
            lock.TryAcquire();
            QSqlQuery look;
            dm->ShopRead(
                look,
                QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = :orderId and wfmag_id_zamowienia <> -1"),
                {{QStringLiteral(":orderId"), i}});
            look.next();
            lock.Owns();
        } // released
        extra << t.nsecsElapsed() / 1e6;
    }
    QVector<double> repair;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        integrator->RepairOrderLocks();
        repair << t.nsecsElapsed() / 1e6;
    }

    const double with = median(perOrder);
    const double cost = median(extra);
    out << "order batch over " << n << " orders: " << total << " s\n";
    out << "  MySQL statements per copied order: " << QString::number(double(questions) / n, 'f', 2)
        << " (4 of them the exactly-once statements)\n";
    out << "  median per order with the extra statements:    " << QString::number(with, 'f', 2) << " ms\n";
    out << "  median of the extra statements per order:      " << QString::number(cost, 'f', 3) << " ms ("
        << QString::number(100.0 * cost / with, 'f', 1) << " %)\n";
    out << "  median per order without them (with - extra):  " << QString::number(with - cost, 'f', 2) << " ms\n";
    out << "  repair's look for lock rows, once per batch:   " << QString::number(median(repair), 'f', 3) << " ms\n";
    return 0;
}
