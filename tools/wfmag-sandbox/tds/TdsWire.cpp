/*
 * Turns engine Values and types into TDS wire bytes and back. Writer and Reader read and write
 * little-endian primitives, and Reader throws ProtocolError when a message is too short.
 * writeTypeInfo and writeValue send engine SqlTypes using the server collation. readTypeInfo, then
 * readValue, decode a value the client sent into an engine Value. Decimal and money pass through a
 * 16-byte little-endian magnitude. Datetime and money are carried as decimal text. Narrow text is
 * sent as code page 1250 and decoded by the collation the client sent.
 */
#include "tools/wfmag-sandbox/tds/TdsWire.h"

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QTextCodec>
#include <QtEndian>

#include <cmath>

namespace wfmag::tds {

namespace {

// Day zero of the 4-byte day count in datetime and smalldatetime values.
const QDate kSqlEpoch(1900, 1, 1);
// Day zero of the 3-byte day count in date, datetime2 and datetimeoffset values.
const QDate kDateEpoch(1, 1, 1);

// Codecs are cached per code page behind a mutex, because column decoding calls this from any
// caller. An unknown code page falls back to windows-1252, and that fallback is cached under the
// requested number, so the name lookup happens once per code page.
QTextCodec *codecForCodePage(int cp)
{
    // Looking a codec up by name is slow; every value of a column would do it.
    static QHash<int, QTextCodec *> known;
    static QMutex lock;
    QMutexLocker locked(&lock);
    if (QTextCodec *c = known.value(cp))
        return c;
    QTextCodec *c = QTextCodec::codecForName("windows-" + QByteArray::number(cp));
    if (!c)
        c = QTextCodec::codecForName("windows-1252");
    known.insert(cp, c);
    return c;
}

int codePageForLcid(quint32 lcid)
{
    // Only the low 16 bits are used, so sort-order bits above them do not change the result. Any
    // LCID not listed maps to 1252.
    switch (lcid & 0xFFFF) {
    case 0x0405:
    case 0x040E:
    case 0x0415:
    case 0x0418:
    case 0x041A:
    case 0x041B:
    case 0x041C:
    case 0x0424:
    case 0x081A:
    case 0x101A:
    case 0x141A: return 1250;
    case 0x0402:
    case 0x0419:
    case 0x0422:
    case 0x0423:
    case 0x042F:
    case 0x0C1A: return 1251;
    case 0x0408: return 1253;
    case 0x041F:
    case 0x042C:
    case 0x0443: return 1254;
    case 0x040D: return 1255;
    case 0x0401: return 1256;
    case 0x0425:
    case 0x0426:
    case 0x0427: return 1257;
    default: return 1252;
    }
}

// Decimal text ("-12.3400") to sign and the unscaled magnitude at scale,
// little-endian in 16 bytes; rounds half up when the text has more digits.
bool decimalToMagnitude(const QString &text, int scale, bool *negative, QByteArray *magnitude)
{
    QString s = text.trimmed();
    *negative = false;
    if (s.startsWith(QLatin1Char('-'))) {
        *negative = true;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1Char('+'))) {
        s.remove(0, 1);
    }
    const int dot = s.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    bool roundUp = false;
    // Only the first dropped digit decides rounding: "1.235" at scale 2 keeps "23", sees '5', and
    // gives 123 + 1 = 124.
    if (frac.size() > scale) {
        roundUp = frac.at(scale) >= QLatin1Char('5');
        frac.truncate(scale);
    }
    // Short fractions are zero-filled: "1.5" at scale 3 gives digits "1500". Empty text yields a
    // zero magnitude and success.
    while (frac.size() < scale)
        frac.append(QLatin1Char('0'));
    const QString digits = intPart + frac;
    // Kept to 128 bits, as the 16 bytes of the wire value are.
    __extension__ typedef unsigned __int128 u128;
    u128 value = 0;
    for (QChar c : digits) {
        // A second dot, an exponent or any other non-digit makes the whole conversion fail.
        if (!c.isDigit())
            return false;
        value = value * 10 + unsigned(c.digitValue());
    }
    if (roundUp)
        value += 1;
    // All 16 bytes are filled. Callers keep the prefix they need: len - 1 bytes for the wire
    // value, 8 bytes for money.
    QByteArray mag(16, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i)
        mag[i] = char(quint8(value >> (8 * i)));
    *magnitude = mag;
    return true;
}

QString magnitudeToDecimal(QByteArray mag, bool negative, int scale)
{
    QString digits;
    auto isZero = [&mag] {
        for (char c : mag)
            if (c)
                return false;
        return true;
    };
    // Long division by 10 from the most significant byte. Each pass yields the lowest remaining
    // digit: a magnitude of 1234 gives 4, 3, 2, 1, prepended into "1234".
    while (!isZero()) {
        unsigned rem = 0;
        for (int i = mag.size() - 1; i >= 0; --i) {
            unsigned cur = (rem << 8) | quint8(mag[i]);
            mag[i] = char(cur / 10);
            rem = cur % 10;
        }
        digits.prepend(QChar(u'0' + rem));
    }
    // Pads so that at least one digit precedes the point. Magnitude 5 at scale 2 becomes "005",
    // then "0.05". Zero becomes "0.00".
    while (digits.size() <= scale)
        digits.prepend(QLatin1Char('0'));
    QString out = scale > 0 ? digits.left(digits.size() - scale) + QLatin1Char('.') + digits.right(scale) : digits;
    bool allZero = true;
    for (QChar c : digits)
        if (c != QLatin1Char('0'))
            allZero = false;
    // A zero value never gets a minus sign, so a negative zero prints as "0.00".
    if (negative && !allZero)
        out.prepend(QLatin1Char('-'));
    return out;
}

// Money in ten-thousandths taken from text: "12.5" gives 125000. Only the low 8 magnitude bytes
// are read. Unparsable text gives 0.
qint64 moneyUnits(const QString &text)
{
    bool neg = false;
    QByteArray mag;
    if (!decimalToMagnitude(text, 4, &neg, &mag))
        return 0;
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(mag[i]);
    return neg ? -qint64(v) : qint64(v);
}

QString moneyText(qint64 units)
{
    const bool neg = units < 0;
    // Negating units + 1 and adding 1 back keeps the most negative qint64 from overflowing. For
    // example, -125000 gives magnitude 125000 and "-12.5000".
    quint64 mag = neg ? quint64(-(units + 1)) + 1 : quint64(units);
    QByteArray b(16, '\0');
    for (int i = 0; i < 8; ++i)
        b[i] = char((mag >> (8 * i)) & 0xFF);
    return magnitudeToDecimal(b, neg, 4);
}

// The wire length of a decimal, counting its sign byte: 4, 8, 12 or 16 magnitude bytes plus one.
// Precision 18 gives 9.
int decimalBytes(int precision)
{
    if (precision <= 9)
        return 5;
    if (precision <= 19)
        return 9;
    if (precision <= 28)
        return 13;
    return 17;
}

// A negative length means max. Any length over 8000 is also sent as a PLP (max) value.
bool isLong(int length)
{
    return length < 0 || length > 8000;
}

// A byte limit. Max or unset lengths use 8000, and perChar scales character counts, so
// nvarchar(4000) allows 8000 bytes.
int charMax(const TypeInfo &t, int perChar)
{
    if (t.length <= 0)
        return 8000;
    return qMin(8000, t.length * perChar);
}

QDateTime dateTimeFromParts(const QDate &date, qint64 msOfDay)
{
    return QDateTime(date, QTime(0, 0).addMSecs(int(msOfDay)));
}

// The whole payload goes as one chunk after the 64-bit total, then a zero-length terminator. An
// empty payload is a zero total plus the terminator only.
void writePlp(Writer &w, const QByteArray &payload)
{
    w.u64(quint64(payload.size()));
    if (!payload.isEmpty()) {
        w.u32(quint32(payload.size()));
        w.bytes(payload);
    }
    w.u32(0);
}

QByteArray utf16Bytes(const QString &s)
{
    // Always UTF-16LE, as TDS requires. On big-endian hosts each code unit's bytes are swapped.
    QByteArray b(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        for (int i = 0; i + 1 < b.size(); i += 2)
            std::swap(b[i], b[i + 1]);
    }
    return b;
}

QString fromUtf16Bytes(const QByteArray &b)
{
    // An odd trailing byte is dropped by the division.
    QString s(int(b.size() / 2), Qt::Uninitialized);
    for (int i = 0; i < s.size(); ++i)
        s[i] = QChar(char16_t(quint8(b[2 * i]) | (quint8(b[2 * i + 1]) << 8)));
    return s;
}

} // namespace

