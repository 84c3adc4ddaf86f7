// One prices-and-stock pass over N linked products after 1 % of them changed
// in WF-MAG, against both stand-ins; prints the time and the round trips per
// product.
//   bench_sync_pass [N]

#include "EngineStage.h"
#include "TIntegratorClass.h"
#include "TSyncSwitches.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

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
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;
    const int changed = std::max(1, n / 100);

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
            batch << QStringLiteral("insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN)"
                                    " values (1, 'BEN-%1', 'Artykuł %1', 1, '23', '23', %2)")
                         .arg(i, 5, 10, QLatin1Char('0'))
                         .arg(i % 50);
        if (const QString e = stage.wfmagSql(batch.join(QLatin1Char('\n'))); !e.isEmpty()) {
            out << e << "\n";
            return 1;
        }
    }
    stage.wfmagSql(QStringLiteral("insert into dbo.CENA_ARTYKULU (ID_ARTYKULU, ID_CENY, CENA_NETTO, CENA_BRUTTO)"
                                  " select a.ID_ARTYKULU, c.ID_CENY, 10 * c.ID_CENY, 12.3 * c.ID_CENY from dbo.ARTYKUL a, dbo.CENA c"
                                  " where a.INDEKS_KATALOGOWY like 'BEN-%' and c.ID_FIRMY = 1 and c.ID_CENY <= 4"));
    // Shop: the same products, already in step, linked.
    QStringList rows;
    for (int i = 1; i <= n; ++i)
        rows << QStringLiteral("('BEN-%1', 'Artykuł %1', 10, %2, (select id from st_tax where vat = 23 limit 1))")
                    .arg(i, 5, 10, QLatin1Char('0'))
                    .arg(i % 50);
    if (const QString e = stage.shopSql(QStringLiteral("insert into st_product (code, opt_name, price, stock, tax_id) values ")
                                        + rows.join(QLatin1Char(',')) + QStringLiteral(";\n"
                                        "insert into ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) select id, code from st_product;"));
        !e.isEmpty()) {
        out << e << "\n";
        return 1;
    }
    TIntegratorClass *integrator = stage.dm->Integrator();
    TSyncSwitches s;
    s.prices = true;
    s.stock = true;
    int modified = 0;
    integrator->SynchronizeProducts(s, stage.dm->msQryArtsToExportSql(), error, modified, QString(), false,
                                    QString::fromUtf8(TDM::kArtDataToCompareSql)); // first pass writes the wholesale rows
    out << "setup of " << n << " linked products: " << setup.elapsed() / 1000.0 << " s\n";

    // 1 % changes in WF-MAG: half prices, half stock.
    QStringList changes;
    for (int i = 1; i <= changed; ++i) {
        const QString index = QStringLiteral("BEN-%1").arg(i * (n / changed), 5, 10, QLatin1Char('0'));
        if (i % 2)
            changes << QStringLiteral("update dbo.CENA_ARTYKULU set CENA_NETTO = CENA_NETTO + 1 where ID_CENY = 1 and ID_ARTYKULU = "
                                      "(select ID_ARTYKULU from dbo.ARTYKUL where INDEKS_KATALOGOWY = '%1' and ID_MAGAZYNU = 1)").arg(index);
        else
            changes << QStringLiteral("update dbo.ARTYKUL set STAN = STAN + 5 where INDEKS_KATALOGOWY = '%1'").arg(index);
    }
    stage.wfmagSql(changes.join(QLatin1Char('\n')));

    stage.shop->clearRequests();
    const qint64 questionsBefore = mysqlQuestions(stage.dm->myConn());
    QElapsedTimer pass;
    pass.start();
    const bool ok = integrator->SynchronizeProducts(s, stage.dm->msQryArtsToExportSql(), error, modified, QString(), false,
                                                    QString::fromUtf8(TDM::kArtDataToCompareSql));
    const double seconds = pass.elapsed() / 1000.0;
    const qint64 questions = mysqlQuestions(stage.dm->myConn()) - questionsBefore - 1;
    const int webApi = stage.shop->requests().size();
    out << "prices-and-stock pass over " << n << " products, " << changed << " changed: " << (ok ? "ok" : "failed")
        << ", modified " << modified << "\n";
    out << "  time: " << seconds << " s (" << QString::number(seconds * 1000 / n, 'f', 2) << " ms per product)\n";
    out << "  round trips per product: WF-MAG 1 (article query), MySQL " << QString::number(double(questions) / n, 'f', 2)
        << ", web API " << QString::number(double(webApi) / n, 'f', 3) << "\n";
    if (!ok)
        out << error << "\n";
    return ok ? 0 : 1;
}
