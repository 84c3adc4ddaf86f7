/*
 * Checks the labelled editor widgets, each of which owns a caption label that lives beside it in
 * the same parent rather than inside it. A small adapter built by makeEdit lets most tests run the
 * same checks on all five editor classes, one data row per class. The label is expected to follow
 * the editor's geometry, visibility, enabled state, layout direction and parent, and the editor
 * must cope with its label being destroyed. The last tests cover the lookup combo's key handling
 * and the button edit's extra buttons.
 */
#include "ui/common/TBoundcxLabel.h"
#include "ui/common/TLblButtonEdit.h"
#include "ui/common/TLblComboBox.h"
#include "ui/common/TLblDBLookupComboBox.h"
#include "ui/common/TLblSpinEdit.h"
#include "ui/common/TLblTextEdit.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Row values of the per-class tests; they are stored in the data table as int and cast back with
// Kind(kind).
enum Kind { TextEdit, SpinEdit, ComboBox, LookupComboBox, ButtonEdit };

// The same questions asked of any of the five editors.
struct AnyEdit {
    // The editor itself, parented to the form passed to makeEdit, so the form deletes it.
    QWidget *widget = nullptr;
    // Returns the editor's current label, read anew on each call.
    std::function<TBoundcxLabel *()> label;
    // Sets the spacing, then the position, in the same order placement() uses.
    std::function<void(TLabelPosition, int)> place;
};

// A kind outside the enum falls through the switch to an AnyEdit with a null widget and empty
// functions; calling those functions throws std::bad_function_call.
AnyEdit makeEdit(Kind kind, QWidget *parent)
{
    // The generic lambda is instantiated once per editor class, so each captured pointer keeps its
    // exact type and the class's own EditLabel and setters are called.
    auto wrap = [](auto *e) {
        return AnyEdit{e, [e] { return e->EditLabel(); },
                       [e](TLabelPosition p, int s) {
                           e->SetLabelSpacing(s);
                           e->SetLabelPosition(p);
                       }};
    };
    switch (kind) {
    case TextEdit: return wrap(new TLblTextEdit(parent));
    case SpinEdit: return wrap(new TLblSpinEdit(parent));
    case ComboBox: return wrap(new TLblComboBox(parent));
    case LookupComboBox: return wrap(new TLblDBLookupComboBox(parent));
    case ButtonEdit: return wrap(new TLblButtonEdit(parent));
    }
    return {};
}

// Adds one row per editor class, so a test whose _data slot calls this runs five times.
void addKinds()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("TLblTextEdit") << int(TextEdit);
    QTest::newRow("TLblSpinEdit") << int(SpinEdit);
    QTest::newRow("TLblComboBox") << int(ComboBox);
    QTest::newRow("TLblDBLookupComboBox") << int(LookupComboBox);
    QTest::newRow("TLblButtonEdit") << int(ButtonEdit);
}

} // namespace

