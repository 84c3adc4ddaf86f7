/*
 * Paints cells whose only content is a check state, or only a picture, centred in the cell; every
 * other cell is left to QStyledItemDelegate. It first draws the cell's background and selection
 * through the style with all content removed, then draws the indicator or the icon on top.
 */
#include "app/client/mainwindow/TGridDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

void TGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant check = index.data(Qt::CheckStateRole);
    const QVariant text = index.data(Qt::DisplayRole);
    const QVariant icon = index.data(Qt::DecorationRole);
    // A check state with no text is checkOnly; a picture with neither check nor text is iconOnly.
    // A cell with both text and a check goes to the default painting.
    const bool checkOnly = check.isValid() && !text.isValid();
    const bool iconOnly = !check.isValid() && !text.isValid() && icon.isValid();
    if (!checkOnly && !iconOnly) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The background and selection as for any cell, without its content.
    opt.features &=
        ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay);
    opt.text.clear();
    opt.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    if (checkOnly) {
        QStyleOptionViewItem box = option;
        // The indicator's own size: the cell option above no longer says it
        // has a check indicator, so the style would give it no room.
        box.rect = QRect(0, 0, style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget),
                         style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget));
        box.rect.moveCenter(option.rect.center());
        // The focus flag is removed so the indicator draws no frame of its own; only Qt::Checked
        // gives State_On, so a partially checked state is drawn as off.
        box.state = option.state & ~QStyle::State_HasFocus;
        box.state |= check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    } else {
        const QIcon ic = qvariant_cast<QIcon>(icon);
        // The icon is at most 16 px and 4 px smaller than the cell: a 20 px row gives 16, an 18 px
        // row gives 14.
        const int side = qMin(16, option.rect.height() - 4);
        QRect r(0, 0, side, side);
        r.moveCenter(option.rect.center());
        ic.paint(painter, r);
    }
}
