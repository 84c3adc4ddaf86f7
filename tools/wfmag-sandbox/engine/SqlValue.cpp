/*
 * Implements the engine's SQL values: type descriptors (TypeInfo), tagged values (Val) and the
 * rules for converting, comparing, hashing and computing with them. A Val holds an integer or
 * datetime tick count in i, a scaled i128 for decimal and money in d, a double in f, text in s or
 * bytes in b. Decimal and money are stored as integers scaled by 10^scale, with money always at
 * scale 4. convert is the hub: compare, arith and the parsers route mixed operands through it
 * after comparisonType or arithType picks a common type by precedence and precision/scale rules.
 * Errors are thrown as SqlError through raise, and toPublic/fromPublic translate to and from the
 * outward Value type.
 */
#include "tools/wfmag-sandbox/engine/SqlValue.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace wfmag::eng {

// Fills every SqlError field and throws it by value, so control never continues past a call; the
// [[noreturn]] helpers below rely on this.
void raise(int number, const QString &text, SqlError::Abort abort, int state)
{
    SqlError e;
    e.number = number;
    e.text = text;
    e.abort = abort;
    e.state = state;
    throw e;
}

// ---------------------------------------------------------------- types

TypeInfo typeInt(SqlType t)
{
    // Sets only the type tag, leaving length, precision and scale at TypeInfo's defaults; despite
    // the name it is also used for float, datetime and money.
    TypeInfo ti;
    ti.type = t;
    return ti;
}

TypeInfo typeVarChar(int len, bool unicode)
{
    // A negative len is treated throughout this file as unbounded: higherType and arithType
    // propagate -1, and makeString skips truncation and padding for it.
    TypeInfo ti;
    ti.type = unicode ? SqlType::NVarChar : SqlType::VarChar;
    ti.length = len;
    return ti;
}

TypeInfo typeDecimal(int precision, int scale)
{
    // A precision of 0 has its own meaning in convert and fromPublic: the target then adopts the
    // parsed literal's own precision and scale.
    TypeInfo ti;
    ti.type = SqlType::Decimal;
    ti.precision = precision;
    ti.scale = scale;
    return ti;
}

bool isIntegral(SqlType t)
{
    // Bit counts as integral, so it travels the integer paths of convert and compare and keeps its
    // 0/1 in Val::i.
    return t == SqlType::Int || t == SqlType::SmallInt || t == SqlType::TinyInt || t == SqlType::BigInt || t == SqlType::Bit;
}

bool isString(SqlType t)
{
    return t == SqlType::Char || t == SqlType::VarChar || t == SqlType::Text || t == SqlType::NChar || t == SqlType::NVarChar
           || t == SqlType::NText;
}

bool isUnicode(SqlType t)
{
    return t == SqlType::NChar || t == SqlType::NVarChar || t == SqlType::NText;
}

// Money counts as exact alongside decimal, so both keep a scaled i128 in Val::d and share the
// exact branches of convert and arith.
bool isExact(SqlType t)
{
    return t == SqlType::Decimal || t == SqlType::Money;
}
bool isApprox(SqlType t)
{
    return t == SqlType::Float || t == SqlType::Real;
}
bool isNumeric(SqlType t)
{
    return isIntegral(t) || isExact(t) || isApprox(t);
}
bool isBinary(SqlType t)
{
    return t == SqlType::VarBinary || t == SqlType::Image;
}

// Ranks types for implicit conversion: the higher number wins in higherType, comparisonType and
// arithType, and since callers test with >=, a tie keeps the left operand. A type not named in the
// switch gets 0, below every listed type.
int precedence(SqlType t)
{
    switch (t) {
    case SqlType::DateTime: return 20;
    case SqlType::Float: return 19;
    case SqlType::Real: return 18;
    case SqlType::Decimal: return 17;
    case SqlType::Money: return 16;
    case SqlType::BigInt: return 14;
    case SqlType::Int: return 13;
    case SqlType::SmallInt: return 12;
    case SqlType::TinyInt: return 11;
    case SqlType::Bit: return 10;
    case SqlType::NText: return 9;
    case SqlType::Text: return 8;
    case SqlType::Image: return 7;
    case SqlType::NVarChar: return 6;
    case SqlType::NChar: return 5;
    case SqlType::VarChar: return 4;
    case SqlType::Char: return 3;
    case SqlType::VarBinary: return 2;
    }
    return 0;
}

QString typeName(const TypeInfo &t)
{
    // Decimal is spelled numeric, which is the name every error message in this file shows for it.
    switch (t.type) {
    case SqlType::Int: return QStringLiteral("int");
    case SqlType::SmallInt: return QStringLiteral("smallint");
    case SqlType::TinyInt: return QStringLiteral("tinyint");
    case SqlType::BigInt: return QStringLiteral("bigint");
    case SqlType::Bit: return QStringLiteral("bit");
    case SqlType::Decimal: return QStringLiteral("numeric");
    case SqlType::Float: return QStringLiteral("float");
    case SqlType::Real: return QStringLiteral("real");
    case SqlType::Money: return QStringLiteral("money");
    case SqlType::DateTime: return QStringLiteral("datetime");
    case SqlType::Char: return QStringLiteral("char");
    case SqlType::VarChar: return QStringLiteral("varchar");
    case SqlType::Text: return QStringLiteral("text");
    case SqlType::NChar: return QStringLiteral("nchar");
    case SqlType::NVarChar: return QStringLiteral("nvarchar");
    case SqlType::NText: return QStringLiteral("ntext");
    case SqlType::VarBinary: return QStringLiteral("varbinary");
    case SqlType::Image: return QStringLiteral("image");
    }
    return QStringLiteral("?");
}

// Gives the scale-0 decimal wide enough for every value of an integral type, for example 3 digits
// for tinyint's 0..255. Money maps to (19,4), and any type not listed, int included, gets (10,0).
static TypeInfo decimalOfIntegral(SqlType t)
{
    switch (t) {
    case SqlType::BigInt: return typeDecimal(19, 0);
    case SqlType::SmallInt: return typeDecimal(5, 0);
    case SqlType::TinyInt: return typeDecimal(3, 0);
    case SqlType::Bit: return typeDecimal(1, 0);
    case SqlType::Money: return typeDecimal(19, 4);
    default: return typeDecimal(10, 0);
    }
}

// A real decimal keeps its own precision and scale; any other type gets the width
// decimalOfIntegral assigns it, so decimal rules can treat ints and money as decimals.
static TypeInfo asDecimal(const TypeInfo &t)
{
    if (t.type == SqlType::Decimal)
        return t;
    return decimalOfIntegral(t.type);
}

// Keeps precision at most 38 by lowering the scale so that integral digits survive, but never
// below min(s, 6). Example p=45, s=10: integral 35, ns=max(6, 3)=6, giving decimal(38,6). Example
// p=40, s=4: ns=max(4, 2)=4, so the scale stays 4. Precision is floored at 1 and scale at 0.
static TypeInfo capDecimal(int p, int s)
{
    if (p > 38) {
        int integral = p - s;
        int ns = std::max(std::min(s, 6), 38 - integral);
        s = std::min(s, ns);
        p = 38;
    }
    return typeDecimal(std::max(p, 1), std::max(s, 0));
}

