#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace shopsandbox {

// SOAP 1.1 RPC/encoded messages of the shop's web API.
namespace soap {

inline constexpr char EnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char EncodingNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr char XsdNs[] = "http://www.w3.org/2001/XMLSchema";
inline constexpr char XsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char ApiNs[] = "urn:StWebApi";
inline constexpr char SoapAction[] = "\"urn:StWebApiSoapServer\"";

// Fault codes the sandbox answers with.
inline constexpr char FaultClient[] = "SOAP-ENV:Client";                 // malformed or non-conforming message
inline constexpr char FaultVersion[] = "SOAP-ENV:VersionMismatch";       // not a SOAP 1.1 envelope
inline constexpr char FaultMustUnderstand[] = "SOAP-ENV:MustUnderstand"; // header entry the server cannot process
inline constexpr char FaultOperation[] = "SOAP-ENV:Client.Operation";    // unknown operation, wrong part
inline constexpr char FaultType[] = "SOAP-ENV:Client.Type";              // member of a wrong xsi:type or bad value
inline constexpr char FaultAuth[] = "SOAP-ENV:Client.Authentication";    // doLogin rejected
inline constexpr char FaultSession[] = "SOAP-ENV:Client.Session";        // unknown or expired session hash
inline constexpr char FaultValidation[] = "SOAP-ENV:Client.Validation";  // missing or invalid member value
inline constexpr char FaultNotFound[] = "SOAP-ENV:Client.NotFound";      // no record with that id
inline constexpr char FaultServer[] = "SOAP-ENV:Server";                 // database or internal error
inline constexpr char FaultNotImplemented[] = "SOAP-ENV:Server.NotImplemented";

enum class Type { String, Long, Double, Boolean, DateTime };

// "xsd:string", "xsd:long", ...
QString typeName(Type t);

// One member of the request structure as it came over the wire. type is the
// resolved xsi:type written as "xsd:<name>" for XML Schema types, else
// "{namespace}name"; empty when the member carried no xsi:type.
struct Member {
    QString name;
    QString type;
    QString value;
    bool nil = false;
};

struct Request {
    QString operation;
    QList<Member> members;
};

struct Fault {
    QString code;
    QString message;
};

// Parses an RPC request: Envelope, optional Header, Body with one operation
// element in "urn:StWebApi" holding exactly one part named like the operation,
// whose children are the members. Returns false with a fault otherwise.
bool parseRequest(const QByteArray &body, Request *out, Fault *fault);

// A member of a response; a null value leaves the member out.
struct OutMember {
    QString name;
    Type type;
    QVariant value;
};
using OutStruct = QList<OutMember>;

// "<op>Response" carrying the result structure of type resultType.
QByteArray writeResponse(const QString &operation, const QString &resultType, const OutStruct &members);
// "<op>Response" carrying an "ArrayOf<itemType>" of items.
QByteArray writeArrayResponse(const QString &operation, const QString &itemType, const QList<OutStruct> &items);
// "<op>Response" without any result.
QByteArray writeEmptyResponse(const QString &operation);
QByteArray writeFault(const QString &code, const QString &message);

// Converts a member's text to its value; false when the text is not a value of that type.
bool convertValue(Type type, const QString &text, QVariant *out);

} // namespace soap
} // namespace shopsandbox
