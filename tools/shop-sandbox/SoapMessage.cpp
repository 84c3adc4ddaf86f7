/*
 * Parses SOAP 1.1 RPC requests into an operation name and its members, and writes the response,
 * array, empty-response and fault envelopes. parseRequest walks the document with a Reader, which
 * wraps QXmlStreamReader with namespace processing. The Reader keeps one list of namespace
 * declarations per element it opened, so a prefixed xsi:type value can be resolved against the
 * prefixes in scope at that point. next(), text() and skip() push and pop that stack in step with
 * the elements they consume. Every writer goes through startEnvelope and endEnvelope, so the
 * "ns1:" and "xsd:" prefixes used in written xsi:type values are declared on each envelope.
 */
#include "tools/shop-sandbox/SoapMessage.h"

#include <QDateTime>
#include <QLocale>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace shopsandbox {
namespace soap {

namespace {

// A namespace URI and local name pair, filled by Reader::current() and Reader::resolve().
struct Name {
    QString ns;
    QString local;
};

// Reads a request keeping the namespace scope, so that QName values of
// xsi:type attributes can be resolved.
class Reader
{
public:
    // With namespace processing on, namespaceUri() and the namespaced attribute lookups below
    // compare URIs, so clients may choose any prefixes they like.
    explicit Reader(const QByteArray &body)
        : r(body)
    {
        r.setNamespaceProcessing(true);
    }

    // Start and End mark element boundaries, Eof means the document ended, and Bad means error
    // holds the message.
    enum Token { Start, End, Eof, Bad };

    // Returns at the next element boundary. Whitespace text, comments and processing instructions
    // are passed over, while non-whitespace text or a DTD makes it return Bad. Each Start pushes
    // that element's own declarations and each End pops one list, so scopes always matches the
    // depth of the elements opened through next().
    Token next()
    {
        while (!r.atEnd()) {
            switch (r.readNext()) {
            case QXmlStreamReader::StartElement: scopes.push_back(r.namespaceDeclarations()); return Start;
            case QXmlStreamReader::EndElement:
                if (!scopes.isEmpty())
                    scopes.pop_back();
                return End;
            case QXmlStreamReader::Characters:
                if (!r.isWhitespace()) {
                    error = QStringLiteral("Nieoczekiwany tekst w komunikacie SOAP.");
                    return Bad;
                }
                break;
            case QXmlStreamReader::DTD: error = QStringLiteral("Komunikat SOAP nie może zawierać deklaracji DTD."); return Bad;
            case QXmlStreamReader::EndDocument: return Eof;
            case QXmlStreamReader::Invalid:
                error = QStringLiteral("Niepoprawny dokument XML: %1").arg(r.errorString());
                return Bad;
            default: break;
            }
        }
        // The loop can also end without an EndDocument token, for example on a truncated body;
        // hasError() separates that case from a clean end.
        if (r.hasError()) {
            error = QStringLiteral("Niepoprawny dokument XML: %1").arg(r.errorString());
            return Bad;
        }
        return Eof;
    }

    // Text content of the current (member) element; false when it holds elements.
    bool text(QString *out)
    {
        // Called right after next() returned Start for a member. It concatenates text and entity
        // pieces until the member's end tag, and comments or processing instructions inside the
        // member are dropped. For example, "<code>A<!--x-->B</code>" yields "AB".
        QString value;
        while (!r.atEnd()) {
            switch (r.readNext()) {
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference: value += r.text(); break;
            // Pops the list that next() pushed when this member started.
            case QXmlStreamReader::EndElement:
                if (!scopes.isEmpty())
                    scopes.pop_back();
                *out = value;
                return true;
            // A nested element means the member is a structure, which this reader does not
            // support. currentMember names the member in the message.
            case QXmlStreamReader::StartElement:
                error = QStringLiteral("Element \"%1\" nie może mieć elementów podrzędnych.").arg(currentMember);
                return false;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction: break;
            // Any other token, such as Invalid or EndDocument, is reported with the reader's error
            // string.
            default: error = QStringLiteral("Niepoprawny dokument XML: %1").arg(r.errorString()); return false;
            }
        }
        error = QStringLiteral("Niepoprawny dokument XML: %1").arg(r.errorString());
        return false;
    }

