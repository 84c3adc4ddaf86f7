#pragma once

#include <QEvent>

#include <functional>

// One wait for the shop or WF-MAG on the application's thread, for as long
// as the object lives. While any wait is in progress the program shows that
// it is busy (its busy indicator at once: the desktop programs' busy cursor,
// which TUI sets; the window's own wait panel when the wait lasts) and the
// operator's input is discarded: clicks and keys made during a wait do
// nothing, neither then nor afterwards. Waits may nest; the outermost one
// decides. On other threads the object does nothing; without windows it only
// counts.
class TBusyWait
{
public:
    TBusyWait();
    ~TBusyWait();

    TBusyWait(const TBusyWait &) = delete;
    TBusyWait &operator=(const TBusyWait &) = delete;

    // Whether a wait is in progress on the application's thread.
    static bool Active();

    // Shown when a wait lasts longer than LongWaitMs, hidden at its end
    // (true, false). One handler per program: its main window's wait panel.
    static void SetLongWaitHandler(std::function<void(bool show)> handler);
    // Shown as the outermost wait begins, hidden as it ends (true, false):
    // the busy cursor of the desktop programs (set by TUI); none otherwise.
    // A handler set or removed during a wait takes the wait over.
    static void SetBusyIndicator(std::function<void(bool busy)> indicator);
    static constexpr int LongWaitMs = 400;

    // Handles what is queued for the program (without timers and network
    // events), so that input the window system kept while the program was
    // inside one call reaches whatever discards it now, instead of running
    // once the discarding has ended.
    static void ProcessQueuedInput();

    // Clicks, keys, wheel, shortcuts, context menus, touch and drops.
    static bool IsUserInput(QEvent::Type type);

private:
    bool m_counted = false;
};
