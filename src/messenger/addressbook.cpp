/*
 * Turns clicks in the address book into the recipient of a new message. Each list has a grid and a
 * tree, and the user's view setting decides which of them is visible. A click handler reads the
 * grid's current cell or the TAB-separated key of the selected node, stores the recipient in
 * records shared through AppState and OutgoingRecords, and then opens the composer, so the records
 * must be filled before openComposer is called. Tree handlers act on the node that tree_MouseMove
 * selected last. Menu picks end in the same records and the same call.
 */
#include "messenger/addressbook.h"

#include "cases/caseactions.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/popupmenu.h"
#include "localdb/messagetypes.h"
#include "localdb/userlookups.h"
#include "messenger/composeentries.h"
#include "messenger/contactsimport.h"
#include "messenger/hostmessenger.h"

namespace {

constexpr int kRightButton = 2;

// A contact's MMN cell or key part as the import reads it; anything else is False, and noted.
qint16 readKnownUser(EventLog& log, const QString& text)
{
    const std::optional<bool> flag = cls_contactsimport::readBoolean(text.trimmed());
    if (!flag)
        log.Writelog(QStringLiteral("address book MMN \"%1\" is not a Boolean, read as False").arg(text));
    // True is held as -1, not 1, so compare known_user with 0 instead of testing for 1.
    return flag.value_or(false) ? -1 : 0;
}

// The text of a column of the grid's current row; empty outside the grid.
QString currentText(const localdb::GridState& grid, int column)
{
    // Outside the grid the text is empty, which the blank-cell checks in the double-click handlers
    // treat as no pick.
    const bool inside = grid.currentRow >= 0 && grid.currentRow < grid.rowCount() && column >= 0 &&
                        column < grid.columnCount();
    return inside ? grid.text(grid.currentRow, column) : QString();
}

// A contact node's key: "M", name, mobile number, mmn_user, public id.
void fillFromContactKey(EventLog& log, mobile_recipient_record& mobile, const QStringList& key)
{
    // value() gives an empty text for a part the key lacks, so a short key leaves blanks in the
    // record instead of failing. All four fields are overwritten, so nothing of an earlier contact
    // stays.
    mobile.name = key.value(1);
    mobile.mobile_number = key.value(2);
    mobile.known_user = readKnownUser(log, key.value(3));
    mobile.public_id = key.value(4);
    mobile.valid = true;
}

} // namespace

AddressBook::AddressBook(AppState& state, localdb::DataAccess& access, OutgoingRecords& records,
                         HostMessenger& messenger, ComposeEntries& compose)
    : m_state(state), m_access(access), m_records(records), m_messenger(messenger), m_compose(compose)
{
}

localdb::GridState& AddressBook::grid(List list)
{
    localdb::HostGrids& grids = m_messenger.grids();
    switch (list) {
    case List::users:
        return grids.users_grid;
    case List::assets:
        return grids.assets_grid;
    case List::team:
        return grids.team_grid;
    case List::group:
        return grids.group_users_grid;
    case List::mobile:
        break;
    }
    return grids.mobile_users_grid;
}

// Only the nodes differ in where they are kept: the selection and the visibility of the users tree
// are in m_trees, as for the other lists.
localdb::TreeState& AddressBook::tree(List list)
{
    // The users tree is the host window's own: the on-line highlight colours it.
    return list == List::users ? m_messenger.users_tree() : m_trees[index(list)].nodes;
}

void AddressBook::apply_address_book_view()
{
    // 0 shows the grids and 1 the trees; any other value hides both.
    const qint16 view = m_state.appSettings.cls_usersview;
    for (List list : {List::users, List::assets, List::team, List::group, List::mobile}) {
        grid(list).visible = view == 0;
        m_trees[index(list)].visible = view == 1;
    }
}

