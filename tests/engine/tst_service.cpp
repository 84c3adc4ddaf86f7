// The headless synchronisation as a program (olnk5-sync) against both
// stand-ins, with loopback proxies between it and its two databases that the
// test takes away, pauses and gives back, and the shop stand-in's web API
// failing or slow. After each fault every new shop order reaches WF-MAG
// exactly once, no lock row stays, and the program's run lines say what
// happened.

#include "core/erp/SqlRun.h"
#include "tests/support/StandIns.h"
#include "tests/support/TcpProxy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The service's minute, in milliseconds: every kind runs every 3 s.
constexpr int kMinuteMs = 3000;
// How long the program waits for a silent shop database and WF-MAG.
constexpr int kShopTimeoutS = 2;
// The WF-MAG time-out is written as QueryTimeout into the program's connection ini in
// initTestCase. The shop one is passed to the demo setup as --mysql-timeout. A paused proxy then
// turns into a failed run within seconds rather than a hang.
constexpr int kWfmagTimeoutS = 3;

// One value per row of faultsHeal_data. The row stores it as an int, and faultsHeal casts it back
// to choose what to break.
enum Fault {
    ShopDownAcrossTicks,
    ShopDownBetweenTicks,
    ShopSilentDuringCopy,
    WfmagSilent,
    WebApi500,
    WebApiSlow,
};

// The program's output for a failure message, which Qt Test cuts short: every
// line up to 150 characters (a run's line names each order it passed over),
// and of those the last ones.
QByteArray shown(const QString &out)
{
    // Each line longer than 150 characters is cut to 150 and gets an ellipsis, so one long run
    // line cannot push the others out of the message.
    QStringList lines;
    for (const QString &line : out.split(QLatin1Char('\n')))
        lines << (line.size() > 150 ? line.left(150) + QStringLiteral("…") : line);
    // After the lines are joined, only the last 800 characters are kept, because the newest output
    // tells most about the failure.
    return lines.join(QLatin1Char('\n')).right(800).toUtf8();
}

} // namespace

