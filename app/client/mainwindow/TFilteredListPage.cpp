/*
 * Builds a list page whose toolbar holds two filter check boxes, with the grid on the left of a
 * horizontal splitter and a group box panel on the right. build keeps the three SQL texts from the
 * Setup, sends the grid's current-row changes to rowFocused and sends both boxes' toggles to
 * Refresh. Refresh goes through readList, which closes the model and opens it again with the
 * condition the boxes select, then calls listRead and the window's UpdateActions. While readList
 * runs, the model's Tag is 1, and the current-row handler ignores the focus moves the reload
 * causes. LoadLayout and SaveLayout add the panel view's layout and the panel's width to what the
 * base class stores.
 */
#include "app/client/mainwindow/TFilteredListPage.h"

#include "app/client/mainwindow/TfAppMain.h"
#include "ui/common/TOBJIni.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Puts the "Filtr:" label and two check boxes into one horizontal widget parented to the toolbar,
// and returns the boxes through the reference-to-pointer parameters so build can fill m_first and
// m_second directly.
QWidget *filterBox(QToolBar *bar, QCheckBox *&first, const QString &firstText, QCheckBox *&second, const QString &secondText,
                   bool firstChecked, bool secondChecked)
{
    auto *box = new QWidget(bar);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(8, 0, 8, 0);
    l->setSpacing(10);
    auto *label = new QLabel(QStringLiteral("Filtr:"), box);
    first = new QCheckBox(firstText, box);
    second = new QCheckBox(secondText, box);
    first->setChecked(firstChecked);
    second->setChecked(secondChecked);
    l->addWidget(label);
    l->addWidget(first);
    l->addWidget(second);
    return box;
}

} // namespace

TFilteredListPage::TFilteredListPage(TfAppMain *window, const char *name)
    : TListPage(window, name)
{
}

void TFilteredListPage::build(const Setup &setup)
{
    // The statements are copied into QStrings because readList needs them on every refresh, long
    // after the Setup passed in here is gone.
    m_listSql = QString::fromUtf8(setup.listSql);
    m_firstOnlySql = QString::fromUtf8(setup.firstOnlySql);
    m_secondOnlySql = QString::fromUtf8(setup.secondOnlySql);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    QToolBar *bar = pageToolBar(setup.toolBarTitle, this);
    for (QAction *a : setup.commands)
        bar->addAction(a);
    bar->addSeparator();
    bar->addWidget(
        filterBox(bar, m_first, setup.firstFilter, m_second, setup.secondFilter, setup.firstChecked, setup.secondChecked));
    bar->addSeparator();
    bar->addAction(setup.refresh);
    for (QAction *a : setup.compactCommands)
        compactButton(bar, a);
    layout->addWidget(bar);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QString::fromLatin1(setup.splitterName));
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    // The grid is added to the splitter explicitly so it is pane 0, left of the panel; the stretch
    // factors and LoadLayout's sizes below rely on that order.
    makeList(setup.columns, setup.modelName, setup.gridName, m_splitter, false);
    m_splitter->addWidget(m_grid);

    m_panel = new QGroupBox(setup.panelTitle, m_splitter);
    m_panel->setObjectName(QString::fromLatin1(setup.panelName));
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(4, 8, 4, 4);
    m_splitter->addWidget(m_panel);
    // All extra width goes to the grid when the window grows, while the panel keeps its own;
    // 900/267 is only the starting split until LoadLayout applies the stored width.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes({900, 267});

    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                // Tag 1 means readList is reloading, so the moves it causes are not reported; a
                // move to another column of the same row is not a new record either.
                if (m_model->Tag == 1 || current.row() == previous.row())
                    return;
                rowFocused(current);
                m_window->UpdateActions();
            });
    const qint64 focus = setup.focusAfterFilter;
    // focus is captured by value from Setup, so each toggle refreshes with the same target: -1
    // keeps the record that was focused.
    connect(m_first, &QCheckBox::toggled, this, [this, focus] { Refresh(focus, false); });
    connect(m_second, &QCheckBox::toggled, this, [this, focus] { Refresh(focus, false); });
}

void TFilteredListPage::readList(qint64 id, bool quiet)
{
    m_model->Tag = 1;
    // For -1 the focused record's id is taken before Close, because afterwards the row no longer
    // has one; with a closed model or no focused row it becomes 0, the first row.
    if (id < 0) {
        const int row = focusedRow();
        id = m_model->IsOpen() && row >= 0 ? m_model->Id(row) : 0;
    }
    m_grid->setUpdatesEnabled(false);
    m_model->Close();
    const bool first = m_first->isChecked(), second = m_second->isChecked();
    // Neither box ticked: the model stays closed and the list is empty. Both ticked: an empty
    // condition. One ticked: that box's condition, e.g. only m_second gives m_secondOnlySql.
    if (first || second) {
        const QString where = first && second ? QString() : first ? m_firstOnlySql : m_secondOnlySql;
        QString error;
        // A failed Open only shows the error (unless quiet); the steps after it still run, so
        // updates are re-enabled and Tag is reset either way.
        if (!m_model->Open(m_listSql, where, {}, &error) && !quiet)
            showListError(error);
    }
    m_grid->setUpdatesEnabled(true);
    focusRow(id, true);
    // Tag is cleared only after focusRow, so its move never reaches rowFocused; Refresh calls
    // listRead afterwards for the panel instead.
    m_model->Tag = 0;
}

void TFilteredListPage::Refresh(qint64 id, bool quiet)
{
    readList(id, quiet);
    listRead();
    m_window->UpdateActions();
}

void TFilteredListPage::ReadIfClosed()
{
    // A model left closed because neither box is ticked counts as not read, so each later call
    // reads it again.
    if (m_model->IsOpen())
        return;
    RefreshLookups();
    Refresh(-1, false);
}

void TFilteredListPage::LoadLayout(TOBJIni *ini, const QString &section)
{
    TListPage::LoadLayout(ini, section);
    if (m_panelView)
        ini->RestoreViewLayout(m_panelView, section);
    // The default is the designed width: the splitter's own sizes are not laid
    // out yet while the window is being created.
    QVariant v;
    // 267 is used when nothing is stored, the same width build designs.
    ini->ReadValue(section, m_panel->objectName() + QStringLiteral(".Width"), v, TOBJIni::vtInteger, 267);
    // A stored width of 40 or less is ignored. total keeps at least 200 px for the grid when the
    // splitter is still unsized: width 0 and stored 300 give total 500 and sizes {200, 300}.
    if (v.toInt() > 40) {
        const int total = qMax(m_splitter->width(), v.toInt() + 200);
        m_splitter->setSizes({total - v.toInt(), v.toInt()});
    }
}

void TFilteredListPage::SaveLayout(TOBJIni *ini, const QString &section) const
{
    TListPage::SaveLayout(ini, section);
    if (m_panelView)
        ini->SaveViewLayout(m_panelView, section);
    // value(1) yields 0 if the splitter has no second pane.
    ini->WriteValue(section, m_panel->objectName() + QStringLiteral(".Width"), TOBJIni::vtInteger, m_splitter->sizes().value(1));
}
