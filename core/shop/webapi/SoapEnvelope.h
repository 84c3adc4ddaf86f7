#pragma once

// The one generic SOAP 1.1 RPC/encoded writer and reader of the catalogue's
// records: a request goes out as the operation element with its single part
// (named like the operation) of the request structure's type, only set members
// written, in wire order; a response is read from the first element inside the
// response wrapper, by member name, missing members staying not set.

#include "core/shop/webapi/SoapCatalogue.h"

#include <QByteArray>
#include <QList>
#include <QXmlStreamReader>

#include <optional>

namespace stwebapi {

inline QString soapNamespace()
{
    return QStringLiteral("urn:StWebApi");
}
inline QString soapActionValue()
{
    return QStringLiteral("urn:StWebApiSoapServer");
}

// The whole request envelope, UTF-8; the operation is the record's type name.
QByteArray writeRequestEnvelope(const SoapRecord &request);

namespace detail {
// Positions xml on the result element of a response envelope. Returns false when
// the answer carries no result object. Throws TSoapError for a SOAP fault (its
// code and message) and for a message that is not a SOAP response ("OtherError").
bool locateResult(QXmlStreamReader &xml);
// Reads the members of the record whose start element xml stands on, up to and
// including its end element. Unknown members are skipped; unreadable values and
// nil members stay not set.
void readRecord(QXmlStreamReader &xml, SoapRecord &record);
// Reads the items of the array whose start element xml stands on; every child
// element is an item. newItem appends an empty item and returns it.
template <typename Fn>
void readArrayItems(QXmlStreamReader &xml, Fn newItem);
// Throws "OtherError" when the reader met broken XML.
void checkReader(const QXmlStreamReader &xml);
bool isNil(const QXmlStreamReader &xml);

template <typename T>
struct ResultReader {
    static T read(QXmlStreamReader &xml)
    {
        T r;
        readRecord(xml, r);
        return r;
    }
};
template <typename Item>
struct ResultReader<QList<Item>> {
    static QList<Item> read(QXmlStreamReader &xml)
    {
        QList<Item> items;
        readArrayItems(xml, [&items]() -> SoapRecord & {
            items.append(Item());
            return items.last();
        });
        return items;
    }
};

template <typename Fn>
void readArrayItems(QXmlStreamReader &xml, Fn newItem)
{
    while (xml.readNextStartElement()) {
        SoapRecord &item = newItem();
        readRecord(xml, item);
    }
    checkReader(xml);
}
} // namespace detail

// Reads the result of operation Request from a response envelope: none when the
// answer carries no result object; throws TSoapError for faults and broken messages.
template <typename Request>
std::optional<typename Operation<Request>::Result> readResponseEnvelope(const QByteArray &body)
{
    using Result = typename Operation<Request>::Result;
    QXmlStreamReader xml(body);
    if (!detail::locateResult(xml))
        return std::nullopt;
    Result r = detail::ResultReader<Result>::read(xml);
    detail::checkReader(xml);
    return r;
}

// Throws the fault carried by a body, if it is a SOAP fault envelope; returns otherwise.
void throwIfFault(const QByteArray &body);

} // namespace stwebapi
