// The prices-and-stock pass over N linked products after 1 % of them changed
// in WF-MAG, against both stand-ins: the per-product pass and the pass over
// sets of rows on the same data, interleaved, for several rounds. Prints the
// median times, their ratio, round trips per product and memory.
//   bench_sync_pass [N] [rounds] [per-product rounds]
//     defaults 2000, 5 and as many per-product rounds as rounds; fewer
//     per-product rounds run in the first rounds (a large N takes minutes per
//     per-product pass); 0 or "sets": only the pass over sets (profiling, the
//     memory of a large catalogue).

#include "bench/BenchMemory.h"
#include "core/engine/TBulkSync.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TRunJournal.h"
#include "core/engine/TSyncSwitches.h"
#include "tests/engine/EngineStage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

namespace {

using bench::median;
using bench::PeakSampler;

// Reads the session's 'Questions' counter on the given connection, or 0 when no row comes back.
// The SHOW statement is counted too, so the difference of two reads holds one extra statement,
// which run() subtracts.
qint64 mysqlQuestions(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("show session status like 'Questions'"));
    return q.next() ? q.value(1).toLongLong() : 0;
}

// One pass's measurements. ok starts false, so when run() returns early after a failed change it
// reports a failure carrying the error text.
struct PassResult {
    bool ok = false;
    int modified = 0;
    double seconds = 0;
    qint64 mysql = 0; // statements on the pass's connection and on its read-ahead one
    int webApi = 0;
    int wfmag = 0;
    qint64 memory = 0;
    int problems = 0; // items the run journal was told of
    QString error;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;
    const int rounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5;
    int perProductRounds = rounds;
    // "journal": the pass over sets with the run journal on and off, the
    // shop refusing some product updates in every pass.
    const bool journalMode = argc > 3 && QLatin1String(argv[3]) == QLatin1String("journal");
    // A third argument of "sets" or "journal" means no per-product rounds. Any other text goes
    // through toInt, so a non-number also gives 0 and the pass over sets runs alone.
    if (argc > 3)
        perProductRounds =
            QLatin1String(argv[3]) == QLatin1String("sets") || journalMode ? 0 : QString::fromLatin1(argv[3]).toInt();
    const bool onlySets = perProductRounds <= 0;
    // How many UpdateProduct calls the shop is made to fail in each journal-mode pass. A pass
    // whose journal reports exactly this many problems still counts as good.
    constexpr int kRefusedPerPass = 20;

    EngineStage stage;
    QString error;
    if (!stage.start(shopsandbox::SandboxConfig::Seed::Empty, &error)) {
        out << error << "\n";
        return 1;
    }
    QElapsedTimer setup;
    setup.start();
    // WF-MAG: n articles in the order warehouse with four prices each.
    for (int first = 1; first <= n; first += 200) {
        QStringList batch;
        for (int i = first; i < first + 200 && i <= n; ++i)
            batch
                << QStringLiteral(
                       "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN)"
                       " values (1, 'BEN-%1', 'Artykuł %1', 1, '23', '23', %2)")
                       .arg(i, 6, 10, QLatin1Char('0'))
                       .arg(i % 50);
        if (const QString e = stage.wfmagSql(batch.join(QLatin1Char('\n'))); !e.isEmpty()) {
            out << e << "\n";
            return 1;
        }
    }
    // Each benchmark article gets price types 1 to 4 of company 1 through a cross join: net 10 ×
    // type and gross 12.3 × type, so type 2 is 20 net and 24.6 gross.
    stage.wfmagSql(
        QStringLiteral("insert into dbo.CENA_ARTYKULU (ID_ARTYKULU, ID_CENY, CENA_NETTO, CENA_BRUTTO)"
                       " select a.ID_ARTYKULU, c.ID_CENY, 10 * c.ID_CENY, 12.3 * c.ID_CENY from dbo.ARTYKUL a, dbo.CENA c"
                       " where a.INDEKS_KATALOGOWY like 'BEN-%' and c.ID_FIRMY = 1 and c.ID_CENY <= 4"));
    // Shop: the same products, already in step (wholesale rows too), linked.
    for (int first = 1; first <= n; first += 5000) {
        QStringList rows;
        for (int i = first; i < first + 5000 && i <= n; ++i)
            rows << QStringLiteral("('BEN-%1', 'Artykuł %1', 10, %2, (select id from st_tax where vat = 23 limit 1))")
                        .arg(i, 6, 10, QLatin1Char('0'))
                        .arg(i % 50);
        if (const QString e =
                stage.shopSql(QStringLiteral("insert into st_product (code, opt_name, price, stock, tax_id) values ")
                              + rows.join(QLatin1Char(',')) + QStringLiteral(";"));
            !e.isEmpty()) {
            out << e << "\n";
            return 1;
        }
    }
    // Links each product by storing its code as the catalogue index. The wholesale rows 20/30/40
    // net and 24.6/36.9/49.2 gross match price types 2 to 4.
    if (const QString e = stage.shopSql(QStringLiteral(
            "insert into ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) select id, code from st_product;\n"
            "insert into st_product_has_wholesale (product_id, price_a, price_b, price_c, opt_price_brutto_a, opt_price_brutto_b, opt_price_brutto_c)"
            " select id, 20, 30, 40, 24.6, 36.9, 49.2 from st_product;"));
        !e.isEmpty()) {
        out << e << "\n";
        return 1;
    }
    out << "setup of " << n << " linked products: " << setup.elapsed() / 1000.0 << " s\n";

