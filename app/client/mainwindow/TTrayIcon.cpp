/*
 * Paces tray balloons so each one shown stays for at least MinimumShowMs before the next replaces
 * it. ShowBalloon records and signals every request at once. It then either displays the balloon
 * directly or queues it after dropping outdated waiting ones. A single-shot timer calls showNext,
 * which shows the oldest waiting balloon and restarts the timer while more are waiting.
 */
#include "app/client/mainwindow/TTrayIcon.h"

#include <algorithm>

namespace {

bool isAnnouncement(const QString &title, ITrayNotifier::Icon icon)
{
    // An announcement is recognised only by this exact title together with the information icon.
    return icon == ITrayNotifier::Information && title == QLatin1String("Synchronizacja w tle");
}

} // namespace

TTrayIcon::TTrayIcon(QObject *parent)
    : QSystemTrayIcon(parent)
{
    // The default rule needs a tray area and a visible icon. Tests can replace it.
    CanShow = [this] { return isSystemTrayAvailable() && isVisible(); };
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &TTrayIcon::showNext);
}

void TTrayIcon::ShowBalloon(const QString &title, const QString &text, ITrayNotifier::Icon icon, int milliseconds)
{
    // Balloons stay at most a minute.
    const int ms = qBound(0, milliseconds, 60000);
    QString shown = text;
    // Windows line breaks become single newlines before the text is recorded or signalled.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    LastTitle = title;
    LastText = shown;
    LastIcon = icon;
    emit balloonShown(title, shown, int(icon));

    const Balloon b{title, shown, icon, ms};
    // A balloon is shown at once only when nothing is waiting and the last one has had its minimum
    // time, or when no balloon has been shown yet (the timer is not started).
    if (m_queue.isEmpty() && (!m_sinceShown.isValid() || m_sinceShown.elapsed() >= MinimumShowMs)) {
        display(b);
        return;
    }
    // What waits and is now out of date goes.
    for (int i = int(m_queue.size()) - 1; i >= 0; --i)
        if (m_queue.at(i).title == title || isAnnouncement(m_queue.at(i).title, m_queue.at(i).icon))
            m_queue.removeAt(i);
    // Appended after the pruning, so a new balloon never removes itself.
    m_queue.append(b);
    // A running timer keeps its deadline. Otherwise the timer waits out the rest of the minimum,
    // for example 8000 - 3000 elapsed = 5000 ms.
    if (!m_next.isActive())
        m_next.start(int(std::max<qint64>(0, MinimumShowMs - m_sinceShown.elapsed())));
}

void TTrayIcon::display(const Balloon &b)
{
    // The clock restarts and Shown records the balloon even when nothing can be shown, so the
    // pacing and the record hold without a tray area.
    m_sinceShown.start();
    Shown.append({b.title, b.text});
    if (CanShow && CanShow()) {
        QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::Information;
        if (b.icon == ITrayNotifier::Warning)
            kind = QSystemTrayIcon::Warning;
        else if (b.icon == ITrayNotifier::Error)
            kind = QSystemTrayIcon::Critical;
        showMessage(b.title, b.text, kind, b.ms);
    }
}

void TTrayIcon::showNext()
{
    if (m_queue.isEmpty())
        return;
    display(m_queue.takeFirst());
    if (!m_queue.isEmpty())
        m_next.start(MinimumShowMs);
}
