// Shots of the client's main window: its pages, the wait panel, the about
// box and the version window.
#include "tools/screenshots/ShotEnv.h"
#include "tools/screenshots/ShotRegistry.h"

#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/THistoryPage.h"
#include "app/client/mainwindow/TSqlListModel.h"
#include "app/client/mainwindow/TWaitPanel.h"
#include "core/engine/TDM.h"
#include "core/engine/TSyncSwitches.h"
#include "ui/common/TfAbout.h"

#include <QApplication>
#include <QCheckBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#ifdef OLNK5_SHOTS_HAVE_BROWSER
#include "ui/browser/TfCheckAppVersion.h"
#endif

OLNK5_SHOT("main-window")
{
    // A failed connection ends the group with no files.
    ShotEnv env;
    if (!env.Connect(ctx))
        return;
    TfAppMain window(env.DM());
    // The version in the title comes from the OLNK5_VERSION_STRING macro.
    window.setWindowTitle(QStringLiteral("Ostrolink ST5 - Klient [ver. %1]").arg(QStringLiteral(OLNK5_VERSION_STRING)));
    window.resize(1360, 820);
    window.show();
    // The first grab is of the page the window opens on.
    ctx.save(&window, QStringLiteral("main-products"));

    window.SetCurrentPage(TfAppMain::PageCustomers);
    // The first look: only "Połączeni" ticked, a hint when none is linked.
    if (window.CustomersPage()->MyQryCustList()->rowCount() == 0)
        ctx.save(&window, QStringLiteral("main-customers-empty"));
    // Adding the unlinked box shows linked and unlinked customers together for the main grab.
    window.CustomersPage()->chkCustomersUnlinked()->setChecked(true);
    ctx.save(&window, QStringLiteral("main-customers"));
    // Both filters off gives the no-filter view; both are ticked again right after, leaving the
    // page as it was at the main grab.
    window.CustomersPage()->chkCustomersLinked()->setChecked(false);
    window.CustomersPage()->chkCustomersUnlinked()->setChecked(false);
    ctx.save(&window, QStringLiteral("main-customers-no-filter"));
    window.CustomersPage()->chkCustomersLinked()->setChecked(true);
    window.CustomersPage()->chkCustomersUnlinked()->setChecked(true);

    window.SetCurrentPage(TfAppMain::PageOrders);
    window.OrdersPage()->chkOrdersCopied()->setChecked(true);
    // Puts a sample command result into the window so the orders grab shows that message.
    window.ShowCommandResult(QStringLiteral("Zamówienie 2026/0001 przepisano do WF-Maga jako zamówienie ZK 1/2026."));
    ctx.save(&window, QStringLiteral("main-orders"));

    window.SetCurrentPage(TfAppMain::PageProducts);
    window.ShowMessagePanel(true, true, QStringLiteral("Proszę czekać trwa dodawanie artykułów..."));
    // The maximum is set before the position, giving a bar at 4 of 10.
    window.SetProgressMax(10);
    window.SetProgressPosition(4);
    ctx.save(&window, QStringLiteral("main-wait-panel"));
    // The panel is switched off before the window is hidden at the end of the group.
    window.ShowMessagePanel(false, false, QStringLiteral("..."));
    window.hide();
}

