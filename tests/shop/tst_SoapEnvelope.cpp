// The generic SOAP layer of the web API client: the catalogue, the request
// writer and the response reader.

#include "core/shop/webapi/SoapEnvelope.h"

#include <QtTest>

using namespace stwebapi;

namespace {

// One member element of the request part as read back: its tag name, its xsi:type attribute and
// its text.
struct WireMember {
    QString name;
    QString type;
    QString value;
};

// An independent look at a written request: the operation element, its part and
// the part's members as they appear in the XML.
struct WireRequest {
    QString envelopeNs;
    QString operationNs;
    QString operation;
    QString part;
    QString partType;
    QList<WireMember> members;
};

// Tracks element depth to tell the levels apart: 1 is the envelope, 2 the Body (ignored), 3 the
// operation element, 4 the part and 5 each member. Anything deeper is not recorded.
WireRequest parseRequest(const QByteArray &xmlText)
{
    WireRequest r;
    QXmlStreamReader xml(xmlText);
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 1)
                r.envelopeNs = xml.namespaceUri().toString();
            if (depth == 3) {
                r.operation = xml.name().toString();
                r.operationNs = xml.namespaceUri().toString();
            } else if (depth == 4) {
                r.part = xml.name().toString();
                r.partType = xml.attributes()
                                 .value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("type"))
                                 .toString();
            } else if (depth == 5) {
                WireMember m;
                m.name = xml.name().toString();
                m.type = xml.attributes()
                             .value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("type"))
                             .toString();
                // readElementText leaves the reader on the member's end element, and the next
                // readNext steps past it. The loop therefore never sees that end tag, and the
                // depth counted for it is given back on the next line.
                m.value = xml.readElementText();
                --depth;
                r.members.append(m);
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    // A broken document only logs a warning and returns what was read so far, so the caller's
    // comparisons report the mismatch.
    if (xml.hasError())
        qWarning() << "request XML broken:" << xml.errorString();
    return r;
}

// Wraps a body fragment in a SOAP 1.1 envelope that declares the ns1, xsd, xsi and SOAP-ENC
// prefixes, so the test bodies can use those prefixes directly. The body is spliced in as raw
// text, so it must already be markup; an empty body gives an empty Body element.
QByteArray envelope(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:ns1=\"urn:StWebApi\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                          "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                          "<SOAP-ENV:Body>%1</SOAP-ENV:Body></SOAP-ENV:Envelope>")
        .arg(body)
        .toUtf8();
}

// Gives a valid wire text that differs by kind and position, so a member written in the wrong
// place shows up as a wrong value. For i = 3 it yields "tekst 3 zażółć", "1003", "3.25", "true"
// and "2026-03-04T10:15:30Z". The day 1 + i % 9 stays within 1..9, so the fixed "0" keeps it two
// digits.
QString sampleWireValue(XmlKind kind, int i)
{
    switch (kind) {
    case XmlKind::String: return QStringLiteral("tekst %1 zażółć").arg(i);
    case XmlKind::Long: return QString::number(1000 + i);
    case XmlKind::Double: return QStringLiteral("%1.25").arg(i);
    case XmlKind::Boolean: return i % 2 ? QStringLiteral("true") : QStringLiteral("false");
    case XmlKind::DateTime: return QStringLiteral("2026-03-0%1T10:15:30Z").arg(1 + i % 9);
    }
    // Reached only for a value outside the enumerators listed above.
    return QString();
}

} // namespace

class tst_SoapEnvelope : public QObject
{
    Q_OBJECT

private slots:
    void catalogueShape();
    void everyRequestRoundTrips();
    void writesOnlySetMembersInWireOrder_data();
    void writesOnlySetMembersInWireOrder();
    void textValuesSurviveTheWire();
    void readsResponses_data();
    void readsResponses();
    void readsArrays();
    void faultsAndBrokenAnswers_data();
    void faultsAndBrokenAnswers();
};

