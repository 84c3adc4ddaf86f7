// The catalogue, customer and order operations of the service wrappers.

#include "core/shop/webapi/TSoteSOAP.h"

#include "core/shell/Helpers.h"

#include <QFileInfo>
#include <QLocale>

using namespace stwebapi;

// ---------------------------------------------------------------- categories

qint64 TSoteSOAPKategoria::CreateCategory(const QString &name, const QString &pictureBase64, qint64 parentId, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return 0;
    AddCategory request;
    request.name = name;
    request.parent_id = parentId;
    if (!pictureBase64.isEmpty())
        request.image = pictureBase64;
    const auto answer = SendGuardedExpectingAnswer(request, error);
    if (!answer)
        return 0;
    return answer->id();
}

bool TSoteSOAPKategoria::RemoveCategory(qint64 categoryId, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return false;
    DeleteCategory request;
    request.id = categoryId;
    const auto answer = SendGuardedExpectingAnswer(request, error);
    if (!answer)
        return false;
    return answer->_delete() != 0;
}

qint64 TSoteSOAPKategoria::RenameCategory(qint64 categoryId, const QString &name, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return 0;
    UpdateCategory request;
    request.id = categoryId;
    request.name = name;
    const auto answer = SendGuardedExpectingAnswer(request, error);
    if (!answer)
        return 0;
    return answer->_update();
}

// ---------------------------------------------------------------- producers

qint64 TSoteSOAPProducent::CreateProducer(const QString &name, const QString &pictureBase64, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return 0;
    AddProducer request;
    request.name = name;
    if (!pictureBase64.isEmpty())
        request.image = pictureBase64;
    const auto answer = SendGuardedExpectingAnswer(request, error);
    if (!answer)
        return 0;
    return answer->id();
}

// ---------------------------------------------------------------- products

qint64 TSoteSOAPProdukt::FindOrCreateTaxId(const QString &vatName, double vatRate, QString *error)
{
    const TSoteCallScope scope;
    QString sessionError;
    if (!BeginGuardedCall(sessionError)) {
        if (error)
            *error = sessionError;
        return -1;
    }

    GetTaxList listRequest;
    const std::optional<QList<GetTaxListResponse>> list = CallRenewingSession(listRequest);
    if (!list) // not "no rates": a second rate would be added
        throw TSoapError(otherErrorCode(), SoteEmptyAnswerText(), false);
    const QList<GetTaxListResponse> &taxes = *list;

    qint64 id = -1;
    bool taken = false;
    int withRate = 0;
    for (const GetTaxListResponse &t : taxes) {
        if (t.vat() == vatRate)
            ++withRate;
    }
    if (withRate == 1) {
        for (const GetTaxListResponse &t : taxes) {
            if (t.vat() == vatRate) {
                id = t.id();
                taken = true;
                break;
            }
        }
    } else if (withRate > 1) {
        bool nameKnown = false;
        for (const GetTaxListResponse &t : taxes) {
            if (t.vat_name() == vatName) {
                nameKnown = true;
                break;
            }
        }
        for (const GetTaxListResponse &t : taxes) {
            if (t.vat() == vatRate && (!nameKnown || t.vat_name() == vatName)) {
                id = t.id();
                taken = true;
                break;
            }
        }
    }
    if (taken)
        return id;

    AddTax addRequest;
    addRequest.vat = vatRate;
    addRequest.vat_name = vatName;
    const std::optional<AddTaxResponse> added = CallRenewingSession(addRequest);
    if (added && added->id() > 0)
        return added->id();
    if (error)
        *error = SoteEmptyAnswerText();
    return -1;
}

namespace {

// The text of a tax rate lookup that gave no usable id.
QString taxErrorText(const QString &lookupError, double vatRate, const QString &vatName)
{
    const QString text = QStringLiteral("Nie udało się znaleźć ani dodać w sklepie stawki VAT %1 (%2).")
                             .arg(QString::number(vatRate, 'g', QLocale::FloatingPointShortest), vatName);
    return lookupError.isEmpty() ? text : text + QLatin1Char(' ') + lookupError;
}

} // namespace

