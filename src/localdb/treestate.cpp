/*
 * Keeps the tree as a flat list in which nodes refer to their parent by index, with a hash from
 * case-folded key to index beside it. Nodes are only appended, so an index stays valid until
 * clear().
 */
#include "localdb/treestate.h"

namespace localdb {

void TreeState::clear()
{
    m_nodes.clear();
    m_byKey.clear();
    m_scrollTarget = -1;
}

int TreeState::find(const QString& key) const
{
    return m_byKey.value(key.toCaseFolded(), -1);
}

int TreeState::add(int parent, const QString& key, const QString& text, int image)
{
    const QString folded = key.toCaseFolded();
    if (const auto found = m_byKey.constFind(folded); found != m_byKey.cend())
        return found.value();
    // size() is read before the push_back, so it is the new node's index.
    m_byKey.insert(folded, size());
    m_nodes.push_back(TreeNode{key, text, image, parent, false});
    return size() - 1;
}

void TreeState::setExpanded(int index, bool expanded)
{
    m_nodes.at(static_cast<std::size_t>(index)).expanded = expanded;
}

void TreeState::scrollTo(int index)
{
    m_scrollTarget = index;
    // Starts at the parent: the node scrolled to keeps its own expansion state.
    for (int n = node(index).parent; n >= 0; n = node(n).parent)
        m_nodes[static_cast<std::size_t>(n)].expanded = true;
}

void TreeState::expandOnly(QChar kind, bool expandKind)
{
    for (TreeNode& n : m_nodes)
        n.expanded = n.key.startsWith(kind) == expandKind;
}

QString TreeState::joinKey(std::initializer_list<QString> parts)
{
    QString key;
    for (const QString& part : parts) {
        // Compares addresses, not texts, so an empty first part still gets its TAB.
        if (&part != parts.begin())
            key += QLatin1Char('\t');
        key += part;
    }
    return key;
}

} // namespace localdb
