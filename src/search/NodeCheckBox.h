#pragma once

#include <QColor>
#include <QPoint>

#include <cstdint>

class FindFileThread;
class QPainter;
class QTreeWidgetItem;

enum NodeCheckState : std::uint8_t
{
    Unchecked = 0,
    Partial = 1, // some but not all children ticked
    Checked = 2
};

// The tick box of a share tree node: what the search reads to know whether to walk the node's
// drive or share, and which worker walks it. Kept in the node's user data; drawn by the tree's
// item delegate in front of the node's picture.
class NodeCheckBox
{
public:
    static constexpr int Size = 16;
    // The box stands this far left of the node's caption text.
    static constexpr int Offset = 36;

    explicit NodeCheckBox(QTreeWidgetItem* node) : Node(node) {}

    QTreeWidgetItem* const Node;
    FindFileThread* Worker = nullptr;
    NodeCheckState CheckState = Unchecked;

    bool Ticked() const { return CheckState != Unchecked; }

    // Draws a box in a state with its top-left corner at origin: a black frame with a grey
    // shade at its right and bottom, filled with the window colour (silver when Partial), and
    // a black tick unless Unchecked.
    static void Paint(QPainter& painter, QPoint origin, NodeCheckState state, const QColor& window);
};
