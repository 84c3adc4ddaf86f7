#pragma once

// WF-MAG's own database inside the sandbox: its tables, views, user types and
// stored procedures, and the demo data set.

#include "tools/wfmag-sandbox/engine/SqlEngine.h"

#include <QDate>

namespace wfmag {

enum class Seed { Empty, Demo };

// Name of the WF-MAG database the sandbox serves.
QString defaultDatabaseName(); // "WFMAG_DEMO"

// Opens the engine on dataDir (empty = in memory) with the WF-MAG database
// installed: on a new store its objects are created (and, with Seed::Demo, the
// demo data loaded); master gets [dbo].[WAPRODBREG] listing it. Procedures are
// registered on every open.
std::unique_ptr<Engine> openWfmag(const QString &dataDir, Seed seed, QString *error = nullptr);

// Installs WF-MAG's objects (and with Seed::Demo its demo data) into the
// existing, empty database named database of engine, and lists it in master.
bool installWfmag(Engine &engine, const QString &database, Seed seed, QString *error = nullptr);

// Makes WF-MAG's stored procedures callable in database.
void registerWfmagProcedures(Engine &engine, const QString &database);

// WF-MAG day numbers: day 0 is 28 December 1800 (1 January 2010 = 76340).
int toWfmagDate(const QDate &date);
QDate fromWfmagDate(int day);

// HASLO of dbo.UZYTKOWNIK for an operator: SHA-1 over the code page 1250 bytes
// of "ewa ni loda<id>" + password + "grotnika", 40 upper-case hex digits.
QString wfmagPasswordHash(int userId, const QString &password);

// Demo data facts other components rely on.
namespace demo {
constexpr int kShopFirmId = 1;          // firm of the demo shop (MAG = 1)
constexpr int kShopWarehouseId = 1;     // the demo shop's default warehouse
constexpr int kDefaultContractorId = 1; // contractor for shop orders without a linked customer
constexpr int kArticleCount = 300;      // "ART-0001" .. "ART-0300" in warehouse 1
constexpr int kRetailPriceId = 1;       // dbo.CENA of firm 1: retail
constexpr int kWholesaleAPriceId = 2;   // wholesale A, B, C follow
constexpr int kWholesaleBPriceId = 3;
constexpr int kWholesaleCPriceId = 4;
inline const char *transportIndex()
{
    return "USL-TRANSPORT";
}
} // namespace demo

} // namespace wfmag
