#pragma once

#include "localdb/treestate.h"

#include <QIcon>
#include <QList>

class QTreeView;
class QTreeWidget;

// The role under which every item of an applied tree holds its node's key (column 0).
inline constexpr int kTreeKeyRole = Qt::UserRole + 1;

// Replaces the view's items with the tree's nodes: texts, keys (kTreeKeyRole), pictures
// (images is indexed by the node's picture number, as applyGrid's list) and expansion, then
// scrolls to the tree's scroll target, or to its nearest ancestor that the expansion shows.
// Items cannot be edited. A QTreeView gets a QStandardItemModel that it owns, reused from one
// apply to the next.
void applyTree(const localdb::TreeState& tree, QTreeView& view, const QList<QIcon>& images = {});
void applyTree(const localdb::TreeState& tree, QTreeWidget& view, const QList<QIcon>& images = {});
