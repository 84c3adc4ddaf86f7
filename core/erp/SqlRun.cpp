/*
 * Wraps QSqlQuery for SQL Server batches: the statement is prepared, its named parameters bound
 * and it is executed forward-only. Open then positions the query on the first result set that
 * returns rows, while Exec walks every result so that an error raised by a later statement of the
 * batch still fails the call. Error texts are stripped of the bracketed driver prefixes and
 * matched by substring as timeouts or lost connections.
 */
#include "core/erp/SqlRun.h"

#include <QRegularExpression>
#include <QSqlError>

namespace SqlRun {

namespace {

bool prepareAndExec(QSqlQuery &q, const QString &sql, const SqlParams &params, QString *error)
{
    // Forward-only: a scrollable result would make the driver run the batch
    // through a server cursor, which a batch of several statements cannot use.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        if (error)
            *error = ServerText(q.lastError());
        return false;
    }
    for (const auto &p : params)
        q.bindValue(p.first, p.second);
    if (!q.exec()) {
        if (error)
            *error = ServerText(q.lastError());
        return false;
    }
    return true;
}

} // namespace

bool Open(QSqlQuery &q, const QString &sql, const SqlParams &params, QString *error)
{
    if (!prepareAndExec(q, sql, params, error))
        return false;
    // A batch may start with statements that return no rows; results are skipped until one is a
    // SELECT.
    while (!q.isSelect()) {
        if (!q.nextResult()) {
            if (q.lastError().isValid()) {
                if (error)
                    *error = ServerText(q.lastError());
                return false;
            }
            return true; // no result set at all: nothing to read
        }
    }
    return true;
}

void Drain(QSqlQuery &q, QString *error)
{
    // Walking the remaining results is what makes an error of a later statement appear in
    // lastError; an error text already set is kept.
    while (q.nextResult()) {
    }
    if (q.lastError().isValid() && error && error->isEmpty())
        *error = ServerText(q.lastError());
}

bool Exec(QSqlQuery &q, const QString &sql, const SqlParams &params, QString *error)
{
    if (!prepareAndExec(q, sql, params, error))
        return false;
    QString drained;
    Drain(q, &drained);
    // exec() may have succeeded while a later statement of the batch failed; that still counts as
    // a failure.
    if (!drained.isEmpty()) {
        if (error)
            *error = drained;
        return false;
    }
    return true;
}

QString ServerText(const QSqlError &error)
{
    QString text = error.databaseText();
    // "[FreeTDS][SQL Server]Invalid object name 'x'." becomes "Invalid object name 'x'."; several
    // messages are joined with CRLF.
    static const QRegularExpression prefix(QStringLiteral("(?:\\[[^\\]]*\\])+"));
    QStringList messages;
    for (const QString &part : text.split(prefix, Qt::SkipEmptyParts)) {
        const QString m = part.trimmed();
        if (!m.isEmpty())
            messages << m;
    }
    if (!messages.isEmpty())
        return messages.join(QStringLiteral("\r\n"));
    // With no database text left, the driver's general text is used, then a fixed message.
    text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Nieznany błąd bazy danych.") : text;
}

QString ErrorText(const QSqlQuery &q, const QString &fallback)
{
    return q.lastError().isValid() ? ServerText(q.lastError()) : fallback;
}

bool IsTimeout(const QString &errorText)
{
    // FreeTDS: "Timeout expired"; Microsoft's drivers: "Query timeout expired".
    return errorText.contains(QLatin1String("timeout expired"), Qt::CaseInsensitive);
}

bool IsConnectionLost(const QString &errorText)
{
    static const char *const texts[] = {"communication link failure",
                                        "write to the server failed",
                                        "read from the server failed",
                                        "server connection failed",
                                        "connection is dead",
                                        "ConnectionRead",
                                        "ConnectionWrite"};
    // Each text is matched case-insensitively anywhere in the error.
    for (const char *t : texts)
        if (errorText.contains(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    return false;
}

int PaddedListSize(int n)
{
    // The smallest of 8, 16, 32, ... not below n: n of 0 to 8 gives 8, 9 gives 16, 20 gives 32.
    int size = 8;
    while (size < n)
        size *= 2;
    return size;
}

} // namespace SqlRun
