/*
 * Shows the share tree with a tick box in front of nodes and turns mouse, keyboard and
 * accessibility input on a box into one signal, boxClicked. The view does not change the box's
 * state itself; whoever handles the signal does that and then calls UpdateBox. Everything about a
 * node is read from its data roles, and a box counts as shown only when both its pointer and its
 * state picture are set. The delegate alone computes where label and box lie, and the view asks it
 * for hit tests, so clicks match what is painted.
 */
#include "ShareTreeView.h"

#include "NodeCheckBox.h"
#include "ProgressStrip.h"
#include "SearchPictures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

NodeCheckBox* BoxOf(const QTreeWidgetItem* node)
{
    // A role that was never set yields a null pointer, so a missing node and a node without a box
    // look the same to callers.
    return node ? static_cast<NodeCheckBox*>(node->data(0, BoxRole).value<void*>()) : nullptr;
}

int PictureOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, PictureRole).toInt() : 0;
}

// Unlike the two lookups above, this one needs a node that is not null. A location that is set but
// empty is returned as it is; the caption stands in only when none was set.
QString LocationOf(const QTreeWidgetItem* node)
{
    const QVariant location = node->data(0, LocationRole);
    return location.isValid() ? location.toString() : node->text(0);
}

namespace {
// Qt's item views carry out an accessibility client's "Toggle" on a row as a selection or
// deselection of that one row alone (a plain Select or Deselect, never Clear), which the view's
// own clicks and keys never ask for. On a node with a box it is a click on the box instead.
class ToggleAsBoxClick : public QItemSelectionModel
{
public:
    ToggleAsBoxClick(ShareTreeView* view) : QItemSelectionModel(view->model(), view), m_view(view)
    {
    }

    using QItemSelectionModel::select;
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // Select with Rows passes this test. ClearAndSelect carries Clear and SelectCurrent
        // carries Current, so both go on to the ordinary selection.
        const bool toggle = (command & (Select | Deselect)) && !(command & (Clear | Current));
        QTreeWidgetItem* node = m_view->itemFromIndex(index);
        if (toggle && BoxOf(node)) {
            emit m_view->boxClicked(node);
            // Returning here leaves the selection as it was; the request has been used up by the
            // box.
            return;
        }
        QItemSelectionModel::select(index, command);
    }

private:
    ShareTreeView* m_view;
};
} // namespace

ShareTreeView::ShareTreeView(QWidget* parent) : QTreeWidget(parent)
{
    QItemSelectionModel* qtOwn = selectionModel();
    setSelectionModel(new ToggleAsBoxClick(this));
    // setSelectionModel does not delete the model it replaces, and the view uses that one until
    // the call is done, hence this order.
    delete qtOwn;
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(19);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not own its delegate; the parent given here frees it. DelegateRect casts the
    // delegate to this type unchecked, so no other kind may be installed.
    setItemDelegate(new ShareTreeDelegate(this));
    // Qt takes one row's height for all rows. That fits here because the slot for the box adds to
    // a row's width and not to its height.
    setUniformRowHeights(true);
    // Long paths differ at their ends: a path too long for the tree is cut in the middle.
    setTextElideMode(Qt::ElideMiddle);
}

namespace {
// Captions by letters ignoring case, then as written.
bool Before(const QString& one, const QString& other)
{
    const int order = QString::compare(one, other, Qt::CaseInsensitive);
    // Captions that differ only in case still get a fixed order: "Docs" comes before "docs", as
    // capitals have the lower codes. Only identical captions tie.
    return order != 0 ? order < 0 : QString::compare(one, other, Qt::CaseSensitive) < 0;
}
} // namespace

void ShareTreeView::InsertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* child)
{
    InsertSorted(parent, QList<QTreeWidgetItem*>{child});
}

// The siblings must already be in this order, since places are found by binary search. With
// siblings b, d and new a, c1, c2, e, the places are 0, 1, 1, 2. The runs go in at 0, at 1 + 1 = 2
// and at 2 + 3 = 5, giving a, b, c1, c2, d, e.
void ShareTreeView::InsertSorted(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& children)
{
    std::vector<std::pair<QString, QTreeWidgetItem*>> added;
    added.reserve(size_t(children.size()));
    for (QTreeWidgetItem* child : children)
        added.emplace_back(child->text(0), child);
    // Among equal captions the earlier stays first, as among the siblings already there.
    std::stable_sort(added.begin(), added.end(), [](const auto& one, const auto& other) {
        return Before(one.first, other.first);
    });
    QStringList siblings;
    siblings.reserve(parent->childCount());
    for (int i = 0; i < parent->childCount(); ++i)
        siblings << parent->child(i)->text(0);
    const auto placeOf = [&](const QString& caption) {
        // The upper bound puts a new child after siblings with the same caption.
        return int(std::upper_bound(siblings.begin(), siblings.end(), caption, Before) -
                   siblings.begin());
    };
    // Places refer to the captions as copied before any insertion, so each run is moved on by the
    // number of children already put in.
    int insertedBefore = 0;
    for (size_t i = 0; i < added.size();) {
        const int place = placeOf(added[i].first);
        QList<QTreeWidgetItem*> run;
        // Sorted children have places that never go down, so equal places are neighbours. The
        // first test always holds, so every run has at least one child and the outer loop moves
        // on.
        for (; i < added.size() && placeOf(added[i].first) == place; ++i)
            run << added[i].second;
        parent->insertChildren(place + insertedBefore, run);
        insertedBefore += int(run.size());
    }
}

