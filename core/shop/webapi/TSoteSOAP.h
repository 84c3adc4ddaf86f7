#pragma once

// Client-side wrappers of the shop's six web API services and the session that
// signs them. TSoteServices holds one wrapper of each kind and the session
// that signs their calls; the data module owns it (TDM::WebApi).
//
// Every service operation is a guarded call: it clears the caller's error text,
// makes sure a session exists (quietly), sends one request signed with the
// current session hash and turns SOAP faults and transport errors into the error
// text plus the operation's failure value. Nothing is shown to the user, except
// by a sign-in given someone to tell (IOperatorMessages). The one exception to
// the guard is the tax rate lookup of CreateProduct and ModifyProduct: its
// errors escape as TSoapError.

#include "core/shop/webapi/SoapCatalogue.h"
#include "core/shop/webapi/SoapTransport.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace stwebapi {
class TSoapError;
}
using stwebapi::TSoapError;

class IOperatorMessages;

class TSoteSOAPWebAPI;

// Text given when an answer carries no result object.
QString SoteEmptyAnswerText();

// Held by every web API operation for as long as it runs. Services released
// (TSoteServices::Release) while an operation runs (from an event handled
// during its wait) are deleted only when the outermost operation has ended.
class TSoteCallScope
{
public:
    TSoteCallScope();
    ~TSoteCallScope();
    TSoteCallScope(const TSoteCallScope &) = delete;
    TSoteCallScope &operator=(const TSoteCallScope &) = delete;
    static bool Active();
};

// Base of the service wrappers; as itself it serves products ("product/soap").
class TSoteSOAP
{
public:
    TSoteSOAP(const QString &baseAddress, const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection);
    virtual ~TSoteSOAP();
    TSoteSOAP(const TSoteSOAP &) = delete;
    TSoteSOAP &operator=(const TSoteSOAP &) = delete;

    // URL := baseAddress, a "/" unless it already ends with one, the service path.
    virtual void SetServiceURL(const QString &baseAddress);

    // The session hash of the session object at the moment of the call.
    QString GetSessionHash() const;

    // The session that signs this wrapper's calls (none: calls fail with a text).
    void SetSession(TSoteSOAPWebAPI *session) { m_session = session; }
    TSoteSOAPWebAPI *Session() const;

    QString URL;                  // full endpoint address of this wrapper's service
    QSqlDatabase MySQLConnection; // held, not owned
    QSqlDatabase MSSQLConnection; // held, not owned

protected:
    static QString ServiceURL(const QString &baseAddress, const QString &servicePath);

    // Steps before sending: clears error, ensures the session quietly; false
    // (with the sign-in error in error) when no session could be had.
    bool BeginGuardedCall(QString &error) const;

    // Signs the request with the current hash and sends it. When the shop
    // answers with a fault and its session turns out to be gone (a restart of
    // the shop ends all sessions), signs in once more and sends the request
    // once more. Errors are raised as TSoapError.
    template <typename Request>
    std::optional<typename stwebapi::Operation<Request>::Result> CallRenewingSession(Request &request) const
    {
        request._session_hash = GetSessionHash();
        try {
            return stwebapi::TSoapProxy(URL).call(request);
        } catch (const stwebapi::TSoapError &e) {
            if (!e.isFault() || !RenewDroppedSession())
                throw;
        }
        request._session_hash = GetSessionHash();
        return stwebapi::TSoapProxy(URL).call(request);
    }

    // After a fault of a signed call: pings the session; when the shop says
    // it is gone, signs in again with the stored credentials. True when a new
    // session was had, so the call may be repeated once.
    bool RenewDroppedSession() const;

    // After a call that did not reach the shop (no answer, HTTP error): the
    // shop may have been restarted meanwhile, so the next call confirms the
    // session first and signs in again when it is gone.
    void ConfirmSessionAtNextUse() const;

