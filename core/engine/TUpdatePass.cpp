// The update pass: product by product, and the pieces every form of it shares.
#include "core/engine/TUpdatePass.h"

#include "core/engine/TRunJournal.h"

#include "core/engine/SyncCompare.h"
#include "core/engine/TBulkSync.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TProductDiff.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/StopRequest.h"
#include "core/shop/webapi/TSoteSOAP.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Turns a product id into text for the one statement that puts it straight into SQL; a qint64
// yields only digits and a sign.
QString idText(qint64 id)
{
    return QString::number(id);
}

} // namespace

TUpdatePass::TUpdatePass(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TWFMagFirmClass *firm,
                         TAppConfig *config, const QSqlDatabase &myConnection)
    : m_integrator(integrator)
    , m_dm(dm)
    , m_msConnection(msConnection)
    , m_firm(firm)
    , m_config(config)
    , m_myConnection(myConnection)
{
}

// Returns the producer id to set, or nullopt when there is nothing to set. That happens when
// GetProducerId gives 0 or less (its error stays in error), when the shop read fails, or when the
// product already has that producer.
std::optional<qint64> TUpdatePass::productProducerChange(qint64 productId, const QString &producerName, QString &error)
{
    error.clear();
    const qint64 id = m_integrator->GetProducerId(producerName, error);
    if (id <= 0)
        return std::nullopt;
    // The shop may know the name in another letter case: the same producer is no change.
    QSqlQuery q;
    QString readError;
    if (!m_dm->ShopExec(q, QStringLiteral("select producer_id from st_product where id = :Id"),
                        {{QStringLiteral(":Id"), productId}}, &readError, true)) {
        error = readError;
        return std::nullopt;
    }
    // A null producer_id, or no product row at all, counts as a change, so the id is returned.
    if (q.next() && !q.value(0).isNull() && q.value(0).toLongLong() == id)
        return std::nullopt;
    return id;
}

// Picks the availability_id to write with the stock. The band wins when it is set, at least 0 and
// different from the current value; otherwise the current value is kept, with -1 for null.
// Examples: current 3 with band 5 gives 5; current null with no band gives -1; band -1 keeps the
// current value.
qint64 TUpdatePass::AvailabilityForStockWrite(const QVariant &current, std::optional<qint64> band)
{
    if (band && *band >= 0 && (current.isNull() || current.toLongLong() != *band))
        return *band;
    return current.isNull() ? -1 : current.toLongLong();
}

// Writes stock and availability together; -1 becomes a null availability_id, the reverse of the
// mapping in AvailabilityForStockWrite.
void TUpdatePass::UpdateProductStock(qint64 availabilityId, qint64 stock, qint64 productId)
{
    QSqlQuery q;
    m_dm->ShopExec(q, QStringLiteral("update st_product set stock = :Stock, availability_id = :availability where id = :Id;"),
                   {{QStringLiteral(":Id"), productId},
                    {QStringLiteral(":Stock"), stock},
                    {QStringLiteral(":availability"),
                     availabilityId == -1 ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(availabilityId)}},
                   nullptr, false); // a mirror write: errors are ignored
}

// True only when the read succeeds and at least one wholesale row exists for the product. A failed
// read counts as no row, so the caller then inserts.
bool TUpdatePass::HasWholesalePrices(qint64 productId)
{
    QSqlQuery q;
    return m_dm->ShopExec(q,
                          QStringLiteral("select id from st_product_has_wholesale where product_id = %1").arg(idText(productId)),
                          {}, nullptr, true)
           && q.next();
}

// Wraps the record in TSyncRecordRow and continues as the row form.
void TUpdatePass::UpdateWholesalePrices(const QSqlRecord &article, qint64 productId)
{
    UpdateWholesalePrices(TSyncRecordRow(article), productId);
}

