#pragma once

#include "ui/common/TLabelledEdit.h"

#include <QComboBox>

// A combo box with a fixed drop-down list and its caption label.
class TLblComboBox : public TLabelledEdit<QComboBox>
{
    Q_OBJECT
public:
    explicit TLblComboBox(QWidget *parent = nullptr);
};
