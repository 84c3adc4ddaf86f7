#pragma once

#include <QSqlDatabase>
#include <QString>

// The WF-MAG writes of one operation in one SQL Server transaction, rolled
// back unless committed. The rollback is made certain: after an error the
// connection may be left unusable (a statement the driver could not finish,
// a server that stopped answering), so when the rollback or the check that
// nothing stayed open fails, the connection is closed and opened again (the
// server rolls back the transaction of a closed session).
class WFMagTransaction
{
public:
    explicit WFMagTransaction(const QSqlDatabase &db)
        : m_db(db)
    {
    }
    ~WFMagTransaction() { Rollback(); }
    WFMagTransaction(const WFMagTransaction &) = delete;
    WFMagTransaction &operator=(const WFMagTransaction &) = delete;

    bool Begin(QString *error);
    bool Commit(QString *error);

    enum class Ended {
        NothingOpen, // no transaction was open
        RolledBack,  // rolled back on the connection
        Reconnected, // the connection was opened anew
        Disconnected // the connection could not be opened again; it is closed
    };
    // afterTimeout: the last statement waited out its time-out; the session
    // is not asked anything more and the connection is opened anew at once.
    Ended Rollback(bool afterTimeout = false);
    // How the last Rollback ended; a message for the operation log when the
    // connection had to be opened anew (empty otherwise).
    Ended LastEnding() const { return m_ended; }
    QString LastEndingText() const;

    // Closes and opens the connection again; false when it cannot be opened.
    static bool Reconnect(QSqlDatabase &db, QString *error = nullptr);

private:
    bool run(const char *sql, QString *error);

    QSqlDatabase m_db;
    bool m_open = false;
    Ended m_ended = Ended::NothingOpen;
    QString m_reconnectError;
};