// Checks the catalogue from operations(): each request structure can be created by name and ends
// with _session_hash, each item structure exists, and resultName is the item name, prefixed with
// "ArrayOf" for array operations.
void tst_SoapEnvelope::catalogueShape()
{
    // A service with no operations reads back as 0 through value().
    QMap<Service, int> perService;
    for (const OperationInfo &op : operations()) {
        ++perService[op.service];
        // Every request structure is in the catalogue and ends with the session hash.
        const std::unique_ptr<SoapRecord> request = createRecord(op.name);
        QVERIFY2(request, qPrintable(op.name));
        const QVector<SoapMember> members = request->members();
        QVERIFY2(!members.isEmpty(), qPrintable(op.name));
        QCOMPARE(QString::fromLatin1(members.last().name), QStringLiteral("_session_hash"));
        QVERIFY2(createRecord(op.itemName), qPrintable(op.itemName));
        QCOMPARE(op.resultName, op.isArray ? QStringLiteral("ArrayOf") + op.itemName : op.itemName);
    }
    // These exact counts (61 operations in all) pin the catalogue, so adding or removing an
    // operation means changing them here.
    QCOMPARE(perService.value(Service::WebApi), 2);
    QCOMPARE(perService.value(Service::Product), 25);
    QCOMPARE(perService.value(Service::Category), 8);
    QCOMPARE(perService.value(Service::Producer), 6);
    QCOMPARE(perService.value(Service::User), 12);
    QCOMPARE(perService.value(Service::Order), 8);
    QCOMPARE(servicePath(Service::WebApi), QStringLiteral("webapi/soap"));
    QCOMPARE(servicePath(Service::Order), QStringLiteral("order/soap"));
    // An unknown structure name gives a null record rather than an exception.
    QVERIFY(!createRecord(QStringLiteral("NoSuchStructure")));

    // Members named like C++ words keep their names.
    GetOrderStatusListResponse status;
    QVERIFY(status.member(QStringLiteral("type")));
    AddProduct product;
    QVERIFY(product.member(QStringLiteral("name")));
    // TypeName keeps the wire spelling, "Childrens" included.
    QCOMPARE(QString::fromLatin1(GetCategoryChildrens::TypeName), QStringLiteral("GetCategoryChildrens"));
    QCOMPARE(QString::fromLatin1(Operation<getProductCategoryList>::resultTypeName()),
             QStringLiteral("ArrayOfgetProductCategoryListResponse"));
}

