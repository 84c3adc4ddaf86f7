#pragma once

// A list page with two filter boxes and a record panel (the Customers and
// Orders pages): the page's toolbar (its commands, "Filtr:" with the two
// boxes, "Odśwież"), the grid on the left and a group box on the right that
// follows the focused row. The list is read with the statement's condition
// for the box ticked alone (none when both are ticked; nothing read when
// neither is). Its lines are read on the first visit of the page.

#include "app/client/mainwindow/TListPage.h"

#include <QList>

class QAbstractItemView;
class QCheckBox;
class QGroupBox;
class QVBoxLayout;

class TFilteredListPage : public TListPage
{
    Q_OBJECT
public:
    // Reads the list again (id -1: keep the focused row, 0: the first) and
    // the panel with it; quiet: no error box.
    void Refresh(qint64 id, bool quiet);
    // The first visit of the page: reads what is not read yet.
    void ReadIfClosed();
    // The data module's lookup lists of the columns, read again.
    virtual void RefreshLookups() {}

    // Adds the panel's view and the panel's width.
    void LoadLayout(TOBJIni *ini, const QString &section) override;
    void SaveLayout(TOBJIni *ini, const QString &section) const override;

protected:
    // What tells one such page from the other.
    struct Setup {
        QString toolBarTitle;             // also the toolbar's object name
        QList<QAction *> commands;        // before the filter
        QList<QAction *> compactCommands; // with the caption beside the picture
        QAction *refresh = nullptr;       // after the filter
        QString firstFilter, secondFilter;
        bool firstChecked = false, secondChecked = false;
        qint64 focusAfterFilter = -1; // the row focused after a filter box changed (see Refresh)
        const char *splitterName = "";
        const char *listSql = "";
        const char *firstOnlySql = "";  // condition for the first box alone
        const char *secondOnlySql = ""; // for the second
        QVector<TListColumn> columns;
        const char *modelName = "";
        const char *gridName = "";
        QString panelTitle;
        const char *panelName = ""; // its width is stored as "<panelName>.Width"
    };

    TFilteredListPage(TfAppMain *window, const char *name);
    // Builds the page; the panel's content goes into panelLayout() afterwards.
    void build(const Setup &setup);
    QGroupBox *panelBox() const { return m_panel; }
    QVBoxLayout *panelLayout() const { return m_panelLayout; }
    // The view of the panel (stored with the layout).
    void setPanelView(QAbstractItemView *view) { m_panelView = view; }

    // The focus moved to another row (not during a refresh).
    virtual void rowFocused(const QModelIndex &current) = 0;
    // The list was read again.
    virtual void listRead() = 0;

    QCheckBox *m_first = nullptr;
    QCheckBox *m_second = nullptr;

private:
    void readList(qint64 id, bool quiet);

    QString m_listSql, m_firstOnlySql, m_secondOnlySql;
    QGroupBox *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QAbstractItemView *m_panelView = nullptr;
};
