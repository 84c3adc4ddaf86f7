#pragma once

// The comparison rules of the update pass: when a WF-MAG value counts as
// different from the shop's, and which value is then sent. Every way of
// running the pass uses these, so that a product is changed under the same
// rules whichever way it is reached.

#include <QVariant>

#include <optional>

namespace SyncCompare {

// A price as the shop keeps it: in hundredths, halves rounded away from zero
// (as a DECIMAL(10,2) column stores the value it is given). The value is read
// as its shortest decimal form, so 12.345 gives 1235 although the binary
// double is a little below it. None for a null value.
std::optional<qint64> PriceCents(const QVariant &value);

// The retail price to send for a WF-MAG price: rounded to the shop's two
// decimals (a null price is 0).
double ShopPrice(const QVariant &articlePrice);

// True when sending the WF-MAG price would change the shop's price, compared
// in the shop's hundredths. A shop price that is null differs from any WF-MAG
// price. A null WF-MAG price (the article has no price of the configured
// kind) never differs: it is not sent, the shop keeps its price.
bool PriceDiffers(const QVariant &articlePrice, const QVariant &shopPrice);

// The same for a VAT rate, compared as a value (a null WF-MAG rate is sent as 0).
bool VatRateDiffers(const QVariant &articleRate, const QVariant &shopRate);

// Texts compare exactly: letter case and spaces count; null is the empty text.
bool TextDiffers(const QVariant &article, const QVariant &shop);

// True when the product's producer has to be looked up (and maybe created) for
// the WF-MAG producer name: the name is not empty and differs from the shop's.
// An article without a producer leaves the shop's producer as it is (the
// product update cannot take a producer away).
bool ProducerNeedsLookup(const QVariant &articleProducer, const QVariant &shopProducer);

// A stock quantity as the whole number the shop keeps (fractions dropped,
// null is 0).
qint64 WholeStock(const QVariant &value);

// True when the WF-MAG stock differs from the shop's (a null shop stock
// always differs).
bool StockDiffers(const QVariant &articleStock, const QVariant &shopStock);

} // namespace SyncCompare
