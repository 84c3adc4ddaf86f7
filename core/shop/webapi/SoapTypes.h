#pragma once

// Building blocks of the shop web API messages: members that carry a set/not-set
// mark, the record base that lists its members in wire order, and the error that
// the transport and the SOAP layer raise.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

#include <stdexcept>

namespace stwebapi {

// Value types of the message members, named after their role in the contract.
using Text = QString;       // xsd:string
using Long = qint64;        // xsd:long
using Double = double;      // xsd:double
using Bool = bool;          // xsd:boolean
using DateTime = QDateTime; // xsd:dateTime

enum class XmlKind { String, Long, Double, Boolean, DateTime };

// The xsd type name ("xsd:string" ...) of a member kind.
QString xsdTypeName(XmlKind kind);

// One member of a message record: a value plus the set/not-set mark.
class SoapFieldBase
{
public:
    virtual ~SoapFieldBase() = default;

    bool isSet() const { return m_set; }
    virtual XmlKind kind() const = 0;
    // Text form for the wire; only meaningful when isSet().
    virtual QString toWire() const = 0;
    // Takes a value from its wire text. Text that does not parse leaves the
    // member not set and returns false.
    virtual bool fromWire(const QString &text) = 0;
    virtual void reset() = 0;

protected:
    bool m_set = false;
};

template <typename T>
struct SoapKindOf;
template <>
struct SoapKindOf<Text> {
    static constexpr XmlKind value = XmlKind::String;
};
template <>
struct SoapKindOf<Long> {
    static constexpr XmlKind value = XmlKind::Long;
};
template <>
struct SoapKindOf<Double> {
    static constexpr XmlKind value = XmlKind::Double;
};
template <>
struct SoapKindOf<Bool> {
    static constexpr XmlKind value = XmlKind::Boolean;
};
template <>
struct SoapKindOf<DateTime> {
    static constexpr XmlKind value = XmlKind::DateTime;
};

QString soapToWire(const Text &v);
QString soapToWire(Long v);
QString soapToWire(Double v);
QString soapToWire(Bool v);
QString soapToWire(const DateTime &v);
bool soapFromWire(const QString &text, Text *out);
bool soapFromWire(const QString &text, Long *out);
bool soapFromWire(const QString &text, Double *out);
bool soapFromWire(const QString &text, Bool *out);
bool soapFromWire(const QString &text, DateTime *out);

template <typename T>
class SoapField final : public SoapFieldBase
{
public:
    SoapField() = default;

    SoapField &operator=(const T &v)
    {
        set(v);
        return *this;
    }
    void set(const T &v)
    {
        m_value = v;
        m_set = true;
    }
    // The value; the type's empty value (0, empty text, invalid date) when not set.
    const T &value() const { return m_value; }
    const T &operator()() const { return m_value; }

    XmlKind kind() const override { return SoapKindOf<T>::value; }
    QString toWire() const override { return soapToWire(m_value); }
    bool fromWire(const QString &text) override
    {
        T v{};
        if (!soapFromWire(text, &v)) {
            reset();
            return false;
        }
        set(v);
        return true;
    }
    void reset() override
    {
        m_value = T{};
        m_set = false;
    }

private:
    T m_value{};
};

struct SoapMember {
    const char *name;
    SoapFieldBase *field;
};

struct SoapConstMember {
    const char *name;
    const SoapFieldBase *field;
};

// A request or response structure of the catalogue.
class SoapRecord
{
public:
    virtual ~SoapRecord() = default;
    // The structure's type name in namespace "urn:StWebApi".
    virtual const char *typeName() const = 0;
    // The members in wire order.
    virtual QVector<SoapMember> members() = 0;
    QVector<SoapConstMember> members() const;
    // The member of that wire name, or nullptr.
    SoapFieldBase *member(const QString &wireName);
    const SoapFieldBase *member(const QString &wireName) const;
};

// An error raised by a web API exchange: a SOAP fault of the shop (code and
// message from faultcode/faultstring) or a transport error (code "OtherError").
class TSoapError : public std::runtime_error
{
public:
    TSoapError(const QString &code, const QString &message, bool isFault);
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    bool isFault() const { return m_fault; }

private:
    QString m_code;
    QString m_message;
    bool m_fault;
};

// Code of every error that is not a SOAP fault.
inline QString otherErrorCode()
{
    return QStringLiteral("OtherError");
}

} // namespace stwebapi