// Moves to the next row whose text in the column begins with the typed letter, in either case. The
// search starts below the current row and wraps from the last row to row 1, passing over the title
// row. With 5 rows and row 3 current it tries 4, 1, 2 and then 3 itself, so a sole match stays
// where it is.
void AddressBook::grid_find_by_initial(localdb::GridState& grid, QChar typed, int column)
{
    const QChar key = typed.toLower();
    const int rows = grid.rowCount();
    if (rows < 3)
        return;
    // The column changes even when no row matches; the row is put back at the end in that case.
    grid.currentColumn = column;
    const int start = grid.currentRow;
    int row = start >= rows - 1 ? 1 : start + 1;
    for (int visited = 1; visited < rows; ++visited) {
        grid.currentRow = row;
        const QString text = column < grid.columnCount() ? grid.text(row, column) : QString();
        if (!text.isEmpty() && text.at(0).toLower() == key) {
            grid.topRow = row;
            return;
        }
        if (row == start)
            break;
        row = row >= rows - 1 ? 1 : row + 1;
    }
    grid.currentRow = start;
}

void AddressBook::tree_MouseMove(List list, int node)
{
    // A position off the nodes keeps the last selection, so a click there still acts on the node
    // the mouse passed last.
    if (node >= 0 && node < tree(list).size())
        m_trees[index(list)].selected = node;
}

QStringList AddressBook::selectedKey(List list)
{
    const int node = m_trees[index(list)].selected;
    const localdb::TreeState& nodes = tree(list);
    // The selection is only a number and can outlive the nodes it was made for, so it is checked
    // against the tree's present size at each use. No valid selection gives an empty list, while a
    // node with an empty key gives a list of one empty part.
    if (node < 0 || node >= nodes.size())
        return {};
    return nodes.node(node).key.split(QLatin1Char('\t'));
}

QString AddressBook::selectedText(List list)
{
    const int node = m_trees[index(list)].selected;
    const localdb::TreeState& nodes = tree(list);
    return node >= 0 && node < nodes.size() ? nodes.node(node).text : QString();
}

void AddressBook::defaultType(const char* style)
{
    message_type_record& type = m_state.msg_type;
    // The shared type record is cleared first so that nothing of the previous message's type
    // remains; the style goes in after that, and the lookup by the default type's text comes last.
    localdb::clear_message_type(type);
    type.message_style = QLatin1String(style);
    localdb::db_get_message_type(m_access, m_state.default_msg_type.message_type_text, type);
}

void AddressBook::openComposer()
{
    m_compose.mnu_file_new_message_Click();
}

// Double clicks.

void AddressBook::grid_DblClick(List list)
{
    localdb::GridState& g = grid(list);
    const auto text = [&g](int column) { return currentText(g, column); };
    switch (list) {
    case List::users:
        // Without a found operator profile a double click on a user does nothing, not even change
        // the message type.
        if (!m_state.lUser.found)
            return;
        defaultType("1");
        localdb::db_get_user_profile(m_access, text(1), 0, m_records.recipient_profile);
        // Moved only after the id in column 1 has been read and looked up.
        g.currentColumn = 0;
        openComposer();
        return;
    case List::assets:
        defaultType("2");
        if (text(g.currentColumn).trimmed().isEmpty())
            return;
        m_state.mobile_recipient.mobile_number = text(1);
        m_state.mobile_recipient.valid = true;
        openComposer();
        return;
    case List::team:
    case List::group:
        defaultType("1");
        if (text(g.currentColumn).trimmed().isEmpty())
            return;
        // A team is named by the id in column 1, a group by the name in column 0, whichever cell
        // of the row was clicked.
        if (list == List::team) {
            m_state.team_recipient.team_pid = text(1);
            m_state.team_recipient.valid = true;
        } else {
            m_state.group_recipient.group_name = text(0);
            m_state.group_recipient.valid = true;
        }
        openComposer();
        return;
    case List::mobile:
        mobile_users_grid_DblClick();
        return;
    }
}

void AddressBook::tree_DblClick(List list)
{
    switch (list) {
    case List::users:
    case List::assets:
        users_DblClick(list);
        return;
    case List::team:
        team_tree_DblClick();
        return;
    case List::group:
        group_tree_DblClick();
        return;
    case List::mobile:
        mobile_users_tree_DblClick();
        return;
    }
}

void AddressBook::users_DblClick(List list)
{
    const QStringList key = selectedKey(list);
    // Nodes with fewer than three key parts open nothing; this check also makes at(1) below a
    // valid access.
    if (key.size() < 3)
        return;
    defaultType("1");
    localdb::db_get_user_profile(m_access, key.at(1), 0, m_records.recipient_profile);
    openComposer();
}