class TestLabelledEdits : public QObject
{
    Q_OBJECT

private slots:
    // Label 60 x 17 beside an edit at (100, 50); the halves of odd and of
    // negative differences round toward zero.
    void placement_data()
    {
        // Geometries are compared in form coordinates, because the label is a sibling of the edit.
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QSize>("editSize");
        QTest::addColumn<QPoint>("labelTopLeft");
        const QSize edit(120, 25);
        // Above: y = 50 - 17 - spacing, so 33 for spacing 0 and 29 for spacing 4; x stays at the
        // edit's left edge.
        QTest::newRow("above, 0") << int(lpAbove) << 0 << edit << QPoint(100, 33);
        QTest::newRow("above, 4") << int(lpAbove) << 4 << edit << QPoint(100, 29);
        // Below: y = 50 + 25 + spacing, so 75 and 79.
        QTest::newRow("below, 0") << int(lpBelow) << 0 << edit << QPoint(100, 75);
        QTest::newRow("below, 4") << int(lpBelow) << 4 << edit << QPoint(100, 79);
        // Left: x = 100 - 60 - spacing = 40, and the label is centred vertically, y = 50 + (25 -
        // 17) / 2 = 54.
        QTest::newRow("left, 0: right edge on the edit's left edge") << int(lpLeft) << 0 << edit << QPoint(40, 54);
        QTest::newRow("left, 4") << int(lpLeft) << 4 << edit << QPoint(36, 54);
        // Right: x = 100 + 120 + spacing, so 220 and 224.
        QTest::newRow("right, 0") << int(lpRight) << 0 << edit << QPoint(220, 54);
        QTest::newRow("right, 4") << int(lpRight) << 4 << edit << QPoint(224, 54);
        // Edit height 10: y = 50 + (10 - 17) / 2 = 50 + (-3) = 47, since -7 / 2 truncates to -3; x
        // = 100 - 60 - 2 = 38.
        QTest::newRow("left, label taller than the edit") << int(lpLeft) << 2 << QSize(120, 10) << QPoint(38, 47);
        QTest::newRow("right, label taller than the edit") << int(lpRight) << 0 << QSize(120, 10) << QPoint(220, 47);
        // Spacing -5 gives y = 50 - 17 + 5 = 38, so the label overlaps the edit by 5 pixels.
        QTest::newRow("above, negative spacing overlaps") << int(lpAbove) << -5 << edit << QPoint(100, 38);
    }
    void placement()
    {
        QFETCH(int, position);
        QFETCH(int, spacing);
        QFETCH(QSize, editSize);
        QFETCH(QPoint, labelTopLeft);
        QWidget form;
        form.resize(400, 200);
        auto *edit = new TLblTextEdit(&form);
        form.show();
        TBoundcxLabel *label = edit->EditLabel();
        // A fixed 60 x 17 label makes the expected points independent of font metrics.
        label->SetWidth(60);
        label->SetHeight(17);
        edit->SetLabelSpacing(spacing);
        edit->SetLabelPosition(TLabelPosition(position));
        // The edit is positioned last, so the label's final place results from the edit's geometry
        // change, not only from the setters.
        edit->setGeometry(QRect(QPoint(100, 50), editSize));
        QCOMPARE(label->geometry(), QRect(labelTopLeft, QSize(60, 17)));
        // The arithmetic alone gives the same answer.
        QCOMPARE(TEditLabelBinding::LabelTopLeft(TLabelPosition(position), edit->geometry(), 60, 17, spacing), labelTopLeft);
    }

    void labelFollowsTheEditAndItsOwnSize_data() { addKinds(); }
    // The caption is set after the geometry, so the label is expected to resize to its text and be
    // placed again on its own.
    void labelFollowsTheEditAndItsOwnSize()
    {
        QFETCH(int, kind);
        QWidget form;
        form.resize(500, 300);
        AnyEdit e = makeEdit(Kind(kind), &form);
        form.show();
        e.widget->setGeometry(200, 100, 150, 24);
        e.label()->SetCaption(QStringLiteral("&Nazwa:"));
        e.place(lpLeft, 6);
        const QSize size = e.label()->size();
        QVERIFY(size.width() > 0);
        // geometry().right() is inclusive, so right() + 1 is the label's outer edge; adding the 6
        // pixels of spacing must land exactly on the edit's x of 200.
        QCOMPARE(e.label()->geometry().right() + 1 + 6, 200);

        e.widget->move(250, 150);
        QCOMPARE(e.label()->geometry().right() + 1 + 6, 250);
        // Vertical centring on the 24-pixel edit, using whatever height the caption produced.
        QCOMPARE(e.label()->y(), 150 + (24 - size.height()) / 2);

        // A longer caption widens the label; its right edge stays at the edit.
        e.label()->SetCaption(QStringLiteral("Znacznie dłuższy opis pola:"));
        // The label widens to its new caption while staying right-aligned to the edit, so its x
        // moves left.
        QVERIFY(e.label()->width() > size.width());
        QCOMPARE(e.label()->geometry().right() + 1 + 6, 250);

        // Setting one of the label's bounds keeps the other three.
        const QRect before = e.label()->geometry();
        // Setting only the height must not change the label's width or x.
        e.label()->SetHeight(before.height() + 10);
        QCOMPARE(e.label()->width(), before.width());
        QCOMPARE(e.label()->x(), before.x());
    }