    // Gives the name of the element whose Start was just returned.
    Name current() const { return {r.namespaceUri().toString(), r.name().toString()}; }

    // Skips the current element and everything inside it.
    void skip()
    {
        // skipCurrentElement reads through the matching end tag directly on r, so the declarations
        // of the inner elements were never pushed, and only this element's list is popped.
        r.skipCurrentElement();
        if (!scopes.isEmpty())
            scopes.pop_back();
    }

    // Looks attributes up by namespace URI and local name, so "SOAP-ENV:mustUnderstand" and
    // "soap:mustUnderstand" match alike when both prefixes are bound to the same URI.
    QString attribute(const char *ns, const char *name) const
    {
        return r.attributes().value(QLatin1String(ns), QLatin1String(name)).toString();
    }
    bool hasAttribute(const char *ns, const char *name) const
    {
        return r.attributes().hasAttribute(QLatin1String(ns), QLatin1String(name));
    }

    // Resolves a QName against the namespace declarations in scope.
    bool resolve(const QString &qname, Name *out) const
    {
        // The name is split at its first colon. For example, "ns1:GetOrder" under
        // xmlns:ns1="urn:StWebApi" gives {urn:StWebApi, GetOrder}. A name with no local part, such
        // as "xsd:", fails.
        const QString trimmed = qname.trimmed();
        const int colon = trimmed.indexOf(QLatin1Char(':'));
        const QString prefix = colon < 0 ? QString() : trimmed.left(colon);
        out->local = colon < 0 ? trimmed : trimmed.mid(colon + 1);
        if (out->local.isEmpty())
            return false;
        // Searches from the innermost element outward, so a declaration on a nearer element hides
        // one with the same prefix further out. An empty prefix matches a default-namespace
        // declaration.
        for (int i = scopes.size() - 1; i >= 0; --i) {
            for (const QXmlStreamNamespaceDeclaration &d : scopes[i]) {
                if (d.prefix() == prefix) {
                    out->ns = d.namespaceUri().toString();
                    return true;
                }
            }
        }
        // The "xml" prefix is bound without any declaration.
        if (prefix == QLatin1String("xml")) {
            out->ns = QStringLiteral("http://www.w3.org/XML/1998/namespace");
            return true;
        }
        // An unknown prefix fails. An unprefixed name with no default namespace in scope resolves
        // to an empty namespace.
        out->ns.clear();
        return prefix.isEmpty();
    }

    // Reads to the end to find errors in the rest of the document.
    bool drain()
    {
        // Used after the part has been read. The closing tags and anything after them are only
        // checked for well-formedness, not for their structure.
        while (!r.atEnd())
            r.readNext();
        if (r.hasError()) {
            error = QStringLiteral("Niepoprawny dokument XML: %1").arg(r.errorString());
            return false;
        }
        return true;
    }

