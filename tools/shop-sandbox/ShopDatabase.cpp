/*
 * Fills the shop tables for the sandbox: it runs SQL scripts split into statements, installs the
 * schema from a Qt resource, truncates the listed shop tables and seeds either the basic reference
 * rows or a whole demo shop. Seeding goes through RowWriter inside one transaction; the writer
 * stops at the first failed statement, and finish then rolls back or commits. The demo seed relies
 * on the ids the basic rows get from their insertion order and draws everything else from a
 * fixed-seed generator, so the same calls in the same order give the same shop on every run.
 */
#include "tools/shop-sandbox/ShopDatabase.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <vector>

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one; installSchema
// calls it before opening the resource file.
static void initShopSandboxResources()
{
    // The schema lives in a static library's resources, which need explicit registration.
    Q_INIT_RESOURCE(shop_sandbox);
}

namespace shopsandbox {

namespace {

// clearData truncates each of these with foreign key checks off, so the order here need not follow
// the references between tables; a new shop table must be added here to be emptied.
const char *const ShopTables[] = {
    "st_order_product",
    "st_order",
    "st_order_user_data_delivery",
    "st_order_user_data_billing",
    "st_order_currency",
    "st_order_delivery",
    "st_order_status",
    "st_user_data",
    "sf_guard_user",
    "st_countries",
    "st_product_image",
    "st_product_has_wholesale",
    "st_product_has_category",
    "st_product",
    "st_category",
    "st_producer",
    "st_availability",
    "st_tax",
};

double round2(double v)
{
    // Rounds to cents, with halves going away from zero, e.g. 9.99 / 1.23 = 8.1219... gives
    // 812.19..., which rounds to 812, so 8.12.
    return std::round(v * 100.0) / 100.0;
}

// Gross price the way MySQL's ROUND(price * (1 + vat / 100), 2) computes it on
// DECIMAL values: in whole cents, halves away from zero.
double grossOf(double net, double vat)
{
    // Snapping the net price to whole cents first keeps float noise in net * 100 from shifting the
    // result: net 19.99 at vat 23 gives 1999 cents, 1999 * 123 / 100 = 2458.77, rounded to 2459,
    // so 24.59.
    const double cents = std::llround(net * 100.0);
    return std::round(cents * (100.0 + vat) / 100.0) / 100.0;
}

// Inserts rows one at a time and remembers the first error.
class RowWriter
{
public:
    explicit RowWriter(QSqlDatabase &db)
        : m_db(db)
    {
    }

    // Returns the new row's auto-increment id, or 0 when this insert fails or an earlier statement
    // already failed, so a long run of inserts can be checked once at the end.
    qint64 insert(const char *table, const QStringList &columns, const QVariantList &values)
    {
        if (!m_error.isEmpty())
            return 0;
        // One placeholder per column; values are bound by position, so values must list as many
        // items as columns, in the same order.
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(m_db);
        // Only the values are bound; the table and column names are pasted into the SQL text as
        // given.
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(QLatin1String(table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            // The table name is kept with the driver's text so the error shows which insert
            // failed; later calls see m_error set and do nothing.
            m_error = QStringLiteral("%1: %2").arg(QLatin1String(table), q.lastError().text());
            return 0;
        }
        return q.lastInsertId().toLongLong();
    }

    // Runs any prepared statement with positional values under the same stop-at-first-error rule
    // as insert.
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        if (!m_error.isEmpty())
            return false;
        QSqlQuery q(m_db);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            m_error = q.lastError().text();
            return false;
        }
        return true;
    }

