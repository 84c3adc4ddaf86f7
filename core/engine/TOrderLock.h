#pragma once

#include <QString>

class TDM;

// The server-side lock of one shop order being copied to WF-MAG: a MySQL named
// lock on the data module's shop connection. The server releases it by itself
// when the connection that holds it ends, so a copy that died (program killed,
// machine off, connection dropped) leaves no lock behind, while a live copy
// keeps it for as long as it runs. The name is unique per shop database and
// order, so shops sharing one MySQL server do not meet.
//
// The lock row (order id, -1) in ol_wfmag_order_ext is taken and removed only
// while this lock is held; a lock row whose named lock is free belongs to a
// copy that no longer runs.
//
// A reopened shop connection (see TDM::ShopRead) has lost every lock of the
// old one: Owns() tells whether this connection still holds it.
class TOrderLock
{
public:
    TOrderLock(TDM *dm, qint64 orderId);
    ~TOrderLock(); // releases the lock when held
    TOrderLock(const TOrderLock &) = delete;
    TOrderLock &operator=(const TOrderLock &) = delete;

    // Takes the lock without waiting. false when another connection holds it
    // or the statement failed (error text in error, when given).
    bool TryAcquire(QString *error = nullptr);
    // The lock is held by the shop connection as it is now. false also when
    // the statement fails.
    bool Owns(QString *error = nullptr) const;
    // Gives the lock back when this object took it; errors are ignored (a
    // lost connection has already released it).
    void Release();

    // Before a pause in which the connection stays idle (an operator's
    // dialog): the server's idle timeout, often short on shop servers, would
    // end the connection and with it the lock of a copy that is still alive.
    // Raises this session's timeout to at least 8 hours; errors are ignored.
    void KeepThroughPause();

    bool Acquired() const { return m_acquired; }
    qint64 OrderId() const { return m_orderId; }

    // The lock name as the server builds it: a fixed prefix, 24 hex digits of
    // the SHA-1 of the shop database's name and the order id; at most 57
    // characters (MySQL accepts 64).
    static const char *const kNameSql;

private:
    TDM *m_dm;
    qint64 m_orderId;
    bool m_acquired = false;
};
