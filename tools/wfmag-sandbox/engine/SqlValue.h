#pragma once

// Values of the sandbox's T-SQL engine: SQL Server data types, their implicit
// and explicit conversions, arithmetic and the Polish_CI_AS collation.

#include "tools/wfmag-sandbox/engine/SqlEngine.h"

#include <QString>

namespace wfmag::eng {

__extension__ typedef __int128 i128;

// An error with SQL Server's number and text. abort tells how far it reaches:
// the statement, the running batch (or procedure), or the batch together with
// the open transaction.
struct SqlError {
    enum Abort { Statement, Scope, Batch };
    int number = 0;
    QString text;
    Abort abort = Statement;
    int severity = 16;
    int state = 1;
    int line = 0;     // line of the batch, when known
    QString procName; // procedure that raised it
};

[[noreturn]] void raise(int number, const QString &text, SqlError::Abort abort = SqlError::Statement, int state = 1);

// Ticks of a datetime: 1/300 s since 1900-01-01 00:00:00.
constexpr qint64 kTicksPerDay = 300LL * 86400LL;

struct Val {
    TypeInfo t;
    bool null = true;
    qint64 i = 0; // integer types, bit, datetime ticks
    i128 d = 0;   // decimal and money, scaled by t.scale
    double f = 0; // float, real
    QString s;    // character types
    QByteArray b; // binary types
};

// Type helpers.
TypeInfo typeInt(SqlType t = SqlType::Int);
TypeInfo typeVarChar(int len, bool unicode = false);
TypeInfo typeDecimal(int precision, int scale);
bool isIntegral(SqlType t);
bool isString(SqlType t);
bool isUnicode(SqlType t);
bool isExact(SqlType t); // decimal, money
bool isApprox(SqlType t);
bool isNumeric(SqlType t);
bool isBinary(SqlType t);
int precedence(SqlType t);
QString typeName(const TypeInfo &t);
TypeInfo higherType(const TypeInfo &a, const TypeInfo &b); // result of a comparison / union

Val nullOf(const TypeInfo &t);
Val intVal(qint64 v, SqlType t = SqlType::Int);
Val strVal(const QString &s, bool unicode = false);
Val decVal(i128 v, int precision, int scale);
Val floatVal(double v);
Val dateVal(qint64 ticks);

// Conversion; explicit marks CAST/CONVERT (allows what only explicit
// conversions allow). style is CONVERT's style (-1 = none).
Val convert(const Val &v, const TypeInfo &to, bool explicitCast = false, int style = -1);
// A text as it is stored in char/varchar/text (code page 1250): other characters become '?'.
QString toCodePage(const QString &s);
// Text of a value as CAST(v AS varchar) gives it.
QString toText(const Val &v, int style = -1);
// The value's own data as a double (numbers, dates as days).
double toDouble(const Val &v);

// Comparison of two non-null values after the implicit conversion of the
// lower-precedence one; strings use Polish_CI_AS without trailing blanks.
int compare(const Val &a, const Val &b);
int collateCompare(const QString &a, const QString &b);
// Two characters equal under the collation (case ignored, accents kept), as
// collateCompare of the one-character texts says, without making the texts.
bool collateCharEqual(QChar a, QChar b);
// A key equal for values that compare equal (grouping, distinct, keys).
QString keyOf(const Val &v);

// Arithmetic.
Val add(const Val &a, const Val &b);
Val sub(const Val &a, const Val &b);
Val mul(const Val &a, const Val &b);
Val div(const Val &a, const Val &b);
Val mod(const Val &a, const Val &b);
Val neg(const Val &a);
TypeInfo arithType(char op, const TypeInfo &a, const TypeInfo &b);

// Between the engine and the public Value.
Value toPublic(const Val &v);
Val fromPublic(const Value &v);

QString decimalText(i128 v, int scale);
QDateTime ticksToDateTime(qint64 ticks);
qint64 dateTimeToTicks(const QDateTime &dt);

} // namespace wfmag::eng
