// The status feedback over N linked orders after the WF-MAG state of 1 % of
// them changed, against both stand-ins: the order-by-order form and the form
// over sets on the same data, interleaved, for several rounds. Prints the
// median times, their ratio, round trips per linked order and memory.
//   bench_status_feedback [N] [rounds] [order-by-order rounds]
//     defaults 2000, 5 and as many order-by-order rounds as rounds; fewer
//     order-by-order rounds run in the first rounds (at a large N such a run
//     takes long); 0 or "sets": only the form over sets.

#include "bench/BenchMemory.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TStatusFeedback.h"
#include "tests/engine/EngineStage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

namespace {

using bench::median;
using bench::PeakSampler;

// Linked pair i joins shop order kFirstOrderId + i with WF-MAG order kFirstWFMagId + i, for
// example shop 1005 with WF-MAG 500005.
const int kFirstWFMagId = 500000;
const qint64 kFirstOrderId = 1000;

// Reads the session's Questions counter. The show statement itself is counted, which is why run
// subtracts 1 from the difference.
qint64 mysqlQuestions(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("show session status like 'Questions'"));
    return q.next() ? q.value(1).toLongLong() : 0;
}

// Holds what one run of either form measured.
struct RunResult {
    bool ok = false;
    double seconds = 0;
    // Difference in the MySQL Questions counter across the run.
    qint64 mysql = 0;
    int webApi = 0;
    // WF-MAG reads reported by the form over sets; the order-by-order form is counted as n.
    int wfmag = 0;
    // Growth reported by the peak sampler over the run.
    qint64 memory = 0;
    double apiSeconds = 0;   // in the web API calls (over sets only)
    double shopSeconds = 0;  // in the shop reads (over sets only)
    double wfmagSeconds = 0; // in the WF-MAG reads (over sets only)
    QString error;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;
    const int rounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5;
    // Order-by-order rounds default to all rounds; the word "sets" or any value of 0 or less
    // leaves only the form over sets.
    int orderRounds = rounds;
    if (argc > 3)
        orderRounds = QLatin1String(argv[3]) == QLatin1String("sets") ? 0 : QString::fromLatin1(argv[3]).toInt();
    const bool onlySets = orderRounds <= 0;
    // N must be at least 100 so that each hundredth changed per run holds at least one order.
    if (n < 100 || rounds < 1) {
        out << "usage: bench_status_feedback [N >= 100] [rounds >= 1] [order-by-order rounds]\n";
        return 2;
    }

