// Link records, the update pass and the export of articles to the shop.
#include "TIntegratorClass.h"

#include "TRunJournal.h"

#include "SoapTypes.h"
#include "StopRequest.h"
#include "SyncCompare.h"
#include "TAppConfig.h"
#include "TBulkSync.h"
#include "TDM.h"
#include "TProductDiff.h"
#include "TSoteSOAP.h"
#include "TWFMagFirmClass.h"
#include "WFMagFunctions.h"
#include "WFMagTransaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace {

QString idText(qint64 id)
{
    return QString::number(id);
}

// Columns of the shop's country table that may be asked for.
const QStringList &countryColumns()
{
    static const QStringList columns{QStringLiteral("id"), QStringLiteral("iso_a2"), QStringLiteral("iso_a3"),
                                     QStringLiteral("opt_name"), QStringLiteral("name")};
    return columns;
}

} // namespace

TIntegratorClass::TIntegratorClass(TDM *dm, const QSqlDatabase &msConnection, TWFMagFirmClass *firm, TWFMagUserClass *user,
                                   TAppConfig *config, const QSqlDatabase &myConnection)
    : m_dm(dm)
    , m_msConnection(msConnection)
    , m_firm(firm)
    , m_user(user)
    , m_config(config)
    , m_myConnection(myConnection)
{
}

bool TIntegratorClass::ensureWFMagConnection(QString *error)
{
    if (m_msConnection.isOpen())
        return true;
    QString reconnectError;
    if (WFMagTransaction::Reconnect(m_msConnection, &reconnectError)) {
        m_dm->WriteLog(QStringLiteral("Połączenie z bazą WF-MAG zostało nawiązane ponownie."));
        return true;
    }
    if (error)
        *error = QStringLiteral("Brak połączenia z bazą WF-MAG: ") + reconnectError;
    return false;
}

void TIntegratorClass::resetWFMagConnection(const QString &reason)
{
    QString reconnectError;
    const bool reopened = WFMagTransaction::Reconnect(m_msConnection, &reconnectError);
    m_dm->WriteLog(reason
                   + (reopened ? QStringLiteral(" Połączenie z bazą WF-MAG nawiązano ponownie.")
                               : QStringLiteral(" Nie udało się ponownie połączyć z bazą WF-MAG: ") + reconnectError));
}

bool TIntegratorClass::execShop(QSqlQuery &q, const QString &sql, const SqlParams &params, QString *error, bool read)
{
    const bool ok = read ? m_dm->ShopRead(q, sql, params) : m_dm->ShopWrite(q, sql, params);
    if (!ok && error)
        *error = m_dm->ShopQueryError(q);
    return ok;
}

// ---------------------------------------------------------------- products

bool TIntegratorClass::IsProductLinked(qint64 productId, QString *error)
{
    QSqlQuery q;
    return execShop(q, QStringLiteral("select product_id from ol_wfmag_product_ext where product_id = %1").arg(idText(productId)),
                    {}, error, true)
           && q.next();
}

bool TIntegratorClass::writeLink(bool linked, const QString &lookupError, const QString &updateSql, const QString &insertSql,
                                 const SqlParams &params, QString *error)
{
    if (!lookupError.isEmpty()) {
        if (error)
            *error = lookupError;
        return false;
    }
    QSqlQuery q;
    return execShop(q, linked ? updateSql : insertSql, params, error, false);
}

bool TIntegratorClass::LinkProduct(const QString &catalogueIndex, qint64 productId, QString *error)
{
    QString lookupError;
    const bool linked = IsProductLinked(productId, &lookupError);
    const QVariant index = catalogueIndex.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(catalogueIndex);
    return writeLink(
        linked, lookupError,
        QStringLiteral("update ol_wfmag_product_ext set wfmag_indeks_katalogowy = :wfmagIndeksKat where product_id = :Id;"),
        QStringLiteral("insert into ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) values(:Id, :wfmagIndeksKat);"),
        {{QStringLiteral(":Id"), productId}, {QStringLiteral(":wfmagIndeksKat"), index}}, error);
}

bool TIntegratorClass::UnlinkProduct(qint64 productId, QString *error)
{
    QSqlQuery q;
    return execShop(q, QStringLiteral("delete from ol_wfmag_product_ext where product_id = %1").arg(idText(productId)), {}, error,
                    false);
}

bool TIntegratorClass::CleanupProductLinks(QString *error)
{
    QSqlQuery q;
    return execShop(q, QStringLiteral("delete from ol_wfmag_product_ext where product_id not in (select id from st_product)"), {},
                    error, false);
}

