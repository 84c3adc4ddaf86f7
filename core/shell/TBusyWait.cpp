/*
 * Counts nested waits on the application's thread in shared globals. The outermost TBusyWait
 * installs an application-wide filter that swallows user input, shows the busy indicator and
 * starts a single-shot timer for the long-wait handler. Its destructor undoes all of this once the
 * count is back to zero. Objects made on other threads never touch the count.
 */
#include "core/shell/TBusyWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

namespace {

// Number of live counted waits; only the application's thread changes it.
int g_depth = 0;
std::function<void(bool)> g_longWaitHandler;
std::function<void(bool)> g_busyIndicator;
bool g_busyShown = false;

} // namespace

bool TBusyWait::IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop: return true;
    default: return false;
    }
}

namespace {

// Swallows the operator's input while a wait is in progress.
class InputDiscarder : public QObject
{
public:
    // Returning true stops the event, so user input reaches no object while the filter is
    // installed.
    bool eventFilter(QObject *, QEvent *event) override { return TBusyWait::IsUserInput(event->type()); }
};

InputDiscarder *g_discarder = nullptr;
QTimer *g_longWaitTimer = nullptr;
bool g_longWaitShown = false;

bool onApplicationThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

TBusyWait::TBusyWait()
{
    // With no application, or on another thread, m_counted stays false and the destructor does
    // nothing.
    if (!onApplicationThread())
        return;
    m_counted = true;
    // Only the wait that takes the depth from 0 to 1 sets things up; nested waits just count.
    if (g_depth++ > 0)
        return;
    g_discarder = new InputDiscarder;
    QCoreApplication::instance()->installEventFilter(g_discarder);
    if (g_busyIndicator) {
        g_busyShown = true;
        g_busyIndicator(true);
    }
    if (g_longWaitHandler) {
        g_longWaitTimer = new QTimer;
        g_longWaitTimer->setSingleShot(true);
        QObject::connect(g_longWaitTimer, &QTimer::timeout, [] {
            // The timer can fire after the wait ended or the handler was removed; these checks
            // keep the panel from showing then, or twice.
            if (g_depth > 0 && g_longWaitHandler && !g_longWaitShown) {
                g_longWaitShown = true;
                g_longWaitHandler(true);
            }
        });
        g_longWaitTimer->start(LongWaitMs);
    }
}

TBusyWait::~TBusyWait()
{
    // Only the wait that brings the depth back to 0 tears down. Queued input is flushed while the
    // discarder is still installed, and the discarder is removed last.
    if (!m_counted || --g_depth > 0)
        return;
    // Input that is still queued reaches the discarder, not the windows.
    ProcessQueuedInput();
    delete g_longWaitTimer;
    g_longWaitTimer = nullptr;
    if (g_longWaitShown) {
        g_longWaitShown = false;
        if (g_longWaitHandler)
            g_longWaitHandler(false);
    }
    if (g_busyShown) {
        g_busyShown = false;
        if (g_busyIndicator)
            g_busyIndicator(false);
    }
    delete g_discarder;
    g_discarder = nullptr;
}

bool TBusyWait::Active()
{
    return g_depth > 0 && onApplicationThread();
}

void TBusyWait::SetLongWaitHandler(std::function<void(bool)> handler)
{
    g_longWaitHandler = std::move(handler);
}

void TBusyWait::SetBusyIndicator(std::function<void(bool)> indicator)
{
    // The old indicator is told to hide before it is replaced, and the new one is shown at once if
    // a wait is running, so the busy state passes to it.
    if (g_busyShown && g_busyIndicator)
        g_busyIndicator(false);
    g_busyIndicator = std::move(indicator);
    g_busyShown = g_depth > 0 && g_busyIndicator;
    if (g_busyShown)
        g_busyIndicator(true);
}

void TBusyWait::ProcessQueuedInput()
{
    if (!onApplicationThread())
        return;
    // Socket notifier events are excluded, so no network replies are handled from inside this
    // call.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
}
