/*
 * Builds the modal about box: a clickable product picture beside a large title, the version line
 * and a subtitle, above two tabs of HTML text and one close button. The constructor makes every
 * widget a child of the dialog and lays them out. The picture gets this dialog as its event
 * filter, so eventFilter can turn a left-button release on it into opening the product page in the
 * default browser. The version text comes from a build definition, with a fallback when the build
 * gives none.
 */
#include "ui/common/TfAbout.h"

#include "ui/common/ProgramIcons.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#ifndef OLNK5_VERSION_STRING
// Used only when the build defines no version, so the version line always has text after the
// colon.
#define OLNK5_VERSION_STRING "0.0.0.0"
#endif

// One constant feeds the picture's tooltip, its click and the contact tab's link, so a change here
// changes all three.
const char *const TfAbout::kProductPage = "https://ostrolink.pl/st5";

QString TfAbout::VersionLine()
{
    return QStringLiteral("Ostrolink ST5 - wersja: ") + QStringLiteral(OLNK5_VERSION_STRING);
}

TfAbout::TfAbout(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("O programie"));
    // Clears the title-bar help button that dialogs get by default on Windows; nothing here
    // answers context help.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("imgProduct"));
    m_picture->setPixmap(ProgramIcon(QStringLiteral("ostrolink")).pixmap(96, 96));
    // The pointing cursor and tooltip show that the picture is clickable; the click itself is
    // handled in eventFilter, not by the label.
    m_picture->setCursor(Qt::PointingHandCursor);
    m_picture->setToolTip(QStringLiteral("Strona produktu: %1").arg(QString::fromLatin1(kProductPage)));
    // A plain QLabel emits no click signal, so its events are routed through this dialog's
    // eventFilter instead.
    m_picture->installEventFilter(this);
    m_picture->setAlignment(Qt::AlignTop);

    auto *title = new QLabel(QStringLiteral("Ostrolink ST5"), this);
    QFont big = title->font();
    // The title is 1.6 times the default point size, e.g. a 9 pt default font gives a 14.4 pt bold
    // title.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    auto *version = new QLabel(VersionLine(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    // Selectable so the operator can copy the version into a problem report, as the contact tab
    // asks.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *subtitle = new QLabel(QStringLiteral("Integracja sklepu SOTE z systemem WF-MAG"), this);
    subtitle->setStyleSheet(QStringLiteral("color: #6b6f75;"));

    auto *info = new QTextBrowser(this);
    info->setObjectName(QStringLiteral("txtInfo"));
    // Links in the HTML open in the system browser instead of replacing the text inside the tab.
    info->setOpenExternalLinks(true);
    info->setHtml(QStringLiteral(
        "<p>Ostrolink ST5 łączy sklep internetowy SOTE z systemem magazynowo-fakturowym WF-MAG.</p>"
        "<ul>"
        "<li>łączy produkty sklepu z artykułami WF-MAG-a, kategorie z drzewem kategorii, klientów z kontrahentami,</li>"
        "<li>przenosi do sklepu ceny detaliczne i hurtowe, stany magazynowe, dostępność i dane towarów,</li>"
        "<li>przepisuje zamówienia ze sklepu do WF-MAG-a i odsyła do sklepu ich statusy,</li>"
        "<li>pozwala zakładać kategorie i produkty sklepu z artykułów WF-MAG-a.</li>"
        "</ul>"
        "<p>Synchronizacja może działać w tle, w odstępach ustawionych w konfiguratorze.</p>"));

    auto *contact = new QTextBrowser(this);
    contact->setObjectName(QStringLiteral("txtContact"));
    contact->setOpenExternalLinks(true);
    // The same %1 is filled twice by one arg call, as both the link target and its visible text.
    contact->setHtml(QStringLiteral("<p><b>Ostrolink</b><br/>Dział wsparcia Ostrolink ST5</p>"
                                    "<p>e-mail: <a href=\"mailto:pomoc@ostrolink.pl\">pomoc@ostrolink.pl</a><br/>"
                                    "strona: <a href=\"%1\">%1</a></p>"
                                    "<p>Zgłaszając problem, podaj wersję programu i fragment dziennika operacji.</p>")
                         .arg(QString::fromLatin1(kProductPage)));

    auto *tabs = new QTabWidget(this);
    tabs->addTab(info, QStringLiteral(" Informacje "));
    tabs->addTab(contact, QStringLiteral(" Kontakt "));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("Zamknij"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    close->setAutoDefault(true);
    // The button box's own rejected signal is not connected to the dialog, so this connect is what
    // closes it, always with a Rejected result.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *head = new QVBoxLayout;
    head->addWidget(title);
    head->addWidget(version);
    head->addWidget(subtitle);
    head->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(m_picture);
    top->addSpacing(12);
    top->addLayout(head, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);
    // The size is set before centring because rect() below depends on it; moving first would
    // centre a dialog of the default size.
    resize(520, 420);
    // Centres the dialog on the owner's frame; without an owner the window system chooses the
    // place.
    if (owner)
        move(owner->frameGeometry().center() - rect().center());
}

bool TfAbout::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on the picture opens the page; other buttons, other events and
    // other watched objects pass on.
    if (watched == m_picture && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(kProductPage)));
        // True consumes the release, so the label gets no further handling of it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
