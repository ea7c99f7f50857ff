/*
 * Keeps what the host window shows (ticks, captions, button states, outbox, on-line colours) and
 * runs its menu and toolbar handlers. A typical handler changes a setting, mirrors it in the tick
 * or the button state and saves; toolbar_refresh then copies the button states to the buttons and
 * passes the change on to the other toolbars through callbacks. Construction only resets the
 * display; the stored settings show once apply_menu_settings and setup_toolbar have run. The
 * users-tree menu takes node keys apart by position and leaves the chosen target in the shared
 * AppState, where the remote command finds it.
 */
#include "messenger/hostmessenger.h"

#include "common/appstate.h"
#include "common/eventlog.h"
#include "common/popupmenu.h"
#include "common/prompt.h"
#include "connection/hostcontext.h"
#include "connection/remotecommands.h"
#include "localdb/dataaccess.h"
#include "localdb/messagetypes.h"
#include "localdb/userlookups.h"
#include "messages/dbwritemessage.h"
#include "messenger/directorytrees.h"
#include "messenger/hostmenus.h"
#include "settings/crypto.h"
#include "settings/settings.h"

#include <exception>
#include <stdexcept>

namespace {

// The on-line highlight of a users grid row's first cell: yellow on even rows, pale yellow on
// odd ones, white off line.
constexpr quint32 kOnlineEven = 0xFFFF0A, kOnlineOdd = 0xFFFF8C, kWhite = 0xFFFFFF;

// Column 0 holds the sortable date and columns 2 to 10 the nine texts of a sent message;
// outbox_add_sent_row leaves column 1 alone.
constexpr int kOutboxColumns = 11;
// A row added below the first is 400 twips high.
constexpr int kOutboxRowHeight = 400;
// The images of imgSystem over the sorted column: ascending, descending.
constexpr int kSortAscendingPicture = 4;
constexpr int kSortDescendingPicture = 5;
// Choices 0 ("Off") to 10 of the idle menu. The same bound checks a click and a stored setting, so
// it has to grow with the menu table.
constexpr int kIdleItems = 11;
constexpr int kPopupPositions = 5;
// Both the button's key in the toolbar table and the name of its resting picture.
constexpr char kLogonKey[] = "app_login";

// Gives the spelling used in the menu table: "mnu_idle_time" and 3 become "mnu_idle_time(3)".
// Ticks stored under any other spelling would not be found by the view.
QString arrayItem(const char* name, int index)
{
    return QLatin1String(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

// With no file chosen the brackets stay empty: "Select sound file - ()".
QString soundCaption(const QString& path)
{
    return QLatin1String("Select sound file - (") + path + QLatin1Char(')');
}

// Button states are 1 and 0, unlike the handedness setting, which uses -1 and 0.
qint16 pressed(bool on)
{
    return on ? 1 : 0;
}

// The picture a refresh gives the Logon button: the operator took the console off line, it is
// logged in, the link is up without a login, another login took the session over (nothing
// reconnects until the operator answers), or the link is down and being tried again (the
// button's own picture). Our own close leaves the entry's connected flag as it was, so the socket
// says whether the link is up.
QString logonPicture(const AppState& state, bool socketConnected)
{
    const QString own = QLatin1String(kLogonKey);
    // There may be no connection entry yet, so this test has to come before the list is indexed.
    if (state.wsConn.empty())
        return own;
    const connection_record& link = state.wsConn[WS_PRIMARY];
    // Tested first, so that the operator's own choice to stay off line wins over whatever the
    // socket reports.
    if (link.manual_offline)
        return QStringLiteral("Connect");
    if (socketConnected)
        return link.LOGIN_STATE == LOGIN_OK ? QStringLiteral("app_logout") : QStringLiteral("Disconnect");
    // The bounced state counts only while the socket is down; with the link up, the lines above
    // have already decided.
    return link.LOGIN_STATE == LOGIN_BOUNCED ? QStringLiteral("lt") : own;
}

// Lets a neighbour leave a callback unset: the call is then skipped, where calling an empty
// std::function would throw.
void run(const std::function<void()>& action)
{
    if (action)
        action();
}

// The items the settings dialog ticks, by the dialog's name for them.
QString itemName(HostMenus::Item item)
{
    // There is no default case, so a compiler can warn when a new enumerator has no name here. A
    // value without a case gives an empty name, and its tick is kept under that.
    switch (item) {
    case HostMenus::Item::mnu_lw_red_play_audio:
        return QStringLiteral("mnu_lw_red_play_audio");
    case HostMenus::Item::mnu_lw_amber_play_audio:
        return QStringLiteral("mnu_lw_amber_play_audio");
    case HostMenus::Item::mnu_lw_play_unmanaged:
        return QStringLiteral("mnu_lw_play_unmanaged");
    case HostMenus::Item::mnu_lw_red_play_audio_silent_mode:
        return QStringLiteral("mnu_lw_red_play_audio_silent_mode");
    case HostMenus::Item::mnu_lw_mngr_maximised:
        return QStringLiteral("mnu_lw_mngr_maximised");
    case HostMenus::Item::mnu_lw_mngr_descending:
        return QStringLiteral("mnu_lw_mngr_descending");
    }
    return QString();
}

// The first flagged phone decides, even when its number is blank: with both flags set, an empty
// phone_1 and a filled phone_2, the caption ends in "(None)" and phone_2 is not tried.
QString voiceCallCaption(const user_profile& profile)
{
    const QString prefix = QStringLiteral("Voice Call Number ");
    const auto number = [&](const QString& phone) {
        return prefix + (phone.trimmed().isEmpty() ? QStringLiteral("(None)") : phone.trimmed());
    };
    if (profile.phone_1_vc)
        return number(profile.phone_1);
    if (profile.phone_2_vc)
        return number(profile.phone_2);
    return prefix + QStringLiteral("(None)");
}

} // namespace

// The table is flat, so a valid parent has no rows; answering otherwise would make a tree view
// look for children under each cell.
int GridStateModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.rowCount();
}

int GridStateModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.columnCount();
}

