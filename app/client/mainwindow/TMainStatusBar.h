#pragma once

#include <QStatusBar>

class QLabel;
class TDM;
class TTrayIcon;

// The main window's status bar: the last run's or command's result (with
// its time; the whole text as the tooltip), the open problems of the run
// journal and the background synchronisation at a glance (on or off, with
// the intervals as the tooltip; the tray icon follows it).
class TMainStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    TMainStatusBar(TDM *dm, TTrayIcon *tray, QLabel *problemCount, QWidget *parent);

    // A command's result, until the next report.
    void ShowCommandResult(const QString &text);
    QString CommandResultText() const;
    // A run's balloon: its title and first line; the whole text as the tooltip.
    void ShowRunResult(const QString &title, const QString &text);
    // Reads the background synchronisation's state again.
    void UpdateSyncStatus();
    // The hint of a switch whose pointer is still on its button follows the
    // switch: when one of its hints is shown, the current one replaces it.
    void FollowSwitchHint(const QString &current, const QStringList &hints);

    QLabel *BackgroundSyncStatus() const { return m_syncStatus; }

private:
    TDM *m_dm;
    TTrayIcon *m_tray;
    QLabel *m_syncStatus;
    QLabel *m_lastResult;
};
