// The headless runner and the demo setup as programs, against both stand-ins.

#include "tests/support/StandIns.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The service manager's end of the notification protocol: a unix datagram
// socket bound to a file or to an abstract name ('@' in NOTIFY_SOCKET).
class NotifySocket
{
public:
    explicit NotifySocket(const QByteArray &name)
        : m_name(name)
    {
        // SOCK_CLOEXEC closes this descriptor in every program the test starts, so a started
        // service can reach the socket only through the address it is given.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The address length counts only the name's bytes after the family field. For example, a
        // 30-byte name gives offsetof(sockaddr_un, sun_path) + 30.
        std::memcpy(a.sun_path, name.constData(), size_t(name.size()));
        socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()));
        // For an abstract name the leading '@' becomes a NUL byte and no terminator is counted. A
        // path name gets one more byte for its terminating NUL, which the zeroed sockaddr_un
        // already holds.
        if (name.startsWith('@'))
            a.sun_path[0] = '\0';
        else
            ++length;
        // Stays false when either the socket could not be created or the bind failed; the
        // constructor reports nothing else, so callers must check isBound.
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), length) == 0;
    }
    ~NotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Only a path name leaves a socket file behind; an abstract name disappears with its last
        // descriptor, so there is nothing to unlink.
        if (!m_name.startsWith('@'))
            ::unlink(m_name.constData());
    }
    bool isBound() const { return m_bound; }
    const QByteArray &name() const { return m_name; }

    // The next datagram's lines; empty when none came within ms.
    QList<QByteArray> next(int ms)
    {
        pollfd p{m_fd, POLLIN, 0};
        // A timeout (0) or a poll error (-1) both give the empty list that callers read as
        // "nothing came".
        if (::poll(&p, 1, ms) != 1)
            return {};
        char buffer[4096];
        // One recv takes one whole datagram; a datagram longer than the 4096-byte buffer is cut
        // short. Its newline-separated assignments become one entry each, and a trailing newline
        // leaves an empty last entry.
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? QByteArray(buffer, int(n)).split('\n') : QList<QByteArray>{};
    }
    // Waits (at most ms) for a datagram holding line; the datagrams before it in *seen.
    bool waitFor(const QByteArray &line, int ms, QList<QByteArray> *seen = nullptr)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            // Each wait covers only the time left, clamped to at least 1 ms so an almost expired
            // deadline still polls briefly.
            const QList<QByteArray> lines = next(int(qMax<qint64>(1, deadline.remainingTime())));
            // The match is on a whole line, so "READY=1" is not found inside a longer line. The
            // other lines of the matching datagram are not added to *seen.
            if (lines.contains(line))
                return true;
            if (seen)
                *seen += lines;
        }
        return false;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_bound = false;
};

} // namespace
#endif

