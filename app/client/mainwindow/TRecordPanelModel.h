#pragma once

#include <QAbstractItemModel>
#include <QSqlRecord>
#include <QVector>

// A read-only vertical grid over one record: each row shows a caption and a
// field; group rows ("Adres", "Rodzaj") hold rows of their own. Column 0 is
// the caption, column 1 the value. Without a record every value is empty.
class TRecordPanelModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    struct Row {
        enum Kind { Text, Check, Memo, Group };
        QString caption;
        QString field;
        Kind kind = Text;
        QVector<Row> children;
    };

    explicit TRecordPanelModel(const QVector<Row> &rows, QObject *parent = nullptr);

    void SetRecord(const QSqlRecord &record);
    void Clear();
    bool HasRecord() const { return m_hasRecord; }
    const QSqlRecord &Record() const { return m_record; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // Every row in a flat list: top-level rows first by position, each with
    // its parent's position in this list (-1 for top level).
    struct Entry {
        Row row;
        int parent = -1;
        int rowInParent = 0;
        QVector<int> children;
    };
    const QVector<int> &childrenOf(const QModelIndex &parent) const;

    QVector<Entry> m_entries;
    QVector<int> m_top;
    QSqlRecord m_record;
    bool m_hasRecord = false;
};
