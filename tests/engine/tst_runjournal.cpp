// The run journal end to end: background runs against both stand-ins write
// their runs and the items they could not handle; retrying resolves them once
// the cause is gone; runs resolve what they no longer meet; two writers keep
// one journal; retention keeps what is open.

#include "core/engine/TProblemRetry.h"
#include "core/engine/TRunJournal.h"
#include "core/engine/TSyncSwitches.h"
#include "tests/engine/JournalFixture.h"

#include <QFile>
#include <QSqlError>
#include <QTest>

#include <thread>

namespace {

enum : int { Pending = JournalFixture::Pending, Cancelled = JournalFixture::Cancelled };

QString problemKey(const TRunJournal::Problem &p)
{
    return p.itemType + QLatin1Char(':') + QString::number(p.itemId) + QLatin1Char(':') + p.syncKind;
}

} // namespace

class TestRunJournal : public QObject
{
    Q_OBJECT

    EngineStage m_stage;

    TDM *dm() const { return m_stage.dm.get(); }
    TRunJournal *journal() const { return m_stage.dm->Journal(); }

    JournalFixture m_fix{m_stage};

    qint64 product(const QString &name, const QString &index) { return m_fix.product(name, index); }
    void runPrices() { m_fix.runPrices(); }

    QMap<QString, TRunJournal::Problem> openProblems()
    {
        QVector<TRunJournal::Problem> list;
        QString error;
        [&] { QVERIFY2(journal()->ReadOpenProblems(TRunJournal::Filter(), list, &error), qPrintable(error)); }();
        QMap<QString, TRunJournal::Problem> byKey;
        for (const auto &p : std::as_const(list))
            byKey.insert(problemKey(p), p);
        return byKey;
    }