// Qt Test runs initTestCase, then each private slot in declaration order, then cleanupTestCase.
// All tests share one set of sandboxes, proxies and configuration directory. Data placed by one
// test stays for the next, so each test measures WF-MAG order counts as a difference from
// wfBefore.
class TestService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Runs the shop database, WF-MAG database and shop web API sandboxes as threads of this
    // process. Every wait in this class therefore uses QTest::qWait instead of blocking.
    StandIns m_standIns;
    // The demo setup is given this proxy's port, so cut, pause and restore reach only the
    // program's shop traffic.
    TcpProxy m_shopProxy;    // olnk5-sync -> MariaDB
    TcpProxy m_wfmagProxy;   // olnk5-sync -> WF-MAG stand-in
    // Opened on m_standIns.shopDb itself, so orders can still be placed and checked while
    // m_shopProxy is cut or paused.
    QSqlDatabase m_shopConn; // the test's own look at the shop, past the proxy
    QSqlDatabase m_wfConn;   // and at WF-MAG
    // Named in OLNK5_log.ini by initTestCase and read back by statusFeedbackFailuresAreReported.
    QString m_logFile;
    // Set in initTestCase to the lowest product_id with a link row. Every placed order line uses
    // it.
    qint64 m_product = 0;
    // Lowest st_order_status id of type ST_PENDING, given to every order placeOrder inserts.
    int m_pendingStatus = 0;
    // Feeds the order numbers SRV/1, SRV/2 and so on. It is never reset, so numbers stay distinct
    // across all tests of one run.
    int m_seq = 0;

    // Programs are looked up in the directory named by OLNK5_BIN_DIR.
    static QString bin(const char *name)
    {
        return qEnvironmentVariable("OLNK5_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
    }

    // Every started program gets this environment. XDG_CONFIG_HOME points into the temporary
    // directory, the WF-MAG and demo MySQL passwords come through variables, and
    // OLNK5_SYNC_MINUTE_MS shortens the service's minute to kMinuteMs.
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("home")));
        e.insert(QStringLiteral("OLNK5_WFMAG_PASSWORD"), QStringLiteral("admin"));
        e.insert(QStringLiteral("OLNK5_DEMO_MYSQL_PASSWORD"), m_standIns.server.password);
        e.insert(QStringLiteral("OLNK5_SYNC_MINUTE_MS"), QString::number(kMinuteMs));
        return e;
    }

    // For example, {"--once", "orders"} gives --config-dir <dir> --login ADMIN --once orders.
    QStringList syncArgs(const QStringList &mode) const
    {
        return QStringList{QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"), QStringLiteral("ADMIN")}
               + mode;
    }

    // code is -1 when the process did not end normally (crash or kill), otherwise its exit code.
    // out holds stdout and stderr merged.
    struct Run {
        int code = -1;
        QString out;
    };
    // The sandboxes are threads of this process: wait without blocking them.
    Run once(const QString &kind)
    {
        // Runs one --once pass and collects its whole output at the end.
        QProcess p;
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin("olnk5-sync"), syncArgs({QStringLiteral("--once"), kind}));
        QElapsedTimer t;
        t.start();
        // Polls every 20 ms for up to 180 s.
        while (p.state() != QProcess::NotRunning && t.elapsed() < 180000)
            QTest::qWait(20);
        // A program still running after 180 s is killed. waitForFinished then lets the exit status
        // settle, and the killed run reports code -1.
        if (p.state() != QProcess::NotRunning)
            p.kill();
        p.waitForFinished(5000);
        // With merged channels and the process finished, one readAll returns everything it wrote.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
    }

    // The service's output, read as it comes.
    struct Service {
        // Runs olnk5-sync --service. out grows as read() appends whatever arrived since the last
        // call.
        QProcess process;
        QString out;
        void read() { out += QString::fromUtf8(process.readAll()); }
        // from is a character offset into out, taken from an earlier out.size(). Lines written
        // before that point are skipped; for example, from = out.size() after the first orders
        // line limits the search to later lines.
        QStringList lines(const QString &prefix, int from = 0)
        {
            read();
            QStringList found;
            for (const QString &line : out.mid(from).split(QLatin1Char('\n')))
                if (line.startsWith(prefix))
                    found << line;
            return found;
        }
    };
    // Polls every 50 ms, reading the service's output before each check so done() sees fresh
    // lines. After the deadline it reads and checks once more, so a condition met during the last
    // sleep still counts as true.
    bool waitFor(Service &s, const std::function<bool()> &done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            s.read();
            if (done())
                return true;
            QTest::qWait(50);
        }
        s.read();
        return done();
    }

    // Both helpers go through m_shopConn, the direct connection, so they work while the program's
    // proxy is cut.
    QVariant shopValue(const QString &sql, const QVariantList &args = {}) { return TestMariaDb::value(m_shopConn, sql, args); }
    qint64 shopInsert(const QString &sql, const QVariantList &args = {}) { return TestMariaDb::insert(m_shopConn, sql, args); }
    // Returns -1 when the query fails or yields no row. Callers only compare it with an earlier
    // count.
    int wfOrderCount()
    {
        QSqlQuery q(m_wfConn);
        if (!SqlRun::Open(q, QStringLiteral("select count(*) from dbo.ZAMOWIENIE"), {}) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // A pending shop order with one line of a linked product.
    qint64 placeOrder()
    {
        // The third order placed in a run is numbered "SRV/3". The web API 500 row of
        // faultsHeal_data looks for that prefix in an orders line.
        const QString number = QStringLiteral("SRV/%1").arg(++m_seq);
        // Each order gets its own delivery, delivery address and billing address rows, whose ids
        // are then put into st_order.
        const qint64 delivery = shopInsert(QStringLiteral("insert into st_order_delivery (name, cost) values ('Kurier', 12.30)"));
        const QString person =
            QStringLiteral("(country, name, surname, street, house, flat, code, town, phone, company, vat_number) "
                           "values ('Polska', 'Jan', 'Kowalski', 'Długa', '5', '12', '00-950', 'Warszawa', '600100200', '', '')");
        const qint64 deliveryData = shopInsert(QStringLiteral("insert into st_order_user_data_delivery ") + person);
        const qint64 billingData = shopInsert(QStringLiteral("insert into st_order_user_data_billing ") + person);
        // Currency 1, status m_pendingStatus, created now.
        const qint64 order =
            shopInsert(QStringLiteral("insert into st_order (number, order_delivery_id, order_user_data_delivery_id, "
                                      "order_user_data_billing_id, order_currency_id, order_status_id, created_at) "
                                      "values (?, ?, ?, ?, 1, ?, now())"),
                       {number, delivery, deliveryData, billingData, m_pendingStatus});
        // One line of m_product: quantity 2 at 100.00 with VAT 23.
        shopInsert(QStringLiteral("insert into st_order_product (order_id, product_id, code, name, price, vat, quantity) "
                                  "values (?, ?, 'X', 'Pozycja', '100.00', 23, 2)"),
                   {order, m_product});
        // The st_order id is what linkedCount, exactlyOnce and lock names work with.
        return order;
    }
    QList<qint64> placeOrders(int n)
    {
        QList<qint64> orders;
        for (int i = 0; i < n; ++i)
            orders << placeOrder();
        return orders;
    }
    // Counts link rows whose WF-MAG id is positive, so lock rows (-1) are not counted. For three
    // orders of which two were copied, it returns 2.
    int linkedCount(const QList<qint64> &orders)
    {
        int n = 0;
        for (const qint64 o : orders)
            n +=
                shopValue(
                    QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = ? and wfmag_id_zamowienia > 0"), {o})
                    .toInt();
        return n;
    }
    // Counts lock rows over the whole link table, not just the orders of the current test.
    int lockRows()
    {
        return shopValue(QStringLiteral("select count(*) from ol_wfmag_order_ext where wfmag_id_zamowienia = -1")).toInt();
    }
    // Every order linked once, to a WF-MAG order of its own; WF-MAG has as
    // many new orders; no lock rows. Empty when it holds.
    QString exactlyOnce(const QList<qint64> &orders, int wfBefore)
    {
        // ids collects the WF-MAG order ids already seen, so two shop orders linked to the same
        // WF-MAG order are reported.
        QStringList problems;
        QSet<int> ids;
        for (const qint64 o : orders) {
            QSqlQuery q(m_shopConn);
            q.prepare(QStringLiteral("select wfmag_id_zamowienia from ol_wfmag_order_ext where order_id = ?"));
            q.addBindValue(o);
            q.exec();
            QList<int> rows;
            while (q.next())
                rows << q.value(0).toInt();
            // rows.size() != 1 catches both a missing link row and a duplicate one. A single row
            // of -1 or 0 is reported the same way, by its count.
            if (rows.size() != 1 || rows[0] <= 0)
                problems << QStringLiteral("order %1: link rows %2").arg(o).arg(rows.size());
            else if (ids.contains(rows[0]))
                problems << QStringLiteral("order %1: WF-MAG order %2 linked twice").arg(o).arg(rows[0]);
            else
                ids << rows[0];
        }
        // With wfBefore 10 and three orders, WF-MAG must now hold 13 orders: one new order per
        // shop order and no extra copy.
        if (wfOrderCount() - wfBefore != orders.size())
            problems << QStringLiteral("WF-MAG has %1 new orders for %2").arg(wfOrderCount() - wfBefore).arg(orders.size());
        if (lockRows() != 0)
            problems << QStringLiteral("%1 lock rows stay").arg(lockRows());
        // Problems are joined with "; " so a failure names every broken rule at once.
        return problems.join(QStringLiteral("; "));
    }

    // The settings row's text with one key's value replaced.
    bool setSetting(const QString &key, const QString &value)
    {
        // The settings live as one text of KEY=value lines for company 1.
        QSqlQuery q(m_wfConn);
        if (!SqlRun::Open(q, QStringLiteral("select USTAWIENIA from dbo.OLNK5_tFirmaUstawienia where ID_FIRMY = 1"), {})
            || !q.next())
            return false;
        QString text = q.value(0).toString();
        // Frees the select's result before the update runs on the same connection.
        q.finish();
        // Matches the key at the start of the text or after a CRLF, up to the line end. \1 keeps
        // that CRLF. With value 999, a line WFMAG_DomyslnyMagazyn=1 becomes
        // WFMAG_DomyslnyMagazyn=999. Text without the key is written back unchanged.
        text.replace(QRegularExpression(QStringLiteral("(^|\\r\\n)%1=[^\\r\\n]*").arg(QRegularExpression::escape(key))),
                     QStringLiteral("\\1%1=%2").arg(key, value));
        QSqlQuery u(m_wfConn);
        QString error;
        // The new text is bound as :t. On failure the driver's message goes to the warning output
        // and false is returned.
        const bool ok =
            SqlRun::Exec(u, QStringLiteral("update dbo.OLNK5_tFirmaUstawienia set USTAWIENIA = :t where ID_FIRMY = 1"),
                         {{QStringLiteral(":t"), text}}, &error);
        if (!ok)
            qWarning() << error;
        return ok;
    }

private slots:
    // Order matters here. The sandboxes start first, the proxies are then pointed at their ports,
    // and the demo setup is given the proxy ports, so all of the program's database traffic passes
    // through the proxies.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_standIns.start(QStringLiteral("service"), shopsandbox::SandboxConfig::Seed::Demo, &error), qPrintable(error));
        QVERIFY2(m_shopProxy.start(quint16(m_standIns.server.port), &error), qPrintable(error));
        QVERIFY2(m_wfmagProxy.start(m_standIns.wfmag.port(), &error), qPrintable(error));

        QProcess setup;
        setup.setProcessEnvironment(env());
        setup.setProcessChannelMode(QProcess::MergedChannels);
        // Besides the sandbox arguments, the setup gets --interval 1 and the shop time-out
        // kShopTimeoutS.
        setup.start(bin("olnk5-demo-setup"),
                    m_standIns.demoSetupArguments(m_dir.path(), m_wfmagProxy.port(), m_shopProxy.port())
                        + QStringList{QStringLiteral("--interval"), QStringLiteral("1"), QStringLiteral("--mysql-timeout"),
                                      QString::number(kShopTimeoutS)});
        // No time limit is set here. qWait keeps the sandbox threads serving while the setup talks
        // to them.
        while (setup.state() != QProcess::NotRunning)
            QTest::qWait(20);
        // On failure the message is the setup's own output.
        QVERIFY2(setup.exitCode() == 0, qPrintable(QString::fromUtf8(setup.readAll())));

        // WF-MAG statements and logins give up after a few seconds.
        QFile ini(m_dir.filePath(QStringLiteral("OLNK5_MSSQLCon.ini")));
        // The setup wrote this ini; the test reads it whole, edits it and writes it back.
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        // QueryTimeout goes on the line right after the [Connection] header, with a CRLF line
        // ending.
        text.replace("[Connection]", "[Connection]\r\nQueryTimeout=" + QByteArray::number(kWfmagTimeoutS));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
        ini.close();

        // The operation log, to read what the program wrote.
        m_logFile = m_dir.filePath(QStringLiteral("operations.log"));
        // FileName sends the operation log to m_logFile, and MaxKBSize 20000 is written with it.
        QFile logSettings(m_dir.filePath(QStringLiteral("OLNK5_log.ini")));
        QVERIFY(logSettings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        logSettings.write(QStringLiteral("[Log]\r\nFileName=%1\r\nMaxKBSize=20000\r\n").arg(m_logFile).toUtf8());
        logSettings.close();

        // The test's own shop connection, named service-shop, goes straight to the shop database.
        m_shopConn = TestMariaDb::connection(QStringLiteral("service-shop"), m_standIns.shopDb);
        QVERIFY2(m_shopConn.open(), qPrintable(m_shopConn.lastError().text()));
        // The WF-MAG connection uses the QODBC driver and the sandbox's own connection string, not
        // the proxy port.
        m_wfConn = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("service-wfmag"));
        m_wfConn.setDatabaseName(m_standIns.wfmag.connectionString());
        QVERIFY2(m_wfConn.open(), qPrintable(m_wfConn.lastError().text()));
        // Without a linked product or a pending status no order could be placed, so the test case
        // stops here.
        m_product = shopValue(QStringLiteral("select min(product_id) from ol_wfmag_product_ext")).toLongLong();
        m_pendingStatus = shopValue(QStringLiteral("select min(id) from st_order_status where type = 'ST_PENDING'")).toInt();
        QVERIFY(m_product > 0 && m_pendingStatus > 0);

        // Everything in step before the faults begin.
        const Run first = once(QStringLiteral("all"));
        // If initTestCase fails, Qt Test runs none of the test functions.
        QVERIFY2(first.code == 0, shown(first.out).constData());
    }

    void faultsHeal_data()
    {
        // fault holds a Fault value as an int.
        QTest::addColumn<int>("fault");
        // An empty value skips the check on text.
        QTest::addColumn<QString>("said"); // in an orders line while the fault lasted
        QTest::newRow("shop database down across ticks")
            << int(ShopDownAcrossTicks) << QStringLiteral("Nie można połączyć się z bazą danych sklepu");
        // This row and the slow web API row only require that every order is copied once and the
        // run lines stay well formed.
        QTest::newRow("shop database down between ticks") << int(ShopDownBetweenTicks) << QString();
        QTest::newRow("shop database silent during an order copy")
            << int(ShopSilentDuringCopy) << QStringLiteral("bazą danych sklepu");
        QTest::newRow("WF-MAG silent past its time-out") << int(WfmagSilent) << QStringLiteral("WF-MAG");
        QTest::newRow("web API answers 500") << int(WebApi500) << QStringLiteral("Zamówienie SRV/");
        QTest::newRow("web API slow") << int(WebApiSlow) << QString();
    }
    // Starts the service, waits for its first orders line, applies one fault, then waits until all
    // three new orders are linked. It stops the service, checks exactly-once delivery, and checks
    // the lines written since the fault.
    void faultsHeal()
    {
        QFETCH(int, fault);
        QFETCH(QString, said);
        Service s;
        s.process.setProcessEnvironment(env());
        s.process.setProcessChannelMode(QProcess::MergedChannels);
        s.process.start(bin("olnk5-sync"), syncArgs({QStringLiteral("--service")}));
        // The first orders line shows the service is running its ticks before any fault begins. Up
        // to 60 s is allowed for start-up.
        QVERIFY2(waitFor(
                     s, [&] { return !s.lines(QStringLiteral("[orders] ")).isEmpty(); }, 60000),
                 shown(s.out).constData());
        // Taken before any order is placed, so exactlyOnce measures only this test's orders.
        const int wfBefore = wfOrderCount();
        QList<qint64> orders;
        // Only lines written from here on count for the fault; the between-ticks case moves this
        // offset after its short cut.
        int from = int(s.out.size()); // where the fault's lines begin
        // True when any orders line since from contains text.
        const auto ordersLineSince = [&](const QString &text) {
            for (const QString &line : s.lines(QStringLiteral("[orders] "), from))
                if (line.contains(text))
                    return true;
            return false;
        };
        switch (Fault(fault)) {
        case ShopDownAcrossTicks: {
            // The proxy is cut before the orders are placed, so the program cannot reach the new
            // orders until restore.
            m_shopProxy.cut();
            orders = placeOrders(3);
            // The orders run must report errors while the server is gone, and so must a stock or
            // prices run, before the proxy is restored.
            QVERIFY2(waitFor(
                         s, [&] { return ordersLineSince(QStringLiteral("Wystąpiły błędy")); }, 30000),
                     shown(s.out).constData());
            // Update passes that met the dead server say so; none claims success.
            QVERIFY2(waitFor(
                         s,
                         [&] {
                             return !s.lines(QStringLiteral("[stock] Wystąpiły błędy"), from).isEmpty()
                                    || !s.lines(QStringLiteral("[prices] Wystąpiły błędy"), from).isEmpty();
                         },
                         30000),
                     shown(s.out).constData());
            m_shopProxy.restore();
            break;
        }
        case ShopDownBetweenTicks: {
            // Waits for one more orders line so the cut starts right after a finished run.
            const int seen = int(s.lines(QStringLiteral("[orders] ")).size());
            QVERIFY(waitFor(
                s, [&] { return s.lines(QStringLiteral("[orders] ")).size() > seen; }, 30000));
            m_shopProxy.cut();
            // 300 ms is far shorter than kMinuteMs (3000 ms), so the proxy is back before the next
            // tick.
            QTest::qWait(300);
            m_shopProxy.restore();
            // Lines from the cut are left out of the later checks, and the orders are placed only
            // after restore.
            from = int(s.out.size());
            orders = placeOrders(3);
            break;
        }
        case ShopSilentDuringCopy: {
            // Old recorded calls are cleared, so fetched sees only GetOrder calls from this case.
            // The next GetOrder answer is held back 1500 ms.
            m_standIns.shop->clearRequests();
            m_standIns.shop->delayNext(QStringLiteral("GetOrder"), 1500);
            orders = placeOrders(3);
            const auto fetched = [&] {
                for (const shopsandbox::RecordedCall &c : m_standIns.shop->requests())
                    if (c.operation == QLatin1String("GetOrder"))
                        return true;
                return false;
            };
            // The shop database is paused only once a GetOrder request has been recorded, so the
            // pause falls in the middle of an order copy.
            QVERIFY(waitFor(s, fetched, 30000));
            m_shopProxy.pause(); // the copy holds its lock and waits for the web API
            QVERIFY2(waitFor(
                         s, [&] { return ordersLineSince(QStringLiteral("Wystąpiły błędy")); }, 30000),
                     shown(s.out).constData());
            m_shopProxy.restore();
            break;
        }
        case WfmagSilent:
            // The orders exist before WF-MAG goes silent, so the copy meets the silent server.
            orders = placeOrders(3);
            m_wfmagProxy.pause();
            // This wait is longer than in the other cases: up to 60 s.
            QVERIFY2(waitFor(
                         s, [&] { return ordersLineSince(QStringLiteral("Wystąpiły błędy")); }, 60000),
                     shown(s.out).constData());
            m_wfmagProxy.restore();
            break;
        case WebApi500:
            // The next two GetOrder calls answer HTTP 500; later ones succeed, so the orders can
            // still be copied.
            m_standIns.shop->failNext(QStringLiteral("GetOrder"), 2, shopsandbox::FaultKind::Http500);
            orders = placeOrders(3);
            QVERIFY2(waitFor(
                         s, [&] { return ordersLineSince(QStringLiteral("Wystąpiły błędy")); }, 30000),
                     shown(s.out).constData());
            break;
        case WebApiSlow:
            // A 4000 ms answer is longer than one 3000 ms minute of the service, so the copy
            // outlasts a tick.
            m_standIns.shop->delayNext(QStringLiteral("GetOrder"), 4000);
            orders = placeOrders(3);
            break;
        }

        // Up to 90 s for every order to get a positive link. The message shows only the lines
        // since the fault.
        QVERIFY2(waitFor(
                     s, [&] { return linkedCount(orders) == orders.size(); }, 90000),
                 shown(s.out.mid(from)).constData());
        // One more orders run: nothing of the fault is left to repair.
        const int seen = int(s.lines(QStringLiteral("[orders] ")).size());
        // The extra orders run after healing gives a leftover duplicate or lock row the chance to
        // appear before exactlyOnce checks.
        QVERIFY(waitFor(
            s, [&] { return s.lines(QStringLiteral("[orders] ")).size() > seen; }, 30000));
        // terminate sends SIGTERM on Unix. The service must then end on its own with code 0.
        s.process.terminate();
        QVERIFY(waitFor(
            s, [&] { return s.process.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);

        // Checked after the service has stopped, so no run can still change the link table.
        const QString problems = exactlyOnce(orders, wfBefore);
        QVERIFY2(problems.isEmpty(), shown(problems + QLatin1Char('\n') + s.out.mid(from)).constData());
        if (!said.isEmpty())
            QVERIFY2(ordersLineSince(said), shown(s.out.mid(from)).constData());
        // Every run is one line of its own, never a bare driver warning.
        for (const QString &line : s.out.mid(from).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(QRegularExpression(QStringLiteral("^\\[(prices|stock|data|orders)\\] ")).match(line).hasMatch(),
                     qPrintable(line));
        // Runs that were cut short never claim success.
        for (const QString &line : s.lines(QStringLiteral("[orders] "), from))
            if (line.contains(QLatin1String("Wystąpiły błędy")))
                QVERIFY2(!line.contains(QLatin1String("pomyślnie")), qPrintable(line));
    }

    // olnk5-sync --once exits non-zero exactly when something failed: an
    // order another workstation is copying is not a failure; a web API error
    // and order settings that name nothing are, and the latter write nothing.
    void onceExitCode_data()
    {
        // situation picks the branch in onceExitCode, code is the expected exit code of --once
        // orders, and said must appear in its output.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("order held by another workstation") << "held" << 0 << "Przepisywane na innym stanowisku: 1";
        QTest::newRow("web API answers 500") << "http500" << 1 << "Wystąpiły błędy:";
        QTest::newRow("order with a product not linked") << "unlinked" << 0 << "Pominięte zamówienia:\n";
        QTest::newRow("order warehouse WF-MAG does not have")
            << "warehouse" << 1 << "Ustawienie WFMAG_DomyslnyMagazyn wskazuje magazyn 999, którego nie ma w WF-MAG";
        QTest::newRow("status after copy the shop does not have")
            << "status" << 1 << "Ustawienie WFMAG_IDStatusSOTEPoPrzepisaniu wskazuje status 9999, którego nie ma w sklepie";
    }
    // Places two orders, sets up one situation, runs --once orders and checks exit code, text,
    // link rows and WF-MAG counts. It then undoes the situation, and a second run must copy
    // whatever is left, once. In the held, unlinked and HTTP 500 cases orders[0] is the order
    // affected.
    void onceExitCode()
    {
        QFETCH(QString, situation);
        QFETCH(int, code);
        QFETCH(QString, said);
        const int wfBefore = wfOrderCount();
        const QList<qint64> orders = placeOrders(2);
        // The highest linked product; only the unlinked case removes its link for this run.
        const qint64 unlinkedProduct = shopValue(QStringLiteral("select max(product_id) from ol_wfmag_product_ext")).toLongLong();
        QString unlinkedIndex;
        // A second session stands for another workstation. It stays open through the run so its
        // named lock lasts.
        QSqlDatabase other = TestMariaDb::connection(QStringLiteral("other-workstation"), m_standIns.shopDb);
        QVERIFY(other.open());
        if (situation == QLatin1String("held")) {
            // Another workstation's copy has taken the order's lock.
            QSqlQuery lock(other);
            // get_lock with a 0 s wait returns 1 when taken. The name combines a prefix, the first
            // 24 hex characters of the database name's SHA-1 and orders[0]. The lock lasts until
            // this session closes.
            QVERIFY(lock.exec(QStringLiteral("select get_lock(concat('olnk5-zam:', left(sha1(database()), 24), ':', %1), 0)")
                                  .arg(orders[0]))
                    && lock.next() && lock.value(0).toInt() == 1);
        } else if (situation == QLatin1String("http500")) {
            // Only the next GetOrder answers 500, so one of the two orders fails.
            m_standIns.shop->failNext(QStringLiteral("GetOrder"), 1, shopsandbox::FaultKind::Http500);
        } else if (situation == QLatin1String("unlinked")) {
            // A second line whose product is, for this run, linked to nothing.
            shopInsert(QStringLiteral("insert into st_order_product (order_id, product_id, code, name, price, vat, quantity) "
                                      "values (?, ?, 'Y', 'Druga', '10.00', 23, 1)"),
                       {orders[0], unlinkedProduct});
            // The catalogue index is kept so the link row can be put back after the run.
            unlinkedIndex =
                shopValue(QStringLiteral("select wfmag_indeks_katalogowy from ol_wfmag_product_ext where product_id = ?"),
                          {unlinkedProduct})
                    .toString();
            QVERIFY(QSqlQuery(m_shopConn)
                        .exec(QStringLiteral("delete from ol_wfmag_product_ext where product_id = %1").arg(unlinkedProduct)));
        } else if (situation == QLatin1String("warehouse")) {
            // Warehouse 999 and status 9999 are values the expected messages name as absent from
            // WF-MAG and the shop.
            QVERIFY(setSetting(QStringLiteral("WFMAG_DomyslnyMagazyn"), QStringLiteral("999")));
        } else {
            QVERIFY(setSetting(QStringLiteral("WFMAG_IDStatusSOTEPoPrzepisaniu"), QStringLiteral("9999")));
        }
        // Runs while the situation is in place; the lock session is ended right after.
        const Run r = once(QStringLiteral("orders"));
        other.close();
        // The handle is reset before removeDatabase, since Qt warns about removing a connection
        // that is still referenced.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other-workstation"));
        // The link row comes back as it was.
        if (!unlinkedIndex.isEmpty())
            shopInsert(QStringLiteral("insert into ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) values (?, ?)"),
                       {unlinkedProduct, unlinkedIndex});
        // Both settings are reset before any assertion, because a failed QCOMPARE returns at once
        // and would otherwise leave them for later tests. Warehouse 1 and the lowest
        // ST_IN_PROGRESS status are written.
        setSetting(QStringLiteral("WFMAG_DomyslnyMagazyn"), QStringLiteral("1"));
        setSetting(QStringLiteral("WFMAG_IDStatusSOTEPoPrzepisaniu"),
                   shopValue(QStringLiteral("select min(id) from st_order_status where type = 'ST_IN_PROGRESS'")).toString());
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains(said), shown(r.out).constData());
        // No case, failing or not, may leave a lock row.
        QCOMPARE(lockRows(), 0);
        if (situation == QLatin1String("unlinked")) {
            const QString name =
                shopValue(QStringLiteral("select opt_name from st_product where id = ?"), {unlinkedProduct}).toString();
            const QString number = shopValue(QStringLiteral("select number from st_order where id = ?"), {orders[0]}).toString();
            // The expected line names the order's number and the unlinked product's opt_name.
            QVERIFY2(r.out.contains(QStringLiteral("\nZamówienie %1: produkty niepołączone z artykułami WF-MAG lub nieobecne w "
                                                   "magazynie 1: %2\n")
                                        .arg(number, name)),
                     shown(r.out).constData());
        }
        if (situation == QLatin1String("warehouse") || situation == QLatin1String("status")) {
            // Settings errors stop the run before any copy.
            QCOMPARE(wfOrderCount(), wfBefore); // stopped before anything was written
            QCOMPARE(linkedCount(orders), 0);
        } else {
            // Exactly one of the two orders went through.
            QCOMPARE(linkedCount(orders), 1); // the other order went through
        }
        // The next run copies what is left, once.
        const Run again = once(QStringLiteral("orders"));
        // The obstacle is gone: lock released, link back, settings reset, failing answer given.
        // This run must succeed and complete exactly-once delivery.
        QVERIFY2(again.code == 0, shown(again.out).constData());
        const QString problems = exactlyOnce(orders, wfBefore);
        QVERIFY2(problems.isEmpty(), shown(problems + QLatin1Char('\n') + again.out).constData());
    }

    // A stop request (SIGTERM) while the web API keeps an order copy waiting
    // ends the run as interrupted, at once, without a false time-out; the
    // order is copied by the next run, once.
    void stopDuringAWebApiWait()
    {
        // Starts the service and waits for its first orders line before holding back the web API.
        Service s;
        s.process.setProcessEnvironment(env());
        s.process.setProcessChannelMode(QProcess::MergedChannels);
        s.process.start(bin("olnk5-sync"), syncArgs({QStringLiteral("--service")}));
        QVERIFY2(waitFor(
                     s, [&] { return !s.lines(QStringLiteral("[orders] ")).isEmpty(); }, 60000),
                 shown(s.out).constData());
        const int wfBefore = wfOrderCount();
        m_standIns.shop->clearRequests();
        // The next GetOrder answer is held 30 s, longer than the 20 s the stop may take.
        m_standIns.shop->delayNext(QStringLiteral("GetOrder"), 30000);
        const QList<qint64> orders = placeOrders(2);
        const auto fetched = [&] {
            for (const shopsandbox::RecordedCall &c : m_standIns.shop->requests())
                if (c.operation == QLatin1String("GetOrder"))
                    return true;
            return false;
        };
        // SIGTERM is sent only once a GetOrder request is recorded, so the stop lands while a copy
        // waits for the answer.
        QVERIFY(waitFor(s, fetched, 30000));
        QElapsedTimer stopping;
        stopping.start();
        s.process.terminate();
        QVERIFY(waitFor(
            s, [&] { return s.process.state() == QProcess::NotRunning; }, 60000));
        // Measured from terminate to exit.
        QVERIFY2(stopping.elapsed() < 20000, shown(s.out).constData()); // not after the 30 s answer
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        // Exactly one orders line reports the interruption. No time-out text may appear anywhere
        // in the output.
        const QStringList runs = s.lines(QStringLiteral("[orders] Przerwano na żądanie zatrzymania programu."));
        QVERIFY2(runs.size() == 1, shown(s.out).constData());
        QVERIFY2(!s.out.contains(QStringLiteral("Przekroczono czas")), shown(s.out).constData());
        // The interrupted copy must not leave its lock row.
        QCOMPARE(lockRows(), 0);
        // Both orders are copied by this run, once each.
        const Run again = once(QStringLiteral("orders"));
        QVERIFY2(again.code == 0, shown(again.out).constData());
        const QString problems = exactlyOnce(orders, wfBefore);
        QVERIFY2(problems.isEmpty(), shown(problems + QLatin1Char('\n') + again.out).constData());
    }

    // The status feedback's failures are named per order in the operation
    // log, counted in the run's line, and make --once fail.
    void statusFeedbackFailuresAreReported()
    {
        // One order is copied first so it has a WF-MAG order whose state can change.
        const QList<qint64> orders = placeOrders(1);
        Run r = once(QStringLiteral("orders"));
        QVERIFY2(r.code == 0, shown(r.out).constData());
        const int wfmagId =
            shopValue(QStringLiteral("select wfmag_id_zamowienia from ol_wfmag_order_ext where order_id = ?"), {orders[0]})
                .toInt();
        // The copy must have linked it to a positive WF-MAG id.
        QVERIFY(wfmagId > 0);
        // Realised in WF-MAG: the shop is to show "completed".
        QSqlQuery u(m_wfConn);
        // STAN_REALIZ 'Z' on the linked WF-MAG order is what this test sets to have the shop shown
        // "completed".
        QVERIFY(SqlRun::Exec(u, QStringLiteral("update dbo.ZAMOWIENIE set STAN_REALIZ = 'Z' where ID_ZAMOWIENIA = :id"),
                             {{QStringLiteral(":id"), wfmagId}}));
        // Only the next status update fails, so the run after it can succeed.
        m_standIns.shop->failNext(QStringLiteral("UpdateOrderStatus"), 1, shopsandbox::FaultKind::Http500);
        r = once(QStringLiteral("orders"));
        // One failed status update makes --once exit 1, and the run's line counts it.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(QStringLiteral("Nie udało się zmienić statusu zamówień w sklepie: 1")), shown(r.out).constData());
        QFile log(m_logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString number = shopValue(QStringLiteral("select number from st_order where id = ?"), {orders[0]}).toString();
        // The operation log names the order by its shop number.
        QVERIFY2(
            QString::fromUtf8(log.readAll()).contains(QStringLiteral("Zamówienie %1: nie udało się ustawić statusu").arg(number)),
            qPrintable(number));
        r = once(QStringLiteral("orders")); // the shop answers again: set now
        QVERIFY2(r.code == 0, shown(r.out).constData());
        // The retried feedback sets the shop order to a status of type ST_COMPLETED.
        QCOMPARE(shopValue(QStringLiteral("select t.type from st_order o join st_order_status t on t.id = o.order_status_id "
                                          "where o.id = ?"),
                           {orders[0]})
                     .toString(),
                 QStringLiteral("ST_COMPLETED"));
    }

    // The test's own connections close first, then the proxies, then the sandboxes they lead to.
    void cleanupTestCase()
    {
        m_shopConn.close();
        m_wfConn.close();
        m_shopProxy.stop();
        m_wfmagProxy.stop();
        m_standIns.stop();
    }
};

// Runs the tests under a QCoreApplication with no GUI. The moc include below is needed because
// this .cpp declares a Q_OBJECT class.
QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
