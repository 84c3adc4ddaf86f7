#include "core/engine/TOrderLock.h"

#include "core/engine/TDM.h"

#include <QSqlError>
#include <QSqlQuery>

const char *const TOrderLock::kNameSql = "concat('olnk5-zam:', left(sha1(database()), 24), ':', :orderId)";

namespace {

// The single value of a one-row statement about the lock; invalid on errors.
QVariant lockValue(TDM *dm, const QString &sql, qint64 orderId, QString *error)
{
    QSqlQuery q;
    if (!dm->ShopRead(q, sql, {{QStringLiteral(":orderId"), orderId}})) {
        if (error)
            *error = dm->ShopQueryError(q);
        return QVariant();
    }
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

TOrderLock::TOrderLock(TDM *dm, qint64 orderId)
    : m_dm(dm)
    , m_orderId(orderId)
{
}

TOrderLock::~TOrderLock()
{
    Release();
}

bool TOrderLock::TryAcquire(QString *error)
{
    if (m_acquired)
        return Owns(error);
    const QVariant v = lockValue(m_dm, QStringLiteral("select get_lock(%1, 0)").arg(QLatin1String(kNameSql)), m_orderId, error);
    m_acquired = !v.isNull() && v.toInt() == 1;
    return m_acquired;
}

bool TOrderLock::Owns(QString *error) const
{
    const QVariant v =
        lockValue(m_dm, QStringLiteral("select ifnull(is_used_lock(%1) = connection_id(), 0)").arg(QLatin1String(kNameSql)),
                  m_orderId, error);
    return !v.isNull() && v.toInt() == 1;
}

void TOrderLock::Release()
{
    if (!m_acquired)
        return;
    m_acquired = false;
    // The server gives back only a lock this connection holds: after a
    // reconnection another copy's lock of the same name stays untouched.
    QSqlQuery q;
    m_dm->ShopRead(q, QStringLiteral("select release_lock(%1)").arg(QLatin1String(kNameSql)),
                   {{QStringLiteral(":orderId"), m_orderId}});
}

void TOrderLock::KeepThroughPause()
{
    QSqlQuery q;
    m_dm->ShopWrite(q, QStringLiteral("set session wait_timeout = greatest(@@session.wait_timeout, 28800)"));
}