class TestOlnk5Sync : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    StandIns m_standIns;

    static QString bin(const char *name)
    {
        // An unset OLNK5_BIN_DIR gives "/" followed by the program name.
        return qEnvironmentVariable("OLNK5_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
    }

    struct Run {
        int code;
        QString out;
    };
    // Waits up to 240 s and kills the program after that. A killed or crashed program reports code
    // -1, so it can never pass for a normal exit code.
    Run run(const char *program, const QStringList &args, const QProcessEnvironment &env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        // Standard output and error are merged, so the checks on out see both streams.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin(program), args);
        if (!p.waitForFinished(240000))
            p.kill();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
    }

    // Each run gets XDG_CONFIG_HOME inside m_dir, so the programs' settings stay in the temporary
    // folder. The WF-MAG password travels in the environment rather than on the command line, and
    // refusals checks that it never reaches the output.
    QProcessEnvironment env(const QString &password) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("home")));
        e.insert(QStringLiteral("OLNK5_WFMAG_PASSWORD"), password);
        e.insert(QStringLiteral("OLNK5_DEMO_MYSQL_PASSWORD"), m_standIns.server.password);
        return e;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_standIns.start(QStringLiteral("runner"), shopsandbox::SandboxConfig::Seed::Demo, &error), qPrintable(error));
        const Run setup = run("olnk5-demo-setup", m_standIns.demoSetupArguments(m_dir.path()), env(QString()));
        QVERIFY2(setup.code == 0, qPrintable(setup.out));
        QVERIFY2(setup.out.contains(QStringLiteral("Połączono produktów sklepu z artykułami WF-MAG: 200.")),
                 qPrintable(setup.out));
    }

    // "all" runs prices, stock and orders in one pass. The first pass must modify all 200 linked
    // products, and a second prices-only pass must modify none, showing that the first left shop
    // prices in step.
    void oneFullPass()
    {
        const Run r = run("olnk5-sync",
                          {QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"), QStringLiteral("ADMIN"),
                           QStringLiteral("--once"), QStringLiteral("all")},
                          env(QStringLiteral("admin")));
        QVERIFY2(r.code == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("[prices] Uaktualnienie przebiegło pomyślnie.\nZmodyfikowano produktów: 200")),
                 qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("[stock] Uaktualnienie przebiegło pomyślnie.")));
        QVERIFY(r.out.contains(QStringLiteral("[orders] ")));
        QVERIFY(r.out.contains(QStringLiteral("Przepisano zamówień: ")));
        // A second price pass finds nothing to change.
        const Run again = run("olnk5-sync",
                              {QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"), QStringLiteral("ADMIN"),
                               QStringLiteral("--once"), QStringLiteral("prices")},
                              env(QStringLiteral("admin")));
        QVERIFY2(again.code == 0 && again.out.contains(QStringLiteral("Zmodyfikowano produktów: 0")), qPrintable(again.out));
    }

    // An order passed over for a product that is not linked and a product
    // whose update the shop refuses: --history shows both with their
    // reasons; --retry fails while the causes stand and resolves both once
    // they are removed.
    void historyAndRetry()
    {
        // The test's own named connection to the shop database, removed at the end of the test.
        QSqlDatabase db = TestMariaDb::connection(QStringLiteral("runner_check"), m_standIns.shopDb);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        // Failures are only logged; the returned id is then 0 (an invalid QVariant), and so is the
        // id of a statement that inserts nothing.
        const auto exec = [&db](const QString &sql) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                qWarning() << q.lastError().text() << sql;
            return q.lastInsertId().toLongLong();
        };
        const auto value = [&db](const QString &sql) {
            QSqlQuery q(db);
            return q.exec(sql) && q.next() ? q.value(0) : QVariant();
        };
        // The lowest and highest linked product ids serve as a product the order uses and a
        // product whose price update will be refused; the check below requires that they differ.
        const qint64 linked = value(QStringLiteral("select min(product_id) from ol_wfmag_product_ext")).toLongLong();
        const qint64 refused = value(QStringLiteral("select max(product_id) from ol_wfmag_product_ext")).toLongLong();
        // The product gets no row in ol_wfmag_product_ext, so it stays unlinked.
        const qint64 unlinked =
            exec(QStringLiteral("insert into st_product (code, opt_name, price) values ('BEZ-1', 'Piła ręczna', 10)"));
        QVERIFY(linked > 0 && refused > linked && unlinked > 0);
        // Cancels (status 7) every order the demo data left pending, so the orders run meets only
        // the order inserted below and the problem counts depend on this test's rows alone.
        exec(QStringLiteral("update st_order set order_status_id = 7 where order_status_id in (select id from st_order_status "
                            "where `type` = 'ST_PENDING')"));
        const qint64 delivery = exec(QStringLiteral("insert into st_order_delivery (name, cost) values ('Kurier', 0)"));
        const QString address = QStringLiteral("(country, name, surname, street, house, code, town) values "
                                               "('Polska', 'Jan', 'Kowalski', 'Długa', '5', '00-950', 'Warszawa')");
        const qint64 deliveryData = exec(QStringLiteral("insert into st_order_user_data_delivery ") + address);
        const qint64 billingData = exec(QStringLiteral("insert into st_order_user_data_billing ") + address);
        // Status 1 makes the order pending; the order has a line for the linked product and a line
        // for the unlinked one.
        const qint64 order = exec(QStringLiteral("insert into st_order (number, order_delivery_id, order_user_data_delivery_id, "
                                                 "order_user_data_billing_id, order_currency_id, order_status_id, created_at) "
                                                 "values ('HIST/2026/1', %1, %2, %3, 1, 1, now())")
                                      .arg(delivery)
                                      .arg(deliveryData)
                                      .arg(billingData));
        for (const qint64 p : {linked, unlinked})
            exec(QStringLiteral("insert into st_order_product (order_id, product_id, code, name, price, vat, quantity) "
                                "select %1, id, code, opt_name, 10, 23, 1 from st_product where id = %2")
                     .arg(order)
                     .arg(p));
        // The new price gives the next prices pass an update to send for this product. failNext
        // then makes the shop fail exactly one UpdateProduct call with a SOAP fault carrying
        // refusal.
        exec(QStringLiteral("update st_product set price = 0.5 where id = %1").arg(refused));
        const QString refusal = QStringLiteral("Produkt zablokowany do edycji przez sklep.");
        m_standIns.shop->failNext(QStringLiteral("UpdateProduct"), 1, shopsandbox::FaultKind::SoapFault, refusal);

        const QStringList base{QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"), QStringLiteral("ADMIN")};
        const Run pass =
            run("olnk5-sync", base + QStringList{QStringLiteral("--once"), QStringLiteral("all")}, env(QStringLiteral("admin")));
        // The pass must exit with 1 and report one problem in its summary line. The history run
        // below checks that both problems are open.
        QCOMPARE(pass.code, 1); // the refused product
        QVERIFY2(pass.out.contains(QStringLiteral("Problemy zapisane w historii: 1")), qPrintable(pass.out));

        // Lists the last three runs and the open problems: the order by its number under
        // [Zamówienia] with the unlinked product's name, and the refusal under [Ceny] with the
        // shop's own text.
        const Run history =
            run("olnk5-sync", base + QStringList{QStringLiteral("--history"), QStringLiteral("3")}, env(QStringLiteral("admin")));
        QVERIFY2(history.code == 0, qPrintable(history.out));
        QVERIFY2(history.out.contains(QStringLiteral("Ostatnie przebiegi (3):")), qPrintable(history.out));
        QVERIFY2(history.out.contains(QStringLiteral("Otwarte problemy (2):")), qPrintable(history.out));
        QVERIFY2(history.out.contains(QStringLiteral("Zamówienie HIST/2026/1  [Zamówienia]")), qPrintable(history.out));
        QVERIFY2(history.out.contains(QStringLiteral("Piła ręczna")), qPrintable(history.out));
        QVERIFY2(history.out.contains(QStringLiteral("[Ceny]")) && history.out.contains(refusal), qPrintable(history.out));
        QVERIFY2(history.out.contains(QStringLiteral("olnk5-sync@")), qPrintable(history.out));

        // The fault is armed again because the first pass used up the single failure. While both
        // causes stand, --retry resolves nothing and exits with 1.
        m_standIns.shop->failNext(QStringLiteral("UpdateProduct"), 1, shopsandbox::FaultKind::SoapFault, refusal);
        const Run stillFailing = run("olnk5-sync", base + QStringList{QStringLiteral("--retry")}, env(QStringLiteral("admin")));
        QCOMPARE(stillFailing.code, 1);
        QVERIFY2(stillFailing.out.contains(QStringLiteral("Rozwiązano: 0, nadal z błędem: 2")), qPrintable(stillFailing.out));

        // Removes both causes: faults are cleared, and the unlinked product gets a link row to
        // ART-0003 written directly into the shop table.
        m_standIns.shop->clearFaults();
        exec(QStringLiteral("insert into ol_wfmag_product_ext (product_id, wfmag_indeks_katalogowy) values (%1, 'ART-0003')")
                 .arg(unlinked));
        const Run fixed = run("olnk5-sync", base + QStringList{QStringLiteral("--retry")}, env(QStringLiteral("admin")));
        QVERIFY2(fixed.code == 0, qPrintable(fixed.out));
        QVERIFY2(fixed.out.contains(QStringLiteral("Rozwiązano: 2, nadal z błędem: 0")), qPrintable(fixed.out));
        // The resolved order must now have exactly one link row with a WF-MAG order id greater
        // than 0.
        QVERIFY(value(QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = %1 and wfmag_id_zamowienia > 0")
                          .arg(order))
                    .toInt()
                == 1);
        // History without a count must show no open problems and list the retry run.
        const Run after = run("olnk5-sync", base + QStringList{QStringLiteral("--history")}, env(QStringLiteral("admin")));
        QVERIFY2(after.code == 0 && after.out.contains(QStringLiteral("Otwarte problemy (0):")), qPrintable(after.out));
        QVERIFY2(after.out.contains(QStringLiteral("Ponowienie")), qPrintable(after.out));
        // The handle is emptied before removeDatabase so that no QSqlDatabase still refers to the
        // connection when it is removed.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("runner_check"));
    }

    // In --service mode the program keeps running. The loop appends each readAll, since readAll
    // returns only the bytes not yet read.
    void serviceRunsUntilTerminated()
    {
        QProcess p;
        p.setProcessEnvironment(env(QStringLiteral("admin")));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin("olnk5-sync"), {QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"),
                                    QStringLiteral("ADMIN"), QStringLiteral("--service")});
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAll()).contains("Synchronizacja w tle uruchomiona"), 60000);
        // After SIGTERM the program must finish within 30 s, exit normally and return 0; a death
        // by signal would show as a crash exit.
        p.terminate(); // SIGTERM
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    // Under systemd (Type=notify, WatchdogSec=): READY=1 once started, watchdog
    // pings while the event loop runs, STOPPING=1 on SIGTERM.
    void serviceNotifiesTheManager_data()
    {
        // The first two rows differ only in the socket's address kind. The third row sets
        // WATCHDOG_PID to the test's own pid, so the watchdog belongs to a process other than the
        // service.
        QTest::addColumn<bool>("abstract");
        QTest::addColumn<bool>("watchdogForUs");
        QTest::newRow("socket file") << false << true;
        QTest::newRow("abstract name") << true << true;
        QTest::newRow("watchdog of another process") << false << false;
    }
    void serviceNotifiesTheManager()
    {
#ifndef Q_OS_UNIX
        QSKIP("systemd's notification socket exists on Linux only");
#else
        QFETCH(bool, abstract);
        QFETCH(bool, watchdogForUs);
        // The abstract name carries the test's pid because, unlike the socket file in m_dir, it is
        // not kept apart from other test runs on the machine.
        const QByteArray name = abstract ? QByteArray("@olnk5-test-notify-") + QByteArray::number(qint64(::getpid()))
                                         : m_dir.filePath(QStringLiteral("notify.sock")).toLocal8Bit();
        NotifySocket manager(name);
        QVERIFY2(manager.isBound(), name.constData());
        QProcessEnvironment e = env(QStringLiteral("admin"));
        e.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(name));
        // WATCHDOG_USEC is in microseconds, so 400000 is 0.4 s.
        e.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000")); // a ping every 0.2 s
        if (!watchdogForUs)
            e.insert(QStringLiteral("WATCHDOG_PID"), QString::number(::getpid()));
        QProcess p;
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin("olnk5-sync"), {QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"),
                                    QStringLiteral("ADMIN"), QStringLiteral("--service")});
        QList<QByteArray> beforeReady;
        // Allows 90 s for start-up; on failure the message shows the program's output. Every
        // datagram before READY=1 lands in beforeReady, which must stay empty.
        QVERIFY2(manager.waitFor("READY=1", 90000, &beforeReady), p.readAll().constData());
        QVERIFY2(beforeReady.isEmpty(), beforeReady.join('|').constData()); // nothing before READY
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAll()).contains("Synchronizacja w tle uruchomiona"), 10000); // on the journal too

        // Three separate pings, each within 30 s. In the other row, 1.5 s of silence spans several
        // 0.2 s intervals, and no watchdog ping may arrive.
        if (watchdogForUs) {
            for (int i = 0; i < 3; ++i)
                QVERIFY2(manager.waitFor("WATCHDOG=1", 30000), "no watchdog ping");
        } else {
            const QList<QByteArray> lines = manager.next(1500); // several intervals
            QVERIFY2(!lines.contains("WATCHDOG=1"), "pinged another process's watchdog");
        }

        p.terminate();
        // STOPPING=1 must arrive before the process finishes with code 0.
        QVERIFY(manager.waitFor("STOPPING=1", 30000));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
