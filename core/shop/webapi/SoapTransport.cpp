#include "core/shop/webapi/SoapTransport.h"

#include "core/shell/StopRequest.h"
#include "core/shell/TBusyWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

Q_LOGGING_CATEGORY(lcWebApi, "olnk5.shop.webapi", QtWarningMsg)

namespace stwebapi {

namespace {
std::atomic<int> g_timeoutSeconds{60};
std::atomic<int> g_waiting{0};

// Marks an exchange as awaited for as long as it lives.
struct WaitingMark {
    WaitingMark() { ++g_waiting; }
    ~WaitingMark() { --g_waiting; }
    WaitingMark(const WaitingMark &) = delete;
    WaitingMark &operator=(const WaitingMark &) = delete;
};

// Every exchange stands alone: nothing a shop sets in a cookie is sent back.
class NoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// The access manager of the application's thread, kept for the life of the
// application, so that the connection to the shop (and its TLS session) is
// used again by the next exchange instead of being made anew for each.
// Other threads make one per exchange.
QPointer<QNetworkAccessManager> g_shared;

QNetworkAccessManager *applicationAccessManager()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    if (!g_shared) {
        g_shared = new QNetworkAccessManager(app);
        g_shared->setCookieJar(new NoCookies(g_shared));
    }
    return g_shared;
}

// After a failed exchange the next one starts with a new manager, as it
// did when each had its own: nothing it kept (a connection, TLS settings
// taken when it first connected) outlives a failure.
void dropAccessManager(QNetworkAccessManager *nam)
{
    if (nam && nam == g_shared)
        delete g_shared;
}
} // namespace

bool TSoapProxy::exchangeWaiting()
{
    return g_waiting > 0;
}

QString TSoapProxy::busyText()
{
    return QStringLiteral("Trwa inne wywołanie WebAPI sklepu; ta operacja nie została wykonana. Spróbuj ponownie za chwilę.");
}

QString TSoapProxy::stoppedText()
{
    return QStringLiteral("Wywołanie WebAPI sklepu przerwano: program jest zatrzymywany.");
}

void TSoapProxy::setTimeoutSeconds(int seconds)
{
    g_timeoutSeconds = seconds > 0 ? seconds : 60;
}
int TSoapProxy::timeoutSeconds()
{
    return g_timeoutSeconds;
}

namespace {

// Splits "scheme://user:password@host[:port]/path" into the address without
// credentials and the credentials as written. The settings put user and password
// into the address unescaped, so the password may hold ":", "@", "/" or "#":
// the host is what follows the last "@" when that is a plain host[:port].
QString splitAddress(const QString &address, QString *user, QString *password)
{
    const int sep = address.indexOf(QLatin1String("://"));
    if (sep <= 0)
        return address;
    const QString rest = address.mid(sep + 3);
    const int at = rest.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return address;
    const QString after = rest.mid(at + 1);
    const QString hostPort = after.left(after.indexOf(QLatin1Char('/')));
    static const QRegularExpression plainHost(QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.\\-_]+)(:[0-9]{1,5})?$"));
    if (!plainHost.match(hostPort).hasMatch())
        return address;
    const QString userInfo = rest.left(at);
    const int colon = userInfo.indexOf(QLatin1Char(':'));
    *user = colon < 0 ? userInfo : userInfo.left(colon);
    *password = colon < 0 ? QString() : userInfo.mid(colon + 1);
    return address.left(sep + 3) + after;
}

// Why an exchange failed, as the operator reads it.
QString networkReason(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("serwer odmówił połączenia");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("serwer zamknął połączenie przed odpowiedzią");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("nie znaleziono serwera o tej nazwie");
    case QNetworkReply::TimeoutError: return QStringLiteral("przekroczono czas oczekiwania na połączenie");
    case QNetworkReply::OperationCanceledError: return QStringLiteral("połączenie zostało przerwane");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("nie udało się nawiązać bezpiecznego połączenia (SSL/TLS)");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("sieć jest niedostępna");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError: return QStringLiteral("błąd serwera pośredniczącego (proxy)");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure: return QStringLiteral("błąd protokołu HTTP");
    default: return QStringLiteral("błąd połączenia sieciowego");
    }
}

} // namespace