    TIntegratorClass *integrator = stage.dm->Integrator();
    TSyncSwitches s;
    s.prices = true;
    s.stock = true;
    const QString articleSql = stage.dm->msQryArtsToExportSql();
    const QString productSql = QString::fromUtf8(TDM::kArtDataToCompareSql);
    // Rises by one for every change, so each pass writes values that differ from the previous
    // pass's. Round 1 sets net 11 and stock 101, round 2 sets 12 and 102.
    int changeRound = 0;
    // 1 % of the articles change before every pass: half of them their
    // retail price, half their stock.
    auto change = [&] {
        ++changeRound;
        // One article id in 200 gets a new retail net price and another one in 200 gets new stock,
        // about 1 % of the articles together.
        return stage.wfmagSql(
            QStringLiteral("update dbo.CENA_ARTYKULU set CENA_NETTO = %1 where ID_CENY = 1 and ID_ARTYKULU %2 200 = 7\n"
                           "update dbo.ARTYKUL set STAN = %3 where INDEKS_KATALOGOWY like 'BEN-%' and ID_ARTYKULU %2 200 = 107")
                .arg(10 + changeRound)
                .arg(QLatin1Char('%'))
                .arg(100 + changeRound));
    };
    TRunJournal *journal = stage.dm->Journal();
    auto run = [&](bool sets, bool journalOn = false) {
        PassResult r;
        if (const QString e = change(); !e.isEmpty()) {
            r.error = e;
            return r;
        }
        // Clears the shop's request log so that requests().size() counts only this pass's calls.
        stage.shop->clearRequests();
        if (journalMode)
            stage.shop->failNext(QStringLiteral("UpdateProduct"), kRefusedPerPass, shopsandbox::FaultKind::SoapFault,
                                 QStringLiteral("Odmowa sklepu."));
        // The journal switch is set before the counters and timer start, so both settings are
        // measured the same way.
        journal->Enabled = journalOn;
        // The MySQL count and the memory sampler both start before the timer and cover the whole
        // pass.
        const qint64 before = mysqlQuestions(stage.dm->myConn());
        int readAhead = 0;
        PeakSampler memory;
        QElapsedTimer t;
        t.start();
        if (sets) {
            // As a background run: the journal's run around the pass.
            journal->BeginRun(QStringLiteral("prices"));
            TBulkSync pass(integrator, stage.dm.get(), stage.dm->MSConn(), stage.dm->AppConfig());
            r.ok = pass.Run(s, articleSql, r.error, r.modified, QString(), false, productSql);
            // EndRun returns how many problems the journal was told of. In journal mode that is
            // compared with the refusals that were set up.
            r.problems = journal->EndRun(r.ok ? TRunJournal::Outcome::Ok : TRunJournal::Outcome::Failed, r.modified, 0, r.error);
            if (journalMode && r.problems == kRefusedPerPass)
                r.ok = true; // the refusals asked for
            // WF-MAG round trips: one per chunk read as a set, plus ChunkSize for each chunk that
            // fell back.
            r.wfmag = pass.SetChunks + pass.FallbackChunks * pass.ChunkSize;
            // Statements on the read-ahead connection do not show in myConn()'s counter, so they
            // are added separately below.
            readAhead = pass.ShopReadsAhead();
        } else {
            r.ok = integrator->SynchronizeProducts(s, articleSql, r.error, r.modified, QString(), false, productSql);
            // The per-product pass is counted as one WF-MAG round trip per product.
            r.wfmag = n;
        }
        r.seconds = t.elapsed() / 1000.0;
        r.memory = memory.growth();
        // Example: before = 100, which includes its own SHOW, and after = 160, so 160 − 100 − 1 =
        // 59 pass statements, plus the read-ahead ones.
        r.mysql = mysqlQuestions(stage.dm->myConn()) - before - 1 + readAhead;
        r.webApi = stage.shop->requests().size();
        return r;
    };

