#include "core/shop/webapi/SoapEnvelope.h"

#include <QCoreApplication>
#include <QXmlStreamWriter>

namespace stwebapi {

namespace {
const QString kEnvNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kEncNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Text as XML 1.0 can carry it: characters XML does not allow (control
// characters other than tab and line breaks, lone surrogates, U+FFFE/U+FFFF) are
// left out, so that odd data in a description cannot break the whole message.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                out.append(c);
                out.append(text.at(++i));
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u != 0xFFFE && u != 0xFFFF))
            out.append(c);
    }
    return out;
}

TSoapError badMessage(const QString &detail)
{
    return TSoapError(otherErrorCode(), QStringLiteral("Nieprawidłowa odpowiedź serwera SOAP: %1").arg(detail), false);
}
} // namespace

QByteArray writeRequestEnvelope(const SoapRecord &request)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("SOAP-ENV:Envelope"));
    w.writeAttribute(QStringLiteral("xmlns:SOAP-ENV"), kEnvNs);
    w.writeAttribute(QStringLiteral("xmlns:ns1"), soapNamespace());
    w.writeAttribute(QStringLiteral("xmlns:xsd"), kXsdNs);
    w.writeAttribute(QStringLiteral("xmlns:xsi"), kXsiNs);
    w.writeAttribute(QStringLiteral("xmlns:SOAP-ENC"), kEncNs);
    w.writeAttribute(QStringLiteral("SOAP-ENV:encodingStyle"), kEncNs);
    w.writeStartElement(QStringLiteral("SOAP-ENV:Body"));

    const QString op = QString::fromLatin1(request.typeName());
    w.writeStartElement(QStringLiteral("ns1:") + op);
    w.writeStartElement(op);
    w.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("ns1:") + op);
    for (const SoapConstMember &m : request.members()) {
        if (!m.field->isSet())
            continue;
        w.writeStartElement(QString::fromLatin1(m.name));
        w.writeAttribute(QStringLiteral("xsi:type"), xsdTypeName(m.field->kind()));
        // Carriage returns go out as character references: a parser would
        // otherwise turn the CR LF line breaks of a text into LF.
        const QStringList parts = xmlSafe(m.field->toWire()).split(QLatin1Char('\r'));
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                w.writeEntityReference(QStringLiteral("#13"));
            w.writeCharacters(parts.at(i));
        }
        w.writeEndElement();
    }
    w.writeEndElement(); // part
    w.writeEndElement(); // operation
    w.writeEndElement(); // Body
    w.writeEndElement(); // Envelope
    w.writeEndDocument();
    return out;
}

namespace detail {

void checkReader(const QXmlStreamReader &xml)
{
    if (xml.hasError())
        throw badMessage(xml.errorString());
}

bool isNil(const QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attrs = xml.attributes();
    for (const QXmlStreamAttribute &a : attrs) {
        if (a.name() == QLatin1String("nil") || a.name() == QLatin1String("null")) {
            const QStringView v = a.value();
            return v == QLatin1String("true") || v == QLatin1String("1");
        }
    }
    return false;
}

[[noreturn]] static void readFault(QXmlStreamReader &xml)
{
    QString code;
    QString message;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("faultcode"))
            code = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (xml.name() == QLatin1String("faultstring"))
            message = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else
            xml.skipCurrentElement();
    }
    if (code.isEmpty())
        code = QStringLiteral("SOAP-ENV:Server");
    if (message.isEmpty())
        message = code; // a fault always carries a readable text for the caller
    throw TSoapError(code, message, true);
}

bool locateResult(QXmlStreamReader &xml)
{
    if (!xml.readNextStartElement()) {
        checkReader(xml);
        throw badMessage(QStringLiteral("pusta odpowiedź"));
    }
    if (xml.name() != QLatin1String("Envelope"))
        throw badMessage(QStringLiteral("brak elementu Envelope"));
    // Find Body, skipping a Header.
    bool body = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Body")) {
            body = true;
            break;
        }
        xml.skipCurrentElement();
    }
    checkReader(xml);
    if (!body)
        throw badMessage(QStringLiteral("brak elementu Body"));
    if (!xml.readNextStartElement()) {
        checkReader(xml);
        return false; // empty Body
    }
    if (xml.name() == QLatin1String("Fault")) {
        readFault(xml);
    }
    // xml stands on the response wrapper; its first child element is the result.
    if (!xml.readNextStartElement()) {
        checkReader(xml);
        return false;
    }
    if (isNil(xml)) {
        xml.skipCurrentElement();
        return false;
    }
    return true;
}

void readRecord(QXmlStreamReader &xml, SoapRecord &record)
{
    const QVector<SoapMember> members = record.members();
    while (xml.readNextStartElement()) {
        SoapFieldBase *field = nullptr;
        for (const SoapMember &m : members) {
            if (xml.name() == QLatin1String(m.name)) {
                field = m.field;
                break;
            }
        }
        if (!field) {
            xml.skipCurrentElement();
            continue;
        }
        if (isNil(xml)) {
            field->reset();
            xml.skipCurrentElement();
            continue;
        }
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        field->fromWire(text);
    }
    checkReader(xml);
}

} // namespace detail

void throwIfFault(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    try {
        detail::locateResult(xml);
    } catch (const TSoapError &e) {
        if (e.isFault())
            throw;
    }
}

} // namespace stwebapi
