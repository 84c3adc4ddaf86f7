#pragma once

#include "core/engine/TSyncSwitches.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDM;
class TWFMAGConfig;

// Tries the open problems of the run journal again: an order is copied to
// WF-MAG again, a product synchronised again with the switches of the kind
// of run that met it. What succeeds (or no longer applies: the order was
// copied meanwhile or is gone, the product is no longer linked) is marked
// resolved; what fails again keeps its problem with the new reason and one
// more attempt. The retry is written to the journal as a run of its own
// ("retry"), and none of the reports of the work it starts go to runs that
// are in progress.
class TProblemRetry
{
public:
    struct Result {
        int resolved = 0;
        int failed = 0;
        QStringList lines; // one per problem: "Zamówienie 12: ..." (Polish)
        QString error;     // the journal could not be read
    };

    // problemIds: the problems to try; empty: every open problem.
    // progress: after each problem (done, total).
    static Result Run(TDM *dm, const QList<qint64> &problemIds, const std::function<void(int done, int total)> &progress = {});

    // The switches a kind of run uses for one product again ("prices",
    // "stock", "data"); nothing set for other kinds.
    static TSyncSwitches SwitchesFor(const TWFMAGConfig *settings, const QString &kind);
};
