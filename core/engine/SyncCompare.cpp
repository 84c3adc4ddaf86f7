#include "SyncCompare.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace SyncCompare {

namespace {

bool isText(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

// Hundredths of a value given in decimal digits, halves away from zero; none
// when the text is not a plain decimal number or too long for the arithmetic.
std::optional<qint64> centsOfDecimalText(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = decimal.match(text.trimmed());
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return std::nullopt;
    QString whole = m.captured(2);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > 15)
        return std::nullopt;
    const QString fraction = m.captured(3) + QStringLiteral("000");
    qint64 cents = whole.toLongLong() * 100 + fraction.left(2).toLongLong();
    if (fraction.at(2) >= QLatin1Char('5'))
        ++cents;
    return m.captured(1) == QLatin1String("-") ? -cents : cents;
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
    const std::optional<qint64> shop = PriceCents(shopPrice);
    if (!shop)
        return !articlePrice.isNull();
    return PriceCents(articlePrice).value_or(0) != *shop;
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
