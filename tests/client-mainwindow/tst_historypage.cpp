// The "Historia" page of the client's main window over a real run journal:
// the problems of real runs with their reasons, the filters, "Pokaż",
// "Ponów" and "Odrzuć", the status bar's count, the balloon that leads to
// the page, and balloons that no longer hide each other's results.

#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/THistoryModels.h"
#include "app/client/mainwindow/THistoryPage.h"
#include "app/client/mainwindow/TTrayIcon.h"
#include "core/engine/TRunJournal.h"
#include "tests/client-mainwindow/MainWindowStage.h"
#include "tests/engine/JournalFixture.h"
#include "tests/support/MessageBoxWatcher.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

// One stage and one journal fixture serve all slots, which run in order on the same databases.
// Rows one slot leaves behind are still there for the next, so later slots find their rows by item
// text rather than by a fixed row number.
class TestHistoryPage : public QObject
{
    Q_OBJECT

    MainWindowStage m_stage;
    // Declared after m_stage, so the engine it is bound to is already constructed; putting the two
    // members in the other order would hand the fixture an engine that does not exist yet.
    JournalFixture m_fix{m_stage.engine};

    // Reads the display text of every row of one column, top to bottom, so a whole column can be
    // compared in one QCOMPARE.
    static QStringList column(const QAbstractItemModel *model, int column)
    {
        QStringList values;
        for (int r = 0; r < model->rowCount(); ++r)
            values << model->index(r, column).data().toString();
        return values;
    }

