// The search window's tree: its nodes, their check boxes, and the branch of this computer's disks.
#include "TSearchForm.h"

#include "FindFileThread.h"
#include "NetworkScan.h"
#include "NetworkTreeLoader.h"
#include "NodeCheckBox.h"
#include "PathExpansion.h"
#include "SearchPictures.h"
#include "ShareTreeView.h"

#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;

namespace {
// Gathers the boxes of node and of everything below it, a parent before its children. A node
// without a box adds a null entry, so the caller has to test each one.
void CollectBoxes(const QTreeWidgetItem* node, std::vector<const NodeCheckBox*>& boxes)
{
    boxes.push_back(BoxOf(node));
    for (int i = 0; i < node->childCount(); ++i)
        CollectBoxes(node->child(i), boxes);
}
} // namespace

// The loader is told to let go before clear() deletes the items. m_boxes is emptied last, because
// the items carry bare pointers to the boxes it owns.
void TSearchForm::ClearTree()
{
    m_loader->Abandon();
    m_errorShown = false;
    m_provider = nullptr;
    m_boincBranch = nullptr;
    m_probes.clear();
    m_portProbes.clear();
    m_heldErrors.clear();
    if (m_scan)
        EndScan(u"stopped"_s);
    m_scanText.clear();
    UpdateLoginButton();
    TreeView1->clear();
    m_boxes.clear();
}

// Null while the tree is empty, as Qt answers for an index out of range.
QTreeWidgetItem* TSearchForm::Root() const
{
    return TreeView1->topLevelItem(0);
}

// Without a parent the node becomes a top-level one. A parent is opened to show its new child, but
// a find leaves it folded as it was: ShowSetiButtonClick opens the way to the finds later.
QTreeWidgetItem* TSearchForm::AddNode(QTreeWidgetItem* parent, const QString& caption, int picture,
                                      bool boxed, const QString& location)
{
    QTreeWidgetItem* node = MakeNode(caption, picture, boxed, location);
    if (parent) {
        InsertNodes(parent, {node});
        if (picture != imgFound)
            parent->setExpanded(true);
    } else {
        // Top-level nodes do not pass through InsertNodes, so they need the same guard here.
        m_syncingCheckState = true;
        TreeView1->addTopLevelItem(node);
        m_syncingCheckState = false;
    }
    return node;
}

// Builds the whole batch first and inserts it in one call, so the login button is updated once and
// not for each find.
void TSearchForm::AddFoundNodes(QTreeWidgetItem* parent, const QStringList& locations)
{
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(locations.size());
    for (const QString& location : locations)
        nodes << MakeNode(DisplayPath(location), imgFound, false, location);
    InsertNodes(parent, nodes);
}

// Nodes going into the tree carry check states already: that is no user's toggle.
void TSearchForm::InsertNodes(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& nodes)
{
    m_syncingCheckState = true;
    ShareTreeView::InsertSorted(parent, nodes);
    m_syncingCheckState = false;
    // The first node put in the tree may have become the current one unannounced.
    UpdateLoginButton();
}

// The node made here belongs to no tree yet: the caller has to insert it, or it is leaked.
QTreeWidgetItem* TSearchForm::MakeNode(const QString& caption, int picture, bool boxed,
                                       const QString& location)
{
    auto* node = new QTreeWidgetItem(QStringList{caption});
    // Without a LocationRole, either the caption is the location or none was given.
    if (!location.isEmpty() && location != caption)
        node->setData(0, LocationRole, location);
    // A find's path may be cut to fit: its hint holds it whole.
    if (picture == imgFound)
        node->setToolTip(0, caption);
    // The picture's number is also its index in ImageList1, so it has to be one that has an entry
    // there.
    node->setIcon(0, ImageList1[static_cast<size_t>(picture)]);
    node->setData(0, PictureRole, picture);
    node->setData(0, StatePictureRole, boxed ? int(imgCheckSlot) : int(imgNone));
    if (boxed) {
        // m_boxes owns the box and the node only points to it. The vector may move its unique_ptrs
        // as it grows, but the boxes stay at their addresses, so the pointer in BoxRole holds.
        m_boxes.push_back(std::make_unique<NodeCheckBox>(node));
        node->setData(0, BoxRole, QVariant::fromValue<void*>(m_boxes.back().get()));
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        MirrorBoxState(node, Unchecked);
    } else {
        // Nothing to tick: no box for screen readers to offer either.
        node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
    }
    return node;
}

