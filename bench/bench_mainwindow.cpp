// The client's main window over a big shop: N products in one category and M
// orders. Prints the time from RefreshProducts (and RefreshOrders) to the
// first painted rows, the time of paging through the whole product grid and
// of sorting it, and the memory the window takes.
//   bench_mainwindow [products] [orders]

#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/TSqlListModel.h"
#include "tests/engine/EngineStage.h"
#include "ui/common/TUI.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

// Reads the resident size in kB from the VmRSS line of /proc/self/status. A line such as "VmRSS:
// 123456 kB" is cut after the label, trimmed and split to give 123456. Without the file or the
// line it returns 0, and the memory differences printed later then lose meaning.
qint64 rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Notes when the viewport has finished painting.
class PaintWatch : public QObject
{
public:
    // Polled by timeToFirstRows; it becomes true only after the viewport's first paint has run.
    bool painted = false;
    // On the first paint the filter removes itself so that later paints pass untouched. It then
    // delivers the event to the widget directly, so the flag is set only once painting is done.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            static_cast<QWidget *>(o)->removeEventFilter(this);
            const bool r = o->event(e); // paint now, then note it
            painted = true;
            return r;
        }
        // Every other event goes on to the viewport unchanged.
        return false;
    }
};

// Runs work, then lets events run until the grid has painted rows.
double timeToFirstRows(QTableView *grid, const std::function<void()> &work)
{
    PaintWatch watch;
    QElapsedTimer t;
    t.start();
    // The work runs before the filter is installed, so the measured time includes its synchronous
    // part as well as the paint that follows.
    work();
    grid->viewport()->installEventFilter(&watch);
    // Schedules a repaint, so a paint event arrives even when the work left the visible rows
    // unchanged.
    grid->viewport()->update();
    // Processes events in slices of at most 5 ms until the paint is noted. After 20 s it gives up
    // and returns about 20000 ms.
    while (!watch.painted && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return t.nsecsElapsed() / 1e6;
}

// An empty string from shopSql is taken as success; otherwise the error is printed and false makes
// main exit with 1.
bool run(EngineStage &stage, const QString &sql, QTextStream &out)
{
    const QString e = stage.shopSql(sql);
    if (!e.isEmpty())
        out << e << "\n";
    return e.isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication is built so the window can be shown and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int products = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20000;
    const int orders = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5000;

    EngineStage stage;
    QString error;
    if (!stage.start(shopsandbox::SandboxConfig::Seed::Empty, &error)) {
        out << error << "\n";
        return 1;
    }
    TUI ui;
    QElapsedTimer setup;
    setup.start();
    // Every product is linked below to category 1; category 2 stays without products.
    if (!run(stage,
             QStringLiteral("INSERT INTO st_category (id, parent_id, opt_name) VALUES (1, NULL, 'Wszystko'), (2, NULL, 'Pusta')"),
             out))
        return 1;
    if (!run(stage,
             QStringLiteral(
                 "INSERT INTO st_producer (id, opt_name) VALUES (1, 'Amica'), (2, 'Zelmer'), (3, 'Fakir'), (4, 'Kler');\n"
                 "INSERT INTO st_order_delivery (id, name, cost) VALUES (1, 'Kurier', 12.3), (2, 'Paczkomat', 9.99)"),
             out))
        return 1;
    // Products are inserted 1000 ids per statement group, starting at id 1. For i = 1000 the price
    // is 10 + 1000 % 997 = 13, stock 1000 % 50 = 0, inactive (1000 % 20 == 0), availability 1 and
    // producer 1 + 0 = 1 (1000 % 3 != 0). Every third id gets a NULL producer.
    for (int first = 1; first <= products; first += 1000) {
        QStringList rows, links, ext;
        for (int i = first; i < first + 1000 && i <= products; ++i) {
            rows << QStringLiteral("(%1, 'BEN-%2', 'Produkt testowy %2', %3, %4, %5, %6, %7)")
                        .arg(i)
                        .arg(i, 6, 10, QLatin1Char('0'))
                        .arg(10 + i % 997)
                        .arg(i % 50)
                        .arg(i % 20 == 0 ? 0 : 1)
                        .arg(1 + i % 4)
                        .arg(i % 3 == 0 ? QStringLiteral("NULL") : QString::number(1 + i % 4));
            links << QStringLiteral("(%1, 1)").arg(i);
            // Only even ids get an extension row, so half the products carry a catalogue index.
            if (i % 2 == 0)
                ext << QStringLiteral("(%1, 'BEN-%2')").arg(i).arg(i, 6, 10, QLatin1Char('0'));
        }
        QString sql =
            QStringLiteral(
                "INSERT INTO st_product (id, code, opt_name, price, stock, active, availability_id, producer_id) VALUES ")
            + rows.join(QLatin1Char(','))
            + QStringLiteral(";\nINSERT INTO st_product_has_category (product_id, category_id) VALUES ")
            + links.join(QLatin1Char(','));
        // A batch can hold only odd ids, for example the single id 1001 when products is 1001, and
        // then no extension insert is added.
        if (!ext.isEmpty())
            sql += QStringLiteral(";\nINSERT INTO ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) VALUES ")
                   + ext.join(QLatin1Char(','));
        if (!run(stage, sql, out))
            return 1;
    }
    // Each order gets a billing row with the same id. The other values are delivery 1 + i % 2,
    // status 1 + i % 5 and total 100 + i % 900. Every third order also gets an extension row
    // pointing to 100000 + i.
    for (int first = 1; first <= orders; first += 1000) {
        QStringList billing, rows, ext;
        for (int i = first; i < first + 1000 && i <= orders; ++i) {
            billing << QStringLiteral("(%1, 'Jan', 'Kowalski %1', 'Firma %1', '521%1')").arg(i);
            rows << QStringLiteral("(%1, '%1/2026', %2, %1, 1, %3, %4, 1, NOW(), NOW())")
                        .arg(i)
                        .arg(1 + i % 2)
                        .arg(1 + i % 5)
                        .arg(100 + i % 900);
            if (i % 3 == 0)
                ext << QStringLiteral("(%1, %2)").arg(i).arg(100000 + i);
        }
        QString sql =
            QStringLiteral("INSERT INTO st_order_user_data_billing (id, name, surname, company, vat_number) VALUES ")
            + billing.join(QLatin1Char(','))
            + QStringLiteral(
                ";\nINSERT INTO st_order (id, number, order_delivery_id, order_user_data_billing_id, order_currency_id, "
                "order_status_id, opt_total_amount, is_confirmed, created_at, updated_at) VALUES ")
            + rows.join(QLatin1Char(','));
        if (!ext.isEmpty())
            sql += QStringLiteral(";\nINSERT INTO ol_wfmag_order_ext (order_id, wfmag_id_zamowienia) VALUES ")
                   + ext.join(QLatin1Char(','));
        if (!run(stage, sql, out))
            return 1;
    }
    out << "shop filled with " << products << " products and " << orders << " orders in " << setup.elapsed() << " ms\n";

    // Memory is sampled before the window exists and again after each stage; the report prints the
    // differences.
    const qint64 rssBefore = rssKb();
    TfAppMain w(stage.dm.get());
    w.resize(1280, 800);
    w.show();
    // A window that is never exposed is only reported; the measurements still run.
    if (!QTest::qWaitForWindowExposed(&w))
        out << "window not exposed\n";
    QTableView *grid = w.ProductsPage()->cxGrdInventsDBTV();
    const qint64 rssWindow = rssKb();

    std::vector<double> firstRows;
    // Five refreshes are timed. After sorting, front, middle and back give best, median and worst.
    for (int i = 0; i < 5; ++i)
        firstRows.push_back(timeToFirstRows(grid, [&] { w.RefreshProducts(1, -1, true); }));
    std::sort(firstRows.begin(), firstRows.end());
    // QSqlQuery::size() prints -1 when the driver cannot report a row count.
    out << "RefreshProducts to first painted rows (" << w.ProductsPage()->MyQryInventList()->query().size() << " rows): best "
        << firstRows.front() << " ms, median " << firstRows[firstRows.size() / 2] << " ms, worst " << firstRows.back()
        << " ms; rows handed to the grid: " << w.ProductsPage()->MyQryInventList()->rowCount() << "\n";
    const qint64 rssList = rssKb();

    // Paging through the whole list, one page-down at a time, each painted.
    grid->setFocus();
    QElapsedTimer paging;
    paging.start();
    double worstPage = 0;
    int pages = 0;
    // Page-down is pressed until the current row stops moving, which happens at the last row. The
    // final press that does not move is still counted as a page.
    while (true) {
        const int before = grid->currentIndex().row();
        QElapsedTimer one;
        one.start();
        QTest::keyClick(grid, Qt::Key_PageDown);
        // The repaint is synchronous, so each page's painting falls inside that page's timer.
        grid->viewport()->repaint();
        worstPage = std::max(worstPage, one.nsecsElapsed() / 1e6);
        ++pages;
        if (grid->currentIndex().row() == before)
            break;
    }
    out << "paging through the product grid: " << pages << " pages in " << paging.elapsed() << " ms, worst page " << worstPage
        << " ms, last row " << grid->currentIndex().row() << "\n";
    const qint64 rssScrolled = rssKb();

    // Each sort is triggered through the header's sort indicator and timed until the grid has
    // painted again.
    const double sortName = timeToFirstRows(grid, [&] { grid->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder); });
    const double sortProducer = timeToFirstRows(grid, [&] { grid->horizontalHeader()->setSortIndicator(8, Qt::AscendingOrder); });
    out << "sorting by name: " << sortName << " ms; by producer (looked-up name): " << sortProducer << " ms\n";

    w.SetCurrentPage(TfAppMain::PageOrders);
    // The checkbox is set before the refreshes so that every timed RefreshOrders runs with it
    // checked.
    w.OrdersPage()->chkOrdersCopied()->setChecked(true);
    std::vector<double> orderRows;
    for (int i = 0; i < 5; ++i)
        orderRows.push_back(timeToFirstRows(w.OrdersPage()->cxGrdOrdersDBTV(), [&] { w.RefreshOrders(-1, true); }));
    std::sort(orderRows.begin(), orderRows.end());
    out << "RefreshOrders to first painted rows (" << w.OrdersPage()->MyQryOrder()->query().size() << " orders): median "
        << orderRows[orderRows.size() / 2] << " ms, worst " << orderRows.back() << " ms\n";
    // Integer division by 1024 turns the kB differences into whole MB, so growth under 1 MB prints
    // as 0.
    out << "memory (resident): " << rssBefore / 1024 << " MB before the window, +" << (rssWindow - rssBefore) / 1024
        << " MB window, +" << (rssList - rssWindow) / 1024 << " MB product list, +" << (rssScrolled - rssList) / 1024
        << " MB after paging to its end, " << rssKb() / 1024 << " MB in all\n";
    return 0;
}
