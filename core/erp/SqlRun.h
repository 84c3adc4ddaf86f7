#pragma once

#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>

class QSqlError;

// Named parameter -> value, in the order they are bound.
using SqlParams = QVector<QPair<QString, QVariant>>;

// Running WF-MAG batches through QSqlQuery: a batch may report row counts of
// its inner statements before (or instead of) a result set, and errors may
// come with any of its results.
namespace SqlRun {

// Every query runs forward-only.
// Prepares, binds and executes; then moves to the first result that has
// columns. false (error set) when preparing or executing fails.
bool Open(QSqlQuery &q, const QString &sql, const SqlParams &params, QString *error = nullptr);

// Prepares, binds and executes, reading through every result of the batch.
// false when any part of it reported an error.
bool Exec(QSqlQuery &q, const QString &sql, const SqlParams &params, QString *error = nullptr);

// Reads through the remaining results; error set when one of them failed.
void Drain(QSqlQuery &q, QString *error);

// The server's own message of an error, without the ODBC driver's
// "[vendor][component]" decoration and Qt's suffix; the full text when
// nothing is left.
QString ServerText(const QSqlError &error);

// ServerText of the query's last error, or fallback when there is none.
QString ErrorText(const QSqlQuery &q, const QString &fallback);

// True when an error text says the statement waited out its time-out (the
// server did not answer in time).
bool IsTimeout(const QString &errorText);

// True when an error text says the connection to the server is gone (the
// server ended it, was restarted, or the network failed): the connection
// must be opened anew before it can be used again.
bool IsConnectionLost(const QString &errorText);

// The length of a bound parameter list that holds n values: lists grow in a
// few steps (8, 16, 32, ...), so that the server sees few statement texts
// and a prepared statement serves many chunks.
int PaddedListSize(int n);

} // namespace SqlRun
