/*
 * Copies one conversation grid into another, collects the distinct conversations in a range of
 * rows, and deletes a conversation together with its reminders. The two grid routines move the
 * current position of the grids they read as they go. The deletion works on the Core and Message
 * databases and asks the operator before it touches reminders.
 */
#include "messenger/listhelpers.h"

#include "common/appstate.h"
#include "common/prompt.h"
#include "localdb/dataaccess.h"
#include "localdb/gridlayouts.h"

#include <algorithm>
#include <set>
#include <utility>

using localdb::Db;
using localdb::GridState;
using localdb::Query;

void cls_poplist::pop_list(GridState& source_grid, GridState& target_grid, bool withPicture)
{
    // The size is set first because the loops below address target cells by the source's rows and
    // columns.
    target_grid.setColumnCount(source_grid.columnCount());
    target_grid.setRowCount(source_grid.rowCount());
    target_grid.minRowHeight = source_grid.minRowHeight;
    for (int r = 0; r < source_grid.rowCount(); ++r) {
        target_grid.currentRow = r;
        source_grid.currentRow = r;
        for (int c = 0; c < target_grid.columnCount(); ++c) {
            source_grid.currentColumn = c;
            target_grid.currentColumn = c;
            // Set inside the row loop, so a source without rows sets no column width.
            target_grid.setColumnWidth(c, target_grid.width);
            const localdb::GridCell& from = source_grid.cell(r, c);
            localdb::GridCell& to = target_grid.cell(r, c);
            to.text = from.text;
            // Without the flag, nothing here clears a background or picture the target cell
            // already has.
            if (withPicture) {
                to.background = from.background;
                to.pictureAlignment = Qt::AlignRight | Qt::AlignVCenter;
                to.picture = from.picture;
                to.pictureList = from.pictureList;
            }
        }
    }
}

QString cls_globalfunctions::get_unique_conversations(GridState& grid, int sRow, int eRow,
                                                      qint32& lconversations)
{
    // Keys are told apart as pairs: the joined list alone cannot tell "1"+"23" from "12"+"3",
    // and a search of it finds "23\t" inside "123\t".
    std::set<std::pair<QString, QString>> seen;
    QString keys;
    const int last = grid.columnCount() - 1;
    for (int r = std::min(sRow, eRow); r <= std::max(sRow, eRow); ++r) {
        // The try sits inside the loop, so a failing row costs only itself.
        try {
            grid.currentRow = r;
            const QString sourceId = grid.text(r, last - 1);
            if (sourceId.isEmpty())
                continue;
            const QString sourcePid = grid.text(r, last);
            if (!seen.emplace(sourceId, sourcePid).second)
                continue;
            ++lconversations;
            // Rows (12, 3), (12, 3) and (1, 23) give "123" and a TAB twice, and raise
            // lconversations by 2.
            keys += sourceId + sourcePid + QLatin1Char('\t');
        } catch (const std::exception&) {
            continue;
        }
    }
    return keys;
}

void cls_globalfunctions::delete_conversation(const QString& sourcePID, const QString& sourceID)
{
    qint64 reminders = 0;
    {
        Query count(
            m_access, Db::Core,
            "SELECT COUNT(*) FROM c_reminders WHERE message_source_id = ? AND message_source_pid = ?");
        // The ID fills the first placeholder and the PID the second, the reverse of the parameter
        // order.
        count.bind(1, sourceID).bind(2, sourcePID);
        if (count.next())
            reminders = count.column(0).getInt64();
    }
    if (reminders > 0) {
        AppState& state = m_access.state();
        const Prompt::Answer answer = state.prompt->ask(
            Prompt::Icon::Question,
            QStringLiteral("Conversation Delete - ") + sourcePID + QLatin1Char(':') + sourceID,
            QStringLiteral("You have a reminder set for ") + QString::number(reminders) +
                QStringLiteral(" message(s) in this conversation\r\n"
                               "Deleting this conversation will remove all associated reminders"),
            Prompt::Buttons::YesNo);
        // No statement has deleted anything yet, so leaving here keeps both reminders and
        // messages.
        if (answer != Prompt::Answer::Yes)
            return;
        Query remove(m_access, Db::Core,
                     "DELETE FROM c_reminders WHERE message_source_id = ? AND message_source_pid = ?");
        remove.bind(1, sourceID).bind(2, sourcePID).next();
    }
    for (const char* sql : {"DELETE FROM inbox WHERE message_source_id = ? AND message_source_pid = ?",
                            "DELETE FROM outbox WHERE message_source_id = ? AND message_source_pid = ?"}) {
        Query remove(m_access, Db::Message, sql);
        remove.bind(1, sourceID).bind(2, sourcePID).next();
    }
}