void AddressBook::team_tree_DblClick()
{
    if (tree(List::team).size() == 0)
        return;
    const QStringList key = selectedKey(List::team);
    // An "R" key is kind, team name, team id; a "C" key is kind, account name, public id. For
    // other kinds, or with no node selected, the composer still opens, but no recipient is set
    // here.
    const QString kind = key.value(0);
    if (kind == QLatin1String("R")) {
        m_state.team_recipient.team_pid = key.value(2);
        m_state.team_recipient.valid = true;
    } else if (kind == QLatin1String("C")) {
        user_profile& profile = m_records.recipient_profile;
        profile.public_id = key.value(2);
        profile.account_name = key.value(1);
        profile.found = true;
    }
    defaultType("1");
    openComposer();
}

void AddressBook::group_tree_DblClick()
{
    const QStringList key = selectedKey(List::group);
    if (key.isEmpty())
        return;
    const QString kind = key.at(0);
    // The parts are counted from the end, so it does not matter how many stand between the kind
    // and them. For an "E" key of five parts last is 4: the name is part 2, the public id part 3
    // and the number part 4.
    const qsizetype last = key.size() - 1;
    // Kinds are matched by their first letter here, while the right click in group_tree_MouseDown
    // asks for the exact text.
    if (kind.startsWith(QLatin1Char('L')) || kind.startsWith(QLatin1Char('T'))) {
        user_profile& profile = m_records.recipient_profile;
        profile.public_id = key.at(last);
        profile.account_name = key.value(last - 1);
        profile.found = true;
    } else if (kind.startsWith(QLatin1Char('E'))) {
        mobile_recipient_record& mobile = m_state.mobile_recipient;
        mobile.name = key.value(last - 2);
        mobile.mobile_number = key.at(last);
        const QString publicId = key.value(last - 1);
        // The contact counts as a known user exactly when the key holds an id that is not blank.
        mobile.known_user = publicId.trimmed().isEmpty() ? 0 : -1;
        // A blank id is kept too: an earlier pick's id would name someone else.
        mobile.public_id = publicId;
        mobile.valid = true;
    } else {
        return;
    }
    defaultType("1");
    openComposer();
}

// Right clicks.

void AddressBook::tree_MouseDown(List list, int button)
{
    // Users, assets and mobile contacts get every button: the messenger's menu is handed the
    // button to judge, and the mobile handler has flags to clear whichever button it was.
    switch (list) {
    case List::users:
    case List::assets:
        m_messenger.users_tree_popmenu(tree(list), m_trees[index(list)].selected, button);
        return;
    case List::team:
        if (button == kRightButton)
            team_tree_MouseDown();
        return;
    case List::group:
        if (button == kRightButton)
            group_tree_MouseDown();
        return;
    case List::mobile:
        mobile_users_tree_MouseDown(button);
        return;
    }
}

bool AddressBook::everyonePopup(const QString& caption)
{
    // The menu has a single item, so index 0 means it was chosen and anything else that it was
    // not.
    return m_state.popup_menu->popup(QStringLiteral("corporate_groups"), {{caption}}) == 0;
}

void AddressBook::team_tree_MouseDown()
{
    const QStringList key = selectedKey(List::team);
    if (key.value(0) != QLatin1String("R"))
        return;
    // The question comes before the record is touched, so a dismissed menu leaves the earlier team
    // recipient as it was.
    if (!everyonePopup(QStringLiteral("Wemb everyone in ") + key.value(1)))
        return;
    m_state.team_recipient.team_pid = key.value(2);
    m_state.team_recipient.valid = true;
    defaultType("1");
    openComposer();
}

void AddressBook::group_tree_MouseDown()
{
    const QStringList key = selectedKey(List::group);
    const QString kind = key.value(0);
    if (kind == QLatin1String("R")) {
        if (!everyonePopup(QStringLiteral("Wemb everyone in the group ") + selectedText(List::group)))
            return;
        m_state.group_recipient.group_name = key.value(2);
        m_state.group_recipient.valid = true;
    } else if (kind == QLatin1String("T")) {
        if (!everyonePopup(QStringLiteral("Wemb everyone in the team ") + selectedText(List::group)))
            return;
        // last() needs a list that is not empty, which the kind "T" read from its first part
        // guarantees.
        m_state.team_recipient.team_pid = key.last();
        m_state.team_recipient.valid = true;
    } else {
        return;
    }
    defaultType("1");
    openComposer();
}

