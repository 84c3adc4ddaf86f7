#include "core/shop/webapi/TSoteSOAP.h"

#include "core/shell/IOperatorMessages.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace stwebapi;

namespace {

QDateTime epochOfDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

} // namespace

QString SoteEmptyAnswerText()
{
    return QStringLiteral("SOAP: w odpowiedzi zwrócono pusty obiekt.");
}

// ---------------------------------------------------------------- call scope

namespace {

int g_callDepth = 0;

// Services released while an operation ran; deleted when the outermost one ends.
std::vector<std::unique_ptr<TSoteServices>> &pendingFree()
{
    static std::vector<std::unique_ptr<TSoteServices>> objects;
    return objects;
}

} // namespace

TSoteCallScope::TSoteCallScope()
{
    ++g_callDepth;
}

TSoteCallScope::~TSoteCallScope()
{
    if (--g_callDepth == 0)
        pendingFree().clear();
}

bool TSoteCallScope::Active()
{
    return g_callDepth > 0;
}

// ---------------------------------------------------------------- TSoteSOAP

TSoteSOAP::TSoteSOAP(const QString &baseAddress, const QSqlDatabase &msSqlConnection, const QSqlDatabase &mySqlConnection)
    : MySQLConnection(mySqlConnection)
    , MSSQLConnection(msSqlConnection)
{
    TSoteSOAP::SetServiceURL(baseAddress);
}

TSoteSOAP::~TSoteSOAP() = default;

QString TSoteSOAP::ServiceURL(const QString &baseAddress, const QString &servicePath)
{
    return baseAddress.endsWith(QLatin1Char('/')) ? baseAddress + servicePath : baseAddress + QLatin1Char('/') + servicePath;
}

void TSoteSOAP::SetServiceURL(const QString &baseAddress)
{
    URL = ServiceURL(baseAddress, servicePath(Service::Product));
}

TSoteSOAPWebAPI *TSoteSOAP::Session() const
{
    return m_session;
}

QString TSoteSOAP::GetSessionHash() const
{
    const TSoteSOAPWebAPI *s = Session();
    return s ? s->SessionHash : QString();
}

bool TSoteSOAP::BeginGuardedCall(QString &error) const
{
    error.clear();
    if (TSoapProxy::exchangeWaiting()) {
        // Started from an event handled while another call waits for its answer.
        error = TSoapProxy::busyText();
        return false;
    }
    TSoteSOAPWebAPI *s = Session();
    if (!s) {
        error = QStringLiteral("Brak sesji WebAPI sklepu.");
        return false;
    }
    s->EnsureSession(&error);
    return error.isEmpty();
}

bool TSoteSOAP::RenewDroppedSession() const
{
    const TSoteCallScope scope;
    TSoteSOAPWebAPI *s = Session();
    if (!s || TSoapProxy::exchangeWaiting())
        return false;
    try {
        s->PingSession();
        return false; // the session is there: the fault was the call's own
    } catch (const TSoapError &e) {
        if (!e.isFault())
            return false; // the shop cannot be reached: nothing to repeat
    } catch (const std::exception &) {
        return false;
    }
    QString code, message;
    s->SignIn(QString(), QString(), code, QString(), &message);
    return code.isEmpty() && message.isEmpty() && !s->SessionHash.isEmpty();
}

void TSoteSOAP::ConfirmSessionAtNextUse() const
{
    if (TSoteSOAPWebAPI *s = Session())
        s->LastUse = epochOfDateTime();
}

// ---------------------------------------------------------------- subclasses

TSoteSOAPProdukt::TSoteSOAPProdukt(const QString &baseAddress, const QSqlDatabase &ms, const QSqlDatabase &my)
    : TSoteSOAP(baseAddress, ms, my)
{
}

TSoteSOAPKategoria::TSoteSOAPKategoria(const QString &baseAddress, const QSqlDatabase &ms, const QSqlDatabase &my)
    : TSoteSOAP(baseAddress, ms, my)
{
    TSoteSOAPKategoria::SetServiceURL(baseAddress);
}
void TSoteSOAPKategoria::SetServiceURL(const QString &baseAddress)
{
    URL = ServiceURL(baseAddress, servicePath(Service::Category));
}

TSoteSOAPProducent::TSoteSOAPProducent(const QString &baseAddress, const QSqlDatabase &ms, const QSqlDatabase &my)
    : TSoteSOAP(baseAddress, ms, my)
{
    TSoteSOAPProducent::SetServiceURL(baseAddress);
}
void TSoteSOAPProducent::SetServiceURL(const QString &baseAddress)
{
    URL = ServiceURL(baseAddress, servicePath(Service::Producer));
}

TSoteSOAPCustomer::TSoteSOAPCustomer(const QString &baseAddress, const QSqlDatabase &ms, const QSqlDatabase &my)
    : TSoteSOAP(baseAddress, ms, my)
{
    TSoteSOAPCustomer::SetServiceURL(baseAddress);
}
void TSoteSOAPCustomer::SetServiceURL(const QString &baseAddress)
{
    URL = ServiceURL(baseAddress, servicePath(Service::User));
}

TSoteSOAPZamowienie::TSoteSOAPZamowienie(const QString &baseAddress, const QSqlDatabase &ms, const QSqlDatabase &my)
    : TSoteSOAP(baseAddress, ms, my)
{
    TSoteSOAPZamowienie::SetServiceURL(baseAddress);
}
void TSoteSOAPZamowienie::SetServiceURL(const QString &baseAddress)
{
    URL = ServiceURL(baseAddress, servicePath(Service::Order));
}

