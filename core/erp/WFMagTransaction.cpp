/*
 * Runs the fixed transaction statements through SqlRun on the held connection and tracks whether a
 * transaction is open. Begin marks it open only when BEGIN TRAN succeeds, and Commit clears the
 * mark only when COMMIT succeeds, so a failed commit is left for the destructor's Rollback.
 * Rollback tries ROLLBACK and then confirms that @@TRANCOUNT is 0; a time-out or any failed step
 * closes and reopens the connection instead, and the outcome is kept for LastEnding and
 * LastEndingText.
 */
#include "core/erp/WFMagTransaction.h"

#include "core/erp/SqlRun.h"

#include <QSqlError>
#include <QSqlQuery>

bool WFMagTransaction::run(const char *sql, QString *error)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    return SqlRun::Exec(q, QString::fromLatin1(sql), {}, error);
}

bool WFMagTransaction::Begin(QString *error)
{
    // Clears the outcome of an earlier Rollback so it is not reported for this transaction.
    m_ended = Ended::NothingOpen;
    m_open = run("BEGIN TRAN", error);
    return m_open;
}

bool WFMagTransaction::Commit(QString *error)
{
    // The guard skips COMMIT when the server no longer has a transaction open, since SQL Server
    // raises an error for a COMMIT without one.
    if (!run("IF @@TRANCOUNT > 0 COMMIT TRAN", error))
        return false;
    m_open = false;
    return true;
}

WFMagTransaction::Ended WFMagTransaction::Rollback(bool afterTimeout)
{
    // A second call, such as the destructor after an explicit Rollback, returns the earlier
    // outcome without touching the connection again.
    if (!m_open)
        return m_ended;
    m_open = false;
    if (!afterTimeout) {
        QString ignored;
        if (run("IF @@TRANCOUNT > 0 ROLLBACK TRAN", &ignored)) {
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            // Even after a successful ROLLBACK, only a read count of exactly 0 counts as rolled
            // back; a failed read or a count above 0 falls through to reconnecting.
            if (SqlRun::Open(q, QStringLiteral("select @@TRANCOUNT"), {}, &ignored) && q.next() && q.value(0).toInt() == 0) {
                m_ended = Ended::RolledBack;
                return m_ended;
            }
        }
    }
    m_ended = Reconnect(m_db, &m_reconnectError) ? Ended::Reconnected : Ended::Disconnected;
    return m_ended;
}

QString WFMagTransaction::LastEndingText() const
{
    switch (m_ended) {
    case Ended::Reconnected:
        return QStringLiteral("Połączenie z bazą WF-MAG zostało nawiązane ponownie, aby wycofać niedokończone zmiany.");
    case Ended::Disconnected:
        return QStringLiteral("Połączenie z bazą WF-MAG zostało zamknięte, aby wycofać niedokończone zmiany; "
                              "nie udało się go nawiązać ponownie: ")
               + m_reconnectError;
    default: return QString();
    }
}

bool WFMagTransaction::Reconnect(QSqlDatabase &db, QString *error)
{
    db.close();
    if (db.open())
        return true;
    if (error)
        *error = SqlRun::ServerText(db.lastError());
    return false;
}
