#include "TProductDiff.h"

#include "SyncCompare.h"

#include <cmath>
#include <optional>

namespace {

// Hundredths of a price as the shop's DECIMAL(10,2) column keeps the number
// written to it; none when it does not fit such a column, so that the write
// is never skipped for it.
std::optional<qint64> storedCents(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e8)
        return std::nullopt;
    const std::optional<qint64> cents = SyncCompare::PriceCents(QVariant(value));
    if (cents && (*cents >= 10000000000LL || *cents <= -10000000000LL))
        return std::nullopt; // rounds beyond the column's ten digits
    return cents;
}

// The article's wholesale prices against the shop's columns, in the order
// the write names them.
const char *const kWholesalePairs[][2] = {{"CenaHurtAN", "price_a"},
                                          {"CenaHurtBN", "price_b"},
                                          {"CenaHurtCN", "price_c"},
                                          {"CenaHurtAB", "opt_price_brutto_a"},
                                          {"CenaHurtBB", "opt_price_brutto_b"},
                                          {"CenaHurtCB", "opt_price_brutto_c"}};

} // namespace

TProductDiff TProductDiff::Compare(const TSyncSwitches &switches, const QSqlRecord &article, const QSqlRecord &shop)
{
    using namespace SyncCompare;
    auto a = [&article](const char *column) { return article.value(QLatin1String(column)); };
    auto s = [&shop](const char *column) { return shop.value(QLatin1String(column)); };
    TProductDiff d;
    if (switches.productData) {
        // WF-MAG keeps no article without a name: an empty one was not read
        // and is never sent.
        d.name = switches.name && !a("NazwaProduktu").toString().isEmpty() && TextDiffers(a("NazwaProduktu"), s("NazwaProduktu"));
        d.code = switches.code && TextDiffers(a("IndeksKatalogowy"), s("IndeksKatalogowy"));
        d.description = switches.description && TextDiffers(a("OpisProduktu"), s("OpisProduktu"));
        d.producer = switches.producer && ProducerNeedsLookup(a("Producent"), s("Producent"));
    }
    if (switches.prices) {
        d.price = PriceDiffers(a("CenaDetalN"), s("CenaDetalN"));
        d.vatRate = VatRateDiffers(a("StawkaVat"), s("StawkaVat"));
    }
    d.stock = switches.stock && StockDiffers(a("Stan"), s("Stan"));
    return d;
}

bool TProductDiff::WholesaleWriteChanges(const QSqlRecord &article, const QList<QSqlRecord> &shopRows)
{
    if (shopRows.isEmpty())
        return true;
    for (const auto &pair : kWholesalePairs) {
        // The write binds the WF-MAG price as a number (a missing price is 0).
        const std::optional<qint64> written = storedCents(article.value(QLatin1String(pair[0])).toDouble());
        if (!written)
            return true;
        for (const QSqlRecord &row : shopRows) {
            const QVariant stored = row.value(QLatin1String(pair[1]));
            if (stored.isNull())
                return true;
            const std::optional<qint64> cents = storedCents(stored.toDouble());
            if (!cents || *cents != *written)
                return true;
        }
    }
    return false;
}

bool TProductDiff::WholesaleCents(const QSqlRecord &article, std::array<qint64, 6> &cents)
{
    for (int k = 0; k < 6; ++k) {
        // The write binds the WF-MAG price as a number (a missing price is 0).
        const std::optional<qint64> c = storedCents(article.value(QLatin1String(kWholesalePairs[k][0])).toDouble());
        if (!c)
            return false;
        cents[k] = *c;
    }
    return true;
}