QByteArray serverCollation()
{
    // LCID 0x0415, case-insensitive, kana- and width-insensitive, accent-sensitive.
    static const QByteArray c("\x15\x04\xD0\x00\x00", 5);
    return c;
}

QByteArray encodeCp1250(const QString &s)
{
    // Code page 1250 keeps ASCII as it is.
    const ushort *u = s.utf16();
    bool ascii = true;
    for (qsizetype i = 0; i < s.size() && ascii; ++i)
        ascii = u[i] < 0x80;
    if (ascii)
        return s.toLatin1();
    static QTextCodec *codec = codecForCodePage(1250);
    return codec->fromUnicode(s);
}

QString decodeWithCollation(const QByteArray &bytes, const QByteArray &collation)
{
    // The first four collation bytes hold the LCID in the low 20 bits plus flag bits. Without a
    // collation, text is read as 1250, the code page the server collation's LCID maps to.
    if (collation.size() >= 4) {
        const quint32 info = qFromLittleEndian<quint32>(collation.constData());
        if (info & 0x04000000) // UTF-8 collation
            return QString::fromUtf8(bytes);
        return codecForCodePage(codePageForLcid(info & 0xFFFFF))->toUnicode(bytes);
    }
    return codecForCodePage(1250)->toUnicode(bytes);
}

