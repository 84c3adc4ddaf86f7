/*
 * Builds the modal upgrade window and drives one run at a time. Execute refuses to start until the
 * backup box is ticked. It then locks the controls and hands the run a report whose memo and
 * progress callbacks update the window and pump non-input events, and afterwards it rereads the
 * database version. After a successful run, Anuluj becomes Zamknij and every close path accepts
 * the dialog; otherwise closing rejects it. Esc and the close box go through the same handler,
 * which ignores them while a run is in progress.
 */
#include "ui/dialogs/TStructUpdateForm.h"

#include "ui/common/TUI.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

TStructUpdateForm::TStructUpdateForm(QWidget *owner, const Texts &texts, double requiredVersion,
                                     std::function<double()> readVersion, std::function<bool(const RunReport &)> run)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_texts(texts)
    , m_readVersion(std::move(readVersion))
    , m_run(std::move(run))
{
    setWindowTitle(texts.caption);
    setModal(true);

    m_current = new QLabel(this);
    m_current->setObjectName(QStringLiteral("cxLblCurrentVer"));
    m_required = new QLabel(QStringLiteral("Wymagana wersja struktur w bazie: ") + VersionText(requiredVersion), this);
    m_required->setObjectName(QStringLiteral("cxLblRequiredVer"));
    m_required->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *versions = new QHBoxLayout;
    versions->addWidget(m_current);
    versions->addStretch(1);
    versions->addWidget(m_required);

    auto *progressLabel = new QLabel(QStringLiteral("Postęp aktualizacji:"), this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("cxPrgrsBar"));
    // A range of 0 to 1 with hidden text keeps the bar empty until the run's first progress call
    // sets the real maximum and shows the count, such as "3 / 12".
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("%v / %m"));
    m_progress->setTextVisible(false); // steps are counted once a run starts

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("cxMemo"));
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_memo->setMinimumSize(520, 200);
    m_memo->setFocusPolicy(Qt::ClickFocus);

    m_backup = new QCheckBox(texts.backupCheckBox, this);
    m_backup->setObjectName(QStringLiteral("cxChckBxBackup"));

    m_execute = new QPushButton(QStringLiteral("Wykonaj"), this);
    m_execute->setObjectName(QStringLiteral("cxBtnExecute"));
    // Neither button becomes the dialog's default when focused, so Enter is not tied to starting
    // or cancelling the upgrade.
    m_execute->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    m_cancel->setObjectName(QStringLiteral("cxBtnCancel"));
    m_cancel->setAutoDefault(false);
    connect(m_execute, &QPushButton::clicked, this, &TStructUpdateForm::Execute);
    connect(m_cancel, &QPushButton::clicked, this, &TStructUpdateForm::closeClicked);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_backup);
    buttons->addStretch(1);
    buttons->addWidget(m_execute);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(versions);
    layout->addWidget(progressLabel);
    layout->addWidget(m_progress);
    layout->addWidget(m_memo, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_backup, m_execute);
    setTabOrder(m_execute, m_cancel);
    m_backup->setFocus();

    refreshCurrentVersion();
    // Centred on the owner only when the owner is visible; otherwise the window keeps its default
    // placement.
    if (owner && owner->isVisible())
        move(owner->geometry().center() - QPoint(sizeHint().width() / 2, sizeHint().height() / 2));
}

QString TStructUpdateForm::VersionText(double version)
{
    return QLocale::system().toString(version, 'f', 3);
}

QString TStructUpdateForm::CurrentVersionLabel(double version)
{
    return QStringLiteral("Aktualna wersja struktur w bazie: ")
           + (version > 0 ? VersionText(version) : QStringLiteral("brak struktur"));
}

void TStructUpdateForm::refreshCurrentVersion()
{
    m_current->setText(CurrentVersionLabel(m_readVersion()));
}

void TStructUpdateForm::Execute()
{
    // Returns early when a run is already active, for example if processEvents inside a callback
    // delivers another call, and after a success, when the button stays disabled.
    if (m_running || !m_execute->isEnabled())
        return;
    if (!m_backup->isChecked()) {
        TUI::ShowMessageBox(this, m_texts.backupMissing, MessageBoxStyle::ErrorOk, QStringLiteral("Backup"));
        return;
    }
    m_running = true;
    // Nothing can be pressed while the scripts run; the window still repaints.
    m_execute->setEnabled(false);
    m_cancel->setEnabled(false);
    m_backup->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunReport report;
    report.memo = [this](const QString &line) {
        m_memo->appendPlainText(line);
        m_memo->verticalScrollBar()->setValue(m_memo->verticalScrollBar()->maximum());
        // Only non-input events are processed, so the memo repaints while clicks and keys wait
        // until the run returns.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    report.progress = [this](int position, int maximum) {
        m_progress->setMaximum(maximum);
        m_progress->setValue(position);
        m_progress->setTextVisible(true);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // The run is synchronous; the version label is reread before the cursor is restored, so it
    // shows the new state when the window becomes usable again.
    const bool ok = m_run(report);
    refreshCurrentVersion();
    QApplication::restoreOverrideCursor();
    m_running = false;
    m_backup->setEnabled(true);
    m_cancel->setEnabled(true);
    if (ok) {
        m_succeeded = true;
        m_cancel->setText(QStringLiteral("Zamknij"));
        m_cancel->setFocus();
    } else {
        // After a failure Wykonaj is enabled again so the upgrade can be retried.
        m_execute->setEnabled(true);
    }
}

void TStructUpdateForm::closeClicked()
{
    if (m_running)
        return;
    // m_succeeded decides what the caller sees: accept after a successful run, reject otherwise.
    if (m_succeeded)
        accept();
    else
        QDialog::reject();
}

void TStructUpdateForm::reject()
{
    // Esc and the close box act as the button: "Zamknij" after a successful run closes with OK.
    closeClicked();
}
