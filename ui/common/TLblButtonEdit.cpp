/*
 * Gives a line edit clickable buttons inside its right end. AddButton registers each button, and
 * layoutButtons, rerun on every add and every resize, places the buttons and narrows the text
 * area.
 */
#include "ui/common/TLblButtonEdit.h"

#include <QStyle>
#include <QToolButton>

TLblButtonEdit::TLblButtonEdit(QWidget *parent)
    : TLabelledEdit<QLineEdit>(parent)
{
    // This ellipsis button is index 0, so buttons added later are numbered from 1.
    AddButton(QStringLiteral("…"));
}

int TLblButtonEdit::AddButton(const QString &caption, const QString &toolTip)
{
    auto *button = new QToolButton(this);
    // Counted before the append, so it is the button's place in m_buttons and the index that
    // ButtonClick reports.
    const int index = int(m_buttons.size());
    button->setObjectName(QStringLiteral("Button%1").arg(index));
    button->setText(caption);
    button->setToolTip(toolTip);
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, index] { emit ButtonClick(index); });
    m_buttons.append(button);
    layoutButtons();
    return index;
}

void TLblButtonEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    layoutButtons();
}

void TLblButtonEdit::layoutButtons()
{
    // Buttons stand inside the frame at the right end, as high as the text
    // area; the text stops before them.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int h = std::max(0, height() - 2 * frame);
    int right = width() - frame;
    int used = 0;
    for (int i = int(m_buttons.size()) - 1; i >= 0; --i) {
        QToolButton *b = m_buttons.at(i);
        // A button is at least as wide as it is high. With height 24 and frame 2, h is 20, so size
        // hints of 16 and 30 give widths 20 and 30 and a right text margin of 50.
        const int w = std::max(h, b->sizeHint().width());
        right -= w;
        b->setGeometry(right, frame, w, h);
        used += w;
    }
    setTextMargins(0, 0, used, 0);
}
