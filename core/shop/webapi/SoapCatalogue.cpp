/*
 * Maps each web API service to its URL path and port type name, and builds two lookups from the
 * operation list in SoapCatalogue.h: a list of OperationInfo and a factory table from structure
 * name to an empty record.
 */
#include "core/shop/webapi/SoapCatalogue.h"

#include <functional>
#include <QHash>

namespace stwebapi {

QString servicePath(Service service)
{
    switch (service) {
    case Service::WebApi: return QStringLiteral("webapi/soap");
    case Service::Product: return QStringLiteral("product/soap");
    case Service::Category: return QStringLiteral("category/soap");
    case Service::Producer: return QStringLiteral("producer/soap");
    case Service::User: return QStringLiteral("user/soap");
    case Service::Order: return QStringLiteral("order/soap");
    }
    // A value outside the enum gives an empty string.
    return QString();
}

QString portTypeName(Service service)
{
    switch (service) {
    case Service::WebApi: return QStringLiteral("stWebApiBackendPortType");
    case Service::Product: return QStringLiteral("stProductPortType");
    case Service::Category: return QStringLiteral("stCategoryPortType");
    case Service::Producer: return QStringLiteral("stProducerPortType");
    case Service::User: return QStringLiteral("stUserPortType");
    case Service::Order: return QStringLiteral("stOrderPortType");
    }
    return QString();
}

const QVector<OperationInfo> &operations()
{
// Each OP row becomes one entry, in the list's order; resultName comes from the traits, with
// "ArrayOf" for arrays, and itemName is the bare structure.
#define OLNK5_SOAP_OP_INFO_(svc, op, kind, result) \
    OperationInfo{Service::svc, QStringLiteral(#op), QString::fromLatin1(Operation<op>::resultTypeName()), \
                  QStringLiteral(#result), Operation<op>::isArray},
    // Built once, on the first call, as a function-local static.
    static const QVector<OperationInfo> all{OLNK5_SOAP_OPERATIONS(OLNK5_SOAP_OP_INFO_)};
#undef OLNK5_SOAP_OP_INFO_
    return all;
}

std::unique_ptr<SoapRecord> createRecord(const QString &typeName)
{
    using Factory = std::function<std::unique_ptr<SoapRecord>()>;
// Each row registers two factories: the request under the operation's name and the response under
// its structure name. Array names such as "ArrayOfGetTaxListResponse" are never keys.
#define OLNK5_SOAP_FACTORY_(svc, op, kind, result) \
    table.insert(QStringLiteral(#op), [] { return std::unique_ptr<SoapRecord>(new op); }); \
    table.insert(QStringLiteral(#result), [] { return std::unique_ptr<SoapRecord>(new result); });
    static const QHash<QString, Factory> factories = [] {
        QHash<QString, Factory> table;
        OLNK5_SOAP_OPERATIONS(OLNK5_SOAP_FACTORY_)
        return table;
    }();
#undef OLNK5_SOAP_FACTORY_
    const auto it = factories.constFind(typeName);
    // An unknown name gives nullptr; callers check it before using the record.
    if (it == factories.constEnd())
        return nullptr;
    return (*it)();
}

} // namespace stwebapi
