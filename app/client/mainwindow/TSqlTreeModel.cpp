/*
 * Builds a read-only tree from the rows of an executed query. Load reads every row once into a
 * flat vector of nodes and indexes them by the key field's text. It then resolves each node's
 * parent through that index and fills the children and top-level lists, noting each node's place
 * among its siblings. The overridden Qt methods walk those lists. Each model index carries its
 * node's position in the flat vector as its internal id, so indexes hold only until the next Load
 * or Close reset.
 */
#include "app/client/mainwindow/TSqlTreeModel.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>

TSqlTreeModel::TSqlTreeModel(const QVector<TTreeColumn> &columns, const QString &keyField, const QString &parentField,
                             QObject *parent)
    : QAbstractItemModel(parent)
    , m_columns(columns)
    , m_keyField(keyField)
    , m_parentField(parentField)
{
}

void TSqlTreeModel::Load(QSqlQuery &query)
{
    // The whole rebuild sits inside one model reset, so views let go of every index before node
    // numbers change.
    beginResetModel();
    m_nodes.clear();
    m_top.clear();
    m_byKey.clear();
    while (query.next()) {
        Node n;
        n.row = query.record();
        const QVariant key = n.row.value(m_keyField);
        // A row whose key is null is not kept. When a key repeats, the first row keeps it and
        // every later row with that key is left out of the tree.
        if (key.isNull() || m_byKey.contains(key.toString()))
            continue; // a key seen twice would make the tree ambiguous
        // Keys are compared as text, so an integer 5 and a string "5" count as the same key.
        m_byKey.insert(key.toString(), int(m_nodes.size()));
        m_nodes.append(n);
    }
    const int count = int(m_nodes.size());
    for (int i = 0; i < count; ++i) {
        const QVariant p = m_nodes[i].row.value(m_parentField);
        // A parent key that no loaded row has maps to -1, which puts the node at the top level.
        int parent = p.isNull() ? -1 : m_byKey.value(p.toString(), -1);
        // A chain of parents that comes back to this node never reaches the
        // top level: the node is shown there instead.
        for (int hop = parent, steps = 0; hop >= 0 && steps <= count; ++steps) {
            // The walk up the chain is bounded by count + 1 steps. With A under B, B under A and C
            // under A, A's walk reaches A again and becomes top level, and so does B's. C's walk
            // loops A, B, A and so on until the bound, and C stays under A.
            if (hop == i) {
                parent = -1;
                break;
            }
            const QVariant pp = m_nodes[hop].row.value(m_parentField);
            hop = pp.isNull() ? -1 : m_byKey.value(pp.toString(), -1);
        }
        m_nodes[i].parent = parent;
    }
    // Sibling lists are built in a separate pass, after every parent is final. Children keep the
    // order of the query, and rowInParent is the node's position in its sibling list.
    for (int i = 0; i < count; ++i) {
        QVector<int> &siblings = m_nodes[i].parent < 0 ? m_top : m_nodes[m_nodes[i].parent].children;
        m_nodes[i].rowInParent = int(siblings.size());
        siblings.append(i);
    }
    m_open = true;
    endResetModel();
}

// Empties the tree under a reset, as Load does, and marks it closed.
void TSqlTreeModel::Close()
{
    beginResetModel();
    m_nodes.clear();
    m_top.clear();
    m_byKey.clear();
    m_open = false;
    endResetModel();
}

const QVector<int> &TSqlTreeModel::childrenOf(const QModelIndex &parent) const
{
    // An invalid parent stands for the top level.
    return parent.isValid() ? m_nodes[nodeOf(parent)].children : m_top;
}

QModelIndex TSqlTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 has children, as in rowCount.
    if (column < 0 || column >= m_columns.size() || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    const QVector<int> &children = childrenOf(parent);
    if (row < 0 || row >= children.size())
        return QModelIndex();
    // The internal id is the node's index in m_nodes, which nodeOf reads back.
    return createIndex(row, column, quintptr(children[row]));
}

QModelIndex TSqlTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    const int p = m_nodes[nodeOf(child)].parent;
    if (p < 0)
        return QModelIndex();
    // A parent index always points at column 0, at the parent's row among its own siblings.
    return createIndex(m_nodes[p].rowInParent, 0, quintptr(p));
}

int TSqlTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(parent).size());
}

int TSqlTreeModel::columnCount(const QModelIndex &) const
{
    return int(m_columns.size());
}

QModelIndex TSqlTreeModel::IndexOfKey(const QVariant &key) const
{
    if (key.isNull())
        return QModelIndex();
    // Looks the key up as text, the same way Load stored it. A null or unknown key gives an
    // invalid index, and a found key gives column 0.
    const int n = m_byKey.value(key.toString(), -1);
    if (n < 0)
        return QModelIndex();
    return createIndex(m_nodes[n].rowInParent, 0, quintptr(n));
}

QSqlRecord TSqlTreeModel::Record(const QModelIndex &index) const
{
    // An index from another model gives an empty record, so its internal id is never read as a
    // node here.
    return index.isValid() && index.model() == this ? m_nodes[nodeOf(index)].row : QSqlRecord();
}

QVariant TSqlTreeModel::Value(const QModelIndex &index, const QString &field) const
{
    return Record(index).value(field);
}

Qt::ItemFlags TSqlTreeModel::flags(const QModelIndex &index) const
{
    // Drops are accepted on the empty area as well as on each node. No item is editable.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
}

QVariant TSqlTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].caption;
    return QVariant();
}

QVariant TSqlTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return QVariant();
    const TTreeColumn &c = m_columns[index.column()];
    const QSqlRecord &row = m_nodes[nodeOf(index)].row;
    const QVariant v = row.value(c.field);
    switch (role) {
    case Qt::DisplayRole:
        // A null field shows an empty cell whatever the column kind.
        if (v.isNull())
            return QVariant();
        switch (c.kind) {
        // Uses the current locale with two decimals, for example 1234.5 with the locale's grouping
        // and decimal separators.
        case TTreeColumn::Currency: return QLocale().toString(v.toDouble(), 'f', 2);
        // Keeps only the date part of a date and time.
        case TTreeColumn::Date: return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        case TTreeColumn::Text: break;
        }
        return v.toString();
    case Qt::EditRole: return v;
    // Only the first column has a tooltip, and it is the raw value.
    case Qt::ToolTipRole: return index.column() == 0 ? v : QVariant();
    case Qt::DecorationRole:
        // Only the first column shows a picture, and only when NodeIcon is set.
        if (index.column() == 0 && NodeIcon)
            return NodeIcon(row);
        return QVariant();
    case Qt::TextAlignmentRole: return int(c.alignment);
    default: return QVariant();
    }
}
