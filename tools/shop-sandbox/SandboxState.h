#pragma once

#include "tools/shop-sandbox/SandboxInstance.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringList>

namespace shopsandbox {

// State shared between the server thread and the thread that owns the
// SandboxInstance: sessions, planned faults and the request record.
struct SandboxState {
    struct PlannedFault {
        QString operation;
        FaultKind kind;
        int remaining;
        QString message;
    };
    struct PlannedDelay {
        QString operation;
        int milliseconds;
    };

    static constexpr int MaxRecordedCalls = 10000;

    mutable QMutex mutex;
    qint64 clockOffsetMs = 0;
    qint64 sessionDuration = 1800;
    QHash<QString, qint64> sessions;       // web API hash -> last use (ms)
    QHash<QString, QString> panelSessions; // panel cookie -> user name
    QList<PlannedFault> faults;
    QList<PlannedDelay> delays;
    QList<RecordedCall> calls;
    QStringList panelCalls; // "GET /login", "POST /login", ... (admin panel)

    // The sandbox clock in ms; call with the mutex held.
    qint64 nowLocked() const { return QDateTime::currentMSecsSinceEpoch() + clockOffsetMs; }

    static QString newToken()
    {
        QString token;
        for (int i = 0; i < 4; ++i)
            token += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        return token;
    }
};

} // namespace shopsandbox