    // The underlying stream reader.
    QXmlStreamReader r;
    // One entry per element opened through next(), holding only the declarations written on that
    // element.
    QVector<QXmlStreamNamespaceDeclarations> scopes;
    // Holds the message of the most recent failure, which parseRequest copies into the fault.
    QString error;
    // Holds the member name set by parseRequest before each text() call.
    QString currentMember;
};

// Only the exact strings "true" and "1" count as true, so callers trim the value first. Any other
// value, including an empty one, is false.
bool isTrue(const QString &v)
{
    return v == QLatin1String("true") || v == QLatin1String("1");
}

// Returns false so that callers can fill the fault and leave in a single "return fail(...)".
bool fail(Fault *fault, const char *code, const QString &message)
{
    fault->code = QLatin1String(code);
    fault->message = message;
    return false;
}

// Declares the fixed prefixes before the Envelope starts. The namespaced writeAttribute calls and
// the "ns1:"/"xsd:" xsi:type strings written later rely on these prefixes.
void startEnvelope(QXmlStreamWriter &w)
{
    w.writeStartDocument();
    w.writeNamespace(QLatin1String(EnvelopeNs), QStringLiteral("SOAP-ENV"));
    w.writeNamespace(QLatin1String(ApiNs), QStringLiteral("ns1"));
    w.writeNamespace(QLatin1String(XsdNs), QStringLiteral("xsd"));
    w.writeNamespace(QLatin1String(XsiNs), QStringLiteral("xsi"));
    w.writeNamespace(QLatin1String(EncodingNs), QStringLiteral("SOAP-ENC"));
    w.writeStartElement(QLatin1String(EnvelopeNs), QStringLiteral("Envelope"));
    // Marks the body as using SOAP encoding, which is what the arrayType attribute of array
    // responses belongs to.
    w.writeAttribute(QLatin1String(EnvelopeNs), QStringLiteral("encodingStyle"), QLatin1String(EncodingNs));
    w.writeStartElement(QLatin1String(EnvelopeNs), QStringLiteral("Body"));
}

void endEnvelope(QXmlStreamWriter &w)
{
    w.writeEndElement(); // Body
    w.writeEndElement(); // Envelope
    w.writeEndDocument();
}

// Gives the lexical form for each type. A Double uses the shortest round-trip form, so 23.5 gives
// "23.5" and 0.1 gives "0.1". A Boolean gives "true" or "false".
QString formatValue(Type type, const QVariant &v)
{
    switch (type) {
    case Type::String: return v.toString();
    case Type::Long: return QString::number(v.toLongLong());
    case Type::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Type::Boolean: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::DateTime: return v.toDateTime().toString(Qt::ISODate);
    }
    return {};
}

// Member elements are written unqualified, each with its own xsi:type.
void writeStruct(QXmlStreamWriter &w, const QString &element, const QString &type, const OutStruct &members)
{
    w.writeStartElement(element);
    w.writeAttribute(QLatin1String(XsiNs), QStringLiteral("type"), QStringLiteral("ns1:") + type);
    for (const OutMember &m : members) {
        // A null value leaves the member out entirely rather than writing it with xsi:nil.
        if (m.value.isNull())
            continue;
        w.writeStartElement(m.name);
        w.writeAttribute(QLatin1String(XsiNs), QStringLiteral("type"), typeName(m.type));
        w.writeCharacters(formatValue(m.type, m.value));
        w.writeEndElement();
    }
    w.writeEndElement();
}

} // namespace

// The prefix matches the "xsd" declaration in startEnvelope. handle also compares these strings
// with Member::type, which parseRequest normalises to the same "xsd:" form.
QString typeName(Type t)
{
    switch (t) {
    case Type::String: return QStringLiteral("xsd:string");
    case Type::Long: return QStringLiteral("xsd:long");
    case Type::Double: return QStringLiteral("xsd:double");
    case Type::Boolean: return QStringLiteral("xsd:boolean");
    case Type::DateTime: return QStringLiteral("xsd:dateTime");
    }
    return {};
}

bool convertValue(Type type, const QString &text, QVariant *out)
{
    // Strings keep their whitespace; every other type is trimmed first, so " 42 " converts to the
    // Long 42.
    const QString t = type == Type::String ? text : text.trimmed();
    bool ok = true;
    switch (type) {
    case Type::String: *out = t; return true;
    // Fails on fractions or overflow: "1.5" and "99999999999999999999" are both refused.
    case Type::Long: *out = t.toLongLong(&ok); return ok;
    case Type::Double: {
        const double d = t.toDouble(&ok);
        *out = d;
        return ok && std::isfinite(d);
    }
    case Type::Boolean:
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            *out = true;
        else if (t == QLatin1String("false") || t == QLatin1String("0"))
            *out = false;
        else
            return false;
        return true;
    case Type::DateTime: {
        // Tries the form with milliseconds first, then plain ISO. An invalid result is still
        // stored, but the function returns false.
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODate);
        *out = dt;
        return dt.isValid();
    }
    }
    return false;
}

