#include "TTrayIcon.h"

TTrayIcon::TTrayIcon(QObject *parent)
    : QSystemTrayIcon(parent)
{
}

void TTrayIcon::ShowBalloon(const QString &title, const QString &text, ITrayNotifier::Icon icon, int milliseconds)
{
    // Balloons stay at most a minute.
    const int ms = qBound(0, milliseconds, 60000);
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::Information;
    if (icon == ITrayNotifier::Warning)
        kind = QSystemTrayIcon::Warning;
    else if (icon == ITrayNotifier::Error)
        kind = QSystemTrayIcon::Critical;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    LastTitle = title;
    LastText = shown;
    LastIcon = icon;
    if (isSystemTrayAvailable() && isVisible())
        showMessage(title, shown, kind, ms);
    emit balloonShown(title, shown, int(icon));
}