    void labelMirrorsTheEdit_data() { addKinds(); }
    void labelMirrorsTheEdit()
    {
        QFETCH(int, kind);
        QWidget form;
        AnyEdit e = makeEdit(Kind(kind), &form);
        TBoundcxLabel *label = e.label();
        // The label shares the edit's parent instead of being its child, and its buddy is the
        // edit, which is what the accelerator test relies on.
        QCOMPARE(label->parentWidget(), &form);
        QCOMPARE(label->objectName(), QStringLiteral("SubcxLabel"));
        QCOMPARE(label->buddy(), e.widget);
        form.show();
        QVERIFY(label->isVisible());

        // Visibility, enabled state and layout direction are mirrored from the edit to the label.
        e.widget->hide();
        QVERIFY(!label->isVisible());
        e.widget->show();
        QVERIFY(label->isVisible());

        e.widget->setEnabled(false);
        QVERIFY(!label->isEnabled());
        e.widget->setEnabled(true);
        QVERIFY(label->isEnabled());

        e.widget->setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(label->layoutDirection(), Qt::RightToLeft);

        // Hiding the whole form hides both; showing it again shows both.
        form.hide();
        // Showing the form again must bring back both, not only the edit.
        form.show();
        QVERIFY(label->isVisible() && e.widget->isVisible());
    }

    // Without a parent the label is never shown, so it cannot appear as a separate top-level
    // window.
    void labelGoesWithItsEditToANewParent()
    {
        QWidget first, second;
        auto *edit = new TLblTextEdit;
        TBoundcxLabel *label = edit->EditLabel();
        QVERIFY(!label->parentWidget());
        QVERIFY(label->isHidden()); // never a window of its own

        // Reparenting the edit moves the label to the same parent.
        edit->setParent(&first);
        QCOMPARE(label->parentWidget(), &first);
        first.show();
        QVERIFY(label->isVisible());

        edit->hide();
        // The edit is hidden before the move, so the label must stay hidden when the new parent is
        // shown.
        edit->setParent(&second);
        second.show();
        QCOMPARE(label->parentWidget(), &second);
        QVERIFY(!label->isVisible()); // the edit is hidden, so is its label
        edit->show();
        QVERIFY(label->isVisible());

        // QPointer becomes null when its object is destroyed, which proves that deleting the edit
        // also deletes its label.
        const QPointer<TBoundcxLabel> watch(label);
        delete edit;
        QVERIFY(watch.isNull());
    }

    // After the label is deleted, EditLabel() returns null and every later call that would touch
    // the label must run without it.
    void editForgetsADestroyedLabel()
    {
        QWidget form;
        auto *edit = new TLblSpinEdit(&form);
        form.show();
        delete edit->EditLabel();
        QVERIFY(!edit->EditLabel());
        // Placement, visibility and enabled changes do nothing now.
        edit->SetLabelPosition(lpRight);
        edit->SetLabelSpacing(5);
        edit->setGeometry(10, 10, 80, 20);
        edit->hide();
        edit->setEnabled(false);
        // With no label, LabelRoom() reports empty margins.
        QCOMPARE(edit->LabelRoom(), QMargins());
    }

