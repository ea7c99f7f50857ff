#pragma once

#include "localdb/treestate.h"

#include <QStringList>

#include <functional>

namespace messenger_test {

// A tree as lines, depth first: two blanks per level, the key with "|" for its TABs, the text,
// the picture number and "+" for an expanded node.
inline QStringList treeText(const localdb::TreeState& tree)
{
    QStringList lines;
    const std::function<void(int, int)> walk = [&](int parent, int depth) {
        for (int n = 0; n < tree.size(); ++n) {
            const localdb::TreeNode& node = tree.node(n);
            if (node.parent != parent)
                continue;
            lines << QString(depth * 2, QLatin1Char(' ')) +
                         QString(node.key).replace(QLatin1Char('\t'), '|') + " = " + node.text + " #" +
                         QString::number(node.image) + (node.expanded ? " +" : "");
            walk(n, depth + 1);
        }
    };
    walk(-1, 0);
    return lines;
}

} // namespace messenger_test
