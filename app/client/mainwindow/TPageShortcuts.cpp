/*
 * Gathers the distinct key sequences of page-bound actions and installs one window-wide QShortcut
 * for each. When a key fires, the enabled rules are re-read, the page on screen is asked for, and
 * the first enabled action of that page carrying the key is triggered.
 */
#include "app/client/mainwindow/TPageShortcuts.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

TPageShortcuts::TPageShortcuts(QWidget *window, const QList<QAction *> &actions, const QHash<QAction *, int> &actionPages,
                               std::function<int()> currentPage, std::function<void()> refreshRules)
    : QObject(window)
    , m_actions(actions)
    , m_actionPages(actionPages)
    , m_currentPage(std::move(currentPage))
    , m_refreshRules(std::move(refreshRules))
{
    // Keys are deduplicated because two QShortcuts with the same key in one window are ambiguous
    // in Qt, and neither of them would fire.
    QList<QKeySequence> keys;
    for (QAction *a : m_actions)
        if (m_actionPages.contains(a) && !a->shortcut().isEmpty() && !keys.contains(a->shortcut()))
            keys.append(a->shortcut());
    for (const QKeySequence &key : keys) {
        auto *sc = new QShortcut(key, window);
        sc->setContext(Qt::WindowShortcut);
        sc->setAutoRepeat(false);
        connect(sc, &QShortcut::activated, this, [this, key] { activated(key); });
    }
}

void TPageShortcuts::activated(const QKeySequence &key)
{
    // The rules are refreshed first so that isEnabled below reflects the current state.
    m_refreshRules();
    const int page = m_currentPage();
    for (QAction *a : m_actions) {
        if (a->shortcut() == key && m_actionPages.value(a, -1) == page && a->isEnabled()) {
            a->trigger();
            return;
        }
    }
}
