#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <map>
#include <memory>

class TAppConfig;
class TDM;
class TIntegratorClass;

// The status feedback over sets of rows: the linked orders are read once, as
// the order-by-order form reads them (the same statement, so the same order),
// and taken in chunks; per chunk one WF-MAG read with a list of bound WF-MAG
// order ids returns the mapped shop status of each order, which is compared
// in memory with the shop status read with the link. ChangeOrderStatus goes
// out, in link order, only where the mapped status is greater than 0 and
// differs: the calls, texts and outcome of the order-by-order form
// (RunOrderByOrder), with one WF-MAG round trip per chunk instead of one per
// order. From the second chunk on, the next chunk is read on a copy of the
// WF-MAG connection, in a thread, while the current chunk's calls wait for
// the shop (the calls stay in the run's thread, in link order). Memory is
// that of the list of links plus two chunks' answers.
class TStatusFeedback
{
public:
    TStatusFeedback(TIntegratorClass *integrator, TDM *dm, const QSqlDatabase &msConnection, TAppConfig *config);

    // As TIntegratorClass::UpdateOrderStatusesFromWFMag: false with error
    // when a database read failed (the run ends there); otherwise true, error
    // being the text of the last web API call (empty when it succeeded).
    bool Run(QString &error);
    // The order-by-order form, which stays as the reference: one WF-MAG read
    // per link row. Results as Run's (ChangesSent, Changed, Failed).
    bool RunOrderByOrder(QString &error);

    // Links per chunk (the WF-MAG read binds as many order ids).
    int ChunkSize = 500;
    // With more than one chunk, read the next chunk ahead on a second WF-MAG
    // connection (when it cannot be made, on the run's own connection).
    bool ReadAhead = true;

    // What the last Run did.
    int LinkedOrders = 0;         // link rows read
    int WFMagReads = 0;           // WF-MAG statements run
    int ChangesSent = 0;          // ChangeOrderStatus calls
    int Changed = 0;              // statuses the shop took
    int Failed = 0;               // statuses the shop refused (each one logged)
    qint64 WebApiNanoseconds = 0; // spent in those calls
    qint64 ShopNanoseconds = 0;   // in the shop reads (mapped statuses, links)
    qint64 WFMagNanoseconds = 0;  // waiting for the WF-MAG reads, their rows included

    // The link rows with the shop order's status, and the WF-MAG order's
    // mapped status for one order (the order-by-order form runs them).
    static const char *const kLinkedOrdersSql;
    static const char *const kOrderStateSql;
    // kOrderStateSql for a list of count order ids (:id0 ...), the order id
    // as the first column.
    static QString OrderStateSetSql(int count);

private:
    struct Link {
        qint64 orderId;
        qint64 statusId; // -1: none
        int wfmagOrderId;
    };
    // Every linked order with its shop status, in link order (both forms).
    bool readLinks(QVector<Link> &links, QString &error);
    // Sets one order's status in the shop (both forms): counts it, logs a
    // refusal; error becomes the call's text (empty when it succeeded).
    void sendStatus(qint64 orderId, qint64 status, QString &error);
    // One chunk's answer: WF-MAG order id -> mapped shop status.
    struct OrderStates {
        bool ok = true;
        QString error; // when not ok
        QHash<int, qint64> mapped;
    };
    // The statements of one connection, by the length of their id lists.
    struct StateStatements {
        std::map<int, std::unique_ptr<QSqlQuery>> byCount;
        QStringList idNames; // ":id0", ":id1", ...
    };
    // The mapped statuses of the links [from, to) read on connection, which
    // may belong to another thread: it uses only what is fixed for the run
    // (statuses: Y, A, C, Z).
    static void readStates(const QSqlDatabase &connection, StateStatements &statements, const QVariantList &statuses,
                           const QVector<Link> &links, int from, int to, OrderStates &set);

    TIntegratorClass *m_integrator;
    TDM *m_dm;
    QSqlDatabase m_msConnection;
    TAppConfig *m_config;
};
