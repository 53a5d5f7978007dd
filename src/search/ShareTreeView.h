#pragma once

#include <QStyledItemDelegate>
#include <QTreeWidget>

class NodeCheckBox;
class ShareTreeDelegate;

// Where a share tree node keeps its data.
enum ShareNodeRole
{
    BoxRole = Qt::UserRole, // NodeCheckBox*, or none
    PictureRole,            // the node's picture index
    StatePictureRole,       // imgCheckSlot for a node with a box, else 0
    ProgressRole,           // a worker's strip over the label: its head's position, or none
    LocationRole            // the address of a share or find, where it differs from the caption
};

NodeCheckBox* BoxOf(const QTreeWidgetItem* node);
int PictureOf(const QTreeWidgetItem* node);
// What a drive, share or find is opened and kept by: its address, which for a share may
// differ from the name the caption shows.
QString LocationOf(const QTreeWidgetItem* node);

// The share tree: every node's tick box drawn in its state-picture slot in front of the node's
// picture, a click on the box or Space on the current node reported as boxClicked. The box's
// state is mirrored in the node's check state, so screen readers see it and can toggle it.
class ShareTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ShareTreeView(QWidget* parent = nullptr);

    // Adds a child in its sorted place among its siblings (by caption, letter case ignored).
    static void InsertSorted(QTreeWidgetItem* parent, QTreeWidgetItem* child);
    // Adds many children so, in one insertion per run of them that lands between the same two
    // siblings: thousands of finds cost one sort, not a look and a model change each.
    static void InsertSorted(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& children);
    // The box's place in viewport coordinates; empty for a node without a box or not shown.
    QRect BoxRect(const QTreeWidgetItem* node) const;
    // The node's caption text in viewport coordinates; empty when the node is not shown.
    QRect LabelRect(const QTreeWidgetItem* node) const;
    // Repaints a node's box after its state changed.
    void UpdateBox(QTreeWidgetItem* node);

signals:
    void boxClicked(QTreeWidgetItem* node);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The node whose box is under a viewport point, if any.
    QTreeWidgetItem* BoxAt(const QPoint& position) const;
    // A part of a shown node as its delegate places it; empty when the node is not shown.
    using DelegatePart = QRect (ShareTreeDelegate::*)(const QStyleOptionViewItem&,
                                                      const QModelIndex&) const;
    QRect DelegateRect(const QTreeWidgetItem* node, DelegatePart part) const;
};

// Draws a node as the tree would, moved right to make room for its box, and the box.
class ShareTreeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Room for the state picture in front of the node's picture.
    static constexpr int SlotWidth = 20;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex&) override
    {
        return false; // clicks and keys on boxes are the view's
    }
    // The caption text's rectangle for an item drawn in option.rect.
    QRect LabelRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The box's rectangle for an item drawn in option.rect.
    QRect BoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    QStyleOptionViewItem ShiftedOption(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const;
};
