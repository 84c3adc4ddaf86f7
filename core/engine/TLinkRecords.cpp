// The link records between shop and WF-MAG objects and the shop lookups.
#include "core/engine/TLinkRecords.h"

#include "core/engine/TDM.h"
#include "core/shop/webapi/TSoteSOAP.h"

#include <QSqlQuery>
#include <QStringList>

namespace {

// Ids are formatted as decimal integers straight into the SQL text; only qint64 values reach it,
// so the statement receives digits and at most a minus sign.
QString idText(qint64 id)
{
    return QString::number(id);
}

// Columns of the shop's country table that may be asked for.
const QStringList &countryColumns()
{
    // Built once, on the first call; GetCountryField matches a trimmed, lower-cased name against
    // this list and puts the list's own spelling into the statement, never the caller's text.
    static const QStringList columns{QStringLiteral("id"), QStringLiteral("iso_a2"), QStringLiteral("iso_a3"),
                                     QStringLiteral("opt_name"), QStringLiteral("name")};
    return columns;
}

} // namespace

// Every method runs its statements through the data module, so it must outlive this object.
TLinkRecords::TLinkRecords(TDM *dm)
    : m_dm(dm)
{
}

// ---------------------------------------------------------------- products

bool TLinkRecords::IsProductLinked(qint64 productId, QString *error)
{
    // True only when the query ran and returned a row, so a database error also reads as "not
    // linked", with error set when the caller gave a pointer.
    QSqlQuery q;
    return m_dm->ShopExec(
               q, QStringLiteral("select product_id from ol_wfmag_product_ext where product_id = %1").arg(idText(productId)), {},
               error, true)
           && q.next();
}

// Shared by the three Link methods: they run the lookup first and hand over its result and its
// error text.
bool TLinkRecords::writeLink(bool linked, const QString &lookupError, const QString &updateSql, const QString &insertSql,
                             const SqlParams &params, QString *error)
{
    // A failed lookup leaves linked false; without this check the insert would run for a row that
    // may already exist, so the lookup's error is reported instead.
    if (!lookupError.isEmpty()) {
        if (error)
            *error = lookupError;
        return false;
    }
    QSqlQuery q;
    // Writes pass false as the last argument and reads pass true, throughout this file.
    return m_dm->ShopExec(q, linked ? updateSql : insertSql, params, error, false);
}

bool TLinkRecords::LinkProduct(const QString &catalogueIndex, qint64 productId, QString *error)
{
    QString lookupError;
    // The lookup's error goes to a local string so that writeLink, not the lookup, decides what
    // the caller sees.
    const bool linked = IsProductLinked(productId, &lookupError);
    // An empty index is stored as SQL NULL (a null string QVariant), so LinkProduct with an empty
    // index keeps the product's link row but clears its catalogue index.
    const QVariant index = catalogueIndex.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(catalogueIndex);
    return writeLink(
        linked, lookupError,
        QStringLiteral("update ol_wfmag_product_ext set wfmag_indeks_katalogowy = :wfmagIndeksKat where product_id = :Id;"),
        QStringLiteral("insert into ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) values(:Id, :wfmagIndeksKat);"),
        {{QStringLiteral(":Id"), productId}, {QStringLiteral(":wfmagIndeksKat"), index}}, error);
}

bool TLinkRecords::UnlinkProduct(qint64 productId, QString *error)
{
    QSqlQuery q;
    // Only the link row goes; the shop product is untouched. Unlinking a product with no link row
    // succeeds and removes nothing.
    return m_dm->ShopExec(q, QStringLiteral("delete from ol_wfmag_product_ext where product_id = %1").arg(idText(productId)), {},
                          error, false);
}

// Removes rows whose product_id no longer exists in st_product, so a catalogue index is never
// resolved to a deleted product.
bool TLinkRecords::CleanupProductLinks(QString *error)
{
    QSqlQuery q;
    return m_dm->ShopExec(q,
                          QStringLiteral("delete from ol_wfmag_product_ext where product_id not in (select id from st_product)"),
                          {}, error, false);
}

