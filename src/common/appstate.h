#pragma once

#include "common/cshold.h"
#include "common/records.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class Clock;
class PopupMenu;
class Prompt;
class SystemBeep;
class Launcher;
class EventLog;
class FileChooser;
class cls_language;

// Product facts that texts and folders are built from.
namespace product {
inline constexpr const char* kProgramName = "dovrane";
inline constexpr const char* kProductName = "Wendrel Dovrane";
inline constexpr const char* kFileDescription = "Wendrel Dovrane";
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 7;
inline constexpr int kVersionRevision = 1017;
// "2.7": major and minor without leading zeros.
QString versionFolder();
// "2.7.1017".
QString versionText();
} // namespace product

// A received plain message kept for the messaging window. Its stored row has eleven columns:
// the named fields below, four fixed texts, a key, and last the message line (see columns()).
struct QueuedMessage
{
    QString from_name;
    QString type_text;
    QString from;
    QString message_id;
    QString text;
    QString date;
    // The message line with each TAB written as ".", CR, ".", so that the row keeps one line.
    QString packet;

    // The stored row: from_name, type_text, "0", from, message_id, "1", "L", text, "False",
    // "D" + date + from + message_id, packet.
    QStringList columns() const;
};

// The process-wide state of the console: the settings record, the start-up flags, the own
// profile and the connection table, together with the seams through which the code reaches
// the clock, the user and other programs. One instance lives for the whole process and is
// handed to the code that needs it.
struct AppState
{
    AppSettings appSettings;

    // The command line as the program received it.
    QString cmdLine;
    // The operating system's name and version; the tray reads its major number.
    os_info_record os_info;
    // The settings file's full path.
    QString ini_file;
    // The folder the program runs from; tests point it at a sandbox.
    QString programFolder;

    // The chosen entry of `servers`, -1 for none.
    qint16 server_index = -1;
    // The server connections (only 0 is used): the chosen row and its live link state.
    std::vector<connection_record> wsConn;
    // The operator logged in, with the data version the console holds.
    user_profile lUser;
    // What the login window asks the host window to send as "LGR".
    login_request_record login_request;

    // The server list in server_name order (one empty entry when the table has no rows) and
    // the default server of one server id.
    std::vector<server_record> servers;
    server_record server_profile;
    // The type of the next message sent, the types flagged default and FYI, and the private
    // types.
    message_type_record msg_type;
    message_type_record default_msg_type;
    message_type_record fyi_msg_type;
    std::vector<message_type_record> private_message_types;
    // The actions in action_number order, followed by one empty entry.
    std::vector<action_record> action_list;
    // The recipient of SMS messages and location requests; an empty public_id means none.
    server_component sms_gateway;

    // Start-up switches: "/-diags" boxes during start-up, "/-nosip", "/-citrix",
    // "/-roamingprofile".
    bool diags_active = false;
    bool sip_disabled = false;
    bool citrix_mode = false;
    bool roaming_profile = false;
    // The next socket error shows no warning window (set once the settings are loaded).
    bool suppress_conn_warning = false;
    // First run: the login window shows its registration face.
    bool registration_mode = false;
    // The system file was replaced; the version load then reports version 0.
    bool system_db_rebuilt = false;
    // A local database file was found damaged and set aside during the checks.
    bool db_corrupted = false;
    // The operator has been told once this run that the settings file cannot be written.
    bool settings_save_failure_shown = false;

    // The database delta block that the server pushed, waiting to be applied; emptied once it
    // has run to its end.
    QString delta_text;
    // The address book's location and department selection for remote commands to all users.
    loc_dep_record loc_dep;

    // Run-time flags shared between subsystems.
    // The case lists are being filled; their selection handlers wait.
    bool grid_loading = false;
    // The composer sends as soon as it has loaded (nothing sets it yet).
    bool auto_send = false;
    // Held while a dialog is open or a delivered file is arriving: deltas, deliveries and
    // stored messages wait. Hold it through a CsHold.
    CsCount CS;
    // msgStackQueued holds rows for the tick to take.
    bool queued_message_waiting = false;
    // The alert console has finished loading.
    bool console_loaded = false;
    // The console is queueing a case action (the composer reads both).
    bool case_action_busy = false;
    // The program is to end for real (-1), not just hide its windows.
    qint16 exit_requested = 0;
    // The program ends from outside (a signal, the session's end, its display gone): what it still
    // stores reaches the case lists' models alone, and no window is shown, painted, raised or
    // selected, so that a display slow, held up or gone holds nothing up.
    bool windows_let_go = false;
    // While set, the composer's send writes no outbox row.
    bool skip_outbox_write = false;
    // Idle log-off after this many minutes (0 off, -1 no choice saved) and when it is due.
    qint32 idle_minutes = 0;
    QDateTime idle_logoff_at;

    // The send queue: one list of message lines per connection (only 0 is used), oldest
    // first, and the flag that lines wait in it.
    std::vector<QStringList> msgStackOutbox;
    bool msgSendPending = false;
    // Counter of the message identifiers made since start-up; never saved.
    qint32 message_id_counter = 0;

    // The login answer wait in seconds. LOGIN_STATE values: 0 idle, 1 ok, -1 failed,
    // -2 pending, -3 timed out, -4 taken over by another login.
    qint16 login_timeout = 30;
    // The composer is open.
    bool CNM = false;
    // Set by the composer's openers: reply messages answer (compose_response); a host-window
    // entry opened it (never cleared); msg_context was prepared by the caller and stays; the
    // host window stays hidden when the composer closes.
    bool compose_response = false;
    bool compose_from_main = false;
    bool context_prefilled = false;
    bool no_main_reshow = false;
    // Set by the composer: it was closed with Cancel; the type being answered (empty outside
    // reply mode); every To box entry is acceptable.
    bool compose_cancelled = false;
    QString answered_type;
    bool recipients_valid = false;
    // The user a pop-up menu was opened for (the remote command and call register read it).
    user_profile menu_profile;
    // Who the address book, the mobile contacts or the console's team compose picked.
    mobile_recipient_record mobile_recipient;
    group_recipient_record group_recipient;
    team_recipient_record team_recipient;
    folder_recipient_record folder_recipient;
    // The remembered window state of the host form (0 normal, 1 minimised, 2 maximised).
    qint16 main_window_state = 0;
    // The awareness check window, the small "ALERTS ACTIVE" pop-up are open.
    bool system_check_showing = false;
    bool alert_popup_showing = false;
    // Pressed states of the toolbar buttons by entry (6 is Auto Logoff).
    std::array<qint16, 20> toolbar_states{};
    // Live-call announcements waiting for the register, oldest first.
    QStringList msgStackWAR;
    // The register of live calls. It lives as long as the process: a client restart reloads
    // the windows around it but neither empties nor splits it.
    live_call_register live_calls;
    // The live call of the media panel, and 1 while a SIP call is established.
    live_call LW_LIVECALL;
    qint16 sip_call_established = 0;
    // Diagnostics own status panel 2: the tick leaves it alone.
    bool diag_tooltip = false;
    // Received plain messages kept for later handling, oldest first.
    std::vector<QueuedMessage> msgStackQueued;

    Clock* clock = nullptr;
    Prompt* prompt = nullptr;
    PopupMenu* popup_menu = nullptr;
    Launcher* launcher = nullptr;
    EventLog* log = nullptr;
    FileChooser* fileChooser = nullptr;
    // The translation component that every window hands itself to when it loads.
    cls_language* language_component = nullptr;
    // The system beep; none sounds while it is not set.
    SystemBeep* beep = nullptr;
};
