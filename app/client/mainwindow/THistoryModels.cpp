/*
 * Two read-only table models over copies of run and problem rows from the run journal. Each keeps
 * a QVector that Set replaces inside a model reset and reports a flat table with no child rows.
 * data formats the values: timestamps as text, codes through TRunJournal's name functions,
 * multi-line text on one line with the full text as tooltip, colours for bad outcomes, and counts
 * aligned right. Headers give Polish captions for the horizontal display role only.
 */
#include "app/client/mainwindow/THistoryModels.h"

#include <QBrush>
#include <QColor>

namespace {

QString stamp(const QDateTime &t)
{
    // An invalid time gives an empty cell rather than a formatted null time.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString oneLine(QString text)
{
    // "\r\n" is replaced before the bare '\n'; in the other order "a\r\nb" would become "a\r | b".
    return text.replace(QLatin1String("\r\n"), QLatin1String(" | ")).replace(QLatin1Char('\n'), QLatin1String(" | "));
}

} // namespace

// ------------------------------------------------------------------ runs

void TRunListModel::Set(const QVector<TRunJournal::Run> &runs)
{
    // The reset around the swap makes attached views drop their indexes and selection;
    // THistoryPage::Refresh restores its problem selection by id afterwards.
    beginResetModel();
    m_rows = runs;
    endResetModel();
}

int TRunListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent gets 0 rows, which keeps the model a flat table.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TRunListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TRunListModel::data(const QModelIndex &index, int role) const
{
    // ColumnCount, the last enum value, equals the number of columns, so it also bounds the column
    // index.
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return QVariant();
    const TRunJournal::Run &r = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColStarted: return stamp(r.startedAt);
        case ColKind: return TRunJournal::KindName(r.kind);
        case ColOutcome: return TRunJournal::OutcomeName(r.outcome);
        case ColDone: return r.done;
        case ColFailed: return r.failed;
        case ColFinished: return stamp(r.finishedAt);
        // Shows the program followed by the workstation in brackets.
        case ColProgram: return QStringLiteral("%1 (%2)").arg(r.program, r.workstation);
        case ColSummary: return oneLine(r.summary);
        }
    } else if (role == Qt::ToolTipRole && index.column() == ColSummary) {
        return r.summary;
    } else if (role == Qt::ForegroundRole && index.column() == ColOutcome) {
        // Failed or interrupted runs are red; an "ok" run that still counted failed items is
        // amber; any other outcome keeps the default colour.
        if (r.outcome == QLatin1String("failed") || r.outcome == QLatin1String("interrupted"))
            return QBrush(QColor(0xb0, 0x20, 0x20));
        if (r.outcome == QLatin1String("ok") && r.failed > 0)
            return QBrush(QColor(0xa0, 0x60, 0x00));
    } else if (role == Qt::TextAlignmentRole && (index.column() == ColDone || index.column() == ColFailed)) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

QVariant TRunListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColStarted: return QStringLiteral("Początek");
    case ColKind: return QStringLiteral("Rodzaj");
    case ColOutcome: return QStringLiteral("Wynik");
    case ColDone: return QStringLiteral("Wykonano");
    case ColFailed: return QStringLiteral("Problemy");
    case ColFinished: return QStringLiteral("Koniec");
    case ColProgram: return QStringLiteral("Program (stanowisko)");
    case ColSummary: return QStringLiteral("Podsumowanie");
    }
    return QVariant();
}

// ------------------------------------------------------------------ problems

void TProblemListModel::Set(const QVector<TRunJournal::Problem> &problems)
{
    beginResetModel();
    m_rows = problems;
    endResetModel();
}

int TProblemListModel::RowOf(qint64 problemId) const
{
    // A linear search returning the first match; Refresh uses it to find rows again after Set.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == problemId)
            return i;
    return -1;
}

int TProblemListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TProblemListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TProblemListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return QVariant();
    const TRunJournal::Problem &p = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColLastSeen: return stamp(p.lastSeen);
        case ColItemType: return TRunJournal::ItemTypeName(p.itemType);
        // An item without a label is shown by its id, e.g. id 42 gives "(id 42)".
        case ColItem: return p.itemLabel.isEmpty() ? QStringLiteral("(id %1)").arg(p.itemId) : p.itemLabel;
        case ColKind: return TRunJournal::KindName(p.syncKind);
        case ColProblem: return TRunJournal::ProblemName(p.problem);
        case ColReason: return oneLine(p.reason);
        case ColAttempts: return p.attempts;
        case ColFirstSeen: return stamp(p.firstSeen);
        }
    } else if (role == Qt::ToolTipRole && index.column() == ColReason) {
        return p.reason;
    } else if (role == Qt::ForegroundRole && index.column() == ColProblem && p.problem == QLatin1String("error")) {
        // Only the "error" problem code is coloured red in the Problem column.
        return QBrush(QColor(0xb0, 0x20, 0x20));
    } else if (role == Qt::TextAlignmentRole && index.column() == ColAttempts) {
        // The attempt count is aligned right like the run counts.
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

QVariant TProblemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColLastSeen: return QStringLiteral("Ostatnio");
    case ColItemType: return QStringLiteral("Pozycja");
    case ColItem: return QStringLiteral("Numer / indeks");
    case ColKind: return QStringLiteral("Rodzaj");
    case ColProblem: return QStringLiteral("Problem");
    case ColReason: return QStringLiteral("Przyczyna");
    case ColAttempts: return QStringLiteral("Prób");
    case ColFirstSeen: return QStringLiteral("Pierwszy raz");
    }
    return QVariant();
}