// Mobile contacts.

void AddressBook::mobile_users_grid_DblClick()
{
    localdb::GridState& g = grid(List::mobile);
    defaultType("2");
    const auto text = [&g](int column) { return currentText(g, column); };
    if (text(g.currentColumn).trimmed().isEmpty())
        return;
    mobile_recipient_record& mobile = m_state.mobile_recipient;
    // The grid's columns run name, number, id, MMN, whereas a contact node's key has the MMN part
    // before the id; keep the two orders apart when changing either.
    mobile.known_user = readKnownUser(*m_state.log, text(3));
    mobile.public_id = text(2);
    mobile.mobile_number = text(1);
    mobile.name = text(0);
    mobile.valid = true;
    openComposer();
}

void AddressBook::mobile_users_tree_DblClick()
{
    // Only contacts open from a double click; a folder, kind "R", is reached through the
    // right-click menu.
    const QStringList key = selectedKey(List::mobile);
    if (key.value(0) != QLatin1String("M"))
        return;
    defaultType("1");
    fillFromContactKey(*m_state.log, m_state.mobile_recipient, key);
    openComposer();
}

void AddressBook::contactsPopup(const QString& name, const QString& mobile, const QString& pid)
{
    const int chosen = m_state.popup_menu->popup(
        QStringLiteral("pop_contacts"), {{QStringLiteral("Name - ") + name.trimmed(), true, false, true},
                                         {QStringLiteral("Mobile No. - ") + mobile.trimmed()},
                                         {QStringLiteral("User ID - ") + pid.trimmed()}});
    // Each of the three lines does the same when chosen; they show the contact and are not
    // separate commands. A negative result means nothing was chosen.
    if (chosen >= 0)
        pop_contacts_Click();
}

void AddressBook::mobile_users_grid_MouseDown(int button)
{
    if (button != kRightButton)
        return;
    // Has to be set before the menu opens, because contactsPopup calls pop_contacts_Click itself
    // before it returns.
    contacts_popup_source = 0;
    localdb::GridState& g = grid(List::mobile);
    const auto text = [&g](int column) { return currentText(g, column); };
    // An item acts as a double click on the current cell: on the name, so that a contact
    // without a user id can be picked too.
    g.currentColumn = 0;
    contactsPopup(text(0), text(1), text(2));
}

void AddressBook::mobile_users_tree_MouseDown(int button)
{
    if (tree(List::mobile).size() == 0)
        return;
    if (button == kRightButton) {
        const QStringList key = selectedKey(List::mobile);
        const QString kind = key.value(0);
        if (kind == QLatin1String("R")) {
            const QString folder = selectedText(List::mobile);
            // Filled before the menu is shown, since choosing the item opens the composer straight
            // from the popup call below.
            m_state.folder_recipient.folder_name = folder;
            m_state.folder_recipient.valid = true;
            contacts_popup_source = 1;
            const int chosen = m_state.popup_menu->popup(
                QStringLiteral("pop_contacts"),
                {{QStringLiteral("Wemb all members of folder '") + folder + QLatin1Char('\'')}});
            if (chosen >= 0)
                pop_contacts_Click();
        } else if (kind == QLatin1String("M")) {
            fillFromContactKey(*m_state.log, m_state.mobile_recipient, key);
            contacts_popup_source = 1;
            contactsPopup(key.value(1), key.value(2), key.value(4));
        }
    }
    // Runs after the menu has closed and the composer call has returned, and for other buttons and
    // nodes as well. The two recipients are therefore valid only during that call, and a dismissed
    // menu leaves none behind for the next message.
    m_state.mobile_recipient.valid = false;
    m_state.folder_recipient.valid = false;
}

void AddressBook::pop_contacts_Click()
{
    // For 0 the recipient has still to be read from the grid, which the double-click handler does
    // before it opens the composer. For 1 mobile_users_tree_MouseDown has filled the contact or
    // folder already.
    if (contacts_popup_source == 0)
        mobile_users_grid_DblClick();
    else
        openComposer();
}