TypeInfo higherType(const TypeInfo &a, const TypeInfo &b)
{
    // Two strings take the higher-precedence string type and the larger length, or -1 if either
    // side is unbounded. They switch to NVarChar when the winner is non-Unicode but the other side
    // is Unicode; for example text with nvarchar becomes nvarchar.
    if (isString(a.type) && isString(b.type)) {
        TypeInfo r = precedence(a.type) >= precedence(b.type) ? a : b;
        r.length = (a.length < 0 || b.length < 0) ? -1 : std::max(a.length, b.length);
        if (isUnicode(r.type) != (isUnicode(a.type) || isUnicode(b.type)))
            r.type = SqlType::NVarChar;
        return r;
    }
    // Decimal with another exact or integral type keeps the most integral digits and the largest
    // scale. Example decimal(5,2) with int, which is taken as (10,0): s=2 and precision
    // max(3,10)+2=12, giving decimal(12,2).
    if (a.type == SqlType::Decimal || b.type == SqlType::Decimal) {
        if (isNumeric(a.type) && isNumeric(b.type) && !isApprox(a.type) && !isApprox(b.type)) {
            TypeInfo x = asDecimal(a), y = asDecimal(b);
            int s = std::max(x.scale, y.scale);
            return capDecimal(std::max(x.precision - x.scale, y.precision - y.scale) + s, s);
        }
    }
    // Everything else, including decimal against float or against a string, goes by plain
    // precedence.
    return precedence(a.type) >= precedence(b.type) ? a : b;
}

// ---------------------------------------------------------------- values

Val nullOf(const TypeInfo &t)
{
    // Only the type is set, so a NULL still carries the type that arith, neg and callers of
    // convert read from it.
    Val v;
    v.t = t;
    return v;
}

Val intVal(qint64 x, SqlType t)
{
    Val v;
    v.t = typeInt(t);
    v.null = false;
    v.i = x;
    return v;
}

// The declared length is the string's own size, but at least 1, so an empty literal still gets a
// positive length.
Val strVal(const QString &s, bool unicode)
{
    Val v;
    v.t = typeVarChar(std::max<int>(1, int(s.size())), unicode);
    v.null = false;
    v.s = s;
    return v;
}

Val decVal(i128 x, int precision, int scale)
{
    Val v;
    v.t = typeDecimal(precision, scale);
    v.null = false;
    v.d = x;
    return v;
}

// Always typed Float; convert and arith overwrite r.t afterwards when the target is real or
// another approximate type.
Val floatVal(double x)
{
    Val v;
    v.t = typeInt(SqlType::Float);
    v.null = false;
    v.f = x;
    return v;
}

// datetime holds 1753-01-01 to 9999-12-31.
static void dateRange(qint64 ticks)
{
    // Ticks are day counts times kTicksPerDay from the 1900-01-01 base, so the bounds are day
    // offsets; the lower bound is inclusive and the upper exclusive.
    if (ticks < -53690LL * kTicksPerDay || ticks >= 2958464LL * kTicksPerDay)
        raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type datetime."));
}

// Datetime results of conversion and arith are built here, so an out-of-range result raises an
// overflow error instead of being stored.
Val dateVal(qint64 ticks)
{
    dateRange(ticks);
    Val v;
    v.t = typeInt(SqlType::DateTime);
    v.null = false;
    v.i = ticks;
    return v;
}

// Plain multiplication loop; n up to 38 stays within i128 because 10^38 is below 2^127, and n of 0
// or less returns 1.
static i128 pow10(int n)
{
    i128 r = 1;
    for (int k = 0; k < n; ++k)
        r *= 10;
    return r;
}

// Renders a scaled integer. Digits are produced least significant first, then zero-padded so at
// least one digit sits before the point. Example v=-5, scale=3: '5' is padded to '0005', the point
// goes in at index 1 giving '0.005', then '-0.005'. Scale 0 emits no point.
QString decimalText(i128 v, int scale)
{
    bool negative = v < 0;
    if (negative)
        v = -v;
    QString digits;
    do {
        digits.prepend(QChar('0' + int(v % 10)));
        v /= 10;
    } while (v > 0);
    while (digits.size() <= scale)
        digits.prepend(QChar('0'));
    if (scale > 0)
        digits.insert(digits.size() - scale, QChar('.'));
    if (negative)
        digits.prepend(QChar('-'));
    return digits;
}

// Rescales with rounding half away from zero.
static i128 rescale(i128 v, int from, int to)
{
    // Scaling up multiplies with no overflow check. Scaling down uses C++ quotient and remainder,
    // which truncate toward zero, then moves q one step away from zero when |r| is at least half
    // of div. Example v=-125 from scale 2 to 1: q=-12, r=5, 10>=10, so the result is -13, meaning
    // -1.25 becomes -1.3.
    if (to >= from)
        return v * pow10(to - from);
    if (from - to > 38)
        return 0; // below the last digit kept
    i128 div = pow10(from - to);
    i128 q = v / div, r = v % div;
    if (r < 0)
        r = -r;
    if (r * 2 >= div)
        q += v < 0 ? -1 : 1;
    return q;
}

// Zero has zero digits, so a zero result passes every precision check.
static int digitCount(i128 v)
{
    if (v < 0)
        v = -v;
    int n = 0;
    while (v > 0) {
        v /= 10;
        ++n;
    }
    return n;
}

// Accepts an optional sign, digits and at most one point; exponents, inner spaces or a second
// point fail. Leading zeros before the point are not counted, but every digit after it is, and the
// 38-digit cap applies to that count. Example '-012.50': v=1250, digits=4 (1,2,5,0), sc=2, so
// out=-1250 with precision 4 and scale 2. For '0.00', both zeros count, giving precision 2.
static bool parseDecimal(const QString &text, i128 *out, int *precision, int *scale)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    int pos = 0;
    bool negative = false;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        negative = t[0] == QLatin1Char('-');
        pos = 1;
    }
    i128 v = 0;
    int digits = 0, sc = 0;
    bool point = false, any = false;
    for (; pos < t.size(); ++pos) {
        QChar c = t[pos];
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        // QChar::isDigit also accepts non-ASCII decimal digits, so the extra > '9' test limits
        // input to ASCII 0-9.
        if (!c.isDigit() || c.unicode() > '9')
            return false;
        any = true;
        if (digits >= 38)
            return false;
        v = v * 10 + (c.unicode() - '0');
        if (v != 0 || point)
            ++digits;
        if (point)
            ++sc;
    }
    // A lone sign or a lone point reads no digit and is rejected.
    if (!any)
        return false;
    *out = negative ? -v : v;
    *scale = sc;
    *precision = std::max(std::max(digits, sc), 1);
    return true;
}

static const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Tick zero is midnight on this date; negative ticks fall on earlier days.
static const QDate kBase(1900, 1, 1);

QDateTime ticksToDateTime(qint64 ticks)
{
    // Floor division: a negative tick count lands on the previous day with a non-negative
    // remainder. For example ticks=-1 gives days=-1 and rest=kTicksPerDay-1. The remainder is read
    // as 1/300-second ticks and converted to milliseconds rounded to nearest, where 150 is half of
    // 300.
    qint64 days = ticks >= 0 ? ticks / kTicksPerDay : -((-ticks + kTicksPerDay - 1) / kTicksPerDay);
    qint64 rest = ticks - days * kTicksPerDay;
    qint64 ms = (rest * 1000 + 150) / 300;
    return QDateTime(kBase.addDays(days), QTime(0, 0)).addMSecs(ms);
}

