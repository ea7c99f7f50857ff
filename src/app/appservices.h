#pragma once

#include "app/consolehost.h"
#include "app/handlersink.h"
#include "app/liveaudio.h"
#include "app/localdata.h"
#include "app/playeralarm.h"
#include "app/sqlaccountinfo.h"
#include "app/sqlservices.h"
#include "cases/casesubsystem.h"
#include "common/sshtunnel.h"
#include "common/ui/language.h"
#include "connection/hostservices.h"
#include "connection/remotecommands.h"
#include "connection/serverchanges.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "messenger/addressbook.h"
#include "messenger/composeentries.h"
#include "messenger/hostmessenger.h"
#include "messenger/ui/newmessagewindow.h"
#include "startup/startupservices.h"
#include "sync/sqllink.h"

#include <memory>

struct AppState;
class ConnectionSession;
class DesktopSystemControl;

// The message the tick takes from the stored ones becomes the context that the case actions
// and the composer read.
class OutgoingRecordsContext final : public OutgoingContext
{
public:
    explicit OutgoingRecordsContext(OutgoingRecords& records);
    void set_msg_context(const msg_record& record) override;

private:
    OutgoingRecords& m_records;
};

// Puts the subsystems together, the one place that connects one subsystem's interface to
// another's implementation: the start-up sequence, then the login window and the host window
// with the services of every other subsystem.
class AppServices final : public StartupServices
{
public:
    explicit AppServices(AppState& state);
    ~AppServices() override;

    void create_language_component() override;
    void settleCompactionLeftovers() override;
    void dbMake_check_Archive_database(const QString& path) override;
    void dbMake_check_core_database(const QString& path) override;
    void dbMake_check_message_database(const QString& path) override;
    void database_check(const QString& path) override;
    void db_compact_and_repair_archive() override;
    void db_compact_and_repair_core() override;
    void db_compact_and_repair_messages() override;
    void db_compact_and_repair_system() override;
    void purge_data(const QDateTime& cutoff) override;
    void delete_connection_profiles() override;
    void db_get_user_profile(const QString& publicId, user_profile& profile) override;
    void db_load_db_version() override;
    void db_load_servers() override;
    void start_alarm_player() override;
    bool show_login_window() override;
    bool ending() const override { return m_ending; }

    // SIGTERM, SIGINT or SIGHUP: the program ends through its own exit path, once.
    void endOnSignal(int signalNumber);
    // The display has gone, and the window system ends the process once this returns: what has
    // been received is stored first, as on a signal, without a window being touched.
    void endWithoutDisplay();
    // The application is told to quit (a desktop session's end tells it): once the host window has
    // loaded the program ends as on a signal and answers true; before, Qt's own quit goes on.
    bool endOnQuitRequest();

private:
    // The console's tray reaches the host window and the process through the session.
    void connectConsoleToSession();
    // Ends the program through its exit path on something from outside, logged with `why`.
    void endFromOutside(const QString& why);
    HostMessenger::Neighbours messengerNeighbours();

    AppState& m_state;
    LocalDatabases m_databases;
    localdb::DataAccess m_access;
    std::unique_ptr<cls_language> m_language;

    mod_sql m_sql;
    mod_ssh m_ssh;
    SqlAccountInfo m_accountInfo;
    PlayerAlarm m_alarm;
    LiveAudio m_calls;
    // The host window's messaging side, from before the console that forwards to it.
    RemoteCommands m_remoteCommands;
    HostMessenger m_messenger;
    ConsoleHost m_console;
    CaseSubsystem m_cases;
    NewMessageWindows m_composerWindows;
    ComposeEntries m_compose;
    AddressBook m_addressBook;
    HandlerSink m_messages;
    LocalDbData m_data;
    OutgoingRecordsContext m_outgoing;
    DeltaService m_deltas;
    DeliveryService m_deliveries;
    SqlServices m_sqlServices;
    std::unique_ptr<DesktopSystemControl> m_system;

    std::unique_ptr<ConnectionSession> m_session;
    bool m_ending = false;
    // Installed once the program has ended from outside.
    std::unique_ptr<QObject> m_afterTheEnd;
};
