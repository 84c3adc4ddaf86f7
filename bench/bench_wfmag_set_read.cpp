// The WF-MAG stand-in's engine alone (no TDS, no driver) answering the update
// pass's set read: the article export query with the summed-warehouse stock,
// the four price types and a list of 500 bound catalogue indexes, over N
// articles, chunk after chunk. Prints the median time of a whole sweep and
// the time per article row.
//   bench_wfmag_set_read [N] [rounds]   defaults 10000 and 5

#include "core/engine/TDM.h"
#include "tools/wfmag-sandbox/wfmag/WfmagDatabase.h"
#include "tools/wfmag-sandbox/wfmag/WfmagSql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

using namespace wfmag;
using sql::intValue;
using sql::textValue;

namespace {

// Returns the text of the first message item with severity above 10, which in SQL Server marks an
// error rather than information, or an empty string when there is none.
QString failure(const QVector<Item> &items)
{
    for (const Item &i : items)
        if (i.kind == Item::Message && i.severity > 10)
            return i.text;
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int n = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5;
    QString error;
    std::unique_ptr<Engine> engine = openWfmag(QString(), Seed::Empty, &error);
    if (!engine) {
        out << error << "\n";
        return 1;
    }
    // Every statement of the run goes through this one session.
    std::unique_ptr<Session> s = engine->connect(defaultDatabaseName(), QStringLiteral("sa"));
    for (int first = 1; first <= n; first += 200) {
        QStringList batch;
        for (int i = first; i < first + 200 && i <= n; ++i)
            batch << QStringLiteral(
                         "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, ID_JEDNOSTKI, VAT_SPRZEDAZY, "
                         "VAT_ZAKUPU, STAN) values (1, 'BEN-%1', 'Artykuł %1', 1, '23', '23', %2)")
                         .arg(i, 6, 10, QLatin1Char('0'))
                         .arg(i % 50);
        if (const QString e = failure(s->execute(batch.join(QLatin1Char('\n')))); !e.isEmpty()) {
            out << e << "\n";
            return 1;
        }
    }
    s->execute(QStringLiteral("insert into dbo.CENA_ARTYKULU (ID_ARTYKULU, ID_CENY, CENA_NETTO, CENA_BRUTTO)"
                              " select a.ID_ARTYKULU, c.ID_CENY, 10 * c.ID_CENY, 12.3 * c.ID_CENY from dbo.ARTYKUL a, dbo.CENA c"
                              " where a.INDEKS_KATALOGOWY like 'BEN-%' and c.ID_FIRMY = 1 and c.ID_CENY <= 4"));

    // Chunks hold 500 indexes, while the IN list always has 512 placeholders, so the same
    // statement text serves every chunk.
    const int chunk = 500;
    QStringList placeholders;
    for (int k = 0; k < 512; ++k)
        placeholders << QStringLiteral("@ix%1").arg(k);
    // The client's article query with the stock summed over warehouse 1, for
    // a list of catalogue indexes, its parameters written as the server takes them.
    QStringList lines = QString::fromUtf8(TDM::kArtsToExportSql).split(QStringLiteral("\r\n"));
    for (QString &line : lines)
        if (line.contains(QLatin1String(", Stan =")))
            line = QStringLiteral(", Stan = (select sum(astan.STAN - astan.ZAREZERWOWANO) from dbo.ARTYKUL astan  where "
                                  "astan.Indeks_katalogowy = a.indeks_katalogowy and astan.id_magazynu in (1))");
    QString sql = lines.join(QStringLiteral("\r\n"));
    // Cuts the text at its last "where", dropping the original filter. A ':' anywhere in the text
    // then becomes '@', and the new filter on warehouse and index list is appended.
    sql.truncate(sql.lastIndexOf(QLatin1String("where")));
    sql = sql.replace(QLatin1Char(':'), QLatin1Char('@'))
          + QStringLiteral("where a.ID_MAGAZYNU = @IdMagazynu and a.INDEKS_KATALOGOWY in (%1)")
                .arg(placeholders.join(QStringLiteral(", ")));

    QList<double> times;
    qint64 rows = 0;
    for (int round = 0; round < rounds; ++round) {
        // Reset every round, so the printed count is the rows of one sweep.
        rows = 0;
        QElapsedTimer t;
        t.start();
        for (int first = 1; first <= n; first += chunk) {
            QVector<Param> params{{QStringLiteral("@IdMagazynu"), intValue(1)},
                                  {QStringLiteral("@idCenyDetal"), intValue(1)},
                                  {QStringLiteral("@idCenyHurtA"), intValue(2)},
                                  {QStringLiteral("@idCenyHurtB"), intValue(3)},
                                  {QStringLiteral("@idCenyHurtC"), intValue(4)}};
            // Placeholders past the chunk's end, or past n, repeat the chunk's last index. With n
            // = 10000 and first = 9501, k = 500 to 511 all bind BEN-010000. With first = 1, k ≥
            // 499 all bind BEN-000500.
            for (int k = 0; k < 512; ++k)
                params.append(
                    {placeholders[k], textValue(QStringLiteral("BEN-%1").arg(std::min(first + k, std::min(n, first + chunk - 1)),
                                                                             6, 10, QLatin1Char('0')))});
            const QVector<Item> items = s->execute(sql, params);
            if (const QString e = failure(items); !e.isEmpty()) {
                out << e << "\n";
                return 1;
            }
            for (const Item &i : items)
                if (i.kind == Item::ResultSet)
                    rows += i.rows.size();
        }
        // nsecsElapsed / 1e6 records the sweep in milliseconds.
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    // The middle element after sorting: index 2 of 5 rounds. With an even count it takes the upper
    // of the two middle values.
    const double median = times[times.size() / 2];
    // Microseconds per row are median ms × 1000 / rows. max(1, rows) keeps a sweep that returned
    // no rows from dividing by zero.
    out << "set read of " << rows << " article rows in chunks of " << chunk << ": median " << QString::number(median, 'f', 1)
        << " ms (" << QString::number(median * 1000 / std::max<qint64>(1, rows), 'f', 1) << " us per row), " << rounds
        << " rounds\n";
    return 0;
}
