#pragma once

#include <QIdentityProxyModel>
#include <QSet>

// Shows chosen columns of a read-only list as check boxes: 1 checked ("Tak"),
// 0 unchecked ("Nie"), null unchecked without a text. The other columns pass
// through unchanged.
class TCheckColumnsProxy : public QIdentityProxyModel
{
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Columns of the source model (by number) shown as check boxes.
    void SetCheckColumns(const QSet<int> &columns);
    bool IsCheckColumn(int column) const { return m_columns.contains(column); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QSet<int> m_columns;
};