    // The "&" in the caption makes Alt+K the label's mnemonic, and because the buddy is the second
    // edit, focus must move there from the first.
    void labelAcceleratorFocusesTheEdit()
    {
        QWidget form;
        auto *first = new TLblTextEdit(&form);
        auto *second = new TLblTextEdit(&form);
        first->setGeometry(100, 10, 100, 22);
        second->setGeometry(100, 50, 100, 22);
        second->SetLabel(QStringLiteral("&Kod:"), lpLeft, 4);
        form.show();
        // Shortcuts only reach the active window, so the test waits for activation before sending
        // the key.
        QApplication::setActiveWindow(&form);
        first->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_K, Qt::AltModifier);
        // QTRY_VERIFY polls, because the focus change may arrive after keyClick returns.
        QTRY_VERIFY(second->hasFocus());
    }

    // LabelRoom is the label's size on its side plus the spacing: 15 + 3 = 18 above or below, and
    // 70 + 3 = 73 to the left or right.
    void labelRoomForLayouts()
    {
        QWidget form;
        auto *edit = new TLblTextEdit(&form);
        edit->EditLabel()->SetWidth(70);
        edit->EditLabel()->SetHeight(15);
        edit->SetLabelSpacing(3);
        QCOMPARE(edit->LabelRoom(), QMargins(0, 18, 0, 0));
        edit->SetLabelPosition(lpLeft);
        QCOMPARE(edit->LabelRoom(), QMargins(73, 0, 0, 0));
        edit->SetLabelPosition(lpRight);
        QCOMPARE(edit->LabelRoom(), QMargins(0, 0, 73, 0));
        edit->SetLabelPosition(lpBelow);
        QCOMPARE(edit->LabelRoom(), QMargins(0, 0, 0, 18));
    }

    // Column 0 of the model holds the keys and column 1 holds the displayed names.
    void lookupComboStandsForTheKey()
    {
        QStandardItemModel rows(0, 2);
        for (const auto &[key, name] : {std::pair{"PL", "Polska"}, {"DE", "Niemcy"}, {"CZ", "Czechy"}}) {
            rows.appendRow({new QStandardItem(QString::fromLatin1(key)), new QStandardItem(QString::fromUtf8(name))});
        }
        TLblDBLookupComboBox combo;
        // The combo is given its model and the key and display columns; no key is selected at
        // first, so KeyValue is null.
        combo.SetLookup(&rows, 0, 1);
        QVERIFY(combo.KeyValue().isNull());
        QSignalSpy changed(&combo, &TLblDBLookupComboBox::KeyValueChanged);
        // A known key selects its row, shows its name and emits KeyValueChanged once.
        QVERIFY(combo.SetKeyValue(QStringLiteral("DE")));
        QCOMPARE(combo.currentText(), QStringLiteral("Niemcy"));
        QCOMPARE(combo.KeyValue().toString(), QStringLiteral("DE"));
        QCOMPARE(changed.count(), 1);
        // An unknown key returns false and leaves no key selected; a null QVariant is rejected in
        // the same way.
        QVERIFY(!combo.SetKeyValue(QStringLiteral("XX")));
        QVERIFY(combo.KeyValue().isNull());
        QVERIFY(!combo.SetKeyValue(QVariant()));
    }

    void buttonEditReportsItsButtons()
    {
        QWidget form;
        auto *edit = new TLblButtonEdit(&form);
        edit->setGeometry(10, 10, 200, 26);
        // The edit starts with one button at index 0, and AddButton returns the index of the new
        // one.
        QCOMPARE(edit->ButtonCount(), 1);
        QCOMPARE(edit->AddButton(QStringLiteral("X"), QStringLiteral("Wyczyść")), 1);
        form.show();
        QSignalSpy clicks(edit, &TLblButtonEdit::ButtonClick);
        // ButtonClick carries the index of the clicked button as its first argument, in click
        // order.
        QTest::mouseClick(edit->Button(1), Qt::LeftButton);
        QTest::mouseClick(edit->Button(0), Qt::LeftButton);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks.at(0).at(0).toInt(), 1);
        QCOMPARE(clicks.at(1).at(0).toInt(), 0);
        // The buttons sit inside the edit's right end and the text stops before them.
        QVERIFY(edit->Button(1)->geometry().right() < edit->width());
        // Button 0 sits to the left of button 1, and both lie within the edit.
        QVERIFY(edit->Button(0)->geometry().right() < edit->Button(1)->geometry().left());
        // The text margin on the right makes room for both buttons, so text never runs under them.
        QVERIFY(edit->textMargins().right() >= edit->Button(0)->width() + edit->Button(1)->width());
        edit->setEnabled(false);
        // Disabling the edit also disables its buttons.
        QVERIFY(!edit->Button(0)->isEnabled());
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot as a test.
QTEST_MAIN(TestLabelledEdits)
#include "tst_labelledits.moc"
