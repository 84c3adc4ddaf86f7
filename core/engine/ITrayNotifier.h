#pragma once

#include <QString>

// Where background runs announce themselves: the client's tray icon. The
// headless runner has none; runs then write only their log entries.
class ITrayNotifier
{
public:
    enum Icon { Information, Warning, Error };
    virtual ~ITrayNotifier() = default;
    virtual void ShowBalloon(const QString &title, const QString &text, Icon icon, int milliseconds) = 0;
};
