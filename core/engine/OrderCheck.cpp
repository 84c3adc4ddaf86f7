/*
 * Checks a shop order's lines and delivery cost against WF-MAG's column bounds before anything is
 * copied, returning the first problem as a message or an empty string. CheckShopOrder reads the
 * lines from the shop database in id order and passes them to Check. number() accepts only
 * non-null, finite numeric values, and shown() formats a value for the messages.
 */
#include "core/engine/OrderCheck.h"

#include "core/engine/TDM.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace OrderCheck {

namespace {

// Null, non-numeric, infinite or NaN values all give false. *out is written whenever the value is
// not null.
bool number(const QVariant &v, double *out)
{
    if (v.isNull())
        return false;
    bool ok = false;
    *out = v.toDouble(&ok);
    return ok && std::isfinite(*out);
}

QString shown(double v)
{
    return QString::number(v, 'f', 2);
}

// Numbers print with two decimals, null prints a fixed placeholder, and anything else prints its
// raw text, so an unparsable entry appears as the shop stored it.
QString shown(const QVariant &v)
{
    double d = 0;
    if (number(v, &d))
        return shown(d);
    return v.isNull() ? QStringLiteral("(brak)") : v.toString();
}

} // namespace

// Stops at the first bad line. Each line is checked in this order: quantity, VAT, price, then line
// value.
QString Check(const QVector<Line> &lines, double deliveryCost)
{
    if (lines.isEmpty())
        return QStringLiteral("Zamówienie nie ma żadnej pozycji.");
    double total = 0;
    for (const Line &line : lines) {
        const QString which = QStringLiteral("Pozycja \u201E%1\u201D: ").arg(line.name);
        double quantity = 0, price = 0, vat = 0;
        if (!number(line.quantity, &quantity) || quantity <= 0 || quantity >= kQuantityLimit)
            return which + QStringLiteral("nieprawidłowa ilość %1.").arg(shown(line.quantity));
        if (!number(line.vat, &vat) || vat < 0 || vat > 100)
            return which + QStringLiteral("nieprawidłowa stawka VAT %1 (dozwolona od 0 do 100).").arg(shown(line.vat));
        // The limit applies to the gross unit price: net 100 at 23 % VAT gives 123.
        if (!number(line.netPrice, &price) || price < 0 || price * (1 + vat / 100) >= kPriceLimit)
            return which + QStringLiteral("nieprawidłowa cena %1.").arg(shown(line.netPrice));
        // Gross line value. Example: 2 × 100 × 1.23 = 246, which is added to total.
        const double value = quantity * price * (1 + vat / 100);
        if (value >= kValueLimit)
            return which + QStringLiteral("wartość pozycji przekracza zakres WF-MAG.");
        total += value;
    }
    if (!std::isfinite(deliveryCost) || deliveryCost < 0 || deliveryCost >= kPriceLimit)
        return QStringLiteral("Nieprawidłowy koszt dostawy %1.").arg(shown(deliveryCost));
    // The whole order plus delivery must stay below the value limit, even when every line passed
    // its own check.
    if (total + deliveryCost >= kValueLimit)
        return QStringLiteral("Wartość zamówienia przekracza zakres WF-MAG.");
    return QString();
}

QString CheckShopOrder(TDM *dm, qint64 orderId, double deliveryCost)
{
    QSqlQuery q;
    if (!dm->ShopRead(q,
                      QStringLiteral("SELECT op.name, op.quantity, op.price, op.vat FROM st_order_product op "
                                     "WHERE op.order_id = :orderId ORDER BY op.id"),
                      {{QStringLiteral(":orderId"), orderId}}))
        return QStringLiteral("Błąd bazy danych sklepu: ") + q.lastError().text();
    QVector<Line> lines;
    // An order with no rows reaches Check as an empty list and gets the no-lines message.
    while (q.next())
        lines.append({q.value(0).toString(), q.value(1), q.value(2), q.value(3)});
    return Check(lines, deliveryCost);
}

} // namespace OrderCheck
