/*
 * Checks the message form built from a numeric style: the buttons it shows from left to right,
 * whether it has an icon, which button is the default and the result code of that button. It also
 * checks that closing the box gives Cancel's code and how the text box sizes itself for short and
 * long text. Each style row is checked twice: on a form built directly, and through
 * TUI::ShowMessageBox with a watcher given the default button's name.
 */
#include "tests/support/MessageBoxWatcher.h"
#include "ui/common/TMessageForm.h"
#include "ui/common/TUI.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

class TestMessageForm : public QObject
{
    Q_OBJECT

    static QStringList buttonNames(const TMessageForm &form)
    {
        // Sorted by x so the list follows the on-screen order rather than the children's order;
        // each entry reads objectName=text, for example Yes=&Tak.
        QList<QPushButton *> buttons = form.findChildren<QPushButton *>();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        QStringList names;
        for (QPushButton *b : buttons)
            names << b->objectName() + QLatin1Char('=') + b->text();
        return names;
    }

private slots:
    void styleCodes_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<int>("resultOfDefault");
        // Each row gives a style code, the expected buttons, whether an icon is present, the
        // default button's name and the result of pressing it. The rows 292, 547, 0x202 and 0x105
        // add 0x100 or 0x200 to a button set and move the default. For example, 292 is 36 plus
        // 0x100: it shows the same Yes and No buttons, but No is the default and the result is 7
        // instead of 6.
        QTest::newRow("16 error") << 16 << QStringList{"OK=OK"} << true << "OK" << 1;
        QTest::newRow("36 question") << 36 << QStringList{"Yes=&Tak", "No=&Nie"} << true << "Yes" << 6;
        QTest::newRow("48 warning") << 48 << QStringList{"OK=OK"} << true << "OK" << 1;
        QTest::newRow("64 information") << 64 << QStringList{"OK=OK"} << true << "OK" << 1;
        QTest::newRow("292 No default") << 292 << QStringList{"Yes=&Tak", "No=&Nie"} << true << "No" << 7;
        QTest::newRow("547 Cancel default") << 547 << QStringList{"Yes=&Tak", "No=&Nie", "Cancel=Anuluj"} << true << "Cancel"
                                            << 2;
        QTest::newRow("1 OK Cancel") << 1 << QStringList{"OK=OK", "Cancel=Anuluj"} << false << "OK" << 1;
        QTest::newRow("2 Abort Retry Ignore")
            << 2 << QStringList{"Abort=&Przerwij", "Retry=&Pownów", "Ignore=&Ignoruj"} << false << "Abort" << 3;
        QTest::newRow("0x202 third default")
            << 0x202 << QStringList{"Abort=&Przerwij", "Retry=&Pownów", "Ignore=&Ignoruj"} << false << "Ignore" << 5;
        QTest::newRow("5 Retry Cancel") << 5 << QStringList{"Cancel=Anuluj", "Retry=&Pownów"} << false << "Retry" << 4;
        QTest::newRow("0x105 Cancel default") << 0x105 << QStringList{"Cancel=Anuluj", "Retry=&Pownów"} << false << "Cancel" << 2;
        QTest::newRow("0x300 fourth of two") << 0x304 << QStringList{"Yes=&Tak", "No=&Nie"} << false << "Yes" << 6;
        // A style whose button set the form does not recognise falls back to a single OK button.
        QTest::newRow("unknown set is OK") << 9 << QStringList{"OK=OK"} << false << "OK" << 1;
    }
    void styleCodes()
    {
        QFETCH(int, style);
        QFETCH(QStringList, buttons);
        QFETCH(bool, icon);
        QFETCH(QString, defaultButton);
        QFETCH(int, resultOfDefault);
        TMessageForm form(nullptr, QStringLiteral("Tekst komunikatu"), style, QStringLiteral("Uwaga"));
        QCOMPARE(buttonNames(form), buttons);
        // The icon is looked for as a QLabel child named Image.
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Image")) != nullptr, icon);
        QVERIFY(form.DefaultButton());
        QCOMPARE(form.DefaultButton()->objectName(), defaultButton);
        QVERIFY(form.DefaultButton()->isDefault());
        QCOMPARE(form.windowTitle(), QStringLiteral("Uwaga"));

        // The watcher is given the default button's name before the modal call, and the code that
        // ShowMessageBox returns must equal resultOfDefault.
        MessageBoxWatcher press(defaultButton);
        QCOMPARE(int(TUI::ShowMessageBox(nullptr, QStringLiteral("x"), MessageBoxStyle(style), QStringLiteral("Uwaga"))),
                 resultOfDefault);
    }

    void closeBoxGivesCancel()
    {
        // The timer fires after Show has entered its modal loop and closes whatever modal widget
        // is active. Closing the Yes/No question (style 36) must return 2, the same code Cancel
        // gives in the 547 row.
        QTimer::singleShot(50, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        QCOMPARE(TMessageForm::Show(nullptr, QStringLiteral("Czy na pewno?"), 36, QStringLiteral("Pytanie")), 2);
    }

    // Short messages fit their box: no scroll bar, no arrows.
    void shortTextShowsNoScrollBar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        // Each row must fit with no scrolling: one line, two lines, an error with a long second
        // line that must wrap, and a box without an icon.
        QTest::newRow("one line") << QStringLiteral("Test konfiguracji mySQLa przebiegł pomyślnie.") << 64;
        QTest::newRow("two lines") << QStringLiteral("Konfiguracja została zmieniona.\r\nZapisać zmiany?") << 547;
        QTest::newRow("error with a long second line")
            << QStringLiteral("Wystąpił błąd:\r\n")
                   + QString(60, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("słowo "))
            << 16;
        QTest::newRow("no icon, three lines") << QStringLiteral("a\nb\nc") << 0;
    }
    void shortTextShowsNoScrollBar()
    {
        QFETCH(QString, text);
        QFETCH(int, style);
        TMessageForm form(nullptr, text, style, QStringLiteral("Uwaga"));
        form.show();
        // The layout settles only after the window is exposed, so the scroll bar is read after
        // that.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *message = form.findChild<QPlainTextEdit *>(QStringLiteral("Message"));
        QVERIFY(message);
        QCOMPARE(message->verticalScrollBar()->maximum(), 0);
        QVERIFY(!message->verticalScrollBar()->isVisible());
    }

    void longTextScrollsWithinTheScreen()
    {
        QStringList lines;
        // Two hundred short lines plus one 400-character line exceed any screen. The text box must
        // stop at three quarters of the available height and half the width, and scroll vertically
        // instead.
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("wiersz %1").arg(i);
        lines << QString(400, QLatin1Char('W'));
        TMessageForm form(nullptr, lines.join(QLatin1Char('\n')), 16, QStringLiteral("Błąd"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        auto *text = form.findChild<QPlainTextEdit *>(QStringLiteral("Message"));
        QVERIFY(text);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->height() <= screen.height() * 3 / 4);
        QVERIFY(text->width() <= screen.width() / 2);
        QVERIFY(text->verticalScrollBar()->maximum() > 0);
        // The text stays read-only yet selectable with the mouse, and it takes focus only on a
        // click.
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(text->focusPolicy(), Qt::ClickFocus);
    }
};

QTEST_MAIN(TestMessageForm)
#include "tst_messageform.moc"
