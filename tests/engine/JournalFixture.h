#pragma once

// The rows that make the run journal's two kinds of problem: a pending order
// with a product that is not linked, and a linked product whose update the
// shop refuses. Over an EngineStage whose shop has its basic lists.

#include "core/engine/TIntegratorClass.h"
#include "core/engine/TSyncSwitches.h"
#include "core/erp/TWFMagUserClass.h"
#include "tests/engine/EngineStage.h"

#include <QSqlError>

struct JournalFixture {
    enum : int { Pending = 1, InProgress = 3, Cancelled = 7 };

    EngineStage &stage;
    int seq = 0;

    TDM *dm() const { return stage.dm.get(); }

    // The order settings of a workstation (default contractor 1, status after the copy).
    void orderSettings()
    {
        dm()->WFMagUser()->SignedIn(1, QStringLiteral("ADMIN"));
        TWFMAGConfig *wf = dm()->AppConfig()->WFMAGConfigDB();
        wf->IdKontrahentaZam = 1;
        wf->IDStatusSOTEPoPrzepisaniu = InProgress;
        for (int *status : {&wf->IDStatusSOTEWFMagY, &wf->IDStatusSOTEWFMagA, &wf->IDStatusSOTEWFMagC, &wf->IDStatusSOTEWFMagZ})
            *status = -1;
    }

    qint64 insert(const QString &sql)
    {
        QSqlQuery q(dm()->myConn());
        if (!q.exec(sql)) {
            qWarning() << q.lastError().text() << sql;
            return -1;
        }
        return q.lastInsertId().toLongLong();
    }

    // A shop product, linked to a WF-MAG catalogue index unless it is empty.
    qint64 product(const QString &name, const QString &index)
    {
        const qint64 id = insert(QStringLiteral("insert into st_product (code, opt_name, price, price_brutto, opt_vat) "
                                                "values ('RJ-%1', '%2', 10, 12.3, 23)")
                                     .arg(++seq)
                                     .arg(name));
        if (id > 0 && !index.isEmpty())
            dm()->Integrator()->LinkProduct(index, id);
        return id;
    }

    // A pending order with one line per product.
    qint64 placeOrder(const QString &number, const QList<qint64> &products)
    {
        const qint64 delivery = insert(QStringLiteral("insert into st_order_delivery (name, cost) values ('Kurier', 0)"));
        const QString address = QStringLiteral("(country, name, surname, street, house, code, town) values "
                                               "('Polska', 'Jan', 'Kowalski', 'Długa', '5', '00-950', 'Warszawa')");
        const qint64 deliveryData = insert(QStringLiteral("insert into st_order_user_data_delivery ") + address);
        const qint64 billingData = insert(QStringLiteral("insert into st_order_user_data_billing ") + address);
        const qint64 order =
            insert(QStringLiteral("insert into st_order (number, order_delivery_id, order_user_data_delivery_id, "
                                  "order_user_data_billing_id, order_currency_id, order_status_id, created_at) "
                                  "values ('%1', %2, %3, %4, 1, %5, now())")
                       .arg(number)
                       .arg(delivery)
                       .arg(deliveryData)
                       .arg(billingData)
                       .arg(int(Pending)));
        for (const qint64 p : products)
            insert(QStringLiteral("insert into st_order_product (order_id, product_id, code, name, price, vat, quantity) "
                                  "select %1, id, code, opt_name, 10, 23, 1 from st_product where id = %2")
                       .arg(order)
                       .arg(p));
        return order;
    }

    void runPrices()
    {
        TSyncSwitches s;
        s.prices = true;
        dm()->RunBackgroundSync(s, QStringLiteral("Ceny"), QStringLiteral("Proces synchronizacji cen wystartował."));
    }

    // Makes the shop refuse the next product update, with this text.
    void refuseNextUpdate(const QString &text)
    {
        stage.shop->failNext(QStringLiteral("UpdateProduct"), 1, shopsandbox::FaultKind::SoapFault, text);
    }

    // What the two problems are made of.
    struct Made {
        qint64 linked = 0, unlinked = 0, refused = 0, order = 0;
    };
    // The products in step, then an orders run (the order passed over for
    // its unlinked product) and a prices run (the refused product's update
    // refused with refusal).
    Made twoProblems(const QString &orderNumber, const QString &refusal)
    {
        Made m;
        m.linked = product(QStringLiteral("Młotek"), QStringLiteral("ART-0001"));
        m.unlinked = product(QStringLiteral("Piła ręczna"), QString());
        m.refused = product(QStringLiteral("Wkrętak"), QStringLiteral("ART-0002"));
        runPrices();
        m.order = placeOrder(orderNumber, {m.linked, m.unlinked});
        dm()->tmrOrdersTimer();
        insert(QStringLiteral("update st_product set price = 1 where id = %1").arg(m.refused));
        refuseNextUpdate(refusal);
        runPrices();
        return m;
    }

    // The causes removed: the product linked, the shop takes updates again.
    void removeCauses(const Made &m)
    {
        stage.shop->clearFaults();
        dm()->Integrator()->LinkProduct(QStringLiteral("ART-0003"), m.unlinked);
    }
};