// Rows and columns map one to one to the grid, title row included, so row 0 of the model is the
// title row.
QVariant GridStateModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return m_grid.text(index.row(), index.column());
}

// The grid does not tell the model about changes, so this has to follow any change that a view
// should show. A full reset makes the views read everything again and drop their selection.
void GridStateModel::refresh()
{
    beginResetModel();
    endResetModel();
}

// The grid model works on m_grids.users_grid, the grid this class fills and colours itself. No
// setting is applied here; that takes the later calls of apply_menu_settings and setup_toolbar.
HostMessenger::HostMessenger(AppState& state, localdb::DataAccess& access, RemoteCommands& commands,
                             Neighbours neighbours)
    : m_state(state), m_access(access), m_commands(commands), m_n(std::move(neighbours)),
      m_usersGridModel(std::make_unique<GridStateModel>(m_grids.users_grid))
{
    create_toolbar_states();
}

HostMessenger::~HostMessenger() = default;

// A host window loaded anew starts with released buttons, unticked items and empty grids.
void HostMessenger::create_toolbar_states()
{
    // These states live in the shared AppState and outlast this object, so values of an earlier
    // window have to be cleared by hand.
    m_state.toolbar_states.fill(0);
    m_buttons.fill(0);
    m_ticks.clear();
    m_captions.clear();
    // The lookup result is used without a null test, so the toolbar table must keep a button with
    // the key "manage".
    m_manageCaption = QLatin1String(hostmenus::findButton(u"manage")->caption);
    m_manageEntryCaption.clear();
    m_logonPicture = QLatin1String(kLogonKey);
    localdb::db_setup_inbox_titles(m_inbox);
    localdb::db_setup_outbox_titles(m_outbox);
    m_outboxTabCaption = QStringLiteral("Sent Messages");
    m_nodeColours.clear();
}

// The titles are written straight into the grids, so the model has to be told afterwards.
void HostMessenger::setup_grid_titles()
{
    localdb::setup_grid_titles(m_access, m_grids);
    m_usersGridModel->refresh();
}

void HostMessenger::apply_address_book_view()
{
    if (m_n.apply_address_book_view)
        m_n.apply_address_book_view();
}