// The "Historia" page with the rows of real runs against the demo: an order
// passed over for a product that is not linked, and a product whose new code
// the shop refuses (another product has it already).
OLNK5_SHOT("main-history")
{
    ShotEnv env;
    if (!env.Connect(ctx))
        return;
    TDM *dm = env.DM();
    // One query object is shared by the run lambda and the reads below, so each result is read
    // before the next statement reuses it.
    QSqlQuery q;
    // Runs one write, logs the error text and the SQL when it fails, and returns the id of the row
    // just inserted, which later statements splice into their SQL.
    const auto run = [dm, &q](const QString &sql) {
        if (!dm->ShopWrite(q, sql))
            qWarning() << q.lastError().text() << sql;
        return q.lastInsertId().toLongLong();
    };
    const qint64 saw =
        run(QStringLiteral("insert into st_product (code, opt_name, price) values ('PILA-01', 'Piła płatnica 450 mm', 49)"));
    // The lowest product id in the link table, or 0 when the read fails or the minimum is null.
    const qint64 linked = dm->ShopRead(q, QStringLiteral("select min(product_id) from ol_wfmag_product_ext")) && q.next()
                              ? q.value(0).toLongLong()
                              : 0;
    // Delivery and both address rows go in first because the order row takes their three ids; both
    // address rows carry the same values.
    const qint64 delivery = run(QStringLiteral("insert into st_order_delivery (name, cost) values ('Kurier', 15)"));
    const QString address = QStringLiteral("(country, name, surname, street, house, code, town) values "
                                           "('Polska', 'Ewa', 'Zielińska', 'Ogrodowa', '12', '61-821', 'Poznań')");
    const qint64 deliveryData = run(QStringLiteral("insert into st_order_user_data_delivery ") + address);
    const qint64 billingData = run(QStringLiteral("insert into st_order_user_data_billing ") + address);
    const qint64 order = run(QStringLiteral("insert into st_order (number, order_delivery_id, order_user_data_delivery_id, "
                                            "order_user_data_billing_id, order_currency_id, order_status_id, created_at) "
                                            "values ('SK/2026/0412', %1, %2, %3, 1, 1, now())")
                                 .arg(delivery)
                                 .arg(deliveryData)
                                 .arg(billingData));
    // Adds one order line per product, copied from its st_product row at quantity 1 and VAT 23:
    // first the linked product, then the new one.
    for (const qint64 product : {linked, saw})
        run(QStringLiteral("insert into st_order_product (order_id, product_id, code, name, price, vat, quantity) "
                           "select %1, id, code, opt_name, price, 23, 1 from st_product where id = %2")
                .arg(order)
                .arg(product));
    // Calls the orders timer's handler directly, so that pass runs now rather than when its timer
    // fires.
    dm->tmrOrdersTimer();
    // A second product linked to the first one's article: its code is set to
    // the catalogue index, which the shop already gives the first.
    if (dm->ShopRead(q, QStringLiteral("select product_id from ol_wfmag_product_ext order by product_id limit 1 offset 1"))
        && q.next()) {
        // The second product by id in the link table.
        const qint64 second = q.value(0).toLongLong();
        // The inner select sits in derived table f so it can read ol_wfmag_product_ext while that
        // same table is updated, which MySQL refuses for a plain subquery; if linked is 0, no row
        // matches and the index becomes null.
        if (!dm->ShopWrite(q,
                           QStringLiteral("update ol_wfmag_product_ext set wfmag_indeks_katalogowy = (select i from (select "
                                          "wfmag_indeks_katalogowy as i from ol_wfmag_product_ext where product_id = :first) f) "
                                          "where product_id = :second"),
                           {{QStringLiteral(":first"), linked}, {QStringLiteral(":second"), second}}))
            qWarning() << q.lastError().text();
    }
    TSyncSwitches data;
    // Only product data and codes are switched on for this sync; the other switches keep the
    // values TSyncSwitches gives them.
    data.productData = data.code = true;
    dm->RunBackgroundSync(data, QStringLiteral("Dane towarów"),
                          QStringLiteral("Proces synchronizacji danych towarów wystartował."));

    // The window is built only after the inserts and runs above have been made.
    TfAppMain window(dm);
    window.setWindowTitle(QStringLiteral("Ostrolink ST5 - Klient [ver. %1]").arg(QStringLiteral(OLNK5_VERSION_STRING)));
    window.resize(1360, 820);
    window.show();
    window.SetCurrentPage(TfAppMain::PageHistory);
    // Selects the first problem row before the grab.
    window.HistoryPage()->ProblemGrid()->selectRow(0);
    ctx.save(&window, QStringLiteral("main-history"));
    window.hide();
}

OLNK5_SHOT("about")
{
    TfAbout about;
    ctx.save(&about, QStringLiteral("about"));
}

#ifdef OLNK5_SHOTS_HAVE_BROWSER
OLNK5_SHOT("version-window")
{
    TfCheckAppVersion empty(nullptr, TfCheckAppVersion::PageAddress(QString()));
    ctx.save(&empty, QStringLiteral("version-no-address"));
}
#endif
