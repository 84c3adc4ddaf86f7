#pragma once

#include "core/engine/TProductDiff.h"
#include "core/engine/TSyncSwitches.h"

#include <QHash>

#include <array>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>

class QSqlQuery;
class TAppConfig;
class TDM;
class TIntegratorClass;
class TUpdatePass;

// The update pass over sets of rows: the link rows are taken in chunks; for
// each chunk the WF-MAG articles (one query with a list of bound catalogue
// indexes), the shop products and their wholesale rows (one query each, with
// a list of checked ids) are read at once and compared in memory with the
// per-product pass's rules (TProductDiff). Only the products that differ get
// written, through the same per-product writes (TUpdatePass::
// SynchronizeProductRow), so that counts, texts and web API calls are those
// of the per-product pass. A wholesale row that already holds the WF-MAG
// prices is not written again.
//
// A chunk whose set reads fail, or whose articles cannot be matched to the
// requested indexes, is run product by product instead, which reports the
// errors the way the per-product pass does. Memory is that of one chunk plus
// the list of links.
class TBulkSync
{
public:
    TBulkSync(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TAppConfig *config);

    // As TUpdatePass::SynchronizeProducts.
    bool Run(const TSyncSwitches &switches, const QString &articleSql, QString &error, int &modified, const QString &productIds,
             bool pumpMessages, const QString &productSql);

    // Link rows per chunk (the WF-MAG query binds as many indexes).
    int ChunkSize = 500;
    // With more than one chunk, the WF-MAG articles and the shop rows of the
    // next chunk are read, each on a second connection of the pass and in a
    // thread of its own, while the current chunk is compared and written
    // (when such a connection cannot be made, that side is read on the
    // pass's own connection).
    bool ReadAhead = true;

    // What the last Run did: chunks read as sets and chunks run product by product.
    int SetChunks = 0;
    int FallbackChunks = 0;
    // Statements the shop's read-ahead connection ran.
    int ShopReadsAhead() const { return m_shopReadsAhead; }

    // How a catalogue index is matched with the article rows that come back
    // (the server compares without letter case and trailing spaces).
    static QString MatchKey(const QString &catalogueIndex);

private:
    using Link = QPair<qint64, QString>;
    struct StockWrite {
        qint64 productId;
        qint64 stock;
        qint64 availabilityId; // -1: none
    };
    struct WholesaleWrite {
        qint64 productId;
        TSyncValueRow article;
        bool exists; // the product has wholesale rows (updated), otherwise one is added
    };
    // The shop rows one chunk changes, in link order.
    struct MirrorWrites {
        QList<StockWrite> stock;
        QList<WholesaleWrite> wholesale;
    };
    // Many rows in one statement each for stock, changed and new wholesale
    // rows; a statement the shop refuses is repeated row by row, so a bad
    // row fails alone as product by product.
    void writeMirror(const MirrorWrites &writes);
    void writeWholesale(const QList<const WholesaleWrite *> &rows, const QList<std::array<qint64, 6>> &cents, bool update);
    // The availability of a stock, from the bands read once per pass.
    bool readAvailabilities();
    qint64 availabilityFor(qint64 stock);

    // Rows are kept as their values (a record per row costs more than the
    // comparison itself).
    struct ArticleSet {
        bool ok = true;
        QString timeoutText; // WF-MAG ran out of time on the read (the pass ends)
        TSyncValueRow::Columns columns{};
        QHash<QString, QList<QVariant>> rows; // by MatchKey, the first row of each index
    };
    struct ShopSet {
        bool ok = true;
        TSyncValueRow::Columns columns{};
        QHash<qint64, QList<QVariant>> rows;           // by product id, the first row
        QHash<qint64, QList<TWholesaleRow>> wholesale; // by product id
    };
    struct Chunk {
        ArticleSet articles;
        ShopSet shop;
    };
    // Both read on connection, which may belong to another thread: they use
    // only what does not change during the pass. A shop read on the pass's
    // own connection (run) survives a dropped connection as TDM's reads do.
    void readArticles(const QSqlDatabase &connection, const QList<Link> &links, int from, int to, ArticleSet &set) const;
    // run: the query of sql as run, ok false when it failed.
    using ShopQuery = std::function<QSqlQuery(const QString &sql, bool *ok)>;
    void readShop(const ShopQuery &run, bool prices, const QList<Link> &links, int from, int to, ShopSet &set) const;
    static QString firstIndex(const QList<Link> &links, int from, int to);
    // The per-product pass for the link rows [from, to); false when WF-MAG
    // stopped answering and the pass must end.
    bool runProductByProduct(const TSyncSwitches &switches, const QList<Link> &links, int from, int to, QString &error,
                             int &modified, bool &success, bool pumpMessages);

    TIntegratorClass *m_integrator;
    TUpdatePass *m_pass; // the integrator's
    TDM *m_dm;
    QSqlDatabase m_msConnection;
    TAppConfig *m_config;
    QString m_articleSql;                                                          // without its WHERE clause
    QVariant m_warehouse, m_retailPrice, m_wholesaleA, m_wholesaleB, m_wholesaleC; // bound to the article query
    QString m_productSql;                 // the shop product query as given (per product)
    QList<QPair<double, qint64>> m_bands; // stock threshold, availability id; ascending
    bool m_bandsRead = false;
    QString m_shopSetSql; // the shop product query for a list of ids ("%1"), empty when it cannot be made
    std::atomic<int> m_shopReadsAhead{0};
};