// Every request of the catalogue, all members set: the part carries all of them
// in wire order with their XML types and values.
void tst_SoapEnvelope::everyRequestRoundTrips()
{
    // Member i is set to sampleWireValue(kind, i), counted in members() order. The check below
    // uses index k over the same order, so the values line up only if the writer emits members in
    // members() order.
    for (const OperationInfo &op : operations()) {
        std::unique_ptr<SoapRecord> request = createRecord(op.name);
        int i = 0;
        for (const SoapMember &m : request->members())
            QVERIFY(m.field->fromWire(sampleWireValue(m.field->kind(), i++)));

        // The operation element must sit in urn:StWebApi, and its part carries the operation's
        // name with xsi:type "ns1:" plus that name.
        const WireRequest wire = parseRequest(writeRequestEnvelope(*request));
        QCOMPARE(wire.envelopeNs, QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"));
        QCOMPARE(wire.operation, op.name);
        QCOMPARE(wire.operationNs, QStringLiteral("urn:StWebApi"));
        QCOMPARE(wire.part, op.name);
        QCOMPARE(wire.partType, QStringLiteral("ns1:") + op.name);
        const QVector<SoapMember> members = request->members();
        QCOMPARE(wire.members.size(), members.size());
        for (int k = 0; k < members.size(); ++k) {
            QCOMPARE(wire.members.at(k).name, QString::fromLatin1(members.at(k).name));
            QCOMPARE(wire.members.at(k).type, xsdTypeName(members.at(k).field->kind()));
            QCOMPARE(wire.members.at(k).value, sampleWireValue(members.at(k).field->kind(), k));
        }
    }
}

void tst_SoapEnvelope::writesOnlySetMembersInWireOrder_data()
{
    QTest::addColumn<QString>("operation");
    // members set, in the order the caller sets them ("name=value")
    QTest::addColumn<QStringList>("set");
    // expected on the wire: "name|type|value"
    QTest::addColumn<QStringList>("expected");

    // _session_hash is set first yet must come last, because the writer follows the structure's
    // order and not the order of setting.
    QTest::newRow("update with nothing optional") << "UpdateProduct" << QStringList{"_session_hash=abc", "id=7"}
                                                  << QStringList{"id|xsd:long|7", "_session_hash|xsd:string|abc"};
    QTest::newRow("wire order, not the order of setting")
        << "AddProduct" << QStringList{"_session_hash=h", "tax_id=-1", "price=12.5", "name=Kubek", "category_id=3"}
        << QStringList{"name|xsd:string|Kubek", "price|xsd:double|12.5", "category_id|xsd:long|3", "tax_id|xsd:long|-1",
                       "_session_hash|xsd:string|h"};
    // Setting an empty string still counts as set, so an empty member element is written, unlike a
    // member never touched.
    QTest::newRow("empty text is still a set member")
        << "AddProduct" << QStringList{"description="} << QStringList{"description|xsd:string|"};
    QTest::newRow("doLogin without session hash") << "doLogin" << QStringList{"username=webapi", "password=tajne"}
                                                  << QStringList{"username|xsd:string|webapi", "password|xsd:string|tajne"};
    // "is_active=1" is accepted on input and written back as "true", so booleans are normalised on
    // the way out.
    QTest::newRow("booleans and dates of the user service")
        << "UpdateUser" << QStringList{"is_super_admin=false", "is_active=1", "last_login=2026-01-31T23:59:58Z", "id=5"}
        << QStringList{"id|xsd:long|5", "last_login|xsd:dateTime|2026-01-31T23:59:58Z", "is_active|xsd:boolean|true",
                       "is_super_admin|xsd:boolean|false"};
    // The offset and milliseconds must pass through unchanged, not converted to UTC.
    QTest::newRow("date with offset and milliseconds")
        << "GetOrderCount" << QStringList{"_modified_from=2026-06-01T08:00:00.250+02:00"}
        << QStringList{"_modified_from|xsd:dateTime|2026-06-01T08:00:00.250+02:00"};
    // The row expects the largest qint64, 9223372036854775807, to survive text to number to text,
    // and 0.1 to be written back as "0.1" rather than a long binary expansion.
    QTest::newRow("large long and fractional double")
        << "AddTax" << QStringList{"vat=0.1", "is_default=9223372036854775807"}
        << QStringList{"vat|xsd:double|0.1", "is_default|xsd:long|9223372036854775807"};
    // With nothing set, the part carries no member elements at all.
    QTest::newRow("nothing set") << "CountProduct" << QStringList{} << QStringList{};
}

void tst_SoapEnvelope::writesOnlySetMembersInWireOrder()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, set);
    QFETCH(QStringList, expected);

    std::unique_ptr<SoapRecord> request = createRecord(operation);
    QVERIFY(request);
    for (const QString &pair : set) {
        // Splits at the first '=', so "description=" gives an empty value and any later '=' stays
        // in the value.
        const int eq = pair.indexOf(QLatin1Char('='));
        // member() returns null for a name the structure lacks; QVERIFY2 then fails and names the
        // offending pair.
        SoapFieldBase *field = request->member(pair.left(eq));
        QVERIFY2(field, qPrintable(pair));
        QVERIFY2(field->fromWire(pair.mid(eq + 1)), qPrintable(pair));
    }
    const WireRequest wire = parseRequest(writeRequestEnvelope(*request));
    // Joining name, type and value lets one QCOMPARE report differences in both order and content.
    QStringList got;
    for (const WireMember &m : wire.members)
        got << m.name + QLatin1Char('|') + m.type + QLatin1Char('|') + m.value;
    QCOMPARE(got, expected);
}

void tst_SoapEnvelope::textValuesSurviveTheWire()
{
    AddCategory request;
    // The name contains markup characters, quotes and non-Latin letters; the writer must escape
    // and UTF-8 encode them so the reader gets back the same string.
    const QString name = QStringLiteral("Łóżka & <stoły> \"ogrodowe\" 'ß' ✓");
    request.name = name;
    request._session_hash = QStringLiteral("x");
    const QByteArray xml = writeRequestEnvelope(request);
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const WireRequest wire = parseRequest(xml);
    // Only name and _session_hash are set, and name comes first in wire order.
    QCOMPARE(wire.members.size(), 2);
    QCOMPARE(wire.members.at(0).value, name);

    // Characters XML cannot carry are left out; the message stays well-formed.
    AddProduct odd;
    // The literal is split after "\x01" because a hex escape would otherwise swallow the following
    // "b". The control characters 0x01 and 0x0B and the lone surrogate 0xD800 are dropped, while
    // tab, CR, LF and the emoji, which is a valid surrogate pair, are kept.
    odd.description = QStringLiteral("a\x01"
                                     "b\x0b"
                                     "\tc\r\nd")
                      + QChar(0xD800) + QStringLiteral("e\U0001F600");
    const WireRequest oddWire = parseRequest(writeRequestEnvelope(odd));
    QCOMPARE(oddWire.members.size(), 1);
    QCOMPARE(oddWire.members.at(0).value, QStringLiteral("ab\tc\r\nd") + QStringLiteral("e\U0001F600"));
}

