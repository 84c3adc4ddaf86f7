#include "core/engine/TBulkSync.h"

#include "core/engine/TRunJournal.h"

#include "core/engine/SyncCompare.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TProductDiff.h"
#include "core/engine/TReadAhead.h"
#include "core/engine/TUpdatePass.h"
#include "core/erp/SqlRun.h"
#include "core/settings/TAppConfig.h"
#include "core/shell/StopRequest.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <memory>

namespace {

const char *const kSetProductIdColumn = "ol_set_product_id";

// The shop product query for a list of ids: the product id added as the first
// column, its WHERE clause replaced. Empty when the statement does not have
// the expected form (the pass then reads product by product).
QString shopSetSql(const QString &productSql)
{
    static const QRegularExpression select(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression where(QStringLiteral("\\bwhere\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch head = select.match(productSql);
    const int at = productSql.lastIndexOf(where);
    if (!head.hasMatch() || at < head.capturedEnd())
        return QString();
    return productSql.left(head.capturedEnd()) + QStringLiteral(" p.id as %1,").arg(QLatin1String(kSetProductIdColumn))
           + productSql.mid(head.capturedEnd(), at - head.capturedEnd()) + QStringLiteral("where p.id in (%1)");
}

} // namespace

TBulkSync::TBulkSync(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TAppConfig *config)
    : m_integrator(integrator)
    , m_pass(integrator->UpdatePass())
    , m_dm(dm)
    , m_msConnection(msConnection)
    , m_config(config)
{
}

QString TBulkSync::MatchKey(const QString &catalogueIndex)
{
    int end = catalogueIndex.size();
    while (end > 0 && catalogueIndex.at(end - 1).isSpace())
        --end;
    return catalogueIndex.left(end).toCaseFolded();
}

bool TBulkSync::Run(const TSyncSwitches &switches, const QString &articleSql, QString &error, int &modified,
                    const QString &productIds, bool pumpMessages, const QString &productSql)
{
    error.clear();
    modified = 0;
    SetChunks = FallbackChunks = 0;
    m_shopReadsAhead = 0;
    bool success = true;
    if (switches.stock && !m_dm->StockSettingError().isEmpty()) {
        error = m_dm->StockSettingError();
        return false;
    }
    if (!m_integrator->ensureWFMagConnection(&error) || !m_pass->CheckSyncSettings(switches, error))
        return false;
    m_articleSql = TUpdatePass::ArticleQueryWithoutWhere(articleSql);
    m_bands.clear();
    m_bandsRead = switches.stock && switches.setAvailability && readAvailabilities();
    m_productSql = productSql;
    m_shopSetSql = shopSetSql(productSql);

    // The statement must at least be one the server takes (as the per-product pass checks first).
    {
        QSqlQuery check(m_msConnection);
        if (!check.prepare(m_articleSql
                           + QStringLiteral("where a.ID_MAGAZYNU = :IdMagazynu and a.INDEKS_KATALOGOWY = :IndeksKatalogowy"))) {
            error = SqlRun::ServerText(check.lastError());
            return false;
        }
    }
    QList<Link> readLinks;
    if (!m_pass->ReadProductLinks(productIds, readLinks, error))
        return false;
    const QList<Link> links = std::move(readLinks); // read from two threads below, never written
    const TWFMAGConfig *wf = m_config->WFMAGConfigDB();
    m_warehouse = wf->DomyslnyMagazyn;
    m_retailPrice = wf->CenaDetalicza;
    m_wholesaleA = wf->CenaHurtowaA;
    m_wholesaleB = wf->CenaHurtowaB;
    m_wholesaleC = wf->CenaHurtowaC;

    const int chunkSize = std::max(1, ChunkSize);
    std::unique_ptr<TReadAhead<ArticleSet>> articleReader;
    std::unique_ptr<TReadAhead<ShopSet>> shopReader;
    const ShopQuery onOwnConnection = [this](const QString &sql, bool *ok) {
        QSqlQuery q;
        *ok = m_dm->ShopReadText(q, sql);
        return q;
    };
    // The readers start once the first chunk was read on the pass's own
    // connections, that is once WF-MAG has just answered: a server that does
    // not answer ends the pass at the first time-out, not after a login.
    auto startReaders = [&](int from, int to) {
        articleReader = std::make_unique<TReadAhead<ArticleSet>>(
            m_msConnection.connectionName(),
            [this, &links](const QSqlDatabase &connection, TReadAheadNoContext &, int from, int to, ArticleSet &set) {
                readArticles(connection, links, from, to, set);
            });
        const bool prices = switches.prices;
        shopReader = std::make_unique<TReadAhead<ShopSet>>(
            m_dm->myConn().connectionName(),
            [this, &links, prices](const QSqlDatabase &connection, TReadAheadNoContext &, int from, int to, ShopSet &set) {
                const ShopQuery onCopy = [this, &connection](const QString &sql, bool *ok) {
                    ++m_shopReadsAhead;
                    QSqlQuery q(connection);
                    *ok = q.exec(sql);
                    return q;
                };
                readShop(onCopy, prices, links, from, to, set);
            });
        if (articleReader->Start())
            articleReader->Request(from, to);
        else
            articleReader.reset();
        if (shopReader->Start())
            shopReader->Request(from, to);
        else
            shopReader.reset();
    };
    bool readersTried = false;
    bool covered = true; // every link row was handled (no early end)
    for (int from = 0; from < links.size(); from += chunkSize) {
        if (StopRequest::Requested()) {
            success = false; // the caller reports the run as interrupted
            break;
        }
        const int to = std::min<int>(links.size(), from + chunkSize);
        const int nextTo = std::min<int>(links.size(), to + chunkSize);
        Chunk chunk;
        const bool fromArticleReader = bool(articleReader);
        const bool fromShopReader = bool(shopReader);
        if (m_shopSetSql.isEmpty())
            chunk.articles.ok = false;
        else if (fromArticleReader)
            chunk.articles = articleReader->Take();
        else
            readArticles(m_msConnection, links, from, to, chunk.articles);
        const QString timeoutText = chunk.articles.timeoutText;
        if (fromShopReader)
            chunk.shop = shopReader->Take(); // also when the articles failed, to stay in step with the requests
        else if (chunk.articles.ok)
            readShop(onOwnConnection, switches.prices, links, from, to, chunk.shop);
        // The next chunk is asked for before this one is compared and written.
        if (to < links.size() && timeoutText.isEmpty()) {
            if (!readersTried && ReadAhead && chunk.articles.ok && !m_shopSetSql.isEmpty()) {
                readersTried = true;
                startReaders(to, nextTo);
            } else {
                if (fromArticleReader)
                    articleReader->Request(to, nextTo);
                if (fromShopReader)
                    shopReader->Request(to, nextTo);
            }
        }
        if (!chunk.articles.ok || !chunk.shop.ok) {
            if (!timeoutText.isEmpty()) {
                // WF-MAG stopped answering: as in the per-product pass the
                // connection is opened anew and the pass ends, naming the
                // first article that was asked for.
                const QString index = firstIndex(links, from, to);
                success = false;
                TUpdatePass::CollectPassError(error, TUpdatePass::ArticleLabel(index) + timeoutText);
                m_pass->EndPassOnTimeout(index);
                covered = false;
                break;
            }
            if (!m_dm->myConn().isOpen()) {
                // The shop's database is not there: one error for the pass,
                // the next run tries again.
                success = false;
                TUpdatePass::CollectPassError(error, m_dm->LastShopConnectionFailure());
                break;
            }
            ++FallbackChunks;
            if (!runProductByProduct(switches, links, from, to, error, modified, success, pumpMessages)) {
                covered = false;
                break;
            }
            continue;
        }
        ++SetChunks;
        // First the comparison and the shop rows that change (wholesale
        // prices, stock and availability), written together; then the web API
        // update of each product that needs one, so that every product's rows
        // are written before its update is sent, as product by product.
        struct Work {
            int link;
            TSyncValueRow article;
            TSyncValueRow shop;
            TProductDiff diff;
        };
        QList<Work> work;
        MirrorWrites writes;
        for (int k = from; k < to; ++k) {
            const qint64 productId = links[k].first;
            const auto articleRow = chunk.articles.rows.constFind(MatchKey(links[k].second));
            const auto shopRow = chunk.shop.rows.constFind(productId);
            // No index, no article in the order warehouse, no such product: nothing to do.
            if (links[k].second.isEmpty() || articleRow == chunk.articles.rows.cend() || productId <= 0
                || shopRow == chunk.shop.rows.cend())
                continue;
            const TSyncValueRow article(*articleRow, chunk.articles.columns);
            const TSyncValueRow shop(*shopRow, chunk.shop.columns);
            const TProductDiff diff = TProductDiff::Compare(switches, article, shop);
            const auto wholesaleRows = chunk.shop.wholesale.constFind(productId);
            const bool hasWholesale = wholesaleRows != chunk.shop.wholesale.cend();
            if (switches.prices
                && TProductDiff::WholesaleWriteChanges(article, hasWholesale ? *wholesaleRows : QList<TWholesaleRow>()))
                writes.wholesale.append({productId, article, hasWholesale});
            if (switches.stock && diff.stock) {
                const qint64 stock = SyncCompare::WholeStock(article.value(TSyncColumn::Stock));
                std::optional<qint64> band;
                if (switches.setAvailability)
                    band = availabilityFor(stock);
                writes.stock.append(
                    {productId, stock, TUpdatePass::AvailabilityForStockWrite(shop.value(TSyncColumn::AvailabilityId), band)});
            }
            // A product that lacks a price of a configured kind is reported
            // by its update, even when nothing else differs.
            if (diff.any() || (switches.prices && !m_pass->MissingPrices(article).isEmpty()))
                work.append({k, article, shop, diff});
        }
        writeMirror(writes);

        int next = 0;
        for (int k = from; k < to; ++k) {
            if (next < work.size() && work[next].link == k) {
                const Work &w = work[next++];
                QString rowError;
                bool rowModified = false;
                if (m_pass->SynchronizeProductRow(switches, w.article, w.shop, w.diff, false, links[k].first, rowError,
                                                  rowModified)) {
                    if (rowModified)
                        ++modified;
                } else {
                    success = false;
                    m_dm->Journal()->ProductFailed(links[k].first, links[k].second, rowError); // run journal
                    if (!rowError.isEmpty())
                        rowError.prepend(TUpdatePass::ArticleLabel(links[k].second));
                    TUpdatePass::CollectPassError(error, rowError);
                }
            }
            m_pass->PumpPass(pumpMessages);
            if (StopRequest::Requested())
                break;
        }
    }
    if (covered && productIds.trimmed().isEmpty())
        m_dm->Journal()->PassCovered(); // run journal: problems not met again are resolved
    TUpdatePass::FinishPassError(error, success);
    return success;
}

QString TBulkSync::firstIndex(const QList<Link> &links, int from, int to)
{
    for (int k = from; k < to; ++k)
        if (!links[k].second.isEmpty() && links[k].first > 0)
            return links[k].second;
    return QString();
}

void TBulkSync::readArticles(const QSqlDatabase &connection, const QList<Link> &links, int from, int to, ArticleSet &set) const
{
    QStringList indexes;
    QSet<QString> keys;
    for (int k = from; k < to; ++k) {
        const QString &index = links[k].second;
        if (index.isEmpty() || links[k].first <= 0)
            continue;
        const QString key = MatchKey(index);
        if (!keys.contains(key)) {
            keys.insert(key);
            indexes << index;
        }
    }
    set.ok = true;
    if (indexes.isEmpty())
        return;
    set.ok = false;
    const int count = SqlRun::PaddedListSize(indexes.size());
    QStringList placeholders;
    for (int k = 0; k < count; ++k)
        placeholders << QStringLiteral(":ix%1").arg(k);
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    if (!q.prepare(m_articleSql
                   + QStringLiteral("where a.ID_MAGAZYNU = :IdMagazynu and a.INDEKS_KATALOGOWY in (%1)")
                         .arg(placeholders.join(QStringLiteral(", ")))))
        return;
    q.bindValue(QStringLiteral(":IdMagazynu"), m_warehouse);
    q.bindValue(QStringLiteral(":idCenyDetal"), m_retailPrice);
    q.bindValue(QStringLiteral(":idCenyHurtA"), m_wholesaleA);
    q.bindValue(QStringLiteral(":idCenyHurtB"), m_wholesaleB);
    q.bindValue(QStringLiteral(":idCenyHurtC"), m_wholesaleC);
    for (int k = 0; k < count; ++k)
        q.bindValue(QStringLiteral(":ix%1").arg(k), indexes.at(std::min<int>(k, indexes.size() - 1)));
    if (!q.exec()) {
        const QString text = SqlRun::ServerText(q.lastError());
        if (SqlRun::IsTimeout(text) || SqlRun::IsConnectionLost(text))
            set.timeoutText = text;
        return;
    }
    int codeColumn = -1;
    int width = 0;
    while (q.next()) {
        if (codeColumn < 0) {
            const QSqlRecord layout = q.record();
            set.columns = TSyncValueRow::ColumnsOf(layout);
            codeColumn = set.columns[int(TSyncColumn::Code)];
            width = layout.count();
            if (codeColumn < 0)
                return;
        }
        QList<QVariant> row;
        row.reserve(width);
        for (int c = 0; c < width; ++c)
            row.append(q.value(c)); // in column order, as the driver reads them
        const QString key = MatchKey(row.at(codeColumn).toString());
        // A row the server matched by rules other than ours: let the
        // per-product reads decide for this chunk.
        if (!keys.contains(key))
            return;
        if (!set.rows.contains(key))
            set.rows.insert(key, row);
    }
    set.ok = q.lastError().type() == QSqlError::NoError;
}

void TBulkSync::readShop(const ShopQuery &run, bool prices, const QList<Link> &links, int from, int to, ShopSet &set) const
{
    QStringList ids;
    for (int k = from; k < to; ++k)
        if (links[k].first > 0 && !links[k].second.isEmpty())
            ids << QString::number(links[k].first); // whole numbers only
    set.ok = true;
    if (ids.isEmpty())
        return;
    set.ok = false;
    const QString list = ids.join(QLatin1Char(','));
    bool ok = false;
    QSqlQuery q = run(m_shopSetSql.arg(list), &ok);
    if (!ok)
        return;
    int width = 0;
    while (q.next()) {
        if (width == 0) {
            const QSqlRecord layout = q.record();
            width = layout.count();
            set.columns = TSyncValueRow::ColumnsOf(layout);
        }
        QList<QVariant> row;
        row.reserve(width);
        for (int c = 0; c < width; ++c)
            row.append(q.value(c));
        const qint64 id = row.at(0).toLongLong(); // the id added as the first column
        if (!set.rows.contains(id))
            set.rows.insert(id, row);
    }
    if (prices) {
        QSqlQuery w = run(QStringLiteral("select product_id, price_a, price_b, price_c, opt_price_brutto_a, opt_price_brutto_b, "
                                         "opt_price_brutto_c from st_product_has_wholesale where product_id in (%1)")
                              .arg(list),
                          &ok);
        if (!ok)
            return;
        while (w.next())
            set.wholesale[w.value(0).toLongLong()].append(
                {w.value(1), w.value(2), w.value(3), w.value(4), w.value(5), w.value(6)});
    }
    set.ok = true;
}

bool TBulkSync::runProductByProduct(const TSyncSwitches &switches, const QList<Link> &links, int from, int to, QString &error,
                                    int &modified, bool &success, bool pumpMessages)
{
    QSqlQuery article(m_msConnection);
    article.setForwardOnly(true);
    article.prepare(m_articleSql
                    + QStringLiteral("where a.ID_MAGAZYNU = :IdMagazynu and a.INDEKS_KATALOGOWY = :IndeksKatalogowy"));
    QSqlQuery shopQuery(m_dm->myConn());
    shopQuery.prepare(m_productSql);
    for (int k = from; k < to; ++k) {
        QString rowError;
        bool rowModified = false;
        bool endPass = false;
        if (m_pass->SynchronizeLinkRow(switches, article, shopQuery, links[k].first, links[k].second, rowError, rowModified,
                                       endPass)) {
            if (rowModified)
                ++modified;
        } else {
            success = false;
            TUpdatePass::CollectPassError(error, rowError);
            if (!m_dm->myConn().isOpen())
                return false; // the shop's database is gone: the pass ends with this error
        }
        if (endPass)
            return false;
        m_pass->PumpPass(pumpMessages);
        if (StopRequest::Requested())
            return false;
    }
    return true;
}

bool TBulkSync::readAvailabilities()
{
    QSqlQuery q;
    if (!m_dm->ShopRead(q, QStringLiteral("select id, stock_from from st_availability")))
        return false;
    while (q.next())
        if (!q.isNull(1))
            m_bands.append({q.value(1).toDouble(), q.value(0).toLongLong()});
    std::sort(m_bands.begin(), m_bands.end());
    return true;
}

qint64 TBulkSync::availabilityFor(qint64 stock)
{
    if (!m_bandsRead)
        return m_integrator->GetAvailabilityIdForStock(stock);
    // The band with the highest threshold the stock reaches.
    auto above = std::upper_bound(m_bands.cbegin(), m_bands.cend(), double(stock),
                                  [](double value, const QPair<double, qint64> &band) { return value < band.first; });
    if (above == m_bands.cbegin())
        return -1;
    const auto band = above - 1;
    // Two bands from the same threshold: the shop's own choice decides.
    if (band != m_bands.cbegin() && (band - 1)->first == band->first)
        return m_integrator->GetAvailabilityIdForStock(stock);
    return band->second;
}

void TBulkSync::writeMirror(const MirrorWrites &writes)
{
    // Stock and availability: whole numbers only.
    if (writes.stock.size() == 1) {
        const StockWrite &w = writes.stock.first();
        m_pass->UpdateProductStock(w.availabilityId, w.stock, w.productId);
    } else if (!writes.stock.isEmpty()) {
        QStringList values;
        for (const StockWrite &w : writes.stock)
            values << QStringLiteral("select %1 as id, %2 as stock, %3 as availability_id")
                          .arg(w.productId)
                          .arg(w.stock)
                          .arg(w.availabilityId == -1 ? QStringLiteral("null") : QString::number(w.availabilityId));
        QSqlQuery q;
        if (!m_dm->ShopWrite(q, QStringLiteral("update st_product p join (%1) v on v.id = p.id "
                                               "set p.stock = v.stock, p.availability_id = v.availability_id")
                                    .arg(values.join(QStringLiteral(" union all ")))))
            for (const StockWrite &w : writes.stock) // each row as alone, so a refused row fails alone
                m_pass->UpdateProductStock(w.availabilityId, w.stock, w.productId);
    }

    // Wholesale prices, written as the hundredths the shop's columns keep.
    QList<const WholesaleWrite *> updates;
    QList<const WholesaleWrite *> inserts;
    QList<std::array<qint64, 6>> updateCents, insertCents;
    auto flushInserts = [&] {
        writeWholesale(inserts, insertCents, false);
        inserts.clear();
        insertCents.clear();
    };
    for (const WholesaleWrite &w : writes.wholesale) {
        std::array<qint64, 6> cents{};
        if (!TProductDiff::WholesaleCents(w.article, cents)) {
            // A price no column can keep: written as product by product.
            // New rows stay in order, so that they get the same ids.
            if (!w.exists)
                flushInserts();
            m_pass->UpdateWholesalePrices(w.article, w.productId);
            continue;
        }
        if (w.exists) {
            updates << &w;
            updateCents << cents;
        } else {
            inserts << &w;
            insertCents << cents;
        }
    }
    flushInserts();
    writeWholesale(updates, updateCents, true);
}

void TBulkSync::writeWholesale(const QList<const WholesaleWrite *> &rows, const QList<std::array<qint64, 6>> &cents, bool update)
{
    if (rows.isEmpty())
        return;
    if (rows.size() == 1) {
        m_pass->UpdateWholesalePrices(rows.first()->article, rows.first()->productId);
        return;
    }
    QStringList values;
    for (int k = 0; k < rows.size(); ++k) {
        QStringList prices;
        for (qint64 c : cents[k])
            prices << QStringLiteral("%1 / 100").arg(c);
        values << (update ? QStringLiteral("select %1 as product_id, %2 as a, %3 as b, %4 as c, %5 as ab, %6 as bb, %7 as cb")
                          : QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)"))
                      .arg(rows[k]->productId)
                      .arg(prices[0], prices[1], prices[2], prices[3], prices[4], prices[5]);
    }
    const QString sql =
        update ? QStringLiteral("update st_product_has_wholesale w join (%1) v on v.product_id = w.product_id set "
                                "w.price_a = v.a, w.price_b = v.b, w.price_c = v.c, "
                                "w.opt_price_brutto_a = v.ab, w.opt_price_brutto_b = v.bb, w.opt_price_brutto_c = v.cb")
                     .arg(values.join(QStringLiteral(" union all ")))
               : QStringLiteral(
                     "insert into st_product_has_wholesale "
                     "(product_id, price_a, price_b, price_c, opt_price_brutto_a, opt_price_brutto_b, opt_price_brutto_c) "
                     "values %1")
                     .arg(values.join(QStringLiteral(", ")));
    QSqlQuery q;
    if (m_dm->ShopWrite(q, sql))
        return;
    // Each row as alone (a row is looked for before it is added, so none is
    // added twice), so that a refused row fails alone.
    for (const WholesaleWrite *w : rows)
        m_pass->UpdateWholesalePrices(w->article, w->productId);
}
