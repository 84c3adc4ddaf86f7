/*
 * Asks for a user name and password and checks them against the user table on the given
 * connection. okClicked runs the check synchronously with the dialog disabled, then stores the
 * returned user id and accepts. A failed check leaves the dialog open with the password selected.
 * ShowLogin wraps the whole cycle, seeding the name from the user object and handing the id and
 * name back to it only on OK.
 */
#include "ui/dialogs/TfWFMAGLogin.h"

#include "core/erp/TWFMagUserClass.h"
#include "ui/common/TUI.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

TfWFMAGLogin::TfWFMAGLogin(QWidget *owner, const QString &login, const QSqlDatabase &connection)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("fWFMAGLogin"));
    setWindowTitle(QStringLiteral("WF-Mag: Logowanie "));
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgKey"));
    picture->setPixmap(KeyPicture(64));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_user = new QLineEdit(login, this);
    m_user->setObjectName(QStringLiteral("cxTxtUser"));
    m_user->setMaxLength(100);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("cxTxtPassword"));
    m_password->setEchoMode(QLineEdit::Password);

    auto *form = new QFormLayout;
    auto *userLabel = new QLabel(QStringLiteral("&Użytkownik:"), this);
    userLabel->setBuddy(m_user);
    auto *passwordLabel = new QLabel(QStringLiteral("&Hasło:"), this);
    passwordLabel->setBuddy(m_password);
    form->addRow(userLabel, m_user);
    form->addRow(passwordLabel, m_password);
    m_user->setMinimumWidth(220);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("cxBtnOK"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cxBtnCancel"));
    connect(m_ok, &QPushButton::clicked, this, &TfWFMAGLogin::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // OK only while a user is typed.
    m_ok->setEnabled(!m_user->text().isEmpty());
    // Only an empty field disables OK, so a name made of spaces still enables it.
    connect(m_user, &QLineEdit::textChanged, this, [this](const QString &t) { m_ok->setEnabled(!t.isEmpty()); });

    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch(1);
    right->addWidget(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(right);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_ok);
    setTabOrder(m_ok, m_cancel);
}

QString TfWFMAGLogin::Login() const
{
    return m_user->text();
}

void TfWFMAGLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Done at each show, after the base class, so the centring uses the dialog's size at that
    // point.
    if (QWidget *p = parentWidget(); p && p->isVisible())
        move(p->geometry().center() - rect().center());
    // With a remembered login the cursor goes straight to the password.
    if (m_user->text().isEmpty())
        m_user->setFocus();
    else
        m_password->setFocus();
}

void TfWFMAGLogin::okClicked()
{
    // m_checking stops a second check from starting during the events processed below, and an
    // empty name never reaches the server.
    if (m_checking || m_user->text().isEmpty())
        return;
    m_checking = true;
    // The window stays where it is but takes no input while the server checks.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the disabled state and the wait cursor paint before the blocking check, while clicks
    // and keys wait in the queue.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int id = TWFMagUserClass::CheckWFMagUser(m_connection, m_user->text(), m_password->text(), true);
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    m_checking = false;
    // Any id below 1 counts as a rejection.
    if (id < 1) {
        TUI::ShowMessageBox(this, QStringLiteral("Niepoprawny login lub hasło."), MessageBoxStyle::ErrorOk,
                            QStringLiteral("Logowanie"));
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    m_userId = id;
    accept();
}

bool TfWFMAGLogin::ShowLogin(QWidget *owner, TWFMagUserClass *user, const QSqlDatabase &connection)
{
    TfWFMAGLogin dialog(owner, user->Login(), connection);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The user object changes only on OK; a cancel leaves it as it was.
    user->SignedIn(dialog.UserId(), dialog.Login());
    return true;
}

QPixmap TfWFMAGLogin::KeyPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 64-unit grid scaled to the size: size 32 gives a factor of 0.5, so
    // the ring of radius 12 is drawn with radius 6.
    const qreal s = size / 64.0;
    p.scale(s, s);
    // Turns the grid 35 degrees counter-clockwise and shifts it, so the key lies diagonally in the
    // square.
    p.rotate(-35);
    p.translate(-22, 22);
    QPainterPath key;
    key.addEllipse(QPointF(18, 32), 12, 12);
    key.addRect(28, 28.5, 30, 7);
    key.addRect(46, 35, 5, 8);
    key.addRect(54, 35, 4, 6);
    QPainterPath hole;
    hole.addEllipse(QPointF(14, 32), 4, 4);
    // simplified merges the overlapping ring, shaft and teeth into one outline so the pen draws no
    // inner seams; the hole is then cut out of it.
    key = key.simplified().subtracted(hole);
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x12), 1.5));
    QLinearGradient gold(0, 20, 0, 44);
    gold.setColorAt(0, QColor(0xf7, 0xd0, 0x6b));
    gold.setColorAt(1, QColor(0xd9, 0x9a, 0x25));
    p.setBrush(gold);
    p.drawPath(key);
    return pm;
}