    if (journalMode) {
        QList<double> on, off;
        int problems = 0;
        for (int round = 0; round < rounds; ++round) {
            // The order alternates: round 1 runs journal on then off, round 2 off then on, so
            // neither setting always comes first.
            for (bool journalOn : {round % 2 == 0, round % 2 == 1}) {
                const PassResult r = run(true, journalOn);
                if (!r.ok) {
                    out << "set pass failed: " << r.error << "\n";
                    return 1;
                }
                out << "  round " << round + 1 << (journalOn ? " journal on:  " : " journal off: ")
                    << QString::number(r.seconds, 'f', 3) << " s, modified " << r.modified << ", refused " << r.problems << "\n";
                out.flush();
                (journalOn ? on : off) << r.seconds;
                // Keeps the count of the last pass for the summary line.
                problems = r.problems;
            }
        }
        const double mOn = median(on), mOff = median(off);
        out << "set pass over " << n << " linked products, 1 % changed, " << problems << " refused by the shop per pass, "
            << rounds << " rounds each\n";
        out << "  median with the run journal:    " << QString::number(mOn, 'f', 3) << " s\n";
        out << "  median without the run journal: " << QString::number(mOff, 'f', 3) << " s\n";
        // Example: 1.200 s with the journal and 1.000 s without gives 200.0 ms and 20.0 %. A zero
        // median without the journal prints 0 %.
        out << "  difference: " << QString::number((mOn - mOff) * 1000, 'f', 1) << " ms ("
            << QString::number(mOff > 0 ? (mOn / mOff - 1) * 100 : 0, 'f', 1) << " %)\n";
        return 0;
    }

    QList<double> perProduct, sets;
    PassResult lastOld, lastNew;
    qint64 peakOld = 0, peakNew = 0;
    for (int round = 0; round < rounds; ++round) {
        // Interleaved the same way: odd rounds run the per-product pass first, even rounds the
        // pass over sets.
        for (bool useSets : {round % 2 == 1, round % 2 == 0}) {
            // Per-product passes run only in the first perProductRounds rounds. With 5 rounds and
            // 2 per-product rounds, sets get 5 timings and per product gets 2.
            if (!useSets && round >= perProductRounds)
                continue;
            const PassResult r = run(useSets);
            if (!r.ok) {
                out << (useSets ? "set pass" : "per-product pass") << " failed: " << r.error << "\n";
                return 1;
            }
            out << "  round " << round + 1 << (useSets ? " sets:        " : " per product: ")
                << QString::number(r.seconds, 'f', 3) << " s, modified " << r.modified << "\n";
            out.flush();
            (useSets ? sets : perProduct) << r.seconds;
            (useSets ? lastNew : lastOld) = r;
            qint64 &peak = useSets ? peakNew : peakOld;
            // Keeps the largest growth seen over all passes of that kind.
            peak = std::max(peak, r.memory);
        }
    }
    const double mOld = median(perProduct), mNew = median(sets);
    struct rusage usage {};
    // On Linux ru_maxrss is in kilobytes, hence the division by 1024 to get MB.
    getrusage(RUSAGE_SELF, &usage);
    out << "prices-and-stock pass over " << n << " linked products, 1 % changed (modified " << lastNew.modified << " per pass), "
        << rounds << " rounds (per-product pass: " << perProduct.size() << ")\n";
    if (!onlySets)
        out << "  median per product pass: " << QString::number(mOld, 'f', 3) << " s ("
            << QString::number(mOld * 1000 / n, 'f', 3) << " ms per product)\n";
    out << "  median set pass:         " << QString::number(mNew, 'f', 3) << " s (" << QString::number(mNew * 1000 / n, 'f', 3)
        << " ms per product)\n";
    if (!onlySets)
        out << "  ratio: " << QString::number(mOld / mNew, 'f', 1) << "x\n";
    // Divides each pass's counts by n. For example, 40 WF-MAG trips over 2000 products prints
    // 0.0200.
    auto trips = [&](const PassResult &r) {
        return QStringLiteral("WF-MAG %1, MySQL %2, web API %3")
            .arg(QString::number(double(r.wfmag) / n, 'f', 4), QString::number(double(r.mysql) / n, 'f', 4),
                 QString::number(double(r.webApi) / n, 'f', 4));
    };
    if (!onlySets)
        out << "  round trips per product, per product pass: " << trips(lastOld) << "\n";
    out << "  round trips per product, set pass:         " << trips(lastNew) << "\n";
    out << "  peak resident growth during a pass: per product " << peakOld / (1024 * 1024) << " MB, sets "
        << peakNew / (1024 * 1024) << " MB (process peak " << usage.ru_maxrss / 1024 << " MB, stand-ins included)\n";
    return 0;
}
