/*
 * Builds a modal yes/no question: a read-only memo the caller fills line by line, one checkbox
 * whose state is kept in the form settings, and Yes/No buttons. The caller fills the memo with
 * ClearText and AddLine, may hide the checkbox, runs the dialog and then reads ModalResult and
 * OnlyCategoryLink. done records the answer and stores the checkbox state only while the box is
 * shown.
 */
#include "ui/dialogs/TfDlgDeleteArtInventDev.h"

#include "ui/common/TOBJIni.h"
#include "ui/dialogs/FormPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

const char *const TfDlgDeleteArtInventDev::kFormName = "fDlgDeleteArtInventDev";
const char *const TfDlgDeleteArtInventDev::kOnlyCategoryLinkKey = "checkDelOnlyCategoryLink";

TfDlgDeleteArtInventDev::TfDlgDeleteArtInventDev(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QStringLiteral("Usuń"));
    setModal(true);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image"));
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("cxMemo"));
    m_memo->setReadOnly(true);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // ClickFocus keeps the memo out of the tab order, so the keyboard moves between the checkbox
    // and the buttons.
    m_memo->setFocusPolicy(Qt::ClickFocus);
    m_memo->setFixedSize(420, 150);

    cxChkBoxOnlyCategoryLink = new QCheckBox(QStringLiteral("Usuń tylko powiązanie z kategorią"), this);
    cxChkBoxOnlyCategoryLink->setObjectName(QStringLiteral("cxChkBoxOnlyCategoryLink"));
    // Read as a boolean; true is the value used when nothing is stored yet.
    cxChkBoxOnlyCategoryLink->setChecked(
        FormPlacement::Read(QLatin1String(kFormName), QLatin1String(kOnlyCategoryLinkKey), TOBJIni::vtBoolean, true).toBool());

    cxBtnYes = new QPushButton(QStringLiteral("&Tak"), this);
    cxBtnYes->setObjectName(QStringLiteral("Yes"));
    // With autoDefault off, Yes does not take the default role when it gets focus, so Enter keeps
    // answering No.
    cxBtnYes->setAutoDefault(false);
    cxBtnNo = new QPushButton(QStringLiteral("&Nie"), this);
    cxBtnNo->setObjectName(QStringLiteral("No"));
    cxBtnNo->setDefault(true);
    connect(cxBtnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(cxBtnNo, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(m_memo, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(cxChkBoxOnlyCategoryLink);
    bottom->addStretch(1);
    bottom->addWidget(cxBtnYes);
    bottom->addWidget(cxBtnNo);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(bottom);
    main->setSizeConstraint(QLayout::SetFixedSize);
}

TfDlgDeleteArtInventDev::~TfDlgDeleteArtInventDev() = default;

void TfDlgDeleteArtInventDev::ClearText()
{
    m_memo->clear();
}

void TfDlgDeleteArtInventDev::AddLine(const QString &line)
{
    m_memo->appendPlainText(line);
}

QString TfDlgDeleteArtInventDev::Text() const
{
    return m_memo->toPlainText();
}

void TfDlgDeleteArtInventDev::SetCheckBoxVisible(bool visible)
{
    cxChkBoxOnlyCategoryLink->setVisible(visible);
}

bool TfDlgDeleteArtInventDev::OnlyCategoryLink() const
{
    return cxChkBoxOnlyCategoryLink->isChecked();
}

void TfDlgDeleteArtInventDev::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set after the base class has shown the dialog, so No ends up with the focus whatever the
    // show step chose.
    cxBtnNo->setFocus();
}

void TfDlgDeleteArtInventDev::done(int result)
{
    // Any result other than Accepted, including closing with Escape, maps to 7.
    m_modalResult = result == QDialog::Accepted ? 6 : 7;
    // isHidden checks the box's own visibility flag, so after SetCheckBoxVisible(false) the stored
    // choice is left unchanged.
    if (!cxChkBoxOnlyCategoryLink->isHidden())
        FormPlacement::Write(QLatin1String(kFormName), QLatin1String(kOnlyCategoryLinkKey), TOBJIni::vtBoolean,
                             cxChkBoxOnlyCategoryLink->isChecked());
    QDialog::done(result);
}