void TUpdatePass::UpdateWholesalePrices(const TSyncRow &article, qint64 productId)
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
    // Each bound name is the column name with a colon in front, so the same list serves both the
    // update and the insert statement.
    SqlParams params{{QStringLiteral(":product_id"), productId}};
    QStringList columns;
    for (const auto &c : kColumns) {
        const QVariant price = article.value(c.price);
        if (price.isNull())
            continue;
        const QString column = QLatin1String(c.column);
        columns << column;
        // Prices are bound as doubles.
        params.append({QLatin1Char(':') + column, price.toDouble()});
    }
    if (columns.isEmpty())
        return;
    QSqlQuery q;
    // An existing row is updated only in the columns that have a price, so a missing price leaves
    // the shop's value as it was.
    if (HasWholesalePrices(productId)) {
        QStringList assignments;
        for (const QString &column : std::as_const(columns))
            assignments << QStringLiteral("%1 = :%1").arg(column);
        m_dm->ShopExec(q,
                       QStringLiteral("update st_product_has_wholesale set \n  %1\nwhere product_id = :product_id;")
                           .arg(assignments.join(QStringLiteral("\n, "))),
                       params, nullptr, false);
    } else {
        // Example: with prices only for price_a and price_c, the statement becomes insert ...
        // (product_id, price_a, price_c) values(:product_id, :price_a, :price_c).
        m_dm->ShopExec(q,
                       QStringLiteral("insert into st_product_has_wholesale\n(product_id, %1)\nvalues(:product_id, :%2);")
                           .arg(columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :"))),
                       params, nullptr, false);
    }
}

// Reads the shop row for productId with the text prepared in shopQuery, compares it with the
// WF-MAG article row, and applies the changes through SynchronizeProductRow with mirror writes on.
// A product id of 0 or less, or a product the shop no longer has, is not an error and changes
// nothing.
bool TUpdatePass::SynchronizeProduct(const TSyncSwitches &switches, const QSqlQuery &article, QString &error, bool &modified,
                                     qint64 productId, QSqlQuery &shopQuery)
{
    error.clear();
    modified = false;
    if (productId <= 0)
        return true;
    QSqlQuery shop;
    // Only the text of shopQuery is used: it is run as a fresh query with :Id bound, and shopQuery
    // itself is never executed here.
    if (!m_dm->ShopExec(shop, shopQuery.lastQuery(), {{QStringLiteral(":Id"), productId}}, &error, true))
        return false;
    if (!shop.next())
        return true; // the product no longer exists
    const QSqlRecord articleRow = article.record();
    const QSqlRecord shopRow = shop.record();
    // The records are copied out before finish releases the shop result.
    shop.finish();
    const TSyncRecordRow articleValues(articleRow), shopValues(shopRow);
    return SynchronizeProductRow(switches, articleValues, shopValues, TProductDiff::Compare(switches, articleValues, shopValues),
                                 true, productId, error, modified);
}

