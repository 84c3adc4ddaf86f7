#pragma once

#include "core/engine/TSyncSwitches.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

class QSqlQuery;
class QSqlRecord;
class TAppConfig;
class TDM;
class TIntegratorClass;
struct TProductDiff;
class TSyncRow;
class TWFMagFirmClass;

// The update pass: the per-product form (SynchronizeProducts), which stays as
// the reference and serves a single product, the choice between it and the
// form over sets (TBulkSync), and the pieces both share: the settings check,
// the link rows, the writes for one product and the texts of a pass.
class TUpdatePass
{
public:
    TUpdatePass(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TWFMagFirmClass *firm,
                TAppConfig *config, const QSqlDatabase &myConnection);

    // articleSql / productSql: the article export query (WF-MAG) and the shop
    // product query (MySQL) whose private copies the pass uses.
    bool SynchronizeProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error, int &modified,
                             const QString &productIds, bool pumpMessages, const QString &productSql);
    // The update pass as the timers, olnk5-sync and the client's command run
    // it: over sets of rows (TBulkSync), a single selected product by itself.
    bool SynchronizeLinkedProducts(const TSyncSwitches &switches, const QString &articleSql, QString &error, int &modified,
                                   const QString &productIds, bool pumpMessages, const QString &productSql);
    // One product; article is positioned on its WF-MAG article; shopQuery is
    // prepared with the shop product query.
    bool SynchronizeProduct(const TSyncSwitches &switches, const QSqlQuery &article, QString &error, bool &modified,
                            qint64 productId, QSqlQuery &shopQuery);
    // The settings whose ids the pass looks up in WF-MAG name objects the
    // chosen firm has: the default warehouse always, the retail and wholesale
    // price kinds with prices (or for an export), the summed warehouses with
    // stock. Checked once per pass before anything is written; false with a
    // message naming every wrong setting (also written to the operation log).
    bool CheckSyncSettings(const TSyncSwitches &switches, QString &error);
    // The prices of the configured kinds the article lacks, as
    // "WFMAG_CenaDetalicza = 1, ..."; empty when it has them all. Such a
    // price is not written: the shop keeps its own.
    QString MissingPrices(const TSyncRow &article) const;
    // The article export query without its WHERE clause.
    static QString ArticleQueryWithoutWhere(const QString &articleSql);
    // The link rows (product id, trimmed catalogue index) in the order the
    // shop returns them; productIds: comma-separated ids or empty for all.
    bool ReadProductLinks(const QString &productIds, QList<QPair<qint64, QString>> &links, QString &error);
    // One link row as the per-product pass handles it: article is prepared
    // with the article query for one index in the order warehouse.
    // rowError names the article ("Artykuł <index>: "); endPass is set when
    // WF-MAG stopped answering (the connection was opened anew and nothing
    // more may be asked in this pass).
    bool SynchronizeLinkRow(const TSyncSwitches &switches, QSqlQuery &article, QSqlQuery &shopQuery, qint64 productId,
                            const QString &catalogueIndex, QString &rowError, bool &rowModified, bool &endPass);
    // "Artykuł <index>: " that starts every message about one linked article.
    static QString ArticleLabel(const QString &catalogueIndex);
    // After a WF-MAG read about catalogueIndex ran out of time: the
    // connection is opened anew and the reason logged.
    void EndPassOnTimeout(const QString &catalogueIndex);
    // A failed product's text joins the collected ones while they are under
    // 1000 characters; a failed pass with more ends in "[...]".
    static void CollectPassError(QString &collected, const QString &text);
    static void FinishPassError(QString &collected, bool success);
    // Lets pending window events run after a product when asked for.
    void PumpPass(bool pumpMessages);
    // The writes for one product once its rows are read and compared: the
    // wholesale row and the stock with availability (when mirrorWrites; a
    // caller that wrote them itself passes false, a changed stock still
    // counts), and the web API update of whatever else differs. error and
    // modified as above.
    bool SynchronizeProductRow(const TSyncSwitches &switches, const TSyncRow &article, const TSyncRow &shop,
                               const TProductDiff &diff, bool mirrorWrites, qint64 productId, QString &error, bool &modified);
    // The availability a stock write stores: band (the stock's availability,
    // when availabilities are set, -1 when none fits) where it differs from
    // the product's current one, otherwise the current one (-1: none).
    static qint64 AvailabilityForStockWrite(const QVariant &current, std::optional<qint64> band);
    // Mirror writes: their errors are ignored.
    void UpdateProductStock(qint64 availabilityId, qint64 stock, qint64 productId);
    // article: the values of a row of the article export query.
    void UpdateWholesalePrices(const QSqlRecord &article, qint64 productId);
    void UpdateWholesalePrices(const TSyncRow &article, qint64 productId);

private:
    bool HasWholesalePrices(qint64 productId);
    // The producer id to give a product for a WF-MAG producer name: none when
    // it is the product's producer already, or when it could not be found or
    // made in the shop (error set).
    std::optional<qint64> productProducerChange(qint64 productId, const QString &producerName, QString &error);

    TIntegratorClass *m_integrator;
    TDM *m_dm;
    QSqlDatabase m_msConnection;
    TWFMagFirmClass *m_firm;
    TAppConfig *m_config;
    QSqlDatabase m_myConnection;
};
