#pragma once

#include <QString>

// The styles of the program's message boxes. The values are Windows' message
// box style codes (buttons | icon | default button), so that a stored or
// compared value means what it always meant; each name says the icon, the
// buttons and, where it is not the first, the default button.
enum class MessageBoxStyle : int {
    ErrorOk = 0x10,                           // 16: error icon, OK
    WarningOk = 0x30,                         // 48: warning icon, OK
    InformationOk = 0x40,                     // 64: information icon, OK
    QuestionOkCancel = 0x21,                  // 33: question icon, OK (default) and Cancel
    QuestionYesNo = 0x24,                     // 36: question icon, Yes (default) and No
    QuestionYesNoDefaultNo = 0x124,           // 292: question icon, Yes and No (default)
    QuestionYesNoCancelDefaultCancel = 0x223, // 547: question icon, Yes, No and Cancel (default)
    WarningYesNoDefaultNo = 0x134,            // 308: warning icon, Yes and No (default)
};

// The operator's answer to a message box: Windows' button codes. Closing the
// box without a button is Cancel.
enum class MessageBoxAnswer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// How core tells the operator something or asks a question: the one way a
// message of a lower layer reaches a person. The desktop programs' message
// boxes implement it (TMessageBoxes in ui/common, and the client window through
// IOperatorInteraction); a core function that may say something takes an
// IOperatorMessages pointer, and a null pointer means nobody is told (the
// headless runner and background runs pass none; the error still comes back
// to the caller).
class IOperatorMessages
{
public:
    virtual ~IOperatorMessages() = default;

    // Shows text under caption in a box of the given style and returns the answer.
    virtual MessageBoxAnswer ShowMessage(const QString &text, MessageBoxStyle style, const QString &caption) = 0;
};
