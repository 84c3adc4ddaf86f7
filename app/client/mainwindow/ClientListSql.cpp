/*
 * Holds the SQL texts for the main window's lists and builds the WF-MAG document-tree query from a
 * list of order ids. The shop texts use MySQL functions (if, isnull, ifnull), and each takes one
 * extra condition chosen by a filter. The WF-MAG texts are T-SQL against dbo tables. Only
 * OrdersWFMagInfoSql does any work at run time: it reduces an id list to positive integers and
 * writes them into each placeholder of the template.
 */
#include "ClientListSql.h"

#include <QRegularExpression>
#include <QStringList>

namespace ClientListSql {

// The LEFT JOIN keeps products that have no extension row, and their catalogue index is then null.
// IconId chooses between two icon numbers depending on whether that index is null.
const char *const kInventList =
    "SELECT prdkt.id, prdkt.code, prdkt.opt_name, prdkt.price, prdkt.active, prdkt.stock, prdkt.availability_id\n"
    ", prdkt.producer_id\n"
    ", wpe.wfmag_indeks_katalogowy, if(isnull(wpe.wfmag_indeks_katalogowy) = 1, 58, 57) as IconId\n"
    "FROM st_product prdkt\n"
    "LEFT JOIN ol_wfmag_product_ext wpe on (prdkt.id = wpe.product_id)";

// Binds :CatId. Because the test is a subquery on the product–category table, a product listed
// under the category more than once still appears as one row.
const char *const kInventInCategory = "prdkt.id in (select product_id from st_product_has_category where category_id = :CatId)";
// Matches products that have no row at all in the product–category table.
const char *const kInventWithoutCategory = "prdkt.id not in (select distinct product_id from st_product_has_category)";

// The INNER JOIN drops any account without a user-data row that is both default and billing. The
// LEFT JOIN keeps accounts without a contractor link, with a null contractor id.
const char *const kCustList =
    "SELECT \n"
    "  gu.id\n"
    ", gu.username\n"
    ", gu.is_active\n"
    ", gu.is_confirm\n"
    ", wgue.wfmag_id_kontrahenta\n"
    ", ud.name, ud.surname\n"
    ", ud.company\n"
    ", ud.vat_number\n"
    ", ud.crypt\n"
    ", if(isnull(wgue.wfmag_id_kontrahenta) = 1, 58, 57) as IconId\n"
    ", ud.id as profile_id\n"
    "FROM sf_guard_user gu\n"
    "LEFT JOIN ol_wfmag_guard_user_ext wgue on (gu.id = wgue.guard_user_id)\n"
    "INNER JOIN st_user_data ud on (gu.id = ud.sf_guard_user_id and ud.is_default = 1 and ud.is_billing = 1)";

// ifnull turns a missing extension row into 0. So "linked" means a positive contractor id, and
// "unlinked" covers both a missing row and a zero id.
const char *const kCustLinkedOnly = "ifnull(wgue.wfmag_id_kontrahenta, 0) > 0";
const char *const kCustUnlinkedOnly = "ifnull(wgue.wfmag_id_kontrahenta, 0) = 0";

// The line starting with "--" is an SQL line comment, so that column is not selected. The newline
// that ends it keeps the next line active.
const char *const kLnkCustomer = "select\n"
                                 "\tk.ID_KONTRAHENTA, k.NAZWA, k.NAZWA_PELNA, k.ODBIORCA, k.DOSTAWCA, k.NIP\n"
                                 "--\t, k.KOD_KONTRAHENTA\n"
                                 ", k.KOD_POCZTOWY, k.MIEJSCOWOSC, k.ULICA_LOKAL, k.WOJEWODZTWO, k.UWAGI\n"
                                 "from dbo.KONTRAHENT k\n"
                                 "where k.ID_KONTRAHENTA = :idKontrahenta";

// JestWWFMagu is 1 when the order has at least one extension row with a positive WF-MAG order id.
// KontrahentJestWWFMagu comes from the account's contractor link. The LEFT JOINs keep orders whose
// account row is missing.
const char *const kOrderList =
    "SELECT\n"
    "  sgu.username\n"
    ", o.id, o.order_delivery_id, o.sf_guard_user_id\n"
    ", o.order_user_data_delivery_id, o.order_user_data_billing_id\n"
    ", o.order_currency_id, o.order_status_id, o.is_confirmed\n"
    ", o.number, o.description, o.opt_total_amount\n"
    ", o.opt_is_payed\n"
    ", o.created_at\n"
    ", o.updated_at\n"
    ", if((select count(owoe.order_id) from ol_wfmag_order_ext owoe where owoe.order_id = o.id and owoe.wfmag_id_zamowienia > 0) > 0, 1, 0) as JestWWFMagu\n"
    ", if(isnull(wgue.wfmag_id_kontrahenta) = 1, 0, 1) as KontrahentJestWWFMagu\n"
    "FROM st_order o\n"
    "LEFT JOIN sf_guard_user sgu on (o.sf_guard_user_id = sgu.id)\n"
    "LEFT JOIN ol_wfmag_guard_user_ext wgue on (o.sf_guard_user_id = wgue.guard_user_id)";

// An order counts as copied when it has an extension row with a positive WF-MAG order id. The next
// condition is its opposite, and it also matches orders with no extension row at all.
const char *const kOrderCopiedOnly = "o.id in (select order_id from ol_wfmag_order_ext where wfmag_id_zamowienia > 0)";
const char *const kOrderNotCopiedOnly = "o.id not in (select order_id from ol_wfmag_order_ext where wfmag_id_zamowienia > 0)";

// The three UNION ALL parts form one tree through ID and PARENT_ID. Orders get the prefix ZAM_.
// Their sales documents (DH_) are reached through the order link table, the warehouse positions
// and the warehouse document. Warehouse documents of kind 'WZ' (DM_) hang under their sales
// document. An empty currency symbol is shown as PLN. The placeholder appears three times, once
// per part.
const char *const kOrdersWFMagInfoTemplate = "select \n"
                                             "\tID = 'ZAM_' + cast(ID_ZAMOWIENIA as varchar(25))\n"
                                             ", PARENT_ID = null\n"
                                             ", NUMER\n"
                                             ", WARTOSC_BRUTTO\n"
                                             ", SYM_WAL = case when isnull(SYM_WAL, '') = '' then 'PLN' else SYM_WAL end\n"
                                             ", STAN_REALIZ \n"
                                             ", DATA = CAST(DATA - 36163 as DateTime)\n"
                                             ", CoTo = 'Zamówienie'\n"
                                             "from dbo.ZAMOWIENIE \n"
                                             "where TYP = 1 and ID_ZAMOWIENIA in (%zamIds%)\n"
                                             "union all\n"
                                             "select distinct\n"
                                             "\tID = 'DH_' + cast(dh.ID_DOKUMENTU_HANDLOWEGO as varchar(25))\n"
                                             ", PARENT_ID = 'ZAM_' + cast(tpz.ID_ZAMOWIENIA as varchar(25))\n"
                                             ", dh.NUMER\n"
                                             ", dh.WARTOSC_BRUTTO\n"
                                             ", SYM_WAL = case when isnull(dh.SYM_WAL, '') = '' then 'PLN' else dh.SYM_WAL end\n"
                                             ", STAN_REALIZ = ''\n"
                                             ", DATA = CAST(dh.DATA_WYSTAWIENIA - 36163 as DateTime)\n"
                                             ", CoTo = 'Dokument handlowy'\n"
                                             "from dbo.DOKUMENT_HANDLOWY dh, dbo.DOKUMENT_MAGAZYNOWY dm\n"
                                             ", dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO pdm, dbo.TABELA_POWIAZAN_ZAMOWIEN tpz\n"
                                             "where\n"
                                             "\t\t\ttpz.ID_POZ_DOK_MAG = pdm.ID_POZ_DOK_MAG\n"
                                             "\tand pdm.ID_DOK_MAGAZYNOWEGO = dm.ID_DOK_MAGAZYNOWEGO\n"
                                             "\tand dm.ID_DOKUMENTU_HANDLOWEGO = dh.ID_DOKUMENTU_HANDLOWEGO\n"
                                             "\tand dh.TYP_DOKUMENTU = 's'\n"
                                             "\tand tpz.ID_ZAMOWIENIA in (%zamIds%)\n"
                                             "union all\n"
                                             "select distinct\n"
                                             "\tID = 'DM_' + cast(dm.ID_DOK_MAGAZYNOWEGO as varchar(25))\n"
                                             ", PARENT_ID = 'DH_' + cast(dm.ID_DOKUMENTU_HANDLOWEGO as varchar(25))\n"
                                             ", dm.NUMER\n"
                                             ", dm.WARTOSC_BRUTTO\n"
                                             ", SYM_WAL = 'PLN'\n"
                                             ", STAN_REALIZ = ''\n"
                                             ", DATA = CAST(dm.DATA - 36163 as DateTime)\n"
                                             ", CoTo = 'Dokument magazynowy'\n"
                                             "from dbo.DOKUMENT_MAGAZYNOWY dm\n"
                                             ", dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO pdm, dbo.TABELA_POWIAZAN_ZAMOWIEN tpz\n"
                                             "where\n"
                                             "\t\t\ttpz.ID_POZ_DOK_MAG = pdm.ID_POZ_DOK_MAG\n"
                                             "\tand pdm.ID_DOK_MAGAZYNOWEGO = dm.ID_DOK_MAGAZYNOWEGO\n"
                                             "\tand dm.RODZAJ_DOKUMENTU = 'WZ'\n"
                                             "\tand tpz.ID_ZAMOWIENIA in (%zamIds%)";

// Builds the tree query for a comma-separated id list. For example, "12, -1,abc,0, 7" keeps "12"
// and "7" and gives a statement with "12,7" in each IN list.
QString OrdersWFMagInfoSql(const QString &idList)
{
    QStringList ids;
    for (const QString &part : idList.split(QLatin1Char(','))) {
        bool ok = false;
        // trimmed() lets " 7" parse. Text that is not a whole integer, such as "abc" or "7x", sets
        // ok to false.
        const qlonglong id = part.trimmed().toLongLong(&ok);
        // Lock rows (-1) and anything that is not a WF-MAG id are left out.
        if (ok && id > 0 && id <= 2147483647LL)
            ids << QString::number(id);
    }
    // With no valid id the result is empty, so no statement with an empty "in ()" is ever built.
    if (ids.isEmpty())
        return QString();
    QString sql = QString::fromUtf8(kOrdersWFMagInfoTemplate);
    // Only QString::number output goes in, so the substituted text holds nothing but digits and
    // commas.
    sql.replace(QStringLiteral("%zamIds%"), ids.join(QLatin1Char(',')), Qt::CaseInsensitive);
    return sql;
}

} // namespace ClientListSql
