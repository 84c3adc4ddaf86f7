/*
 * A labelled single-line text edit whose behaviour all comes from its bases.
 */
#include "ui/common/TLblTextEdit.h"

TLblTextEdit::TLblTextEdit(QWidget *parent)
    : TLabelledEdit<QLineEdit>(parent)
{
}
