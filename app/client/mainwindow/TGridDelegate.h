#pragma once

#include <QStyledItemDelegate>

// Draws check-box and picture-only cells centred in their column.
class TGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
