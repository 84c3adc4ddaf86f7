#include "core/engine/SyncCompare.h"

#include <QLocale>

#include <cmath>

namespace SyncCompare {

namespace {

bool isText(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

// Hundredths of a value given in decimal digits, halves away from zero; none
// when the text is not a plain decimal number (an optional sign, digits, an
// optional point and digits; spaces around it) or too long for the
// arithmetic. Read by hand: the pass asks this for every price it compares.
std::optional<qint64> centsOfDecimalText(QStringView text)
{
    text = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-')))
        negative = text[at++] == QLatin1Char('-');
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const qsizetype wholeStart = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    const QStringView wholeDigits = text.mid(wholeStart, at - wholeStart);
    QStringView fractionDigits;
    if (at < text.size() && text[at] == QLatin1Char('.')) {
        const qsizetype fractionStart = ++at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        fractionDigits = text.mid(fractionStart, at - fractionStart);
    }
    if (at != text.size() || (wholeDigits.isEmpty() && fractionDigits.isEmpty()))
        return std::nullopt;
    qsizetype first = 0;
    while (wholeDigits.size() - first > 1 && wholeDigits[first] == QLatin1Char('0'))
        ++first;
    if (wholeDigits.size() - first > 15)
        return std::nullopt;
    qint64 cents = 0;
    for (qsizetype k = first; k < wholeDigits.size(); ++k)
        cents = cents * 10 + (wholeDigits[k].unicode() - '0');
    auto fractionDigit = [&fractionDigits](qsizetype k) {
        return k < fractionDigits.size() ? fractionDigits[k].unicode() - '0' : 0;
    };
    cents = cents * 100 + fractionDigit(0) * 10 + fractionDigit(1);
    if (fractionDigit(2) >= 5)
        ++cents;
    return negative ? -cents : cents;
}

} // namespace

std::optional<qint64> PriceCents(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (isText(value)) {
        if (const auto cents = centsOfDecimalText(value.toString()))
            return cents;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return 0;
    // The shortest decimal form that reads back as the same double: the digits
    // the value was written with, which the database rounds as well.
    if (const auto cents = centsOfDecimalText(QString::number(d, 'f', QLocale::FloatingPointShortest)))
        return cents;
    const double scaled = std::round(d * 100.0);
    const double limit = 9.0e17;
    return qint64(scaled > limit ? limit : (scaled < -limit ? -limit : scaled));
}

double ShopPrice(const QVariant &articlePrice)
{
    return double(PriceCents(articlePrice).value_or(0)) / 100.0;
}

bool PriceDiffers(const QVariant &articlePrice, const QVariant &shopPrice)
{
    const std::optional<qint64> article = PriceCents(articlePrice);
    if (!article)
        return false; // no such price in WF-MAG: the shop keeps its own
    const std::optional<qint64> shop = PriceCents(shopPrice);
    return !shop || *article != *shop;
}

bool VatRateDiffers(const QVariant &articleRate, const QVariant &shopRate)
{
    if (shopRate.isNull())
        return !articleRate.isNull();
    return (articleRate.isNull() ? 0.0 : articleRate.toDouble()) != shopRate.toDouble();
}

bool TextDiffers(const QVariant &article, const QVariant &shop)
{
    return article.toString() != shop.toString();
}

bool ProducerNeedsLookup(const QVariant &articleProducer, const QVariant &shopProducer)
{
    return !articleProducer.toString().isEmpty() && TextDiffers(articleProducer, shopProducer);
}

qint64 WholeStock(const QVariant &value)
{
    return value.isNull() ? 0 : qint64(std::trunc(value.toDouble()));
}

bool StockDiffers(const QVariant &articleStock, const QVariant &shopStock)
{
    return shopStock.isNull() || WholeStock(shopStock) != WholeStock(articleStock);
}

} // namespace SyncCompare
