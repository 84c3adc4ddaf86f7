#pragma once

#include "core/erp/SqlRun.h"

#include <QString>

class TDM;

// The link records between shop and WF-MAG objects (products, categories,
// customers, orders) and the shop lookups the integrator shares. Database
// errors come back as false / 0 with the reason in error.
class TLinkRecords
{
public:
    explicit TLinkRecords(TDM *dm);

    bool IsProductLinked(qint64 productId, QString *error = nullptr);
    bool LinkProduct(const QString &catalogueIndex, qint64 productId, QString *error = nullptr);
    bool UnlinkProduct(qint64 productId, QString *error = nullptr);
    // The shop's product linked with the catalogue index (-1: none); link rows
    // of products the shop no longer has are dropped first.
    qint64 FindProductByWFMagIndex(const QString &catalogueIndex, QString *error = nullptr);
    bool IsProductInCategory(qint64 categoryId, qint64 productId, QString *error = nullptr);
    bool IsCategoryLinked(qint64 categoryId, QString *error = nullptr);
    bool LinkCategory(int wfmagCategoryId, qint64 categoryId, QString *error = nullptr);
    bool UnlinkCategory(qint64 categoryId, QString *error = nullptr);
    bool IsCustomerLinked(qint64 accountId, QString *error = nullptr);
    bool LinkCustomer(int contractorId, qint64 accountId, QString *error = nullptr);
    QString GetWFMagOrderIds(qint64 orderId, QString *error = nullptr);
    static QString GetCategoryTreeSQL();
    // The shop's producer of that name, made through the web API when the
    // shop has none; 0 with error otherwise.
    qint64 GetProducerId(const QString &producerName, QString &error);
    // column must be one of the country table's known columns; "PL" otherwise.
    QString GetCountryField(const QString &column, qint64 countryId);
    qint64 GetAvailabilityIdForStock(qint64 quantity);

private:
    // Link rows whose shop object is gone are dropped.
    bool CleanupProductLinks(QString *error);
    bool CleanupCategoryLinks(QString *error);
    bool CleanupCustomerLinks(QString *error);
    // The insert-or-update of a link row, once the lookup has said whether the row exists.
    bool writeLink(bool linked, const QString &lookupError, const QString &updateSql, const QString &insertSql,
                   const SqlParams &params, QString *error);

    TDM *m_dm;
};