// Ticks the stored choice of each item array without unticking its neighbours, so it counts on the
// empty tick table that create_toolbar_states leaves. A stored number outside its menu ticks
// nothing.
void HostMessenger::apply_menu_settings()
{
    const AppSettings& s = m_state.appSettings;
    if (s.cls_usersview >= 0 && s.cls_usersview <= 1)
        setTick(arrayItem("mnu_switch", s.cls_usersview), true);
    // idleminutes holds the number of the menu choice, not minutes: 3 ticks "15 minutes". Choice 0
    // is not ticked here, nor is any choice while auto logoff is inactive.
    if (s.idleminutes > 0 && s.idleminutes < kIdleItems && s.autologoffActive)
        setTick(arrayItem("mnu_idle_time", s.idleminutes), true);
    if (s.newmessagepopup >= 0 && s.newmessagepopup < kPopupPositions)
        setTick(arrayItem("mnu_newmsg_popup_position", s.newmessagepopup), true);
    setTick(QStringLiteral("mnu_settings_autosign"), s.autosignSMS);
    setTick(QStringLiteral("mnu_highlight_online_users"), s.HighLightOnlineUsers);
    // -1 stands for right handed and 0 for left handed: -1 ticks only the right item, 0 only the
    // left one. Any other stored value passes both tests and ticks both.
    setTick(QStringLiteral("mnu_left_handed"), s.accessabilitymode != -1);
    setTick(QStringLiteral("mnu_right_handed"), s.accessabilitymode != 0);
    setTick(QStringLiteral("mnu_remember_me"), s.loginremember);
    setTick(QStringLiteral("mnu_minimised_preferred"), s.accessabilityminimisedpreferred);
    setTick(QStringLiteral("mnu_quite_preferred"), s.accessabilityquitepreferred);
    setTick(QStringLiteral("mnu_talking_messages"), s.accessabilitytalkingmessages);
    m_captions[QStringLiteral("mnu_select_sound_file")] = soundCaption(s.audioNotifyFile);
    setTick(QStringLiteral("mnu_play_audio_notify"), s.playaudionotify);
    setTick(QStringLiteral("mnu_lw_red_play_audio_silent_mode"), s.lw_red_playsilentmode);
    m_captions[QStringLiteral("mnu_lw_red_select_audio")] = soundCaption(s.lw_red_audioNotifyFile);
    setTick(QStringLiteral("mnu_lw_red_play_audio"), s.lw_red_playaudionotify);
    setTick(QStringLiteral("mnu_lw_play_unmanaged"), s.lw_red_playunmanaged);
    setTick(QStringLiteral("mnu_lw_mngr_maximised"), s.lw_manager_maximised);
    setTick(QStringLiteral("mnu_lw_mngr_descending"), s.lw_sort_descending);
    m_captions[QStringLiteral("mnu_lw_amber_select_audio")] = soundCaption(s.lw_amber_audioNotifyFile);
    setTick(QStringLiteral("mnu_lw_amber_play_audio"), s.lw_amber_playaudionotify);
}

// The order counts: apply_toolbar_settings keeps the present manage caption as the base,
// manage_button_caption adds the numbers to it, and the refresh comes last to show the result. The
// caption must still be the plain one on entry, or the numbers become part of the base.
void HostMessenger::setup_toolbar()
{
    m_state.toolbar_states[13] = pressed(m_state.appSettings.loginremember);
    apply_toolbar_settings();
    manage_button_caption();
    toolbar_refresh();
}

// The flag is flipped, not cleared, so autologoffActive ends as the opposite of what it was on
// entry. The settings are saved on the way.
void HostMessenger::idle_setting_replaced()
{
    setTick(arrayItem("mnu_idle_time", 0), true);
    toggle_idle_logoff();
}

// A caption set at run time wins over the designed one; a name that is in neither place gives an
// empty string.
QString HostMessenger::caption(const QString& item) const
{
    const auto found = m_captions.constFind(item);
    if (found != m_captions.constEnd())
        return *found;
    const hostmenus::MenuItem* design = hostmenus::findItem(item);
    return design ? QLatin1String(design->caption) : QString();
}

void HostMessenger::mnu_file_new_message_Click()
{
    run(m_n.mnu_file_new_message_Click);
}

void HostMessenger::make_connections()
{
    run(m_n.make_connections);
}

// An item never ticked before counts as unticked, so its first flip turns it on. The new state is
// returned because callers copy it into the setting: here the setting follows the tick, not the
// other way round.
bool HostMessenger::flipTick(const QString& item)
{
    const bool on = !m_ticks.value(item);
    m_ticks[item] = on;
    return on;
}

// Has to come after the change to AppSettings, since it works on the state as it stands at the
// call.
void HostMessenger::save()
{
    cls_settings(m_state).settings_save();
}

// Outbox.

void HostMessenger::outbox_add_sent_row(const msg_record& record)
{
    localdb::GridState& grid = m_outbox;
    // Only ever widens the grid; one that already has more columns keeps them.
    if (grid.columnCount() < kOutboxColumns)
        grid.setColumnCount(kOutboxColumns);
    int row = 1;
    // Three cases. A grid with only its title row gets row 1; a row 1 whose first cell is blank is
    // a placeholder and is filled; otherwise a row is added at the end, so a grid of 5 rows gets
    // row 5 and then counts 6. Only an added row becomes the current one and gets the fixed
    // height.
    if (grid.rowCount() < 2) {
        grid.setRowCount(2);
    } else if (!grid.text(1, 0).trimmed().isEmpty()) {
        row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.currentRow = row;
        grid.setRowHeight(row, kOutboxRowHeight);
    }
    // The order is that of columns 2 to 10. The loop below reads texts[c - 2], so a text added
    // here needs kOutboxColumns raised by one as well.
    const QString texts[] = {message_date_general(record.message_date),
                             record.message_to_name,
                             record.message_type_text,
                             record.message_text,
                             record.message_to,
                             record.message_id,
                             record.message_mobile_address,
                             record.message_source_pid,
                             record.message_source_id};
    for (int c = 2; c < kOutboxColumns; ++c) {
        grid.cell(row, c).leftCentre = true;
        grid.cell(row, c).text = texts[c - 2];
    }
    // Column 0 gets the date with the year first, such as "O2024/05/01 09:30:00", so that sorting
    // it as text gives the order of time. A date that cannot be read keeps its raw text behind the
    // "O".
    const QDateTime date = message_date_value(record.message_date);
    grid.cell(row, 0).leftCentre = true;
    grid.cell(row, 0).text =
        QLatin1Char('O') +
        (date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) : record.message_date);
    setOutboxCaption();
}

