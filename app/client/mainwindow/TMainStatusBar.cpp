/*
 * Lays out the main window's status bar and keeps it current. A stretching label on the left shows
 * the last command or run result. Two permanent labels sit on the right: the problem count label
 * passed in by the caller, and the background synchronisation label. Each result is stamped with
 * the current time (HH:mm) and keeps its full text in the tooltip, which CommandResultText reads
 * back.
 */
#include "app/client/mainwindow/TMainStatusBar.h"

#include "app/client/mainwindow/TTrayIcon.h"
#include "core/engine/TDM.h"
#include "core/settings/TAppConfig.h"
#include "ui/common/ProgramIcons.h"

#include <QLabel>
#include <QTime>

TMainStatusBar::TMainStatusBar(TDM *dm, TTrayIcon *tray, QLabel *problemCount, QWidget *parent)
    : QStatusBar(parent)
    , m_dm(dm)
    , m_tray(tray)
{
    m_syncStatus = new QLabel(this);
    m_syncStatus->setObjectName(QStringLiteral("lblBackgroundSync"));
    m_syncStatus->setContentsMargins(6, 0, 6, 0);
    m_lastResult = new QLabel(this);
    m_lastResult->setObjectName(QStringLiteral("lblLastRun"));
    addWidget(m_lastResult, 1);
    addPermanentWidget(problemCount);
    addPermanentWidget(m_syncStatus);
    setSizeGripEnabled(true);
}

void TMainStatusBar::ShowCommandResult(const QString &text)
{
    m_lastResult->setText(QStringLiteral("%1 %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm")), text));
    m_lastResult->setToolTip(text);
}

QString TMainStatusBar::CommandResultText() const
{
    // The tooltip is read because it holds the text without the time prefix.
    return m_lastResult->toolTip();
}

void TMainStatusBar::ShowRunResult(const QString &title, const QString &text)
{
    // Only the first line goes on the bar. "Done\n3 errors" shows "HH:mm title: Done" and keeps
    // both lines in the tooltip.
    const QString line = text.section(QLatin1Char('\n'), 0, 0);
    m_lastResult->setText(QStringLiteral("%1 %2: %3").arg(QTime::currentTime().toString(QStringLiteral("HH:mm")), title, line));
    m_lastResult->setToolTip(text);
}

void TMainStatusBar::FollowSwitchHint(const QString &current, const QStringList &hints)
{
    const QString shown = currentMessage();
    // Replaces only a temporary message that is one of the switch's hints and not already the
    // current one.
    if (shown != current && hints.contains(shown))
        showMessage(current);
}

void TMainStatusBar::UpdateSyncStatus()
{
    const bool on = m_dm->IsBackgroundSyncActive();
    const QString text =
        on ? QStringLiteral("Synchronizacja w tle: włączona") : QStringLiteral("Synchronizacja w tle: wyłączona");
    // Returns early when the state is unchanged, so the style sheet, tooltip and tray icon change
    // only when synchronisation is switched on or off.
    if (m_syncStatus->text() == text)
        return;
    m_syncStatus->setText(text);
    m_syncStatus->setStyleSheet(on ? QStringLiteral("QLabel { color: #1e6b2f; font-weight: 600; }")
                                   : QStringLiteral("QLabel { color: #6b6f75; }"));
    QStringList intervals;
    if (TAppConfig *config = m_dm->AppConfig()) {
        const TWFMAGConfig *wf = config->WFMAGConfigDB();
        // Intervals of 0 or less are left out; the tooltip stays empty when synchronisation is off
        // or no interval is set.
        if (wf->SyncTimePrice > 0)
            intervals << QStringLiteral("ceny co %1 min").arg(wf->SyncTimePrice);
        if (wf->SyncTimeStock > 0)
            intervals << QStringLiteral("stany co %1 min").arg(wf->SyncTimeStock);
        if (wf->SyncTimeOrder > 0)
            intervals << QStringLiteral("zamówienia co %1 min").arg(wf->SyncTimeOrder);
        if (wf->SyncTimeInventData > 0)
            intervals << QStringLiteral("dane towarów co %1 min").arg(wf->SyncTimeInventData);
    }
    m_syncStatus->setToolTip(on && !intervals.isEmpty() ? intervals.join(QStringLiteral(", ")) : QString());
    // The tray may be null, in which case only the label changes.
    if (m_tray)
        m_tray->setIcon(ProgramIcon(on ? QStringLiteral("ostrolink-sync") : QStringLiteral("ostrolink")));
}