qint64 dateTimeToTicks(const QDateTime &dt)
{
    // Inverse of ticksToDateTime. Milliseconds become 1/300-second ticks rounded to nearest.
    // Example 10 ms: (3000+500)/1000 = 3 ticks, which converts back to (900+150)/300... that is
    // (3*1000+150)/300 = 10 ms.
    qint64 days = kBase.daysTo(dt.date());
    qint64 ms = dt.time().msecsSinceStartOfDay();
    return days * kTicksPerDay + (ms * 300 + 500) / 1000;
}

// Blank text is accepted as tick 0, the base date. Three shapes are tried in order. First ISO
// yyyy-mm-dd, with or without hyphens, plus an optional time after a space or T. Then US m/d/yyyy
// with an optional time. Then a time alone, which keeps the 1900-01-01 defaults.
static bool parseDateTime(const QString &text, qint64 *ticks)
{
    QString t = text.trimmed();
    if (t.isEmpty()) {
        *ticks = 0;
        return true;
    }
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?$"));
    static const QRegularExpression us(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})(?: (\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?$"));
    static const QRegularExpression timeOnly(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?$"));
    int y = 1900, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
    QString msText;
    QRegularExpressionMatch m = iso.match(t);
    if (m.hasMatch()) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        s = m.captured(6).toInt();
        msText = m.captured(7);
    } else if ((m = us.match(t)).hasMatch()) {
        mo = m.captured(1).toInt();
        d = m.captured(2).toInt();
        y = m.captured(3).toInt();
        h = m.captured(4).toInt();
        mi = m.captured(5).toInt();
        s = m.captured(6).toInt();
        msText = m.captured(7);
    } else if ((m = timeOnly.match(t)).hasMatch()) {
        h = m.captured(1).toInt();
        mi = m.captured(2).toInt();
        s = m.captured(3).toInt();
        msText = m.captured(4);
    } else {
        return false;
    }
    // The 1-3 fraction digits are read as a decimal fraction of a second: '5' is padded to '500'
    // (500 ms), and '05' to '050' (50 ms).
    if (!msText.isEmpty())
        ms = (msText + QStringLiteral("00")).left(3).toInt();
    QDate date(y, mo, d);
    // Rejects impossible calendar dates, years before 1753 and out-of-range time fields. Upper
    // range limits are left to dateVal.
    if (!date.isValid() || y < 1753 || h > 23 || mi > 59 || s > 59)
        return false;
    *ticks = dateTimeToTicks(QDateTime(date, QTime(h, mi, s, ms)));
    return true;
}

static QString two(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

static QString dateText(qint64 ticks, int style)
{
    QDateTime dt = ticksToDateTime(ticks);
    QDate d = dt.date();
    QTime t = dt.time();
    QString ymd = QStringLiteral("%1-%2-%3").arg(d.year(), 4, 10, QLatin1Char('0')).arg(two(d.month()), two(d.day()));
    QString hms = QStringLiteral("%1:%2:%3").arg(two(t.hour()), two(t.minute()), two(t.second()));
    QString msec = QString::number(t.msec()).rightJustified(3, QLatin1Char('0'));
    // Style numbers select layouts as traced here: 20/120 give 'yyyy-mm-dd hh:mi:ss', 21/121 add
    // '.mmm', 126 puts 'T' between date and time, 23 is the date alone, 112 is 'yyyymmdd', 104 is
    // 'dd.mm.yyyy', 102 is 'yyyy.mm.dd', and 8/108 are the time alone.
    switch (style) {
    case 120:
    case 20: return ymd + QLatin1Char(' ') + hms;
    case 121:
    case 21: return ymd + QLatin1Char(' ') + hms + QLatin1Char('.') + msec;
    case 126: return ymd + QLatin1Char('T') + hms + QLatin1Char('.') + msec;
    case 23: return ymd;
    case 112: return QStringLiteral("%1%2%3").arg(d.year(), 4, 10, QLatin1Char('0')).arg(two(d.month()), two(d.day()));
    case 104: return QStringLiteral("%1.%2.%3").arg(two(d.day()), two(d.month())).arg(d.year(), 4, 10, QLatin1Char('0'));
    case 102: return QStringLiteral("%1.%2.%3").arg(d.year(), 4, 10, QLatin1Char('0')).arg(two(d.month()), two(d.day()));
    case 108:
    case 8: return hms;
    default: break;
    }
    // Any other style uses a month abbreviation, the day and a 12-hour clock, both space-padded to
    // width 2, with no seconds. Hour 0 shows as '12' with AM, and hour 13 as ' 1' with PM.
    int h12 = t.hour() % 12;
    if (h12 == 0)
        h12 = 12;
    return QStringLiteral("%1 %2 %3 %4:%5%6")
        .arg(QLatin1String(kMonths[d.month() - 1]))
        .arg(d.day(), 2, 10, QLatin1Char(' '))
        .arg(d.year())
        .arg(h12, 2, 10, QLatin1Char(' '))
        .arg(two(t.minute()))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// Six significant digits in %g form. In exponent form Qt writes a sign and at least two exponent
// digits, so exp[0] is the sign and the rest is padded to three; for example '1.5e+20' becomes
// '1.5e+020'.
static QString floatText(double f)
{
    QString s = QString::number(f, 'g', 6);
    int e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // SQL Server writes three exponent digits.
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        QChar sign = exp[0];
        QString digits = exp.mid(1).rightJustified(3, QLatin1Char('0'));
        s = mant + QLatin1Char('e') + sign + digits;
    }
    return s;
}

QString toText(const Val &v, int style)
{
    // A NULL gives a null QString, which callers can tell apart from an empty string.
    if (v.null)
        return QString();
    switch (v.t.type) {
    case SqlType::Int:
    case SqlType::SmallInt:
    case SqlType::TinyInt:
    case SqlType::BigInt:
    case SqlType::Bit: return QString::number(v.i);
    case SqlType::Decimal: return decimalText(v.d, v.t.scale);
    case SqlType::Money:
        // Money prints at 2 places, rounded half away from zero through rescale, unless style 2
        // asks for all 4. Example d=123456 (12.3456) gives '12.35' by default and '12.3456' with
        // style 2.
        if (style == 2)
            return decimalText(v.d, 4);
        return decimalText(rescale(v.d, 4, 2), 2);
    case SqlType::Float:
    case SqlType::Real: return floatText(v.f);
    case SqlType::DateTime: return dateText(v.i, style);
    case SqlType::VarBinary:
    case SqlType::Image: return QString::fromLatin1(v.b);
    default: return v.s;
    }
}

double toDouble(const Val &v)
{
    switch (v.t.type) {
    case SqlType::Decimal:
    case SqlType::Money: return double(v.d) / double(pow10(v.t.scale));
    case SqlType::Float:
    case SqlType::Real: return v.f;
    case SqlType::DateTime: return double(v.i) / double(kTicksPerDay);
    default:
        if (isString(v.t.type))
            return v.s.trimmed().toDouble();
        return double(v.i);
    }
}

// Limits are held as i128 so a value beyond the target can be compared exactly before it is
// narrowed. Tinyint is unsigned 0..255, and types without a case here, bit and decimal among them,
// are not checked.
static void rangeCheck(i128 x, SqlType t, const QString &what)
{
    i128 lo, hi;
    switch (t) {
    case SqlType::TinyInt:
        lo = 0;
        hi = 255;
        break;
    case SqlType::SmallInt:
        lo = -32768;
        hi = 32767;
        break;
    case SqlType::Int:
        lo = std::numeric_limits<qint32>::min();
        hi = std::numeric_limits<qint32>::max();
        break;
    case SqlType::BigInt:
        lo = std::numeric_limits<qint64>::min();
        hi = std::numeric_limits<qint64>::max();
        break;
    default: return;
    }
    if (x < lo || x > hi)
        raise(8115, QStringLiteral("Arithmetic overflow error converting %1 to data type %2.").arg(what, typeName(typeInt(t))));
}

// Bit maps any nonzero value to 1 with no range check, so 256 becomes 1. Other integer targets
// raise on overflow before narrowing to qint64.
static Val makeIntegral(i128 x, const TypeInfo &to, const QString &what)
{
    if (to.type == SqlType::Bit)
        return intVal(x != 0 ? 1 : 0, SqlType::Bit);
    rangeCheck(x, to.type, what);
    return intVal(qint64(x), to.type);
}

// A money target is always forced to precision 19 and scale 4, whatever to says. The value is
// rounded to the target scale first, then its digit count is checked. Example 123.456 (x=123456,
// fromScale 3) into decimal(4,1): rescale gives 1235 (123.5), four digits, which fits; into
// decimal(3,1) it raises an overflow error.
static Val makeDecimal(i128 x, int fromScale, const TypeInfo &to, const QString &what)
{
    int scale = to.type == SqlType::Money ? 4 : to.scale;
    int precision = to.type == SqlType::Money ? 19 : to.precision;
    i128 r = rescale(x, fromScale, scale);
    if (digitCount(r) > precision)
        raise(8115, QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                        .arg(what, to.type == SqlType::Money ? QStringLiteral("money") : QStringLiteral("numeric")));
    Val v;
    v.t = to;
    if (to.type == SqlType::Money) {
        v.t.precision = 19;
        v.t.scale = 4;
    }
    v.null = false;
    v.d = r;
    return v;
}

static i128 doubleToScaled(double f, int scale)
{
    // Scales in long double, then rounds half away from zero by adding ±0.5 before truncating.
    // Example -0.125 at scale 2: -12.5 becomes -13.0, then -13.
    long double x = (long double)f * (long double)pow10(scale);
    x = x < 0 ? x - 0.5L : x + 0.5L;
    return i128(x);
}

// Characters of code page 1250 above ASCII (the database's code page for
// char/varchar/text); anything else becomes '?' there, as on SQL Server.
static bool inCodePage1250(char16_t c)
{
    // ASCII passes at once; any other character is found by a linear scan of this list, which
    // stops at its terminating zero.
    static const char16_t upper[] =
        u"€‚„…†‡‰Š‹ŚŤŽŹ‘’“”•–—™š›śťžź\u00a0ˇ˘Ł¤Ą¦§¨©Ş«¬\u00ad®Ż°±˛ł´µ¶·¸ąş»Ľ˝ľżŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢßŕáâăäĺćçčéęëěíîďđńňóôőö÷řůúűüýţ˙";
    if (c < 0x80)
        return true;
    for (const char16_t *p = upper; *p; ++p)
        if (*p == c)
            return true;
    return false;
}

// Each UTF-16 unit outside the set is replaced one for one, so the length never changes; a
// surrogate pair becomes two '?'.
QString toCodePage(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() >= 0x80 && !inCodePage1250(c.unicode()))
            c = QLatin1Char('?');
    return out;
}

// Non-Unicode targets first lose unmappable characters. Then a declared length cuts longer text
// without error, and char/nchar are space-padded to exactly that length. Text, ntext and negative
// lengths stay unbounded. Example 'abc' into char(5) gives 'abc  ', and into varchar(2) gives
// 'ab'.
static Val makeString(const QString &s, const TypeInfo &to)
{
    Val v;
    v.t = to;
    v.null = false;
    v.s = isUnicode(to.type) ? s : toCodePage(s);
    if (to.length >= 0 && to.type != SqlType::Text && to.type != SqlType::NText) {
        if (v.s.size() > to.length)
            v.s.truncate(to.length);
        if ((to.type == SqlType::Char || to.type == SqlType::NChar) && v.s.size() < to.length)
            v.s = v.s.leftJustified(to.length, QLatin1Char(' '));
    }
    return v;
}

// Picks the error by target. Integral targets get 245, which quotes the original untrimmed string,
// datetime gets 241, and all other targets get 8114. Every case aborts the batch. The source is
// named nvarchar only for Unicode input.
[[noreturn]] static void conversionFailed(const Val &v, const TypeInfo &to)
{
    QString src = isUnicode(v.t.type) ? QStringLiteral("nvarchar") : QStringLiteral("varchar");
    if (isIntegral(to.type))
        raise(245,
              QStringLiteral("Conversion failed when converting the %1 value '%2' to data type %3.").arg(src, v.s, typeName(to)),
              SqlError::Batch);
    if (to.type == SqlType::DateTime)
        raise(241, QStringLiteral("Conversion failed when converting date and/or time from character string."), SqlError::Batch);
    raise(8114, QStringLiteral("Error converting data type %1 to %2.").arg(src, typeName(to)), SqlError::Batch);
}

// Dispatches first on the source family (integral, exact, approximate, datetime, string, binary),
// then on the target. A NULL becomes a NULL of the target type. explicitCast only changes
// integer-to-string overflow, and style only changes text rendered from decimals, money and
// datetimes.
Val convert(const Val &v, const TypeInfo &to, bool explicitCast, int style)
{
    if (v.null)
        return nullOf(to);
    const SqlType from = v.t.type;
    // Same-type conversions of fixed types only retag. Strings, decimals and binary always
    // rebuild, so the target's length, precision and scale are applied.
    if (from == to.type && !isString(to.type) && to.type != SqlType::Decimal && !isBinary(to.type)) {
        Val r = v;
        r.t = to;
        return r;
    }
    const QString what = QStringLiteral("expression");
    if (isIntegral(from)) {
        if (isIntegral(to.type))
            return makeIntegral(v.i, to, what);
        // Int into decimal or money names 'int' in an overflow message; the other integer types
        // name 'expression'.
        if (isExact(to.type))
            return makeDecimal(v.i, 0, to, from == SqlType::Int ? QStringLiteral("int") : what);
        if (isApprox(to.type)) {
            Val r = floatVal(double(v.i));
            r.t = to;
            return r;
        }
        if (to.type == SqlType::DateTime) {
            // An integer counts whole days from the base. The day bounds match dateRange and are
            // checked before multiplying, so the tick product is only formed for in-range counts.
            if (v.i < -53690 || v.i >= 2958464)
                raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type datetime."));
            return dateVal(v.i * kTicksPerDay);
        }
        if (isString(to.type)) {
            QString s = QString::number(v.i);
            // An explicit cast of a number too long for a non-Unicode target yields '*' instead of
            // cut digits. For example 12345 to varchar(3) gives '*', and to char(3) gives '*  '.
            // Unicode targets and implicit conversions cut instead.
            if (explicitCast && to.length >= 0 && s.size() > to.length && !isUnicode(to.type))
                return makeString(QStringLiteral("*"), to);
            return makeString(s, to);
        }
    } else if (isExact(from)) {
        if (isIntegral(to.type)) {
            // i128 division truncates toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
            i128 x = v.d / pow10(v.t.scale);
            return makeIntegral(x, to, QStringLiteral("expression"));
        }
        if (isExact(to.type))
            return makeDecimal(v.d, v.t.scale, to, from == SqlType::Money ? QStringLiteral("money") : QStringLiteral("numeric"));
        if (isApprox(to.type)) {
            Val r = floatVal(toDouble(v));
            r.t = to;
            return r;
        }
        if (to.type == SqlType::DateTime) {
            // Exact values count days from the base, with fractions rounded to the nearest tick.
            // The 3e6-day guard is only coarse; dateVal then applies the precise range.
            if (std::fabs(toDouble(v)) > 3e6)
                raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type datetime."));
            return dateVal(qint64(std::llround(toDouble(v) * kTicksPerDay)));
        }
        if (isString(to.type))
            return makeString(toText(v, style), to);
    } else if (isApprox(from)) {
        // NaN and infinities are rejected for every target reached here, including strings;
        // float-to-float already returned at the same-type shortcut.
        if (std::isnan(v.f) || std::isinf(v.f))
            raise(8115, QStringLiteral("Arithmetic overflow error converting float to data type %1.").arg(typeName(to)));
        if (isIntegral(to.type)) {
            // Truncates toward zero. Magnitudes above 9.3e18 are rejected before the qint64 cast,
            // and makeIntegral then applies the target's own range.
            double t = std::trunc(v.f);
            if (std::fabs(t) > 9.3e18)
                raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(typeName(to)));
            return makeIntegral(i128(qint64(t)), to, what);
        }
        if (isExact(to.type)) {
            // Money always scales to 4 places, matching makeDecimal. A magnitude of 1e38 or more
            // cannot fit 38 digits at any scale.
            int scale = to.type == SqlType::Money ? 4 : to.scale;
            if (std::fabs(v.f) >= 1e38)
                raise(8115, QStringLiteral("Arithmetic overflow error converting float to data type numeric."));
            return makeDecimal(doubleToScaled(v.f, scale), scale, to, QStringLiteral("float"));
        }
        if (isApprox(to.type)) {
            Val r = v;
            r.t = to;
            // Converting to real rounds through single precision, so the stored double holds only
            // a value a float can represent.
            if (to.type == SqlType::Real)
                r.f = double(float(v.f));
            return r;
        }
        if (to.type == SqlType::DateTime) {
            if (std::fabs(v.f) > 3e6)
                raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type datetime."));
            return dateVal(qint64(std::llround(v.f * kTicksPerDay)));
        }
        if (isString(to.type))
            return makeString(floatText(v.f), to);
    } else if (from == SqlType::DateTime) {
        if (isString(to.type))
            return makeString(dateText(v.i, style), to);
        // A datetime becomes fractional days from the base. Integer targets round to the nearest
        // day, where llround takes noon away from zero. Exact targets keep 4 places.
        double days = double(v.i) / double(kTicksPerDay);
        if (isIntegral(to.type))
            return makeIntegral(i128(std::llround(days)), to, what);
        if (isExact(to.type))
            return makeDecimal(doubleToScaled(days, 4), 4, to, what);
        if (isApprox(to.type)) {
            Val r = floatVal(days);
            r.t = to;
            return r;
        }
    } else if (isString(from)) {
        if (isString(to.type))
            return makeString(v.s, to);
        // Leading and trailing whitespace is ignored for every non-string target.
        QString t = v.s.trimmed();
        if (isIntegral(to.type)) {
            // A blank string converts to 0 rather than failing.
            if (t.isEmpty())
                return makeIntegral(0, to, what);
            static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
            // Bit also accepts 'true' and 'false' in any case; other words fall through to the
            // digit check.
            if (to.type == SqlType::Bit) {
                if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                    return intVal(1, SqlType::Bit);
                if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                    return intVal(0, SqlType::Bit);
            }
            // Only an optional sign followed by digits passes, so '1.0' and '1e3' fail. The
            // 21-character cap keeps the value built below within i128.
            if (!re.match(t).hasMatch() || t.size() > 21)
                conversionFailed(v, to);
            i128 x = 0;
            bool negative = t.startsWith(QLatin1Char('-'));
            for (QChar c : t)
                if (c.isDigit())
                    x = x * 10 + (c.unicode() - '0');
            if (negative)
                x = -x;
            // Overflow here raises 248, a batch-aborting string-conversion error, rather than the
            // 8115 from rangeCheck. The bounds mirror rangeCheck. Bit is not bounded, so '5'
            // becomes 1 in makeIntegral.
            if (to.type != SqlType::Bit) {
                i128 lo = to.type == SqlType::TinyInt    ? 0
                          : to.type == SqlType::SmallInt ? -32768
                          : to.type == SqlType::Int      ? i128(std::numeric_limits<qint32>::min())
                                                         : i128(std::numeric_limits<qint64>::min());
                i128 hi = to.type == SqlType::TinyInt    ? 255
                          : to.type == SqlType::SmallInt ? 32767
                          : to.type == SqlType::Int      ? i128(std::numeric_limits<qint32>::max())
                                                         : i128(std::numeric_limits<qint64>::max());
                if (x < lo || x > hi)
                    raise(248,
                          QStringLiteral("The conversion of the %1 value '%2' overflowed an %3 column.")
                              .arg(isUnicode(from) ? QStringLiteral("nvarchar") : QStringLiteral("varchar"), v.s, typeName(to)),
                          SqlError::Batch);
            }
            return makeIntegral(x, to, what);
        }
        if (isExact(to.type)) {
            i128 x;
            int p, s;
            // Money text may contain thousands separators: commas are removed before parsing, so
            // '1,234.5' reads as 1234.5. Decimal targets get no such removal and fail on a comma.
            QString u = t;
            if (to.type == SqlType::Money)
                u.remove(QLatin1Char(','));
            if (!parseDecimal(u, &x, &p, &s))
                conversionFailed(v, to);
            if (to.type == SqlType::Decimal && to.precision == 0) {
                // Target without precision: keep the literal's own.
                Val r = decVal(x, std::max(p, 1), s);
                return r;
            }
            // Otherwise the parsed value is rounded to the target scale and checked against its
            // precision.
            return makeDecimal(x, s, to, QStringLiteral("varchar"));
        }
        if (isApprox(to.type)) {
            // A blank string gives 0 for float and real, as it does for integers.
            if (t.isEmpty()) {
                Val r = floatVal(0);
                r.t = to;
                return r;
            }
            bool ok = false;
            double f = t.toDouble(&ok);
            if (!ok)
                conversionFailed(v, to);
            Val r = floatVal(f);
            r.t = to;
            return r;
        }
        if (to.type == SqlType::DateTime) {
            qint64 ticks;
            if (!parseDateTime(t, &ticks))
                conversionFailed(v, to);
            return dateVal(ticks);
        }
        // Each character becomes one byte through Latin-1 encoding, the same mapping toText uses
        // in reverse.
        if (isBinary(to.type)) {
            Val r;
            r.t = to;
            r.null = false;
            r.b = v.s.toLatin1();
            return r;
        }
    } else if (isBinary(from)) {
        if (isBinary(to.type)) {
            Val r = v;
            r.t = to;
            return r;
        }
        if (isString(to.type))
            return makeString(QString::fromLatin1(v.b), to);
        // Bytes are read big-endian, with the first byte most significant. Example bytes 01 02
        // give 258, which overflows tinyint but fits smallint.
        if (isIntegral(to.type)) {
            i128 x = 0;
            for (char c : v.b)
                x = (x << 8) | (unsigned char)c;
            return makeIntegral(x, to, what);
        }
    }
    // Any pair not handled above ends here, for example datetime to binary or binary to datetime.
    raise(529, QStringLiteral("Explicit conversion from data type %1 to %2 is not allowed.").arg(typeName(v.t), typeName(to)));
}

