/*
 * Builds typed Values and named Params for an engine Session, and reads Values back as integers,
 * doubles or text, where a null flag or an unset variant both count as null. Runner::run sends one
 * batch through the session and walks the items it returns. Error messages, failed Done items and
 * Blocked items mark the batch as failed, and the first text found is kept as error(). Only the
 * first result set is copied out. insert builds a parameterised statement and goes through run, so
 * it shares that error state, which each call resets.
 */
#include "tools/wfmag-sandbox/wfmag/WfmagSql.h"

namespace wfmag::sql {

Value intValue(qint64 v, SqlType type)
{
    Value r;
    r.type.type = type;
    r.isNull = false;
    r.data = v;
    return r;
}

Value textValue(const QString &v)
{
    Value r;
    r.type.type = SqlType::VarChar;
    // Length -1 marks the unbounded length, the varchar(max) of the header.
    r.type.length = -1;
    r.isNull = false;
    r.data = v;
    return r;
}

Value decimalValue(const QString &plain, int precision, int scale)
{
    Value r;
    r.type.type = SqlType::Decimal;
    r.type.precision = precision;
    r.type.scale = scale;
    r.isNull = false;
    r.data = plain;
    return r;
}

Value binaryValue(const QByteArray &v)
{
    Value r;
    r.type.type = SqlType::VarBinary;
    r.type.length = -1;
    r.isNull = false;
    r.data = v;
    return r;
}

Value nullValue(SqlType type)
{
    Value r;
    r.type.type = type;
    // Only the variable-length types get length -1; other types keep Value's default length.
    if (type == SqlType::VarChar || type == SqlType::VarBinary)
        r.type.length = -1;
    r.isNull = true;
    return r;
}

Param param(const QString &name, const Value &v)
{
    Param p;
    // The '@' is added only once, so "p0" and "@p0" both give "@p0".
    p.name = name.startsWith(QLatin1Char('@')) ? name : QLatin1Char('@') + name;
    p.value = v;
    return p;
}

bool isNull(const Value &v)
{
    // A Value whose data was never set counts as null even when its isNull flag is false.
    return v.isNull || !v.data.isValid();
}

qint64 toInt(const Value &v, qint64 fallback)
{
    if (isNull(v))
        return fallback;
    switch (v.type.type) {
    // These types are read as text and truncated toward zero: "12.75" gives 12 and "-3.9" gives
    // -3, while text that does not parse gives fallback.
    case SqlType::Decimal:
    case SqlType::Money:
    case SqlType::Float:
    case SqlType::Real: {
        bool ok = false;
        const double d = v.data.toString().toDouble(&ok);
        return ok ? qint64(d) : fallback;
    }
    default: {
        bool ok = false;
        const qint64 r = v.data.toLongLong(&ok);
        if (ok)
            return r;
        // When the integer conversion fails, the trimmed text is read as a double, so " 42.0 "
        // gives 42.
        const double d = v.data.toString().trimmed().toDouble(&ok);
        return ok ? qint64(d) : fallback;
    }
    }
}

double toDouble(const Value &v, double fallback)
{
    if (isNull(v))
        return fallback;
    bool ok = false;
    const double d = v.data.toString().trimmed().toDouble(&ok);
    return ok ? d : fallback;
}

QString toText(const Value &v)
{
    return isNull(v) ? QString() : v.data.toString();
}

bool Runner::run(const QString &sql, const QVector<Param> &params, Rows *rows)
{
    m_error.clear();
    m_errorItems.clear();
    const QVector<Item> items = m_session.execute(sql, params);
    bool haveRows = false;
    bool failed = false;
    for (const Item &item : items) {
        // Only messages above severity 10 fail the batch; lower ones are skipped.
        if (item.kind == Item::Message && item.severity > 10) {
            failed = true;
            m_errorItems.append(item);
            // The first error text wins, but every error message still goes into m_errorItems.
            if (m_error.isEmpty())
                m_error = item.text;
        } else if (item.kind == Item::Done && item.error) {
            // This fails the batch without giving a text; the generic message after the loop fills
            // it in when nothing else did.
            failed = true;
        } else if (item.kind == Item::Blocked) {
            failed = true;
            if (m_error.isEmpty())
                m_error = QStringLiteral("Zasób jest zablokowany przez inną sesję.");
        } else if (item.kind == Item::ResultSet && rows && !haveRows) {
            *rows = item.rows;
            haveRows = true;
        }
    }
    if (failed && m_error.isEmpty())
        m_error = QStringLiteral("Błąd wykonania polecenia SQL.");
    // Without any result set, rows is emptied so the caller never reads rows left from an earlier
    // call.
    if (!haveRows && rows)
        rows->clear();
    return !failed;
}

bool Runner::insert(const QString &table, const QVector<QPair<QString, Value>> &columns)
{
    QStringList names;
    QStringList holders;
    QVector<Param> params;
    params.reserve(columns.size());
    // Placeholders follow the column order: columns (name, a) and (age, b) give "insert into t
    // (name, age) values (@p0, @p1)". Only the values travel as parameters.
    for (int i = 0; i < columns.size(); ++i) {
        names << columns[i].first;
        const QString p = QStringLiteral("@p%1").arg(i);
        holders << p;
        params << param(p, columns[i].second);
    }
    return run(QStringLiteral("insert into %1 (%2) values (%3)")
                   .arg(table, names.join(QStringLiteral(", ")), holders.join(QStringLiteral(", "))),
               params);
}

} // namespace wfmag::sql
