// The product and category dialogs over the WF-MAG sandbox's demo data.
#include "core/erp/ArticleSearch.h"
#include "tests/engine/EngineStage.h"
#include "tests/support/MessageBoxWatcher.h"
#include "ui/common/TBoundcxLabel.h"
#include "ui/common/TLblTextEdit.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/FormPlacement.h"
#include "ui/dialogs/TfCategoryAddOrEdit.h"
#include "ui/dialogs/TfDlgDeleteArtInventDev.h"
#include "ui/dialogs/TfExportWFMagToSoteParams.h"
#include "ui/dialogs/TfGetInvent.h"
#include "ui/dialogs/TQueryRowsModel.h"
#include "ui/dialogs/TWFMagCategoryTreeModel.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace {

// Runs fn on the modal dialog once it is up; fn must end the dialog (checks
// go after exec, so that a failed one never leaves a dialog open).
template <typename Fn>
void whenShown(Fn fn)
{
    // Polls every 10 ms for an active modal widget, so whenShown must be called before exec and
    // the lambda then fires from inside the modal event loop. The timer has no parent and deletes
    // itself after its one hit; if no modal widget ever appears, it keeps polling.
    auto *poll = new QTimer;
    // fn is captured by value, so it must be copyable, and anything it captures by reference must
    // outlive the exec call that runs it.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, fn] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            // The timer is stopped and scheduled for deletion before fn runs, so fn is called at
            // most once even if it spins the event loop while ending the dialog.
            poll->stop();
            poll->deleteLater();
            fn(w);
        }
    });
    poll->start(10);
}