// Applies one product's changes: diff says which fields differ, and switches says which kinds are
// wanted. Stock and wholesale prices are written straight to the shop tables only with
// mirrorWrites. Name, code, description, producer, retail price and VAT rate go through one
// ModifyProduct call. modified is set when the stock differed or the call succeeded. Any problem
// found along the way turns a true result into false and adds its text.
bool TUpdatePass::SynchronizeProductRow(const TSyncSwitches &switches, const TSyncRow &article, const TSyncRow &shop,
                                        const TProductDiff &diff, bool mirrorWrites, qint64 productId, QString &error,
                                        bool &modified)
{
    error.clear();
    modified = false;
    using namespace SyncCompare;
    using C = TSyncColumn;
    auto articleValue = [&article](C column) { return article.value(column); };

    // A field left as nullopt is passed to ModifyProduct as no change.
    std::optional<QString> name, code, description;
    std::optional<qint64> producer;
    std::optional<double> price, vatRate;
    QString vatCode;
    QString producerError;
    if (switches.productData) {
        // When product data is switched on, the VAT code is sent with every ModifyProduct call,
        // whether or not it differs.
        vatCode = articleValue(C::VatCode).toString();
        if (diff.name)
            name = articleValue(C::Name).toString();
        if (diff.code)
            code = articleValue(C::Code).toString();
        if (diff.description)
            description = articleValue(C::Description).toString();
        // productProducerChange gives nullopt both for no change and for a failure; only
        // producerError tells them apart.
        if (diff.producer)
            producer = productProducerChange(productId, articleValue(C::Producer).toString(), producerError);
    }
    if (switches.prices) {
        // With prices on, wholesale prices are written on every pass whatever diff says; the
        // retail price and VAT rate are sent only when they differ.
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
                band = m_integrator->GetAvailabilityIdForStock(stock);
            UpdateProductStock(AvailabilityForStockWrite(shop.value(C::AvailabilityId), band), stock, productId);
        }
        // A stock difference marks the product modified even when mirrorWrites is off and nothing
        // is written here.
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
    // Any problem turns the result false. A pending error is added after the problems, so a failed
    // call reads as the missing prices, then the call's text, joined by line breaks.
    auto withProblems = [&problems, &error](bool result) {
        if (problems.isEmpty())
            return result;
        if (!error.isEmpty())
            problems << error;
        error = problems.join(QStringLiteral("\r\n"));
        return false;
    };
    // With nothing to send to ModifyProduct, the result depends only on the problems found above.
    if (!name && !code && !description && !producer && !price && !vatRate)
        return withProblems(true);
    TSoteServices *api = m_dm->WebApi();
    // A missing web API service fails the product even when the stock was already written above.
    if (!api) {
        error = QStringLiteral("Brak połączenia z WebAPI sklepu.");
        return withProblems(false);
    }
    try {
        if (api->Products()->ModifyProduct(productId, name, code, description, std::nullopt, producer, std::nullopt, price,
                                           vatRate, std::nullopt, std::nullopt, vatCode, error)) {
            modified = true;
            return withProblems(true);
        }
    } catch (const TSoapError &e) {
        // A SOAP error thrown by the call becomes the product's error, the same as a false return.
        error = e.message();
    }
    // A failed call with no text of its own gets a message naming the product id.
    if (error.isEmpty())
        error = QStringLiteral("Sklep nie przyjął zmian produktu %1.").arg(productId);
    return withProblems(false);
}

// Lists each configured price kind whose net or gross price the article lacks, as setting = price
// kind id, joined by commas. The retail price has one column, so its net price is checked twice.
// An empty result means every price is there.
QString TUpdatePass::MissingPrices(const TSyncRow &article) const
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

// Checks before a pass that the default warehouse, and with prices on each of the four price
// kinds, belong to the selected firm. With stock on, it also checks that each summed warehouse
// exists in WF-MAG at all. All problems are gathered into one logged error, so a single run
// reports every wrong setting.
bool TUpdatePass::CheckSyncSettings(const TSyncSwitches &switches, QString &error)
{
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    const int firm = m_firm->FirmId();
    // What WF-MAG has: id -> firm of each warehouse and price kind, read once.
    auto readIds = [this, &error](const QString &sql, const QString &what, QHash<int, int> &ids) {
        // Fills ids with id to firm id from a two-column WF-MAG read. A time-out resets the WF-MAG
        // connection with the message; any other failure only logs it.
        QSqlQuery q(m_msConnection);
        QString readError;
        if (!SqlRun::Open(q, sql, {}, &readError)) {
            error = QStringLiteral("Nie można odczytać %1 z bazy WF-MAG: %2").arg(what, readError);
            if (SqlRun::IsTimeout(readError))
                m_integrator->resetWFMagConnection(error);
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

    // An id that WF-MAG lacks reads as firm -1 and is reported with the same message as an id of
    // another firm.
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
        // A list that cannot be parsed is reported with its own text.
        if (!TWFMAGConfig::ParseWarehouseList(wf->SumujMagazyny, summed, listError))
            wrong << listError;
        for (const int id : std::as_const(summed))
            if (!warehouses.contains(id))
                wrong << QStringLiteral("Ustawienie WFMAG_SumujMagazyny wskazuje magazyn %1, którego nie ma w WF-MAG.").arg(id);
    }
    if (wrong.isEmpty())
        return true;
    // The closing line is added only when something was wrong, and the whole text is logged before
    // returning false.
    wrong << QStringLiteral("Nic nie zostało zapisane w sklepie; popraw ustawienia w konfiguratorze.");
    error = wrong.join(QStringLiteral("\r\n"));
    m_dm->WriteLog(error);
    return false;
}

// Drops the last whole word where (case-insensitive) and everything after it, so the caller can
// append its own filter; a query without where comes back whole. Example: select ... from dbo.X a
// where a.Y = 1 becomes select ... from dbo.X a followed by a space.
QString TUpdatePass::ArticleQueryWithoutWhere(const QString &articleSql)
{
    QString sql = articleSql;
    const int where =
        sql.lastIndexOf(QRegularExpression(QStringLiteral("\\bwhere\\b"), QRegularExpression::CaseInsensitiveOption));
    if (where >= 0)
        sql.truncate(where);
    return sql;
}

// Reads the product links that have a catalogue index, limited to productIds when it is not blank.
// Every part of the list must parse as an integer: 12, 40 is accepted, but 12,,40 or 12,x fails
// the whole call before any read.
bool TUpdatePass::ReadProductLinks(const QString &productIds, QList<QPair<qint64, QString>> &links, QString &error)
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
    if (!m_dm->ShopExec(q,
                        QStringLiteral("SELECT distinct * FROM ol_wfmag_product_ext d where wfmag_indeks_katalogowy is not null")
                            + idFilter,
                        {}, &error, true))
        return false; // reported, not passed over as a success
    // The catalogue index is trimmed; an index that trims to empty is kept and later skipped by
    // SynchronizeLinkRow.
    while (q.next())
        links.append({q.value(QStringLiteral("product_id")).toLongLong(),
                      q.value(QStringLiteral("wfmag_indeks_katalogowy")).toString().trimmed()});
    return true;
}

