#pragma once

#include "tools/shop-sandbox/HttpServer.h"
#include "tools/shop-sandbox/SandboxInstance.h"
#include "tools/shop-sandbox/SoapMessage.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

namespace shopsandbox {

struct SandboxState;

// The shop's SOAP web API: six services answering against the shop tables.
class WebApiService
{
public:
    WebApiService(const QString &connectionName, const SandboxConfig &config, SandboxState &state);

    // service: "product", "category", "producer", "user", "order" or "webapi".
    static bool isService(const QString &service);
    HttpResponse handle(const QString &service, const HttpRequest &request);
    // The connection was opened anew: the statements kept on it are gone.
    void connectionReopened() { m_kept.clear(); }

    // Typed request members; only those that were sent (and not nil).
    class Args
    {
    public:
        bool has(const QString &name) const { return m_values.contains(name); }
        qint64 i64(const QString &name, qint64 fallback = 0) const
        {
            return has(name) ? m_values.value(name).toLongLong() : fallback;
        }
        double dbl(const QString &name, double fallback = 0) const
        {
            return has(name) ? m_values.value(name).toDouble() : fallback;
        }
        QString str(const QString &name) const { return m_values.value(name).toString(); }
        QHash<QString, QVariant> m_values;
    };

    struct Result {
        QString faultCode;
        QString faultMessage;
        QString resultType;
        soap::OutStruct members;
        bool isArray = false;
        QList<soap::OutStruct> items;

        static Result fault(const char *code, const QString &message)
        {
            Result r;
            r.faultCode = QLatin1String(code);
            r.faultMessage = message;
            return r;
        }
    };

private:
    using Handler = Result (WebApiService::*)(const Args &);
    struct Operation {
        QList<QPair<QString, soap::Type>> members;
        Handler handler = nullptr;
    };

    static const QHash<QString, QStringList> &serviceOperations();
    static const QHash<QString, Operation> &implemented();

    QSqlDatabase db() const;
    bool sessionValid(const QString &hash);
    // Runs a statement of the calls that come in great numbers (a status
    // change per order) with new values on a statement prepared once on the
    // connection, as a server keeps its statements; null with the database's
    // text in error when it failed (it is prepared anew at its next use).
    QSqlQuery *runKept(const QString &sql, const QVariantList &values, QString *error);

    Result doLogin(const Args &a);
    Result noop(const Args &a);
    Result addProduct(const Args &a);
    Result updateProduct(const Args &a);
    Result deleteProduct(const Args &a);
    Result assignProductToCategory(const Args &a);
    Result removeProductFromCategory(const Args &a);
    Result addProductImage(const Args &a);
    Result addTax(const Args &a);
    Result getTaxList(const Args &a);
    Result addCategory(const Args &a);
    Result updateCategory(const Args &a);
    Result deleteCategory(const Args &a);
    Result addProducer(const Args &a);
    Result getUserProfile(const Args &a);
    Result getOrder(const Args &a);
    Result updateOrderStatus(const Args &a);

    QString m_connectionName;
    const SandboxConfig &m_config;
    SandboxState &m_state;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_kept;
};

} // namespace shopsandbox
