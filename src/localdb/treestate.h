#pragma once

#include <QHash>
#include <QString>

#include <initializer_list>
#include <vector>

namespace localdb {

// One node of a tree. Its key is made of parts joined by one TAB, part 0 a one-letter kind;
// the readers of a tree split it on the TAB.
struct TreeNode
{
    QString key;
    QString text;
    // The number of a picture in the tree's image list, counted from 1; 0 shows none.
    int image = 0;
    // The index of the parent node, -1 for a root node.
    int parent = -1;
    bool expanded = false;
    // The picture shown while the node is open; 3 or 6 on a user node shows the user on line.
    int expandedImage = 0;
};

// What a tree view shows, held apart from any view so that the builders run and are tested
// without a window; applyTree (gridview) puts it on a Qt view. Nodes keep the order they were
// added in, a parent always before its children.
class TreeState
{
public:
    void clear();

    const std::vector<TreeNode>& nodes() const { return m_nodes; }
    const TreeNode& node(int index) const { return m_nodes.at(static_cast<std::size_t>(index)); }
    int size() const { return static_cast<int>(m_nodes.size()); }

    // The node whose key equals key without regard to letter case (as the store compares
    // names), -1 when there is none.
    int find(const QString& key) const;

    // Adds a node under parent (-1 for the root) and returns its index. A key already in the
    // tree adds nothing and returns the node that holds it, where it is, with its text.
    int add(int parent, const QString& key, const QString& text, int image);

    void setExpanded(int index, bool expanded);
    // The final pass of a builder: nodes of the kind expanded, the others collapsed, or the
    // other way round when expandKind is false.
    void expandOnly(QChar kind, bool expandKind = true);

    // As a tree view's scroll into view: opens every node above index. The view scrolls once,
    // at the end, to the last node scrolled to (as far as the expansion then shows it).
    void scrollTo(int index);
    // -1 for none.
    int scrollTarget() const { return m_scrollTarget; }

    static QString joinKey(std::initializer_list<QString> parts);

private:
    std::vector<TreeNode> m_nodes;
    QHash<QString, int> m_byKey;
    int m_scrollTarget = -1;
};

} // namespace localdb
