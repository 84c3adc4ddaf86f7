#include "ui/common/TMessageForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct ButtonDef {
    int code;
    const char *caption;
    const char *name;
};

// Captions and names of the form's buttons.
const ButtonDef kButtons[] = {
    {TMessageForm::IdYes, "&Tak", "Yes"},
    {TMessageForm::IdNo, "&Nie", "No"},
    {TMessageForm::IdOk, "OK", "OK"},
    {TMessageForm::IdCancel, "Anuluj", "Cancel"},
    {TMessageForm::IdAbort, "&Przerwij", "Abort"},
    {TMessageForm::IdRetry, "&Pownów", "Retry"},
    {TMessageForm::IdIgnore, "&Ignoruj", "Ignore"},
};

// Position of a button in the table above: the order in which buttons are shown.
int tableIndex(int code)
{
    for (int i = 0; i < int(std::size(kButtons)); ++i)
        if (kButtons[i].code == code)
            return i;
    return int(std::size(kButtons));
}

const ButtonDef &buttonDef(int code)
{
    for (const ButtonDef &b : kButtons)
        if (b.code == code)
            return b;
    return kButtons[2];
}

} // namespace

QVector<int> TMessageForm::ButtonsForStyle(int style)
{
    switch (style & 0x0F) {
    case 1: return {IdOk, IdCancel};
    case 2: return {IdAbort, IdRetry, IdIgnore};
    case 3: return {IdYes, IdNo, IdCancel};
    case 4: return {IdYes, IdNo};
    case 5: return {IdRetry, IdCancel};
    default: return {IdOk};
    }
}

int TMessageForm::DefaultButtonIndex(int style)
{
    switch (style & 0x300) {
    case 0x100: return 1;
    case 0x200: return 2;
    case 0x300: return 3;
    default: return 0;
    }
}

int TMessageForm::IconForStyle(int style)
{
    const int icon = style & 0xF0;
    return (icon == 0x10 || icon == 0x20 || icon == 0x30 || icon == 0x40) ? icon : 0;
}

