#pragma once

#include "ui/common/TLabelledEdit.h"

#include <QLineEdit>

// A single-line text edit with its caption label.
class TLblTextEdit : public TLabelledEdit<QLineEdit>
{
    Q_OBJECT
public:
    explicit TLblTextEdit(QWidget *parent = nullptr);
};
