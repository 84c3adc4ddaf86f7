#pragma once

// The engine stage set for copying orders: the data module of this
// workstation signed in as operator 1 with the order settings, further
// workstations on demand, the operation log in the stage's folder, and the
// test's own connections to both databases for reading what a copy left
// behind (never the data modules' connections, which the tests cut and lock).

#include "core/engine/IOperatorInteraction.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TMissingArtsTable.h"
#include "core/erp/TWFMagUserClass.h"
#include "tests/engine/EngineStage.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <functional>
#include <memory>

// Shop order statuses of the sandbox's basic lists.
enum OrderStatus : int { Pending = 1, InProgress = 3, Shipped = 5, Completed = 6, Cancelled = 7 };

// What one batch of pending orders returned.
struct BatchResult {
    bool ok = false;
    int copied = 0;
    int failed = 0;
    QString error;
};

inline BatchResult runBatch(TDM *dm)
{
    BatchResult r;
    r.ok = dm->Integrator()->CopyPendingOrdersToWFMag(dm->vtSoteOrderMissingArts(), true, r.failed, r.copied, r.error);
    return r;
}

// The operator's side of an interactive copy: records every message box and
// answers the missing-articles dialog with onMissing (closed without linking
// when it is not set).
class RecordingOperator : public IOperatorInteraction
{
public:
    struct Message {
        QString text;
        int style;
        QString caption;
    };
    QList<Message> messages;
    int missingShown = 0;
    std::function<bool(TMissingArtsTable *)> onMissing;

    MessageBoxAnswer ShowMessage(const QString &text, MessageBoxStyle style, const QString &caption) override
    {
        messages.append({text, int(style), caption});
        return MessageBoxAnswer::Ok;
    }
    bool ShowMissingArticles(TMissingArtsTable *missing) override
    {
        ++missingShown;
        return onMissing ? onMissing(missing) : false;
    }
    QStringList texts() const
    {
        QStringList t;
        for (const Message &m : messages)
            t << m.text;
        return t;
    }
};

struct OrderStage : EngineStage {
    QSqlDatabase shopCheck;  // the test's own look at the shop tables
    QSqlDatabase wfmagCheck; // and at WF-MAG

    QString logPath() const { return folder.filePath(QStringLiteral("operations.log")); }

    bool start(QString *error)
    {
        {
            // The engine's operation log, read by the tests.
            QFile ini(folder.filePath(QStringLiteral("OLNK5_log.ini")));
            if (!ini.open(QIODevice::WriteOnly)) {
                *error = ini.errorString();
                return false;
            }
            ini.write("[Log]\r\nFileName=" + logPath().toUtf8() + "\r\nMaxKBSize=5000\r\n");
        }
        if (!EngineStage::start(shopsandbox::SandboxConfig::Seed::Empty, error))
            return false;
        setOrderSettings(dm.get());
        wfmagCheck = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("orders_wfmag_check"));
        // A read that waits on a transaction left open fails instead of hanging.
        wfmagCheck.setDatabaseName(wfmag.connectionString() + QStringLiteral(";Timeout=20"));
        if (!wfmagCheck.open()) {
            *error = wfmagCheck.lastError().text();
            return false;
        }
        shopCheck = TestMariaDb::connection(QStringLiteral("orders_shop_check"), shopDb);
        if (!shopCheck.open()) {
            *error = shopCheck.lastError().text();
            return false;
        }
        return true;
    }

    ~OrderStage()
    {
        wfmagCheck.close();
        wfmagCheck = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("orders_wfmag_check"));
        shopCheck.close();
        shopCheck = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("orders_shop_check"));
    }

    // Operator 1 and the order settings of a workstation: the order
    // contractor 1, the transport service article, the shop status after a
    // copy; no status goes back to the shop.
    static void setOrderSettings(TDM *d)
    {
        d->WFMagUser()->SignedIn(1, QStringLiteral("ADMIN"));
        TWFMAGConfig *wf = d->AppConfig()->WFMAGConfigDB();
        wf->IdKontrahentaZam = 1;
        wf->IndeksKatUslTransp = QStringLiteral("USL-TRANSPORT");
        wf->IDStatusSOTEPoPrzepisaniu = InProgress;
        for (int *status : {&wf->IDStatusSOTEWFMagY, &wf->IDStatusSOTEWFMagA, &wf->IDStatusSOTEWFMagC, &wf->IDStatusSOTEWFMagZ})
            *status = -1;
    }

    // Another workstation on the same databases, set like this one.
    std::unique_ptr<TDM> workstation(QString *error)
    {
        std::unique_ptr<TDM> d = wfmagConnectedDM(error);
        if (!d || !joinFirmAndShop(d.get(), error))
            return nullptr;
        setOrderSettings(d.get());
        return d;
    }

    // Reads and writes on the shop's tables (see TestMariaDb::value and insert).
    QVariant shopValue(const QString &sql, const QVariantList &args = {}) { return TestMariaDb::value(shopCheck, sql, args); }
    qint64 shopInsert(const QString &sql, const QVariantList &args = {}) { return TestMariaDb::insert(shopCheck, sql, args); }
    QVariant wfValue(const QString &sql, const SqlParams &params = {})
    {
        QSqlQuery q(wfmagCheck);
        q.setForwardOnly(true);
        if (!SqlRun::Open(q, sql, params) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // The error text; empty on success.
    QString wfExec(const QString &sql, const SqlParams &params = {})
    {
        QSqlQuery q(wfmagCheck);
        QString error;
        SqlRun::Exec(q, sql, params, &error);
        return error;
    }
    // -1 when WF-MAG could not be read.
    int wfCount(const QString &sql)
    {
        const QVariant v = wfValue(sql);
        return v.isValid() ? v.toInt() : -1;
    }
    int wfOrderCount() { return wfCount(QStringLiteral("select count(*) from dbo.ZAMOWIENIE")); }
    int wfPositionCount() { return wfCount(QStringLiteral("select count(*) from dbo.POZYCJA_ZAMOWIENIA")); }
    int wfMaxOrderId() { return wfCount(QStringLiteral("select max(ID_ZAMOWIENIA) from dbo.ZAMOWIENIE")); }

    // The WF-MAG order linked to a shop order (0: none), the order's link
    // and lock rows, its shop status.
    int linkOf(qint64 order)
    {
        return shopValue(QStringLiteral("select wfmag_id_zamowienia from ol_wfmag_order_ext where order_id = ? and "
                                        "wfmag_id_zamowienia > 0"),
                         {order})
            .toInt();
    }
    int linkRows(qint64 order)
    {
        return shopValue(QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = ?"), {order}).toInt();
    }
    int shopStatus(qint64 order)
    {
        return shopValue(QStringLiteral("select order_status_id from st_order where id = ?"), {order}).toInt();
    }

    QString logText() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};
