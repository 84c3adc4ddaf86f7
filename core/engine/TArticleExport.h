#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlRecord;
class TAppConfig;
class TDM;
class TIntegratorClass;
class TWFMagFirmClass;

// The export of a WF-MAG article to the shop: a product already linked with
// its catalogue index is put into the category, otherwise a new product is
// made through the web API (with the article's pictures, prices and stock)
// and linked; a product that cannot be linked is taken back.
class TArticleExport
{
public:
    TArticleExport(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TWFMagFirmClass *firm,
                   TAppConfig *config);

    // As TIntegratorClass::ExportArticleToShop.
    qint64 Run(const QSqlRecord &article, QString &error, qint64 categoryId);

private:
    TIntegratorClass *m_integrator;
    TDM *m_dm;
    QSqlDatabase m_msConnection;
    TWFMagFirmClass *m_firm;
    TAppConfig *m_config;
};
