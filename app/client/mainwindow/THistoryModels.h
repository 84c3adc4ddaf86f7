#pragma once

#include "core/engine/TRunJournal.h"

#include <QAbstractTableModel>
#include <QVector>

// The lists of the "Historia" page: read-only tables over rows the run
// journal read (TRunJournal::ReadRuns / ReadOpenProblems). They hold copies
// of the rows; Set replaces them all.
class TRunListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColStarted, ColKind, ColOutcome, ColDone, ColFailed, ColFinished, ColProgram, ColSummary, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    void Set(const QVector<TRunJournal::Run> &runs);
    const TRunJournal::Run &Row(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<TRunJournal::Run> m_rows;
};

class TProblemListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColLastSeen, ColItemType, ColItem, ColKind, ColProblem, ColReason, ColAttempts, ColFirstSeen, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    void Set(const QVector<TRunJournal::Problem> &problems);
    const TRunJournal::Problem &Row(int row) const { return m_rows.at(row); }
    // The row of a problem id; -1 when it is not listed.
    int RowOf(qint64 problemId) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<TRunJournal::Problem> m_rows;
};
