#include "SoapTransport.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <atomic>

Q_LOGGING_CATEGORY(lcWebApi, "olnk5.shop.webapi", QtWarningMsg)

namespace stwebapi {

namespace {
std::atomic<int> g_timeoutSeconds{60};
}

void TSoapProxy::setTimeoutSeconds(int seconds) { g_timeoutSeconds = seconds > 0 ? seconds : 60; }
int TSoapProxy::timeoutSeconds() { return g_timeoutSeconds; }

QString TSoapProxy::withoutCredentials(const QString &address)
{
    QUrl url(address);
    if (!url.isValid())
        return QString(); // an address that cannot be parsed is not shown at all
    url.setUserInfo(QString());
    return url.toString();
}

TSoapProxy::TSoapProxy(const QString &endpoint)
    : m_url(endpoint, QUrl::TolerantMode)
{
    m_valid = !endpoint.trimmed().isEmpty() && m_url.isValid();
    if (m_valid) {
        m_user = m_url.userName(QUrl::FullyDecoded);
        m_password = m_url.password(QUrl::FullyDecoded);
        m_url.setUserInfo(QString());
    }
}

QString TSoapProxy::displayAddress() const { return m_valid ? m_url.toString() : QString(); }

QByteArray TSoapProxy::post(const QByteArray &envelope, const QString &operation) const
{
    if (!m_valid)
        throw TSoapError(otherErrorCode(), QStringLiteral("Nieprawidłowy adres usługi WebAPI."), false);

    QNetworkRequest req(m_url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    req.setRawHeader("SOAPAction", '"' + soapActionValue().toUtf8() + '"');
    if (!m_user.isEmpty() || !m_password.isEmpty()) {
        const QByteArray pair = m_user.toUtf8() + ':' + m_password.toUtf8();
        req.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }

    qCDebug(lcWebApi).noquote() << "POST" << operation << "->" << displayAddress();

    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.post(req, envelope);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutSeconds() * 1000);
    if (!reply->isFinished())
        loop.exec();

    if (!reply->isFinished()) {
        reply->abort();
        throw TSoapError(otherErrorCode(),
                         QStringLiteral("Przekroczono czas oczekiwania na odpowiedź serwera WebAPI (%1 s).")
                             .arg(timeoutSeconds()),
                         false);
    }

    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        // A shop that rejects a call answers with a fault, usually under HTTP 500.
        if (!body.isEmpty())
            throwIfFault(body);
        const QString message = reply->errorString();
        qCDebug(lcWebApi).noquote() << operation << "failed:" << message;
        throw TSoapError(otherErrorCode(), message, false);
    }
    return body;
}

} // namespace stwebapi