void tst_SoapEnvelope::readsResponses_data()
{
    QTest::addColumn<QString>("structure");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasResult");
    // expected members: "name=value" set, "name" alone: not set
    QTest::addColumn<QStringList>("expected");

    // The wrapper element holds a "return" element, and that element's children are the
    // structure's members.
    QTest::newRow("login hash") << "doLoginResponse"
                                << envelope("<ns1:doLoginResponse><return xsi:type=\"ns1:doLoginResponse\">"
                                            "<hash xsi:type=\"xsd:string\">abc123</hash></return></ns1:doLoginResponse>")
                                << true << QStringList{"hash=abc123"};
    // The return element has no xsi:type here, and reading still succeeds. The dateTime keeps its
    // "+01:00" offset when written back with toWire.
    QTest::newRow("date and long")
        << "noopResponse"
        << envelope("<ns1:noopResponse><return><time xsi:type=\"xsd:dateTime\">2026-12-12T21:00:00+01:00</time>"
                    "<duration xsi:type=\"xsd:long\">100</duration></return></ns1:noopResponse>")
        << true << QStringList{"time=2026-12-12T21:00:00+01:00", "duration=100"};
    // A self-closing return still counts as a located result; its members simply stay unset.
    QTest::newRow("missing members stay not set")
        << "UpdateProductResponse"
        << envelope("<ns1:UpdateProductResponse><return xsi:type=\"ns1:UpdateProductResponse\"/>"
                    "</ns1:UpdateProductResponse>")
        << true << QStringList{"_update"};
    // A nil member stays unset, the unknown "colour" is skipped, and "lots" cannot be read as a
    // number, so stock stays unset while reading goes on. The nested element's text is joined into
    // "nested text", and price, which is absent, stays unset.
    QTest::newRow("nil member, unknown member, unreadable number")
        << "GetProductResponse"
        << envelope("<ns1:GetProductResponse><return><id>5</id><name xsi:nil=\"true\"/>"
                    "<colour>red</colour><stock>lots</stock><vat>23</vat>"
                    "<description><b>nested</b> text</description></return></ns1:GetProductResponse>")
        << true << QStringList{"id=5", "name", "stock", "vat=23", "description=nested text", "price"};
    // "0" is read as false and comes back as "false" from toWire.
    QTest::newRow("booleans") << "GetUserResponse"
                              << envelope(
                                     "<ns1:GetUserResponse><return><is_active>true</is_active><is_super_admin>0</is_super_admin>"
                                     "<username>Jan</username></return></ns1:GetUserResponse>")
                              << true << QStringList{"is_active=true", "is_super_admin=false", "username=Jan", "last_login"};
    // The wrapper is named X, not after the structure. locateResult is not told the structure and
    // still finds the result.
    QTest::newRow("member called type") << "GetOrderStatusListResponse"
                                        << envelope("<ns1:X><return><opt_name>Nowe</opt_name><type>NEW</type></return></ns1:X>")
                                        << true << QStringList{"opt_name=Nowe", "type=NEW"};
    // A wrapper without return, a nil return and an empty Body all give false, and none of them
    // throws.
    QTest::newRow("wrapper without result") << "UpdateOrderStatusResponse" << envelope("<ns1:UpdateOrderStatusResponse/>")
                                            << false << QStringList{};
    QTest::newRow("nil result") << "UpdateOrderStatusResponse"
                                << envelope("<ns1:UpdateOrderStatusResponse><return xsi:nil=\"true\"/>"
                                            "</ns1:UpdateOrderStatusResponse>")
                                << false << QStringList{};
    QTest::newRow("empty body") << "UpdateOrderStatusResponse" << envelope(QString()) << false << QStringList{};
}