qint64 TLinkRecords::FindProductByWFMagIndex(const QString &catalogueIndex, QString *error)
{
    // A failed cleanup returns -1, the same value as "no product"; callers tell the two apart only
    // by the error text.
    if (!CleanupProductLinks(error))
        return -1;
    QSqlQuery q;
    // Only the first row is read: if several products carry the same index, the database's row
    // order decides which one is returned.
    if (!m_dm->ShopExec(
            q, QStringLiteral("select product_id from ol_wfmag_product_ext where wfmag_indeks_katalogowy = :wfmagIndeksKat"),
            {{QStringLiteral(":wfmagIndeksKat"), catalogueIndex}}, error, true)
        || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

bool TLinkRecords::IsProductInCategory(qint64 categoryId, qint64 productId, QString *error)
{
    // True only when the product/category pair exists in the shop's assignment table; a query
    // error also gives false.
    QSqlQuery q;
    return m_dm->ShopExec(
               q,
               QStringLiteral("select product_id from st_product_has_category where product_id = %1 and category_id = %2")
                   .arg(idText(productId), idText(categoryId)),
               {}, error, true)
           && q.next();
}

// ---------------------------------------------------------------- categories

bool TLinkRecords::CleanupCategoryLinks(QString *error)
{
    // Removes link rows whose category no longer exists in st_category.
    QSqlQuery q;
    return m_dm->ShopExec(
        q, QStringLiteral("delete from ol_wfmag_category_ext where category_id not in (select id from st_category)"), {}, error,
        false);
}

bool TLinkRecords::IsCategoryLinked(qint64 categoryId, QString *error)
{
    // The cleanup runs first, so a link row of a deleted category counts as not linked and
    // LinkCategory then inserts a fresh row for a reused id.
    if (!CleanupCategoryLinks(error))
        return false;
    QSqlQuery q;
    return m_dm->ShopExec(
               q, QStringLiteral("select category_id from ol_wfmag_category_ext where category_id = %1").arg(idText(categoryId)),
               {}, error, true)
           && q.next();
}

bool TLinkRecords::LinkCategory(int wfmagCategoryId, qint64 categoryId, QString *error)
{
    QString lookupError;
    const bool linked = IsCategoryLinked(categoryId, &lookupError);
    // Ids of 0 or below are stored as NULL: LinkCategory(0, 7) keeps category 7's link row but
    // clears its WF-MAG tree node.
    const QVariant node = wfmagCategoryId > 0 ? QVariant(wfmagCategoryId) : QVariant(QMetaType(QMetaType::Int));
    return writeLink(
        linked, lookupError,
        QStringLiteral("update ol_wfmag_category_ext set wfmag_id_kategorii_tree = :wfmagCatId where category_id = :CatId;"),
        QStringLiteral("insert into ol_wfmag_category_ext (category_id, wfmag_id_kategorii_tree) values(:CatId, :wfmagCatId);"),
        {{QStringLiteral(":CatId"), categoryId}, {QStringLiteral(":wfmagCatId"), node}}, error);
}

bool TLinkRecords::UnlinkCategory(qint64 categoryId, QString *error)
{
    QSqlQuery q;
    return m_dm->ShopExec(q, QStringLiteral("delete from ol_wfmag_category_ext where category_id = %1").arg(idText(categoryId)),
                          {}, error, false);
}

// ---------------------------------------------------------------- customers

bool TLinkRecords::CleanupCustomerLinks(QString *error)
{
    // Removes link rows whose shop account no longer exists in sf_guard_user.
    QSqlQuery q;
    return m_dm->ShopExec(
        q, QStringLiteral("delete from ol_wfmag_guard_user_ext where guard_user_id not in (select id from sf_guard_user)"), {},
        error, false);
}

bool TLinkRecords::IsCustomerLinked(qint64 accountId, QString *error)
{
    // As with categories, stale rows are dropped before the check, and a cleanup failure reads as
    // "not linked" with error set.
    if (!CleanupCustomerLinks(error))
        return false;
    QSqlQuery q;
    return m_dm->ShopExec(q,
                          QStringLiteral("select guard_user_id from ol_wfmag_guard_user_ext where guard_user_id = %1")
                              .arg(idText(accountId)),
                          {}, error, true)
           && q.next();
}

bool TLinkRecords::LinkCustomer(int contractorId, qint64 accountId, QString *error)
{
    QString lookupError;
    const bool linked = IsCustomerLinked(accountId, &lookupError);
    // Same rule as for categories: a contractor id of 0 or below is written as NULL.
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

QString TLinkRecords::GetWFMagOrderIds(qint64 orderId, QString *error)
{
    QSqlQuery q;
    // A failed query returns an empty string, the same as an order with no link rows; only error
    // tells them apart.
    if (!m_dm->ShopExec(q, QStringLiteral("SELECT wfmag_id_zamowienia FROM ol_wfmag_order_ext where order_id = :id"),
                        {{QStringLiteral(":id"), orderId}}, error, true))
        return QString();
    // An order may have several rows; the ids are joined with commas, so rows 15 and 16 give
    // "15,16". A lock row of a running copy (WF-MAG id -1) is listed too.
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    return ids.join(QLatin1Char(','));
}

QString TLinkRecords::GetCategoryTreeSQL()
{
    // The first row is a fixed entry with id -1 and no parent for products without a category;
    // each shop category follows with its linked tree node, or NULL when it has none.
    return QStringLiteral("SELECT -1 as id, null as parent_id, '<Bez kategorii>' as cat_name, null as wfmag_id_kategorii_tree "
                          "union all "
                          "SELECT cat.id, cat.parent_id, cat.opt_name as cat_name "
                          ", ol_cat_ext.wfmag_id_kategorii_tree "
                          "FROM st_category cat "
                          "LEFT JOIN ol_wfmag_category_ext ol_cat_ext "
                          "on (cat.id = ol_cat_ext.category_id) ");
}

qint64 TLinkRecords::GetProducerId(const QString &producerName, QString &error)
{
    // An empty name returns 0 without setting error, so the caller sees "no producer" rather than
    // a failure.
    if (producerName.isEmpty())
        return 0;
    QSqlQuery q;
    QString lookupError;
    // A read error must not fall through to creation, or a producer that may exist would be made
    // again.
    if (!m_dm->ShopExec(q, QStringLiteral("select id from st_producer where opt_name = :nazwaProducenta"),
                        {{QStringLiteral(":nazwaProducenta"), producerName}}, &lookupError, true)) {
        // Not the same as "no such producer": a second one would be made.
        error = QStringLiteral("Nie można odczytać producenta \"%1\" z bazy sklepu: %2").arg(producerName, lookupError);
        return 0;
    }
    if (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        // A row with an id of 0 or below is treated like no row, and the producer is created
        // through the web API.
        if (id > 0)
            return id;
    }
    TSoteServices *api = m_dm->WebApi();
    if (!api) {
        error = QStringLiteral("Brak połączenia z WebAPI sklepu.");
        return 0;
    }
    // CreateProducer may set error itself; the generic message below is used only when it gave no
    // id and left error empty.
    const qint64 id = api->Producers()->CreateProducer(producerName, QString(), error);
    if (id <= 0 && error.isEmpty())
        error = QStringLiteral("Sklep nie utworzył producenta \"%1\".").arg(producerName);
    // Any id of 0 or below from the web API is returned as 0.
    return id > 0 ? id : 0;
}

QString TLinkRecords::GetCountryField(const QString &column, qint64 countryId)
{
    QString result = QStringLiteral("PL");
    // Example: " ISO_A2 " becomes "iso_a2" and is found; a name not in the list returns "PL"
    // without any query.
    const int known = countryColumns().indexOf(column.trimmed().toLower());
    if (known < 0)
        return result; // only the table's own columns go into the statement
    QSqlQuery q;
    // Errors are dropped (no error pointer): a failed query or an unknown country id leaves "PL".
    if (m_dm->ShopExec(
            q, QStringLiteral("select %1 from st_countries where id = %2").arg(countryColumns().at(known), idText(countryId)), {},
            nullptr, true)
        && q.next())
        result = q.value(0).toString();
    return result;
}

qint64 TLinkRecords::GetAvailabilityIdForStock(qint64 quantity)
{
    QSqlQuery q;
    // Picks the row with the largest stock_from not above the quantity: with thresholds 0, 1 and
    // 10, a quantity of 5 gives the row for 1 and 10 gives the row for 10. No fitting threshold or
    // a failed query gives -1.
    if (!m_dm->ShopExec(
            q, QStringLiteral("SELECT id FROM st_availability where stock_from <= :qty order by stock_from desc limit 1;"),
            {{QStringLiteral(":qty"), quantity}}, nullptr, true)
        || !q.next())
        return -1;
    return q.value(0).toLongLong();
}