    // Clears the grid's selection and then selects each listed model row whole; the page bases its
    // enabled actions and the targets of "Ponów" and "Odrzuć" on this selection.
    static void selectRows(THistoryPage *page, const QList<int> &rows)
    {
        QItemSelectionModel *selection = page->ProblemGrid()->selectionModel();
        selection->clearSelection();
        for (const int r : rows)
            selection->select(page->Problems()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    // Starts the stage with the empty seed and creates category 1, which the first test links a
    // product to; an empty string from shop() means the statement succeeded.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_stage.start(&error), qPrintable(error));
        m_fix.orderSettings();
        QCOMPARE(m_stage.shop(QStringLiteral("INSERT INTO st_category (id, parent_id, opt_name) VALUES (1, NULL, 'Narzędzia');")),
                 QString());
    }

    void problemsOfRealRunsAreListedAndPutRight()
    {
        const QString refusal = QStringLiteral("Produkt zablokowany do edycji przez sklep.");
        // The refusal text is the reason the shop gives for the price problem, which is checked
        // below in the reasons column.
        const JournalFixture::Made made = m_fix.twoProblems(QStringLiteral("SK/2026/77"), refusal);
        // Linking the refused product to category 1 lets "Pokaż" focus that category on the
        // products page, as checked further down.
        QCOMPARE(m_stage.shop(QStringLiteral("INSERT INTO st_product_has_category (product_id, category_id) VALUES (%1, 1);")
                                  .arg(made.refused)),
                 QString());

        TfAppMain w(m_stage.dm());
        w.show();
        THistoryPage *page = w.HistoryPage();
        // Both testers watch their models for the whole test and report any inconsistent signal or
        // index as a QtTest failure.
        QAbstractItemModelTester problemsTester(page->Problems(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester runsTester(page->Runs(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The count is already right before the page is shown, so it is read when the window is
        // built.
        QCOMPARE(page->ProblemCountLabel()->text(), QStringLiteral("Otwarte problemy: 2"));
        w.SetCurrentPage(TfAppMain::PageHistory);
        QCOMPARE(w.cxPgCntrlMain()->tabText(TfAppMain::PageHistory), QStringLiteral("Historia"));

        // Both problems with their reasons, the newest first; the runs newest first.
        QCOMPARE(page->Problems()->rowCount(), 2);
        // The price problem of the product comes first because it is the newest.
        QCOMPARE(column(page->Problems(), TProblemListModel::ColItem), (QStringList{"ART-0002", "SK/2026/77"}));
        QCOMPARE(column(page->Problems(), TProblemListModel::ColItemType), (QStringList{"Produkt", "Zamówienie"}));
        QCOMPARE(column(page->Problems(), TProblemListModel::ColKind), (QStringList{"Ceny", "Zamówienia"}));
        const QStringList reasons = column(page->Problems(), TProblemListModel::ColReason);
        QVERIFY2(reasons[0].contains(refusal), qPrintable(reasons[0]));
        QVERIFY2(reasons[1].contains(QStringLiteral("Piła ręczna")), qPrintable(reasons[1]));
        QCOMPARE(column(page->Runs(), TRunListModel::ColKind), (QStringList{"Ceny", "Zamówienia", "Ceny"}));
        // The first price run met the refusal and is listed as failed; the other two runs
        // succeeded.
        QCOMPARE(column(page->Runs(), TRunListModel::ColOutcome), (QStringList{"Błędy", "Pomyślnie", "Pomyślnie"}));

        // Filters: a kind; only the runs that met problems.
        page->KindFilter()->setCurrentIndex(page->KindFilter()->findData(QStringLiteral("orders")));
        QCOMPARE(column(page->Problems(), TProblemListModel::ColItem), QStringList{"SK/2026/77"});
        QCOMPARE(column(page->Runs(), TRunListModel::ColKind), QStringList{"Zamówienia"});
        page->KindFilter()->setCurrentIndex(0);
        page->OnlyProblems()->setChecked(true);
        QCOMPARE(column(page->Runs(), TRunListModel::ColKind), (QStringList{"Ceny", "Zamówienia"}));
        page->OnlyProblems()->setChecked(false);

        // "Pokaż": one problem at a time, on its own page.
        selectRows(page, {0, 1});
        // UpdateActions is called directly to recompute the states after a selection made in code:
        // two rows allow Retry and Dismiss but not Show, which needs exactly one.
        page->UpdateActions();
        QVERIFY(page->actRetry()->isEnabled() && page->actDismiss()->isEnabled() && !page->actShow()->isEnabled());
        selectRows(page, {1});
        // Row 1 is the order problem, so "Pokaż" switches to the orders page and focuses that
        // order.
        page->actShow()->trigger();
        QCOMPARE(w.CurrentPage(), TfAppMain::PageOrders);
        QCOMPARE(w.SelectedOrderId(), made.order);
        w.SetCurrentPage(TfAppMain::PageHistory);
        selectRows(page, {0});
        // Row 0 is the product problem: the products page opens with the category linked above
        // focused and the product selected.
        page->actShow()->trigger();
        QCOMPARE(w.CurrentPage(), TfAppMain::PageProducts);
        QCOMPARE(w.SelectedProductId(), made.refused);
        QCOMPARE(w.SelectedCategoryId(), qint64(1));

        // "Ponów" while the causes stand: both still there, one attempt more.
        w.SetCurrentPage(TfAppMain::PageHistory);
        selectRows(page, {0, 1});
        // The next price update is refused again and the order's cause is still in place, so both
        // retries fail.
        m_fix.refuseNextUpdate(refusal);
        {
            // The watcher records the caption and text of each message box shown while it lives;
            // the block ends it before the next step.
            MessageBoxWatcher ok;
            page->actRetry()->trigger();
            QCOMPARE(ok.captions, QStringList{"Ponowienie"});
            QVERIFY2(ok.texts.value(0).contains(QStringLiteral("Nadal z błędem: 2")), qPrintable(ok.texts.value(0)));
        }
        // Each failed retry adds one attempt, so both rows go from 1 to 2.
        QCOMPARE(column(page->Problems(), TProblemListModel::ColAttempts), (QStringList{"2", "2"}));

        // Causes removed: "Ponów" on both puts them right.
        m_fix.removeCauses(made);
        selectRows(page, {0, 1});
        {
            MessageBoxWatcher ok;
            page->actRetry()->trigger();
            QVERIFY2(ok.texts.value(0).contains(QStringLiteral("Rozwiązano: 2")), qPrintable(ok.texts.value(0)));
        }
        QCOMPARE(page->Problems()->rowCount(), 0);
        QCOMPARE(page->ProblemCountLabel()->text(), QStringLiteral("Otwarte problemy: 0"));
        // A resolved order problem must leave the order linked to a document id above zero in the
        // link table.
        QVERIFY(m_stage
                    .shopValue(
                        QStringLiteral("select wfmag_id_zamowienia from ol_wfmag_order_ext where order_id = %1").arg(made.order))
                    .toInt()
                > 0);
        // The retry itself is journaled as a run of its own and, being the newest, heads the list.
        QCOMPARE(column(page->Runs(), TRunListModel::ColKind).value(0), QStringLiteral("Ponowienie"));
    }

    // "Odrzuć" asks first, No being the default; only Yes resolves.
    void dismissAsksFirst()
    {
        TRunJournal *journal = m_stage.dm()->Journal();
        // Item id 424242 is used by no other row, so the dismissal can be checked by that id in
        // the shop table below.
        QVERIFY(journal->RecordProblem(QStringLiteral("product"), 424242, QStringLiteral("stock"), QStringLiteral("ART-9999"),
                                       QStringLiteral("error"), QStringLiteral("Brak artykułu."), 0));
        TfAppMain w(m_stage.dm());
        w.show();
        THistoryPage *page = w.HistoryPage();
        w.SetCurrentPage(TfAppMain::PageHistory);
        // Found by item text, because rows from the earlier test may still share the list.
        const int row = int(column(page->Problems(), TProblemListModel::ColItem).indexOf(QStringLiteral("ART-9999")));
        QVERIFY(row >= 0);
        selectRows(page, {row});
        {
            // The box is answered "No", the default, so the problem must stay open.
            MessageBoxWatcher no(QStringLiteral("No"));
            page->actDismiss()->trigger();
            QCOMPARE(no.captions, QStringList{"Uwaga"});
        }
        QVERIFY(column(page->Problems(), TProblemListModel::ColItem).contains(QStringLiteral("ART-9999")));
        // The row is looked up and selected again instead of relying on the earlier selection
        // surviving the first dialog.
        const int again = int(column(page->Problems(), TProblemListModel::ColItem).indexOf(QStringLiteral("ART-9999")));
        selectRows(page, {again});
        {
            MessageBoxWatcher yes(QStringLiteral("Yes"));
            page->actDismiss()->trigger();
        }
        QVERIFY(!column(page->Problems(), TProblemListModel::ColItem).contains(QStringLiteral("ART-9999")));
        QCOMPARE(
            m_stage.shopValue(QStringLiteral("select resolved_how from ol_wfmag_run_problem where item_id = 424242")).toString(),
            QStringLiteral("Odrzucony przez ADMIN"));
    }

    // A balloon clicked while problems are open opens the page; without open
    // problems it does not.
    void balloonLeadsToTheProblems()
    {
        TfAppMain w(m_stage.dm());
        w.show();
        // A new window always opens on the products page.
        QCOMPARE(w.CurrentPage(), TfAppMain::PageProducts);
        // Emitting the tray signal directly has the same effect as clicking the balloon.
        emit w.TrayIcon()->messageClicked();
        QCOMPARE(w.CurrentPage(), TfAppMain::PageProducts); // nothing open
        // The first click found no open problem, since the earlier ones are resolved or dismissed;
        // this one makes the second click lead to the page.
        QVERIFY(m_stage.dm()->Journal()->RecordProblem(QStringLiteral("order"), 515151, QStringLiteral("orders"),
                                                       QStringLiteral("SK/1"), QStringLiteral("error"), QStringLiteral("x"), 0));
        emit w.TrayIcon()->messageClicked();
        QCOMPARE(w.CurrentPage(), TfAppMain::PageHistory);
        QVERIFY(column(w.HistoryPage()->Problems(), TProblemListModel::ColItem).contains(QStringLiteral("SK/1")));
        QCOMPARE(w.HistoryPage()->ProblemCountLabel()->text(), QStringLiteral("Otwarte problemy: 1"));
    }

    // Balloons that come together: each result stays on screen for its
    // time; announcements of starts give way to what comes after them.
    void balloonsDoNotHideResults()
    {
        // A tray object without a window; each balloon is held for at least 150 ms before the next
        // one may replace it.
        TTrayIcon tray;
        tray.MinimumShowMs = 150;
        tray.CanShow = [] { return false; };
        const auto info = ITrayNotifier::Information;
        // Four balloons arrive together: a start announcement, its result, a second start
        // announcement and its result.
        tray.ShowBalloon(QStringLiteral("Synchronizacja w tle"), QStringLiteral("Proces synchronizacji cen wystartował."), info,
                         60000);
        tray.ShowBalloon(QStringLiteral("Synchronizacja w tle [Ceny]"), QStringLiteral("Zmodyfikowano produktów: 3"), info,
                         60000);
        tray.ShowBalloon(QStringLiteral("Synchronizacja w tle"), QStringLiteral("Wystartowano pobieranie zamówień."), info,
                         60000);
        tray.ShowBalloon(QStringLiteral("Synchronizacja w tle [Zamówienia]"), QStringLiteral("Przepisano zamówień: 5"),
                         ITrayNotifier::Error, 60000);
        QCOMPARE(tray.LastText, QStringLiteral("Przepisano zamówień: 5")); // the status bar sees each at once
        // Only the first balloon is shown at once; the others wait in a queue.
        QCOMPARE(tray.Shown.size(), 1);
        // Three are shown in the end: the second start announcement gives way to the result that
        // followed it, while both results are kept.
        QTRY_COMPARE_WITH_TIMEOUT(tray.Shown.size(), 3, 5000);
        QCOMPARE(tray.Shown[1].second, QStringLiteral("Zmodyfikowano produktów: 3"));
        QCOMPARE(tray.Shown[2].second, QStringLiteral("Przepisano zamówień: 5"));
        // 400 ms is more than twice the minimum show time, enough to prove that nothing else
        // appears and the queue is empty.
        QTest::qWait(400);
        QCOMPARE(tray.Shown.size(), 3);
        QCOMPARE(tray.Waiting(), 0);
    }
};

QTEST_MAIN(TestHistoryPage)
#include "tst_historypage.moc"