    // As CallRenewingSession; SOAP and transport errors become error (the
    // error's message) and none is returned. None with an empty error means
    // the answer carried no result object.
    template <typename Request>
    std::optional<typename stwebapi::Operation<Request>::Result> SendGuarded(Request &request, QString &error) const
    {
        try {
            return CallRenewingSession(request);
        } catch (const stwebapi::TSoapError &e) {
            error = e.message();
            if (!e.isFault())
                ConfirmSessionAtNextUse();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        return std::nullopt;
    }

    // As SendGuarded; an answer without a result object also sets error to
    // SoteEmptyAnswerText().
    template <typename Request>
    std::optional<typename stwebapi::Operation<Request>::Result> SendGuardedExpectingAnswer(Request &request,
                                                                                            QString &error) const
    {
        auto answer = SendGuarded(request, error);
        if (!answer && error.isEmpty())
            error = SoteEmptyAnswerText();
        return answer;
    }

private:
    TSoteSOAPWebAPI *m_session = nullptr;
};

// Products, pictures, availability and tax rates ("product/soap").
class TSoteSOAPProdukt : public TSoteSOAP
{
public:
    TSoteSOAPProdukt(const QString &baseAddress, const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection);

    // New product's id, or 0. Nothing is sent for a category id <= 0. Pictures are
    // uploaded after the product; the first accepted one becomes the default.
    // Throws TSoapError when the tax rate lookup fails; a tax rate that could
    // not be found or made fails the call with a text (nothing is sent).
    qint64 CreateProduct(const QString &name, const QString &code, const QString &description, qint64 categoryId,
                         qint64 producerId, qint64 active, double price, double vatRate, const QString &vatName,
                         const QStringList &pictureFiles, qint64 stock, qint64 availabilityId, QString &error);

    // Changes the given members of a product; an absent argument is not sent, so
    // the shop keeps its value. True when the shop reports the update.
    // Throws TSoapError when the tax rate lookup (vatRate given) fails; a tax
    // rate that could not be found or made fails the call with a text.
    bool ModifyProduct(qint64 productId, const std::optional<QString> &name, const std::optional<QString> &code,
                       const std::optional<QString> &description, std::optional<qint64> categoryId,
                       std::optional<qint64> producerId, std::optional<qint64> active, std::optional<double> price,
                       std::optional<double> vatRate, std::optional<qint64> stock, std::optional<qint64> availabilityId,
                       const QString &vatName, QString &error);

    bool RemoveProduct(qint64 productId, QString &error);
    bool LinkProductToCategory(qint64 productId, qint64 categoryId, QString &error);
    bool UnlinkProductFromCategory(qint64 productId, qint64 categoryId, QString &error);

    // The id of the shop's tax rate for a VAT rate and name, adding it when the
    // shop has none that fits; -1 when no session or no answer to "AddTax"
    // (error, when given, says why). Errors of the exchanges are not caught:
    // they reach the caller as TSoapError; a tax list answer without its
    // result is such an error (it is not an empty list).
    qint64 FindOrCreateTaxId(const QString &vatName, double vatRate, QString *error = nullptr);
};

// Categories ("category/soap").
class TSoteSOAPKategoria : public TSoteSOAP
{
public:
    TSoteSOAPKategoria(const QString &baseAddress, const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection);
    void SetServiceURL(const QString &baseAddress) override;

    qint64 CreateCategory(const QString &name, const QString &pictureBase64, qint64 parentId, QString &error);
    bool RemoveCategory(qint64 categoryId, QString &error);
    qint64 RenameCategory(qint64 categoryId, const QString &name, QString &error);
};

// Producers ("producer/soap").
class TSoteSOAPProducent : public TSoteSOAP
{
public:
    TSoteSOAPProducent(const QString &baseAddress, const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection);
    void SetServiceURL(const QString &baseAddress) override;

    qint64 CreateProducer(const QString &name, const QString &pictureBase64, QString &error);
};

// Customer accounts and their address profiles ("user/soap").
class TSoteSOAPCustomer : public TSoteSOAP
{
public:
    TSoteSOAPCustomer(const QString &baseAddress, const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection);
    void SetServiceURL(const QString &baseAddress) override;