    QString logText() const
    {
        QFile f(m_stage.folder.filePath(QStringLiteral("operations.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        {
            QFile ini(m_stage.folder.filePath(QStringLiteral("OLNK5_log.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Log]\r\nFileName=" + m_stage.folder.filePath(QStringLiteral("operations.log")).toUtf8()
                      + "\r\nMaxKBSize=3000\r\n");
        }
        QString error;
        QVERIFY2(m_stage.start(shopsandbox::SandboxConfig::Seed::Empty, &error), qPrintable(error));
        m_fix.orderSettings();
    }

    void init()
    {
        m_stage.shop->clearFaults();
        QCOMPARE(m_stage.shopSql(QStringLiteral("update st_order set order_status_id = %1 where order_status_id = %2;\n"
                                                "delete from ol_wfmag_run_problem;\n"
                                                "delete from ol_wfmag_run;")
                                     .arg(int(Cancelled))
                                     .arg(int(Pending))),
                 QString());
    }

    // An order with a product that is not linked and a product whose update
    // the shop refuses: both are journalled with their reasons; a retry while
    // the causes stand counts an attempt more; once they are removed, the
    // retry copies the order and updates the product, and both are resolved.
    void problemsAreJournalledAndResolvedByRetry()
    {
        const QString refusal = QStringLiteral("Produkt zablokowany do edycji przez sklep.");
        const JournalFixture::Made made = m_fix.twoProblems(QStringLiteral("RJ/2026/1"), refusal);
        const qint64 order = made.order, refused = made.refused;
        QVERIFY(!dm()->LastRunOk);
        QCOMPARE(dm()->LastRunProblems, 1);

        auto problems = openProblems();
        QCOMPARE(problems.size(), 2);
        const TRunJournal::Problem o = problems.value(QStringLiteral("order:%1:orders").arg(order));
        QCOMPARE(o.itemLabel, QStringLiteral("RJ/2026/1"));
        QCOMPARE(o.problem, QStringLiteral("skipped"));
        QVERIFY2(o.reason.contains(QStringLiteral("Piła ręczna")), qPrintable(o.reason));
        QCOMPARE(o.attempts, 1);
        const TRunJournal::Problem p = problems.value(QStringLiteral("product:%1:prices").arg(refused));
        QCOMPARE(p.itemLabel, QStringLiteral("ART-0002"));
        QCOMPARE(p.problem, QStringLiteral("error"));
        QVERIFY2(p.reason.contains(refusal), qPrintable(p.reason));

        // The runs: newest first, with outcomes and counts.
        QVector<TRunJournal::Run> runs;
        QVERIFY(journal()->ReadRuns(TRunJournal::Filter(), runs));
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[0].kind, QStringLiteral("prices"));
        QCOMPARE(runs[0].outcome, QStringLiteral("failed"));
        QCOMPARE(runs[0].failed, 1);
        QVERIFY(runs[0].finishedAt.isValid() && runs[0].summary.contains(refusal));
        QCOMPARE(runs[1].kind, QStringLiteral("orders"));
        QCOMPARE(runs[1].outcome, QStringLiteral("ok")); // passed over without a message, as the balloon says
        QCOMPARE(runs[1].failed, 1);
        QCOMPARE(runs[1].program, QStringLiteral("OLNK5_client"));
        TRunJournal::Filter onlyProblems;
        onlyProblems.onlyProblems = true;
        QVERIFY(journal()->ReadRuns(onlyProblems, runs));
        QCOMPARE(runs.size(), 2);
        onlyProblems.kind = QStringLiteral("orders");
        QVERIFY(journal()->ReadRuns(onlyProblems, runs));
        QCOMPARE(runs.size(), 1);

        // Causes still there: one more attempt each, nothing resolved.
        m_fix.refuseNextUpdate(refusal);
        TProblemRetry::Result again = TProblemRetry::Run(dm(), {});
        QCOMPARE(again.resolved, 0);
        QCOMPARE(again.failed, 2);
        problems = openProblems();
        QCOMPARE(problems.size(), 2);
        for (const auto &still : std::as_const(problems))
            QCOMPARE(still.attempts, 2);
        QCOMPARE(
            m_stage.shopValue(QStringLiteral("select count(*) from ol_wfmag_order_ext where order_id = %1").arg(order)).toInt(),
            0);

        // Causes removed: the product linked, the shop takes the update.
        m_fix.removeCauses(made);
        const TProblemRetry::Result fixed = TProblemRetry::Run(dm(), {o.id, p.id});
        QVERIFY2(fixed.failed == 0, qPrintable(fixed.lines.join(QLatin1Char('\n'))));
        QCOMPARE(fixed.resolved, 2);
        QCOMPARE(openProblems().size(), 0);
        QVERIFY(
            m_stage.shopValue(QStringLiteral("select wfmag_id_zamowienia from ol_wfmag_order_ext where order_id = %1").arg(order))
                .toInt()
            > 0);
        QVERIFY(m_stage.shopValue(QStringLiteral("select price from st_product where id = %1").arg(refused)).toDouble() > 1);
        QVector<TRunJournal::Problem> resolved;
        QVERIFY(journal()->ReadProblems({o.id, p.id}, resolved));
        for (const auto &r : std::as_const(resolved)) {
            QVERIFY(r.resolvedAt.isValid());
            QCOMPARE(r.resolvedHow, QStringLiteral("Ponowienie"));
        }
        QVERIFY(journal()->ReadRuns(TRunJournal::Filter(), runs));
        QCOMPARE(runs[0].kind, QStringLiteral("retry"));
        QCOMPARE(runs[0].outcome, QStringLiteral("ok"));
        QCOMPARE(runs[0].done, 2);
        QCOMPARE(runs[1].outcome, QStringLiteral("failed")); // the retry that still failed
    }

    // A run that goes over every item of its kind resolves the problems of
    // that kind it does not meet again; a run of another kind leaves them.
    void aCoveredRunResolvesWhatItNoLongerMeets()
    {
        const qint64 refused = product(QStringLiteral("Poziomica"), QStringLiteral("ART-0004"));
        runPrices(); // every linked product in step: the refusal below meets this one alone
        QCOMPARE(m_stage.shopSql(QStringLiteral("update st_product set price = 1 where id = %1;").arg(refused)), QString());
        m_stage.shop->failNext(QStringLiteral("UpdateProduct"), 1, shopsandbox::FaultKind::SoapFault, QStringLiteral("Odmowa."));
        runPrices();
        QVERIFY(openProblems().contains(QStringLiteral("product:%1:prices").arg(refused)));

        TSyncSwitches stock;
        stock.stock = true;
        dm()->RunBackgroundSync(stock, QStringLiteral("Stany"), QStringLiteral("Proces synchronizacji stanów wystartował."));
        QVERIFY(openProblems().contains(QStringLiteral("product:%1:prices").arg(refused)));

        runPrices(); // the shop takes it now (same second as the failure, often)
        QVERIFY(dm()->LastRunOk);
        QCOMPARE(openProblems().size(), 0);
        QCOMPARE(
            m_stage.shopValue(QStringLiteral("select resolved_how from ol_wfmag_run_problem where item_id = %1").arg(refused))
                .toString(),
            QStringLiteral("Udany przebieg"));
    }

    // Two programs report the same items at the same time: one row per item
    // and kind, every report counted as an attempt, each run with its counts.
    void twoWritersKeepOneJournal()
    {
        TestMariaDb::Server s;
        QVERIFY(TestMariaDb::server(&s));
        constexpr int kReports = 150, kItems = 40;
        const auto writer = [&](int n, int *problems) {
            const QString name = QStringLiteral("journal_writer_%1").arg(n);
            {
                QSqlDatabase shop = TestMariaDb::connection(name, m_stage.shopDb);
                TRunJournal j(shop);
                j.Program = QStringLiteral("writer-%1").arg(n);
                j.BeginRun(QStringLiteral("prices"));
                for (int i = 0; i < kReports; ++i)
                    j.ProductFailed(100000 + i % kItems, QStringLiteral("IDX-%1").arg(i % kItems),
                                    QStringLiteral("Błąd %1 programu %2").arg(i).arg(n));
                *problems = j.EndRun(TRunJournal::Outcome::Failed, 0, 0, QStringLiteral("Wystąpiły błędy"));
            }
            QSqlDatabase::removeDatabase(name);
        };
        int first = 0, second = 0;
        std::thread a(writer, 1, &first), b(writer, 2, &second);
        a.join();
        b.join();
        QCOMPARE(first, kReports);
        QCOMPARE(second, kReports);
        QCOMPARE(m_stage.shopValue(QStringLiteral("select count(*) from ol_wfmag_run_problem")).toInt(), kItems);
        QCOMPARE(m_stage.shopValue(QStringLiteral("select sum(attempts) from ol_wfmag_run_problem")).toInt(), 2 * kReports);
        QCOMPARE(m_stage
                     .shopValue(QStringLiteral("select count(*) from ol_wfmag_run where outcome = 'failed' and "
                                               "failed_count = %1 and finished_at is not null")
                                    .arg(kReports))
                     .toInt(),
                 2);
        QCOMPARE(
            m_stage.shopValue(QStringLiteral("select count(*) from ol_wfmag_run_problem where resolved_at is not null")).toInt(),
            0);
    }

    // Retention: runs started and problems resolved before the period go;
    // open problems stay however old; a run purges by itself.
    void retentionKeepsOpenProblems()
    {
        QCOMPARE(m_stage.shopSql(QStringLiteral(
                     "insert into ol_wfmag_run (kind, program, workstation, started_at, finished_at, outcome) values "
                     "('prices', 'p', 'w', now() - interval 40 day, now() - interval 40 day, 'ok'),"
                     "('stock', 'p', 'w', now() - interval 10 day, now() - interval 10 day, 'ok');\n"
                     "insert into ol_wfmag_run_problem (item_type, item_id, sync_kind, problem, reason, first_seen, "
                     "last_seen, resolved_at) values "
                     "('order', 1, 'orders', 'error', 'stary, rozwiązany', now() - interval 50 day, now() - interval 45 day, "
                     "now() - interval 45 day),"
                     "('order', 2, 'orders', 'error', 'stary, otwarty', now() - interval 90 day, now() - interval 60 day, null),"
                     "('order', 3, 'orders', 'error', 'nowy, rozwiązany', now() - interval 5 day, now() - interval 5 day, "
                     "now() - interval 2 day);")),
                 QString());
        TRunJournal fresh(dm()->myConn()); // a program that has not purged yet
        fresh.RetentionDays = 30;
        fresh.BeginRun(QStringLiteral("orders"));
        fresh.EndRun(TRunJournal::Outcome::Ok, 0, 0, QString());
        QCOMPARE(m_stage.shopValue(QStringLiteral("select group_concat(kind order by id) from ol_wfmag_run")).toString(),
                 QStringLiteral("stock,orders"));
        QCOMPARE(m_stage.shopValue(QStringLiteral("select group_concat(item_id order by item_id) from ol_wfmag_run_problem"))
                     .toString(),
                 QStringLiteral("2,3"));
        // A shorter period, purged directly.
        fresh.RetentionDays = 1;
        QVERIFY(fresh.Purge());
        QCOMPARE(m_stage.shopValue(QStringLiteral("select group_concat(item_id order by item_id) from ol_wfmag_run_problem"))
                     .toString(),
                 QStringLiteral("2"));
        QCOMPARE(m_stage.shopValue(QStringLiteral("select group_concat(kind order by id) from ol_wfmag_run")).toString(),
                 QStringLiteral("orders"));
    }

    // The journal's trouble never becomes the pass's: a missing table is
    // logged once and the pass succeeds; a journal connection the server
    // dropped is opened anew at its next use.
    void journalTroubleNeverFailsThePass()
    {
        product(QStringLiteral("Kątownik"), QStringLiteral("ART-0005"));
        QCOMPARE(m_stage.shopSql(QStringLiteral("rename table ol_wfmag_run to ol_wfmag_run_away;")), QString());
        runPrices();
        QCOMPARE(m_stage.shopSql(QStringLiteral("rename table ol_wfmag_run_away to ol_wfmag_run;")), QString());
        QVERIFY2(dm()->LastRunOk, qPrintable(dm()->LastRunText));
        QVERIFY2(logText().contains(QStringLiteral("[Historia synchronizacji] nie można zapisać początku przebiegu")),
                 qPrintable(logText().right(400)));

        QSqlQuery id(journal()->Connection());
        QVERIFY(id.exec(QStringLiteral("select connection_id()")) && id.next());
        const qint64 journalConnection = id.value(0).toLongLong();
        id = QSqlQuery();
        QCOMPARE(m_stage.shopSql(QStringLiteral("kill %1;").arg(journalConnection)), QString());
        runPrices();
        QVERIFY(dm()->LastRunOk);
        QCOMPARE(m_stage.shopValue(QStringLiteral("select count(*) from ol_wfmag_run where kind = 'prices' and outcome = 'ok'"))
                     .toInt(),
                 1);
    }
};

QTEST_GUILESS_MAIN(TestRunJournal)
#include "tst_runjournal.moc"