// --- Writer ---

void Writer::u16(quint16 v)
{
    // Every multi-byte writer builds on u8, low byte first.
    u8(quint8(v & 0xFF));
    u8(quint8(v >> 8));
}

void Writer::u32(quint32 v)
{
    u16(quint16(v & 0xFFFF));
    u16(quint16(v >> 16));
}

void Writer::u64(quint64 v)
{
    u32(quint32(v & 0xFFFFFFFFu));
    u32(quint32(v >> 32));
}

void Writer::u16be(quint16 v)
{
    u8(quint8(v >> 8));
    u8(quint8(v & 0xFF));
}

void Writer::utf16(const QString &s)
{
    data.append(utf16Bytes(s));
}

void Writer::bVarChar(const QString &s)
{
    // Truncates to 255 UTF-16 units, because the length prefix is one byte counting units, not
    // bytes.
    const QString t = s.left(255);
    u8(quint8(t.size()));
    utf16(t);
}

void Writer::usVarChar(const QString &s)
{
    const QString t = s.left(65535);
    u16(quint16(t.size()));
    utf16(t);
}

// Overwrites a little-endian u16 already in data, for a value known only after later bytes are
// written. at + 1 must already exist.
void Writer::patchU16(int at, quint16 v)
{
    data[at] = char(v & 0xFF);
    data[at + 1] = char(v >> 8);
}

// --- Reader ---

QByteArray Reader::bytes(int n)
{
    // Negative counts and overruns throw instead of returning a short array, so every read either
    // completes or aborts the message.
    if (n < 0 || n > remaining())
        throw ProtocolError("truncated TDS message");
    QByteArray b = m_data.mid(m_pos, n);
    m_pos += n;
    return b;
}

quint8 Reader::u8()
{
    if (remaining() < 1)
        throw ProtocolError("truncated TDS message");
    return quint8(m_data[m_pos++]);
}

quint16 Reader::u16()
{
    // The low byte is read in its own statement, so the two u8 calls run in wire order.
    const quint16 lo = u8();
    return quint16(lo | (quint16(u8()) << 8));
}

quint32 Reader::u32()
{
    const quint32 lo = u16();
    return lo | (quint32(u16()) << 16);
}

quint64 Reader::u64()
{
    const quint64 lo = u32();
    return lo | (quint64(u32()) << 32);
}

quint16 Reader::u16be()
{
    const quint16 hi = u8();
    return quint16((hi << 8) | u8());
}

QString Reader::utf16(int chars)
{
    return fromUtf16Bytes(bytes(chars * 2));
}

void skipAllHeaders(Reader &r)
{
    // Fewer than 4 remaining bytes means no headers at all. Otherwise the total counts its own
    // 4-byte field: a total of 22 skips 18 more bytes.
    if (r.remaining() < 4)
        return;
    const int start = r.pos();
    const quint32 total = r.u32();
    if (total < 4 || total > quint32(r.remaining() + 4))
        throw ProtocolError("bad ALL_HEADERS length");
    r.skip(int(total) - (r.pos() - start));
}

// --- Values to the wire ---

