#pragma once

#include "alertserver/scriptedserver.h"
#include "app/handlersink.h"
#include "app/localdata.h"
#include "app/playeralarm.h"
#include "cases/casesubsystem.h"
#include "cases/services.h"
#include "connection/hostwindow.h"
#include "connection/remotecommands.h"
#include "connection/serversocket.h"
#include "connection/ui/connectionwindows.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "messenger/addressbook.h"
#include "messenger/composeentries.h"
#include "messenger/hostmenus.h"
#include "messenger/hostmessenger.h"
#include "messenger/ui/frmsystray.h"
#include "messenger/ui/newmessagewindow.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QTreeView;
class QCheckBox;
class QComboBox;

namespace gallery {

// Where the host window connects: the server entry every connection attempt reads.
struct ServerAddress
{
    QString host;
    quint16 port = 0;
};

// The host window's local data, with the one server the gallery was pointed at in place of the
// folder's server list.
class GalleryData final : public LocalData
{
public:
    // The address is read at each connection attempt.
    GalleryData(LocalDbData& data, const ServerAddress& server) : m_data(data), m_server(server) {}
    bool serverEntry(qint16 index, server_record& entry) override;
    bool systemDatabaseExists() override { return m_data.systemDatabaseExists(); }
    void db_get_user_profile(const QString& publicId, user_profile& profile) override
    {
        m_data.db_get_user_profile(publicId, profile);
    }
    void on_own_profile_loaded() override { m_data.on_own_profile_loaded(); }
    void db_get_server_component() override { m_data.db_get_server_component(); }
    void setup_grid_titles() override { m_data.setup_grid_titles(); }
    void load_config_tables() override { m_data.load_config_tables(); }
    void db_public_connect() override { m_data.db_public_connect(); }
    void db_public_disconnect() override { m_data.db_public_disconnect(); }
    void db_set_message_status(const QString& messageId, qint16 status) override
    {
        m_data.db_set_message_status(messageId, status);
    }

private:
    LocalDbData& m_data;
    const ServerAddress& m_server;
};

// The gallery ends the way the console does: through the host window's exit.
class GallerySystem final : public SystemControl
{
public:
    void quit() override;
};

// The tray's way to the gallery's host window.
class GalleryTrayHost final : public SysTrayHost
{
public:
    explicit GalleryTrayHost(std::function<void()> addressBookChanged)
        : m_addressBookChanged(std::move(addressBookChanged))
    {
    }
    void setHost(HostWindow* host) { m_host = host; }
    bool socketConnected() override;
    systray::Flags hostFlags() override;
    void ws_logon_logoff(qint16 index) override;
    void exit_app_Click() override;
    void address_book_changed() override { m_addressBookChanged(); }

private:
    HostWindow* m_host = nullptr;
    std::function<void()> m_addressBookChanged;
};

// The messaging periphery as one window over a data folder: the address book, mobile contacts
// and their import, the conversation views, the list helpers over the outbox grid, the
// messaging tray icon, and the hidden host window's menu bar and toolbar with the ticks and
// states its settings give. Every pick runs the console's own classes; sends leave through a
// real host window.
class GalleryWindow final : public QMainWindow
{
    Q_OBJECT
public:
    // The data folder's databases are open (state.appSettings.SysPath). Without a server
    // address a scripted server of the gallery's own answers on loopback.
    GalleryWindow(AppState& state, LocalDatabases& databases, const ServerAddress& server);
    ~GalleryWindow() override;

    // Loads the address book and the grids from the databases and shows every view.
    void reload();
    // Puts rows on the outbox grid, as sending them would.
    void addSentRows(const std::vector<msg_record>& rows);
    // Logs on to the server and starts the tray.
    void start();
    // The views that show no row, by name; empty when every view has rows.
    QStringList emptyViews();
    // Shows the conversation given in the conversations tab.
    void showConversation();

private:
    struct Pane
    {
        QTableView* grid = nullptr;
        QTreeView* tree = nullptr;
    };

    HostMessenger::Neighbours messengerNeighbours();
    void buildHostMenus();
    void buildHostToolbar();
    void runHostItem(const hostmenus::MenuItem& item);
    // The menus and toolbar show the ticks, captions, button states and pictures the host window
    // holds.
    void showHostState();
    QWidget* buildAddressBook();
    QWidget* buildPane(AddressBook::List list);
    QWidget* buildConversations();
    QWidget* buildOutbox();
    QWidget* buildTray();
    QWidget* buildServer();
    void applyAddressBook();
    void applyOutbox();
    void importContacts();
    void showQuickView();
    void showHistory();
    void showAudit(const std::function<QString()>& load);
    void showTrayState();
    void showServerState();
    Pane& pane(AddressBook::List list) { return m_panes[static_cast<std::size_t>(list)]; }

    AppState& m_state;
    localdb::DataAccess m_access;
    ServerAddress m_server;
    std::unique_ptr<ScriptedServer> m_bundledServer;

    // The case logic's other neighbours keep their do-nothing defaults: the periphery does not
    // reach them.
    PlayerAlarm m_alarm;
    CallRegister m_calls;
    ConsoleHooks m_console;
    AccountInfoSource m_accountInfo;
    CaseSubsystem m_cases;
    RemoteCommands m_commands;
    GallerySystem m_system;
    HostMessenger m_messenger;
    NewMessageWindows m_composerWindows;
    ComposeEntries m_compose;
    AddressBook m_book;
    LocalDbData m_localData;
    GalleryData m_data;
    HandlerSink m_messages;
    TcpServerSocket m_socket;
    WidgetConnectionWindows m_windows;
    std::unique_ptr<HostWindow> m_host;
    GalleryTrayHost m_trayHost;
    std::unique_ptr<WidgetHostForm> m_hostForm;
    FrmSysTray m_tray;

    std::vector<std::pair<QAction*, const hostmenus::MenuItem*>> m_hostItems;
    // The toolbar's buttons by their index, separators left out.
    std::vector<std::pair<int, QAction*>> m_hostButtons;
    QAction* m_manageButton = nullptr;
    std::array<Pane, 5> m_panes;
    QLineEdit* m_conversationId = nullptr;
    QLineEdit* m_conversationPid = nullptr;
    QLineEdit* m_assetId = nullptr;
    QComboBox* m_auditDb = nullptr;
    QTableView* m_audit = nullptr;
    QLabel* m_auditNote = nullptr;
    localdb::GridState m_auditGrid;
    QTableView* m_outbox = nullptr;
    QTableView* m_popped = nullptr;
    QCheckBox* m_withPicture = nullptr;
    QLabel* m_outboxNote = nullptr;
    localdb::GridState m_poppedGrid;
    qint32 m_conversations = 0;
    QLabel* m_trayNote = nullptr;
    QPlainTextEdit* m_serverLog = nullptr;
    QLabel* m_serverNote = nullptr;
    std::size_t m_packetsShown = 0;
};

} // namespace gallery