qint64 TIntegratorClass::FindProductByWFMagIndex(const QString &catalogueIndex, QString *error)
{
    if (!CleanupProductLinks(error))
        return -1;
    QSqlQuery q;
    if (!execShop(q,
                  QStringLiteral("select product_id from ol_wfmag_product_ext where wfmag_indeks_katalogowy = :wfmagIndeksKat"),
                  {{QStringLiteral(":wfmagIndeksKat"), catalogueIndex}}, error, true)
        || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

bool TIntegratorClass::IsProductInCategory(qint64 categoryId, qint64 productId, QString *error)
{
    QSqlQuery q;
    return execShop(q,
                    QStringLiteral("select product_id from st_product_has_category where product_id = %1 and category_id = %2")
                        .arg(idText(productId), idText(categoryId)),
                    {}, error, true)
           && q.next();
}

// ---------------------------------------------------------------- categories

bool TIntegratorClass::CleanupCategoryLinks(QString *error)
{
    QSqlQuery q;
    return execShop(q, QStringLiteral("delete from ol_wfmag_category_ext where category_id not in (select id from st_category)"),
                    {}, error, false);
}

bool TIntegratorClass::IsCategoryLinked(qint64 categoryId, QString *error)
{
    if (!CleanupCategoryLinks(error))
        return false;
    QSqlQuery q;
    return execShop(
               q, QStringLiteral("select category_id from ol_wfmag_category_ext where category_id = %1").arg(idText(categoryId)),
               {}, error, true)
           && q.next();
}

bool TIntegratorClass::LinkCategory(int wfmagCategoryId, qint64 categoryId, QString *error)
{
    QString lookupError;
    const bool linked = IsCategoryLinked(categoryId, &lookupError);
    const QVariant node = wfmagCategoryId > 0 ? QVariant(wfmagCategoryId) : QVariant(QMetaType(QMetaType::Int));
    return writeLink(
        linked, lookupError,
        QStringLiteral("update ol_wfmag_category_ext set wfmag_id_kategorii_tree = :wfmagCatId where category_id = :CatId;"),
        QStringLiteral("insert into ol_wfmag_category_ext (category_id, wfmag_id_kategorii_tree) values(:CatId, :wfmagCatId);"),
        {{QStringLiteral(":CatId"), categoryId}, {QStringLiteral(":wfmagCatId"), node}}, error);
}

bool TIntegratorClass::UnlinkCategory(qint64 categoryId, QString *error)
{
    QSqlQuery q;
    return execShop(q, QStringLiteral("delete from ol_wfmag_category_ext where category_id = %1").arg(idText(categoryId)), {},
                    error, false);
}

// ---------------------------------------------------------------- customers

bool TIntegratorClass::CleanupCustomerLinks(QString *error)
{
    QSqlQuery q;
    return execShop(
        q, QStringLiteral("delete from ol_wfmag_guard_user_ext where guard_user_id not in (select id from sf_guard_user)"), {},
        error, false);
}

bool TIntegratorClass::IsCustomerLinked(qint64 accountId, QString *error)
{
    if (!CleanupCustomerLinks(error))
        return false;
    QSqlQuery q;
    return execShop(q,
                    QStringLiteral("select guard_user_id from ol_wfmag_guard_user_ext where guard_user_id = %1")
                        .arg(idText(accountId)),
                    {}, error, true)
           && q.next();
}

bool TIntegratorClass::LinkCustomer(int contractorId, qint64 accountId, QString *error)
{
    QString lookupError;
    const bool linked = IsCustomerLinked(accountId, &lookupError);
    const QVariant contractor = contractorId > 0 ? QVariant(contractorId) : QVariant(QMetaType(QMetaType::Int));
    return writeLink(
        linked, lookupError,
        QStringLiteral(
            "update ol_wfmag_guard_user_ext set wfmag_id_kontrahenta = :wfmagCustId where guard_user_id = :GuardUserId;"),
        QStringLiteral(
            "insert into ol_wfmag_guard_user_ext (guard_user_id, wfmag_id_kontrahenta) values(:GuardUserId, :wfmagCustId);"),
        {{QStringLiteral(":GuardUserId"), accountId}, {QStringLiteral(":wfmagCustId"), contractor}}, error);
}

// ---------------------------------------------------------------- lookups

QString TIntegratorClass::GetWFMagOrderIds(qint64 orderId, QString *error)
{
    QSqlQuery q;
    if (!execShop(q, QStringLiteral("SELECT wfmag_id_zamowienia FROM ol_wfmag_order_ext where order_id = :id"),
                  {{QStringLiteral(":id"), orderId}}, error, true))
        return QString();
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    return ids.join(QLatin1Char(','));
}

QString TIntegratorClass::GetCategoryTreeSQL()
{
    return QStringLiteral("SELECT -1 as id, null as parent_id, '<Bez kategorii>' as cat_name, null as wfmag_id_kategorii_tree "
                          "union all "
                          "SELECT cat.id, cat.parent_id, cat.opt_name as cat_name "
                          ", ol_cat_ext.wfmag_id_kategorii_tree "
                          "FROM st_category cat "
                          "LEFT JOIN ol_wfmag_category_ext ol_cat_ext "
                          "on (cat.id = ol_cat_ext.category_id) ");
}

qint64 TIntegratorClass::GetProducerId(const QString &producerName, QString &error)
{
    if (producerName.isEmpty())
        return 0;
    QSqlQuery q;
    QString lookupError;
    if (!execShop(q, QStringLiteral("select id from st_producer where opt_name = :nazwaProducenta"),
                  {{QStringLiteral(":nazwaProducenta"), producerName}}, &lookupError, true)) {
        // Not the same as "no such producer": a second one would be made.
        error = QStringLiteral("Nie można odczytać producenta \"%1\" z bazy sklepu: %2").arg(producerName, lookupError);
        return 0;
    }
    if (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (id > 0)
            return id;
    }
    if (!SoteProducerService) {
        error = QStringLiteral("Brak połączenia z WebAPI sklepu.");
        return 0;
    }
    const qint64 id = SoteProducerService->CreateProducer(producerName, QString(), error);
    if (id <= 0 && error.isEmpty())
        error = QStringLiteral("Sklep nie utworzył producenta \"%1\".").arg(producerName);
    return id > 0 ? id : 0;
}

std::optional<qint64> TIntegratorClass::productProducerChange(qint64 productId, const QString &producerName, QString &error)
{
    error.clear();
    const qint64 id = GetProducerId(producerName, error);
    if (id <= 0)
        return std::nullopt;
    // The shop may know the name in another letter case: the same producer is no change.
    QSqlQuery q;
    QString readError;
    if (!execShop(q, QStringLiteral("select producer_id from st_product where id = :Id"), {{QStringLiteral(":Id"), productId}},
                  &readError, true)) {
        error = readError;
        return std::nullopt;
    }
    if (q.next() && !q.value(0).isNull() && q.value(0).toLongLong() == id)
        return std::nullopt;
    return id;
}

QString TIntegratorClass::GetCountryField(const QString &column, qint64 countryId)
{
    QString result = QStringLiteral("PL");
    const int known = countryColumns().indexOf(column.trimmed().toLower());
    if (known < 0)
        return result; // only the table's own columns go into the statement
    QSqlQuery q;
    if (execShop(q,
                 QStringLiteral("select %1 from st_countries where id = %2").arg(countryColumns().at(known), idText(countryId)),
                 {}, nullptr, true)
        && q.next())
        result = q.value(0).toString();
    return result;
}

qint64 TIntegratorClass::GetAvailabilityIdForStock(qint64 quantity)
{
    QSqlQuery q;
    if (!execShop(q, QStringLiteral("SELECT id FROM st_availability where stock_from <= :qty order by stock_from desc limit 1;"),
                  {{QStringLiteral(":qty"), quantity}}, nullptr, true)
        || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// ---------------------------------------------------------------- update pass

namespace {

enum class RowOutcome { Done, Failed, Error };

} // namespace

qint64 TIntegratorClass::AvailabilityForStockWrite(const QVariant &current, std::optional<qint64> band)
{
    if (band && *band >= 0 && (current.isNull() || current.toLongLong() != *band))
        return *band;
    return current.isNull() ? -1 : current.toLongLong();
}

void TIntegratorClass::UpdateProductStock(qint64 availabilityId, qint64 stock, qint64 productId)
{
    QSqlQuery q;
    execShop(q, QStringLiteral("update st_product set stock = :Stock, availability_id = :availability where id = :Id;"),
             {{QStringLiteral(":Id"), productId},
              {QStringLiteral(":Stock"), stock},
              {QStringLiteral(":availability"),
               availabilityId == -1 ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(availabilityId)}},
             nullptr, false); // a mirror write: errors are ignored
}

bool TIntegratorClass::HasWholesalePrices(qint64 productId)
{
    QSqlQuery q;
    return execShop(q, QStringLiteral("select id from st_product_has_wholesale where product_id = %1").arg(idText(productId)), {},
                    nullptr, true)
           && q.next();
}

void TIntegratorClass::UpdateWholesalePrices(const QSqlRecord &article, qint64 productId)
{
    UpdateWholesalePrices(TSyncRecordRow(article), productId);
}

void TIntegratorClass::UpdateWholesalePrices(const TSyncRow &article, qint64 productId)
{
    // A price WF-MAG does not have is left out: the shop keeps what it holds
    // (a new row leaves it empty). Only these fixed column names go into the
    // statement; the prices are bound.
    static const struct {
        const char *column;
        TSyncColumn price;
    } kColumns[] = {{"price_a", TSyncColumn::WholesaleANet},
                    {"price_b", TSyncColumn::WholesaleBNet},
                    {"price_c", TSyncColumn::WholesaleCNet},
                    {"opt_price_brutto_a", TSyncColumn::WholesaleAGross},
                    {"opt_price_brutto_b", TSyncColumn::WholesaleBGross},
                    {"opt_price_brutto_c", TSyncColumn::WholesaleCGross}};
    SqlParams params{{QStringLiteral(":product_id"), productId}};
    QStringList columns;
    for (const auto &c : kColumns) {
        const QVariant price = article.value(c.price);
        if (price.isNull())
            continue;
        const QString column = QLatin1String(c.column);
        columns << column;
        params.append({QLatin1Char(':') + column, price.toDouble()});
    }
    if (columns.isEmpty())
        return;
    QSqlQuery q;
    if (HasWholesalePrices(productId)) {
        QStringList assignments;
        for (const QString &column : std::as_const(columns))
            assignments << QStringLiteral("%1 = :%1").arg(column);
        execShop(q,
                 QStringLiteral("update st_product_has_wholesale set \n  %1\nwhere product_id = :product_id;")
                     .arg(assignments.join(QStringLiteral("\n, "))),
                 params, nullptr, false);
    } else {
        execShop(q,
                 QStringLiteral("insert into st_product_has_wholesale\n(product_id, %1)\nvalues(:product_id, :%2);")
                     .arg(columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :"))),
                 params, nullptr, false);
    }
}

bool TIntegratorClass::SynchronizeProduct(const TSyncSwitches &switches, const QSqlQuery &article, QString &error, bool &modified,
                                          qint64 productId, QSqlQuery &shopQuery)
{
    error.clear();
    modified = false;
    if (productId <= 0)
        return true;
    QSqlQuery shop;
    if (!execShop(shop, shopQuery.lastQuery(), {{QStringLiteral(":Id"), productId}}, &error, true))
        return false;
    if (!shop.next())
        return true; // the product no longer exists
    const QSqlRecord articleRow = article.record();
    const QSqlRecord shopRow = shop.record();
    shop.finish();
    const TSyncRecordRow articleValues(articleRow), shopValues(shopRow);
    return SynchronizeProductRow(switches, articleValues, shopValues, TProductDiff::Compare(switches, articleValues, shopValues),
                                 true, productId, error, modified);
}

bool TIntegratorClass::SynchronizeProductRow(const TSyncSwitches &switches, const TSyncRow &article, const TSyncRow &shop,
                                             const TProductDiff &diff, bool mirrorWrites, qint64 productId, QString &error,
                                             bool &modified)
{
    error.clear();
    modified = false;
    using namespace SyncCompare;
    using C = TSyncColumn;
    auto articleValue = [&article](C column) { return article.value(column); };

    std::optional<QString> name, code, description;
    std::optional<qint64> producer;
    std::optional<double> price, vatRate;
    QString vatCode;
    QString producerError;
    if (switches.productData) {
        vatCode = articleValue(C::VatCode).toString();
        if (diff.name)
            name = articleValue(C::Name).toString();
        if (diff.code)
            code = articleValue(C::Code).toString();
        if (diff.description)
            description = articleValue(C::Description).toString();
        if (diff.producer)
            producer = productProducerChange(productId, articleValue(C::Producer).toString(), producerError);
    }
    if (switches.prices) {
        if (mirrorWrites)
            UpdateWholesalePrices(article, productId);
        if (diff.price)
            price = ShopPrice(articleValue(C::RetailNet));
        if (diff.vatRate)
            vatRate = articleValue(C::VatRate).toDouble();
    }
    if (switches.stock && diff.stock) {
        if (mirrorWrites) {
            const qint64 stock = WholeStock(articleValue(C::Stock));
            std::optional<qint64> band;
            if (switches.setAvailability)
                band = GetAvailabilityIdForStock(stock);
            UpdateProductStock(AvailabilityForStockWrite(shop.value(C::AvailabilityId), band), stock, productId);
        }
        modified = true;
    }
    // A price the article lacks is not written (the shop keeps its own), and
    // a producer that could not be found or made is not set: either fails the
    // product with its text, the other changes still go to the shop.
    QStringList problems;
    if (switches.prices) {
        const QString missing = MissingPrices(article);
        if (!missing.isEmpty())
            problems << QStringLiteral("brak ceny w WF-MAG: %1; w sklepie pozostaje dotychczasowa cena.").arg(missing);
    }
    if (!producerError.isEmpty())
        problems << producerError;
    auto withProblems = [&problems, &error](bool result) {
        if (problems.isEmpty())
            return result;
        if (!error.isEmpty())
            problems << error;
        error = problems.join(QStringLiteral("\r\n"));
        return false;
    };
    if (!name && !code && !description && !producer && !price && !vatRate)
        return withProblems(true);
    if (!SoteProductService) {
        error = QStringLiteral("Brak połączenia z WebAPI sklepu.");
        return withProblems(false);
    }
    try {
        if (SoteProductService->ModifyProduct(productId, name, code, description, std::nullopt, producer, std::nullopt, price,
                                              vatRate, std::nullopt, std::nullopt, vatCode, error)) {
            modified = true;
            return withProblems(true);
        }
    } catch (const TSoapError &e) {
        error = e.message();
    }
    if (error.isEmpty())
        error = QStringLiteral("Sklep nie przyjął zmian produktu %1.").arg(productId);
    return withProblems(false);
}

QString TIntegratorClass::MissingPrices(const TSyncRow &article) const
{
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    const struct {
        const char *setting;
        int kind;
        TSyncColumn net, gross;
    } kinds[] = {{"WFMAG_CenaDetalicza", wf->CenaDetalicza, TSyncColumn::RetailNet, TSyncColumn::RetailNet},
                 {"WFMAG_CenaHurtowaA", wf->CenaHurtowaA, TSyncColumn::WholesaleANet, TSyncColumn::WholesaleAGross},
                 {"WFMAG_CenaHurtowaB", wf->CenaHurtowaB, TSyncColumn::WholesaleBNet, TSyncColumn::WholesaleBGross},
                 {"WFMAG_CenaHurtowaC", wf->CenaHurtowaC, TSyncColumn::WholesaleCNet, TSyncColumn::WholesaleCGross}};
    QStringList missing;
    for (const auto &k : kinds)
        if (article.value(k.net).isNull() || article.value(k.gross).isNull())
            missing << QStringLiteral("%1 = %2").arg(QLatin1String(k.setting)).arg(k.kind);
    return missing.join(QStringLiteral(", "));
}

bool TIntegratorClass::CheckSyncSettings(const TSyncSwitches &switches, QString &error)
{
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    const int firm = m_firm->FirmId();
    // What WF-MAG has: id -> firm of each warehouse and price kind, read once.
    auto readIds = [this, &error](const QString &sql, const QString &what, QHash<int, int> &ids) {
        QSqlQuery q(m_msConnection);
        QString readError;
        if (!SqlRun::Open(q, sql, {}, &readError)) {
            error = QStringLiteral("Nie można odczytać %1 z bazy WF-MAG: %2").arg(what, readError);
            if (SqlRun::IsTimeout(readError))
                resetWFMagConnection(error);
            else
                m_dm->WriteLog(error);
            return false;
        }
        while (q.next())
            ids.insert(q.value(0).toInt(), q.value(1).toInt());
        return true;
    };
    QHash<int, int> warehouses, priceKinds;
    if (!readIds(QStringLiteral("select ID_MAGAZYNU, ID_FIRMY from dbo.MAGAZYN"), QStringLiteral("magazynów"), warehouses))
        return false;
    if (switches.prices
        && !readIds(QStringLiteral("select ID_CENY, ID_FIRMY from dbo.CENA"), QStringLiteral("rodzajów cen"), priceKinds))
        return false;

    QStringList wrong;
    // The articles are matched in the firm's default warehouse, and their
    // prices are those of the firm's price kinds.
    if (warehouses.value(wf->DomyslnyMagazyn, -1) != firm)
        wrong << QStringLiteral(
                     "Ustawienie WFMAG_DomyslnyMagazyn wskazuje magazyn %1, którego nie ma w firmie WF-MAG (id firmy %2).")
                     .arg(wf->DomyslnyMagazyn)
                     .arg(firm);
    if (switches.prices) {
        const struct {
            const char *setting;
            int kind;
        } kinds[] = {{"WFMAG_CenaDetalicza", wf->CenaDetalicza},
                     {"WFMAG_CenaHurtowaA", wf->CenaHurtowaA},
                     {"WFMAG_CenaHurtowaB", wf->CenaHurtowaB},
                     {"WFMAG_CenaHurtowaC", wf->CenaHurtowaC}};
        for (const auto &k : kinds)
            if (priceKinds.value(k.kind, -1) != firm)
                wrong << QStringLiteral("Ustawienie %1 wskazuje rodzaj ceny %2, którego nie ma w firmie WF-MAG (id firmy %3).")
                             .arg(QLatin1String(k.setting))
                             .arg(k.kind)
                             .arg(firm);
    }
    // Stock may be summed over warehouses of any firm.
    if (switches.stock) {
        QList<int> summed;
        QString listError;
        if (!TWFMAGConfig::ParseWarehouseList(wf->SumujMagazyny, summed, listError))
            wrong << listError;
        for (const int id : std::as_const(summed))
            if (!warehouses.contains(id))
                wrong << QStringLiteral("Ustawienie WFMAG_SumujMagazyny wskazuje magazyn %1, którego nie ma w WF-MAG.").arg(id);
    }
    if (wrong.isEmpty())
        return true;
    wrong << QStringLiteral("Nic nie zostało zapisane w sklepie; popraw ustawienia w konfiguratorze.");
    error = wrong.join(QStringLiteral("\r\n"));
    m_dm->WriteLog(error);
    return false;
}

QString TIntegratorClass::ArticleQueryWithoutWhere(const QString &articleSql)
{
    QString sql = articleSql;
    const int where =
        sql.lastIndexOf(QRegularExpression(QStringLiteral("\\bwhere\\b"), QRegularExpression::CaseInsensitiveOption));
    if (where >= 0)
        sql.truncate(where);
    return sql;
}

bool TIntegratorClass::ReadProductLinks(const QString &productIds, QList<QPair<qint64, QString>> &links, QString &error)
{
    links.clear();
    // Only validated integers go into the list of product ids.
    QString idFilter;
    if (!productIds.trimmed().isEmpty()) {
        QStringList ids;
        for (const QString &part : productIds.split(QLatin1Char(','))) {
            bool ok = false;
            const qint64 id = part.trimmed().toLongLong(&ok);
            if (!ok) {
                error = QStringLiteral("Nieprawidłowa lista produktów: %1").arg(productIds);
                return false;
            }
            ids << QString::number(id);
        }
        idFilter = QStringLiteral("\n and product_id in (%1)").arg(ids.join(QLatin1Char(',')));
    }
    QSqlQuery q;
    if (!execShop(q,
                  QStringLiteral("SELECT distinct * FROM ol_wfmag_product_ext d where wfmag_indeks_katalogowy is not null")
                      + idFilter,
                  {}, &error, true))
        return false; // reported, not passed over as a success
    while (q.next())
        links.append({q.value(QStringLiteral("product_id")).toLongLong(),
                      q.value(QStringLiteral("wfmag_indeks_katalogowy")).toString().trimmed()});
    return true;
}

void TIntegratorClass::CollectPassError(QString &collected, const QString &text)
{
    if (!text.isEmpty() && collected.size() < 1000) {
        if (!collected.isEmpty())
            collected += QStringLiteral("\r\n");
        collected += text;
    }
}

void TIntegratorClass::FinishPassError(QString &collected, bool success)
{
    if (!success && collected.size() > 1000)
        collected += QStringLiteral("\r\n[...]");
}

void TIntegratorClass::PumpPass(bool pumpMessages)
{
    if (!pumpMessages)
        return;
    if (PumpMessages)
        PumpMessages();
    else
        QCoreApplication::processEvents();
}

QString TIntegratorClass::ArticleLabel(const QString &catalogueIndex)
{
    return QStringLiteral("Artykuł %1: ").arg(catalogueIndex);
}

void TIntegratorClass::EndPassOnTimeout(const QString &catalogueIndex)
{
    resetWFMagConnection(
        ArticleLabel(catalogueIndex)
        + QStringLiteral("serwer WF-MAG nie odpowiedział w wyznaczonym czasie; synchronizacja została przerwana."));
}

bool TIntegratorClass::SynchronizeLinkRow(const TSyncSwitches &switches, QSqlQuery &article, QSqlQuery &shopQuery,
                                          qint64 productId, const QString &catalogueIndex, QString &rowError, bool &rowModified,
                                          bool &endPass)
{
    rowError.clear();
    rowModified = false;
    endPass = false;
    if (catalogueIndex.isEmpty())
        return true;
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    article.bindValue(QStringLiteral(":IdMagazynu"), wf->DomyslnyMagazyn);
    article.bindValue(QStringLiteral(":idCenyDetal"), wf->CenaDetalicza);
    article.bindValue(QStringLiteral(":idCenyHurtA"), wf->CenaHurtowaA);
    article.bindValue(QStringLiteral(":idCenyHurtB"), wf->CenaHurtowaB);
    article.bindValue(QStringLiteral(":idCenyHurtC"), wf->CenaHurtowaC);
    article.bindValue(QStringLiteral(":IndeksKatalogowy"), catalogueIndex);
    if (!article.exec()) {
        const QString text = SqlRun::ServerText(article.lastError());
        rowError = ArticleLabel(catalogueIndex) + text;
        if (!SqlRun::IsTimeout(text) && !SqlRun::IsConnectionLost(text))
            m_dm->Journal()->ProductFailed(productId, catalogueIndex, text); // run journal
        if (SqlRun::IsTimeout(text) || SqlRun::IsConnectionLost(text)) {
            // The server stopped answering or the connection is gone: nothing
            // more is asked of this session; the connection is opened anew
            // and the pass ends here.
            article = QSqlQuery();
            EndPassOnTimeout(catalogueIndex);
            endPass = true;
        }
        return false;
    }
    bool ok = true;
    if (article.next()) {
        ok = SynchronizeProduct(switches, article, rowError, rowModified, productId, shopQuery);
        if (!ok)
            m_dm->Journal()->ProductFailed(productId, catalogueIndex, rowError); // run journal
        if (!rowError.isEmpty())
            rowError.prepend(ArticleLabel(catalogueIndex));
    }
    article.finish();
    return ok;
}

bool TIntegratorClass::SynchronizeProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error,
                                           int &modified, const QString &productIds, bool pumpMessages, const QString &productSql)
{
    error.clear();
    modified = 0;
    bool success = true;
    if (switches.stock && !m_dm->StockSettingError().isEmpty()) {
        error = m_dm->StockSettingError();
        return false;
    }
    if (!ensureWFMagConnection(&error) || !CheckSyncSettings(switches, error))
        return false;

    // The article query for one catalogue index in the order warehouse.
    QSqlQuery article(m_msConnection);
    article.setForwardOnly(true);
    if (!article.prepare(ArticleQueryWithoutWhere(articleSql)
                         + QStringLiteral("where a.ID_MAGAZYNU = :IdMagazynu and a.INDEKS_KATALOGOWY = :IndeksKatalogowy"))) {
        error = SqlRun::ServerText(article.lastError());
        return false;
    }
    QList<QPair<qint64, QString>> rows;
    if (!ReadProductLinks(productIds, rows, error))
        return false;

    QSqlQuery shopQuery(m_myConnection);
    shopQuery.prepare(productSql);
    for (const auto &row : std::as_const(rows)) {
        QString rowError;
        bool rowModified = false;
        bool endPass = false;
        if (SynchronizeLinkRow(switches, article, shopQuery, row.first, row.second, rowError, rowModified, endPass)) {
            if (rowModified)
                ++modified;
        } else {
            success = false;
            CollectPassError(error, rowError);
            if (!m_myConnection.isOpen())
                break; // the shop's database is gone: the pass ends with this error
        }
        if (endPass)
            break;
        PumpPass(pumpMessages);
        if (StopRequest::Requested()) {
            success = false; // the caller reports the run as interrupted
            break;
        }
    }
    FinishPassError(error, success);
    return success;
}

bool TIntegratorClass::SynchronizeLinkedProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error,
                                                 int &modified, const QString &productIds, bool pumpMessages,
                                                 const QString &productSql)
{
    // One selected product costs the same round trips either way.
    const QString ids = productIds.trimmed();
    if (!ids.isEmpty() && !ids.contains(QLatin1Char(',')))
        return SynchronizeProducts(switches, articleSql, error, modified, productIds, pumpMessages, productSql);
    TBulkSync pass(this, m_dm, m_msConnection, m_config);
    return pass.Run(switches, articleSql, error, modified, productIds, pumpMessages, productSql);
}

// ---------------------------------------------------------------- export

qint64 TIntegratorClass::ExportArticleToShop(const QSqlRecord &article, QString &error, qint64 categoryId)
{
    error.clear();
    const QString index = article.value(QStringLiteral("IndeksKatalogowy")).toString();
    const qint64 product = FindProductByWFMagIndex(index, &error);
    if (!error.isEmpty())
        return 0;
    if (!SoteProductService) {
        error = QStringLiteral("Brak połączenia z WebAPI sklepu.");
        return 0;
    }
    if (product > 0) {
        if (IsProductInCategory(categoryId, product, &error))
            return 0;
        if (!error.isEmpty())
            return 0;
        return SoteProductService->LinkProductToCategory(product, categoryId, error) ? product : 0;
    }

    // The new product's stock must not be understated by a warehouse list
    // that cannot be read, nor its producer dropped; its prices and stock
    // come from the configured price kinds and warehouses, which must exist.
    if (!m_dm->StockSettingError().isEmpty()) {
        error = m_dm->StockSettingError();
        return 0;
    }
    TSyncSwitches written;
    written.prices = written.stock = true;
    if (!ensureWFMagConnection(&error) || !CheckSyncSettings(written, error))
        return 0;
    // A product without its retail price would be sold for nothing.
    const TSyncRecordRow articleValues(article);
    if (articleValues.value(TSyncColumn::RetailNet).isNull()) {
        error = ArticleLabel(index)
                + QStringLiteral("brak ceny w WF-MAG: WFMAG_CenaDetalicza = %1; produkt nie został dodany do sklepu.")
                      .arg(m_config->WFMAGConfigDB()->CenaDetalicza);
        return 0;
    }
    const qint64 producer = GetProducerId(article.value(QStringLiteral("Producent")).toString(), error);
    if (!error.isEmpty())
        return 0;

    QString photoMessage;
    QStringList pictures;
    WFMag::GetArticlePhotos(m_msConnection, index, QString(), photoMessage, pictures, m_firm->FirmId());
    if (!photoMessage.isEmpty()) // the product goes without those pictures
        m_dm->WriteLog(QStringLiteral("Zdjęcia artykułu %1: %2").arg(index, photoMessage));
    const qint64 stock = SyncCompare::WholeStock(article.value(QStringLiteral("Stan")));
    const qint64 availability = m_config->WFMAGConfigDB()->SyncStockSetAvailability ? GetAvailabilityIdForStock(stock) : -1;
    qint64 id = 0;
    try {
        id = SoteProductService->CreateProduct(article.value(QStringLiteral("NazwaProduktu")).toString(), index,
                                               article.value(QStringLiteral("OpisProduktu")).toString(), categoryId, producer, 1,
                                               SyncCompare::ShopPrice(article.value(QStringLiteral("CenaDetalN"))),
                                               article.value(QStringLiteral("StawkaVat")).toDouble(),
                                               article.value(QStringLiteral("VatSprzedazy")).toString(), pictures, stock,
                                               availability, error);
    } catch (const TSoapError &e) {
        error = e.message();
        id = 0;
    }
    for (const QString &file : std::as_const(pictures)) {
        const QString name = file.trimmed();
        if (QFile::exists(name))
            QFile::remove(name);
    }
    if (id <= 0)
        return 0;
    QString linkError;
    if (!LinkProduct(index, id, &linkError)) {
        // An unlinked copy would make the next export fail on its code:
        // the new product is taken back.
        QString removeError;
        const bool removed = SoteProductService->RemoveProduct(id, removeError);
        error =
            QStringLiteral("Nie można połączyć nowego produktu sklepu (id %1) z artykułem %2: %3").arg(id).arg(index, linkError);
        error += removed ? QStringLiteral("\r\nProdukt został usunięty ze sklepu.")
                         : QStringLiteral("\r\nNie udało się usunąć produktu ze sklepu: %1").arg(removeError);
        return 0;
    }
    UpdateWholesalePrices(article, id);
    UpdateProductStock(availability, stock, id);
    const QString missing = MissingPrices(articleValues);
    if (!missing.isEmpty()) // the product is there, without those wholesale prices
        error = ArticleLabel(index) + QStringLiteral("brak ceny w WF-MAG: %1; produkt dodano bez tej ceny.").arg(missing);
    return id;
}
