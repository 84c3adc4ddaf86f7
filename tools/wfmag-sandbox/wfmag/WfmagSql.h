#pragma once

// Small helpers for running T-SQL on an engine session from C++: typed values,
// parameters, and a runner that collects the first result set and the errors.

#include "tools/wfmag-sandbox/engine/SqlEngine.h"

#include <QPair>

namespace wfmag::sql {

Value intValue(qint64 v, SqlType type = SqlType::Int);
Value textValue(const QString &v); // varchar(max)
Value decimalValue(const QString &plain, int precision, int scale);
Value binaryValue(const QByteArray &v);
Value nullValue(SqlType type = SqlType::Int);
Param param(const QString &name, const Value &v);

bool isNull(const Value &v);
qint64 toInt(const Value &v, qint64 fallback = 0);
double toDouble(const Value &v, double fallback = 0.0);
QString toText(const Value &v);

using Rows = QVector<QVector<Value>>;

// Runs statements on a session and remembers the first error message.
class Runner
{
public:
    explicit Runner(Session &session)
        : m_session(session)
    {
    }

    // Runs sql; on success stores the rows of its first result set in rows
    // (when given). Returns false when the batch reported an error.
    bool run(const QString &sql, const QVector<Param> &params = {}, Rows *rows = nullptr);

    // "insert into table (c1, ...) values (@p0, ...)".
    bool insert(const QString &table, const QVector<QPair<QString, Value>> &columns);

    const QString &error() const { return m_error; }
    // All error messages of the failed batch, as the session reported them.
    const QVector<Item> &errorItems() const { return m_errorItems; }

private:
    Session &m_session;
    QString m_error;
    QVector<Item> m_errorItems;
};

} // namespace wfmag::sql
