#include "messenger/ui/consoleusertrees.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "gridview/treeview.h"
#include "localdb/dataaccess.h"
#include "messenger/directorytrees.h"

#include <QApplication>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>

ConsoleUserTrees::ConsoleUserTrees(localdb::DataAccess& access, QWidget& consoleWindow, QList<QIcon> images)
    : m_access(access), m_window(&consoleWindow), m_images(std::move(images))
{
}

void ConsoleUserTrees::update_users_tree_view(const QString& treeName, const QString& condition)
{
    EventLog* log = m_access.state().log;
    QTreeView* view = m_window ? m_window->findChild<QTreeView*>(treeName) : nullptr;
    if (!view) {
        if (log)
            log->Writelog(QLatin1String("update_users_tree_view() no tree named ") + treeName);
        return;
    }
    const std::optional<QList<int>> types = profileTypesOfCondition(condition);
    if (!types && log)
        log->Writelog(QLatin1String("update_users_tree_view() condition refused: ") + condition);
    localdb::TreeState tree;
    cls_users(m_access).update_users_tree_view(tree, types.value_or(QList<int>()));
    if (auto* widget = qobject_cast<QTreeWidget*>(view))
        applyTree(tree, *widget, m_images);
    else
        applyTree(tree, *view, m_images);
}

QList<QIcon> ConsoleUserTrees::usersTreeImages()
{
    const QStyle* style = QApplication::style();
    return {QIcon(),
            style->standardIcon(QStyle::SP_DriveNetIcon),
            style->standardIcon(QStyle::SP_DirIcon),
            style->standardIcon(QStyle::SP_FileDialogContentsView),
            style->standardIcon(QStyle::SP_ComputerIcon),
            style->standardIcon(QStyle::SP_FileIcon),
            style->standardIcon(QStyle::SP_DirHomeIcon)};
}