void writeTypeInfo(Writer &w, const TypeInfo &t, bool withTableName)
{
    switch (t.type) {
    case SqlType::Int:
        w.u8(TIntN);
        w.u8(4);
        break;
    case SqlType::SmallInt:
        w.u8(TIntN);
        w.u8(2);
        break;
    case SqlType::TinyInt:
        w.u8(TIntN);
        w.u8(1);
        break;
    case SqlType::BigInt:
        w.u8(TIntN);
        w.u8(8);
        break;
    case SqlType::Bit:
        w.u8(TBitN);
        w.u8(1);
        break;
    case SqlType::Decimal: {
        // An unset precision is sent as 18 and a larger one is capped at 38. Scale is clamped into
        // 0..p, and writeValue uses the same rule so the data matches the metadata.
        const int p = t.precision > 0 ? qMin(38, t.precision) : 18;
        w.u8(TDecimalN);
        w.u8(quint8(decimalBytes(p)));
        w.u8(quint8(p));
        w.u8(quint8(qBound(0, t.scale, p)));
        break;
    }
    case SqlType::Float:
        w.u8(TFltN);
        w.u8(8);
        break;
    case SqlType::Real:
        w.u8(TFltN);
        w.u8(4);
        break;
    case SqlType::Money:
        w.u8(TMoneyN);
        w.u8(8);
        break;
    case SqlType::DateTime:
        w.u8(TDateTimN);
        w.u8(8);
        break;
    case SqlType::Char:
    case SqlType::VarChar:
        // A char too long for a fixed type goes out as varchar(max), since only the variable type
        // has a PLP form.
        w.u8(t.type == SqlType::Char && !isLong(t.length) ? TBigChar : TBigVarChr);
        w.u16(isLong(t.length) ? 0xFFFF : quint16(charMax(t, 1)));
        w.bytes(serverCollation());
        break;
    case SqlType::NChar:
    case SqlType::NVarChar:
        // nchar over 4000 characters is sent as nvarchar(max). 0xFFFF is the PLP marker.
        w.u8(t.type == SqlType::NChar && !isLong(t.length) && t.length <= 4000 ? TNChar : TNVarChar);
        w.u16(isLong(t.length) || t.length > 4000 ? 0xFFFF : quint16(charMax(t, 2)));
        w.bytes(serverCollation());
        break;
    case SqlType::VarBinary:
        w.u8(TBigVarBin);
        w.u16(isLong(t.length) ? 0xFFFF : quint16(t.length <= 0 ? 8000 : t.length));
        break;
    case SqlType::Text:
    case SqlType::NText:
    case SqlType::Image:
        w.u8(t.type == SqlType::Text ? TText : t.type == SqlType::NText ? TNText : TImage);
        w.u32(t.type == SqlType::NText ? 0x7FFFFFFE : 0x7FFFFFFF);
        if (t.type != SqlType::Image)
            w.bytes(serverCollation());
        // When the caller asks for it, a one-part table name follows, as these types carry one in
        // column metadata.
        if (withTableName) {
            w.u8(1);
            w.usVarChar(QStringLiteral("t"));
        }
        break;
    }
}

