#include "core/engine/TProductDiff.h"

#include "core/engine/SyncCompare.h"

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

// The article's wholesale prices in the order the write names the columns.
const TSyncColumn kWholesale[6] = {TSyncColumn::WholesaleANet,   TSyncColumn::WholesaleBNet,   TSyncColumn::WholesaleCNet,
                                   TSyncColumn::WholesaleAGross, TSyncColumn::WholesaleBGross, TSyncColumn::WholesaleCGross};

} // namespace

const char *TSyncRow::ColumnName(TSyncColumn column)
{
    switch (column) {
    case TSyncColumn::Name: return "NazwaProduktu";
    case TSyncColumn::Code: return "IndeksKatalogowy";
    case TSyncColumn::Description: return "OpisProduktu";
    case TSyncColumn::Producer: return "Producent";
    case TSyncColumn::Stock: return "Stan";
    case TSyncColumn::RetailNet: return "CenaDetalN";
    case TSyncColumn::VatRate: return "StawkaVat";
    case TSyncColumn::WholesaleANet: return "CenaHurtAN";
    case TSyncColumn::WholesaleBNet: return "CenaHurtBN";
    case TSyncColumn::WholesaleCNet: return "CenaHurtCN";
    case TSyncColumn::WholesaleAGross: return "CenaHurtAB";
    case TSyncColumn::WholesaleBGross: return "CenaHurtBB";
    case TSyncColumn::WholesaleCGross: return "CenaHurtCB";
    case TSyncColumn::VatCode: return "VatSprzedazy";
    case TSyncColumn::AvailabilityId: return "availability_id";
    case TSyncColumn::Count: break;
    }
    return "";
}

TSyncValueRow::Columns TSyncValueRow::ColumnsOf(const QSqlRecord &layout)
{
    Columns columns;
    for (int k = 0; k < int(TSyncColumn::Count); ++k)
        columns[k] = layout.indexOf(QLatin1String(TSyncRow::ColumnName(TSyncColumn(k))));
    return columns;
}

TProductDiff TProductDiff::Compare(const TSyncSwitches &switches, const TSyncRow &article, const TSyncRow &shop)
{
    using namespace SyncCompare;
    using C = TSyncColumn;
    auto a = [&article](C column) { return article.value(column); };
    auto s = [&shop](C column) { return shop.value(column); };
    TProductDiff d;
    if (switches.productData) {
        // WF-MAG keeps no article without a name: an empty one was not read
        // and is never sent.
        const QVariant name = a(C::Name);
        d.name = switches.name && !name.toString().isEmpty() && TextDiffers(name, s(C::Name));
        d.code = switches.code && TextDiffers(a(C::Code), s(C::Code));
        d.description = switches.description && TextDiffers(a(C::Description), s(C::Description));
        d.producer = switches.producer && ProducerNeedsLookup(a(C::Producer), s(C::Producer));
    }
    if (switches.prices) {
        d.price = PriceDiffers(a(C::RetailNet), s(C::RetailNet));
        d.vatRate = VatRateDiffers(a(C::VatRate), s(C::VatRate));
    }
    d.stock = switches.stock && StockDiffers(a(C::Stock), s(C::Stock));
    return d;
}

bool TProductDiff::WholesaleWriteChanges(const TSyncRow &article, const QList<TWholesaleRow> &shopRows)
{
    bool anyPrice = false;
    for (int k = 0; k < 6; ++k) {
        // A price WF-MAG does not have is not written: the shop keeps its own.
        const QVariant price = article.value(kWholesale[k]);
        if (price.isNull())
            continue;
        anyPrice = true;
        const std::optional<qint64> written = storedCents(price.toDouble());
        if (!written)
            return true;
        for (const TWholesaleRow &row : shopRows) {
            const QVariant &stored = row[k];
            if (stored.isNull())
                return true;
            const std::optional<qint64> cents = storedCents(stored.toDouble());
            if (!cents || *cents != *written)
                return true;
        }
    }
    // No row yet: one is added when there is a price to put in it.
    return anyPrice && shopRows.isEmpty();
}

bool TProductDiff::WholesaleCents(const TSyncRow &article, std::array<qint64, 6> &cents)
{
    for (int k = 0; k < 6; ++k) {
        const QVariant price = article.value(kWholesale[k]);
        if (price.isNull())
            return false; // written column by column
        const std::optional<qint64> c = storedCents(price.toDouble());
        if (!c)
            return false;
        cents[k] = *c;
    }
    return true;
}