// Adds the text on its own line while the collected text is under 1000 characters. One text can
// still take it past 1000, and every later one is then dropped; empty texts add nothing.
void TUpdatePass::CollectPassError(QString &collected, const QString &text)
{
    if (!text.isEmpty() && collected.size() < 1000) {
        if (!collected.isEmpty())
            collected += QStringLiteral("\r\n");
        collected += text;
    }
}

// Marks a failed pass's text as cut off when it has grown beyond 1000 characters.
void TUpdatePass::FinishPassError(QString &collected, bool success)
{
    if (!success && collected.size() > 1000)
        collected += QStringLiteral("\r\n[...]");
}

// Lets the caller's event handling run between rows when asked: the integrator's own pump if set,
// otherwise the Qt event loop.
void TUpdatePass::PumpPass(bool pumpMessages)
{
    if (!pumpMessages)
        return;
    if (m_integrator->PumpMessages)
        m_integrator->PumpMessages();
    else
        QCoreApplication::processEvents();
}

// The prefix that starts every row's error text.
QString TUpdatePass::ArticleLabel(const QString &catalogueIndex)
{
    return QStringLiteral("Artykuł %1: ").arg(catalogueIndex);
}

// Ends the pass's WF-MAG session with a message naming the article at which the server stopped
// answering.
void TUpdatePass::EndPassOnTimeout(const QString &catalogueIndex)
{
    m_integrator->resetWFMagConnection(
        ArticleLabel(catalogueIndex)
        + QStringLiteral("serwer WF-MAG nie odpowiedział w wyznaczonym czasie; synchronizacja została przerwana."));
}

