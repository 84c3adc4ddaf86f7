#pragma once

// Running T-SQL on an engine session as the integrator's driver sends it:
// ":name" placeholders become @P1, @P2 ... (one per occurrence) with the bound
// values passed as parameters, as sp_executesql receives them.

#include "tests/support/WfmagValues.h"
#include "tools/wfmag-sandbox/engine/SqlEngine.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

namespace enginetest {

using namespace wfmag;

using wfmagvalues::floatV;
using wfmagvalues::intV;
using wfmagvalues::nullV;
using wfmagvalues::textV;

inline Value toValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return nullV();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: return intV(v.toLongLong());
    case QMetaType::Double: return floatV(v.toDouble());
    default: return textV(v.toString());
    }
}

// Text of a value for comparisons: NULL as "NULL", dates as ISO text.
inline QString show(const Value &v)
{
    if (v.isNull)
        return QStringLiteral("NULL");
    if (v.type.type == SqlType::DateTime)
        return v.data.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    if (v.type.type == SqlType::Bit)
        return v.data.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.type.type == SqlType::Float || v.type.type == SqlType::Real)
        return QString::number(v.data.toDouble(), 'g', 12);
    return v.data.toString();
}

struct Outcome {
    QVector<Item> items;
    QVector<QStringList> sets; // every result set: its rows as "a|b|c"
    QStringList columns;       // names of the first result set's columns
    QVector<int> errors;       // error numbers in order
    QStringList errorTexts;

    QStringList rows(int set = 0) const { return set < sets.size() ? sets[set] : QStringList(); }
    int error() const { return errors.isEmpty() ? 0 : errors.first(); }
    QString errorText() const { return errorTexts.isEmpty() ? QString() : errorTexts.first(); }
};

inline Outcome collect(const QVector<Item> &items)
{
    Outcome o;
    o.items = items;
    for (const Item &i : items) {
        if (i.kind == Item::Message && i.severity > 10) {
            o.errors << i.number;
            o.errorTexts << i.text;
        }
        if (i.kind == Item::ResultSet) {
            QStringList rows;
            for (const auto &r : i.rows) {
                QStringList cells;
                for (const Value &v : r)
                    cells << show(v);
                rows << cells.join(QLatin1Char('|'));
            }
            if (o.sets.isEmpty())
                for (const Column &c : i.columns)
                    o.columns << c.name;
            o.sets << rows;
        }
    }
    return o;
}

// Runs sql with ":name" placeholders bound from binds.
inline Outcome run(Session &s, const QString &sql, const QVariantMap &binds = {})
{
    static const QRegularExpression marker(QStringLiteral("(?<![:\\w]):([A-Za-z_]\\w*)"));
    QString text;
    QVector<Param> params;
    int last = 0;
    auto it = marker.globalMatch(sql);
    while (it.hasNext()) {
        auto m = it.next();
        // Skip markers inside string literals.
        if (sql.left(m.capturedStart()).count(QLatin1Char('\'')) % 2 == 1)
            continue;
        text += sql.mid(last, m.capturedStart() - last);
        Param p;
        p.name = QStringLiteral("@P%1").arg(params.size() + 1);
        p.value = toValue(binds.value(m.captured(1)));
        params << p;
        text += p.name;
        last = m.capturedEnd();
    }
    text += sql.mid(last);
    return collect(s.execute(text, params));
}

} // namespace enginetest