// ---------------------------------------------------------------- collation

static int letterWeight(QChar c)
{
    // Characters below U+0180 weigh their own code point, except the lowercase letters listed in
    // order, which are moved above that whole range in the listed sequence. Digits, punctuation
    // and other characters below U+0180 therefore sort before every listed letter, and characters
    // from U+0180 up sort after them. The table is filled on the first call.
    static const QString order = QStringLiteral("aąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż");
    static int table[0x180];
    static bool init = false;
    if (!init) {
        for (int k = 0; k < 0x180; ++k)
            table[k] = k;
        for (int k = 0; k < order.size(); ++k)
            table[order[k].unicode()] = 0x10000 + k;
        init = true;
    }
    ushort u = c.unicode();
    if (u < 0x180)
        return table[u];
    return 0x10100 + u;
}

static inline QChar foldCase(QChar c)
{
    // ASCII is lowered with a range check; other characters use QChar::toLower.
    ushort u = c.unicode();
    if (u < 128)
        return (u >= 'A' && u <= 'Z') ? QChar(u + 32) : c;
    return c.toLower();
}

static int trimmedLength(const QString &s)
{
    // Only trailing U+0020 spaces are dropped; tabs and leading spaces stay significant.
    int n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return n;
}

bool collateCharEqual(QChar a, QChar b)
{
    // Different letters weigh differently: only the case fold makes two equal.
    return a == b || foldCase(a) == foldCase(b);
}

