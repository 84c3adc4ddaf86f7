#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QAction;
class QWidget;

// Keys shared by actions of several pages (Ins, Del, F5, Ctrl+P, ...): one
// window shortcut per key, which runs the enabled action of the page on
// screen that carries the key; an action of another page never runs.
class TPageShortcuts : public QObject
{
    Q_OBJECT
public:
    // actionPages: each page-bound action with its page; currentPage reads
    // the page on screen; refreshRules re-reads the enabled rules first.
    TPageShortcuts(QWidget *window, const QList<QAction *> &actions, const QHash<QAction *, int> &actionPages,
                   std::function<int()> currentPage, std::function<void()> refreshRules);

private:
    void activated(const QKeySequence &key);

    QList<QAction *> m_actions;
    QHash<QAction *, int> m_actionPages;
    std::function<int()> m_currentPage;
    std::function<void()> m_refreshRules;
};