QRect ShareTreeView::BoxRect(const QTreeWidgetItem* node) const
{
    // The delegate's paint asks for the same two things, so a box that is not drawn cannot be
    // clicked.
    if (!BoxOf(node) || !node->data(0, StatePictureRole).toInt())
        return {};
    return DelegateRect(node, &ShareTreeDelegate::BoxRect);
}

QRect ShareTreeView::LabelRect(const QTreeWidgetItem* node) const
{
    return DelegateRect(node, &ShareTreeDelegate::LabelRect);
}

QRect ShareTreeView::DelegateRect(const QTreeWidgetItem* node, DelegatePart part) const
{
    const QModelIndex index = indexFromItem(node);
    const QRect row = visualRect(index);
    if (!row.isValid() || row.isEmpty())
        return {};
    QStyleOptionViewItem option;
    // Brings in the view's font, icon size and widget, on which the style's text position depends;
    // without them the result could differ from what was painted.
    initViewItemOption(&option);
    option.rect = row;
    return (static_cast<ShareTreeDelegate*>(itemDelegate())->*part)(option, index);
}

void ShareTreeView::UpdateBox(QTreeWidgetItem* node)
{
    // The state is a plain field whose change notifies nobody, hence the explicit repaint. The
    // rectangle is in viewport coordinates, so the viewport is updated and not the view.
    viewport()->update(visualItemRect(node));
}

QTreeWidgetItem* ShareTreeView::BoxAt(const QPoint& position) const
{
    QTreeWidgetItem* node = itemAt(position);
    return node && BoxRect(node).contains(position) ? node : nullptr;
}

void ShareTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidgetItem* node =
        event->button() == Qt::LeftButton ? BoxAt(event->position().toPoint()) : nullptr;
    // The base class does not see a press on a box, so the node is made current here; a Space
    // pressed next then acts on the same box.
    if (node) {
        setCurrentItem(node);
        emit boxClicked(node);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ShareTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second click on a box is a second click, not a request to expand the node.
    if (QTreeWidgetItem* node = BoxAt(event->position().toPoint())) {
        emit boxClicked(node);
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void ShareTreeView::keyPressEvent(QKeyEvent* event)
{
    // With no current item BoxOf gives null, and the key goes to the tree as usual, as it does for
    // a node without a box.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && BoxOf(currentItem())) {
        emit boxClicked(currentItem());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

QStyleOptionViewItem ShareTreeDelegate::ShiftedOption(const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) const
{
    QStyleOptionViewItem shifted = option;
    // Fills in text, icon and check state from the index, so the check flag can be cleared only
    // afterwards. Left set, it would make the style reserve room for an indicator of its own and
    // push the label further right.
    initStyleOption(&shifted, index);
    // The box is ours to draw, not the style's.
    shifted.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    // A node with a state picture whose row starts at 19 is laid out from 39; one without keeps
    // its place.
    if (index.data(StatePictureRole).toInt())
        shifted.rect.setLeft(shifted.rect.left() + SlotWidth);
    return shifted;
}

QRect ShareTreeDelegate::LabelRect(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // Expects the option as the view gave it. One already shifted would be moved by SlotWidth a
    // second time.
    const QStyleOptionViewItem shifted = ShiftedOption(option, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemText, &shifted, widget);
}

QRect ShareTreeDelegate::BoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect text = LabelRect(option, index);
    // Centres the box in the row: with the text at 80 and a row 18 high starting at 36, the box
    // has its corner at (44, 37).
    const int top = option.rect.top() + (option.rect.height() - NodeCheckBox::Size) / 2;
    return QRect(text.left() - NodeCheckBox::Offset, top, NodeCheckBox::Size, NodeCheckBox::Size);
}

void ShareTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const QStyleOptionViewItem shifted = ShiftedOption(option, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The style paints first, since the strip has to cover the label it draws. The box comes last
    // and lies left of the label, where the strip does not reach.
    style->drawControl(QStyle::CE_ItemViewItem, &shifted, painter, widget);
    const QVariant strip = index.data(ProgressRole);
    if (strip.isValid()) {
        // The worker's strip stands in place of the label while it walks.
        const QRect label = LabelRect(option, index);
        const auto* view = qobject_cast<const QAbstractScrollArea*>(widget);
        const int treeWidth = view ? view->viewport()->width() : option.rect.right() + 1;
        // QRect's bottom is the last row of pixels inside, while the strip takes an exclusive
        // edge, so one is added.
        ProgressStrip::Paint(*painter, strip.toInt(), label.left(), option.rect.top(),
                             option.rect.bottom() + 1, treeWidth,
                             option.palette.color(QPalette::Base));
    }
    const QVariant box = index.data(BoxRole);
    if (!index.data(StatePictureRole).toInt() || !box.value<void*>())
        return;
    const auto* checkBox = static_cast<const NodeCheckBox*>(box.value<void*>());
    NodeCheckBox::Paint(*painter, BoxRect(option, index).topLeft(), checkBox->CheckState,
                        option.palette.color(QPalette::Base));
}

QSize ShareTreeDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The base hint knows nothing of the slot; without this the column could come out too narrow
    // and the caption be cut.
    if (index.data(StatePictureRole).toInt())
        size.rwidth() += SlotWidth;
    // At least 18 pixels of height leave a pixel above and below the box of 16.
    return size.expandedTo(QSize(0, 18));
}