// With no host name the branch is a bare root and the drives are not asked for. The root gets no
// box, which is where UpdateParents ends its climb from a drive.
void TSearchForm::BuildLocalBranch()
{
    QWidget* window = parentWidget();
    if (window)
        window->setCursor(Qt::WaitCursor);
    QTreeWidgetItem* root = AddNode(nullptr, u"Local Computer"_s, imgDomain, false);
    const QString host = Services.HostName ? Services.HostName() : QString();
    if (!host.isEmpty()) {
        QTreeWidgetItem* computer = AddNode(root, host, imgComputer, true);
        for (const QString& drive : Services.FixedDrives ? Services.FixedDrives() : QStringList())
            AddNode(computer, drive, imgDrive, true);
    }
    root->setExpanded(true);
    if (window)
        window->unsetCursor();
}

// Keeps the box, the item's own check state and the drawn box in step. A node without a box is
// ignored, so callers may pass any child.
void TSearchForm::SetBoxState(QTreeWidgetItem* node, NodeCheckState state)
{
    NodeCheckBox* box = BoxOf(node);
    if (!box)
        return;
    box->CheckState = state;
    MirrorBoxState(node, state);
    TreeView1->UpdateBox(node);
}

// The flag is cleared at the end, not put back to its former value, so this must not be called
// inside another guarded stretch that goes on afterwards.
void TSearchForm::MirrorBoxState(QTreeWidgetItem* node, NodeCheckState state)
{
    m_syncingCheckState = true;
    node->setCheckState(0, state == Checked   ? Qt::Checked
                           : state == Partial ? Qt::PartiallyChecked
                                              : Qt::Unchecked);
    // Not every screen reader bridge tells a mixed check state from an empty one: the
    // description says it in words.
    node->setData(0, Qt::AccessibleDescriptionRole,
                  state == Checked   ? u"Ticked"_s
                  : state == Partial ? u"Partly ticked"_s
                                     : u"Not ticked"_s);
    m_syncingCheckState = false;
}

// Sets node and the boxes below it to one state. A node without a box ends the descent, so nothing
// beneath it is touched.
void TSearchForm::CheckSubtree(QTreeWidgetItem* node, bool ticked)
{
    if (!node || !BoxOf(node))
        return;
    const NodeCheckState state = ticked ? Checked : Unchecked;
    SetBoxState(node, state);
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        if (child->childCount() > 0)
            CheckSubtree(child, ticked);
        // Sets the leaves, which the recursion skips; for a child with children of its own it only
        // repeats the state.
        SetBoxState(child, state);
    }
}

// Climbs from node to the first ancestor without a box. The state asked for is kept only where
// every boxed child has it: ticking one of two unticked drives makes the computer Partial, ticking
// the second makes it Checked. A Partial child matches neither state, so its ancestors become
// Partial too.
void TSearchForm::UpdateParents(QTreeWidgetItem* node, bool ticked)
{
    for (; node && BoxOf(node); node = node->parent()) {
        const NodeCheckState state = ticked ? Checked : Unchecked;
        SetBoxState(node, AllChildrenInState(node, state) ? state : Partial);
    }
}

// Children without a box, such as finds, do not count, and a node with no boxed children passes.
bool TSearchForm::AllChildrenInState(QTreeWidgetItem* node, NodeCheckState state) const
{
    for (int i = 0; i < node->childCount(); ++i) {
        const NodeCheckBox* box = BoxOf(node->child(i));
        if (box && box->CheckState != state)
            return false;
    }
    return true;
}

// Only an empty box gets ticked; a click on a ticked or partly ticked one clears the whole
// subtree. Ticked() is read after CheckSubtree, so the ancestors follow the new state.
void TSearchForm::BoxClick(QTreeWidgetItem* node)
{
    NodeCheckBox* box = BoxOf(node);
    if (!box)
        return;
    CheckSubtree(node, box->CheckState == Unchecked);
    UpdateParents(node->parent(), box->Ticked());
}

// node must have a parent. Its boxes are collected first, while the subtree can still be walked.
void TSearchForm::RemoveNode(QTreeWidgetItem* node)
{
    // A listing still under way below the node must not come back to it.
    m_loader->Forget(node);
    QTreeWidgetItem* parent = node->parent();
    std::vector<const NodeCheckBox*> gone;
    CollectBoxes(node, gone);
    for (const NodeCheckBox* box : gone)
        if (box && box->Worker) {
            // The worker may still be ending after this. With its CheckBox null, ShowProgress and
            // FinishOne turn back before they reach the deleted node.
            StopWorker(box->Worker);
            box->Worker->CheckBox = nullptr;
        }
    delete parent->takeChild(parent->indexOfChild(node));
    // Boxes are matched by address alone; the null entries in gone match nothing, since m_boxes
    // holds none.
    m_boxes.erase(std::remove_if(m_boxes.begin(), m_boxes.end(),
                                 [&](const std::unique_ptr<NodeCheckBox>& box) {
                                     return std::find(gone.begin(), gone.end(), box.get()) !=
                                            gone.end();
                                 }),
                  m_boxes.end());
    UpdateParents(parent, BoxOf(parent) && BoxOf(parent)->Ticked());
}