    EngineStage stage;
    QString error;
    if (!stage.start(shopsandbox::SandboxConfig::Seed::Empty, &error)) {
        out << error << "\n";
        return 1;
    }
    QElapsedTimer setup;
    setup.start();
    // The smallest contractor id, or 0 if the table is empty or the query fails; every WF-MAG
    // order uses it.
    int contractor = 0;
    {
        QSqlQuery q(stage.dm->MSConn());
        if (q.exec(QStringLiteral("select min(ID_KONTRAHENTA) from dbo.KONTRAHENT")) && q.next())
            contractor = q.value(0).toInt();
    }
    // WF-MAG: n customer orders, not realised yet (no shop status mapped).
    for (int first = 0; first < n; first += 500) {
        // Explicit ID_ZAMOWIENIA values need identity_insert on; it is switched off again at the
        // end of each batch of up to 500 inserts sent as one script.
        QStringList batch{QStringLiteral("set identity_insert dbo.ZAMOWIENIE on")};
        for (int i = first; i < first + 500 && i < n; ++i)
            batch << QStringLiteral(
                         "insert into dbo.ZAMOWIENIE (ID_ZAMOWIENIA, ID_FIRMY, ID_MAGAZYNU, ID_KONTRAHENTA, TYP, DATA, "
                         "STAN_REALIZ) values (%1, 1, 1, %2, 1, 80000, 'N')")
                         .arg(kFirstWFMagId + i)
                         .arg(contractor);
        batch << QStringLiteral("set identity_insert dbo.ZAMOWIENIE off");
        if (const QString e = stage.wfmagSql(batch.join(QLatin1Char('\n'))); !e.isEmpty()) {
            out << e << "\n";
            return 1;
        }
    }
    // Shop: the statuses, n orders "in progress" (101), each linked.
    if (const QString e = stage.shopSql(
            QStringLiteral("insert into st_order_status (id, opt_name, type) values (101, 'W realizacji', 'ST_OTHER'), "
                           "(102, 'Wstrzymane', 'ST_OTHER'), (103, 'Anulowane', 'ST_OTHER'), "
                           "(104, 'Częściowo zrealizowane', 'ST_OTHER'), (105, 'Zrealizowane', 'ST_OTHER');"));
        !e.isEmpty()) {
        out << e << "\n";
        return 1;
    }
    // Shop orders and their links are inserted 5000 per script.
    for (int first = 0; first < n; first += 5000) {
        QStringList orders, links;
        for (int i = first; i < first + 5000 && i < n; ++i) {
            orders << QStringLiteral("(%1, 'Z/%1', 101)").arg(kFirstOrderId + i);
            // The link row lists the shop order id, then the WF-MAG id, with no column list.
            links << QStringLiteral("(%1, %2)").arg(kFirstOrderId + i).arg(kFirstWFMagId + i);
        }
        if (const QString e =
                stage.shopSql(QStringLiteral("insert into st_order (id, number, order_status_id) values ")
                              + orders.join(QLatin1Char(',')) + QStringLiteral(";\ninsert into ol_wfmag_order_ext values ")
                              + links.join(QLatin1Char(',')) + QStringLiteral(";"));
            !e.isEmpty()) {
            out << e << "\n";
            return 1;
        }
    }
    TWFMAGConfig *wf = stage.dm->AppConfig()->WFMAGConfigDB();
    // The four WF-MAG state fields, Y, A, C and Z, are set to shop statuses 102 to 105. This
    // happens after the data is stored and before any run.
    wf->IDStatusSOTEWFMagY = 102;
    wf->IDStatusSOTEWFMagA = 103;
    wf->IDStatusSOTEWFMagC = 104;
    wf->IDStatusSOTEWFMagZ = 105;
    out << "setup of " << n << " linked orders: " << setup.elapsed() / 1000.0 << " s\n";

    TIntegratorClass *integrator = stage.dm->Integrator();
    int changeRound = 0;
    // Before every run 1 % of the WF-MAG orders change their state (another
    // hundredth each time, realised or partly realised by turns), so that
    // every run sends n / 100 status changes.
    auto change = [&] {
        // Call k changes group k % 100, the orders whose id ends in that remainder mod 100. It
        // sets 'Z' for calls 0 to 99, 'C' for calls 100 to 199, and so on alternately. Because
        // 500000 is a multiple of 100, group g means i % 100 == g, so N = 2000 changes 20 orders
        // each time.
        const int group = changeRound % 100;
        const char *state = (changeRound / 100) % 2 ? "C" : "Z";
        ++changeRound;
        // The '%' is inserted through arg(), so the statement reads "ID_ZAMOWIENIA % 100 = g".
        return stage.wfmagSql(QStringLiteral("update dbo.ZAMOWIENIE set STAN_REALIZ = '%1' where ID_ZAMOWIENIA >= %2 "
                                             "and ID_ZAMOWIENIA %3 100 = %4")
                                  .arg(QLatin1String(state))
                                  .arg(kFirstWFMagId)
                                  .arg(QLatin1Char('%'))
                                  .arg(group));
    };
    // The WF-MAG change happens before the requests are cleared, the counter is read and the timer
    // starts, so it is not part of the measured run.
    auto run = [&](bool sets) {
        RunResult r;
        if (const QString e = change(); !e.isEmpty()) {
            r.error = e;
            return r;
        }
        stage.shop->clearRequests();
        const qint64 before = mysqlQuestions(stage.dm->myConn());
        PeakSampler memory;
        QElapsedTimer t;
        t.start();
        if (sets) {
            // A fresh feedback object is built for every run; its counters and nanosecond totals
            // cover only that run.
            TStatusFeedback feedback(integrator, stage.dm.get(), stage.dm->MSConn(), stage.dm->AppConfig());
            r.ok = feedback.Run(r.error);
            r.wfmag = feedback.WFMagReads;
            r.apiSeconds = feedback.WebApiNanoseconds / 1e9;
            r.shopSeconds = feedback.ShopNanoseconds / 1e9;
            r.wfmagSeconds = feedback.WFMagNanoseconds / 1e9;
        } else {
            r.ok = integrator->UpdateOrderStatusesFromWFMag(true, r.error);
            // The order-by-order form reports no read count, so it is recorded as one WF-MAG read
            // per linked order.
            r.wfmag = n;
        }
        r.seconds = t.elapsed() / 1000.0;
        r.memory = memory.growth();
        // The 1 removes this call's own show statement from the count.
        r.mysql = mysqlQuestions(stage.dm->myConn()) - before - 1;
        r.webApi = stage.shop->requests().size();
        if (r.ok && !r.error.isEmpty())
            r.ok = false; // a refused web API call: the data would not be the same for both
        return r;
    };

