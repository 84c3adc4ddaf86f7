#pragma once

#include <QSortFilterProxyModel>

// Orders the category tree by name, ignoring case, with "<Bez kategorii>"
// (the node of the products without a category) always first.
class TCategorySorter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TCategorySorter(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