void HostMessenger::outbox_sort()
{
    localdb::GridState& grid = m_outbox;
    // Column 0 is a helper for sorting, so a sort column of 0 stands for the date shown in column
    // 2.
    const int chosen = m_outboxSortCol == 0 ? 2 : m_outboxSortCol;
    if (grid.rowCount() > 0 && chosen < grid.columnCount()) {
        localdb::GridCell& header = grid.cell(0, chosen);
        header.picture = m_outboxSortAscending ? kSortAscendingPicture : kSortDescendingPicture;
        header.pictureRightCentre = true;
        header.bold = true;
    }
    // The sortable date of column 0 stands for the date shown in column 2.
    grid.sortRows(1, chosen == 2 ? 0 : chosen, m_outboxSortAscending);
    grid.redraw = true;
    setOutboxCaption();
}

void HostMessenger::setOutboxCaption()
{
    // The title row is not a message: a grid of 6 rows reads " - 5 messages" behind the caption.
    m_outboxTabCaption = m_outboxCaption + QStringLiteral(" - ") + QString::number(m_outbox.rowCount() - 1) +
                         QStringLiteral(" messages");
}

const QAbstractItemModel& HostMessenger::users_grid() const
{
    return *m_usersGridModel;
}

// On-line display.

void HostMessenger::highlight_online_users(bool on)
{
    localdb::GridState& grid = m_grids.users_grid;
    // Drawing is held back while the cells change one by one and switched on again after the loop.
    grid.redraw = false;
    for (int r = 1; r < grid.rowCount(); ++r) {
        bool online = false;
        // A grid that has no fifth column yet counts every row as off line.
        if (grid.columnCount() > 4) {
            const QString state = grid.text(r, 4).trimmed();
            bool number = false;
            const qlonglong value = state.toLongLong(&number);
            // The state may be a word or a number: "true" in any letter case, "1" and "-1" are on
            // line; "0", "False" and an empty cell are not.
            online = state.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || (number && value != 0);
        }
        // Rows that are not highlighted are set to white rather than skipped, which is also how
        // switching the highlight off removes the old colours.
        if (grid.columnCount() > 0)
            grid.cell(r, 0).background = on && online ? (r % 2 == 0 ? kOnlineEven : kOnlineOdd) : kWhite;
    }
    grid.redraw = true;
    // The tree goes by the HighLightOnlineUsers setting and not by the argument, so a caller has
    // to store the setting before calling.
    for (int i = 0; i < m_usersTree.size(); ++i) {
        const localdb::TreeNode& node = m_usersTree.node(i);
        if (node.key.section(QLatin1Char('\t'), 0, 0) != QLatin1String("U"))
            continue;
        // Positions count from 1.
        const int position = i + 1;
        // For the tree, the node's expanded image tells who is on line, not the grid's column. The
        // first node has position 1 and so takes the odd colour.
        const bool shownOnline = node.expandedImage == 3 || node.expandedImage == 6;
        m_nodeColours[i] = shownOnline && m_state.appSettings.HighLightOnlineUsers
                               ? (position % 2 == 0 ? NodeColour::Even : NodeColour::Odd)
                               : NodeColour::Window;
    }
}

// Handedness.

