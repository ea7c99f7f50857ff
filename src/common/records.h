#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Records shared by several subsystems. They hold data only; the code that fills and uses
// them lives with the subsystem that owns each one.

// Operating-system name and version, filled at start-up.
struct os_info_record
{
    QString caption;
    QString major;
    QString minor;
    QString build;
};

// One user of the directory: a row of the users table, or a connection presented as a user.
// The operator's own profile is `lUser`. Lookups overwrite fields in place and never reset the
// rest; a caller that needs a clean record calls clear_user_profile first.
struct user_profile
{
    QString account_name;
    QString phone_1;
    QString phone_2;
    QString phone_3;
    QString phone_4;
    QString account_info;
    bool sms_service = false;
    // Never filled by a lookup.
    QString server_id;
    QString public_id;
    bool external_sms = false;
    bool internal_sms = false;
    bool reception_mode = false;
    bool quiet_mode = false;
    bool silent_messages = false;
    bool logon_alerting = false;
    bool location_only = false;
    bool zrv_enabled = false;
    bool zrv_no_amber = false;
    // 4 marks a connection profile.
    qint16 profile_type = 0;
    // Own profile only: the local directory data's version and its date ("yyyy/mm/dd").
    double db_version = 0;
    QString db_version_date;
    // The user's location key (column `location`) and its name.
    QString location_id;
    QString location_name;
    // The user's department key (column `department`) and its name.
    QString department_id;
    QString department_name;
    // The location-request command of the user's device.
    QString loc_request;
    bool phone_1_vc = false;
    bool phone_2_vc = false;
    bool comm_rc_1 = false;
    bool comm_rc_2 = false;
    bool connection_duplex = false;
    QString connection_key;
    bool connection_zrv = false;
    bool found = false;
};

// The location and department chosen in the address book's user tree: location_name holds the
// location key, department_name the department key (or blanks for the whole location).
struct loc_dep_record
{
    QString location_name;
    QString department_name;
    qint16 profile_type = 0;
    bool valid = false;
};

// The address-book and console picks that say who a message is for. The composer does not read
// them (its recipients are its To box); it clears their valid flags after every send and at close.
struct mobile_recipient_record
{
    QString name;
    QString mobile_number;
    qint16 known_user = 0;
    QString public_id;
    bool valid = false;
};

struct group_recipient_record
{
    QString group_name;
    bool valid = false;
};

struct team_recipient_record
{
    QString team_pid;
    bool valid = false;
};

struct folder_recipient_record
{
    QString folder_name;
    bool valid = false;
};

// One message type: a row of messagetype, plus the delivery style a sender chose.
struct message_type_record
{
    QString message_type;
    QString message_type_text;
    qint16 message_timeout = 0;
    // "1" network message, "2" SMS, "X" cancelled; set by senders, never by a lookup.
    QString message_style;
    bool message_fyi = false;
    bool message_private = false;
    bool message_silent = false;
    bool found = false;
};

// One row of actions.
struct action_record
{
    qint16 action_number = 0;
    QString action_button_text;
    QString action_auto_text;
    bool action_auto_send = false;
    bool action_auto_populate = false;
};

struct team_record
{
    QString team_pid;
    QString team_name;
};

// A component of the alerting server; the SMS gateway is the one of type 2.
struct server_component
{
    QString public_id;
    QString account_name;
};

// One server of the server list, as the table c_servers holds it.
struct server_record
{
    QString server_id;
    QString server_name;
    QString server_ip;
    QString server_port;
    QString server_port_chat_host;
    bool server_mirrored = false;
    bool server_default = false;
};

// The live state of the link to a server; only the connection writes it.
struct server_link_state
{
    int socket_state = 0;
    bool warning_shown = false;
    bool ok_to_send = false;
    bool data_flag = false;
    QStringList online_users;
    bool manual_offline = false;
    int LOGIN_STATE = 0;
    bool connected = false;
    bool connecting = false;
    QDateTime last_connect_attempt;
    QByteArray receive_buffer;
    QDateTime last_spoken;
    // Public ids of the users online, each followed by a TAB.
    QString online_list;
    // When the server last spoke, on the monotonic clock; empty until the first tick sets it.
    std::optional<qint64> last_heard;
};

// An entry of the connection table: the chosen server's row and the live state of its link.
// A row copied into an entry starts the live state afresh, as copying the whole record from
// the server list always did.
struct connection_record : server_record, server_link_state
{
    connection_record() = default;
    connection_record(const server_record& row) : server_record(row) {}
};

// The login request that the login window fills and the login, the host window and the SSH
// tunnel read.
struct login_request_record
{
    QString packet_code;
    QString user_name;
    QString password;
    QString server_ip;
    QString server_port;
    qint16 server_index = 0;
    bool server_chosen = false;
};

// SQL Server connection settings.
struct sql_connection
{
    QString driver;
    QString server;
    QString uid;
    QString pwd;
    QString database;
    qint16 state = 0;
    qint16 enabled = 0;
    qint16 stop_on_failure = 0;
    QString last_error;
};

// The SQL-over-SSH tunnel.
struct SSH_SQL_record
{
    QString ssh_host;
    QString ssh_field11;
    QString ssh_rport;
    QString ssh_password;
    qint32 randomPort_sql = 0;
    qint32 sql_port_in_use = 0;
    qint16 password_decoded = 0;
};

