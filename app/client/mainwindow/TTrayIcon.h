#pragma once

#include "core/engine/ITrayNotifier.h"

#include <QElapsedTimer>
#include <QPair>
#include <QList>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

// The client's tray icon: shows and hides the main window and carries the
// background synchronisation's balloon messages.
//
// Balloons come faster than anyone reads them (four timers, each with a
// start and a result). A balloon on screen stays there for at least
// MinimumShowMs before the next replaces it; the ones that come meanwhile
// wait in order. A waiting balloon is dropped when a newer one of the same
// title comes (a newer result of the same kind), and a start announcement
// ("Synchronizacja w tle" with the information icon) when anything comes
// after it: results are never hidden by the announcements of other runs.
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

    int MinimumShowMs = 8000;
    // The balloons put on screen, in order (title, text), and those waiting.
    QList<QPair<QString, QString>> Shown;
    int Waiting() const { return int(m_queue.size()); }
    // Whether a tray area exists to show balloons in (replaceable for tests).
    std::function<bool()> CanShow;

signals:
    void balloonShown(const QString &title, const QString &text, int icon);

private:
    struct Balloon {
        QString title, text;
        ITrayNotifier::Icon icon;
        int ms;
    };
    void display(const Balloon &b);
    void showNext();
    QList<Balloon> m_queue;
    QElapsedTimer m_sinceShown;
    QTimer m_next;
};
