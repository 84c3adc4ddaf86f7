#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

class TDM;

// The values of a shop order, checked before anything of it is written to
// WF-MAG: what WF-MAG would refuse half-way, or store as nonsense, stops the
// copy while the order can still stay pending untouched.
namespace OrderCheck {

// One line of the shop order as the shop stores it (null: missing).
struct Line {
    QString name;
    QVariant quantity;
    QVariant netPrice;
    QVariant vat; // percent
};

// Bounds of WF-MAG's columns: prices decimal(14,4), values decimal(14,2).
constexpr double kPriceLimit = 1e10;
constexpr double kValueLimit = 1e12;
// A quantity of ten million or more in one line is taken as a fault of the
// shop's data (the shop's own column tops out at 99,999,999.99, which is
// what an overflowing or mistyped quantity shows up as).
constexpr double kQuantityLimit = 1e7;

// Empty when the order may be copied; otherwise a Polish message that names
// the line and the value.
QString Check(const QVector<Line> &lines, double deliveryCost);

// Check of the shop order's lines as the shop database holds them; a shop
// database error comes back as its message.
QString CheckShopOrder(TDM *dm, qint64 orderId, double deliveryCost);

} // namespace OrderCheck