void HostMessenger::set_handed_layout(qint16 rightHanded)
{
    m_state.appSettings.accessabilitymode = rightHanded;
    // Only -1 is right handed here; any other value is laid out as left handed, so exactly one of
    // the two items ends up ticked.
    const bool right = rightHanded == -1;
    setTick(QStringLiteral("mnu_left_handed"), !right);
    setTick(QStringLiteral("mnu_right_handed"), right);
    m_state.toolbar_states[10] = pressed(!right);
    m_state.toolbar_states[11] = pressed(right);
    // The left pane is placed first and the other starts at its right edge plus the gap, so within
    // each branch the second line needs the result of the first. Right handed puts the main tabs
    // on the left, left handed the address book.
    if (right) {
        m_tsMainLeft = kTabLeftMargin;
        m_tsAddressBookLeft = m_tsMainLeft + kTsMainWidth + kTabGap;
    } else {
        m_tsAddressBookLeft = kTabLeftMargin;
        m_tsMainLeft = m_tsAddressBookLeft + kTsAddressBookWidth + kTabGap;
    }
    toolbar_refresh();
    save();
}

// HostMenus and ProfileHost.

void HostMessenger::set_menu_tick(Item item, bool ticked)
{
    setTick(itemName(item), ticked);
}

void HostMessenger::set_idle_time_tick(int choice)
{
    // Visits every choice, so at most one stays ticked; a number outside 0 to 10 clears them all.
    for (int i = 0; i < kIdleItems; ++i)
        setTick(arrayItem("mnu_idle_time", i), i == choice);
}

void HostMessenger::set_select_audio_caption(int sound, const QString& caption)
{
    // Any sound other than the red one changes the amber caption.
    m_captions[sound == HotSettings::kRedSound ? QStringLiteral("mnu_lw_red_select_audio")
                                               : QStringLiteral("mnu_lw_amber_select_audio")] = caption;
}

QString HostMessenger::login_user_name() const
{
    return m_state.login_request.user_name;
}

void HostMessenger::set_autosign_state(qint16 value)
{
    // Stored as given, without the 1 or 0 of pressed(). The button shows it only after the next
    // toolbar_refresh.
    m_state.toolbar_states[3] = value;
}

// Toolbar.

void HostMessenger::apply_toolbar_settings()
{
    const AppSettings& s = m_state.appSettings;
    std::array<qint16, 20>& states = m_state.toolbar_states;
    // The indexes are button numbers of hostmenus::toolbar(), counted from 1: 3 is "autosign", 14
    // is "speak". Moving a button in that table means changing its number here and in the click
    // handlers.
    states[3] = pressed(s.autosignSMS);
    states[5] = pressed(s.quietmodeActive);
    states[6] = pressed(s.autologoffActive);
    states[12] = pressed(s.HighLightOnlineUsers);
    states[13] = pressed(s.loginremember);
    states[10] = pressed(s.accessabilitymode != -1);
    states[11] = pressed(s.accessabilitymode != 0);
    states[14] = pressed(s.accessabilitytalkingmessages);
    // Kept as the base to which manage_button_caption adds the numbers.
    m_manageEntryCaption = m_manageCaption;
}

void HostMessenger::manage_button_caption()
{
    const AppSettings& s = m_state.appSettings;
    // Built from the kept base each time, so repeated calls do not pile up numbers: base "Manage",
    // 30 days of view and 3 of show give "Manage 30/3".
    m_manageCaption = m_manageEntryCaption + QLatin1Char(' ') + QString::number(s.databasedaysview) +
                      QLatin1Char('/') + QString::number(s.databasedaysshow);
}

void HostMessenger::toolbar_refresh()
{
    const QString failure = QStringLiteral("ERROR - Function toolbar_refresh failed with %1 - %2");
    try {
        // Element 0 is not used, so that button numbers serve as indexes unchanged.
        for (int i = 1; i <= kToolbarButtons; ++i)
            m_buttons[size_t(i)] = m_state.toolbar_states[size_t(i)];
        // A socketConnected callback that is not set counts as a link that is down.
        m_logonPicture = logonPicture(m_state, m_n.socketConnected && m_n.socketConnected());
        run(m_n.hostToolbar);
        // In registration mode the refresh ends here: the host toolbar has been updated, the
        // console toolbar is not called, and the log line carries an empty reason.
        if (m_state.registration_mode) {
            m_state.log->Writelog(failure.arg(QString()).arg(kToolbarButtons));
            return;
        }
        const AppSettings& s = m_state.appSettings;
        // A missing callback and one that returns false are both thrown into the handler below. A
        // standard exception therefore ends as a log line, and the click that asked for the
        // refresh goes on.
        if (!m_n.consoleToolbar || !m_n.consoleToolbar(s.autologoffActive, s.silentmodeActive))
            throw std::runtime_error("Object variable or With block variable not set");
    } catch (const std::exception& e) {
        m_state.log->Writelog(failure.arg(QString::fromUtf8(e.what())).arg(kToolbarButtons));
    }
}

QString HostMessenger::buttonPicture(int index) const
{
    // The index counts from 1 and is not checked, so it must be the number of an existing button.
    // Apart from Logon, the key serves as the picture's name; a separator gives an empty one.
    const QLatin1String key(hostmenus::toolbar()[size_t(index - 1)].key);
    return key == QLatin1String(kLogonKey) ? m_logonPicture : QString(key);
}