void writeValue(Writer &w, const Value &v)
{
    const TypeInfo &t = v.type;
    const QVariant &d = v.data;
    switch (t.type) {
    case SqlType::Int:
    case SqlType::SmallInt:
    case SqlType::TinyInt:
    case SqlType::BigInt: {
        // Nullable integers carry their byte width, with 0 meaning null. The low n bytes of the
        // two's-complement value are written.
        const int n = t.type == SqlType::Int ? 4 : t.type == SqlType::SmallInt ? 2 : t.type == SqlType::TinyInt ? 1 : 8;
        if (v.isNull) {
            w.u8(0);
            break;
        }
        w.u8(quint8(n));
        const quint64 x = quint64(d.toLongLong());
        for (int i = 0; i < n; ++i)
            w.u8(quint8((x >> (8 * i)) & 0xFF));
        break;
    }
    case SqlType::Bit:
        if (v.isNull) {
            w.u8(0);
        } else {
            w.u8(1);
            w.u8(d.toBool() ? 1 : 0);
        }
        break;
    case SqlType::Decimal: {
        const int p = t.precision > 0 ? qMin(38, t.precision) : 18;
        const int s = qBound(0, t.scale, p);
        bool neg = false;
        QByteArray mag;
        // Decimal text that does not parse is sent as null.
        if (v.isNull || !decimalToMagnitude(d.toString(), s, &neg, &mag)) {
            w.u8(0);
            break;
        }
        const int len = decimalBytes(p);
        w.u8(quint8(len));
        // A sign byte of 1 means non-negative. Magnitude bytes beyond len - 1 are dropped.
        w.u8(neg ? 0 : 1);
        w.bytes(mag.left(len - 1));
        break;
    }
    case SqlType::Float:
    case SqlType::Real:
        if (v.isNull) {
            w.u8(0);
        } else if (t.type == SqlType::Real) {
            const float f = float(d.toDouble());
            quint32 bits;
            memcpy(&bits, &f, 4);
            w.u8(4);
            w.u32(bits);
        } else {
            const double f = d.toDouble();
            quint64 bits;
            memcpy(&bits, &f, 8);
            w.u8(8);
            w.u64(bits);
        }
        break;
    case SqlType::Money:
        if (v.isNull) {
            w.u8(0);
        } else {
            // Money is sent as the high 32 bits, then the low 32, each little-endian. 125000 units
            // gives 0 and then 125000.
            const quint64 units = quint64(moneyUnits(d.toString()));
            w.u8(8);
            w.u32(quint32(units >> 32));
            w.u32(quint32(units & 0xFFFFFFFFu));
        }
        break;
    case SqlType::DateTime: {
        const QDateTime dt = d.toDateTime();
        if (v.isNull || !dt.isValid()) {
            w.u8(0);
            break;
        }
        qint64 days = kSqlEpoch.daysTo(dt.date());
        const qint64 ms = dt.time().msecsSinceStartOfDay();
        // Milliseconds become 1/300 s ticks, rounded. At 23:59:59.999, 86399999 ms gives 25920000
        // ticks, a full day, so the value moves to the next midnight.
        qint64 ticks = (ms * 300 + 500) / 1000;
        if (ticks >= 300LL * 86400) {
            ticks = 0;
            ++days;
        }
        w.u8(8);
        w.u32(quint32(qint32(days)));
        w.u32(quint32(ticks));
        break;
    }
    case SqlType::Char:
    case SqlType::VarChar: {
        QByteArray b = v.isNull ? QByteArray() : encodeCp1250(d.toString());
        // Fixed char is space-padded to its declared byte length after encoding.
        if (t.type == SqlType::Char && t.length > 0 && !isLong(t.length) && b.size() < t.length)
            b.append(QByteArray(t.length - int(b.size()), ' '));
        if (isLong(t.length)) {
            // A PLP null is an all-ones total length.
            if (v.isNull)
                w.u64(~quint64(0));
            else
                writePlp(w, b);
        } else if (v.isNull) {
            w.u16(0xFFFF);
        } else {
            b.truncate(charMax(t, 1));
            w.u16(quint16(b.size()));
            w.bytes(b);
        }
        break;
    }
    case SqlType::NChar:
    case SqlType::NVarChar: {
        QString s = v.isNull ? QString() : d.toString();
        // nchar is padded in characters before conversion, so the UTF-16 bytes are twice the
        // declared length.
        if (t.type == SqlType::NChar && t.length > 0 && t.length <= 4000 && s.size() < t.length)
            s += QString(t.length - s.size(), QLatin1Char(' '));
        const QByteArray b = utf16Bytes(s);
        if (isLong(t.length) || t.length > 4000) {
            if (v.isNull)
                w.u64(~quint64(0));
            else
                writePlp(w, b);
        } else if (v.isNull) {
            w.u16(0xFFFF);
        } else {
            const QByteArray cut = b.left(charMax(t, 2));
            w.u16(quint16(cut.size()));
            w.bytes(cut);
        }
        break;
    }
    case SqlType::VarBinary: {
        const QByteArray b = d.toByteArray();
        if (isLong(t.length)) {
            if (v.isNull)
                w.u64(~quint64(0));
            else
                writePlp(w, b);
        } else if (v.isNull) {
            w.u16(0xFFFF);
        } else {
            const QByteArray cut = b.left(t.length <= 0 ? 8000 : t.length);
            w.u16(quint16(cut.size()));
            w.bytes(cut);
        }
        break;
    }
    case SqlType::Text:
    case SqlType::NText:
    case SqlType::Image: {
        if (v.isNull) {
            w.u8(0);
            break;
        }
        const QByteArray b = t.type == SqlType::Text    ? encodeCp1250(d.toString())
                             : t.type == SqlType::NText ? utf16Bytes(d.toString())
                                                        : d.toByteArray();
        // A 16-byte text pointer and an 8-byte timestamp with fixed contents precede the 32-bit
        // length.
        w.u8(16);
        w.bytes(QByteArray(16, '\x01')); // text pointer
        w.bytes(QByteArray(8, '\0'));    // timestamp
        w.u32(quint32(b.size()));
        w.bytes(b);
        break;
    }
    }
}

// --- Values from the wire ---

