/*
 * Lets the shop sandbox tests talk HTTP and SOAP to a server synchronously. exchange sends any
 * verb through a QNetworkAccessManager and blocks in a local event loop, soapPost adds the SOAP
 * headers on top of it, member and envelope build the request text, and readAnswer walks the
 * response XML by depth into a SoapAnswer. A test builds members, wraps them with envelope, posts
 * with soapPost and parses the body with readAnswer.
 */
#pragma once

// Helpers shared by the shop sandbox tests: plain HTTP exchanges with
// QNetworkAccessManager, SOAP envelopes written as text, and a small reader
// of the answers.

#include "tests/support/ShopStandIn.h"

#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

namespace shoptest {

// Everything a test checks of one reply, taken after the reply finished or the wait ran out.
struct HttpAnswer {
    // Stays 0 when no HTTP status arrived, for example on a connection error.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names
};

inline HttpAnswer exchange(QNetworkAccessManager &nam, const QByteArray &verb, QNetworkRequest request,
                           const QByteArray &body = {})
{
    // The manual policy hands redirects back as answers, so a test can check a 3xx status and its
    // headers.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop also quits after 30 seconds, so a server that never answers ends the wait; the
    // answer then holds whatever the reply has by then.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    a.body = reply->readAll();
    for (const auto &h : reply->rawHeaderPairs())
        a.headers.insert(h.first.toLower(), h.second);
    // Freed on a later pass of an event loop rather than here.
    reply->deleteLater();
    return a;
}

inline HttpAnswer soapPost(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &envelope,
                           const QByteArray &soapAction = "\"urn:StWebApiSoapServer\"",
                           const QByteArray &contentType = "text/xml; charset=utf-8")
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // A null soapAction leaves the header out; an empty but non-null one still sends it, empty.
    if (!soapAction.isNull())
        request.setRawHeader("SOAPAction", soapAction);
    return exchange(nam, "POST", request, envelope);
}

// An RPC/encoded request whose part holds the given member XML verbatim.
inline QByteArray envelope(const QString &operation, const QString &membersXml)
{
    // operation appears three times: as the namespaced operation element, as the unqualified part
    // inside it and as the part's xsi:type; membersXml goes in unescaped, so callers build it with
    // member.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ns1=\"urn:StWebApi\" "
               "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
               "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
               "<SOAP-ENV:Body><ns1:%1><%1 xsi:type=\"ns1:%1\">%2</%1></ns1:%1></SOAP-ENV:Body></SOAP-ENV:Envelope>")
        .arg(operation, membersXml)
        .toUtf8();
}

inline QString member(const QString &name, const QString &type, const QString &value)
{
    // Only the value is escaped; name and type go in as given.
    return QStringLiteral("<%1 xsi:type=\"xsd:%2\">%3</%1>").arg(name, type, value.toHtmlEscaped());
}

inline QString hashMember(const QString &hash)
{
    return member(QStringLiteral("_session_hash"), QStringLiteral("string"), hash);
}

// What came back: a fault, a result structure or an array of structures.
struct SoapAnswer {
    bool wellFormed = false;
    QString responseElement; // "{ns}local" of the Body's child
    QString faultCode;
    QString faultString;
    bool hasResult = false;
    QString resultType; // xsi:type as written
    // Members of a plain result structure by name; a repeated name keeps its last text.
    QHash<QString, QString> values;
    QHash<QString, QString> types;
    // One hash per array element, member name to text.
    QList<QHash<QString, QString>> items;
    // Empty unless the result part carries SOAP-ENC:arrayType; decides whether depth-5 elements
    // are members or array items.
    QString arrayType;
};

inline SoapAnswer readAnswer(const QByteArray &body)
{
    SoapAnswer a;
    QXmlStreamReader r(body);
    // Counts open elements: 1 Envelope, 2 Body, 3 response or Fault, 4 result part or fault
    // fields, 5 members or array items, 6 members of an item.
    int depth = 0;
    QString current;
    QHash<QString, QString> item;
    // -1 while not inside an array item.
    int itemDepth = -1;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = r.name().toString();
            const QString xsiType =
                r.attributes()
                    .value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("type"))
                    .toString();
            // If the Body holds several children, the last one wins.
            if (depth == 3)
                a.responseElement = QStringLiteral("{%1}%2").arg(r.namespaceUri().toString(), name);
            // Any depth-4 element other than the two fault fields is taken as the result part.
            if (depth == 4 && name != QLatin1String("faultcode") && name != QLatin1String("faultstring")) {
                a.hasResult = true;
                a.resultType = xsiType;
                a.arrayType = r.attributes()
                                  .value(QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/"), QStringLiteral("arrayType"))
                                  .toString();
            }
            if (depth == 4 && (name == QLatin1String("faultcode") || name == QLatin1String("faultstring"))) {
                // readElementText consumes the end element too, so depth is lowered by hand and
                // the EndElement branch never sees it.
                const QString text = r.readElementText();
                --depth;
                (name == QLatin1String("faultcode") ? a.faultCode : a.faultString) = text;
                continue;
            }
            // arrayType is already known here because it is read from the depth-4 part before its
            // children come.
            if (depth == 5 && a.arrayType.isEmpty()) {
                a.types.insert(name, xsiType);
                a.values.insert(name, r.readElementText());
                --depth;
            } else if (depth == 5) {
                item.clear();
                itemDepth = depth;
            } else if (depth == 6 && itemDepth == 5) {
                item.insert(name, r.readElementText());
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The end of a depth-5 element closes the current item and stores it.
            if (depth == itemDepth) {
                a.items.append(item);
                itemDepth = -1;
            }
            --depth;
        }
    }
    // Set after the loop, so a parse error anywhere marks the whole answer as not well-formed,
    // even when fields were filled before it.
    a.wellFormed = !r.hasError();
    return a;
}

} // namespace shoptest