    QList<double> orderByOrder, sets, apiSeconds, shopSeconds, wfmagSeconds, restSeconds;
    RunResult lastOld, lastNew;
    qint64 peakOld = 0, peakNew = 0;
    for (int round = 0; round < rounds; ++round) {
        // Even rounds run order by order first and odd rounds run over sets first, so neither form
        // always goes second. Order-by-order runs are skipped once round reaches orderRounds,
        // which places them in the first rounds.
        for (bool useSets : {round % 2 == 1, round % 2 == 0}) {
            if (!useSets && round >= orderRounds)
                continue;
            const RunResult r = run(useSets);
            if (!r.ok) {
                out << (useSets ? "run over sets" : "order-by-order run") << " failed: " << r.error << "\n";
                return 1;
            }
            out << "  round " << round + 1 << (useSets ? " sets:           " : " order by order: ")
                << QString::number(r.seconds, 'f', 3) << " s, status changes " << r.webApi << "\n";
            out.flush();
            (useSets ? sets : orderByOrder) << r.seconds;
            if (useSets) {
                apiSeconds << r.apiSeconds;
                shopSeconds << r.shopSeconds;
                wfmagSeconds << r.wfmagSeconds;
                // Whatever the three measured parts leave of a run's wall time.
                restSeconds << r.seconds - r.apiSeconds - r.shopSeconds - r.wfmagSeconds;
            }
            (useSets ? lastNew : lastOld) = r;
            // Keeps the largest growth seen by each form over all its runs.
            qint64 &peak = useSets ? peakNew : peakOld;
            peak = std::max(peak, r.memory);
        }
    }
    // One chunk's WF-MAG read alone (500 ids, as the form over sets binds them).
    QList<double> chunkReads;
    // Twenty timed reads of one chunk, with 512 id placeholders. Placeholders 500 to 511 repeat
    // the 500th id, so exactly 500 distinct orders should come back, and any other count ends the
    // program.
    for (int k = 0; k < 20; ++k) {
        const int count = 512;
        QSqlQuery q(stage.dm->MSConn());
        q.setForwardOnly(true);
        QElapsedTimer t;
        t.start();
        q.prepare(TStatusFeedback::OrderStateSetSql(count));
        for (const char *name : {":statusY", ":statusA", ":statusC", ":statusZ"})
            q.bindValue(QLatin1String(name), 105);
        // The start moves by 997 per read within the first N - 500 ids; for N = 2000 and k = 1 it
        // is 500000 + 997. The max with 1 keeps the modulo defined for N up to 500.
        const int first = kFirstWFMagId + (k * 997) % std::max(1, n - 500);
        for (int i = 0; i < count; ++i)
            q.bindValue(QStringLiteral(":id%1").arg(i), first + std::min(i, 499));
        int rows = 0;
        if (q.exec())
            while (q.next())
                ++rows;
        chunkReads << t.nsecsElapsed() / 1e6;
        if (rows != 500) {
            out << "chunk read gave " << rows << " rows: " << q.lastError().text() << "\n";
            return 1;
        }
    }
    const double mOld = median(orderByOrder), mNew = median(sets);
    // Process-wide resource usage. ru_maxrss is in kB on Linux, hence the division by 1024 when it
    // is printed in MB.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    out << "status feedback over " << n << " linked orders, 1 % changed in WF-MAG (" << lastNew.webApi
        << " status changes per run), " << rounds << " rounds (order by order: " << orderByOrder.size() << ")\n";
    if (!onlySets)
        out << "  median order by order: " << QString::number(mOld, 'f', 3) << " s (" << QString::number(mOld * 1e6 / n, 'f', 1)
            << " us per linked order)\n";
    out << "  median over sets:      " << QString::number(mNew, 'f', 3) << " s (" << QString::number(mNew * 1e6 / n, 'f', 1)
        << " us per linked order)\n";
    if (!onlySets)
        out << "  ratio: " << QString::number(mOld / mNew, 'f', 1) << "x\n";
    // The fastest runs, which the load of other programs disturbed least.
    const double bOld = orderByOrder.isEmpty() ? 0 : *std::min_element(orderByOrder.cbegin(), orderByOrder.cend());
    // The list of runs over sets is never empty, since such a run happens in every round and
    // rounds is at least 1.
    const double bNew = *std::min_element(sets.cbegin(), sets.cend());
    out << "  fastest: ";
    if (!onlySets)
        out << "order by order " << QString::number(bOld, 'f', 3) << " s, ";
    out << "over sets " << QString::number(bNew, 'f', 3) << " s";
    if (!onlySets)
        out << ", ratio " << QString::number(bOld / bNew, 'f', 1) << "x";
    out << "\n";
    // Both forms send the same status changes; what they cost is measured
    // in the runs over sets and taken as the same for the order-by-order ones.
    const double api = median(apiSeconds);
    out << "  in the web API's " << lastNew.webApi << " calls (median of the runs over sets): " << QString::number(api, 'f', 3)
        << " s; without them: ";
    if (!onlySets)
        out << "order by order " << QString::number(mOld - api, 'f', 3) << " s, ";
    out << "over sets " << QString::number(mNew - api, 'f', 3) << " s (" << QString::number((mNew - api) * 1e6 / n, 'f', 1)
        << " us per linked order)";
    if (!onlySets)
        out << ", ratio " << QString::number((mOld - api) / std::max(mNew - api, 1e-6), 'f', 1) << "x";
    out << "\n";
    {
        const double shop = median(shopSeconds), wfmag = median(wfmagSeconds);
        out << "  over sets, where the time goes (medians): shop reads " << QString::number(shop, 'f', 3) << " s, WF-MAG reads "
            << QString::number(wfmag, 'f', 3) << " s (" << lastNew.wfmag << ", "
            << QString::number(wfmag * 1e3 / std::max(1, lastNew.wfmag), 'f', 2) << " ms each), web API "
            << QString::number(api, 'f', 3) << " s (" << QString::number(api * 1e3 / std::max(1, lastNew.webApi), 'f', 2)
            << " ms per call), the rest " << QString::number(median(restSeconds), 'f', 3) << " s\n";
    }
    out << "  one chunk's WF-MAG read of 500 orders alone: " << QString::number(median(chunkReads), 'f', 2) << " ms (median of "
        << chunkReads.size() << ")\n";
    // Each count from the last run of a form, divided by N and shown with four decimals.
    auto trips = [&](const RunResult &r) {
        return QStringLiteral("WF-MAG %1, MySQL %2, web API %3")
            .arg(QString::number(double(r.wfmag) / n, 'f', 4), QString::number(double(r.mysql) / n, 'f', 4),
                 QString::number(double(r.webApi) / n, 'f', 4));
    };
    if (!onlySets)
        out << "  round trips per linked order, order by order: " << trips(lastOld) << "\n";
    out << "  round trips per linked order, over sets:      " << trips(lastNew) << "\n";
    out << "  peak resident growth during a run: order by order " << peakOld / (1024 * 1024) << " MB, over sets "
        << peakNew / (1024 * 1024) << " MB (process peak " << usage.ru_maxrss / 1024 << " MB, stand-ins included)\n";
    return 0;
}
