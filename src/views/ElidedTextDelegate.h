#pragma once

#include <QStyledItemDelegate>

// Draws a cell like any other; when its text is cut to fit the column, the cell's hint is the
// whole text. A cell shown whole has no hint of its own, so the view's hint shows there.
class ElidedTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the cell's text is wider than the room the cell gives it.
    bool IsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
