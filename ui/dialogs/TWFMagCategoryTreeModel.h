#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QSqlRecord>
#include <QVector>

class QSqlQuery;

// WF-MAG's article category tree as the pickers show it: rows of the
// integrator's category-tree view, each a node keyed by idTree and nested
// under the node whose key is its idTreeParent. One column, nazwa, read-only.
// A node whose parent key is empty, names no node of the result, or leads
// round in a circle is shown at the top level: no row is ever lost.
class TWFMagCategoryTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TWFMagCategoryTreeModel(QObject *parent = nullptr);

    // Reads every row of an executed query; children keep the query's order.
    void Load(QSqlQuery &query);
    void Clear();
    int NodeCount() const { return int(m_nodes.size()); }

    QVariant Value(const QModelIndex &index, const QString &field) const;
    QModelIndex IndexOfKey(const QString &idTree) const;
    // The first node (in tree order) whose ID_KATEGORII_TREE equals id.
    QModelIndex IndexOfCategoryTreeId(int id) const;
    // The node's ID_KATEGORII_TREE as an integer; 0 when null or no node.
    int CategoryTreeId(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node {
        QSqlRecord row;
        int parent = -1; // node number; -1 = top level
        int rowInParent = 0;
        QVector<int> children;
    };
    const QVector<int> &childrenOf(const QModelIndex &parent) const;
    QModelIndex indexOfNode(int node) const;

    QVector<Node> m_nodes;
    QVector<int> m_top;
    QHash<QString, int> m_byKey;
};
