#pragma once

#include "TSyncSwitches.h"

#include <QSqlRecord>
#include <QVariant>

#include <array>

// What the update pass would change on one linked product: the WF-MAG article
// row (article export query) against the shop row (shop product query), under
// the switches. Both ways of running the pass decide with this one function,
// so a product is changed under the same rules whichever way it is reached.
struct TProductDiff {
    bool name = false;
    bool code = false;
    bool description = false;
    bool producer = false; // the producer must be looked up (maybe created) for the article's name
    bool price = false;
    bool vatRate = false;
    bool stock = false;

    bool any() const { return name || code || description || producer || price || vatRate || stock; }

    static TProductDiff Compare(const TSyncSwitches &switches, const QSqlRecord &article, const QSqlRecord &shop);

    // True when writing the article's wholesale prices would change the stored
    // rows of the product (shopRows: its st_product_has_wholesale rows with
    // the columns price_a to opt_price_brutto_c; none means a row would be
    // added). Prices are compared as the shop's two-decimal columns keep them.
    static bool WholesaleWriteChanges(const QSqlRecord &article, const QList<QSqlRecord> &shopRows);

    // The hundredths the shop's wholesale columns (price_a, price_b, price_c,
    // opt_price_brutto_a, _b, _c) keep when the article's prices are written;
    // false when a price does not fit such a column.
    static bool WholesaleCents(const QSqlRecord &article, std::array<qint64, 6> &cents);
};
