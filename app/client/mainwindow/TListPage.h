#pragma once

// A page of the client's main window built around one shop list: a grid over
// a TSqlListModel whose columns the page defines next to the list's SQL.
// Sorting by a column reads the list again ordered by it (keeping the focused
// row); any change of selection or list makes the window read its enabled
// rules again. The pages (TProductsPage, and through TFilteredListPage
// TCustomersPage and TOrdersPage) are created by the window, which gives
// them its actions and routes its selection and refresh operations to them.

#include "app/client/mainwindow/TSqlListModel.h"
#include "app/client/mainwindow/TSqlTreeModel.h"

#include <QPair>
#include <QVariant>
#include <QVector>
#include <QWidget>

class QAction;
class QSplitter;
class QTableView;
class QToolBar;
class TDM;
class TLookupList;
class TOBJIni;
class TfAppMain;

class TListPage : public QWidget
{
    Q_OBJECT
public:
    // The focused row's id; -1 when the list is closed or empty.
    qint64 SelectedId() const;
    // A field of the focused row (null when there is none).
    QVariant FocusedValue(const QString &field) const;
    // Number of selected rows.
    int SelectedCount() const;
    // (id, field) of every selected row, in grid order.
    QVector<QPair<qint64, QVariant>> SelectedRows(const QString &field) const;

    QSplitter *Splitter() const { return m_splitter; }

    // The page's part of the window's layout (the window's section of the
    // UI settings file): the grid's columns and the order restored with them.
    virtual void LoadLayout(TOBJIni *ini, const QString &section);
    virtual void SaveLayout(TOBJIni *ini, const QString &section) const;

    // Null or blank.
    static bool IsEmptyValue(const QVariant &v);

protected:
    TListPage(TfAppMain *window, const char *name);

    // The page's list and its grid (named for the layout file); a shop list
    // read through the data module.
    void makeList(const QVector<TListColumn> &columns, const char *modelName, const char *gridName, QWidget *parent,
                  bool multiSelect);
    // Focuses the row of id (0: the first; when missing, the first if
    // firstWhenMissing, otherwise none).
    void focusRow(qint64 id, bool firstWhenMissing);
    int focusedRow() const;
    void showListError(const QString &text);

    static QToolBar *pageToolBar(const QString &title, QWidget *parent);
    // A button that shows its caption beside a small picture.
    static void compactButton(QToolBar *bar, QAction *action);
    static TListColumn col(const QString &caption, const char *field, TListColumn::Kind kind, int width);
    // Present in the row, never shown nor offered.
    static TListColumn hiddenCol(const char *field);
    // The "Poł." picture: 57 linked, 58 not linked.
    static TListColumn linkCol(const QString &linked, const QString &unlinked);
    // A value shown from a lookup list, sorted by the shown value.
    static TListColumn lookupCol(const QString &caption, const char *keyField, int width, TLookupList *list, const char *shown,
                                 const char *sortExpression, TListColumn::Kind kind = TListColumn::Text);
    static TTreeColumn treeCol(const QString &caption, const char *field, TTreeColumn::Kind kind, int width,
                               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool hidden = false);

    TfAppMain *m_window;
    TDM *m_dm;
    QSplitter *m_splitter = nullptr;
    QTableView *m_grid = nullptr;
    TSqlListModel *m_model = nullptr;

private:
    void sortList(int column, Qt::SortOrder order);
};