WireTypeInfo readTypeInfo(Reader &r)
{
    WireTypeInfo t;
    // The type byte decides how many info bytes follow. Fixed-length types have none.
    t.type = r.u8();
    switch (t.type) {
    case TNull:
    case TInt1:
    case TBit:
    case TInt2:
    case TInt4:
    case TDateTim4:
    case TFlt4:
    case TMoney:
    case TDateTime:
    case TFlt8:
    case TMoney4:
    case TInt8: break;
    case TGuid:
    case TIntN:
    case TBitN:
    case TFltN:
    case TMoneyN:
    case TDateTimN: t.maxLength = r.u8(); break;
    case TDateN: break;
    case TTimeN:
    case TDateTime2N:
    case TDateTimeOffsetN: t.scale = r.u8(); break;
    case TDecimalN:
    case TNumericN:
        t.maxLength = r.u8();
        t.precision = r.u8();
        t.scale = r.u8();
        break;
    case TBigVarChr:
    case TBigChar:
    case TNVarChar:
    case TNChar:
        t.maxLength = r.u16();
        t.collation = r.bytes(5);
        t.plp = t.maxLength == 0xFFFF;
        break;
    case TBigVarBin:
    case TBigBinary:
        t.maxLength = r.u16();
        t.plp = t.maxLength == 0xFFFF;
        break;
    case TText:
    case TNText:
        t.maxLength = r.u32();
        t.collation = r.bytes(5);
        break;
    case TImage: t.maxLength = r.u32(); break;
    // Any other type byte aborts the message, because the bytes after it could not be located.
    default: throw ProtocolError("unsupported TDS data type 0x" + QByteArray::number(t.type, 16).toStdString());
    }
    return t;
}

