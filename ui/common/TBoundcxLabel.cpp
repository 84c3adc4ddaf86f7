#include "ui/common/TBoundcxLabel.h"

TBoundcxLabel::TBoundcxLabel(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("SubcxLabel"));
    setTextFormat(Qt::PlainText);
}

void TBoundcxLabel::SetCaption(const QString &caption)
{
    setText(caption);
    resize(sizeHint());
}
