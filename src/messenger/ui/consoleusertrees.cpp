/*
 * Refills a users tree of the console window on request. The tree is looked up by name, the
 * condition is turned into profile types, cls_users builds a tree state from them, and applyTree
 * shows that state with the image list. Both failures are logged if there is a log, but only a
 * missing tree ends the call early.
 */
#include "messenger/ui/consoleusertrees.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "gridview/paintedicons.h"
#include "gridview/treeview.h"
#include "localdb/dataaccess.h"
#include "messenger/directorytrees.h"

#include <QPainter>
#include <QTreeView>
#include <QTreeWidget>

ConsoleUserTrees::ConsoleUserTrees(localdb::DataAccess& access, QWidget& consoleWindow, QList<QIcon> images)
    : m_access(access), m_window(&consoleWindow), m_images(std::move(images))
{
}

void ConsoleUserTrees::update_users_tree_view(const QString& treeName, const QString& condition)
{
    EventLog* log = m_access.state().log;
    // The QPointer turns null when the window is destroyed, so a late call ends in the branch
    // below instead of reaching a deleted window.
    QTreeView* view = m_window ? m_window->findChild<QTreeView*>(treeName) : nullptr;
    if (!view) {
        if (log)
            log->Writelog(QLatin1String("update_users_tree_view() no tree named ") + treeName);
        return;
    }
    // A refused condition does not return: the builder still runs, with an empty list of types.
    const std::optional<QList<int>> types = profileTypesOfCondition(condition);
    if (!types && log)
        log->Writelog(QLatin1String("update_users_tree_view() condition refused: ") + condition);
    localdb::TreeState tree;
    cls_users(m_access).update_users_tree_view(tree, types.value_or(QList<int>()));
    // QTreeWidget derives from QTreeView, so the lookup above finds either kind, and the cast
    // picks the matching overload.
    if (auto* widget = qobject_cast<QTreeWidget*>(view))
        applyTree(tree, *widget, m_images);
    else
        applyTree(tree, *view, m_images);
}

QList<QIcon> ConsoleUserTrees::usersTreeImages()
{
    using namespace painted;
    const QColor user(70, 110, 190);
    // The order is the picture number, so the null icon at the front keeps location at 1.
    return {QIcon(),
            icon([](QPainter& p) {
                p.setPen(QPen(QColor(90, 60, 40), 1));
                p.setBrush(QColor(200, 150, 110));
                p.drawRect(QRectF(2, 3, 12, 12));
                p.setBrush(QColor(150, 200, 240));
                for (const qreal y : {5.0, 8.5})
                    for (const qreal x : {4.0, 9.0})
                        p.drawRect(QRectF(x, y, 3, 2));
                p.setBrush(QColor(90, 60, 40));
                p.drawRect(QRectF(6.5, 11.5, 3, 3.5));
            }),
            icon([](QPainter& p) { folder(p, QColor(230, 190, 80)); }),
            icon([](QPainter& p) { phone(p, QRectF(4, 1, 8, 14)); }),
            icon([user](QPainter& p) { person(p, QRectF(2, 1, 12, 14), user); }),
            icon([](QPainter& p) { person(p, QRectF(2, 1, 12, 14), QColor(0, 150, 90)); }),
            icon(group)};
}
