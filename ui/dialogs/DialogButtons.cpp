/*
 * Builds the standard foot row for a dialog: both buttons are the dialog's children, only cancel
 * is wired (to reject), and the returned layout has no parent until the caller adds it to one.
 */
#include "ui/dialogs/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

TDialogButtons MakeDialogButtons(QDialog *dialog, const QString &caption, const QString &objectName)
{
    TDialogButtons b;
    b.accept = new QPushButton(caption, dialog);
    b.accept->setObjectName(objectName);
    b.accept->setDefault(true);
    b.cancel = new QPushButton(QStringLiteral("Anuluj"), dialog);
    b.cancel->setObjectName(QStringLiteral("cxBtnCancel"));
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    b.row = new QHBoxLayout;
    b.row->addStretch(1);
    b.row->addWidget(b.accept);
    b.row->addWidget(b.cancel);
    return b;
}
