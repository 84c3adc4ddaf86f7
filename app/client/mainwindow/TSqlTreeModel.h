#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QSqlRecord>
#include <QVector>

#include <functional>

class QSqlQuery;

// One column of a tree list.
struct TTreeColumn {
    enum Kind { Text, Currency, Date };
    QString caption;
    QString field;
    Kind kind = Text;
    int width = 120;
    bool hidden = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A read-only tree built from the rows of a query: each row is a node keyed
// by keyField and nested under the row whose key equals its parentField. Rows
// without a parent, with a parent that is not in the result, or caught in a
// cycle of parents are at the top level, so no row is ever lost.
class TSqlTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    TSqlTreeModel(const QVector<TTreeColumn> &columns, const QString &keyField, const QString &parentField,
                  QObject *parent = nullptr);

    // The refreshing mark: 1 while the tree is being refreshed.
    int Tag = 0;

    // Reads every row of an executed query and opens the tree.
    void Load(QSqlQuery &query);
    void Close();
    bool IsOpen() const { return m_open; }

    const QVector<TTreeColumn> &Columns() const { return m_columns; }
    QModelIndex IndexOfKey(const QVariant &key) const;
    QVariant Value(const QModelIndex &index, const QString &field) const;
    QSqlRecord Record(const QModelIndex &index) const;
    int NodeCount() const { return int(m_nodes.size()); }

    // The picture of a node (none by default).
    std::function<QIcon(const QSqlRecord &row)> NodeIcon;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node {
        QSqlRecord row;
        int parent = -1; // node index, -1 = top level
        int rowInParent = 0;
        QVector<int> children;
    };
    const QVector<int> &childrenOf(const QModelIndex &parent) const;
    int nodeOf(const QModelIndex &index) const { return int(index.internalId()); }

    QVector<TTreeColumn> m_columns;
    QString m_keyField, m_parentField;
    bool m_open = false;
    QVector<Node> m_nodes;
    QVector<int> m_top;
    QHash<QString, int> m_byKey;
};
