#pragma once

#include "ITrayNotifier.h"

#include <QSystemTrayIcon>

// The client's tray icon: shows and hides the main window and carries the
// background synchronisation's balloon messages.
class TTrayIcon : public QSystemTrayIcon, public ITrayNotifier
{
    Q_OBJECT
public:
    explicit TTrayIcon(QObject *parent = nullptr);

    void ShowBalloon(const QString &title, const QString &text, ITrayNotifier::Icon icon, int milliseconds) override;

    // The last balloon asked for (also where no tray area exists).
    QString LastTitle;
    QString LastText;
    ITrayNotifier::Icon LastIcon = ITrayNotifier::Information;

signals:
    void balloonShown(const QString &title, const QString &text, int icon);
};
