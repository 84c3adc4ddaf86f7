#pragma once

// Running statements on a sandbox session the way the integrator sends them:
// named ":param" placeholders become positional @P1, @P2 ... parameters, as the
// ODBC driver passes them to sp_executesql.

#include "tests/support/WfmagValues.h"
#include "tools/wfmag-sandbox/engine/SqlEngine.h"

#include <QMap>
#include <QRegularExpression>
#include <QTest>

namespace wfmagtest {

using wfmag::Item;
using wfmag::Param;
using wfmag::SqlType;
using wfmag::Value;

using wfmagvalues::floatV;
using wfmagvalues::intV;
using wfmagvalues::nullV;
using wfmagvalues::textV;

struct Outcome {
    QVector<Item> items;
    QVector<QVector<Value>> rows; // first result set
    QStringList columns;          // its column names
    QString error;                // first error message
    bool ok() const { return error.isEmpty(); }
};

inline Outcome collect(const QVector<Item> &items)
{
    Outcome o;
    o.items = items;
    bool haveRows = false;
    for (const Item &i : items) {
        if (i.kind == Item::Message && i.severity > 10 && o.error.isEmpty())
            o.error = i.text.isEmpty() ? QStringLiteral("(error without text)") : i.text;
        if (i.kind == Item::ResultSet && !haveRows) {
            haveRows = true;
            o.rows = i.rows;
            for (const auto &c : i.columns)
                o.columns << c.name;
        }
    }
    return o;
}

// Runs text with ":name" placeholders; every occurrence becomes the next @Pn.
inline Outcome runNamed(wfmag::Session &session, const QString &text, const QMap<QString, Value> &values = {})
{
    static const QRegularExpression placeholder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString sql;
    QVector<Param> params;
    int last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        sql += text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1);
        if (!values.contains(name)) {
            qWarning("no value for :%s", qPrintable(name));
            return Outcome{{}, {}, {}, QStringLiteral("no value for :") + name};
        }
        Param p;
        p.name = QStringLiteral("@P%1").arg(params.size() + 1);
        p.value = values.value(name);
        params << p;
        sql += p.name;
    }
    sql += text.mid(last);
    return collect(session.execute(sql, params));
}

inline QString lines(const QStringList &l)
{
    return l.join(QLatin1Char('\n'));
}

inline qint64 asInt(const Value &v)
{
    return v.data.toLongLong();
}

inline double asDouble(const Value &v)
{
    return v.data.toString().toDouble();
}

inline QString asText(const Value &v)
{
    return v.isNull ? QString() : v.data.toString();
}

// The single value of a one-row, one-column query; fails the test otherwise.
#define WFMAG_SCALAR(session, sql, params, out) \
    do { \
        const auto _o = wfmagtest::runNamed(session, sql, params); \
        QVERIFY2(_o.ok(), qPrintable(_o.error)); \
        QCOMPARE(_o.rows.size(), 1); \
        out = _o.rows[0][0]; \
    } while (0)

} // namespace wfmagtest