QString TSoapProxy::failureText(const QString &operation, const QString &address, int httpStatus, const QString &httpReason,
                                int networkError, const QString &transportText)
{
    QString reason;
    if (httpStatus > 0) {
        reason = QStringLiteral("serwer odpowiedział kodem HTTP %1").arg(httpStatus);
        if (!httpReason.isEmpty())
            reason += QStringLiteral(" (%1)").arg(httpReason);
    } else {
        reason = networkReason(QNetworkReply::NetworkError(networkError));
    }
    QString text = QStringLiteral("Nie udało się wykonać operacji WebAPI „%1” w sklepie %2: %3.").arg(operation, address, reason);
    if (!transportText.isEmpty())
        text += QStringLiteral("\r\nSzczegóły: ") + transportText;
    return text;
}

QString TSoapProxy::splitCredentials(const QString &address, QString *user, QString *password)
{
    user->clear();
    password->clear();
    return splitAddress(address, user, password);
}

QString TSoapProxy::withoutCredentials(const QString &address)
{
    QString user, password;
    return splitCredentials(address, &user, &password);
}

TSoapProxy::TSoapProxy(const QString &endpoint)
{
    const QString clean = splitCredentials(endpoint.trimmed(), &m_user, &m_password);
    m_url = QUrl(clean, QUrl::TolerantMode);
    m_valid = !clean.isEmpty() && m_url.isValid() && !m_url.host().isEmpty();
    if (m_valid && m_user.isEmpty() && !m_url.userInfo().isEmpty()) {
        // Credentials QUrl recognised where the plain split did not.
        m_user = m_url.userName(QUrl::FullyDecoded);
        m_password = m_url.password(QUrl::FullyDecoded);
    }
    m_url.setUserInfo(QString());
}

QString TSoapProxy::displayAddress() const
{
    return m_valid ? m_url.toString() : QString();
}

QByteArray TSoapProxy::post(const QByteArray &envelope, const QString &operation) const
{
    if (!m_valid)
        throw TSoapError(otherErrorCode(), QStringLiteral("Nieprawidłowy adres usługi WebAPI."), false);
    if (exchangeWaiting())
        throw TSoapError(otherErrorCode(), busyText(), false);
    if (StopRequest::Requested())
        throw TSoapError(otherErrorCode(), stoppedText(), false);
    const WaitingMark waiting;

    QNetworkRequest req(m_url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    req.setRawHeader("SOAPAction", '"' + soapActionValue().toUtf8() + '"');
    if (!m_user.isEmpty() || !m_password.isEmpty()) {
        const QByteArray pair = m_user.toUtf8() + ':' + m_password.toUtf8();
        req.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }

    qCDebug(lcWebApi).noquote() << "POST" << operation << "->" << displayAddress();

    std::unique_ptr<QNetworkAccessManager> own;
    QNetworkAccessManager *nam = applicationAccessManager();
    if (!nam) {
        own = std::make_unique<QNetworkAccessManager>();
        nam = own.get();
    }
    QNetworkReply *reply = nam->post(req, envelope);
    // The reply is the manager's child; a shared manager keeps it otherwise.
    std::unique_ptr<QNetworkReply> replyOwner(reply);
    struct DropOnFailure {
        QNetworkAccessManager *nam;
        std::unique_ptr<QNetworkReply> &reply;
        bool ok = false;
        ~DropOnFailure()
        {
            if (!ok) {
                reply.reset();
                dropAccessManager(nam);
            }
        }
    } dropOnFailure{nam, replyOwner};
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutSeconds() * 1000);
    // A stop request ends the wait at once: it is not a time-out.
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&loop] {
        if (StopRequest::Requested())
            loop.quit();
    });
    stopPoll.start(100);
    if (!reply->isFinished() && !StopRequest::Requested()) {
        // The program shows that it waits; clicks and keys made meanwhile
        // are dropped, not kept to run once the answer is in.
        const TBusyWait busy;
        loop.exec();
    }

    if (!reply->isFinished() && StopRequest::Requested()) {
        reply->abort();
        throw TSoapError(otherErrorCode(), stoppedText(), false);
    }
    if (!reply->isFinished()) {
        reply->abort();
        throw TSoapError(
            otherErrorCode(),
            QStringLiteral("Przekroczono czas oczekiwania na odpowiedź serwera WebAPI (%1 s).").arg(timeoutSeconds()), false);
    }

    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        // A shop that rejects a call answers with a fault, usually under HTTP 500.
        if (!body.isEmpty())
            throwIfFault(body);
        // The operator reads what failed, where and why; the transport's
        // own (English) text stays as the detail.
        const QString message = failureText(
            operation, displayAddress(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), int(reply->error()), reply->errorString());
        qCDebug(lcWebApi).noquote() << operation << "failed:" << message;
        throw TSoapError(otherErrorCode(), message, false);
    }
    dropOnFailure.ok = true;
    return body;
}

} // namespace stwebapi
