#pragma once

#include "ui/common/TLabelledEdit.h"

#include <QSpinBox>

// A spin edit (whole numbers) with its caption label.
class TLblSpinEdit : public TLabelledEdit<QSpinBox>
{
    Q_OBJECT
public:
    explicit TLblSpinEdit(QWidget *parent = nullptr);
};
