// The article picker's search as the operator types: for every key of a few
// typed texts (catalogue index, part of a name with Polish letters, bar code)
// the search query runs against the WF-MAG sandbox (QODBC -> FreeTDS -> TDS)
// over N articles of the order warehouse and its rows are read. Prints the
// median, 90th percentile and longest time per key.
//   bench_article_search [N] [rounds]   defaults 20000 and 3

#include "core/erp/ArticleSearch.h"
#include "tools/wfmag-sandbox/tds/WfmagSandboxInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>

namespace {

// Takes the vector by value, so the sort reorders only its own copy. The index is p times the
// count, truncated and clamped to the last element. For 10 times, p = 0.5 picks index 5, the upper
// of the two middle values. p = 0.9 picks index 9, and p = 1.0 gives 10, which is clamped to 9,
// the longest time.
double percentile(QVector<double> v, double p)
{
    // With no samples the report prints 0.0 instead of indexing an empty vector.
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(p * v.size()))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // QString::toInt yields 0 for a non-numeric argument, so such an argument stores no articles
    // or runs no rounds.
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20000;
    const int rounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 3;

    wfmag::SandboxInstance sandbox;
    QString error;
    if (!sandbox.start(&error)) {
        out << "sandbox: " << error << "\n";
        return 1;
    }
    // The named connection "ms" leaves the default connection alone; every query below passes it
    // explicitly.
    QSqlDatabase ms = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("ms"));
    ms.setDatabaseName(sandbox.connectionString());
    if (!ms.open()) {
        out << ms.lastError().text() << "\n";
        return 1;
    }

    // A catalogue of N articles in warehouse 1: names from a few Polish words.
    const QStringList nouns = {QStringLiteral("Wąż ogrodowy"), QStringLiteral("Łopata"),  QStringLiteral("Żarówka LED"),
                               QStringLiteral("Śruba"),        QStringLiteral("Grabie"),  QStringLiteral("Konewka"),
                               QStringLiteral("Zraszacz"),     QStringLiteral("Sekator"), QStringLiteral("Taczka"),
                               QStringLiteral("Kosiarka"),     QStringLiteral("Nożyce"),  QStringLiteral("Rękawice")};
    const QStringList traits = {QStringLiteral("zielony"), QStringLiteral("czarny"), QStringLiteral("żółty"),
                                QStringLiteral("mocny"),   QStringLiteral("lekki"),  QStringLiteral("ręczny")};
    QElapsedTimer fill;
    fill.start();
    // One multi-row insert per 500 articles. For N = 1200 that is three statements of 500, 500 and
    // 200 rows.
    for (int first = 0; first < n; first += 500) {
        QStringList rows;
        // The noun cycles with i % 12 and the trait with (i / 12) % 6. For i = 13 this gives noun
        // index 1, trait index 1 and number 13 % 97 = 13, index 'IDX-000013' and bar code '590'
        // followed by '0000000013'.
        for (int i = first; i < std::min(n, first + 500); ++i)
            rows << QStringLiteral("(1, 'IDX-%1', '%2 %3 %4', '590%5', 'Towar', 1, '23', '23')")
                        .arg(i, 6, 10, QLatin1Char('0'))
                        .arg(nouns.at(i % nouns.size()), traits.at((i / nouns.size()) % traits.size()))
                        .arg(i % 97)
                        .arg(i, 10, 10, QLatin1Char('0'));
        QSqlQuery q(ms);
        // Any failed batch prints the driver's error and ends the run with exit code 1.
        if (!q.exec(QStringLiteral("insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, KOD_KRESKOWY, RODZAJ, "
                                   "ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU) values ")
                    + rows.join(QStringLiteral(", ")))) {
            out << q.lastError().text() << "\n";
            return 1;
        }
    }
    out << n << " articles stored in " << fill.elapsed() / 1000.0 << " s\n";

    // What the operator types, key by key.
    const QStringList typed = {QStringLiteral("wąż ogr"), QStringLiteral("IDX-0123"), QStringLiteral("żółty"),
                               QStringLiteral("5900000123"), QStringLiteral("sekator lek")};
    // The query text is fetched once and reused for every keystroke.
    const QString sql = ArticleSearch::Sql();
    QVector<double> times;
    qint64 rowsRead = 0;
    int capped = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &text : typed) {
            // Each prefix of a typed text is one timed search, so "żółty" gives five searches. The
            // five texts give 7 + 8 + 5 + 10 + 11 = 41 searches per round, or 123 with the default
            // 3 rounds.
            for (int keys = 1; keys <= text.size(); ++keys) {
                QElapsedTimer t;
                t.start();
                QSqlQuery q(ms);
                q.setForwardOnly(true);
                if (!ArticleSearch::Open(q, sql, 1, text.left(keys), &error)) {
                    out << error << "\n";
                    return 1;
                }
                int rows = 0;
                // The timer keeps running while every row is fetched, so a key's time covers
                // reading its rows, not just executing the query.
                while (q.next())
                    ++rows;
                times << t.nsecsElapsed() / 1e6;
                rowsRead += rows;
                // Counts the keys whose result held more rows than ArticleSearch::kMaxRows.
                capped += rows > ArticleSearch::kMaxRows ? 1 : 0;
            }
        }
    }
    out << "article search over " << n << " articles, " << times.size() << " keystrokes (" << rounds << " rounds), "
        << rowsRead / std::max<qsizetype>(1, times.size()) << " rows per key on average, " << capped << " capped\n";
    out << "  median per keystroke: " << QString::number(percentile(times, 0.5), 'f', 1) << " ms\n";
    out << "  90th percentile:      " << QString::number(percentile(times, 0.9), 'f', 1) << " ms\n";
    out << "  longest:              " << QString::number(percentile(times, 1.0), 'f', 1) << " ms\n";
    return 0;
}
