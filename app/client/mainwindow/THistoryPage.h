#pragma once

// The "Historia" page of the client's main window: the runs of the
// synchronisation (newest first) and the open problems of the run journal,
// filtered by kind, period and "only problems"; per problem "Ponów" (several
// at once: the order copied again, the product synchronised again), "Pokaż"
// (the order or product on its page) and "Odrzuć" (marked resolved without
// retrying). Its commands run through the window (TfAppMain::RunCommand),
// never inside another command. Also owns the status bar's count of open
// problems.

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;
class TDM;
class TfAppMain;
class TProblemListModel;
class TRunListModel;

class THistoryPage : public QWidget
{
    Q_OBJECT
public:
    THistoryPage(TDM *dm, TfAppMain *window);

    // Reads both lists again with the filters (keeps the selected problems).
    void Refresh();
    // Reads the number of open problems into the status bar's label.
    void UpdateProblemCount();

    // The commands (also for tests).
    void RetrySelected();
    void ShowSelected();
    void DismissSelected();
    // Enabled rules of the page's actions, from the selection.
    void UpdateActions();

    QAction *actRetry() const { return m_actRetry; }
    QAction *actShow() const { return m_actShow; }
    QAction *actDismiss() const { return m_actDismiss; }
    QAction *actRefresh() const { return m_actRefresh; }
    QComboBox *KindFilter() const { return m_kind; }
    QComboBox *PeriodFilter() const { return m_period; }
    QCheckBox *OnlyProblems() const { return m_onlyProblems; }
    QTableView *ProblemGrid() const { return m_problemGrid; }
    QTableView *RunGrid() const { return m_runGrid; }
    TProblemListModel *Problems() const { return m_problems; }
    TRunListModel *Runs() const { return m_runs; }
    QLabel *ProblemCountLabel() const { return m_count; }
    int OpenProblemCount() const { return m_openCount; }

private:
    QList<qint64> selectedProblemIds() const;

    TDM *m_dm;
    TfAppMain *m_window;
    QComboBox *m_kind = nullptr;
    QComboBox *m_period = nullptr;
    QCheckBox *m_onlyProblems = nullptr;
    QTableView *m_problemGrid = nullptr;
    QTableView *m_runGrid = nullptr;
    TProblemListModel *m_problems = nullptr;
    TRunListModel *m_runs = nullptr;
    QAction *m_actRetry = nullptr, *m_actShow = nullptr, *m_actDismiss = nullptr, *m_actRefresh = nullptr;
    QLabel *m_count = nullptr;
    int m_openCount = -1;
};
