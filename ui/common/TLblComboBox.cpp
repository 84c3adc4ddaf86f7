/*
 * A labelled combo box that can only be chosen from, never typed into.
 */
#include "ui/common/TLblComboBox.h"

TLblComboBox::TLblComboBox(QWidget *parent)
    : TLabelledEdit<QComboBox>(parent)
{
    setEditable(false);
}
