/*
 * Follows a conversation from the database to the widget the operator looks at: rows are stored,
 * cls_audit loads them into a GridState, and applyGrid() carries that grid with its picture lists
 * into a QTableView. The checks read the view's model, so they cover the hand-over between grid
 * and view rather than the loader's texts. A screenshot is saved at the end.
 */
#include "localdb/gridlayouts.h"
#include "localdb/localdbfixture.h"
#include "messenger/audit.h"
#include "messenger/ui/auditpictures.h"
#include "support/widgetsupport.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableView>

#include <gtest/gtest.h>

using localdb::Db;
using localdb_test::LocalFiles;

// A conversation as the operator sees it: pictures from both image lists, the received rows
// first.
TEST(MessengerAuditView, AConversationWithPictures)
{
    // Set by hand because this test has no fixture; it is put back to the C locale at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    LocalFiles f;
    // The %1 stands for the table name, which cannot be a bound value. Conversation, type text and
    // mobile address are the same for the four messages and so are written out.
    const char* const insert =
        "INSERT INTO %1 (message_id, message_from, message_to, message_date, "
        "message_from_name, message_to_name, message_type_text, message_text, message_style, "
        "alert_type, message_source_id, message_source_pid, message_mobile_address) "
        "VALUES (?, ?, ?, ?, ?, ?, 'Normal', ?, ?, ?, 'C1', 'P1', ' ')";
    struct Row
    {
        const char* table;
        const char* id;
        const char* from;
        const char* to;
        const char* date;
        const char* text;
        const char* style;
        QVariant alert;
    };
    // Two messages in each direction, one of each pair with an alert type, so that both alert
    // pictures and plain style pictures have to be found.
    const Row rows[] = {
        {"inbox", "i1", "Ann", "Control", "2026-03-13 10:15:07", "SOS pressed at the north gate", "1", "2"},
        {"inbox", "i2", "Ann", "Control", "2026-03-13 10:21:40", "Walking back to the van now", "2",
         QVariant()},
        {"outbox", "o1", "Control", "Ann", "2026-03-13 10:16:02", "Help is on the way, stay where you are",
         "2", QVariant()},
        {"outbox", "o2", "Control", "Ann", "2026-03-13 10:22:15", "Case closed, thank you", "7", "1"},
    };
    for (const Row& r : rows)
        f.run(Db::Message, QString::fromLatin1(insert).arg(r.table).toUtf8().constData(),
              {r.id, "A001", "B002", r.date, r.from, r.to, r.text, r.style, r.alert});

    // The columns are set here because the loader expects them to exist; it adds the rows itself.
    localdb::GridState grid;
    grid.setColumnCount(13);
    cls_audit(f.access).msgAudit_load_messages(Db::Message, grid, "C1");

    QTableView view;
    view.resize(900, 260);
    view.verticalHeader()->hide();
    applyGrid(grid, view, auditImageLists());
    view.show();

    const QAbstractItemModel& model = *view.model();
    // The grid has five rows but the model four: grid row 0 has become the horizontal header,
    // which is why the heading's picture is looked up with headerData().
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    // Column 1 holds the alert or delivery picture and column 2 the direction arrow. A picture
    // number that is missing from its image list would show up as a null icon.
    for (int r = 0; r < 4; ++r) {
        EXPECT_FALSE(model.index(r, 1).data(Qt::DecorationRole).value<QIcon>().isNull()) << r;
        EXPECT_FALSE(model.index(r, 2).data(Qt::DecorationRole).value<QIcon>().isNull()) << r;
    }
    // Column 0 has width 0 in the grid and must be hidden in the view, while the message column
    // stays visible.
    EXPECT_TRUE(view.isColumnHidden(0));
    EXPECT_FALSE(view.isColumnHidden(7));
    testing_support::saveScreenshot(view, QStringLiteral("msgAudit_conversation"));
    QLocale::setDefault(QLocale::c());
}
