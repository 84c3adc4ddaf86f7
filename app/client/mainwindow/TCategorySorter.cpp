/*
 * Sorts category-tree nodes by display text, ignoring case and following locale rules. When the
 * source is a TSqlTreeModel, any node with a negative id sorts before all real categories.
 */
#include "app/client/mainwindow/TCategorySorter.h"

#include "app/client/mainwindow/TSqlTreeModel.h"

TCategorySorter::TCategorySorter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
    setDynamicSortFilter(true);
}

// Two negative-id nodes, or two real ones, are compared by name. With any other source model, only
// the name comparison runs.
bool TCategorySorter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (auto *tree = qobject_cast<const TSqlTreeModel *>(sourceModel())) {
        const bool leftNone = tree->Value(left, QStringLiteral("id")).toLongLong() < 0;
        const bool rightNone = tree->Value(right, QStringLiteral("id")).toLongLong() < 0;
        if (leftNone != rightNone)
            return leftNone;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