int collateCompare(const QString &a, const QString &b)
{
    // Ignores case and trailing spaces. Equal or case-folded pairs are skipped, and the first pair
    // that still differs decides by letterWeight. If one trimmed string is a prefix of the other,
    // the shorter sorts first. Examples: 'abc  ' equals 'ABC', and 'ab' sorts before 'abc'.
    int na = trimmedLength(a), nb = trimmedLength(b);
    int n = std::min(na, nb);
    const QChar *pa = a.constData(), *pb = b.constData();
    for (int k = 0; k < n; ++k) {
        QChar x = pa[k], y = pb[k];
        if (x == y)
            continue;
        x = foldCase(x);
        y = foldCase(y);
        if (x == y)
            continue;
        int wx = letterWeight(x), wy = letterWeight(y);
        if (wx != wy)
            return wx < wy ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// Drops trailing fractional zeros, so 1.500 (v=1500, scale 3) gives '1.5' and 2.00 gives '2'.
static QString normalNumber(i128 v, int scale)
{
    while (scale > 0 && v % 10 == 0) {
        v /= 10;
        --scale;
    }
    return decimalText(v, scale);
}

// Builds a text key whose first character tags the kind, so values of different kinds with the
// same digits do not collide. Whole-number floats share the 'N' form with integers and exact
// values, so int 2, decimal 2.00 and float 2.0 all give 'N2'. Other floats use 'F' with 17
// significant digits. Strings are trimmed of trailing spaces and case-folded like collateCompare.
// A NULL gets a control-character key of its own.
QString keyOf(const Val &v)
{
    if (v.null)
        return QStringLiteral("\x01");
    switch (v.t.type) {
    case SqlType::Decimal:
    case SqlType::Money: return QLatin1Char('N') + normalNumber(v.d, v.t.scale);
    case SqlType::Float:
    case SqlType::Real:
        if (v.f == std::trunc(v.f) && std::fabs(v.f) < 1e18)
            return QLatin1Char('N') + QString::number(qint64(v.f));
        return QLatin1Char('F') + QString::number(v.f, 'g', 17);
    case SqlType::DateTime: return QLatin1Char('D') + QString::number(v.i);
    case SqlType::VarBinary:
    case SqlType::Image: return QLatin1Char('B') + QString::fromLatin1(v.b.toHex());
    default: break;
    }
    if (isString(v.t.type)) {
        QString s = v.s.left(trimmedLength(v.s));
        for (QChar &c : s)
            c = foldCase(c);
        return QLatin1Char('S') + s;
    }
    return QLatin1Char('N') + QString::number(v.i);
}

// ---------------------------------------------------------------- comparison

static TypeInfo comparisonType(const TypeInfo &a, const TypeInfo &b)
{
    // Common type for a mixed comparison: the higher-precedence side, with two adjustments.
    // Decimal against a non-string uses higherType's widened precision and scale. Decimal against
    // a string uses a fixed decimal(38,10), because a string type carries no precision to combine.
    TypeInfo h = precedence(a.type) >= precedence(b.type) ? a : b;
    if (h.type == SqlType::Decimal && !(isString(a.type) || isString(b.type)))
        return higherType(a, b);
    if (h.type == SqlType::Decimal)
        return typeDecimal(38, 10);
    return h;
}

int compare(const Val &a, const Val &b)
{
    // Same-family pairs compare without conversion. Strings compare by collation, integers and
    // datetimes by Val::i, and binary by QByteArray ordering. Mixed pairs convert both sides to
    // comparisonType and compare there, so a string that will not parse, such as 'abc' against an
    // int, throws from convert.
    SqlType ta = a.t.type, tb = b.t.type;
    if (isString(ta) && isString(tb))
        return collateCompare(a.s, b.s);
    if (isIntegral(ta) && isIntegral(tb))
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    if (ta == SqlType::DateTime && tb == SqlType::DateTime)
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    if (isBinary(ta) && isBinary(tb))
        return a.b < b.b ? -1 : (a.b > b.b ? 1 : 0);
    TypeInfo common = comparisonType(a.t, b.t);
    Val x = convert(a, common), y = convert(b, common);
    switch (common.type) {
    case SqlType::Float:
    case SqlType::Real: {
        double p = toDouble(x), q = toDouble(y);
        return p < q ? -1 : (p > q ? 1 : 0);
    }
    case SqlType::Decimal:
    case SqlType::Money: {
        // Decimals are aligned to the larger scale, so 1.5 (d=15, scale 1) and 1.50 (d=150, scale
        // 2) compare equal.
        int s = std::max(x.t.scale, y.t.scale);
        i128 p = rescale(x.d, x.t.scale, s), q = rescale(y.d, y.t.scale, s);
        return p < q ? -1 : (p > q ? 1 : 0);
    }
    default:
        if (isString(common.type))
            return collateCompare(x.s, y.s);
        if (isBinary(common.type))
            return x.b < y.b ? -1 : (x.b > y.b ? 1 : 0);
        return x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
    }
}

// ---------------------------------------------------------------- arithmetic

static const char *opName(char op)
{
    // Verb for operator error messages; any character other than the four listed maps to modulo.
    switch (op) {
    case '+': return "add";
    case '-': return "subtract";
    case '*': return "multiply";
    case '/': return "divide";
    default: return "modulo";
    }
}

TypeInfo arithType(char op, const TypeInfo &a0, const TypeInfo &b0)
{
    // Works on copies so string operands can be replaced by the other side's type below.
    TypeInfo a = a0, b = b0;
    // String with string allows only '+'. The result length is the sum, capped at 8000, or 4000
    // when Unicode, and is unbounded if either side is.
    if (isString(a.type) && isString(b.type)) {
        if (op != '+')
            raise(8117,
                  QStringLiteral("Operand data type %1 is invalid for %2 operator.").arg(typeName(a), QLatin1String(opName(op))));
        TypeInfo r = typeVarChar(0, isUnicode(a.type) || isUnicode(b.type));
        r.length = (a.length < 0 || b.length < 0) ? -1 : std::min(a.length + b.length, isUnicode(r.type) ? 4000 : 8000);
        return r;
    }
    // A string paired with a non-string adopts the other operand's type, so '3' + 4 is typed int
    // and the string is converted later.
    if (isString(a.type))
        a = b;
    if (isString(b.type))
        b = a;
    // Then the first rule that applies picks the type. Datetime wins, allowing only + and -. Next
    // comes float, then decimal, where money meets decimal as (19,4), then money at (19,4), then
    // the higher integer type.
    if (a.type == SqlType::DateTime || b.type == SqlType::DateTime) {
        if (op != '+' && op != '-')
            raise(8117, QStringLiteral("Operand data type datetime is invalid for %1 operator.").arg(QLatin1String(opName(op))));
        return typeInt(SqlType::DateTime);
    }
    if (isApprox(a.type) || isApprox(b.type))
        return typeInt(SqlType::Float);
    if (a.type == SqlType::Decimal || b.type == SqlType::Decimal) {
        TypeInfo x = asDecimal(a), y = asDecimal(b);
        int p1 = x.precision, s1 = x.scale, p2 = y.precision, s2 = y.scale;
        // Examples with decimal(5,2) and decimal(4,1). '+' gives s=2, p=max(3,3)+2+1=6, so (6,2).
        // '*' gives (10,3). '/' gives s=max(6, 2+4+1)=7 and p=3+1+7=11, so (11,7). '%' gives s=2,
        // p=min(3,3)+2=5, so (5,2).
        switch (op) {
        case '+':
        case '-': {
            int s = std::max(s1, s2);
            return capDecimal(std::max(p1 - s1, p2 - s2) + s + 1, s);
        }
        case '*': return capDecimal(p1 + p2 + 1, s1 + s2);
        case '/': {
            int s = std::max(6, s1 + p2 + 1);
            return capDecimal(p1 - s1 + s2 + s, s);
        }
        default: {
            int s = std::max(s1, s2);
            return capDecimal(std::min(p1 - s1, p2 - s2) + s, s);
        }
        }
    }
    if (a.type == SqlType::Money || b.type == SqlType::Money) {
        TypeInfo m = typeInt(SqlType::Money);
        m.precision = 19;
        m.scale = 4;
        return m;
    }
    SqlType r = precedence(a.type) >= precedence(b.type) ? a.type : b.type;
    // Bit promotes to int, so bit + bit can give 2.
    if (r == SqlType::Bit)
        r = SqlType::Int;
    return typeInt(r);
}

static Val arith(char op, const Val &a, const Val &b)
{
    // The type is computed before the NULL test, so type errors such as string minus string raise
    // even when an operand is NULL; otherwise a NULL operand yields a NULL of the result type.
    TypeInfo rt = arithType(op, a.t, b.t);
    if (a.null || b.null)
        return nullOf(rt);
    if (isString(rt.type)) {
        Val r;
        r.t = rt;
        r.null = false;
        r.s = a.s + b.s;
        return r;
    }
    // Works in ticks. A non-datetime operand is converted first, so a number counts as days and
    // date + 1 adds kTicksPerDay ticks. The sum or difference passes through dateVal's range
    // check.
    if (rt.type == SqlType::DateTime) {
        qint64 x = a.t.type == SqlType::DateTime ? a.i : convert(a, rt).i;
        qint64 y = b.t.type == SqlType::DateTime ? b.i : convert(b, rt).i;
        return dateVal(op == '+' ? x + y : x - y);
    }
    if (isApprox(rt.type)) {
        double x = toDouble(isString(a.t.type) ? convert(a, rt) : a);
        double y = toDouble(isString(b.t.type) ? convert(b, rt) : b);
        double r = 0;
        switch (op) {
        case '+': r = x + y; break;
        case '-': r = x - y; break;
        case '*': r = x * y; break;
        case '/':
            if (y == 0)
                raise(8134, QStringLiteral("Divide by zero error encountered."));
            r = x / y;
            break;
        default: raise(402, QStringLiteral("The data types float and float are incompatible in the modulo operator."));
        }
        return floatVal(r);
    }
    if (isExact(rt.type)) {
        // Each operand becomes a scaled i128. Exact operands are used as they are, integers become
        // decimals of their width, and strings are parsed as decimal(38,10). Money keeps scale 4
        // when the result is money.
        TypeInfo xt = a.t.type == SqlType::Money && rt.type == SqlType::Money
                          ? rt
                          : (isExact(a.t.type) ? a.t : asDecimal(isString(a.t.type) ? typeDecimal(38, 10) : a.t));
        TypeInfo yt = b.t.type == SqlType::Money && rt.type == SqlType::Money
                          ? rt
                          : (isExact(b.t.type) ? b.t : asDecimal(isString(b.t.type) ? typeDecimal(38, 10) : b.t));
        Val x = isExact(a.t.type) ? a : convert(a, xt);
        Val y = isExact(b.t.type) ? b : convert(b, yt);
        // Money always sits at scale 4, whatever its TypeInfo holds.
        int sx = x.t.type == SqlType::Money ? 4 : x.t.scale;
        int sy = y.t.type == SqlType::Money ? 4 : y.t.scale;
        int rs = rt.type == SqlType::Money ? 4 : rt.scale;
        i128 r = 0;
        switch (op) {
        case '+':
        case '-': {
            // Both operands are aligned to the larger scale, then the result is rounded to rs.
            // Example 1.25 (d=125, scale 2) + 0.5 (d=5, scale 1): 125 + 50 = 175 at scale 2, which
            // is 1.75.
            int s = std::max(sx, sy);
            i128 p = rescale(x.d, sx, s), q = rescale(y.d, sy, s);
            r = rescale(op == '+' ? p + q : p - q, s, rs);
            break;
        }
        case '*':
            // The exact product has scale sx+sy and is then rounded to rs. Example decimal(2,1)
            // 1.5 * decimal(3,2) 2.25: the result type is (6,3) and d = 15*225 = 3375, which is
            // 3.375. The long double branch handles operands whose digits together exceed 38.
            if (digitCount(x.d) + digitCount(y.d) > 38) {
                // Too wide for exact 128-bit work: through long double.
                long double p = (long double)x.d * (long double)y.d;
                p = p / powl(10.0L, sx + sy - rs);
                if (fabsl(p) >= 1e38L)
                    raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type numeric."));
                r = i128(p < 0 ? p - 0.5L : p + 0.5L);
            } else {
                r = rescale(x.d * y.d, sx + sy, rs);
            }
            break;
        case '/': {
            if (y.d == 0)
                raise(8134, QStringLiteral("Divide by zero error encountered."));
            // x/y at scale rs: x * 10^(rs - sx + sy) / y, rounded.
            int shift = rs - sx + sy;
            // Past 37 digits the scaled numerator could exceed i128, so the quotient is
            // approximated in long double and rounded half away from zero.
            if (shift > 0 && digitCount(x.d) + shift > 37) {
                long double q = (long double)x.d / (long double)y.d * powl(10.0L, shift);
                if (fabsl(q) >= 1e38L)
                    raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type numeric."));
                r = i128(q < 0 ? q - 0.5L : q + 0.5L);
                break;
            }
            i128 num = shift >= 0 ? x.d * pow10(shift) : x.d / pow10(-shift);
            i128 q = num / y.d, rem = num % y.d;
            i128 ar = rem < 0 ? -rem : rem, ay = y.d < 0 ? -y.d : y.d;
            // i128 division truncates toward zero, so the rounding step uses the sign of the true
            // quotient.
            if (ar * 2 >= ay)
                q += ((num < 0) != (y.d < 0)) ? -1 : 1;
            r = q;
            break;
        }
        default: {
            if (y.d == 0)
                raise(8134, QStringLiteral("Divide by zero error encountered."));
            // Both operands are aligned to the larger scale, and the remainder takes the
            // dividend's sign. Example 5.5 % 2: 55 % 20 = 15 at scale 1, which is 1.5 in the (2,1)
            // result.
            int s = std::max(sx, sy);
            i128 p = rescale(x.d, sx, s), q = rescale(y.d, sy, s);
            r = rescale(p % q, s, rs);
            break;
        }
        }
        int prec = rt.type == SqlType::Money ? 19 : rt.precision;
        // A final check catches results that outgrew the computed precision after rounding.
        if (digitCount(r) > prec)
            raise(8115, QStringLiteral("Arithmetic overflow error converting expression to data type %1.")
                            .arg(rt.type == SqlType::Money ? QStringLiteral("money") : QStringLiteral("numeric")));
        Val v;
        v.t = rt;
        v.null = false;
        v.d = r;
        return v;
    }
    // Integers.
    qint64 x = isString(a.t.type) ? convert(a, rt).i : a.i;
    qint64 y = isString(b.t.type) ? convert(b, rt).i : b.i;
    i128 r = 0;
    switch (op) {
    case '+': r = i128(x) + y; break;
    case '-': r = i128(x) - y; break;
    case '*': r = i128(x) * y; break;
    case '/':
        if (y == 0)
            raise(8134, QStringLiteral("Divide by zero error encountered."));
        r = i128(x) / y;
        break;
    default:
        if (y == 0)
            raise(8134, QStringLiteral("Divide by zero error encountered."));
        r = i128(x) % y;
        break;
    }
    rangeCheck(r, rt.type, QStringLiteral("expression"));
    return intVal(qint64(r), rt.type);
}

Val add(const Val &a, const Val &b)
{
    // Each of these wrappers only chooses the operator character; typing, NULL handling and errors
    // all come from arith.
    return arith('+', a, b);
}
Val sub(const Val &a, const Val &b)
{
    return arith('-', a, b);
}
Val mul(const Val &a, const Val &b)
{
    return arith('*', a, b);
}
Val div(const Val &a, const Val &b)
{
    return arith('/', a, b);
}
Val mod(const Val &a, const Val &b)
{
    return arith('%', a, b);
}

Val neg(const Val &a)
{
    // Keeps the operand's type except tinyint and bit, which become int so that results like -255
    // fit. The string check runs even for NULL, but a NULL datetime returns before its check.
    // Integers are range-checked in i128, so negating int's minimum raises.
    if (isString(a.t.type))
        raise(8117, QStringLiteral("Operand data type %1 is invalid for minus operator.").arg(typeName(a.t)));
    Val r = a;
    if (r.t.type == SqlType::TinyInt || r.t.type == SqlType::Bit)
        r.t = typeInt(SqlType::Int);
    if (a.null)
        return r;
    if (isExact(a.t.type))
        r.d = -a.d;
    else if (isApprox(a.t.type))
        r.f = -a.f;
    else if (a.t.type == SqlType::DateTime)
        raise(8117, QStringLiteral("Operand data type datetime is invalid for minus operator."));
    else {
        rangeCheck(-i128(a.i), r.t.type, QStringLiteral("expression"));
        r.i = -a.i;
    }
    return r;
}

// ---------------------------------------------------------------- public values

Value toPublic(const Val &v)
{
    // Integers leave as qlonglong, bit as bool, and decimal and money as exact text, with money
    // always at 4 places. Floats leave as double, datetime as QDateTime, binary as bytes and
    // strings as text. Money's type is set to (19,4) even for a NULL.
    Value out;
    out.type = v.t;
    if (v.t.type == SqlType::Money) {
        out.type.precision = 19;
        out.type.scale = 4;
    }
    out.isNull = v.null;
    if (v.null)
        return out;
    switch (v.t.type) {
    case SqlType::Int:
    case SqlType::SmallInt:
    case SqlType::TinyInt:
    case SqlType::BigInt: out.data = qlonglong(v.i); break;
    case SqlType::Bit: out.data = v.i != 0; break;
    case SqlType::Decimal: out.data = decimalText(v.d, v.t.scale); break;
    case SqlType::Money: out.data = decimalText(v.d, 4); break;
    case SqlType::Float:
    case SqlType::Real: out.data = v.f; break;
    case SqlType::DateTime: out.data = ticksToDateTime(v.i); break;
    case SqlType::VarBinary:
    case SqlType::Image: out.data = v.b; break;
    default: out.data = v.s; break;
    }
    return out;
}

Val fromPublic(const Value &in)
{
    // Inverse of toPublic. A set isNull flag or invalid data gives a NULL that keeps the incoming
    // type.
    Val v;
    v.t = in.type;
    v.null = in.isNull || !in.data.isValid();
    if (v.null)
        return v;
    switch (in.type.type) {
    case SqlType::Int:
    case SqlType::SmallInt:
    case SqlType::TinyInt:
    case SqlType::BigInt: v.i = in.data.toLongLong(); break;
    case SqlType::Bit: v.i = in.data.toBool() ? 1 : 0; break;
    case SqlType::Decimal:
    case SqlType::Money: {
        i128 x;
        int p, s;
        // Decimal text that fails to parse is taken as 0. A decimal declared with no precision
        // adopts the text's own precision and scale; otherwise the text is rounded to the declared
        // scale, so '12.345' into decimal(5,2) stores 1235.
        if (!parseDecimal(in.data.toString(), &x, &p, &s)) {
            x = 0;
            s = 0;
            p = 1;
        }
        if (v.t.type == SqlType::Money) {
            v.t.precision = 19;
            v.t.scale = 4;
        } else if (v.t.precision <= 0) {
            v.t.precision = std::max(p, 1);
            v.t.scale = s;
        }
        v.d = rescale(x, s, v.t.scale);
        break;
    }
    case SqlType::Float:
    case SqlType::Real: v.f = in.data.toDouble(); break;
    case SqlType::DateTime: v.i = dateTimeToTicks(in.data.toDateTime()); break;
    case SqlType::VarBinary:
    case SqlType::Image: v.b = in.data.toByteArray(); break;
    default:
        v.s = in.data.toString();
        // A string whose declared length is 0 takes its own size, at least 1, the same as strVal.
        if (v.t.length == 0)
            v.t.length = std::max<int>(1, int(v.s.size()));
        break;
    }
    return v;
}

} // namespace wfmag::eng
