/*
 * Builds a fixed-size framed panel with a drop shadow, a picture, and a text above a progress bar.
 * The panel starts hidden until Setup shows it. It filters its parent's events so it can re-centre
 * on each resize while visible. ShowLongWait goes through Setup and keeps a flag, so that it hides
 * only a panel it put up itself.
 */
#include "app/client/mainwindow/TWaitPanel.h"

#include "ui/common/ProgramIcons.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TWaitPanel::TWaitPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("cxGrpBoxMessage"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // The fixed size is what centre uses to place the panel.
    setFixedSize(420, 130);
    setBackgroundRole(QPalette::Base);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);

    m_picture = new QLabel(this);
    m_picture->setPixmap(ProgramIcon(QStringLiteral("state-sync")).pixmap(40, 40));
    m_picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_picture->setFixedWidth(52);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblMessage"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    QFont f = m_label->font();
    f.setPointSizeF(f.pointSizeF() * 1.1);
    m_label->setFont(f);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbProgress"));
    m_bar->setTextVisible(true);

    auto *text = new QVBoxLayout;
    text->addWidget(m_label, 1);
    text->addWidget(m_bar);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 20, 14);
    row->setSpacing(10);
    row->addWidget(m_picture);
    row->addLayout(text, 1);
    hide();
    // The parent must not be null: its events are filtered here, and centre reads its size.
    parent->installEventFilter(this);
}

void TWaitPanel::centre()
{
    const QWidget *area = parentWidget();
    // qMax pins the panel to the left or top edge when the parent is smaller. For example, a
    // parent 300 wide gives (300 - 420) / 2 = -60, which becomes 0.
    move(qMax(0, (area->width() - width()) / 2), qMax(0, (area->height() - height()) / 2));
}

bool TWaitPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only a visible panel follows resizes; Setup centres the panel before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        centre();
    return QFrame::eventFilter(watched, event);
}

void TWaitPanel::ShowLongWait(bool show)
{
    if (show) {
        // A panel already showing, such as a command's own text, is left alone and m_longWait
        // stays false, so the matching hide request leaves it too.
        if (isVisible())
            return;
        m_longWait = true;
        Setup(true, false, QStringLiteral("Proszę czekać, trwa oczekiwanie na odpowiedź sklepu..."));
    } else if (m_longWait) {
        m_longWait = false;
        // Hides only a panel that ShowLongWait itself put up, and clears the flag.
        Setup(false, false, QStringLiteral("..."));
    }
}

void TWaitPanel::Setup(bool visible, bool progressBar, const QString &text)
{
    m_label->setText(text);
    // Each Setup resets the bar to 0 of 100; callers set another maximum after it.
    m_bar->setValue(0);
    m_bar->setMaximum(100);
    // Without a bar the text takes its room.
    m_bar->setVisible(progressBar);
    centre();
    setVisible(visible);
    // Raised above its sibling pages so it is not covered.
    if (visible)
        raise();
}

void TWaitPanel::SetProgressMax(int maximum)
{
    // A negative maximum is clamped to 0.
    m_bar->setMaximum(qMax(0, maximum));
}

void TWaitPanel::SetProgressPosition(int position)
{
    // Clamped to the bar's range, for example position 70 with maximum 50 shows 50.
    m_bar->setValue(qBound(m_bar->minimum(), position, m_bar->maximum()));
}

QString TWaitPanel::Text() const
{
    return m_label->text();
}