TMessageForm::TMessageForm(QWidget *owner, const QString &text, int styleCode, const QString &caption)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MessageForm"));
    // The style the box was asked with, for whoever inspects a shown box.
    setProperty("styleCode", styleCode);
    setWindowTitle(caption);
    setFont(QApplication::font("QMessageBox"));
    setLayoutDirection(QApplication::layoutDirection());
    setModal(true);

    const QFontMetrics fm(font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int avgWidth = std::max(1, fm.horizontalAdvance(alphabet) / 52);
    const int avgHeight = fm.height();
    const int hMargin = avgWidth * 8 / 4;
    const int vMargin = avgHeight * 8 / 8;
    const int hSpacing = avgWidth * 10 / 4;
    const int vSpacing = avgHeight * 14 / 8;
    const int buttonHeight = avgHeight * 14 / 8;
    const int buttonGap = avgWidth * 4 / 4;

    const QVector<int> codes = ButtonsForStyle(styleCode);
    int buttonWidth = avgWidth * 50 / 4;
    for (int code : codes) {
        QString cap = QString::fromUtf8(buttonDef(code).caption);
        cap.remove(QLatin1Char('&'));
        buttonWidth = std::max(buttonWidth, fm.horizontalAdvance(cap) + 8);
    }

    const QRect screen = (owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen())->availableGeometry();

    // Text area: widest line + 500, at most half the screen wide; wrapped text
    // height, at most three quarters of the screen high.
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    const int textWidth = std::min(widest + 500, screen.width() / 2);

    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setReadOnly(true);
    m_message->setPlainText(text);
    m_message->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A long text scrolls; a short one shows no bar and no arrows.
    m_message->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message->setFocusPolicy(Qt::ClickFocus); // selectable, but not a tab stop
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_message->setFrameShape(QFrame::NoFrame);

    // Measured as the text box wraps it (its own margin, the room a scroll
    // bar would take), so a text that fits needs no bar.
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(m_message->document()->documentMargin());
    measure.setPlainText(text);
    const int scrollBar = m_message->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_message);
    measure.setTextWidth(textWidth - 2 * m_message->frameWidth() - scrollBar);
    const int frame = 2 * m_message->frameWidth() + fm.lineSpacing() / 2 + 4;
    int textHeight = std::min(int(std::ceil(measure.size().height())) + frame, screen.height() * 3 / 4);

    const int icon = IconForStyle(styleCode);
    QLabel *image = nullptr;
    if (icon) {
        QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
        if (icon == 0x10)
            sp = QStyle::SP_MessageBoxCritical;
        else if (icon == 0x20)
            sp = QStyle::SP_MessageBoxQuestion;
        else if (icon == 0x30)
            sp = QStyle::SP_MessageBoxWarning;
        image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(style()->standardIcon(sp, nullptr, this).pixmap(32, 32));
        image->setFixedSize(32, 32);
        textHeight = std::max(textHeight, 32);
    }
    m_message->setFixedSize(textWidth, textHeight);

    auto *top = new QHBoxLayout;
    top->setSpacing(hSpacing);
    if (image)
        top->addWidget(image, 0, Qt::AlignTop);
    top->addWidget(m_message, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(buttonGap);
    buttons->addStretch(1);
    // A default beyond the set falls back to the first button, as the system's box does.
    const int defaultIndex = DefaultButtonIndex(styleCode) < codes.size() ? DefaultButtonIndex(styleCode) : 0;
    // Shown in the order of the form's button table (Cancel before Retry);
    // the default is chosen within the style's own set.
    QVector<int> shown = codes;
    std::sort(shown.begin(), shown.end(), [](int a, int b) { return tableIndex(a) < tableIndex(b); });
    QVector<QPushButton *> created(codes.size(), nullptr);
    for (int code : shown) {
        const ButtonDef &def = buttonDef(code);
        auto *b = new QPushButton(QString::fromUtf8(def.caption), this);
        b->setObjectName(QString::fromLatin1(def.name));
        b->setFixedSize(buttonWidth, buttonHeight + 8);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, code] { buttonClicked(code); });
        buttons->addWidget(b);
        created[codes.indexOf(code)] = b;
    }
    buttons->addStretch(1);
    m_default = created.value(defaultIndex);
    if (m_default) {
        m_default->setDefault(true);
        m_default->setFocus();
        // The default button comes first in the tab order, the others follow
        // in display order.
        QVector<QPushButton *> ordered;
        for (int code : shown)
            ordered.append(created[codes.indexOf(code)]);
        const int first = int(ordered.indexOf(m_default));
        QWidget *prev = m_default;
        for (int i = 1; i < ordered.size(); ++i) {
            QWidget *next = ordered[(first + i) % ordered.size()];
            setTabOrder(prev, next);
            prev = next;
        }
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(hMargin, vMargin, hMargin, vMargin);
    layout->setSpacing(vSpacing);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    adjustSize();
    resize(width() + 50, height());
    move(screen.center() - rect().center());
}

void TMessageForm::buttonClicked(int code)
{
    m_result = code;
    QDialog::done(code);
}

void TMessageForm::done(int r)
{
    // reject() (close box, Esc) ends as Cancel.
    if (r == QDialog::Rejected)
        m_result = IdCancel;
    QDialog::done(r);
}

void TMessageForm::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        if (m_message->textCursor().hasSelection())
            m_message->copy();
        else
            QApplication::beep();
        return;
    }
    QDialog::keyPressEvent(event);
}

int TMessageForm::Show(QWidget *owner, const QString &text, int style, const QString &caption)
{
    TMessageForm form(owner, text, style, caption);
    form.exec();
    const int r = form.Result();
    return (r >= IdOk && r <= IdNo) ? r : IdAbort;
}
