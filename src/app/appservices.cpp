#include "app/appservices.h"

#include "app/desktopsystem.h"
#include "app/messengerwiring.h"
#include "common/alarmplayer.h"
#include "common/appstate.h"
#include "common/eventlog.h"
#include "connection/admin.h"
#include "connection/hostwindow.h"
#include "connection/serversocket.h"
#include "connection/ui/connectionsession.h"
#include "connection/ui/connectionwindows.h"
#include "localdb/loaders.h"
#include "localdb/serverlist.h"
#include "localdb/userlookups.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QEvent>

#include <csignal>
#include <utility>

namespace {

// Once the program has ended from outside, its loop still hands out, at the turn the end came in,
// what fell due meanwhile: a timer that shows the tray's balloon, a queued call, a paint. Each would
// talk to a display that may be held by another client or gone, and wait on it for good; none of it
// matters any more. A second signal still comes through.
class LoopDeliveriesDropped final : public QObject
{
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Timer:
        case QEvent::MetaCall:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

OutgoingRecordsContext::OutgoingRecordsContext(OutgoingRecords& records) : m_records(records) {}

void OutgoingRecordsContext::set_msg_context(const msg_record& record)
{
    m_records.msg_context = record;
}

AppServices::AppServices(AppState& state)
    : m_state(state), m_databases(state), m_access(state, m_databases), m_sql(state),
      m_ssh(state,
            [&state](const QString& section, const QString& key, const QString& value) {
                return cls_settings(state).write_key(section, key, value);
            }),
      m_accountInfo(m_sql), m_alarm(state), m_calls(state, m_access), m_remoteCommands(state, m_databases),
      m_messenger(state, m_access, m_remoteCommands, messengerNeighbours()),
      m_console(state, m_access, m_alarm, m_calls, m_messenger),
      m_cases(state, m_access, {m_alarm, m_calls, m_console, m_accountInfo}),
      m_composerWindows(state, m_access, m_cases.outgoing, m_cases.store, m_messenger),
      m_compose(state, m_access, m_cases.outgoing, m_messenger, m_composerWindows),
      m_addressBook(state, m_access, m_cases.outgoing, m_messenger, m_compose),
      m_messages(m_cases.handler, m_cases.responders),
      m_data(state, m_databases, m_access, [this] { m_messenger.setup_grid_titles(); }),
      m_outgoing(m_cases.outgoing), m_deltas(state, m_databases), m_deliveries(state, m_databases),
      m_sqlServices(state, m_sql, m_ssh, m_databases,
                    {[&state, this](double version) {
                         state.lUser.db_version = version;
                         cls_admin(state, m_databases).update_db_version();
                     },
                     [this](const QDate& cutoff) { m_cases.lists.purge(cutoff); }})
{
    m_console.setCases(m_cases);
    m_console.setComposer(m_compose, m_composerWindows);
}

AppServices::~AppServices()
{
    m_session.reset();
    m_console.unload();
}

void AppServices::create_language_component()
{
    m_language = std::make_unique<cls_language>(languageFolder(m_state.programFolder));
    m_state.language_component = m_language.get();
}

void AppServices::settleCompactionLeftovers()
{
    m_databases.settleLeftovers();
}

void AppServices::dbMake_check_Archive_database(const QString& path)
{
    cls_dbmake(m_state).dbMake_check_Archive_database(path);
}

void AppServices::dbMake_check_core_database(const QString& path)
{
    cls_dbmake(m_state).dbMake_check_core_database(path);
}

void AppServices::dbMake_check_message_database(const QString& path)
{
    cls_dbmake(m_state).dbMake_check_message_database(path);
}

void AppServices::database_check(const QString& path)
{
    cls_dbmake_system(m_state).database_check(path);
}

void AppServices::db_compact_and_repair_archive()
{
    m_databases.db_compact_and_repair_archive();
}

void AppServices::db_compact_and_repair_core()
{
    m_databases.db_compact_and_repair_core();
}

void AppServices::db_compact_and_repair_messages()
{
    m_databases.db_compact_and_repair_messages();
}

void AppServices::db_compact_and_repair_system()
{
    m_databases.db_compact_and_repair_system();
}

void AppServices::purge_data(const QDateTime& cutoff)
{
    m_cases.lists.purge(cutoff.date());
}

void AppServices::delete_connection_profiles()
{
    m_databases.delete_connection_profiles();
}

void AppServices::db_get_user_profile(const QString& publicId, user_profile& profile)
{
    localdb::db_get_user_profile(m_access, publicId, 0, profile);
}

void AppServices::db_load_db_version()
{
    localdb::db_load_db_version(m_access);
}

void AppServices::db_load_servers()
{
    localdb::db_load_servers(m_access);
}

void AppServices::start_alarm_player()
{
    ::start_alarm_player(m_state);
}

bool AppServices::show_login_window()
{
    m_cases.start();
    m_system = std::make_unique<DesktopSystemControl>(m_ssh, m_alarm);
    HostServices services;
    services.messages = &m_messages;
    services.deltas = &m_deltas;
    services.deliveries = &m_deliveries;
    services.sql = &m_sqlServices;
    services.data = &m_data;
    services.outgoing = &m_outgoing;
    services.console = &m_console;
    services.messenger = &m_messenger;
    services.system = m_system.get();
    m_session = std::make_unique<ConnectionSession>(m_state, services, m_messenger);
    connectConsoleToSession();
    return m_session->start();
}

void AppServices::connectConsoleToSession()
{
    ConnectionSession& session = *m_session;
    m_console.setHostWindow({[this] { return !m_state.wsConn.empty() && m_state.wsConn[0].connected; },
                             [&session] { return session.host() && session.host()->flags().SD; },
                             [&session] {
                                 if (session.host())
                                     session.host()->Form_Unload();
                             },
                             [&session] {
                                 if (session.host())
                                     session.host()->handleReceived();
                             },
                             [&session] { return session.host() ? session.host()->localIP() : QString(); },
                             m_system.get(),
                             [&session] { return session.host() && session.host()->receivedWaiting(); }});
    session.windows().mMaximize_Click = [this] {
        if (m_console.tray())
            m_console.tray()->mMaximize_Click();
    };
}

HostMessenger::Neighbours AppServices::messengerNeighbours()
{
    HostMessenger::Neighbours n;
    n.mnu_file_new_message_Click = [this] { m_compose.mnu_file_new_message_Click(); };
    n.apply_address_book_view = [this] { m_addressBook.apply_address_book_view(); };
    n.make_connections = [this] {
        if (m_session && m_session->host())
            m_session->host()->make_connections();
    };
    n.socketConnected = [this] {
        return m_session && m_session->host() && m_session->host()->socketState() == ServerSocket::Connected;
    };
    n.consoleToolbar = [this](bool idlemode, bool autopopup) {
        return setConsoleOptionButtons(m_console.window(), idlemode, autopopup);
    };
    n.send_location_request = [this](const user_profile& profile,
                                     const QString& command) -> const msg_record& {
        m_cases.actions.send_location_request(profile, command);
        return m_cases.outgoing.msg_out;
    };
    return n;
}

// The exit ends every event loop, a box's included. During start-up the main loop has not begun
// yet: start-up asks ending() as each of its boxes closes and goes no further.
void AppServices::endOnSignal(int signalNumber)
{
    if (std::exchange(m_ending, true)) {
        // Whatever took the first request's exit, a second signal still ends the program.
        QCoreApplication::exit(0);
        return;
    }
    const char* name = signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGHUP ? "SIGHUP" : "SIGTERM";
    endFromOutside(QStringLiteral(" ending on ") + QLatin1String(name));
}

void AppServices::endWithoutDisplay()
{
    // A signal's exit, which ran to its end at once, has stored everything already.
    if (!std::exchange(m_ending, true))
        endFromOutside(QStringLiteral(" ending, its display gone"));
}

// Qt would close every window, which the console's refuses: the console minimises instead, and the
// program would go on. Once the host window has unloaded, the program's run has ended already.
bool AppServices::endOnQuitRequest()
{
    if (!m_session || !m_session->host() || m_session->host()->unloaded())
        return false;
    if (!std::exchange(m_ending, true))
        endFromOutside(QStringLiteral(" ending, told to quit"));
    return true;
}

void AppServices::endFromOutside(const QString& why)
{
    m_state.windows_let_go = true;
    // Start-up's diagnostic boxes end here: the exit's own lines would otherwise wait in boxes of their
    // own, inside the box the end came in.
    m_state.diags_active = false;
    m_state.log->Writelog(QLatin1String(product::kProgramName) + why);
    if (m_session)
        m_session->end();
    else
        HostWindow::log_terminated(m_state);
    // A host window that had unloaded already left its exit queued: with the loop's deliveries
    // dropped, the program ends here.
    QCoreApplication::exit(0);
    m_afterTheEnd = std::make_unique<LoopDeliveriesDropped>();
    QCoreApplication::instance()->installEventFilter(m_afterTheEnd.get());
}