void HostMessenger::tbrMain_ButtonClick(const QString& key)
{
    const hostmenus::ToolbarButton* button = hostmenus::findButton(key);
    // An unknown key or a button without a handler still leads to the refresh below. The two
    // toggles that follow rely on that refresh, as they only store the state; handlers that
    // refresh themselves cause a second, harmless one.
    if (button && button->click)
        (this->*button->click)();
    toolbar_refresh();
}

// The chosen item changes neither number: the caption is rebuilt and the settings saved.
void HostMessenger::tbrMain_ButtonMenuClick(const QString&)
{
    manage_button_caption();
    save();
}

void HostMessenger::toggle_silent_mode()
{
    bool& quiet = m_state.appSettings.quietmodeActive;
    quiet = !quiet;
    // Only the stored state changes here; the button shows it at the next toolbar_refresh.
    m_state.toolbar_states[5] = pressed(quiet);
    save();
}

void HostMessenger::toggle_idle_logoff()
{
    // The idle minutes and the ticks of the idle menu stay as they are; only the switch and its
    // button state change.
    bool& active = m_state.appSettings.autologoffActive;
    active = !active;
    m_state.toolbar_states[6] = pressed(active);
    save();
}

// Preference menus.

void HostMessenger::plainToggle(const QString& item, bool AppSettings::*setting)
{
    // The setting takes the new state of the tick, so the two must agree beforehand, which
    // apply_menu_settings sees to. With the setting on and its tick missing, a click would turn
    // the tick on and leave the setting as it was.
    m_state.appSettings.*setting = flipTick(item);
    save();
}

// None of the settings that go through plainToggle has a toolbar button, so these handlers need
// neither a button state nor a refresh.
void HostMessenger::mnu_play_audio_notify_Click()
{
    plainToggle(QStringLiteral("mnu_play_audio_notify"), &AppSettings::playaudionotify);
}

void HostMessenger::mnu_minimised_preferred_Click()
{
    plainToggle(QStringLiteral("mnu_minimised_preferred"), &AppSettings::accessabilityminimisedpreferred);
}

void HostMessenger::mnu_lw_red_play_audio_Click()
{
    plainToggle(QStringLiteral("mnu_lw_red_play_audio"), &AppSettings::lw_red_playaudionotify);
}

void HostMessenger::mnu_lw_play_unmanaged_Click()
{
    plainToggle(QStringLiteral("mnu_lw_play_unmanaged"), &AppSettings::lw_red_playunmanaged);
}

void HostMessenger::mnu_lw_amber_play_audio_Click()
{
    plainToggle(QStringLiteral("mnu_lw_amber_play_audio"), &AppSettings::lw_amber_playaudionotify);
}

void HostMessenger::mnu_lw_mngr_maximised_Click()
{
    plainToggle(QStringLiteral("mnu_lw_mngr_maximised"), &AppSettings::lw_manager_maximised);
}

void HostMessenger::mnu_lw_mngr_descending_Click()
{
    plainToggle(QStringLiteral("mnu_lw_mngr_descending"), &AppSettings::lw_sort_descending);
}

void HostMessenger::mnu_highlight_online_users_Click()
{
    // Here the setting is flipped and the tick follows it. It has to change before
    // highlight_online_users runs, since the tree colours are taken from the setting.
    bool& highlight = m_state.appSettings.HighLightOnlineUsers;
    highlight = !highlight;
    m_state.toolbar_states[12] = pressed(highlight);
    setTick(QStringLiteral("mnu_highlight_online_users"), highlight);
    highlight_online_users(highlight);
    save();
    toolbar_refresh();
}

void HostMessenger::mnu_settings_autosign_Click()
{
    const bool on = flipTick(QStringLiteral("mnu_settings_autosign"));
    m_state.appSettings.autosignSMS = on;
    m_state.toolbar_states[3] = pressed(on);
    save();
    toolbar_refresh();
}

void HostMessenger::mnu_quite_preferred_Click()
{
    const bool on = flipTick(QStringLiteral("mnu_quite_preferred"));
    m_state.appSettings.accessabilityquitepreferred = on;
    // Button 5 takes the state of this preference, while quietmodeActive stays unchanged;
    // toggle_silent_mode and apply_toolbar_settings set the same button from quietmodeActive.
    m_state.toolbar_states[5] = pressed(on);
    save();
    toolbar_refresh();
}

