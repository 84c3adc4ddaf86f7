#pragma once

#include "core/engine/TSyncSwitches.h"

#include <QSqlRecord>
#include <QVariant>

#include <array>

// The columns the update pass compares and writes, as the article export
// query and the shop product query name them (both use the same names).
enum class TSyncColumn {
    Name,
    Code,
    Description,
    Producer,
    Stock,
    RetailNet,
    VatRate,
    WholesaleANet,
    WholesaleBNet,
    WholesaleCNet,
    WholesaleAGross,
    WholesaleBGross,
    WholesaleCGross,
    VatCode,
    AvailabilityId,
    Count
};

// One row of either query, read by column. A column the row lacks reads as
// an invalid value (as QSqlRecord::value does).
class TSyncRow
{
public:
    virtual ~TSyncRow() = default;
    virtual QVariant value(TSyncColumn column) const = 0;

    static const char *ColumnName(TSyncColumn column);
};

// A row held as a QSqlRecord.
class TSyncRecordRow : public TSyncRow
{
public:
    explicit TSyncRecordRow(const QSqlRecord &record)
        : m_record(record)
    {
    }
    QVariant value(TSyncColumn column) const override { return m_record.value(QLatin1String(ColumnName(column))); }

private:
    const QSqlRecord &m_record;
};

// A row held as a list of values, with where each column sits in it (-1:
// not there); a set read keeps its rows so, without a record per row.
class TSyncValueRow : public TSyncRow
{
public:
    using Columns = std::array<int, int(TSyncColumn::Count)>;
    TSyncValueRow(const QList<QVariant> &values, const Columns &columns)
        : m_values(&values)
        , m_columns(&columns)
    {
    }
    QVariant value(TSyncColumn column) const override
    {
        const int at = (*m_columns)[int(column)];
        return at < 0 || at >= m_values->size() ? QVariant() : m_values->at(at);
    }
    // Where the columns sit in rows shaped as layout.
    static Columns ColumnsOf(const QSqlRecord &layout);

private:
    const QList<QVariant> *m_values;
    const Columns *m_columns;
};

// The stored wholesale prices of a product, as st_product_has_wholesale's
// columns price_a, price_b, price_c, opt_price_brutto_a, _b and _c.
using TWholesaleRow = std::array<QVariant, 6>;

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

    static TProductDiff Compare(const TSyncSwitches &switches, const TSyncRow &article, const TSyncRow &shop);
    static TProductDiff Compare(const TSyncSwitches &switches, const QSqlRecord &article, const QSqlRecord &shop)
    {
        return Compare(switches, TSyncRecordRow(article), TSyncRecordRow(shop));
    }

    // True when writing the article's wholesale prices would change the stored
    // rows of the product (none means a row would be added). Prices are
    // compared as the shop's two-decimal columns keep them. A price the
    // article lacks (WF-MAG has none of that kind for it) is never written,
    // so it changes nothing; an article without any wholesale price adds no
    // row.
    static bool WholesaleWriteChanges(const TSyncRow &article, const QList<TWholesaleRow> &shopRows);

    // The hundredths the shop's wholesale columns (price_a, price_b, price_c,
    // opt_price_brutto_a, _b, _c) keep when the article's prices are written;
    // false when a price does not fit such a column or the article lacks one
    // (such a row is written by itself, column by column).
    static bool WholesaleCents(const TSyncRow &article, std::array<qint64, 6> &cents);
};