// Runs the prepared article statement for one link and synchronizes the product when the article
// exists in the default warehouse. It returns false with rowError on a failed read or sync, and
// sets endPass after a time-out or lost connection. An empty catalogue index, or an article that
// is not found, is success with nothing changed.
bool TUpdatePass::SynchronizeLinkRow(const TSyncSwitches &switches, QSqlQuery &article, QSqlQuery &shopQuery, qint64 productId,
                                     const QString &catalogueIndex, QString &rowError, bool &rowModified, bool &endPass)
{
    rowError.clear();
    rowModified = false;
    endPass = false;
    if (catalogueIndex.isEmpty())
        return true;
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    // Every parameter is bound again for each row, from the WF-MAG settings as they are at that
    // moment.
    article.bindValue(QStringLiteral(":IdMagazynu"), wf->DomyslnyMagazyn);
    article.bindValue(QStringLiteral(":idCenyDetal"), wf->CenaDetalicza);
    article.bindValue(QStringLiteral(":idCenyHurtA"), wf->CenaHurtowaA);
    article.bindValue(QStringLiteral(":idCenyHurtB"), wf->CenaHurtowaB);
    article.bindValue(QStringLiteral(":idCenyHurtC"), wf->CenaHurtowaC);
    article.bindValue(QStringLiteral(":IndeksKatalogowy"), catalogueIndex);
    if (!article.exec()) {
        const QString text = SqlRun::ServerText(article.lastError());
        rowError = ArticleLabel(catalogueIndex) + text;
        // Time-outs and lost connections are not journaled as product failures; they end the pass
        // instead.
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
        // The journal gets the text without the article label; the returned rowError gets the
        // label in front.
        ok = SynchronizeProduct(switches, article, rowError, rowModified, productId, shopQuery);
        if (!ok)
            m_dm->Journal()->ProductFailed(productId, catalogueIndex, rowError); // run journal
        if (!rowError.isEmpty())
            rowError.prepend(ArticleLabel(catalogueIndex));
    }
    // finish releases the result and leaves the statement ready for the next row.
    article.finish();
    return ok;
}

// Synchronizes every linked product, or only those in productIds, with one WF-MAG read per link.
// The stock setting, the WF-MAG connection and the sync settings are checked, and the article
// statement prepared, before any link is read, so a wrong setting writes nothing. Row errors are
// gathered into error while the pass goes on. The pass stops after a lost shop connection, a
// WF-MAG time-out or a stop request.
bool TUpdatePass::SynchronizeProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error, int &modified,
                                      const QString &productIds, bool pumpMessages, const QString &productSql)
{
    error.clear();
    modified = 0;
    bool success = true;
    if (switches.stock && !m_dm->StockSettingError().isEmpty()) {
        error = m_dm->StockSettingError();
        return false;
    }
    if (!m_integrator->ensureWFMagConnection(&error) || !CheckSyncSettings(switches, error))
        return false;

    // The article query for one catalogue index in the order warehouse.
    QSqlQuery article(m_msConnection);
    article.setForwardOnly(true);
    // The article query keeps its select and from parts and gets a filter on warehouse and
    // catalogue index, which SynchronizeLinkRow binds for each row.
    if (!article.prepare(ArticleQueryWithoutWhere(articleSql)
                         + QStringLiteral("where a.ID_MAGAZYNU = :IdMagazynu and a.INDEKS_KATALOGOWY = :IndeksKatalogowy"))) {
        error = SqlRun::ServerText(article.lastError());
        return false;
    }
    QList<QPair<qint64, QString>> rows;
    if (!ReadProductLinks(productIds, rows, error))
        return false;

    // shopQuery is prepared on the shop connection only so SynchronizeProduct can take its text;
    // each row runs that text anew.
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
        // After a time-out the pass ends with that row's error, and success is already false.
        if (endPass)
            break;
        PumpPass(pumpMessages);
        if (StopRequest::Requested()) {
            success = false; // the caller reports the run as interrupted
            break;
        }
    }
    // Called once, after the loop, so the cut-off mark is added at most once.
    FinishPassError(error, success);
    return success;
}

bool TUpdatePass::SynchronizeLinkedProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error,
                                            int &modified, const QString &productIds, bool pumpMessages,
                                            const QString &productSql)
{
    // One selected product costs the same round trips either way.
    const QString ids = productIds.trimmed();
    // One product id alone goes product by product. A list, or an empty productIds meaning every
    // link, goes to TBulkSync with the same arguments.
    if (!ids.isEmpty() && !ids.contains(QLatin1Char(',')))
        return SynchronizeProducts(switches, articleSql, error, modified, productIds, pumpMessages, productSql);
    TBulkSync pass(m_integrator, m_dm, m_msConnection, m_config);
    return pass.Run(switches, articleSql, error, modified, productIds, pumpMessages, productSql);
}