void HostMessenger::mnu_talking_messages_Click()
{
    const bool on = flipTick(QStringLiteral("mnu_talking_messages"));
    m_state.appSettings.accessabilitytalkingmessages = on;
    m_state.toolbar_states[14] = pressed(on);
    toolbar_refresh();
    save();
}

void HostMessenger::mnu_remember_me_Click()
{
    AppSettings& s = m_state.appSettings;
    const bool on = flipTick(QStringLiteral("mnu_remember_me"));
    set_remember_me(m_state, on);
    // The user name is stored as the text login_hex_text makes of it, not as typed; switching the
    // option off empties the stored name.
    s.loginusername =
        on ? modFunctions::login_hex_text(*m_state.log, s.crypto, m_state.login_request.user_name)
           : QString();
    m_state.toolbar_states[13] = pressed(on);
    save();
    toolbar_refresh();
}

void HostMessenger::mnu_idle_time_Click(int index)
{
    if (index < 0 || index >= kIdleItems)
        return;
    AppSettings& s = m_state.appSettings;
    // Starts at 0, which further down means that there is nothing to count.
    qint32 minutes = 0;
    idle_choice_minutes(qint16(index), minutes);
    m_state.idle_minutes = minutes;
    const QString item = arrayItem("mnu_idle_time", index);
    // Choosing the ticked item again switches auto logoff off; choosing another one moves the
    // tick.
    if (ticked(item)) {
        setTick(item, false);
        m_state.idle_minutes = 0;
        s.autologoffActive = false;
    } else {
        set_idle_time_tick(index);
        // "Off" leaves Auto Logoff as it was, with no minutes to count.
        if (minutes > 0)
            s.autologoffActive = true;
    }
    // Stored in both cases. After choice 3 is clicked twice, idleminutes is still 3 but
    // autologoffActive is false, and apply_menu_settings then ticks nothing.
    s.idleminutes = qint16(index);
    save();
}

void HostMessenger::mnu_newmsg_popup_position_Click(int index)
{
    if (index < 0 || index >= kPopupPositions)
        return;
    AppSettings& s = m_state.appSettings;
    // The old tick is found through the setting, so it has to go before the setting is
    // overwritten. Clearing before setting also keeps the tick when the same position is chosen
    // again.
    setTick(arrayItem("mnu_newmsg_popup_position", s.newmessagepopup), false);
    setTick(arrayItem("mnu_newmsg_popup_position", index), true);
    s.newmessagepopup = qint16(index);
    save();
}

void HostMessenger::mnu_switch_Click(int index)
{
    if (index < 0 || index > 1)
        return;
    setTick(arrayItem("mnu_switch", 0), index == 0);
    setTick(arrayItem("mnu_switch", 1), index == 1);
    m_state.appSettings.cls_usersview = qint16(index);
    save();
    // Comes last, because the view is to be arranged from the new cls_usersview.
    apply_address_book_view();
}

void HostMessenger::selectSoundFile(const QString& item, QString AppSettings::*setting)
{
    // Held while the dialog is open and released by hand straight after it, so that the settings
    // are changed and saved without it.
    CsHold hold(m_state.CS);
    const std::optional<QString> chosen = chooseSoundFile(m_state, item + QStringLiteral("_Click"));
    hold.release();
    // A cancelled dialog keeps the sound: an empty one would silence the alarm.
    if (chosen)
        m_state.appSettings.*setting = *chosen;
    // Also done after a cancelled dialog; the caption then shows the path that was kept.
    m_captions[item] = soundCaption(m_state.appSettings.*setting);
    save();
}

void HostMessenger::mnu_select_sound_file_Click()
{
    selectSoundFile(QStringLiteral("mnu_select_sound_file"), &AppSettings::audioNotifyFile);
}

void HostMessenger::mnu_lw_red_select_audio_Click()
{
    selectSoundFile(QStringLiteral("mnu_lw_red_select_audio"), &AppSettings::lw_red_audioNotifyFile);
}

void HostMessenger::mnu_lw_amber_select_audio_Click()
{
    selectSoundFile(QStringLiteral("mnu_lw_amber_select_audio"), &AppSettings::lw_amber_audioNotifyFile);
}

void HostMessenger::set_or_clear_option(qint16 days)
{
    qint16& show = m_state.appSettings.databasedaysshow;
    // Choosing the number already set clears it: with 3 stored, 3 gives 0 and 5 gives 5.
    show = days == show ? 0 : days;
    save();
}

// The user-tree menu.