// ---------------------------------------------------------------- session

TSoteSOAPWebAPI::TSoteSOAPWebAPI(const QString &baseAddress, const QSqlDatabase &ms, const QSqlDatabase &my)
    : TSoteSOAP(baseAddress, ms, my)
    , LastUse(epochOfDateTime())
{
    TSoteSOAPWebAPI::SetServiceURL(baseAddress);
    KeepAliveSeconds = 60;
}

void TSoteSOAPWebAPI::SetServiceURL(const QString &baseAddress)
{
    URL = ServiceURL(baseAddress, servicePath(Service::WebApi));
}

void TSoteSOAPWebAPI::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime TSoteSOAPWebAPI::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

bool TSoteSOAPWebAPI::SignIn(const QString &userName, const QString &password, QString &errorCode, const QString &sessionHash,
                             QString *error, IOperatorMessages *tell)
{
    const TSoteCallScope scope;
    errorCode.clear();
    QString message;
    auto finish = [&] {
        if (error)
            *error = message;
        if (!message.isEmpty() && tell)
            tell->ShowMessage(message, MessageBoxStyle::ErrorOk, QStringLiteral("WebAPI"));
        return errorCode.isEmpty();
    };
    if (TSoapProxy::exchangeWaiting()) {
        // A sign-in started while another call waits leaves the session alone.
        errorCode = otherErrorCode();
        message = TSoapProxy::busyText();
        return finish();
    }
    SessionHash = sessionHash;
    if (!userName.isEmpty()) {
        UserName = userName;
        Password = password;
    }

    doLogin request;
    request.username = UserName;
    request.password = Password;
    try {
        const std::optional<doLoginResponse> answer = TSoapProxy(URL).call(request);
        if (!answer || answer->hash.value().isEmpty())
            throw TSoapError(otherErrorCode(), SoteEmptyAnswerText(), false); // no session handed out
        SessionHash = answer->hash.value();
        PingSession();
    } catch (const TSoapError &e) {
        errorCode = e.isFault() ? e.code() : otherErrorCode();
        message = e.message();
        SessionHash.clear();
    } catch (const std::exception &e) {
        errorCode = otherErrorCode();
        message = QString::fromLocal8Bit(e.what());
        SessionHash.clear();
    }
    return finish();
}

void TSoteSOAPWebAPI::PingSession()
{
    const TSoteCallScope scope;
    noop request;
    request.hash = SessionHash;
    const std::optional<noopResponse> answer = TSoapProxy(URL).call(request);
    LastUse = Now();
    const qint64 duration = answer ? answer->duration.value() : 0;
    const double keep = std::floor(static_cast<double>(duration) * 0.9);
    // A session length beyond any real one is kept within the range of the arithmetic.
    const double limit = 100.0 * 366 * 24 * 3600;
    KeepAliveSeconds = static_cast<qint64>(keep > limit ? limit : (keep < -limit ? -limit : keep));
}

bool TSoteSOAPWebAPI::EnsureSession(QString *error)
{
    const TSoteCallScope scope;
    if (TSoapProxy::exchangeWaiting()) {
        if (error)
            *error = TSoapProxy::busyText();
        return false;
    }
    QString code;
    if (SessionHash.isEmpty())
        return SignIn(QString(), QString(), code, QString(), error);
    const QDateTime now = Now();
    if (LastUse.addSecs(KeepAliveSeconds) > now) {
        LastUse = now;
        return true;
    }
    try {
        PingSession();
    } catch (...) {
        return SignIn(QString(), QString(), code, QString(), error);
    }
    return true;
}

// ---------------------------------------------------------------- services of one shop

TSoteServices::TSoteServices(const QString &baseAddress, const QSqlDatabase &ms, const QSqlDatabase &my)
    : m_customers(std::make_unique<TSoteSOAPCustomer>(baseAddress, ms, my))
    , m_categories(std::make_unique<TSoteSOAPKategoria>(baseAddress, ms, my))
    , m_producers(std::make_unique<TSoteSOAPProducent>(baseAddress, ms, my))
    , m_products(std::make_unique<TSoteSOAPProdukt>(baseAddress, ms, my))
    , m_orders(std::make_unique<TSoteSOAPZamowienie>(baseAddress, ms, my))
    , m_webApi(std::make_unique<TSoteSOAPWebAPI>(baseAddress, ms, my))
{
    for (TSoteSOAP *service : {static_cast<TSoteSOAP *>(m_customers.get()), static_cast<TSoteSOAP *>(m_categories.get()),
                               static_cast<TSoteSOAP *>(m_producers.get()), static_cast<TSoteSOAP *>(m_products.get()),
                               static_cast<TSoteSOAP *>(m_orders.get())})
        service->SetSession(m_webApi.get());
}

// The members go in reverse order: the session first.
TSoteServices::~TSoteServices() = default;

void TSoteServices::Release(std::unique_ptr<TSoteServices> services)
{
    if (services && TSoteCallScope::Active())
        pendingFree().push_back(std::move(services));
}

QString SoteTestWebAPILogin(const QString &baseAddress, const QString &login, const QString &password, IOperatorMessages *tell,
                            const QSqlDatabase &ms, const QSqlDatabase &my, QString *errorCode)
{
    TSoteSOAPWebAPI api(baseAddress, ms, my);
    QString code;
    QString message;
    api.SignIn(login, password, code, QString(), &message, tell);
    if (errorCode)
        *errorCode = code;
    return message;
}
