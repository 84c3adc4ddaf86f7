/*
 * Chosen source columns read as check states plus "Tak"/"Nie" texts, and the checkable and
 * editable flags are removed from every cell so nothing can be toggled. SetCheckColumns replaces
 * the set and asks views to repaint all cells.
 */
#include "ui/dialogs/TCheckColumnsProxy.h"

void TCheckColumnsProxy::SetCheckColumns(const QSet<int> &columns)
{
    m_columns = columns;
    // The whole-range signal needs at least one cell; with no rows or columns, index(rowCount() -
    // 1, ...) would ask for row -1.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant TCheckColumnsProxy::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_columns.contains(index.column()))
        return QIdentityProxyModel::data(index, role);
    const QVariant raw = QIdentityProxyModel::data(index, Qt::EditRole);
    bool ok = false;
    const int value = raw.isNull() ? 0 : raw.toInt(&ok);
    // Only 0 and 1 count as known: a value of 2, a text such as "x" or a null all give an
    // unchecked box with no text.
    const bool known = !raw.isNull() && ok && (value == 0 || value == 1);
    switch (role) {
    case Qt::CheckStateRole: return known && value == 1 ? Qt::Checked : Qt::Unchecked;
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return known ? QVariant(value == 1 ? QStringLiteral("Tak") : QStringLiteral("Nie")) : QVariant();
    case Qt::EditRole: return raw;
    default: return QIdentityProxyModel::data(index, role);
    }
}

Qt::ItemFlags TCheckColumnsProxy::flags(const QModelIndex &index) const
{
    // Shown, never toggled.
    return QIdentityProxyModel::flags(index) & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
}
