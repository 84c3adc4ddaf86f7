// The export of a WF-MAG article to the shop as a new, linked product.
#include "core/engine/TArticleExport.h"

#include "core/engine/SyncCompare.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TProductDiff.h"
#include "core/engine/TSyncSwitches.h"
#include "core/engine/TUpdatePass.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/erp/WFMagFunctions.h"
#include "core/settings/TAppConfig.h"
#include "core/shop/webapi/TSoteSOAP.h"

#include <QFile>
#include <QSqlRecord>

TArticleExport::TArticleExport(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TWFMagFirmClass *firm,
                               TAppConfig *config)
    : m_integrator(integrator)
    , m_dm(dm)
    , m_msConnection(msConnection)
    , m_firm(firm)
    , m_config(config)
{
}

qint64 TArticleExport::Run(const QSqlRecord &article, QString &error, qint64 categoryId)
{
    error.clear();
    const QString index = article.value(QStringLiteral("IndeksKatalogowy")).toString();
    const qint64 product = m_integrator->FindProductByWFMagIndex(index, &error);
    if (!error.isEmpty())
        return 0;
    if (!m_dm->WebApi()) {
        error = QStringLiteral("Brak połączenia z WebAPI sklepu.");
        return 0;
    }
    if (product > 0) {
        if (m_integrator->IsProductInCategory(categoryId, product, &error))
            return 0;
        if (!error.isEmpty())
            return 0;
        TSoteServices *api = m_dm->WebApi();
        return api && api->Products()->LinkProductToCategory(product, categoryId, error) ? product : 0;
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
    if (!m_integrator->ensureWFMagConnection(&error) || !m_integrator->UpdatePass()->CheckSyncSettings(written, error))
        return 0;
    // A product without its retail price would be sold for nothing.
    const TSyncRecordRow articleValues(article);
    if (articleValues.value(TSyncColumn::RetailNet).isNull()) {
        error = TUpdatePass::ArticleLabel(index)
                + QStringLiteral("brak ceny w WF-MAG: WFMAG_CenaDetalicza = %1; produkt nie został dodany do sklepu.")
                      .arg(m_config->WFMAGConfigDB()->CenaDetalicza);
        return 0;
    }
    const qint64 producer = m_integrator->GetProducerId(article.value(QStringLiteral("Producent")).toString(), error);
    if (!error.isEmpty())
        return 0;

    QString photoMessage;
    QStringList pictures;
    WFMag::GetArticlePhotos(m_msConnection, index, QString(), photoMessage, pictures, m_firm->FirmId());
    if (!photoMessage.isEmpty()) // the product goes without those pictures
        m_dm->WriteLog(QStringLiteral("Zdjęcia artykułu %1: %2").arg(index, photoMessage));
    const qint64 stock = SyncCompare::WholeStock(article.value(QStringLiteral("Stan")));
    const qint64 availability =
        m_config->WFMAGConfigDB()->SyncStockSetAvailability ? m_integrator->GetAvailabilityIdForStock(stock) : -1;
    qint64 id = 0;
    try {
        // Asked again: an event handled during a wait since the check may have freed them.
        TSoteServices *api = m_dm->WebApi();
        id = api ? api->Products()->CreateProduct(article.value(QStringLiteral("NazwaProduktu")).toString(), index,
                                                  article.value(QStringLiteral("OpisProduktu")).toString(), categoryId, producer,
                                                  1, SyncCompare::ShopPrice(article.value(QStringLiteral("CenaDetalN"))),
                                                  article.value(QStringLiteral("StawkaVat")).toDouble(),
                                                  article.value(QStringLiteral("VatSprzedazy")).toString(), pictures, stock,
                                                  availability, error)
                 : 0;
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
    if (!m_integrator->LinkProduct(index, id, &linkError)) {
        // An unlinked copy would make the next export fail on its code:
        // the new product is taken back.
        QString removeError;
        TSoteServices *api = m_dm->WebApi();
        const bool removed = api && api->Products()->RemoveProduct(id, removeError);
        error =
            QStringLiteral("Nie można połączyć nowego produktu sklepu (id %1) z artykułem %2: %3").arg(id).arg(index, linkError);
        error += removed ? QStringLiteral("\r\nProdukt został usunięty ze sklepu.")
                         : QStringLiteral("\r\nNie udało się usunąć produktu ze sklepu: %1").arg(removeError);
        return 0;
    }
    m_integrator->UpdatePass()->UpdateWholesalePrices(article, id);
    m_integrator->UpdatePass()->UpdateProductStock(availability, stock, id);
    const QString missing = m_integrator->UpdatePass()->MissingPrices(articleValues);
    if (!missing.isEmpty()) // the product is there, without those wholesale prices
        error = TUpdatePass::ArticleLabel(index)
                + QStringLiteral("brak ceny w WF-MAG: %1; produkt dodano bez tej ceny.").arg(missing);
    return id;
}
