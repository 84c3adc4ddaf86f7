#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSqlRecord>
#include <QVector>

class QSqlQuery;

// A read-only list over the rows of a forward-only query (WF-MAG answers are
// read once, front to back): every row is read when the list is loaded. The
// columns are the query's fields; a field's caption is set by the program.
class TQueryRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TQueryRowsModel(QObject *parent = nullptr);

    // Reads every row of an executed query (positioned before its first row);
    // with maxRows >= 0 at most that many, Truncated() telling whether the
    // query had more.
    void Load(QSqlQuery &query, int maxRows = -1);
    bool Truncated() const { return m_truncated; }
    void Clear();

    void SetCaption(const QString &field, const QString &caption);
    int FieldIndex(const QString &field) const;
    QVariant Value(int row, const QString &field) const;
    const QSqlRecord &Record(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QSqlRecord m_fields;
    QVector<QSqlRecord> m_rows;
    bool m_truncated = false;
    QHash<QString, QString> m_captions; // upper-case field name -> caption
};
