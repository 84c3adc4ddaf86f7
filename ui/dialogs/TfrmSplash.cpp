/*
 * Builds and drives the start-up splash window. The constructor stacks a painted picture, a
 * one-line stage message and a thin progress bar in a vertical layout, then locks the window to
 * that size. The static Picture draws the image once at a fixed size. Each setter updates one
 * widget and then pumps events, so the change appears while the caller keeps the GUI thread busy.
 * showEvent centres the window on the primary screen each time it appears.
 */
#include "ui/dialogs/TfrmSplash.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// This size fixes the picture label and, through sizeHint, the width of the whole window.
const QSize kPictureSize(480, 250);
}

TfrmSplash::TfrmSplash(QWidget *parent)
    // Not kept on top: every window of the start-up (connection, sign-in,
    // structures, firm, their message boxes) has to come above it, or the
    // operator types into a window hidden behind the splash.
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    // Closing only hides the window, so the owner has to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x1f, 0x3b, 0x57));
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(6);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("imgPicture"));
    m_picture->setPixmap(Picture(kPictureSize));
    m_picture->setFixedSize(kPictureSize);
    layout->addWidget(m_picture);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("cxLblMsg"));
    m_message->setAttribute(Qt::WA_TranslucentBackground);
    m_message->setAutoFillBackground(false);
    QPalette lp = m_message->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    m_message->setPalette(lp);
    // A fixed line: the label does not size itself to its text.
    m_message->setFixedHeight(m_message->fontMetrics().height() + 4);
    // The Ignored horizontal policy clips a long stage text instead of letting it ask for a wider
    // window.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_message->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(m_message);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("cxPrgrsBar"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(10);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(12, 0, 12, 0);
    barRow->addWidget(m_progress);
    layout->addLayout(barRow);

    // Taken after every widget is added, so later message text cannot resize the window.
    setFixedSize(sizeHint());
}

QPixmap TfrmSplash::Picture(const QSize &size)
{
    // The pixmap starts with undefined content; the gradient fill below covers all of it.
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, size.width(), size.height());
    bg.setColorAt(0, QColor(0x2d, 0x5f, 0x8a));
    bg.setColorAt(1, QColor(0x1f, 0x3b, 0x57));
    p.fillRect(pm.rect(), bg);

    // Two linked rings: the shop and the warehouse kept in step.
    const qreal r = size.height() * 0.14;
    const QPointF c1(size.width() * 0.13, size.height() * 0.42);
    // At 480x250: r = 35, c1 = (62.4, 105), c2.x = 62.4 + 40.25 = 102.65. The centres are closer
    // than 2r, so the rings overlap. The pen is r/4 = 8.75 wide.
    const QPointF c2(c1.x() + r * 1.15, c1.y());
    QPen ring(QColor(0xf2, 0xa9, 0x3b), r / 4.0);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c1, r, r);
    ring.setColor(QColor(0xe8, 0xf1, 0xf8));
    p.setPen(ring);
    p.drawEllipse(c2, r, r);

    // At 480x250: left = 102.65 + 35 + 28.8 = 166.45, so the text box is 297.55 wide and 60 high.
    const qreal left = c2.x() + r + size.width() * 0.06;
    const QRectF textRect(left, size.height() * 0.22, size.width() - left - 16, size.height() * 0.24);
    QFont title = QApplication::font();
    title.setBold(true);
    // Starts at int(60 * 0.8) = 48 px. The loop then steps down one pixel at a time and stops at
    // 10 px even if the title is still too wide.
    title.setPixelSize(int(textRect.height() * 0.8));
    // Shrink the title until it fits the space right of the rings.
    while (title.pixelSize() > 10 && QFontMetricsF(title).horizontalAdvance(QStringLiteral("Ostrolink ST5")) > textRect.width())
        title.setPixelSize(title.pixelSize() - 1);
    p.setPen(Qt::white);
    p.setFont(title);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ostrolink ST5"));
    QFont sub = QApplication::font();
    // Integer division: 250 / 14 gives 17 px.
    sub.setPixelSize(size.height() / 14);
    p.setFont(sub);
    p.setPen(QColor(0xc8, 0xda, 0xe8));
    // The subtitle box starts 4 px below the title box and is a fifth of the picture's height.
    p.drawText(QRectF(textRect.left(), textRect.bottom() + 4, textRect.width(), size.height() * 0.2),
               Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Sklep SOTE \u2194 WF-MAG"));
    return pm;
}

// Each setter writes its widget first and then pumps, so the new value is what gets painted.
void TfrmSplash::SetMaximum(int maximum)
{
    m_progress->setMaximum(maximum);
    pump();
}

void TfrmSplash::SetMessage(const QString &text)
{
    m_message->setText(text);
    pump();
}

void TfrmSplash::SetPosition(int position)
{
    m_progress->setValue(position);
    pump();
}

QString TfrmSplash::Message() const
{
    return m_message->text();
}

int TfrmSplash::Position() const
{
    return m_progress->value();
}

int TfrmSplash::Maximum() const
{
    return m_progress->maximum();
}

void TfrmSplash::showEvent(QShowEvent *event)
{
    centre();
    QWidget::showEvent(event);
}

void TfrmSplash::centre()
{
    // With no primary screen the window is not moved.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TfrmSplash::pump()
{
    // Only painting and other non-input events: a click on the splash must not
    // start anything while a stage runs.
    if (isVisible())
        repaint();
    // repaint draws at once. processEvents then delivers whatever else is queued, leaving input
    // events waiting.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
