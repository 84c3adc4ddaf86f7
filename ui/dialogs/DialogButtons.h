#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

// The row of buttons at the foot of a dialog: right-aligned, the dialog's
// default button first, then "Anuluj", which rejects the dialog.
struct TDialogButtons {
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
    QHBoxLayout *row = nullptr;
};

// Makes the two buttons (object names objectName and "cxBtnCancel") as
// children of dialog and the row that holds them; the caller connects the
// first button and places the row.
TDialogButtons MakeDialogButtons(QDialog *dialog, const QString &caption, const QString &objectName);
