/*
 * Flattens the given row tree into one vector of entries. Each model index carries its entry's
 * position as its internal id, so index, parent and data look entries up directly. Only two levels
 * are built: the top rows and their direct children. SetRecord swaps in a record and reports every
 * value cell as changed. data reads each row's field from that record and renders it by the row's
 * kind.
 */
#include "app/client/mainwindow/TRecordPanelModel.h"

#include <QFont>

TRecordPanelModel::TRecordPanelModel(const QVector<Row> &rows, QObject *parent)
    : QAbstractItemModel(parent)
{
    for (const Row &r : rows) {
        const int top = int(m_entries.size());
        // A top row's rowInParent is its position among top rows. Its children are appended right
        // after it, so the index top stays valid while they are added.
        m_entries.append({r, -1, int(m_top.size()), {}});
        m_top.append(top);
        for (const Row &c : r.children) {
            const int child = int(m_entries.size());
            m_entries.append({c, top, int(m_entries[top].children.size()), {}});
            m_entries[top].children.append(child);
        }
    }
}

void TRecordPanelModel::SetRecord(const QSqlRecord &record)
{
    m_record = record;
    m_hasRecord = true;
    // Only column 1 changes. The top rows are reported as one range, and each group's children as
    // a separate range, because a dataChanged range must share one parent.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, 1), index(int(m_top.size()) - 1, 1));
    for (int top : m_top)
        if (!m_entries[top].children.isEmpty()) {
            const QModelIndex p = createIndex(m_entries[top].rowInParent, 0, quintptr(top));
            emit dataChanged(index(0, 1, p), index(int(m_entries[top].children.size()) - 1, 1, p));
        }
}

void TRecordPanelModel::Clear()
{
    SetRecord(QSqlRecord());
    // SetRecord sets the flag to true, so it is cleared afterwards; from then on data returns
    // empty values.
    m_hasRecord = false;
}

const QVector<int> &TRecordPanelModel::childrenOf(const QModelIndex &parent) const
{
    // The root's children are m_top. Any other parent's internal id is its entry position.
    return parent.isValid() ? m_entries[int(parent.internalId())].children : m_top;
}

QModelIndex TRecordPanelModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only indices in column 0 have children.
    if (column < 0 || column > 1 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    const QVector<int> &children = childrenOf(parent);
    if (row < 0 || row >= children.size())
        return QModelIndex();
    return createIndex(row, column, quintptr(children[row]));
}

QModelIndex TRecordPanelModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    const int p = m_entries[int(child.internalId())].parent;
    return p < 0 ? QModelIndex() : createIndex(m_entries[p].rowInParent, 0, quintptr(p));
}

int TRecordPanelModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(parent).size());
}

int TRecordPanelModel::columnCount(const QModelIndex &) const
{
    return 2;
}

Qt::ItemFlags TRecordPanelModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant TRecordPanelModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? QStringLiteral("Pole") : QStringLiteral("Wartość");
}

QVariant TRecordPanelModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Row &r = m_entries[int(index.internalId())].row;
    if (index.column() == 0) {
        if (role == Qt::DisplayRole)
            return r.caption;
        if (role == Qt::FontRole && r.kind == Row::Group) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    }
    if (r.kind == Row::Group)
        return QVariant();
    // Without a record, every value is null.
    const QVariant v = m_hasRecord ? m_record.value(r.field) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (r.kind == Row::Check)
            return QVariant();
        return v.isNull() ? QVariant() : QVariant(v.toString().trimmed());
    case Qt::EditRole: return v;
    case Qt::CheckStateRole:
        if (r.kind == Row::Check)
            return !v.isNull() && v.toInt() == 1 ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ToolTipRole:
        if (r.kind == Row::Check)
            return v.isNull() ? QVariant() : QVariant(v.toInt() == 1 ? QStringLiteral("Tak") : QStringLiteral("Nie"));
        // A memo row shows its full, untrimmed value as the tooltip.
        if (r.kind == Row::Memo)
            return v;
        return QVariant();
    default: return QVariant();
    }
}