bool parseRequest(const QByteArray &body, Request *out, Fault *fault)
{
    Reader rd(body);
    const QString env = QLatin1String(EnvelopeNs);
    const QString api = QLatin1String(ApiNs);
    // When the reader itself failed, its message wins. Otherwise the structural message is used,
    // as when an End or Eof came where a Start was expected.
    auto bad = [&](Reader::Token tok, const QString &what) {
        return fail(fault, FaultClient, tok == Reader::Bad ? rd.error : what);
    };

    Reader::Token tok = rd.next();
    if (tok != Reader::Start)
        return bad(tok, QStringLiteral("Brak koperty SOAP."));
    Name n = rd.current();
    // The local name is checked before the namespace. A root that is not an Envelope gives a
    // Client fault, while an Envelope in another namespace gives VersionMismatch.
    if (n.local != QLatin1String("Envelope"))
        return fail(fault, FaultClient, QStringLiteral("Brak koperty SOAP."));
    if (n.ns != env)
        return fail(fault, FaultVersion, QStringLiteral("Nieobsługiwana wersja SOAP (przestrzeń nazw \"%1\").").arg(n.ns));

    tok = rd.next();
    if (tok != Reader::Start)
        return bad(tok, QStringLiteral("Brak elementu Body."));
    n = rd.current();
    // Walks the direct children of Header until its End token.
    if (n.ns == env && n.local == QLatin1String("Header")) {
        // Header entries are not processed; one that must be understood is refused.
        for (;;) {
            tok = rd.next();
            if (tok == Reader::End)
                break;
            if (tok != Reader::Start)
                return bad(tok, QStringLiteral("Niepoprawny nagłówek SOAP."));
            // Only the mustUnderstand attribute in the SOAP 1.1 envelope namespace is honoured.
            if (isTrue(rd.attribute(EnvelopeNs, "mustUnderstand").trimmed()))
                return fail(fault, FaultMustUnderstand,
                            QStringLiteral("Nieobsługiwany element nagłówka \"%1\".").arg(rd.current().local));
            rd.skip();
        }
        tok = rd.next();
        if (tok != Reader::Start)
            return bad(tok, QStringLiteral("Brak elementu Body."));
        n = rd.current();
    }
    if (n.ns != env || n.local != QLatin1String("Body"))
        return fail(fault, FaultClient, QStringLiteral("Brak elementu Body."));

    tok = rd.next();
    if (tok != Reader::Start)
        return bad(tok, QStringLiteral("Pusty element Body."));
    n = rd.current();
    // The operation element must be in urn:StWebApi.
    if (n.ns != api)
        return fail(fault, FaultOperation,
                    QStringLiteral("Operacja \"%1\" spoza przestrzeni nazw urn:StWebApi (\"%2\").").arg(n.local, n.ns));
    // Set before the later checks, so a caller can still tell which operation a refused request
    // named.
    out->operation = n.local;

    tok = rd.next();
    if (tok != Reader::Start)
        return bad(tok, QStringLiteral("Operacja \"%1\" bez parametru \"%1\".").arg(out->operation));
    n = rd.current();
    // The single part must be named after the operation and be either unqualified or in
    // urn:StWebApi.
    if (n.local != out->operation || !(n.ns.isEmpty() || n.ns == api))
        return fail(fault, FaultOperation,
                    QStringLiteral("Operacja \"%1\" oczekuje parametru \"%1\", otrzymano \"%2\".").arg(out->operation, n.local));
    // The part's xsi:type is optional; when present, it must resolve to urn:StWebApi and the
    // operation's name.
    if (rd.hasAttribute(XsiNs, "type")) {
        Name t;
        if (!rd.resolve(rd.attribute(XsiNs, "type"), &t) || t.ns != api || t.local != out->operation)
            return fail(
                fault, FaultType,
                QStringLiteral("Parametr \"%1\" ma niepoprawny typ \"%2\".").arg(out->operation, rd.attribute(XsiNs, "type")));
    }

    // Each child of the part is one member, and the part's End token ends the loop.
    for (;;) {
        tok = rd.next();
        if (tok == Reader::End)
            break;
        if (tok != Reader::Start)
            return bad(tok, QStringLiteral("Niekompletny komunikat SOAP."));
        Member m;
        m.name = rd.current().local;
        rd.currentMember = m.name;
        if (rd.hasAttribute(XsiNs, "type")) {
            const QString raw = rd.attribute(XsiNs, "type");
            Name t;
            if (!rd.resolve(raw, &t))
                return fail(fault, FaultType,
                            QStringLiteral("Nieznany prefiks w typie \"%1\" elementu \"%2\".").arg(raw, m.name));
            // The type is recorded independent of prefix. With xmlns:s bound to XML Schema,
            // "s:long" becomes "xsd:long". An unprefixed "long" with no default namespace becomes
            // "{}long".
            m.type =
                t.ns == QLatin1String(XsdNs) ? QStringLiteral("xsd:") + t.local : QStringLiteral("{%1}%2").arg(t.ns, t.local);
        }
        // Only "true" or "1" marks a member as nil. text() is still called so that the member's
        // end tag is consumed.
        m.nil = isTrue(rd.attribute(XsiNs, "nil").trimmed());
        if (!rd.text(&m.value))
            return fail(fault, FaultClient, rd.error);
        out->members.append(m);
    }

    // After the part closes, the next token must close the operation element. Another Start there
    // would be a second part.
    tok = rd.next();
    if (tok == Reader::Start)
        return fail(fault, FaultOperation, QStringLiteral("Operacja \"%1\" ma więcej niż jeden parametr.").arg(out->operation));
    if (tok != Reader::End)
        return bad(tok, QStringLiteral("Niekompletny komunikat SOAP."));
    // Leftover content is only checked for being well-formed XML.
    if (!rd.drain())
        return fail(fault, FaultClient, rd.error);
    return true;
}

