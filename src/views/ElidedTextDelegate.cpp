/*
 * Measures a cell's text again on each tooltip request, against the text rectangle the style
 * gives, and shows the whole text only if it was cut; other requests go to the base class.
 */
#include "ElidedTextDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

bool ElidedTextDelegate::IsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A copy is filled, because initStyleOption puts the index's text and font into it and the
    // measuring below reads both.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    // The view leaves this margin either side of a cell's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return item.fontMetrics.horizontalAdvance(item.text) > room.width() - 2 * margin;
}

bool ElidedTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid() || !IsCut(option, index))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Passing the cell's rectangle makes the tip vanish once the mouse leaves that cell.
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(),
                       view->visualRect(index));
    return true;
}
