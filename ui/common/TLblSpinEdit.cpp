#include "ui/common/TLblSpinEdit.h"

#include <limits>

TLblSpinEdit::TLblSpinEdit(QWidget *parent)
    : TLabelledEdit<QSpinBox>(parent)
{
    // Any whole number unless the form narrows it.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}
