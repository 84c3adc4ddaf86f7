/*
 * Builds the category tree from a query result in one pass and serves it to views by node number.
 * Each row becomes a node in a flat vector, and the first node with each key is recorded. Parents
 * are resolved by key and circles are broken, then each node is appended to its parent's child
 * list or to the top list. Model indexes carry the node number as their internal id, so index,
 * parent and data look nodes up directly.
 */
#include "ui/dialogs/TWFMagCategoryTreeModel.h"

#include <QApplication>
#include <QSqlQuery>
#include <QStyle>

#include <functional>

TWFMagCategoryTreeModel::TWFMagCategoryTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

void TWFMagCategoryTreeModel::Load(QSqlQuery &query)
{
    beginResetModel();
    m_nodes.clear();
    m_top.clear();
    m_byKey.clear();
    while (query.next()) {
        Node n;
        n.row = query.record();
        const QString key = n.row.value(QStringLiteral("idTree")).toString().trimmed();
        // With duplicate keys the first row wins: children naming that key hang under it, and
        // later duplicates cannot be found by key.
        if (!key.isEmpty() && !m_byKey.contains(key))
            m_byKey.insert(key, int(m_nodes.size()));
        m_nodes.append(n);
    }
    // Parents by key; a node whose chain of parents comes back to itself is
    // cut loose there (a circle above a node is cut at its own first member).
    const int count = int(m_nodes.size());
    for (int i = 0; i < count; ++i) {
        const QString parentKey = m_nodes[i].row.value(QStringLiteral("idTreeParent")).toString().trimmed();
        // A parent key that names no loaded row maps to -1, so that node goes to the top level.
        m_nodes[i].parent = parentKey.isEmpty() ? -1 : m_byKey.value(parentKey, -1);
    }
    for (int i = 0; i < count; ++i) {
        int up = m_nodes[i].parent;
        // The walk stops after count steps, so a circle above i that does not include i ends
        // without hanging; only a chain returning to i cuts i. Example: with A under B and B under
        // A, A's walk reaches A and A becomes top-level; B's walk then reaches A, whose parent is
        // now -1, so B stays under A.
        for (int steps = 0; up >= 0 && up != i && steps <= count; ++steps)
            up = m_nodes[up].parent;
        if (up == i)
            m_nodes[i].parent = -1;
    }
    // Nodes are placed in row order, so siblings keep the query's order and rowInParent is the
    // position createIndex later uses.
    for (int i = 0; i < m_nodes.size(); ++i) {
        QVector<int> &siblings = m_nodes[i].parent < 0 ? m_top : m_nodes[m_nodes[i].parent].children;
        m_nodes[i].rowInParent = int(siblings.size());
        siblings.append(i);
    }
    endResetModel();
}

void TWFMagCategoryTreeModel::Clear()
{
    beginResetModel();
    m_nodes.clear();
    m_top.clear();
    m_byKey.clear();
    endResetModel();
}

const QVector<int> &TWFMagCategoryTreeModel::childrenOf(const QModelIndex &parent) const
{
    return parent.isValid() ? m_nodes.at(int(parent.internalId())).children : m_top;
}

QModelIndex TWFMagCategoryTreeModel::indexOfNode(int node) const
{
    if (node < 0 || node >= m_nodes.size())
        return QModelIndex();
    return createIndex(m_nodes.at(node).rowInParent, 0, quintptr(node));
}

QVariant TWFMagCategoryTreeModel::Value(const QModelIndex &index, const QString &field) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    return m_nodes.at(int(index.internalId())).row.value(field);
}

QModelIndex TWFMagCategoryTreeModel::IndexOfKey(const QString &idTree) const
{
    return indexOfNode(m_byKey.value(idTree.trimmed(), -1));
}

QModelIndex TWFMagCategoryTreeModel::IndexOfCategoryTreeId(int id) const
{
    // Depth first, in the order the tree shows its nodes.
    std::function<int(const QVector<int> &)> find = [&](const QVector<int> &nodes) {
        for (int n : nodes) {
            const QVariant v = m_nodes.at(n).row.value(QStringLiteral("ID_KATEGORII_TREE"));
            // A null ID_KATEGORII_TREE never matches, even when id is 0.
            if (!v.isNull() && v.toInt() == id)
                return n;
            const int below = find(m_nodes.at(n).children);
            if (below >= 0)
                return below;
        }
        return -1;
    };
    return indexOfNode(find(m_top));
}

int TWFMagCategoryTreeModel::CategoryTreeId(const QModelIndex &index) const
{
    const QVariant v = Value(index, QStringLiteral("ID_KATEGORII_TREE"));
    return v.isNull() ? 0 : v.toInt();
}

QModelIndex TWFMagCategoryTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    // An index from another model, or from a column other than 0, has no children here.
    if (parent.isValid() && (parent.model() != this || parent.column() != 0))
        return QModelIndex();
    const QVector<int> &children = childrenOf(parent);
    if (row >= children.size())
        return QModelIndex();
    return createIndex(row, 0, quintptr(children.at(row)));
}

QModelIndex TWFMagCategoryTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    return indexOfNode(m_nodes.at(int(child.internalId())).parent);
}

int TWFMagCategoryTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(parent).size());
}

int TWFMagCategoryTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TWFMagCategoryTreeModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const QSqlRecord &row = m_nodes.at(int(index.internalId())).row;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return row.value(QStringLiteral("nazwa")).toString().trimmed();
    case Qt::DecorationRole:
        if (row.value(QStringLiteral("Kind")).isNull())
            return QVariant(); // "<brak połączenia>" and other rows that are no category
        return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    default: return QVariant();
    }
}

Qt::ItemFlags TWFMagCategoryTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
