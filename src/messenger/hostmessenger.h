#pragma once

#include "connection/hostservices.h"
#include "localdb/gridlayouts.h"
#include "localdb/treestate.h"
#include "messenger/composerhost.h"
#include "settings/hotsettings.h"
#include "settings/localprofile.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <memory>

struct AppState;
class CaseActions;
class RemoteCommands;

namespace localdb {
class DataAccess;
}

// A grid of the host window as an item model, row for row (row 0 the header), for the readers
// that take a model (the composer's on-line check).
class GridStateModel final : public QAbstractTableModel
{
public:
    explicit GridStateModel(const localdb::GridState& grid) : m_grid(grid) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The grid changed under the model.
    void refresh();

private:
    const localdb::GridState& m_grid;
};

// The hidden host window's messaging side: its grids, trees, preference menus and toolbar. No
// operator sees any of it; the composer, the settings and profile dialogs, the console and the
// load step rely on its ticks, its toolbar states and its routines. It holds what the widgets
// would show, so the whole of it runs and is tested without a window.
class HostMessenger final : public ComposerHost,
                            public HostMessengerSteps,
                            public HostMenus,
                            public ProfileHost
{
public:
    // What the host window's side reaches beyond messaging; an empty member does nothing.
    struct Neighbours
    {
        // "New Message" of the File menu and the toolbar.
        std::function<void()> mnu_file_new_message_Click;
        // The address book shows its grids or its trees by cls_usersview.
        std::function<void()> apply_address_book_view;
        // Goes off line or back on line.
        std::function<void()> make_connections;
        // The server socket is connected; an empty one answers no.
        std::function<bool()> socketConnected;
        // A view of the host toolbar shows the buttons' values again.
        std::function<void()> hostToolbar;
        // Sets the console's "Auto Logoff" and "No Auto Popup" buttons; false while there is
        // no console to set.
        std::function<bool(bool idlemode, bool autopopup)> consoleToolbar;
        // Queues a location request for the profile's phone and returns the message it sent.
        std::function<const msg_record&(const user_profile& profile, const QString& command)>
            send_location_request;
    };

    // The toolbar's buttons, entries 1 to 19 of toolbar_states.
    static constexpr int kToolbarButtons = 19;
    // The design places of the two tab controls, in twips.
    static constexpr int kTabLeftMargin = 120;
    static constexpr int kTabGap = 50;
    static constexpr int kTsMainWidth = 9600;
    static constexpr int kTsAddressBookWidth = 3600;

    HostMessenger(AppState& state, localdb::DataAccess& access, RemoteCommands& commands,
                  Neighbours neighbours);
    ~HostMessenger() override;

    // HostMessengerSteps: the load step's messaging part.
    void create_toolbar_states() override;
    void apply_address_book_view() override;
    void apply_menu_settings() override;
    void setup_toolbar() override;
    void idle_setting_replaced() override;

    // The titles of the address-book and message-type grids (the data's setup_grid_titles).
    void setup_grid_titles();

    // ComposerHost
    void outbox_add_sent_row(const msg_record& record) override;
    void outbox_sort() override;
    const QAbstractItemModel& users_grid() const override;
    qint16 mainWindowState() const override { return m_windowState; }
    void setMainWindowState(qint16 state) override { m_windowState = state; }
    // The host window is never visible: it hides itself whenever it is shown.
    void hideMain() override {}
    void showMain() override {}

    // HostMenus: the settings dialog's side of the ticks.
    void set_menu_tick(Item item, bool ticked) override;
    void set_idle_time_tick(int choice) override;
    void set_select_audio_caption(int sound, const QString& caption) override;

    // ProfileHost
    QString login_user_name() const override;
    void set_autosign_state(qint16 value) override;

    // Toolbar (its states are AppState::toolbar_states; its buttons in messenger/hostmenus.h).
    void apply_toolbar_settings();
    void manage_button_caption();
    void toolbar_refresh() override;
    void tbrMain_ButtonClick(const QString& key);
    void tbrMain_ButtonMenuClick(const QString& itemKey);
    void toggle_silent_mode();
    void toggle_idle_logoff();
    // The pressed value of host button index (1 to 19) and the Manage button's caption.
    qint16 buttonValue(int index) const { return m_buttons[size_t(index)]; }
    // The key of the picture host button index (1 to 19) shows: its own, but the Logon button
    // ("app_login") shows the one the last toolbar_refresh chose for the link's state.
    QString buttonPicture(int index) const;
    QString manageCaption() const { return m_manageCaption; }

    // Menus. Items are named by their control, array items as "mnu_idle_time(3)"
    // (messenger/hostmenus.h); an item's caption is its design caption until it is set.
    bool ticked(const QString& item) const { return m_ticks.value(item); }
    QString caption(const QString& item) const;
    // "&New Message" of the File menu and the toolbar.
    void mnu_file_new_message_Click();
    // The toolbar's "app_login": off line or back on line.
    void make_connections();
    void mnu_switch_Click(int index);
    void mnu_idle_time_Click(int index);
    void mnu_newmsg_popup_position_Click(int index);
    void mnu_settings_autosign_Click();
    void mnu_left_handed_Click() { set_handed_layout(0); }
    void mnu_right_handed_Click() { set_handed_layout(-1); }
    void mnu_highlight_online_users_Click();
    void mnu_remember_me_Click();
    void mnu_quite_preferred_Click();
    void mnu_minimised_preferred_Click();
    void mnu_talking_messages_Click();
    void mnu_select_sound_file_Click();
    void mnu_play_audio_notify_Click();
    void mnu_lw_red_select_audio_Click();
    void mnu_lw_red_play_audio_Click();
    void mnu_lw_play_unmanaged_Click();
    void mnu_lw_amber_select_audio_Click();
    void mnu_lw_amber_play_audio_Click();
    void mnu_lw_mngr_maximised_Click();
    void mnu_lw_mngr_descending_Click();
    void set_or_clear_option(qint16 days);

    // Outbox and on-line display.
    localdb::GridState& outbox_grid() { return m_outbox; }
    localdb::GridState& inbox_grid() { return m_inbox; }
    localdb::HostGrids& grids() { return m_grids; }
    localdb::TreeState& users_tree() { return m_usersTree; }
    // The caption of tab 1 ("Sent Messages") of tsMain.
    QString outboxTabCaption() const { return m_outboxTabCaption; }
    void highlight_online_users(bool on);
    // The users tree's node background by node position, for the highlight.
    enum class NodeColour
    {
        Window,
        Even,
        Odd
    };
    NodeColour nodeColour(int node) const { return m_nodeColours.value(node, NodeColour::Window); }

    // Handedness: -1 right-handed, anything else left-handed.
    void set_handed_layout(qint16 rightHanded);
    int tsMainLeft() const { return m_tsMainLeft; }
    int tsAddressBookLeft() const { return m_tsAddressBookLeft; }

    // The user-tree menu: node is the node under the pointer at the click (-1 for none), button
    // 2 the right button.
    void users_tree_popmenu(const localdb::TreeState& tree, int node, int button);
    void rMode_profile_Click(int index);
    void request_user_location(const user_profile& profile);

private:
    void plainToggle(const QString& item, bool AppSettings::*setting);
    void selectSoundFile(const QString& item, QString AppSettings::*setting);
    void setTick(const QString& item, bool on) { m_ticks[item] = on; }
    bool flipTick(const QString& item);
    void setOutboxCaption();
    void save();

    AppState& m_state;
    localdb::DataAccess& m_access;
    RemoteCommands& m_commands;
    Neighbours m_n;

    localdb::HostGrids m_grids;
    localdb::GridState m_inbox;
    localdb::GridState m_outbox;
    localdb::TreeState m_usersTree;
    std::unique_ptr<GridStateModel> m_usersGridModel;
    QHash<int, NodeColour> m_nodeColours;
    QString m_outboxTabCaption;
    // The sort state that nothing changes.
    int m_outboxSortCol = 0;
    bool m_outboxSortAscending = false;
    QString m_outboxCaption;

    QHash<QString, bool> m_ticks;
    QHash<QString, QString> m_captions;
    std::array<qint16, 20> m_buttons{};
    // The Manage button's caption, and toolbar entry 8's copy of it (its design caption).
    QString m_manageCaption;
    QString m_manageEntryCaption;
    // The Logon button's picture: its own from the load until a refresh chooses one.
    QString m_logonPicture;

    // The user under the user-tree menu, as it was when the menu opened.
    user_profile m_menuProfile;

    int m_tsMainLeft = kTabLeftMargin;
    int m_tsAddressBookLeft = kTabLeftMargin + kTsMainWidth + kTabGap;
    qint16 m_windowState = 0;
};
