#include "core/shop/webapi/SoapTypes.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace stwebapi {

QString xsdTypeName(XmlKind kind)
{
    switch (kind) {
    case XmlKind::String: return QStringLiteral("xsd:string");
    case XmlKind::Long: return QStringLiteral("xsd:long");
    case XmlKind::Double: return QStringLiteral("xsd:double");
    case XmlKind::Boolean: return QStringLiteral("xsd:boolean");
    case XmlKind::DateTime: return QStringLiteral("xsd:dateTime");
    }
    return QStringLiteral("xsd:string");
}

QString soapToWire(const Text &v)
{
    return v;
}
QString soapToWire(Long v)
{
    return QString::number(v);
}

QString soapToWire(Double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString soapToWire(Bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

QString soapToWire(const DateTime &v)
{
    if (!v.isValid())
        return QString();
    // Local times go out with their offset, so the shop can place them in time.
    QDateTime dt = v;
    if (dt.timeSpec() == Qt::LocalTime)
        dt = dt.toOffsetFromUtc(dt.offsetFromUtc());
    return dt.toString(dt.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
}

bool soapFromWire(const QString &text, Text *out)
{
    *out = text;
    return true;
}

bool soapFromWire(const QString &text, Long *out)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok)
        *out = v;
    return ok;
}

bool soapFromWire(const QString &text, Double *out)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("INF")) {
        *out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (t == QLatin1String("-INF")) {
        *out = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (t == QLatin1String("NaN")) {
        *out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok)
        *out = v;
    return ok;
}

bool soapFromWire(const QString &text, Bool *out)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("true") || t == QLatin1String("1")) {
        *out = true;
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("0")) {
        *out = false;
        return true;
    }
    return false;
}

bool soapFromWire(const QString &text, DateTime *out)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return false;
    *out = dt;
    return true;
}

QVector<SoapConstMember> SoapRecord::members() const
{
    const QVector<SoapMember> all = const_cast<SoapRecord *>(this)->members();
    QVector<SoapConstMember> out;
    out.reserve(all.size());
    for (const SoapMember &m : all)
        out.append(SoapConstMember{m.name, m.field});
    return out;
}

SoapFieldBase *SoapRecord::member(const QString &wireName)
{
    for (const SoapMember &m : members()) {
        if (wireName == QLatin1String(m.name))
            return m.field;
    }
    return nullptr;
}

const SoapFieldBase *SoapRecord::member(const QString &wireName) const
{
    return const_cast<SoapRecord *>(this)->member(wireName);
}

TSoapError::TSoapError(const QString &code, const QString &message, bool isFault)
    : std::runtime_error(message.toStdString())
    , m_code(code)
    , m_message(message)
    , m_fault(isFault)
{
}

} // namespace stwebapi
