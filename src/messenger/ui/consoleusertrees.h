#pragma once

#include "console/consoleservices.h"

#include <QIcon>
#include <QList>
#include <QPointer>

class QWidget;

namespace localdb {
class DataAccess;
}

// The users trees of the console window: the window's tree named by the console ("tree_lw",
// "tree_assets", its objectName) is built by cls_users for the profile types of the condition
// and shown with images. A tree name the window does not have is logged and left alone; a
// condition that names no profile types is logged and leaves the tree empty.
class ConsoleUserTrees : public ConsoleMessaging
{
public:
    ConsoleUserTrees(localdb::DataAccess& access, QWidget& consoleWindow,
                     QList<QIcon> images = usersTreeImages());

    void update_users_tree_view(const QString& treeName, const QString& condition) override;

    // The pictures of the users tree's image list, by the builders' picture numbers (entry 0
    // unused): 1 location, 2 department, 3 contact, 4 user, 5 member, 6 team or folder.
    static QList<QIcon> usersTreeImages();

private:
    localdb::DataAccess& m_access;
    QPointer<QWidget> m_window;
    QList<QIcon> m_images;
};