// A double click as the window system delivers it: press, release, then the
// double-click event and its release.
void doubleClick(QWidget *w, const QPoint &at)
{
    // The order is press, release, double-click event, release. QAbstractItemView emits
    // doubleClicked from the double-click event, and views first see the normal click, which moves
    // their current index.
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    // The double-click event needs a global position as well as the local one; it is derived from
    // the widget's own mapping.
    const QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

// A click on a check box's own caption (its widget may be wider than that).
void clickBox(QCheckBox *box)
{
    // QCheckBox only reacts to clicks on its indicator and caption. A point 6 px from the left
    // edge, halfway down, hits the indicator whatever the widget's width.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Character i of bits sets field i, in the fixed order of the array. Any character other than '1'
// gives false, and bits must have at least eight characters. For example, "00110010" sets
// setAvailability, productData and description.
TSyncSwitches switchesOf(const QString &bits)
{
    TSyncSwitches s;
    bool *fields[] = {&s.prices, &s.stock, &s.setAvailability, &s.productData, &s.name, &s.code, &s.description, &s.producer};
    for (int i = 0; i < 8; ++i)
        *fields[i] = bits.at(i) == QLatin1Char('1');
    return s;
}

// Uses the same field order as switchesOf, so bitsOf(switchesOf(x)) returns x for any
// eight-character string of 0s and 1s.
QString bitsOf(const TSyncSwitches &s)
{
    QString bits;
    for (bool b : {s.prices, s.stock, s.setAvailability, s.productData, s.name, s.code, s.description, s.producer})
        bits += b ? QLatin1Char('1') : QLatin1Char('0');
    return bits;
}

} // namespace

// The class drives the dialogs directly against the sandbox database started in initTestCase.
// Tests that insert or move articles leave those changes for the tests after them: the search
// fixture, the article moved to "Transport i opłaty". The CAP- rows are the exception and are
// deleted again.
class TestProductDialogs : public QObject
{
    Q_OBJECT

    EngineStage stage;
    // Created only after the sandbox has started. Its settings file is the one that
    // deleteQuestionRemembersTheChoice removes to reach a state with no stored key.
    std::unique_ptr<TUI> ui;
    std::unique_ptr<MessageBoxWatcher> boxes; // no dialog here may report an error

    // The WF-MAG category-tree id of a node, by the node's name.
    int categoryTreeId(const QString &name)
    {
        // The lookup covers warehouse 1 only and returns -1 when the query fails or no node has
        // that name. If several nodes share the name, whichever row comes first is used. The error
        // text is not reported.
        QSqlQuery q(stage.dm->MSConn());
        QString error;
        if (!SqlRun::Open(
                q,
                QStringLiteral("select ID_KATEGORII_TREE from dbo.KATEGORIA_ARTYKULU_TREE where ID_MAGAZYNU = 1 and NAZWA = :n"),
                {{QStringLiteral(":n"), name}}, &error)
            || !q.next())
            return -1;
        return q.value(0).toInt();
    }
    // Counts the articles linked directly to the category, with no warehouse filter. extra is
    // appended verbatim after a space and can refer to the alias a, e.g. "and a.rodzaj='Usługa'".
    // A failed query gives -1, which makes any comparison with a real row count fail.
    int articleCount(int categoryId, const QString &extra = QString())
    {
        QSqlQuery q(stage.dm->MSConn());
        if (!SqlRun::Open(q, QStringLiteral("select count(*) from dbo.ARTYKUL a where a.ID_KATEGORII_TREE = :c ") + extra,
                          {{QStringLiteral(":c"), categoryId}}, nullptr)
            || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // Articles only the search finds (none of them in a tree node), one of
    // them in another warehouse, texts with the pattern characters of LIKE.
    void addSearchFixture()
    {
        // Several test functions and every data row call this, so the rows are inserted only once
        // per run; their presence is detected through SZK-ZZ-01. A failed query also returns a
        // non-empty list, so the insert is skipped then too.
        if (!expectedFinds(QStringLiteral("SZK-ZZ-01")).isEmpty())
            return;
        // wfmagSql's result must be empty for the check to pass. QVERIFY in this helper only
        // returns from the helper, so a failed insert is recorded but the calling test goes on
        // with whatever rows exist.
        QVERIFY(stage
                    .wfmagSql(QStringLiteral(
                        "insert into dbo.ARTYKUL (ID_MAGAZYNU, ID_KATEGORII_TREE, INDEKS_KATALOGOWY, INDEKS_HANDLOWY, NAZWA, "
                        "KOD_KRESKOWY, RODZAJ, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU) values "
                        "(1, null, 'SZK-ZZ-01', 'HND-771', 'Wąż ogrodowy 1/2\" 20 m', '5901234123457', 'Towar', 1, '23', '23'), "
                        "(1, null, 'SZK-ZZ-02', null, 'WĄŻ SPIRALNY ŻÓŁTY', null, 'Towar', 1, '23', '23'), "
                        "(1, null, 'SZK-ZZ-03', null, 'Zraszacz 50%_rabat', null, 'Towar', 1, '23', '23'), "
                        "(2, null, 'SZK-ZZ-04', null, 'Wąż ogrodowy (magazyn 2)', null, 'Towar', 1, '23', '23'), "
                        "(1, null, 'SZK[X]05', null, 'Klucz [M8] ąę!', null, 'Usługa', 1, '23', '23')"))
                    .isEmpty());
    }

    // What the search must find, worked out here from every article of the
    // warehouse: the typed text anywhere in the index, trade index, name or
    // bar code, case ignored.
    QStringList expectedFinds(const QString &typed, const QString &kind = QString())
    {
        // The expected finds are computed in C++ rather than SQL, so LIKE's %, _ and [ ] have no
        // special meaning here. Qt::CaseInsensitive also folds Polish letters, so "wąż" matches
        // "WĄŻ". Columns 0–3 are the searched texts and column 4 is the kind. NULLs become empty
        // strings, which only an empty typed text matches.
        QSqlQuery q(stage.dm->MSConn());
        QStringList found;
        if (!SqlRun::Open(q,
                          QStringLiteral("select INDEKS_KATALOGOWY, INDEKS_HANDLOWY, NAZWA, KOD_KRESKOWY, RODZAJ "
                                         "from dbo.ARTYKUL where ID_MAGAZYNU = 1"),
                          {}, nullptr))
            return {QStringLiteral("<query failed>")};
        while (q.next()) {
            bool hit = false;
            for (int c = 0; c < 4; ++c)
                hit = hit || q.value(c).toString().contains(typed, Qt::CaseInsensitive);
            // An empty kind accepts every kind; otherwise RODZAJ must equal it exactly, mirroring
            // a fixed "and a.rodzaj=..." condition of the dialog.
            if (hit && (kind.isEmpty() || q.value(4).toString() == kind))
                found << q.value(0).toString().trimmed();
        }
        // Both lists are sorted, so the comparison ignores the order in which the dialog shows its
        // rows.
        found.sort();
        return found;
    }

    // Reads the dialog's model rather than the view, so hidden columns and scrolling do not
    // matter; the result is sorted like expectedFinds.
    static QStringList shownIndexes(TfGetInvent &dlg)
    {
        QStringList shown;
        for (int r = 0; r < dlg.ArticleModel()->rowCount(); ++r)
            shown << dlg.ArticleModel()->Value(r, QStringLiteral("INDEKS_KATALOGOWY")).toString().trimmed();
        shown.sort();
        return shown;
    }

private slots:
    // Runs once before all tests. The sandbox must be up before the TUI and the message-box
    // watcher are created. A failed start shows the sandbox's error text in the failure message.
    void initTestCase()
    {
        QString error;
        QVERIFY2(stage.start(shopsandbox::SandboxConfig::Seed::Empty, &error), qPrintable(error));
        ui = std::make_unique<TUI>();
        boxes = std::make_unique<MessageBoxWatcher>();
    }
    // Runs after every test function and every data row: any message box shown meanwhile fails
    // that test with its texts joined by "|". Clearing afterwards keeps one failure from being
    // reported again in the next test.
    void cleanup()
    {
        QCOMPARE(boxes->texts.join(QLatin1Char('|')), QString());
        boxes->texts.clear();
    }
    void cleanupTestCase()
    {
        // The watcher is released before the TUI, the reverse of their creation order.
        boxes.reset();
        ui.reset();
    }

    // ------------------------------------------------ update parameters

    // Eight switches in their fixed order (prices, stock, availability, data,
    // name, code, description, producer) -> availability box, the four data
    // boxes, "Start".
    void exportParamsRules_data()
    {
        // The table encodes these rules. The availability box is enabled only while stock is on,
        // and the four data boxes only while data is on. Start needs prices, stock, or data with
        // at least one of its four boxes.
        QTest::addColumn<QString>("switches");
        QTest::addColumn<bool>("availabilityBox");
        QTest::addColumn<bool>("dataBoxes");
        QTest::addColumn<bool>("start");
        // With every switch off, none of the three rules is met, so all three controls stay
        // disabled.
        QTest::newRow("nothing") << "00000000" << false << false << false;
        QTest::newRow("prices only") << "10000000" << false << false << true;
        QTest::newRow("stock only") << "01000000" << true << false << true;
        // Availability set with stock off counts for nothing, so Start stays off.
        QTest::newRow("availability kept while stock is off") << "00100000" << false << false << false;
        QTest::newRow("data without its boxes") << "00010000" << false << true << false;
        QTest::newRow("data with name") << "00011000" << false << true << true;
        QTest::newRow("data with producer") << "00010001" << false << true << true;
        // The four boxes are checked but data is off, so they are disabled and do not enable
        // Start.
        QTest::newRow("boxes checked, data off") << "00001111" << false << false << false;
        QTest::newRow("everything") << "11111111" << true << true << true;
    }
    void exportParamsRules()
    {
        QFETCH(QString, switches);
        QFETCH(bool, availabilityBox);
        QFETCH(bool, dataBoxes);
        QFETCH(bool, start);
        // The dialog is never shown; isEnabled does not depend on visibility, so the rules can be
        // checked on the bare dialog.
        TfExportWFMagToSoteParams dlg(nullptr);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Ustaw parametry uaktualnienia"));
        dlg.SetSwitches(switchesOf(switches));
        QCOMPARE(dlg.cxChkBoxProcessStockSetAvailability->isEnabled(), availabilityBox);
        for (QCheckBox *b : {dlg.cxChkBoxProcessInventDataSetName, dlg.cxChkBoxProcessInventDataSetCode,
                             dlg.cxChkBoxProcessInventDataSetDescr, dlg.cxChkBoxProcessInventDataSetProducer})
            QCOMPARE(b->isEnabled(), dataBoxes);
        QCOMPARE(dlg.cxBtnStart->isEnabled(), start);
        // Disabled boxes keep their marks: the states come back as they were set.
        QCOMPARE(bitsOf(dlg.Switches()), switches);
    }

    // Here the state changes come from real mouse clicks on the check boxes instead of
    // SetSwitches.
    void exportParamsFollowClicks()
    {
        TfExportWFMagToSoteParams dlg(nullptr);
        // Shown so the check boxes have their laid-out size, which clickBox uses for its click
        // point.
        dlg.show();
        QVERIFY(!dlg.cxBtnStart->isEnabled());
        QVERIFY(!dlg.cxChkBoxProcessStockSetAvailability->isEnabled());

        clickBox(dlg.cxChkBoxProcessStock);
        QVERIFY(dlg.cxBtnStart->isEnabled());
        QVERIFY(dlg.cxChkBoxProcessStockSetAvailability->isEnabled());
        clickBox(dlg.cxChkBoxProcessStockSetAvailability);
        clickBox(dlg.cxChkBoxProcessStock);
        // Stock off: the availability box is greyed but keeps its mark, "Start" goes off.
        QVERIFY(!dlg.cxChkBoxProcessStockSetAvailability->isEnabled());
        QVERIFY(dlg.cxChkBoxProcessStockSetAvailability->isChecked());
        QVERIFY(!dlg.cxBtnStart->isEnabled());

        clickBox(dlg.cxChkBoxProcessInventData);
        QVERIFY(!dlg.cxBtnStart->isEnabled());
        clickBox(dlg.cxChkBoxProcessInventDataSetDescr);
        QVERIFY(dlg.cxBtnStart->isEnabled());
        // Traced through the clicks: stock went on and off again, availability stayed checked, and
        // data and description are on. That gives 0,0,1,1,0,0,1,0, and Start is enabled by data
        // with description.
        QCOMPARE(bitsOf(dlg.Switches()), QStringLiteral("00110010"));

        // "Tylko zaznaczone produkty" counts only while it is offered.
        dlg.cxChkBoxTylkoZaznaczone->setChecked(true);
        // OnlySelected follows the box only while the box is enabled.
        QVERIFY(dlg.OnlySelected());
        dlg.SetOnlySelectedEnabled(false);
        QVERIFY(!dlg.OnlySelected());

        QTest::mouseClick(dlg.cxBtnStart, Qt::LeftButton);
        // result() can be read without exec: clicking Start must have accepted the dialog.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void exportParamsKeepTheirPlace()
    {
        {
            // The first dialog is moved and resized, then destroyed at the end of the block. The
            // second must come up at the same size, so the geometry is stored by the time of
            // destruction and read back on construction.
            TfExportWFMagToSoteParams dlg(nullptr);
            dlg.show();
            dlg.setGeometry(120, 130, 410, 330);
            // Lets the resize events be processed before the dialog is destroyed. Only the size is
            // compared afterwards, not the position.
            QTest::qWait(20);
        }
        TfExportWFMagToSoteParams again(nullptr);
        QCOMPARE(again.size(), QSize(410, 330));
    }

    // ------------------------------------------------ delete question

    void deleteQuestionRemembersTheChoice_data()
    {
        QTest::addColumn<QString>("stored"); // "" = no key yet
        QTest::addColumn<bool>("startsChecked");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result");
        // With no stored key the box starts checked; after the operator's toggle the stored value
        // must become false. Yes must give 6, while No and Escape both give 7.
        QTest::newRow("first time: checked, Yes") << "" << true << "Yes" << 6;
        QTest::newRow("stored off, No") << "0" << false << "No" << 7;
        QTest::newRow("stored on, Escape") << "1" << true << "Escape" << 7;
    }
    void deleteQuestionRemembersTheChoice()
    {
        QFETCH(QString, stored);
        QFETCH(bool, startsChecked);
        QFETCH(QString, answer);
        QFETCH(int, result);
        const QString section = QLatin1String(TfDlgDeleteArtInventDev::kFormName);
        const QString key = QLatin1String(TfDlgDeleteArtInventDev::kOnlyCategoryLinkKey);
        // Removing the settings file makes the first row start with no key at all; the other rows
        // write their key just after.
        QFile::remove(ui->UISettingsFileName());
        if (!stored.isEmpty())
            FormPlacement::Write(section, key, TOBJIni::vtBoolean, stored == QLatin1String("1"));

        // Constructed after the key is written, because the box's starting state is read from it
        // here.
        TfDlgDeleteArtInventDev dlg(nullptr);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Usuń"));
        QCOMPARE(dlg.OnlyCategoryLink(), startsChecked);
        QCOMPARE(dlg.cxBtnYes->text(), QStringLiteral("&Tak"));
        QCOMPARE(dlg.cxBtnNo->text(), QStringLiteral("&Nie"));
        dlg.ClearText();
        dlg.AddLine(QStringLiteral("Usunąć wymienione poniżej artykuły?"));
        dlg.AddLine(QStringLiteral("Wiertarka"));
        // ClearText and AddLine must produce lines joined by a single "\n", with no trailing
        // newline.
        QCOMPARE(dlg.Text(), QStringLiteral("Usunąć wymienione poniżej artykuły?\nWiertarka"));
        QVERIFY(dlg.Memo()->isReadOnly());

        // Set from inside the modal loop, capturing by reference; focused outlives exec because it
        // stays on this stack frame.
        QWidget *focused = nullptr;
        whenShown([answer, &focused](QWidget *w) {
            auto *d = static_cast<TfDlgDeleteArtInventDev *>(w);
            focused = d->focusWidget();
            // The box is toggled before answering, so the stored value after exec must be the
            // opposite of the starting one.
            d->cxChkBoxOnlyCategoryLink->toggle(); // the operator changes the box
            // Escape goes through QDialog's key handling; Yes and No are found by object name,
            // which equals the answer text.
            if (answer == QLatin1String("Escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->findChild<QPushButton *>(answer)->click();
        });
        dlg.exec();
        // On show, focus and the default role must both be on No, so a plain Enter answers No.
        QCOMPARE(focused, dlg.cxBtnNo);
        QVERIFY(dlg.cxBtnNo->isDefault());
        QCOMPARE(dlg.ModalResult(), result);
        // The box is remembered with whatever answer.
        QCOMPARE(FormPlacement::Read(section, key, TOBJIni::vtBoolean, QVariant()).toBool(), !startsChecked);
    }

    void deleteQuestionWithoutTheBoxStoresNothing()
    {
        const QString section = QLatin1String(TfDlgDeleteArtInventDev::kFormName);
        const QString key = QLatin1String(TfDlgDeleteArtInventDev::kOnlyCategoryLinkKey);
        // The stored value is false beforehand, and the box is checked later while hidden. Yes
        // must still leave false stored: a hidden box stores nothing.
        FormPlacement::Write(section, key, TOBJIni::vtBoolean, false);
        TfDlgDeleteArtInventDev dlg(nullptr);
        dlg.SetCheckBoxVisible(false);
        dlg.setWindowTitle(QStringLiteral("Przenieś do kategorii"));
        dlg.cxChkBoxOnlyCategoryLink->setChecked(true);
        whenShown([](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("Yes"))->click(); });
        dlg.exec();
        QCOMPARE(dlg.ModalResult(), 6);
        QCOMPARE(FormPlacement::Read(section, key, TOBJIni::vtBoolean, QVariant()).toBool(), false);
    }

    // ------------------------------------------------ category dialog

    void categoryDialogTree()
    {
        TfCategoryAddOrEdit dlg(nullptr, stage.dm.get());
        // The tester checks the tree model's consistency for as long as it lives, i.e. through
        // every step of this test.
        QAbstractItemModelTester tester(dlg.TreeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Nowa kategoria"));
        QCOMPARE(dlg.cxTxtEdtName->EditLabel()->text(), QStringLiteral("&Nazwa kategorii:"));
        // "<brak połączenia>" is focused and stands for no link.
        QCOMPARE(dlg.FocusedKey(), QStringLiteral("<none>"));
        QCOMPARE(dlg.cxDBTreeLstWFMag->currentIndex().data().toString(), QStringLiteral("<brak połączenia>"));
        // The "<brak połączenia>" node has no category-tree id and reports 0.
        QCOMPARE(dlg.FocusedCategoryTreeId(), 0);

        // A third-level node sits under its second- and first-level parents.
        const int leaf = categoryTreeId(QStringLiteral("Wkrętarki akumulatorowe"));
        QVERIFY(leaf > 0);
        QVERIFY(dlg.FocusNodeByKey(QStringLiteral("KAT%1").arg(leaf)));
        QCOMPARE(dlg.FocusedCategoryTreeId(), leaf);
        const QModelIndex node = dlg.cxDBTreeLstWFMag->currentIndex();
        QCOMPARE(node.parent().data().toString(), QStringLiteral("Wiertarki i wkrętarki"));
        QCOMPARE(node.parent().parent().data().toString(), QStringLiteral("Elektronarzędzia"));
        // The third level is reached through two parents; the first-level node's parent is the
        // invalid root index.
        QVERIFY(!node.parent().parent().parent().isValid());

        // An unlinked category looks for KAT0: nothing found, the focus stays.
        QVERIFY(!dlg.FocusNodeByKey(QStringLiteral("KAT0")));
        QCOMPARE(dlg.FocusedCategoryTreeId(), leaf);
    }

    void categoryDialogNameFromADoubleClick_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("onNoLink");
        QTest::addColumn<QString>("name");
        // An empty name takes the double-clicked node's name, a typed name is kept, and the
        // no-link node never supplies a name.
        QTest::newRow("empty name takes the node's") << "" << false << "Wkrętarki akumulatorowe";
        QTest::newRow("a typed name stays") << "Wkrętarki" << false << "Wkrętarki";
        QTest::newRow("no name from <brak połączenia>") << "" << true << "";
    }
    void categoryDialogNameFromADoubleClick()
    {
        QFETCH(QString, typed);
        QFETCH(bool, onNoLink);
        QFETCH(QString, name);
        TfCategoryAddOrEdit dlg(nullptr, stage.dm.get());
        dlg.show();
        // The name is set before the double-click, because the rule depends on whether a name was
        // already typed.
        dlg.SetName(typed);
        // With onNoLink the initially focused "<brak połączenia>" node stays current.
        if (!onNoLink)
            QVERIFY(dlg.FocusNodeByKey(QStringLiteral("KAT%1").arg(categoryTreeId(QStringLiteral("Wkrętarki akumulatorowe")))));
        QTreeView *tree = dlg.cxDBTreeLstWFMag;
        // Scrolled first so the node's visual rect lies inside the viewport; item views take their
        // mouse events on the viewport, not on the view itself.
        tree->scrollTo(tree->currentIndex());
        const QPoint at = tree->visualRect(tree->currentIndex()).center();
        doubleClick(tree->viewport(), at);
        QCOMPARE(dlg.Name(), name);
    }

    void categoryDialogNeedsAName()
    {
        TfCategoryAddOrEdit dlg(nullptr, stage.dm.get());
        dlg.setWindowTitle(QStringLiteral("Dodaj kategorię"));
        dlg.SetName(QStringLiteral("Nowa kategoria"));
        dlg.show();
        // A name of spaces only must count as empty: Save leaves the dialog open, its result
        // unchanged, and focus in the name field.
        dlg.cxTxtEdtName->setText(QStringLiteral("   "));
        QTest::mouseClick(dlg.cxBtnSave, Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(dlg.focusWidget(), dlg.cxTxtEdtName);

        dlg.cxTxtEdtName->setText(QStringLiteral(" Szlifierki "));
        // Return in the field triggers the dialog's default button. The name must come back
        // trimmed.
        QTest::keyClick(dlg.cxTxtEdtName, Qt::Key_Return); // "Zapisz" is the default button
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.Name(), QStringLiteral("Szlifierki"));
    }

    // ------------------------------------------------ article picker

    void articlePickerListsTheFocusedCategory()
    {
        TfGetInvent dlg(nullptr, stage.dm.get());
        // Separate testers watch the tree model and the article model for the whole test.
        QAbstractItemModelTester treeTester(dlg.TreeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester gridTester(dlg.ArticleModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Wybierz artykuł(y)"));
        // The first node is focused; a top-level node holds no articles itself.
        QCOMPARE(dlg.cxDBTreeLstCategory->currentIndex(), dlg.TreeModel()->index(0, 0));
        // The grid shows only articles linked directly to the focused node, not to its
        // descendants, so its count must equal articleCount of that node's id.
        QCOMPARE(dlg.ArticleModel()->rowCount(), articleCount(dlg.TreeModel()->CategoryTreeId(dlg.TreeModel()->index(0, 0))));

        const int leaf = categoryTreeId(QStringLiteral("Wiertarki udarowe"));
        QVERIFY(dlg.LocateCategoryTreeId(leaf));
        // The node holds 12 articles in the demo data. An unknown id returns false and leaves the
        // grid as it was.
        QCOMPARE(dlg.ArticleModel()->rowCount(), 12);
        QCOMPARE(dlg.ArticleModel()->rowCount(), articleCount(leaf));
        QVERIFY(!dlg.LocateCategoryTreeId(999999));
        QCOMPARE(dlg.ArticleModel()->rowCount(), 12);

        // Columns shown in order with their captions; the key and the mark hidden.
        QTableView *grid = dlg.cxGrdArtsDBTV;
        QStringList shown;
        // Walks the columns in on-screen order via logicalIndex and collects only the visible
        // captions, so the expected list checks both order and hiding.
        for (int visual = 0; visual < grid->model()->columnCount(); ++visual) {
            const int logical = grid->horizontalHeader()->logicalIndex(visual);
            if (!grid->isColumnHidden(logical))
                shown << grid->model()->headerData(logical, Qt::Horizontal).toString();
        }
        QCOMPARE(shown, (QStringList{"Nazwa", "Nazwa org.", "Opis", "Uwagi", "Indeks katalogowy"}));
        QVERIFY(grid->isColumnHidden(dlg.ArticleModel()->FieldIndex(QStringLiteral("ID_ARTYKULU"))));
        QVERIFY(grid->isColumnHidden(dlg.ArticleModel()->FieldIndex(QStringLiteral("linked"))));

        // The first article is focused (single selection by default).
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(dlg.SelectedCount(), 1);
        // Catalogue indexes of the demo articles start with "ART-".
        QVERIFY(dlg.FocusedIndeksKatalogowy().startsWith(QLatin1String("ART-")));
        QVERIFY(!dlg.FocusedNazwa().isEmpty());
    }

    void articlePickerChoosesSeveral()
    {
        TfGetInvent dlg(nullptr, stage.dm.get());
        dlg.setWindowTitle(QStringLiteral("Wybierz artykuł(y) do dodania"));
        // Multi-selection must be switched on before the clicks; the default allows one row.
        dlg.SetMultiSelect(true);
        QVERIFY(dlg.LocateCategoryTreeId(categoryTreeId(QStringLiteral("Wkrętarki akumulatorowe"))));
        dlg.show();
        QTableView *grid = dlg.cxGrdArtsDBTV;
        const QModelIndex third = grid->model()->index(2, dlg.ArticleModel()->FieldIndex(QStringLiteral("NAZWA")));
        const QModelIndex first = grid->model()->index(0, third.column());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
        // The third row is clicked first and the first row added with Ctrl. SelectedArticleIds
        // must still return the ids in row order, 0 then 2, not in click order.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, grid->visualRect(first).center());
        QCOMPARE(dlg.SelectedCount(), 2);
        const QVariantList ids = dlg.SelectedArticleIds();
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids.at(0), dlg.ArticleModel()->Value(0, QStringLiteral("ID_ARTYKULU")));
        QCOMPARE(ids.at(1), dlg.ArticleModel()->Value(2, QStringLiteral("ID_ARTYKULU")));

        // Nothing selected: "Wybierz" does nothing.
        grid->clearSelection();
        // With nothing selected, "Wybierz" must leave the dialog open; one selected row is enough
        // to accept.
        QTest::mouseClick(dlg.cxBtnSelect, Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        grid->selectRow(1);
        QTest::mouseClick(dlg.cxBtnSelect, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void articlePickerWithAFixedCondition()
    {
        const int transport = categoryTreeId(QStringLiteral("Transport i opłaty"));
        QVERIFY(transport > 0);
        // Moves ART-0001 into "Transport i opłaty" for good. The final comparison expects the
        // service-only dialog to show exactly one row fewer, i.e. ART-0001 must be the category's
        // only article that is not a service.
        QVERIFY(
            stage
                .wfmagSql(
                    QStringLiteral(
                        "update dbo.ARTYKUL set ID_KATEGORII_TREE = %1 where INDEKS_KATALOGOWY = 'ART-0001' and ID_MAGAZYNU = 1")
                        .arg(transport))
                .isEmpty());
        TfGetInvent all(nullptr, stage.dm.get());
        QVERIFY(all.LocateCategoryTreeId(transport));
        // The third argument is appended to the article query after a CRLF. It uses the alias a,
        // like articleCount's extra.
        TfGetInvent services(nullptr, stage.dm.get(), "and a.rodzaj='Usługa'");
        QVERIFY(services.ArticleSql().endsWith(QStringLiteral("\r\nand a.rodzaj='Usługa'")));
        QVERIFY(services.LocateCategoryTreeId(transport));
        QCOMPARE(all.ArticleModel()->rowCount(), articleCount(transport));
        QCOMPARE(services.ArticleModel()->rowCount(), articleCount(transport, QStringLiteral("and a.rodzaj='Usługa'")));
        QCOMPARE(services.ArticleModel()->rowCount() + 1, all.ArticleModel()->rowCount());
    }

    void articlePickerKeepsItsLayout()
    {
        {
            TfGetInvent dlg(nullptr, stage.dm.get());
            dlg.show();
            // The first dialog sets the tree pane to 310 px; the second must restore it.
            dlg.cxSplitter->setSizes({310, 500});
            // Lets the splitter settle so the sizes are in place when the dialog is destroyed.
            QTest::qWait(20);
        }
        {
            TfGetInvent dlg(nullptr, stage.dm.get());
            dlg.show();
            QCOMPARE(dlg.cxSplitter->sizes().first(), 310);
            // Collapsing the tree to 0 must be stored as a closed state, while keeping 310 as the
            // width for reopening.
            dlg.cxSplitter->setSizes({0, 800}); // the tree closed
        }
        TfGetInvent dlg(nullptr, stage.dm.get());
        dlg.show();
        QCOMPARE(dlg.cxSplitter->sizes().first(), 0);
        const QString section = QLatin1String(TfGetInvent::kFormName);
        // The defaults passed to Read (0 and true) differ from the expected values, so a missing
        // key fails the check.
        QCOMPARE(FormPlacement::Read(section, QStringLiteral("SpltPosAfterOpen"), TOBJIni::vtInteger, 0).toInt(), 310);
        QCOMPARE(FormPlacement::Read(section, QStringLiteral("SpltState"), TOBJIni::vtBoolean, true).toBool(), false);
    }

    // ------------------------------------------------ article search

    void articleSearchFindsInTheWholeWarehouse_data()
    {
        QTest::addColumn<QString>("typed");
        // mustFind holds only fixture rows. The full find list is compared separately with
        // expectedFinds, which also covers demo articles.
        QTest::addColumn<QStringList>("mustFind"); // fixture rows among the finds
        QTest::newRow("catalogue index, lower case") << "szk-zz" << QStringList{"SZK-ZZ-01", "SZK-ZZ-02", "SZK-ZZ-03"};
        QTest::newRow("part of a name") << "ogrodowy 1/2" << QStringList{"SZK-ZZ-01"};
        QTest::newRow("Polish letters, other case") << "wąż" << QStringList{"SZK-ZZ-01", "SZK-ZZ-02"};
        QTest::newRow("Polish capitals typed small") << "żółty" << QStringList{"SZK-ZZ-02"};
        QTest::newRow("trade index") << "hnd-77" << QStringList{"SZK-ZZ-01"};
        QTest::newRow("bar code") << "5901234123457" << QStringList{"SZK-ZZ-01"};
        // The %, _, [ ] and ! rows need the dialog to match these characters literally. A plain
        // LIKE would treat % and _ as wildcards and [ ] as a set.
        QTest::newRow("percent sign taken literally") << "%" << QStringList{"SZK-ZZ-03"};
        QTest::newRow("underscore taken literally") << "50%_r" << QStringList{"SZK-ZZ-03"};
        QTest::newRow("bracket taken literally") << "[m8]" << QStringList{"SZK[X]05"};
        QTest::newRow("escape character itself") << "ąę!" << QStringList{"SZK[X]05"};
        // The test trims the text before computing the expected finds, so the dialog must ignore
        // the surrounding spaces too.
        QTest::newRow("spaces around") << "  SZK[X]  " << QStringList{"SZK[X]05"};
        QTest::newRow("nothing") << "brak-takiego-artykułu" << QStringList{};
    }
    void articleSearchFindsInTheWholeWarehouse()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, mustFind);
        addSearchFixture();
        TfGetInvent dlg(nullptr, stage.dm.get());
        QAbstractItemModelTester gridTester(dlg.ArticleModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Search runs at once, unlike typing in the box, which waits for a delay.
        dlg.Search(typed);
        QVERIFY(dlg.Searching());
        QVERIFY(!dlg.SearchCapped());
        const QStringList shown = shownIndexes(dlg);
        // The whole sorted list must equal the computed one, so the search may neither miss
        // articles nor add any; SearchCapped must be off for that to hold.
        QCOMPARE(shown, expectedFinds(typed.trimmed()));
        for (const QString &index : mustFind)
            QVERIFY2(shown.contains(index), qPrintable(index));
        // Never another warehouse's article.
        QVERIFY(!shown.contains(QStringLiteral("SZK-ZZ-04")));
        // The label reports either no finds or their count.
        QCOMPARE(dlg.lblSearchInfo->text(), shown.isEmpty() ? QStringLiteral("Nie znaleziono artykułów.")
                                                            : QStringLiteral("Znalezione artykuły: %1").arg(shown.size()));
        if (!shown.isEmpty()) {
            // The first find is focused and can be chosen at once.
            QCOMPARE(dlg.SelectedCount(), 1);
            // The focused row must be one of the finds, so the first find can be chosen with no
            // extra click.
            QVERIFY(shown.contains(dlg.FocusedIndeksKatalogowy()));
        }
    }

    // Typing searches a moment after the last key; Enter right after typing
    // chooses from what was typed, not from the list before; a tree node ends
    // the search; a caller's condition holds in the search too.
    void articleSearchAsOneTypes()
    {
        addSearchFixture();
        TfGetInvent dlg(nullptr, stage.dm.get());
        dlg.show();
        const int leaf = categoryTreeId(QStringLiteral("Wiertarki udarowe"));
        QVERIFY(dlg.LocateCategoryTreeId(leaf));
        const int leafArticles = articleCount(leaf);
        QCOMPARE(dlg.ArticleModel()->rowCount(), leafArticles);
        dlg.cxTxtSearch->setFocus();
        QTest::keyClicks(dlg.cxTxtSearch, QStringLiteral("spiral"));
        // Right after the keys the old list is still shown. QTRY_VERIFY polls until the delayed
        // search runs, or fails after its default timeout.
        QVERIFY(!dlg.Searching()); // not yet: the delay runs
        QTRY_VERIFY(dlg.Searching());
        QCOMPARE(shownIndexes(dlg), QStringList{"SZK-ZZ-02"});

        // "spiral" plus "ny" is "spiralny". Enter comes before the delay has passed, so the dialog
        // must search the full text before choosing.
        QTest::keyClicks(dlg.cxTxtSearch, QStringLiteral("ny"));
        QTest::keyClick(dlg.cxTxtSearch, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The accepted dialog is only hidden; it is still used below.
        QCOMPARE(dlg.FocusedIndeksKatalogowy(), QStringLiteral("SZK-ZZ-02"));

        // Cleared: the focused node's articles again.
        dlg.cxTxtSearch->clear();
        QVERIFY(!dlg.Searching());
        QCOMPARE(dlg.ArticleModel()->rowCount(), leafArticles);
        QCOMPARE(dlg.lblSearchInfo->text(), QString());
        // A node chosen while searching ends the search.
        dlg.Search(QStringLiteral("szk"));
        QVERIFY(dlg.Searching());
        // Choosing a node during a search must leave search mode and empty the search box.
        QVERIFY(dlg.LocateCategoryTreeId(categoryTreeId(QStringLiteral("Wkrętarki akumulatorowe"))));
        QVERIFY(!dlg.Searching());
        QCOMPARE(dlg.cxTxtSearch->text(), QString());

        TfGetInvent services(nullptr, stage.dm.get(), "and a.rodzaj='Usługa'");
        // The caller's condition must also appear in the search query, again after a CRLF.
        QVERIFY(services.SearchSql().contains(QStringLiteral("\r\nand a.rodzaj='Usługa'")));
        services.Search(QStringLiteral("szk"));
        QCOMPARE(shownIndexes(services), QStringList{"SZK[X]05"});
        // Among the fixture rows, only SZK[X]05 is a service; the cross-check with expectedFinds
        // covers demo services as well.
        QCOMPARE(shownIndexes(services), expectedFinds(QStringLiteral("szk"), QStringLiteral("Usługa")));
    }

    // More finds than are shown: the first ones and a note that says so; the
    // catalogue index column is in sight at the dialog's first size.
    void articleSearchIsCapped()
    {
        QStringList rows;
        // Inserts kMaxRows + 20 rows. arg(i, 4, 10, '0') pads to four digits, e.g. 7 gives
        // 'CAP-0007', so text order equals numeric order. Both %1 markers in a row take the same
        // number.
        for (int i = 0; i < ArticleSearch::kMaxRows + 20; ++i)
            rows << QStringLiteral("(1, 'CAP-%1', 'Kapsel %1', 'Towar', 1, '23', '23')").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(stage
                    .wfmagSql(QStringLiteral("insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, RODZAJ, "
                                             "ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU) values ")
                              + rows.join(QStringLiteral(", ")))
                    .isEmpty());
        TfGetInvent dlg(nullptr, stage.dm.get());
        dlg.show();
        dlg.Search(QStringLiteral("cap-"));
        QVERIFY(dlg.SearchCapped());
        QCOMPARE(dlg.ArticleModel()->rowCount(), ArticleSearch::kMaxRows);
        // The expected text names 500, so this check matches the row count only while kMaxRows is
        // 500.
        QVERIFY(dlg.lblSearchInfo->text().startsWith(QStringLiteral("Pokazano pierwsze 500 ")));
        QVERIFY(dlg.lblSearchInfo->isVisible());
        // Shown by catalogue index, the first one focused.
        QStringList shown;
        for (int r = 0; r < dlg.cxGrdArtsDBTV->model()->rowCount(); ++r)
            shown << dlg.cxGrdArtsDBTV->model()
                         ->index(r, dlg.ArticleModel()->FieldIndex(QStringLiteral("INDEKS_KATALOGOWY")))
                         .data()
                         .toString()
                         .trimmed();
        // The capped list must be in catalogue-index order; otherwise the first kMaxRows shown
        // would not be the first ones.
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));
        QVERIFY(shown.first().startsWith(QStringLiteral("CAP-")));
        QCOMPARE(dlg.FocusedIndeksKatalogowy(), shown.first());
        // Of the rows CAP-0000 to CAP-0519, "cap-051" matches CAP-0510 to CAP-0519, i.e. 10 rows,
        // under the cap.
        dlg.Search(QStringLiteral("cap-051"));
        QVERIFY(!dlg.SearchCapped());
        QCOMPARE(dlg.ArticleModel()->rowCount(), 10);

        QTableView *grid = dlg.cxGrdArtsDBTV;
        const int index = dlg.ArticleModel()->FieldIndex(QStringLiteral("INDEKS_KATALOGOWY"));
        const int left = grid->columnViewportPosition(index);
        QVERIFY(left >= 0);
        // At least 60 px of the catalogue-index column must lie inside the viewport at the
        // dialog's first size. The failure message gives the column's left edge and the viewport
        // width.
        QVERIFY2(left + 60 <= grid->viewport()->width(),
                 qPrintable(QStringLiteral("%1 of %2").arg(left).arg(grid->viewport()->width())));
        // The CAP- rows are removed, so other tests' searches and counts do not see them.
        QVERIFY(stage.wfmagSql(QStringLiteral("delete from dbo.ARTYKUL where INDEKS_KATALOGOWY like 'CAP-%'")).isEmpty());
    }

    // Rows whose parent key names no row, or whose parents go round in a
    // circle, still show (at the top level); children keep the query's order.
    void categoryTreeKeepsEveryRow()
    {
        QSqlQuery q(stage.dm->MSConn());
        QString error;
        // A literal result set builds a tree with no table. A has children B2 then B1. C's parent
        // X does not exist. D and E name each other as parent, and F names itself.
        QVERIFY2(
            SqlRun::Open(
                q,
                QStringLiteral("select idTree = 'A', idTreeParent = '', nazwa = 'a', ID_KATEGORII_TREE = 1\r\n"
                               "union all select idTree = 'B2', idTreeParent = 'A', nazwa = 'b2', ID_KATEGORII_TREE = 3\r\n"
                               "union all select idTree = 'B1', idTreeParent = 'A', nazwa = 'b1', ID_KATEGORII_TREE = 2\r\n"
                               "union all select idTree = 'C', idTreeParent = 'X', nazwa = 'orphan', ID_KATEGORII_TREE = null\r\n"
                               "union all select idTree = 'D', idTreeParent = 'E', nazwa = 'd', ID_KATEGORII_TREE = 5\r\n"
                               "union all select idTree = 'E', idTreeParent = 'D', nazwa = 'e', ID_KATEGORII_TREE = 6\r\n"
                               "union all select idTree = 'F', idTreeParent = 'F', nazwa = 'self', ID_KATEGORII_TREE = 7"),
                {}, &error),
            qPrintable(error));
        TWFMagCategoryTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Load consumes the open query as given; rows come in the union's order.
        model.Load(q);
        // Every row must become a node, including the orphan and the circular ones.
        QCOMPARE(model.NodeCount(), 7);
        QStringList top;
        for (int r = 0; r < model.rowCount(); ++r)
            top << model.index(r, 0).data().toString();
        // The orphan, the first row of the D–E circle, and the self-parented F go to the top level
        // in query order; E hangs under D.
        QCOMPARE(top, (QStringList{"a", "orphan", "d", "self"}));
        const QModelIndex a = model.index(0, 0);
        QCOMPARE(model.index(0, 0, a).data().toString(), QStringLiteral("b2"));
        // Children keep query order: b2 before b1, though b1's key sorts first.
        QCOMPARE(model.index(1, 0, a).data().toString(), QStringLiteral("b1"));
        QCOMPARE(model.index(0, 0, model.index(2, 0)).data().toString(), QStringLiteral("e"));
        QCOMPARE(model.IndexOfCategoryTreeId(2).data().toString(), QStringLiteral("b1"));
        // C's NULL ID_KATEGORII_TREE must read as 0.
        QCOMPARE(model.CategoryTreeId(model.IndexOfKey(QStringLiteral("C"))), 0);
        QVERIFY(!model.IndexOfCategoryTreeId(99).isValid());
    }
};

// Expands to a main that creates the application object and runs every private slot. The moc
// include below is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestProductDialogs)
#include "tst_productdialogs.moc"
