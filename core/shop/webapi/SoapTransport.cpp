#include "core/shop/webapi/SoapTransport.h"

#include "core/shell/StopRequest.h"
#include "core/shop/webapi/HttpConnection.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>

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

// The connection of the application's thread, kept for the life of the
// application, so that the connection to the shop (and its TLS session) is
// used again by the next exchange instead of being made anew for each. Other
// threads make one per exchange. Nothing a shop sets in a cookie is kept or
// sent back: every exchange stands alone.
class KeptConnection : public QObject
{
public:
    using QObject::QObject;
    HttpConnection connection;
};
QPointer<KeptConnection> g_kept;

HttpConnection *applicationConnection()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    if (!g_kept)
        g_kept = new KeptConnection(app);
    return &g_kept->connection;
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

// What a server said with an answer that is not a result: the start of its
// text without markup, or where it sends the caller.
QString answerDetail(const HttpResult &answer)
{
    if (answer.status >= 300 && answer.status < 400 && !answer.location.isEmpty())
        return QStringLiteral("serwer kieruje pod adres %1").arg(TSoapProxy::withoutCredentials(answer.location));
    QString text = QString::fromUtf8(answer.body.left(4096));
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    text.replace(markup, QStringLiteral(" "));
    text = text.simplified();
    if (text.size() > 200)
        text = text.left(200) + QStringLiteral("…");
    if (text.isEmpty())
        text = QStringLiteral("HTTP %1 %2").arg(answer.status).arg(answer.reason).trimmed();
    return text;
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

    QList<QPair<QByteArray, QByteArray>> headers{
        {"Content-Type", "text/xml; charset=utf-8"},
        {"SOAPAction", '"' + soapActionValue().toUtf8() + '"'},
    };
    if (!m_user.isEmpty() || !m_password.isEmpty()) {
        const QByteArray pair = m_user.toUtf8() + ':' + m_password.toUtf8();
        headers.append({"Authorization", "Basic " + pair.toBase64()});
    }

    qCDebug(lcWebApi).noquote() << "POST" << operation << "->" << displayAddress();

    std::unique_ptr<HttpConnection> own;
    HttpConnection *connection = applicationConnection();
    if (!connection) {
        own = std::make_unique<HttpConnection>();
        connection = own.get();
    }
    const HttpResult answer =
        connection->post(m_url, headers, envelope, timeoutSeconds() * 1000, [] { return StopRequest::Requested(); });
    if (answer.stopped)
        throw TSoapError(otherErrorCode(), stoppedText(), false);
    if (answer.timedOut)
        throw TSoapError(
            otherErrorCode(),
            QStringLiteral("Przekroczono czas oczekiwania na odpowiedź serwera WebAPI (%1 s).").arg(timeoutSeconds()), false);
    if (!answer.answered || answer.status >= 300) {
        // A shop that rejects a call answers with a fault, usually under HTTP 500.
        if (answer.answered && !answer.body.isEmpty())
            throwIfFault(answer.body);
        // The operator reads what failed, where and why; the detail is what
        // the server said or the transport's own text.
        const QString message = failureText(operation, displayAddress(), answer.answered ? answer.status : 0, answer.reason,
                                            int(answer.error), answer.answered ? answerDetail(answer) : answer.errorText);
        qCDebug(lcWebApi).noquote() << operation << "failed:" << message;
        throw TSoapError(otherErrorCode(), message, false);
    }
    return answer.body;
}

} // namespace stwebapi