    // One address profile; none on failure or when the shop sent no object.
    std::optional<stwebapi::GetUserProfileResponse> FetchUserProfile(qint64 profileId, QString &error);
};

// Orders ("order/soap").
class TSoteSOAPZamowienie : public TSoteSOAP
{
public:
    TSoteSOAPZamowienie(const QString &baseAddress, const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection);
    void SetServiceURL(const QString &baseAddress) override;

    std::optional<stwebapi::GetOrderResponse> FetchOrder(qint64 orderId, QString &error);
    // The answer's "_update"; 0 on failure.
    qint64 ChangeOrderStatus(qint64 orderId, qint64 statusId, QString &error);
};

// The web API session ("webapi/soap"): sign-in, keep-alive and re-sign-in.
class TSoteSOAPWebAPI : public TSoteSOAP
{
public:
    using Clock = std::function<QDateTime()>;

    TSoteSOAPWebAPI(const QString &baseAddress, const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection);
    void SetServiceURL(const QString &baseAddress) override;

    // Runs "doLogin" (and a "noop" to learn the session length). errorCode is
    // empty on success, else the fault code or "OtherError"; false then, with
    // the error's message in error (empty on success). An empty userName keeps the
    // stored credentials. When tell is given, an error is also shown to the
    // operator, captioned "WebAPI".
    bool SignIn(const QString &userName, const QString &password, QString &errorCode, const QString &sessionHash,
                QString *error = nullptr, IOperatorMessages *tell = nullptr);
    // Runs "noop"; raises TSoapError on any error.
    void PingSession();
    // Makes sure a usable session exists (signing in again quietly); false
    // with the reason in error.
    bool EnsureSession(QString *error = nullptr);

    // The time source of the keep-alive arithmetic (current UTC time by default).
    void SetClock(Clock clock);
    QDateTime Now() const;

    QString UserName;
    QString Password;
    QString SessionHash;
    QDateTime LastUse;
    qint64 KeepAliveSeconds = 60;

private:
    Clock m_clock;
};

// The six wrappers for one shop address: the services, created in the
// start-up order (customer, category, producer, product, order), and the
// session that signs their calls, freed in reverse order.
class TSoteServices
{
public:
    // baseAddress: the admin host address with credentials.
    TSoteServices(const QString &baseAddress, const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection);
    ~TSoteServices();
    TSoteServices(const TSoteServices &) = delete;
    TSoteServices &operator=(const TSoteServices &) = delete;

    TSoteSOAPCustomer *Customers() const { return m_customers.get(); }
    TSoteSOAPKategoria *Categories() const { return m_categories.get(); }
    TSoteSOAPProducent *Producers() const { return m_producers.get(); }
    TSoteSOAPProdukt *Products() const { return m_products.get(); }
    TSoteSOAPZamowienie *Orders() const { return m_orders.get(); }
    TSoteSOAPWebAPI *WebAPI() const { return m_webApi.get(); }

    // Frees services. An operation still running further down the stack
    // (this was reached from an event handled during its wait) keeps using
    // its objects: they go when it has ended.
    static void Release(std::unique_ptr<TSoteServices> services);

private:
    std::unique_ptr<TSoteSOAPCustomer> m_customers;
    std::unique_ptr<TSoteSOAPKategoria> m_categories;
    std::unique_ptr<TSoteSOAPProducent> m_producers;
    std::unique_ptr<TSoteSOAPProdukt> m_products;
    std::unique_ptr<TSoteSOAPZamowienie> m_orders;
    std::unique_ptr<TSoteSOAPWebAPI> m_webApi;
};

// The web API sign-in test of the configurator: a short-lived session object for
// baseAddress signs in with login and password. Returns the error message (empty
// on success) and gives the error code in errorCode when asked; tell as for SignIn.
QString SoteTestWebAPILogin(const QString &baseAddress, const QString &login, const QString &password, IOperatorMessages *tell,
                            const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection,
                            QString *errorCode = nullptr);