void tst_SoapEnvelope::readsResponses()
{
    QFETCH(QString, structure);
    QFETCH(QByteArray, body);
    QFETCH(bool, hasResult);
    QFETCH(QStringList, expected);

    // locateResult moves the reader onto the result element and reports whether one exists. A
    // TSoapError thrown there fails the row with its message.
    QXmlStreamReader xml(body);
    bool located = false;
    try {
        located = detail::locateResult(xml);
    } catch (const TSoapError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(located, hasResult);
    if (!located)
        return;
    std::unique_ptr<SoapRecord> record = createRecord(structure);
    // The reader is already positioned by locateResult, so readRecord fills the record from that
    // point onward.
    detail::readRecord(xml, *record);
    // Skipping unknown, nil and unreadable members must not leave the reader in an error state.
    QVERIFY(!xml.hasError());
    for (const QString &e : expected) {
        const int eq = e.indexOf(QLatin1Char('='));
        const SoapFieldBase *field = record->member(eq < 0 ? e : e.left(eq));
        QVERIFY2(field, qPrintable(e));
        if (eq < 0) {
            QVERIFY2(!field->isSet(), qPrintable(e));
        } else {
            QVERIFY2(field->isSet(), qPrintable(e));
            QCOMPARE(field->toWire(), e.mid(eq + 1));
        }
    }
}

void tst_SoapEnvelope::readsArrays()
{
    // The first item sets every member except updated_at and carries its own xsi:type. The second
    // item has only id and vat.
    const QByteArray two =
        envelope("<ns1:GetTaxListResponse><return xsi:type=\"SOAP-ENC:Array\" "
                 "SOAP-ENC:arrayType=\"ns1:GetTaxListResponse[2]\">"
                 "<item xsi:type=\"ns1:GetTaxListResponse\"><created_at>2026-01-01T00:00:00Z</created_at><id>1</id>"
                 "<vat>23</vat><vat_name>A</vat_name></item>"
                 "<item><id>2</id><vat>8.5</vat></item>"
                 "</return></ns1:GetTaxListResponse>");
    const auto list = readResponseEnvelope<GetTaxList>(two);
    QVERIFY(list);
    QCOMPARE(list->size(), 2);
    QCOMPARE(list->at(0).id(), 1);
    QCOMPARE(list->at(0).vat(), 23.0);
    QCOMPARE(list->at(0).vat_name(), QStringLiteral("A"));
    // The "Z" suffix is read as UTC.
    QCOMPARE(list->at(0).created_at(), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    QVERIFY(!list->at(0).updated_at.isSet());
    QCOMPARE(list->at(1).id(), 2);
    QCOMPARE(list->at(1).vat(), 8.5);
    QVERIFY(!list->at(1).vat_name.isSet());
    // An unset text member still reads back as an empty string through its accessor.
    QVERIFY(list->at(1).vat_name().isEmpty());

    // A self-closing array of length 0 gives a present but empty list, not a null result.
    const auto empty =
        readResponseEnvelope<GetTaxList>(envelope("<ns1:GetTaxListResponse><return xsi:type=\"SOAP-ENC:Array\" "
                                                  "SOAP-ENC:arrayType=\"ns1:GetTaxListResponse[0]\"/></ns1:GetTaxListResponse>"));
    QVERIFY(empty);
    QVERIFY(empty->isEmpty());
}

// isFault separates a SOAP Fault from answers that are not SOAP at all, which carry the code
// "OtherError". An empty message column means only that some message must exist.
void tst_SoapEnvelope::faultsAndBrokenAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("isFault");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("fault") << envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                                       "<faultstring>Nieprawidłowy login lub hasło</faultstring>"
                                       "<detail><x>1</x></detail></SOAP-ENV:Fault>")
                           << true << "SOAP-ENV:Client"
                           << "Nieprawidłowy login lub hasło";
    // Without a faultstring, the message falls back to the faultcode.
    QTest::newRow("fault without text") << envelope("<SOAP-ENV:Fault><faultcode>Server</faultcode></SOAP-ENV:Fault>") << true
                                        << "Server"
                                        << "Server";
    QTest::newRow("not xml") << QByteArray("<html><body>502 Bad Gateway") << false << "OtherError" << QString();
    QTest::newRow("not soap") << QByteArray("<?xml version=\"1.0\"?><a><b/></a>") << false << "OtherError" << QString();
    QTest::newRow("empty") << QByteArray() << false << "OtherError" << QString();
    // The envelope is cut to its first 300 bytes, so the document ends before it is complete.
    QTest::newRow("truncated result") << envelope("<ns1:GetTaxListResponse><return><item><id>1</id>").left(300) << false
                                      << "OtherError" << QString();
}

void tst_SoapEnvelope::faultsAndBrokenAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, isFault);
    QFETCH(QString, code);
    QFETCH(QString, message);
    try {
        // Every row must throw; returning normally reaches QFAIL.
        readResponseEnvelope<GetTaxList>(body);
        QFAIL("no error raised");
    } catch (const TSoapError &e) {
        QCOMPARE(e.isFault(), isFault);
        QCOMPARE(e.code(), code);
        if (!message.isEmpty())
            QCOMPARE(e.message(), message);
        else
            QVERIFY(!e.message().isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_SoapEnvelope)
#include "tst_SoapEnvelope.moc"
