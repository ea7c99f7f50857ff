/*
 * Turns clicks in the asset and lone-worker trees into location requests. A request for one user
 * starts from a node's key, which locateNode resolves to a profile; the command for all assets
 * takes its ids from a query instead. Both paths end in send_locate_request, which sends the
 * request and adds it to the outbox grid. A std::exception from a lookup or a send on either path
 * ends as a log line.
 */
#include "console/locatecommands.h"

#include "cases/caseactions.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/popupmenu.h"
#include "common/prompt.h"
#include "console/consoleservices.h"
#include "localdb/dataaccess.h"
#include "localdb/treestate.h"
#include "localdb/userlookups.h"
#include "messages/codes.h"

#include <QStringList>

#include <exception>

LocateCommands::LocateCommands(AppState& state, Neighbours neighbours) : m_state(state), m_n(neighbours) {}

void LocateCommands::tree_assets_MouseDown(int button, const QString& selectedKey)
{
    if (button != kRightButton)
        return;
    const int chosen = m_state.popup_menu->popup(
        QStringLiteral("mnu_asset"),
        {{QStringLiteral("Locate Asset"), true, false}, {QStringLiteral("Locate All Assets"), true, false}});
    // The answer is the position of the chosen entry, counted from 0 in the list above; any other
    // value runs no command.
    if (chosen == 0)
        mnu_asset_locate_Click(selectedKey);
    else if (chosen == 1)
        mnu_asset_locate_all_Click();
}

void LocateCommands::tree_lw_MouseDown(const localdb::TreeState& tree, int node, int button)
{
    if (button == kRightButton)
        m_n.messaging.users_tree_popmenu(tree, node, button);
}

void LocateCommands::mnu_asset_locate_Click(const QString& selectedKey)
{
    locateNode(selectedKey);
}

void LocateCommands::locate_selected_lone_worker(const QString& selectedKey)
{
    locateNode(selectedKey);
}

void LocateCommands::locateNode(const QString& key)
{
    // A key of "U", TAB, "A17" gives parts[1] = "A17". An empty key splits into one empty part, so
    // the size test covers a tree with no selected node and guards the reads of parts[1].
    const QStringList parts = key.split(u'\t');
    if (parts.size() < 2 || parts[0] != QLatin1String("U"))
        return;
    try {
        user_profile profile;
        localdb::db_get_user_profile(m_n.access, parts[1], 0, profile);
        send_locate_request(profile);
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("send_locate_request() error - ") + QString::fromUtf8(e.what()));
    }
}

void LocateCommands::mnu_asset_locate_all_Click()
{
    // Every id is read before the first request: a blank command's box lets events run, and
    // they may use the users table too.
    QStringList assets;
    try {
        localdb::Query q(m_n.access, localdb::Db::System,
                         "SELECT public_id FROM c_users WHERE profile_type = ?");
        q.bind(1, int(PROFILE_ASSET));
        while (q.next())
            assets << localdb::textOrEmpty(q.column(0));
    } catch (const std::exception& e) {
        m_state.log->Writelog(QLatin1String("mnu_asset_locate_all_Click() error - ") +
                              QString::fromUtf8(e.what()));
        // Ids gathered before a failed read are dropped, so no request goes out on a partial list.
        return;
    }
    for (const QString& publicId : assets) {
        // The try sits inside the loop so that an asset whose lookup or send throws is logged and
        // skipped, and those after it still get their turn.
        try {
            user_profile profile;
            localdb::db_get_user_profile(m_n.access, publicId, 0, profile);
            send_locate_request(profile);
        } catch (const std::exception& e) {
            m_state.log->Writelog(QLatin1String("mnu_asset_locate_all_Click() ") + publicId +
                                  QLatin1String(" skipped - ") + QString::fromUtf8(e.what()));
        }
    }
}

void LocateCommands::send_locate_request(const user_profile& profile)
{
    if (!profile.found)
        return;
    if (profile.loc_request.isEmpty()) {
        m_state.prompt->ask(Prompt::Icon::Critical, QLatin1String(product::kProductName),
                            QLatin1String("Location position command is blank for ") + profile.account_name +
                                QLatin1String(" , cannot send request. Contact your system administrator"),
                            Prompt::Buttons::OkCancel);
        return;
    }
    // msg_out is shared with other senders, so its outbox row is taken directly after the send,
    // before another message can overwrite it.
    m_n.actions.send_location_request(profile, profile.loc_request);
    m_n.messaging.outbox_add_sent_row(m_n.records.msg_out);
    m_n.messaging.outbox_sort();
}
