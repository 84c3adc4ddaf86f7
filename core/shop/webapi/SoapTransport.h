#pragma once

// The HTTP side of a web API call: one POST of a SOAP envelope to a service
// address, synchronous for the caller while the event loop keeps running
// (without user input).

#include "core/shop/webapi/SoapEnvelope.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace stwebapi {

// A service proxy bound to one endpoint address; obtained fresh for every call.
// Credentials written in the address (scheme://user:password@host/...) go out as
// HTTP basic authentication and never appear in the address that is requested,
// logged or shown. Certificates of https addresses are verified.
class TSoapProxy
{
public:
    explicit TSoapProxy(const QString &endpoint);

    // The endpoint without credentials, for logs and messages.
    QString displayAddress() const;

    // Sends the request and reads its result: none when the answer carries no
    // result object. Throws TSoapError: the fault's code and message for a SOAP
    // fault; "OtherError" with the transport's message for anything else
    // (unreachable host, HTTP error, time-out, an answer that is not SOAP).
    template <typename Request>
    std::optional<typename Operation<Request>::Result> call(const Request &request) const
    {
        const QByteArray answer = post(writeRequestEnvelope(request), QString::fromLatin1(request.typeName()));
        return readResponseEnvelope<Request>(answer);
    }

    // The raw exchange: POSTs an envelope, returns the answer body of a
    // successful exchange, throws as call() does.
    QByteArray post(const QByteArray &envelope, const QString &operation) const;

    // The longest wait for one answer (a setting of the process; 60 s by default).
    static void setTimeoutSeconds(int seconds);
    static int timeoutSeconds();

    // An address with its user information removed.
    static QString withoutCredentials(const QString &address);
    // The same, handing back the user and password as written in the address
    // (both empty when it carries none).
    static QString splitCredentials(const QString &address, QString *user, QString *password);

    // The operator's text of an exchange that failed below SOAP: the
    // operation, the shop's address, the HTTP status (when the server
    // answered) or the network reason, and the transport's own text as detail.
    static QString failureText(const QString &operation, const QString &address, int httpStatus, const QString &httpReason,
                               int networkError, const QString &transportText);

    // One exchange at a time per process. While an answer is awaited, timers
    // and network events go on (user input is discarded, TBusyWait); a
    // call started from such an event cannot wait for the running one, which
    // is further down the same stack, so it fails at once with BusyText().
    static bool exchangeWaiting();
    static QString busyText();
    // What a call says when a stop request of the program (StopRequest)
    // ended its wait or came before it was sent.
    static QString stoppedText();

private:
    QUrl m_url; // without user information
    QString m_user;
    QString m_password;
    bool m_valid;
};

} // namespace stwebapi
