#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// The program's message box: every message reaches the operator through it.
// Takes Windows message-box style codes and returns Windows button codes, so
// callers read as they would against the system's own message box:
//   low 4 bits    buttons: 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore,
//                 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel
//   0x10..0x40    icon: error, question, warning, information
//   0x100..0x300  default button: second, third, fourth (first otherwise)
// Results: 1 OK, 2 Cancel (also the close box), 3 Abort, 4 Retry, 5 Ignore,
// 6 Yes, 7 No. The program shows it through TUI::ShowMessageBox, whose
// MessageBoxStyle and MessageBoxAnswer name the codes it uses.
class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    enum ButtonCode { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

    TMessageForm(QWidget *owner, const QString &text, int style, const QString &caption);

    // Builds the form for one message, shows it modally and returns the button code.
    static int Show(QWidget *owner, const QString &text, int style, const QString &caption);

    // The buttons a style code selects, in the order of the style's set
    // (result codes); the default button is counted in it. They are shown
    // in the order of the button table (Yes, No, OK, Cancel, Abort, Retry, Ignore).
    static QVector<int> ButtonsForStyle(int style);
    // Index into ButtonsForStyle of the default button.
    static int DefaultButtonIndex(int style);
    // Icon kind of a style code: 0 none, 0x10 error, 0x20 question, 0x30 warning, 0x40 information.
    static int IconForStyle(int style);

    int Result() const { return m_result; }
    QPushButton *DefaultButton() const { return m_default; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void done(int r) override;

private:
    void buttonClicked(int code);

    QPlainTextEdit *m_message = nullptr;
    QPushButton *m_default = nullptr;
    int m_result = IdCancel;
};