// The section "ssh" and the main tunnel's state.
struct ssh_settings
{
    bool enabled = false;
    qint16 running = 0;
    QString host;
    qint32 randomPort = 0;
    qint32 port_in_use = 0;
    QString lport;
    QString rport;
    QString password;
    // Read-only options of the tunnel: the SSH login of the main tunnel and the port the SSH
    // servers listen on.
    QString tunnel_user = QStringLiteral("DVClientRun");
    qint32 ssh_port = 22;
};

// State of one link to a remote SQL Server database.
struct ado_link
{
    qint16 state = 0;
};

struct date_range
{
    QDateTime from;
    QDateTime to;
    bool accepted = false;
};

// The scrambler's constants. They must equal the alerting server's; a site may override
// them in the [crypto] section of the settings file.
struct crypto_constants
{
    int odd_position_offset = 41;
    int even_position_offset = 53;
    int max_filler_count = 7;

    bool valid() const;
};

// The case shown in the console; empty or 0 until one is chosen.
// The live call the media panel is using; Stop empties it.
struct live_call
{
    qint32 row_before_connect = 0;
    qint32 row = 0;
    // 1 audio stream, 3 SIP call, 0 none; Stop reads 0 and 1 as a stream, 2 and 3 as SIP.
    qint16 c_type = 0;
    QString case_id;
    QString private_address;
    QString public_address;
    QString port;
    qint16 private_attempt_state = -1;
    qint16 public_attempt_state = -1;
    QString sip_field6;
    QString stun_server;
    QString wave_format;
};

// The live calls on offer, three lists that move row for row: the case id of each call (the
// look-up takes the first equal entry), the eight announced fields as received, and the ten
// columns the media panel reads (type, caller's public id, case id, then announced fields 1 to 7).
struct live_call_register
{
    QStringList cboCallIndex;
    std::vector<QStringList> grid_CallDetail;
    std::vector<QStringList> grid_media;
};

struct selected_case_record
{
    QString case_id;
    QString asset_id;
    qint16 alert_type = 0;
};

// The options of the settings file with the folders and the records that travel with them.
struct AppSettings
{
    QString LogPath;
    QString SysPath;
    QString progFilesPath;
    qint32 main_hwnd = 0;
    QString language;

    qint16 newmessagepopup = 0;
    bool quietmodeActive = false;
    bool autologoffActive = false;
    bool silentmodeActive = false;
    qint16 databasedaysview = 0;
    qint16 databasedaysshow = 0;
    qint16 idleminutes = 0;
    double oldMessagedays = 0;
    QString oldMessagedaysName;
    qint16 cls_usersview = 0;
    qint16 accessabilitymode = 0;
    bool accessabilitytalkingmessages = false;
    bool accessabilityminimisedpreferred = false;
    bool accessabilityquitepreferred = false;
    bool HighLightOnlineUsers = false;
    qint16 sip_volume = 0;
    QString audioNotifyFile;
    bool playaudionotify = false;
    bool hide_cp = false;
    bool launchmapstobrowser = false;
    bool autostreamamber = false;
    bool autosignSMS = false;
    QString autosigniture;
    QString autofooter;
    QString setpwd;
    bool dv_show_responders = false;
    bool dv_show_loneworkers = false;
    bool dv_show_assets = false;
    bool dv_hide_amber = false;
    bool dv_hide_white = false;
    bool data_purge = false;
    bool system_check_enabled = false;
    qint16 system_check_frequency = 0;
    QString system_check_sound_name;
    qint32 system_check_sound_value = 0;
    QDateTime system_check_next;
    bool syncipservertime = false;
    QString myprofileofflinemodemypid;
    QString myprofileofflinemodemyname;
    bool lw_manager_maximised = false;
    bool lw_sort_descending = false;
    bool lw_red_playaudionotify = false;
    bool lw_red_playunmanaged = false;
    bool lw_red_playsilentmode = false;
    bool lw_red_miniMode = false;
    QString lw_red_audioNotifyFile;
    QString lw_amber_audioNotifyFile;
    bool lw_amber_playaudionotify = false;
    qint16 loginserver = 0;
    QString loginservername;
    QString loginusername;
    QString loginpassword;
    bool loginremember = false;
    QString userlanguage;

    qint16 reload_case_grids = 0;
    selected_case_record selected_case;
    SSH_SQL_record SSH_SQL;
    sql_connection sql_server;
    ado_link ado_system;
    ado_link ado_core;
    QString sync_db_version;
    QString sync_db_version_text;
    date_range report_range;
    QString signature_text;
    ssh_settings ssh;

    crypto_constants crypto;

    // Caps on what the server pushes, far above any real delta block or system database: a
    // larger delta block is dropped, a larger delivered file refused.
    qint64 delta_block_limit = 256LL * 1024 * 1024;
    qint64 delivery_file_limit = 1024LL * 1024 * 1024;
    // The page whose start cls_inet::get_versions fetches.
    QString versions_url = QStringLiteral("http://www.corvanesystems.example/versions.txt");
    // The maker's web site that the host window's online menu opens; empty opens nothing.
    QString website_url;
};