void HostMessenger::users_tree_popmenu(const localdb::TreeState& tree, int node, int button)
{
    m_state.log->Writelog(QStringLiteral("users_tree_popmenu() Button =  ") + QString::number(button));
    loc_dep_record& selection = m_state.loc_dep;
    // The shared selection is blanked before any test, so even a click that opens no menu leaves
    // no earlier target behind for a later command.
    selection.location_name = QString(30, QLatin1Char(' '));
    selection.department_name = QString(30, QLatin1Char(' '));
    selection.valid = false;
    if (button != 2 || node < 0 || node >= tree.size())
        return;
    const QString key = tree.node(node).key;
    // QStringList::value gives an empty string past the end, so a key with too few parts falls
    // through the tests below instead of reading out of range.
    const QStringList parts = key.split(QLatin1Char('\t'));
    const QString kind = parts.value(0);
    if (kind == QLatin1String("L") || kind == QLatin1String("D")) {
        const bool location = kind == QLatin1String("L");
        const int chosen = m_state.popup_menu->popup(
            location ? QStringLiteral("corporate_groups") : QStringLiteral("corporate_companys"),
            {{location ? QStringLiteral("Send Remote Command to all Organisation Users")
                       : QStringLiteral("Send Remote Command to all Department Users")}});
        // The menu has a single entry, number 0; any other result means that it was not chosen.
        if (chosen != 0)
            return;
        // The ids are the node's own: a look-up by name would reach only the first of two
        // locations (or departments) that share a name.
        const QString locationId = parts.value(location ? users_tree_key::kLocationIdOfLocation
                                                        : users_tree_key::kLocationIdOfDepartment);
        // For a location the department stays blank, which addresses the location as a whole. For
        // a department it must be replaced by a real id.
        QString departmentId = QString(30, QLatin1Char(' '));
        if (!location) {
            departmentId = parts.value(users_tree_key::kDepartmentIdOfDepartment);
            // Blanks would send to the whole location.
            if (departmentId.trimmed().isEmpty()) {
                // The key is copied because replace() changes the string in place; the bars make
                // its parts readable in the log.
                m_state.log->Writelog(QStringLiteral("users_tree_popmenu() no department id in ") +
                                      QString(key).replace(QLatin1Char('\t'), QLatin1Char('|')) +
                                      QStringLiteral(", nothing sent"));
                return;
            }
        }
        // Despite their names, these two fields carry ids here.
        selection.location_name = locationId;
        selection.department_name = departmentId;
        selection.profile_type = 0;
        selection.valid = true;
        localdb::clear_message_type(m_state.msg_type);
        m_state.msg_type.message_style = QStringLiteral("2");
        localdb::db_get_message_type(m_access, m_state.default_msg_type.message_type_text, m_state.msg_type);
        // Takes no arguments: the target in loc_dep and the message type must both be filled in by
        // now.
        m_commands.send_remote_command_to_all_users();
        return;
    }
    if (kind != QLatin1String("U"))
        return;
    user_profile& profile = m_state.menu_profile;
    localdb::db_get_user_profile(m_access, parts.value(1), 0, profile);
    // The call register may overwrite menu_profile while the menu is open.
    m_menuProfile = profile;
    // The position of an entry is its meaning, as rMode_profile_Click receives only the number: a
    // line added above "Send Remote Command" would move it from 3. That entry's flag is false for
    // a user whose loc_request is empty.
    const int chosen = m_state.popup_menu->popup(
        QStringLiteral("reception_mode"),
        {{QStringLiteral("Name - ") + profile.account_name.trimmed(), true, false, true},
         {QStringLiteral("User ID  ") + profile.public_id.trimmed()},
         {voiceCallCaption(profile)},
         {QStringLiteral("Send Remote Command"), !profile.loc_request.isEmpty()}});
    if (chosen >= 0)
        rMode_profile_Click(chosen);
}

void HostMessenger::rMode_profile_Click(int index)
{
    // The first three entries only show information, so choosing them does nothing. The command
    // uses the copy made before the menu opened and so goes to the user whose name was shown.
    if (index == 3)
        m_commands.send_remote_command(m_menuProfile);
}

void HostMessenger::request_user_location(const user_profile& profile)
{
    if (!profile.found)
        return;
    // Without a command text there is nothing to send: the operator is told, and no row is added
    // to the outbox.
    if (profile.loc_request.isEmpty()) {
        m_state.prompt->ask(Prompt::Icon::Critical, QLatin1String(product::kProductName),
                            QStringLiteral("Location position command is blank for ") + profile.account_name +
                                QStringLiteral(" , cannot send request. Contact your system administrator"),
                            Prompt::Buttons::OkCancel);
        return;
    }
    if (!m_n.send_location_request)
        return;
    // The callback returns the record of the message, which becomes the outbox row. A new row goes
    // to the end, so the sort has to follow to bring it to its place.
    outbox_add_sent_row(m_n.send_location_request(profile, profile.loc_request));
    outbox_sort();
}