// Writes the result as "<op>Response" in urn:StWebApi holding one "return" structure typed
// ns1:<resultType>.
QByteArray writeResponse(const QString &operation, const QString &resultType, const OutStruct &members)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeStartElement(QLatin1String(ApiNs), operation + QStringLiteral("Response"));
    writeStruct(w, QStringLiteral("return"), resultType, members);
    w.writeEndElement();
    endEnvelope(w);
    return out;
}

QByteArray writeArrayResponse(const QString &operation, const QString &itemType, const QList<OutStruct> &items)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeStartElement(QLatin1String(ApiNs), operation + QStringLiteral("Response"));
    w.writeStartElement(QStringLiteral("return"));
    w.writeAttribute(QLatin1String(XsiNs), QStringLiteral("type"), QStringLiteral("ns1:ArrayOf") + itemType);
    // The arrayType attribute carries the item count. For example, three items of type
    // GetTaxListResponse give "ns1:GetTaxListResponse[3]".
    w.writeAttribute(QLatin1String(EncodingNs), QStringLiteral("arrayType"),
                     QStringLiteral("ns1:%1[%2]").arg(itemType).arg(items.size()));
    for (const OutStruct &item : items)
        writeStruct(w, QStringLiteral("item"), itemType, item);
    w.writeEndElement();
    w.writeEndElement();
    endEnvelope(w);
    return out;
}

// Writes the empty "<op>Response" that is used for injected NoResult answers.
QByteArray writeEmptyResponse(const QString &operation)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeEmptyElement(QLatin1String(ApiNs), operation + QStringLiteral("Response"));
    endEnvelope(w);
    return out;
}

// The faultcode and faultstring children are unqualified inside SOAP-ENV:Fault.
QByteArray writeFault(const QString &code, const QString &message)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeStartElement(QLatin1String(EnvelopeNs), QStringLiteral("Fault"));
    w.writeTextElement(QStringLiteral("faultcode"), code);
    w.writeTextElement(QStringLiteral("faultstring"), message);
    w.writeEndElement();
    endEnvelope(w);
    return out;
}

} // namespace soap
} // namespace shopsandbox