#endif
    }

    // A start-up that fails is never reported ready; the reason goes to the
    // manager's status line.
    void failedStartIsNotReady()
    {
#ifndef Q_OS_UNIX
        QSKIP("systemd's notification socket exists on Linux only");
#else
        // The wrong password makes the start fail, so the process must exit with 1 by itself,
        // without a terminate.
        NotifySocket manager(m_dir.filePath(QStringLiteral("notify-fail.sock")).toLocal8Bit());
        QVERIFY(manager.isBound());
        QProcessEnvironment e = env(QStringLiteral("Tajne-Haslo-123"));
        e.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(manager.name()));
        e.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(bin("olnk5-sync"), {QStringLiteral("--config-dir"), m_dir.path(), QStringLiteral("--login"),
                                    QStringLiteral("ADMIN"), QStringLiteral("--service")});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 1);
        QList<QByteArray> lines;
        // Drains the datagrams already queued, without waiting, until next returns an empty list;
        // the process has exited, so no more can arrive.
        for (QList<QByteArray> l; !(l = manager.next(0)).isEmpty();)
            lines += l;
        QVERIFY2(!lines.contains("READY=1"), lines.join('|').constData());
        // The sign-in error text must reach the manager as a whole STATUS= line, and READY=1 must
        // never appear.
        QVERIFY2(lines.contains(QStringLiteral("STATUS=Niepoprawny login lub hasło.").toUtf8()), lines.join('|').constData());