qint64 TSoteSOAPProdukt::CreateProduct(const QString &name, const QString &code, const QString &description, qint64 categoryId,
                                       qint64 producerId, qint64 active, double price, double vatRate, const QString &vatName,
                                       const QStringList &pictureFiles, qint64 stock, qint64 availabilityId, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return 0;
    if (categoryId <= 0)
        return 0;

    AddProduct request;
    request.name = name;
    request.code = code;
    request.description = description;
    request.price = price;
    request.category_id = categoryId;
    request.stock = stock;
    request.active = active;
    if (producerId > 0)
        request.producer_id = producerId;
    if (availabilityId >= 0)
        request.availability_id = availabilityId;
    QString taxError;
    const qint64 taxId = FindOrCreateTaxId(vatName, vatRate, &taxError); // not guarded: its errors reach the caller
    if (taxId < 1) {
        error = taxErrorText(taxError, vatRate, vatName);
        return 0;
    }
    request.tax_id = taxId;

    const auto answer = SendGuardedExpectingAnswer(request, error);
    if (!answer)
        return 0;
    const qint64 productId = answer->id();
    if (productId <= 0)
        return productId;

    // Pictures: all signed with the hash the product went with (the session
    // object may be gone by now when the product's wait ran an exit); the
    // first one the shop accepts becomes the default.
    const QString pictureHash = request._session_hash.value();
    TSoapProxy proxy(URL);
    AddProductImage image;
    qint64 defaultFlag = 1;
    for (const QString &entry : pictureFiles) {
        const QString path = entry.trimmed();
        if (path.isEmpty())
            continue;
        const QString data = FileToBase64(path);
        if (data.isEmpty())
            continue;
        image.product_id = productId;
        image.image = data;
        image._session_hash = pictureHash;
        image.image_filename = QFileInfo(path).fileName();
        image.is_default = defaultFlag;
        try {
            const std::optional<AddProductImageResponse> stored = proxy.call(image);
            if (stored && stored->id() > 0 && defaultFlag == 1)
                defaultFlag = 0;
        } catch (const std::exception &) {
            // A picture the shop does not take is skipped; the product stays.
        }
    }
    return productId;
}

bool TSoteSOAPProdukt::ModifyProduct(qint64 productId, const std::optional<QString> &name, const std::optional<QString> &code,
                                     const std::optional<QString> &description, std::optional<qint64> categoryId,
                                     std::optional<qint64> producerId, std::optional<qint64> active, std::optional<double> price,
                                     std::optional<double> vatRate, std::optional<qint64> stock,
                                     std::optional<qint64> availabilityId, const QString &vatName, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return false;
    UpdateProduct request;
    request.id = productId;
    if (name)
        request.name = *name;
    if (code)
        request.code = *code;
    if (description)
        request.description = *description;
    if (categoryId)
        request.category_id = *categoryId;
    if (active)
        request.active = *active;
    if (stock)
        request.stock = *stock;
    if (availabilityId)
        request.availability_id = *availabilityId;
    if (price)
        request.price = *price;
    if (producerId && *producerId > 0)
        request.producer_id = *producerId;
    if (vatRate) {
        QString taxError;
        const qint64 taxId = FindOrCreateTaxId(vatName, *vatRate, &taxError); // not guarded: its errors reach the caller
        if (taxId < 1) {
            error = taxErrorText(taxError, *vatRate, vatName);
            return false;
        }
        request.tax_id = taxId;
    }

    const auto answer = SendGuardedExpectingAnswer(request, error);
    if (!answer)
        return false;
    return answer->_update() > 0;
}

bool TSoteSOAPProdukt::RemoveProduct(qint64 productId, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return false;
    DeleteProduct request;
    request.id = productId;
    const auto answer = SendGuardedExpectingAnswer(request, error);
    if (!answer)
        return false;
    return answer->_delete() == 1;
}

bool TSoteSOAPProdukt::LinkProductToCategory(qint64 productId, qint64 categoryId, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return false;
    AssignProductToCategory request;
    request.id = productId;
    request.category_id = categoryId;
    const auto answer = SendGuardedExpectingAnswer(request, error);
    if (!answer)
        return false;
    return answer->_update() > 0;
}

bool TSoteSOAPProdukt::UnlinkProductFromCategory(qint64 productId, qint64 categoryId, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return false;
    RemoveProductFromCategory request;
    request.id = productId;
    request.category_id = categoryId;
    const auto answer = SendGuardedExpectingAnswer(request, error);
    if (!answer)
        return false;
    return answer->_delete() == 1;
}

// ---------------------------------------------------------------- customers and orders

std::optional<GetUserProfileResponse> TSoteSOAPCustomer::FetchUserProfile(qint64 profileId, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return std::nullopt;
    GetUserProfile request;
    request.id = profileId;
    return SendGuarded(request, error);
}

std::optional<GetOrderResponse> TSoteSOAPZamowienie::FetchOrder(qint64 orderId, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return std::nullopt;
    GetOrder request;
    request.id = orderId;
    return SendGuarded(request, error);
}

qint64 TSoteSOAPZamowienie::ChangeOrderStatus(qint64 orderId, qint64 statusId, QString &error)
{
    const TSoteCallScope scope;
    if (!BeginGuardedCall(error))
        return 0;
    UpdateOrderStatus request;
    request.id = orderId;
    request.order_status_id = statusId;
    const auto answer = SendGuarded(request, error);
    return answer ? answer->_update() : 0;
}