    const QString &error() const { return m_error; }

private:
    QSqlDatabase &m_db;
    QString m_error;
};

// A null QVariant typed as int, so the bound value is an SQL NULL, as for a top-level category's
// parent_id or a guest order's user id.
QVariant nullInt()
{
    return QVariant(QMetaType::fromType<int>());
}

// A null QVariant typed as text, used for optional columns such as flat, company and vat_number.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// One fixed moment shared by all seeded rows, so their timestamps come out the same on every run;
// the function-local static is built on first use.
const QDateTime &demoEpoch()
{
    static const QDateTime t(QDate(2026, 10, 1), QTime(8, 0));
    return t;
}

// Ends the transaction the caller opened: it rolls back when the writer recorded an error,
// otherwise commits, and returns true only when the commit succeeds.
bool finish(QSqlDatabase &db, const RowWriter &w, QString *error)
{
    if (!w.error().isEmpty()) {
        db.rollback();
        if (error)
            *error = w.error();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

// seedDemo assumes these rows get ids 1, 2, ... in the order written, as they do in emptied tables
// whose auto-increment starts at 1. That gives taxes 23%, 8% and 5% ids 1 to 3, availability bands
// 1 to 4, countries PL, DE and CZ ids 1 to 3, statuses 1 to 7 and currencies PLN 1 and EUR 2.
void writeBasics(RowWriter &w)
{
    const QDateTime t = demoEpoch();
    const QStringList taxCols{"vat", "vat_name", "is_default", "created_at", "updated_at"};
    w.insert("st_tax", taxCols, {23.0, "23%", 1, t, t});
    w.insert("st_tax", taxCols, {8.0, "8%", 0, t, t});
    w.insert("st_tax", taxCols, {5.0, "5%", 0, t, t});
    w.insert("st_tax", taxCols, {0.0, "0%", 0, t, t});
    w.insert("st_tax", taxCols, {0.0, "zw", 0, t, t});

    // stock_from holds the lowest stock of each band (0, 1, 5, 20); seedDemo picks the
    // availability id from the stock using these same limits.
    const QStringList avCols{"stock_from", "opt_availability_name", "color", "is_system_default", "created_at", "updated_at"};
    w.insert("st_availability", avCols, {0, QStringLiteral("Brak towaru"), "#cc0000", 0, t, t});
    w.insert("st_availability", avCols, {1, QStringLiteral("Mała ilość"), "#e6a700", 0, t, t});
    w.insert("st_availability", avCols, {5, QStringLiteral("Dostępny"), "#2a9d2a", 1, t, t});
    w.insert("st_availability", avCols, {20, QStringLiteral("Duża dostępność"), "#006400", 0, t, t});

    const QStringList cCols{"iso_a2", "iso_a3", "opt_name", "is_active"};
    const char *const countries[][3] = {
        {"PL", "POL", "Polska"},   {"DE", "DEU", "Niemcy"},          {"CZ", "CZE", "Czechy"},  {"SK", "SVK", "Słowacja"},
        {"LT", "LTU", "Litwa"},    {"UA", "UKR", "Ukraina"},         {"AT", "AUT", "Austria"}, {"FR", "FRA", "Francja"},
        {"NL", "NLD", "Holandia"}, {"GB", "GBR", "Wielka Brytania"},
    };
    for (const auto &c : countries)
        w.insert("st_countries", cCols, {c[0], c[1], QString::fromUtf8(c[2]), 1});

    const QStringList sCols{"opt_name", "type", "is_default", "created_at", "updated_at"};
    // The status ids follow this order; seedDemo treats id 1 as unconfirmed and ids 3 to 6 as
    // paid.
    w.insert("st_order_status", sCols, {QStringLiteral("Oczekuje na realizację"), "ST_PENDING", 1, t, t});
    w.insert("st_order_status", sCols, {QStringLiteral("Oczekuje na płatność"), "ST_PENDING", 0, t, t});
    w.insert("st_order_status", sCols, {QStringLiteral("W realizacji"), "ST_IN_PROGRESS", 0, t, t});
    w.insert("st_order_status", sCols, {QStringLiteral("Przekazane do magazynu"), "ST_IN_PROGRESS", 0, t, t});
    w.insert("st_order_status", sCols, {QStringLiteral("Wysłane"), "ST_COMPLETED", 0, t, t});
    w.insert("st_order_status", sCols, {QStringLiteral("Zrealizowane"), "ST_COMPLETED", 0, t, t});
    w.insert("st_order_status", sCols, {QStringLiteral("Anulowane"), "ST_CANCELED", 0, t, t});

    const QStringList curCols{"name", "shortcut", "exchange", "created_at"};
    w.insert("st_order_currency", curCols, {QStringLiteral("Złoty polski"), "PLN", 1.0, t});
    w.insert("st_order_currency", curCols, {QStringLiteral("Euro"), "EUR", 4.275, t});
}

// Polish letters replaced by their plain forms, for e-mail logins.
QString asciiOnly(const QString &text)
{
    // Characters are matched by position, so from and to must keep the same length and order; any
    // other character passes through unchanged.
    static const QString from = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    static const QString to = QStringLiteral("acelnoszzACELNOSZZ");
    QString out = text;
    for (QChar &ch : out) {
        const int i = from.indexOf(ch);
        if (i >= 0)
            ch = to.at(i);
    }
    return out;
}

// The fields an order line copies from a product, kept so orders can be written after all products
// exist.
struct DemoProduct {
    qint64 id = 0;
    QString code;
    QString name;
    double price = 0;
    double vat = 0;
};

} // namespace

// A statement ends only where a trimmed line ends with ';'; that semicolon is dropped before the
// statement runs. The first failing statement stops the script and reports the driver's text, and
// an empty script returns true.
bool ShopDatabase::runScript(QSqlDatabase &db, const QString &script, QString *error)
{
    QString statement;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Lines starting with "--" are skipped even inside a statement; blank lines are skipped
        // only before a statement starts and are kept within one.
        if (line.startsWith(QLatin1String("--")) || (line.isEmpty() && statement.isEmpty()))
            continue;
        statement += raw + QLatin1Char('\n');
        if (!line.endsWith(QLatin1Char(';')))
            continue;
        QString sql = statement.trimmed();
        statement.clear();
        sql.chop(1);
        // A line holding only ';' gives an empty statement, which is skipped rather than sent to
        // the server.
        if (sql.trimmed().isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    // Text left over without a closing ';' still runs as a final statement.
    if (!statement.trimmed().isEmpty()) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

bool ShopDatabase::installSchema(QSqlDatabase &db, QString *error)
{
    initShopSandboxResources();
    QFile f(QStringLiteral(":/shop-sandbox/shop-schema.sql"));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("shop schema resource missing");
        return false;
    }
    return runScript(db, QString::fromUtf8(f.readAll()), error);
}

bool ShopDatabase::clearData(QSqlDatabase &db, QString *error)
{
    // Foreign key checks are switched off so referenced tables can be truncated in any order.
    QString script = QStringLiteral("SET FOREIGN_KEY_CHECKS = 0;\n");
    for (const char *table : ShopTables)
        script += QStringLiteral("TRUNCATE TABLE %1;\n").arg(QLatin1String(table));
    script += QStringLiteral("SET FOREIGN_KEY_CHECKS = 1;\n");
    const bool ok = runScript(db, script, error);
    // After a failure the script stopped before its last line, so checks are switched back on
    // here, with any error from that ignored, to keep the connection from staying unchecked.
    if (!ok)
        runScript(db, QStringLiteral("SET FOREIGN_KEY_CHECKS = 1;"));
    return ok;
}

// All basic rows go in one transaction, so a failure leaves none of them behind.
bool ShopDatabase::seedBasics(QSqlDatabase &db, QString *error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    RowWriter w(db);
    writeBasics(w);
    return finish(db, w, error);
}

bool ShopDatabase::seedDemo(QSqlDatabase &db, QString *error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    RowWriter w(db);
    writeBasics(w);
    // The fixed seed makes the generated shop repeatable; adding, removing or reordering any rng
    // call changes every value drawn after it.
    QRandomGenerator rng(20261212u);
    const QDateTime t0 = demoEpoch();

    // Producers.
    const QStringList producers{
        "Amica", "Zelmer",   "Fakir",  "Gerlach",  "Ambition", "Łucznik", "Vox Meble",
        "Kler",  "Wittchen", "Ochnik", "Andropol", "Sanwood",  "Kaja",
    };
    std::vector<qint64> producerIds;
    // producerIds.size() is read before push_back, so the URLs are numbered from 1.
    for (const QString &p : producers)
        producerIds.push_back(
            w.insert("st_producer", {"opt_name", "url", "created_at", "updated_at"},
                     {p, QStringLiteral("https://www.example.pl/") + QString::number(producerIds.size() + 1), t0, t0}));

    // Category tree: top level, then children and grandchildren; product
    // groups hang on the leaves.
    struct Leaf {
        qint64 id;
        QStringList nouns;
        // makers must stay valid indexes into producers, as the product loop uses them directly.
        std::vector<int> makers; // indexes into producers; empty: any
    };
    std::vector<Leaf> leaves;
    const QStringList catCols{"parent_id", "opt_name", "opt_description", "main_page",
                              "is_active", "position", "created_at",      "updated_at"};
    // Categories at positions 0 and 1 are flagged for the main page; every category is active.
    auto category = [&](const QVariant &parent, const QString &name, int position) {
        return w.insert("st_category", catCols,
                        {parent, name, QStringLiteral("Kategoria %1").arg(name), position < 2 ? 1 : 0, 1, position, t0, t0});
    };
    const qint64 agd = category(nullInt(), QStringLiteral("AGD"), 0);
    const qint64 small = category(agd, QStringLiteral("Małe AGD"), 0);
    leaves.push_back({category(small, QStringLiteral("Czajniki"), 0), {"Czajnik elektryczny", "Czajnik szklany"}, {0, 1, 5}});
    leaves.push_back(
        {category(small, QStringLiteral("Ekspresy do kawy"), 1), {"Ekspres ciśnieniowy", "Ekspres przelewowy"}, {0, 1}});
    leaves.push_back({category(small, QStringLiteral("Blendery"), 2), {"Blender kielichowy", "Blender ręczny"}, {1, 0, 5}});
    leaves.push_back({category(agd, QStringLiteral("Duże AGD"), 1), {"Pralka", "Zmywarka", "Chłodziarka"}, {0}});
    leaves.push_back({category(agd, QStringLiteral("Odkurzacze"), 2), {"Odkurzacz workowy", "Odkurzacz bezworkowy"}, {1, 2}});
    const qint64 home = category(nullInt(), QStringLiteral("Dom i ogród"), 1);
    leaves.push_back({category(home, QStringLiteral("Meble"), 0), {"Komoda", "Regał", "Stolik kawowy"}, {6, 7, 11}});
    leaves.push_back(
        {category(home, QStringLiteral("Oświetlenie"), 1), {"Lampa stojąca", "Kinkiet", "Lampka biurkowa"}, {12, 11}});
    leaves.push_back({category(home, QStringLiteral("Tekstylia"), 2), {"Pościel bawełniana", "Koc", "Ręcznik kąpielowy"}, {10}});
    const qint64 kitchen = category(nullInt(), QStringLiteral("Kuchnia"), 2);
    leaves.push_back(
        {category(kitchen, QStringLiteral("Garnki i patelnie"), 0), {"Garnek stalowy", "Patelnia ceramiczna"}, {3, 4}});
    leaves.push_back({category(kitchen, QStringLiteral("Sztućce"), 1), {"Komplet sztućców", "Nóż szefa kuchni"}, {3, 4}});
    const qint64 fashion = category(nullInt(), QStringLiteral("Moda"), 3);
    leaves.push_back({category(fashion, QStringLiteral("Torebki"), 0), {"Torebka skórzana", "Listonoszka"}, {8, 9}});
    leaves.push_back({category(fashion, QStringLiteral("Portfele"), 1), {"Portfel męski", "Portfel damski"}, {8, 9}});
    // The sale category is a top-level leaf with no makers, so its products may come from any
    // producer; its id also serves as the extra category for some products.
    leaves.push_back({category(nullInt(), QStringLiteral("Wyprzedaż"), 4), {"Zestaw upominkowy"}, {}});
    const qint64 saleId = leaves.back().id;

    // Products.
    const QStringList variants{"Classic", "Premium", "Eco", "Style", "Pro", "Mini", "Max", "Retro"};
    const QStringList colours{"biały", "czarny", "srebrny", "czerwony", "grafitowy", "beżowy"};
    // Parallel to vatIds: indexes 0 to 3 give 23% (tax id 1), 4 gives 8% (id 2) and 5 gives 5% (id
    // 3), so four draws in six are 23%.
    const double vatRates[] = {23.0, 23.0, 23.0, 23.0, 8.0, 5.0};
    const qint64 vatIds[] = {1, 1, 1, 1, 2, 3};
    const QStringList prodCols{
        "code",      "opt_name",    "opt_short_description", "opt_description", "price",  "price_brutto", "opt_vat",
        "tax_id",    "producer_id", "availability_id",       "stock",           "active", "weight",       "created_at",
        "updated_at"};
    std::vector<DemoProduct> products;
    const int total = DemoMatchedProducts + DemoUnmatchedProducts;
    for (int i = 0; i < total; ++i) {
        const bool matched = i < DemoMatchedProducts;
        // Matched products are coded ART-0001 onward; the rest restart at SKL-0001, e.g. i equal
        // to DemoMatchedProducts gives SKL-0001.
        const QString code = matched ? QStringLiteral("ART-%1").arg(i + 1, 4, 10, QLatin1Char('0'))
                                     : QStringLiteral("SKL-%1").arg(i - DemoMatchedProducts + 1, 4, 10, QLatin1Char('0'));
        const Leaf &leaf = leaves[rng.bounded(int(leaves.size()))];
        const int producer =
            leaf.makers.empty() ? rng.bounded(int(producerIds.size())) : leaf.makers[rng.bounded(int(leaf.makers.size()))];
        const QString name = QStringLiteral("%1 %2 %3 %4")
                                 .arg(leaf.nouns[rng.bounded(leaf.nouns.size())], producers[producer],
                                      variants[rng.bounded(variants.size())], colours[rng.bounded(colours.size())]);
        const int vatIdx = rng.bounded(6);
        // Mostly cheap goods, a few expensive ones; shop prices end in .99 or .49.
        const double u = rng.bounded(1000000) / 1000000.0;
        // Cubing u skews prices towards the low end: u = 0.5 gives 4 + 0.125 * 2995 = 378.375,
        // floored to 378, plus .99 or, one draw in three, .49.
        const double price = std::floor(4.0 + u * u * u * 2995.0) + (rng.bounded(3) == 0 ? 0.49 : 0.99);
        const int stockRoll = rng.bounded(10);
        // One roll in ten gives no stock, two give 1 to 4, and the rest give 5 to 124; the next
        // line maps this to band 1 for 0, 2 for 1 to 4, 3 for 5 to 19 and 4 for 20 and up.
        const int stock = stockRoll == 0 ? 0 : stockRoll < 3 ? 1 + rng.bounded(4) : 5 + rng.bounded(120);
        const qint64 availability = stock == 0 ? 1 : stock < 5 ? 2 : stock < 20 ? 3 : 4;
        const QDateTime created = t0.addSecs(qint64(i) * 3600);
        DemoProduct p;
        p.code = code;
        p.name = name;
        p.price = price;
        p.vat = vatRates[vatIdx];
        // About one product in twenty is inactive, and weights run from 0.1 to 20.09.
        p.id = w.insert("st_product", prodCols,
                        {code, name, QStringLiteral("%1 marki %2.").arg(leaf.nouns[0], producers[producer]),
                         QStringLiteral("<p>%1. Produkt objęty 24-miesięczną gwarancją producenta.</p>").arg(name), price,
                         grossOf(price, p.vat), p.vat, vatIds[vatIdx], producerIds[producer], availability, stock,
                         rng.bounded(20) == 0 ? 0 : 1, 0.1 + rng.bounded(2000) / 100.0, created, created});
        products.push_back(p);
        // Every 37th product has no category at all.
        if (i % 37 != 36) {
            w.insert("st_product_has_category", {"product_id", "category_id", "is_default"}, {p.id, leaf.id, 1});
            if (i % 11 == 0 && leaf.id != saleId)
                w.insert("st_product_has_category", {"product_id", "category_id", "is_default"}, {p.id, saleId, 0});
        }
        if (matched && i % 2 == 0) {
            // Even-indexed matched products get three wholesale tiers at 95%, 90% and 85% of the
            // net price, each with its gross value from grossOf.
            const double a = round2(price * 0.95), b = round2(price * 0.9), c = round2(price * 0.85);
            w.insert(
                "st_product_has_wholesale",
                {"product_id", "price_a", "price_b", "price_c", "opt_price_brutto_a", "opt_price_brutto_b", "opt_price_brutto_c"},
                {p.id, a, b, c, grossOf(a, p.vat), grossOf(b, p.vat), grossOf(c, p.vat)});
        }
    }

    // Customers: an account, its default billing data and, for some, a
    // separate default delivery address.
    const QStringList firstNames{"Anna",  "Piotr",  "Katarzyna", "Tomasz", "Magdalena", "Krzysztof", "Agnieszka",
                                 "Paweł", "Joanna", "Michał",    "Ewa",    "Marcin",    "Zofia",     "Łukasz"};
    const QStringList surnames{"Nowak",     "Kowalski", "Wiśniewski", "Wójcik",    "Kamiński",  "Lewandowski", "Zieliński",
                               "Szymański", "Woźniak",  "Dąbrowski",  "Kozłowski", "Jankowski", "Mazur",       "Krawczyk"};
    const QStringList towns{"Warszawa", "Kraków",   "Łódź",   "Wrocław",   "Poznań",
                            "Gdańsk",   "Szczecin", "Lublin", "Białystok", "Rzeszów"};
    const QStringList codes{"00-950", "30-001", "90-001", "50-001", "60-001", "80-001", "70-001", "20-001", "15-001", "35-001"};
    const QStringList streets{"Marszałkowska", "Długa",       "Piotrkowska", "Świdnicka",
                              "Półwiejska",    "Grunwaldzka", "Kościuszki",  "Lipowa"};
    const QStringList companies{"Handel-Pol Sp. z o.o.", "Biuro Rachunkowe Bilans", "Sklep Pod Lipą s.c.", "Technomax S.A.",
                                "Gastro-Serwis"};
    struct Customer {
        qint64 id;
        QString name, surname, street, house, flat, code, town, phone, company, vat;
        int countryId;
    };
    std::vector<Customer> customers;
    const QStringList udCols{"sf_guard_user_id", "countries_id", "is_billing", "is_default", "name",      "surname",
                             "street",           "house",        "flat",       "code",       "town",      "phone",
                             "company",          "vat_number",   "crypt",      "created_at", "updated_at"};
    // Thirty accounts; names ending in 'a' are treated as female, and their surnames ending in
    // "ski" become "ska".
    for (int i = 0; i < 30; ++i) {
        Customer c;
        c.name = firstNames[i % firstNames.size()];
        QString surname = surnames[(i * 5) % surnames.size()];
        const bool female = c.name.endsWith(QLatin1Char('a'));
        if (female && surname.endsWith(QLatin1String("ski")))
            surname = surname.left(surname.size() - 1) + QLatin1Char('a');
        c.surname = surname;
        // One index picks both the town and its postal code, so towns and codes must stay
        // parallel.
        const int town = rng.bounded(towns.size());
        c.town = towns[town];
        c.code = codes[town];
        c.street = streets[rng.bounded(streets.size())];
        c.house = QString::number(1 + rng.bounded(120));
        c.flat = rng.bounded(3) == 0 ? QString() : QString::number(1 + rng.bounded(60));
        c.phone = QStringLiteral("+48 %1").arg(500000000 + rng.bounded(99999999));
        // Accounts 1, 5, 9, ... are companies with a tax number.
        if (i % 4 == 1) {
            c.company = companies[(i / 4) % companies.size()];
            c.vat = QString::number(5210000000LL + rng.bounded(9999999));
        }
        // Country ids stay within 1 to 3, the ids that countryNames covers in the order loop.
        c.countryId = i == 7 ? 2 : i == 13 ? 3 : 1;
        const QString login =
            QStringLiteral("%1.%2%3@example.pl").arg(asciiOnly(c.name.toLower()), asciiOnly(c.surname.toLower())).arg(i + 1);
        const QDateTime created = t0.addDays(i);
        // Accounts 12 and 25 are inactive, and accounts 5, 11, 17, 23 and 29 are unconfirmed; the
        // salt and password are random hex.
        c.id = w.insert("sf_guard_user",
                        {"username", "algorithm", "salt", "password", "is_active", "is_super_admin", "is_confirm", "last_login",
                         "created_at", "updated_at"},
                        {login, "sha1", QStringLiteral("s%1").arg(rng.generate(), 8, 16, QLatin1Char('0')),
                         QStringLiteral("%1").arg(rng.generate64(), 16, 16, QLatin1Char('0')), i % 13 == 12 ? 0 : 1, 0,
                         i % 6 == 5 ? 0 : 1, created.addDays(20), created, created});
        // Account 29 never completed its data: it has no billing record.
        if (i != 29)
            w.insert("st_user_data", udCols,
                     {c.id, c.countryId, 1, 1, c.name, c.surname, c.street, c.house,
                      c.flat.isEmpty() ? nullText() : QVariant(c.flat), c.code, c.town, c.phone,
                      c.company.isEmpty() ? nullText() : QVariant(c.company), c.vat.isEmpty() ? nullText() : QVariant(c.vat),
                      QStringLiteral("%1").arg(rng.generate(), 8, 16, QLatin1Char('0')), created, created});
        // Accounts 0, 3, ..., 27 also get a separate default delivery record (is_billing 0);
        // account 29 is not among them, so it has no user data at all.
        if (i % 3 == 0)
            w.insert("st_user_data", udCols,
                     {c.id, c.countryId, 0, 1, c.name, c.surname, QStringLiteral("Ogrodowa"), QString::number(3 + i), nullText(),
                      c.code, c.town, c.phone, nullText(), nullText(), nullText(), created, created});
        customers.push_back(c);
    }

    // A product that was ordered and later removed from the shop.
    DemoProduct withdrawn;
    withdrawn.code = QStringLiteral("SKL-0999");
    withdrawn.name = QStringLiteral("Lampa naftowa Retro (wycofana)");
    withdrawn.price = 89.43;
    withdrawn.vat = 23.0;
    // price_brutto 110.0 matches grossOf(89.43, 23): 8943 * 123 / 100 = 10999.89, rounded to 11000
    // cents.
    withdrawn.id = w.insert("st_product", prodCols,
                            {withdrawn.code, withdrawn.name, nullText(), nullText(), withdrawn.price, 110.0, 23.0, 1,
                             producerIds[0], 3, 10, 1, 1.5, t0, t0});

    // Orders.
    struct Delivery {
        const char *name;
        double cost;
    };
    const Delivery deliveries[] = {
        {"Kurier DPD", 12.30}, {"Paczkomat InPost", 9.99}, {"Poczta Polska", 14.50}, {"Odbiór osobisty", 0.0}};
    const int statusCycle[] = {1, 1, 2, 3, 4, 5, 6, 7, 1, 3};
    const QStringList addrCols{"countries_id", "country", "name",  "surname", "street",     "house",     "flat",
                               "code",         "town",    "phone", "company", "vat_number", "created_at"};
    // Index 0 is a placeholder, so a customer's country id indexes the name directly.
    const char *const countryNames[] = {"", "Polska", "Niemcy", "Czechy"};
    for (int i = 0; i < 45; ++i) {
        // Orders 4, 13, 22, 31 and 40 are guest orders with no account.
        const bool guest = i % 9 == 4;
        // Customers are drawn only from the first 29, so no order uses account 29, which has no
        // billing data.
        const Customer &c = customers[rng.bounded(29)];
        const QDateTime created = t0.addDays(10).addSecs(qint64(i) * 5400);
        const QVariantList addr{c.countryId,
                                QString::fromUtf8(countryNames[c.countryId]),
                                c.name,
                                c.surname,
                                c.street,
                                c.house,
                                c.flat.isEmpty() ? nullText() : QVariant(c.flat),
                                c.code,
                                c.town,
                                c.phone,
                                c.company.isEmpty() ? nullText() : QVariant(c.company),
                                c.vat.isEmpty() ? nullText() : QVariant(c.vat),
                                created};
        // Billing and delivery each get their own snapshot row, both copied from the customer's
        // billing data.
        const qint64 billing = w.insert("st_order_user_data_billing", addrCols, addr);
        const qint64 deliveryData = w.insert("st_order_user_data_delivery", addrCols, addr);
        const Delivery &d = deliveries[i % 4];
        const qint64 deliveryId =
            w.insert("st_order_delivery", {"name", "cost", "cost_netto", "opt_vat", "payment_name", "created_at", "updated_at"},
                     {QString::fromUtf8(d.name), d.cost, round2(d.cost / 1.23), 23.0,
                      i % 2 ? QStringLiteral("Przelew") : QStringLiteral("Płatność przy odbiorze"), created, created});
        // Orders 7, 22 and 37 are in EUR (currency id 2); the rest are in PLN.
        const int currency = i % 15 == 7 ? 2 : 1;
        const int status = statusCycle[i % 10];
        const qint64 orderId =
            w.insert("st_order",
                     {"number", "sf_guard_user_id", "order_delivery_id", "order_user_data_delivery_id",
                      "order_user_data_billing_id", "order_currency_id", "order_status_id", "is_confirmed", "description",
                      "opt_total_amount", "opt_is_payed", "opt_client_email", "client_ip", "created_at", "updated_at"},
                     {QStringLiteral("%1/%2").arg(i + 1, 5, 10, QLatin1Char('0')).arg(2026), guest ? nullInt() : QVariant(c.id),
                      deliveryId, deliveryData, billing, currency, status, status == 1 ? 0 : 1,
                      i % 5 == 0 ? QStringLiteral("Proszę o kontakt telefoniczny przed dostawą.") : QString(), 0.0,
                      status >= 3 && status <= 6 ? 1 : 0, QStringLiteral("klient%1@example.pl").arg(i + 1),
                      QStringLiteral("192.0.2.%1").arg(i + 1), created, created});
        // The total starts with the delivery cost and adds gross price times quantity per line,
        // e.g. 9.99 + 2 * 24.59 = 59.17; the rounded sum replaces the 0.0 written with the order.
        double total = d.cost;
        const int lines = 1 + rng.bounded(4);
        for (int l = 0; l < lines; ++l) {
            // The first line of order 2 is the withdrawn product, so one order line refers to a
            // product deleted below.
            const DemoProduct &p = (i == 2 && l == 0) ? withdrawn : products[rng.bounded(int(products.size()))];
            const double qty = 1 + rng.bounded(3);
            const double gross = grossOf(p.price, p.vat);
            total += gross * qty;
            w.insert("st_order_product",
                     {"order_id", "product_id", "code", "name", "price", "price_brutto", "vat", "quantity", "created_at",
                      "updated_at"},
                     {orderId, p.id, p.code, p.name, p.price, gross, p.vat, qty, created, created});
        }
        w.exec(QStringLiteral("UPDATE st_order SET opt_total_amount = ? WHERE id = ?"), {round2(total), orderId});
    }
    // Deleted only after all orders are written; the order line keeps its own copies of the code,
    // name and prices.
    w.exec(QStringLiteral("DELETE FROM st_product WHERE id = ?"), {withdrawn.id});
    // Commits every demo and basic row together, or rolls all of them back if any statement
    // failed.
    return finish(db, w, error);
}

} // namespace shopsandbox
