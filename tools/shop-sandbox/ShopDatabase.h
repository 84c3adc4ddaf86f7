#pragma once

#include <QSqlDatabase>
#include <QString>

namespace shopsandbox {

// The shop's MySQL tables: creating them and filling them with data.
class ShopDatabase
{
public:
    // Runs an SQL text of several statements. Statements end with ";" at the end
    // of a line; "--" comment lines are skipped. Stops at the first failing
    // statement and reports its error.
    static bool runScript(QSqlDatabase &db, const QString &script, QString *error = nullptr);

    // Creates the shop's tables (those already present are kept).
    static bool installSchema(QSqlDatabase &db, QString *error = nullptr);

    // Empties every shop table (the schema stays).
    static bool clearData(QSqlDatabase &db, QString *error = nullptr);

    // Fills empty tables with the demo shop: a category tree, products
    // "ART-0001".."ART-0200" and "SKL-0001".."SKL-0100", producers, tax rates,
    // availability bands, countries, customers and orders. Always the same data.
    static bool seedDemo(QSqlDatabase &db, QString *error = nullptr);

    // Order statuses, tax rates, availability bands, countries and the PLN
    // currency, without products, customers or orders: what a shop has right
    // after its installation. Used by the "empty" seed.
    static bool seedBasics(QSqlDatabase &db, QString *error = nullptr);

    // Number of demo products in each group.
    static constexpr int DemoMatchedProducts = 200;
    static constexpr int DemoUnmatchedProducts = 100;
};

} // namespace shopsandbox