namespace {

QByteArray readPlp(Reader &r, bool *isNull)
{
    // An all-ones total marks null. Otherwise the total is not used: chunks are read until a
    // zero-length one ends the value.
    const quint64 total = r.u64();
    *isNull = total == ~quint64(0);
    QByteArray out;
    if (*isNull)
        return out;
    for (;;) {
        const quint32 chunk = r.u32();
        if (chunk == 0)
            break;
        if (chunk > quint32(r.remaining()))
            throw ProtocolError("truncated PLP value");
        out.append(r.bytes(int(chunk)));
    }
    return out;
}

quint64 leUnsigned(const QByteArray &b)
{
    quint64 v = 0;
    // Reads up to 8 bytes, least significant first. Further bytes are ignored.
    for (int i = qMin(int(b.size()), 8) - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[i]);
    return v;
}

qint64 leSigned(const QByteArray &b)
{
    const int n = qMin(int(b.size()), 8);
    quint64 v = leUnsigned(b);
    // Sign-extends from the top bit of an n-byte value: the bytes FF FF give -1.
    if (n < 8 && n > 0 && (v >> (8 * n - 1)) & 1)
        v |= ~quint64(0) << (8 * n);
    return qint64(v);
}

double leDouble(const QByteArray &b)
{
    // Four bytes are a float widened to double. Anything else is read as an 8-byte double.
    if (b.size() == 4) {
        const quint32 bits = quint32(leUnsigned(b));
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    const quint64 bits = leUnsigned(b);
    double f;
    memcpy(&f, &bits, 8);
    return f;
}

qint64 timeUnitsToMs(quint64 units, int scale)
{
    // Units are 10^-scale seconds: 123456789 at scale 7 is 12.3456789 s, or 12346 ms.
    double secs = double(units);
    for (int i = 0; i < scale; ++i)
        secs /= 10.0;
    return qint64(std::llround(secs * 1000.0));
}

int timeBytes(int scale)
{
    // Bytes of the time part for each fractional-second scale.
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

} // namespace

// The bytes of a variable-length value: PLP chunks, a 32-bit length (text,
// ntext, image) or a 16-bit one; null per the type's own marker.
static QByteArray readVarBytes(Reader &r, const WireTypeInfo &t, bool longLength, bool *isNull)
{
    QByteArray b;
    if (t.plp) {
        b = readPlp(r, isNull);
    } else if (longLength) {
        const quint32 len = r.u32();
        *isNull = len == 0xFFFFFFFFu;
        // For a declared length longer than what remains, remaining + 1 is requested, so bytes()
        // throws. The cast to int then never sees a huge value.
        if (!*isNull)
            b = r.bytes(int(qMin<quint32>(len, quint32(r.remaining()) + 1)));
    } else {
        const quint16 len = r.u16();
        *isNull = len == 0xFFFF;
        if (!*isNull)
            b = r.bytes(len);
    }
    return b;
}

Value readValue(Reader &r, const WireTypeInfo &t)
{
    Value v;
    // A negative fixedLen means a length byte precedes the data. A length of 0 yields an empty
    // array, which callers treat as null.
    auto fixedOrN = [&](int fixedLen) -> QByteArray {
        int len = fixedLen;
        if (len < 0)
            len = r.u8();
        return r.bytes(len);
    };
    switch (t.type) {
    // No data follows. The value is typed int and left with the isNull state Value starts with,
    // which the other branches' null returns also rely on.
    case TNull: v.type.type = SqlType::Int; return v;
    case TInt1:
    case TInt2:
    case TInt4:
    case TInt8:
    case TIntN: {
        const int fixed = t.type == TInt1 ? 1 : t.type == TInt2 ? 2 : t.type == TInt4 ? 4 : t.type == TInt8 ? 8 : -1;
        // For IntN, the declared width chooses the engine type even if a row's actual length
        // differs.
        const int declared = fixed > 0 ? fixed : int(t.maxLength);
        v.type.type = declared == 1   ? SqlType::TinyInt
                      : declared == 2 ? SqlType::SmallInt
                      : declared == 8 ? SqlType::BigInt
                                      : SqlType::Int;
        const QByteArray b = fixedOrN(fixed);
        if (b.isEmpty())
            return v;
        if (b.size() != 1 && b.size() != 2 && b.size() != 4 && b.size() != 8)
            throw ProtocolError("bad integer length");
        v.isNull = false;
        // One byte is unsigned, as tinyint is. Wider values are sign-extended.
        v.data = b.size() == 1 ? qlonglong(quint8(b[0])) : qlonglong(leSigned(b));
        return v;
    }
    case TBit:
    case TBitN: {
        v.type.type = SqlType::Bit;
        const QByteArray b = fixedOrN(t.type == TBit ? 1 : -1);
        if (b.isEmpty())
            return v;
        v.isNull = false;
        v.data = b[0] != 0;
        return v;
    }
    case TFlt4:
    case TFlt8:
    case TFltN: {
        const int fixed = t.type == TFlt4 ? 4 : t.type == TFlt8 ? 8 : -1;
        v.type.type = (fixed == 4 || (fixed < 0 && t.maxLength == 4)) ? SqlType::Real : SqlType::Float;
        const QByteArray b = fixedOrN(fixed);
        if (b.isEmpty())
            return v;
        if (b.size() != 4 && b.size() != 8)
            throw ProtocolError("bad float length");
        v.isNull = false;
        v.data = leDouble(b);
        return v;
    }
    case TMoney:
    case TMoney4:
    case TMoneyN: {
        v.type.type = SqlType::Money;
        v.type.precision = 19;
        v.type.scale = 4;
        const QByteArray b = fixedOrN(t.type == TMoney ? 8 : t.type == TMoney4 ? 4 : -1);
        if (b.isEmpty())
            return v;
        qint64 units;
        if (b.size() == 4) {
            units = leSigned(b);
        } else if (b.size() == 8) {
            // An 8-byte money value is the high dword first, then the low one: 00 00 00 00 48 E8
            // 01 00 gives 125000, or "12.5000".
            units = qint64((quint64(quint32(leUnsigned(b.left(4)))) << 32) | quint32(leUnsigned(b.mid(4))));
        } else {
            throw ProtocolError("bad money length");
        }
        v.isNull = false;
        v.data = moneyText(units);
        return v;
    }
    case TDecimalN:
    case TNumericN: {
        v.type.type = SqlType::Decimal;
        v.type.precision = t.precision;
        v.type.scale = t.scale;
        // The length counts the sign byte, so at most 17. The magnitude is zero-filled to 16 bytes
        // for magnitudeToDecimal, and a sign byte of 0 means negative.
        const int len = r.u8();
        if (len == 0)
            return v;
        if (len > 17)
            throw ProtocolError("bad decimal length");
        const bool positive = r.u8() != 0;
        QByteArray mag = r.bytes(len - 1);
        mag.append(QByteArray(16 - mag.size(), '\0'));
        v.isNull = false;
        v.data = magnitudeToDecimal(mag, !positive, t.scale);
        return v;
    }
    case TDateTime:
    case TDateTim4:
    case TDateTimN: {
        v.type.type = SqlType::DateTime;
        const QByteArray b = fixedOrN(t.type == TDateTime ? 8 : t.type == TDateTim4 ? 4 : -1);
        if (b.isEmpty())
            return v;
        if (b.size() == 8) {
            const qint32 days = qint32(leUnsigned(b.left(4)));
            const quint32 ticks = quint32(leUnsigned(b.mid(4)));
            // Ticks of 1/300 s become milliseconds, rounded: 300 ticks give 1000 ms. smalldatetime
            // uses a 16-bit day count and minutes of the day.
            v.data = dateTimeFromParts(kSqlEpoch.addDays(days), (qint64(ticks) * 1000 + 150) / 300);
        } else if (b.size() == 4) {
            const quint16 days = quint16(leUnsigned(b.left(2)));
            const quint16 mins = quint16(leUnsigned(b.mid(2)));
            v.data = dateTimeFromParts(kSqlEpoch.addDays(days), qint64(mins) * 60000);
        } else {
            throw ProtocolError("bad datetime length");
        }
        v.isNull = false;
        return v;
    }
    case TDateN:
    case TTimeN:
    case TDateTime2N:
    case TDateTimeOffsetN: {
        v.type.type = SqlType::DateTime;
        const int len = r.u8();
        if (len == 0)
            return v;
        QByteArray b = r.bytes(len);
        qint64 ms = 0;
        QDate date(1900, 1, 1);
        int at = 0;
        // The time part comes first, then a 3-byte day count from 0001-01-01. A time-only value
        // takes the date 1900-01-01.
        if (t.type != TDateN) {
            const int tb = timeBytes(t.scale);
            if (b.size() < tb)
                throw ProtocolError("bad time length");
            ms = timeUnitsToMs(leUnsigned(b.left(tb)), t.scale);
            at = tb;
        }
        if (t.type != TTimeN) {
            if (b.size() < at + 3)
                throw ProtocolError("bad date length");
            date = kDateEpoch.addDays(qint64(leUnsigned(b.mid(at, 3))));
            at += 3;
        }
        QDateTime dt = dateTimeFromParts(date, ms);
        // The 16-bit offset in minutes is added to the stored time. If the offset bytes are
        // missing, they are ignored.
        if (t.type == TDateTimeOffsetN && b.size() >= at + 2)
            dt = dt.addSecs(qint64(qint16(leUnsigned(b.mid(at, 2)))) * 60);
        v.isNull = false;
        v.data = dt;
        return v;
    }
    case TBigVarChr:
    case TBigChar:
    case TText: {
        v.type.type = t.type == TBigChar ? SqlType::Char : t.type == TText ? SqlType::Text : SqlType::VarChar;
        // text and max lengths become -1. Other lengths are the declared byte count.
        v.type.length = t.plp ? -1 : t.type == TText ? -1 : int(t.maxLength);
        QByteArray b = readVarBytes(r, t, t.type == TText, &v.isNull);
        if (!v.isNull)
            v.data = decodeWithCollation(b, t.collation);
        return v;
    }
    case TNVarChar:
    case TNChar:
    case TNText: {
        v.type.type = t.type == TNChar ? SqlType::NChar : t.type == TNText ? SqlType::NText : SqlType::NVarChar;
        // The declared length is halved, turning bytes into characters.
        v.type.length = (t.plp || t.type == TNText) ? -1 : int(t.maxLength / 2);
        QByteArray b = readVarBytes(r, t, t.type == TNText, &v.isNull);
        // An odd byte count cannot be UTF-16 and aborts the message. A null has no bytes and
        // passes.
        if (b.size() % 2)
            throw ProtocolError("odd UTF-16 length");
        if (!v.isNull)
            v.data = fromUtf16Bytes(b);
        return v;
    }
    case TBigVarBin:
    case TBigBinary:
    case TImage: {
        v.type.type = t.type == TImage ? SqlType::Image : SqlType::VarBinary;
        v.type.length = (t.plp || t.type == TImage) ? -1 : int(t.maxLength);
        QByteArray b = readVarBytes(r, t, t.type == TImage, &v.isNull);
        if (!v.isNull)
            v.data = b;
        return v;
    }
    case TGuid: {
        // A uniqueidentifier becomes 36-character text in upper-case 8-4-4-4-12 form.
        v.type.type = SqlType::NVarChar;
        v.type.length = 36;
        const int len = r.u8();
        if (len == 0)
            return v;
        const QByteArray b = r.bytes(len);
        if (b.size() != 16)
            throw ProtocolError("bad uniqueidentifier length");
        // Mixed-endian layout as SQL Server stores it.
        QByteArray be;
        // The first three groups are byte-reversed, and the last eight bytes are kept in order.
        be.append(b[3]).append(b[2]).append(b[1]).append(b[0]).append(b[5]).append(b[4]).append(b[7]).append(b[6]);
        be.append(b.mid(8));
        const QByteArray hex = be.toHex().toUpper();
        v.isNull = false;
        v.data = QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                                     + hex.mid(20));
        return v;
    }
    default: throw ProtocolError("unsupported TDS data type");
    }
}

} // namespace wfmag::tds