#endif
    }

    // Exit code 1 marks a refused sign-in or firm, 2 a wrong command line. The message only has to
    // appear somewhere in the output.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << QStringList{QStringLiteral("--login"), QStringLiteral("ADMIN"),
                                                       QStringLiteral("--once"), QStringLiteral("prices")}
                                        << "Tajne-Haslo-123" << 1 << "Niepoprawny login lub hasło.";
        // Another operator with a valid password of their own, but with no rights to the
        // configured firm.
        QTest::newRow("operator without the configured firm")
            << QStringList{QStringLiteral("--login"), QStringLiteral("ANOWAK"), QStringLiteral("--once"),
                           QStringLiteral("prices")}
            << "Hurt2026!" << 1 << "Użytkownik nie ma praw dostępu do żadnej ze zdefiniowanych firm.";
        QTest::newRow("a firm other than the one configured")
            << QStringList{QStringLiteral("--login"), QStringLiteral("ADMIN"),  QStringLiteral("--firm"),
                           QStringLiteral("2"),       QStringLiteral("--once"), QStringLiteral("prices")}
            << "admin" << 1 << "Użytkownik nie ma praw dostępu do firmy 2.";
        QTest::newRow("unknown kind") << QStringList{QStringLiteral("--login"), QStringLiteral("ADMIN"), QStringLiteral("--once"),
                                                     QStringLiteral("ceny")}
                                      << "admin" << 2 << "Nieznany rodzaj synchronizacji: ceny";
        QTest::newRow("no mode") << QStringList{QStringLiteral("--login"), QStringLiteral("ADMIN")} << "admin" << 2 << "--once";
        QTest::newRow("two modes") << QStringList{QStringLiteral("--login"), QStringLiteral("ADMIN"), QStringLiteral("--retry"),
                                                  QStringLiteral("--history")}
                                   << "admin" << 2 << "--history [N] albo --retry";
        QTest::newRow("history of no runs") << QStringList{QStringLiteral("--login"), QStringLiteral("ADMIN"),
                                                           QStringLiteral("--history"), QStringLiteral("0")}
                                            << "admin" << 2 << "Nieprawidłowy argument: 0";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, message);
        // --config-dir is always added in front, so each row lists only its own arguments.
        const Run r = run("olnk5-sync", QStringList{QStringLiteral("--config-dir"), m_dir.path()} + args, env(password));
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains(message), qPrintable(r.out));
        // The row's password must not appear in any output, error messages included.
        QVERIFY(!r.out.contains(password)); // never printed
    }

    void cleanupTestCase()
    {
        m_standIns.stop();
    }
};

// The programs are started as processes and checked through their output, so a core application
// without a GUI is enough for QProcess and the QTRY waits.
QTEST_GUILESS_MAIN(TestOlnk5Sync)
#include "tst_olnk5sync.moc"
