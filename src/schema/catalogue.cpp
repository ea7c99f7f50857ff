/*
 * Holds the table, column and index definitions as plain data, and the small translations between
 * that data and the SQL stored in a database file. Short helper functions build the column
 * entries, one builder assembles them into a list on first use, and the lookups hand out pointers
 * into that single list, so it must stay unchanged while the program runs. ensureTable takes a
 * definition from here and turns it into CREATE or ALTER statements through declaredType,
 * storedIndexName and quoted. typeFromDeclared goes the other way, from the type text of a stored
 * column back to a ColumnType and size.
 */
#include "schema/catalogue.h"

#include <QRegularExpression>

#include <utility>

namespace schema {

namespace {

using T = ColumnType;

// The names passed to these helpers are kept as bare pointers, not copied, so they must be string
// literals or otherwise live as long as the catalogue.
ColumnDef B(const char* n)
{
    return {n, T::Boolean};
}
ColumnDef I(const char* n)
{
    return {n, T::Integer};
}
// Declared as INTEGER in the file; used for counts, sizes and sequence numbers, such as seq_num.
ColumnDef L(const char* n)
{
    return {n, T::Long};
}
// Single is declared as FLOAT, and only DOUBLE is read back as Double, so the two stay distinct in
// the file.
ColumnDef F(const char* n)
{
    return {n, T::Single};
}
ColumnDef D(const char* n)
{
    return {n, T::Double};
}
ColumnDef DT(const char* n)
{
    return {n, T::DateTime};
}
// The four Date/Time columns of the register tables get AllowZeroLength as well; it means
// nothing for a date and is kept only so the definition reads as it always has.
ColumnDef DTz(const char* n)
{
    return {n, T::DateTime, 0, true};
}
// Leaves allowZeroLength at false. The size becomes part of the declared type, so Tx("public_id",
// 4) is created as TEXT(4).
ColumnDef Tx(const char* n, int size)
{
    return {n, T::Text, size};
}
// Produces the same declared type as Tx: with size 4 both give TEXT(4). The zero-length permission
// is not written into that type, so it can be learned only from the catalogue entry, not from
// typeFromDeclared.
ColumnDef Tz(const char* n, int size)
{
    return {n, T::Text, size, true};
}
// A Memo is declared as plain TEXT. The missing length is what tells it from a Text column when
// the type is read back.
ColumnDef M(const char* n)
{
    return {n, T::Memo};
}
ColumnDef Mz(const char* n)
{
    // The 0 only fills the size position so that true reaches allowZeroLength; declaredType
    // ignores the size of a Memo.
    return {n, T::Memo, 0, true};
}
ColumnDef LB(const char* n)
{
    return {n, T::LongBinary};
}

// The 112 columns that table_users_common appends to c_users.
std::vector<ColumnDef> usersCommon()
{
    return {
        B("phone_1_vc"),
        B("phone_2_vc"),
        B("phone_3_vc"),
        B("phone_4_vc"),
        I("phone_1_priority"),
        I("phone_2_priority"),
        I("phone_3_priority"),
        I("phone_4_priority"),
        B("phone_1_ir"),
        B("phone_2_ir"),
        B("phone_3_ir"),
        B("phone_4_ir"),
        Tz("comm_gw_1", 4),
        B("comm_gw_1_alert"),
        B("comm_gw_1_map"),
        Tz("comm_gw_2", 4),
        B("comm_gw_2_alert"),
        B("comm_gw_2_map"),
        Tz("comm_gw_3", 4),
        B("comm_gw_3_alert"),
        B("comm_gw_3_map"),
        Tz("comm_gw_4", 4),
        B("comm_gw_4_alert"),
        B("comm_gw_4_map"),
        B("lw_override_line_amber"),
        Tz("lw_pre_record_alert_amber", 4),
        Tz("lw_post_record_alert_amber", 4),
        B("lw_override_line_red"),
        Tz("lw_pre_record_alert_red", 4),
        Tz("lw_post_record_alert_red", 4),
        B("lw_play_while_recording"),
        B("lw_listen_live"),
        B("lw_tpa_enabled"),
        Tz("lw_tpa_wemb_id", 4),
        I("lw_tpa_threshold"),
        Mz("lw_tpa_message"),
        Tz("lw_tpa_buddy_mobile", 20),
        Tz("lw_tpa_play_greeting", 255),
        B("lw_tpa_press_hash"),
        B("lw_tpa_send_confirmation"),
        B("lw_tpa_send_expiry"),
        B("lw_tpa_send_cancel_confirmation"),
        B("lw_tpa_send_reminder_5"),
        B("lw_tpa_send_reminder_10"),
        B("lw_tpa_send_reminder_user_1"),
        I("lw_tpa_send_reminder_user_1_mins"),
        B("lw_tpa_send_reminder_user_2"),
        I("lw_tpa_send_reminder_user_2_mins"),
        B("lw_tpa_default_TPA"),
        I("lw_tpa_default_TPA_value"),
        B("lw_tpa_override_RA"),
        Tz("lw_tpa_override_RA_team", 4),
        B("lw_tpa_force_TPA"),
        I("lw_tpa_force_TPA_value"),
        Mz("lw_tpa_force_TPA_message"),
        B("tpa_alerts_to_all_contacts"),
        B("tpa_alerts_to_original_device"),
        Tz("wm_response_team", 4),
        B("wm_map_imap1"),
        B("wm_map_imap2"),
        B("wm_map_mp"),
        B("wm_map_cp"),
        B("wm_map_li"),
        B("wm_map_imap1_con_1"),
        B("wm_map_imap1_con_2"),
        B("wm_map_imap1_con_3"),
        B("wm_map_imap1_con_4"),
        B("wm_map_imap2_con_1"),
        B("wm_map_imap2_con_2"),
        B("wm_map_imap2_con_3"),
        B("wm_map_imap2_con_4"),
        B("wm_map_mp_con_1"),
        B("wm_map_mp_con_2"),
        B("wm_map_mp_con_3"),
        B("wm_map_mp_con_4"),
        B("wm_map_cp_con_1"),
        B("wm_map_cp_con_2"),
        B("wm_map_cp_con_3"),
        B("wm_map_cp_con_4"),
        B("wm_map_li_con_1"),
        B("wm_map_li_con_2"),
        B("wm_map_li_con_3"),
        B("wm_map_li_con_4"),
        Tz("map_response_team", 4),
        Tz("ll_response_team", 4),
        Tz("odl_response_team", 4),
        Tz("web_1_online", 255),
        Tz("web_1_offline", 255),
        Tz("web_2_online", 255),
        Tz("web_2_offline", 255),
        Tz("mp_online", 255),
        Tz("mp_offline", 255),
        Tz("cp_online", 255),
        Tz("cp_offline", 255),
        Tz("li_fap", 255),
        Tz("li_gps", 255),
        B("SendOfflineContent"),
        B("UseAllContent"),
        Tz("rb_team_id", 4),
        Tz("loc_request", 160),
        B("test_alert_enabled"),
        I("test_alert_day"),
        Tz("test_alert_start_time", 5),
        Tz("test_alert_end_time", 5),
        Tz("test_alert_team", 4),
        B("test_alert_lw_send"),
        Tz("test_alert_lw_device", 20),
        Tz("test_alert_lw_message", 156),
        B("test_device_enabled"),
        Tz("test_device_device", 20),
        Tz("test_device_cmd", 156),
        Tz("test_device_send_time", 5),
    };
}

// Column order here is the order in a newly created c_users. A file that already has the table
// gets its missing columns at the end instead, so positions can differ between files and columns
// are best addressed by name.
std::vector<ColumnDef> usersColumns()
{
    std::vector<ColumnDef> columns = {
        Tx("public_id", 4),     Tx("account_name", 30), Tz("phone_1", 20),    Tz("phone_2", 20),
        Tz("phone_3", 20),      Tz("phone_4", 20),      B("comm_pm_1"),       B("comm_pm_2"),
        Tz("comm_gw", 4),       B("comm_rc_1"),         B("comm_rc_2"),       B("comm_sendmaps"),
        I("make_id_index"),     B("dialin_access"),     Tz("pin_code", 4),    Tz("location", 30),
        Tz("department", 30),   Tz("supervisor", 4),    Mz("account_info"),   Tz("image_name", 255),
        LB("image_data"),       I("profile_type"),      I("asset_type"),      B("fenlar_enabled"),
        B("dashboard_enabled"), B("global_resource"),   B("quiet_mode"),      B("forwarding"),
        Tz("forwarding_id", 4), B("sms_service"),       B("external_sms"),    B("internal_sms"),
        B("postmaster"),        B("reception_mode"),    B("silent_messages"), B("logon_alerting"),
        B("location_only"),     B("zrv_enabled"),       B("zrv_no_amber"),
    };
    const std::vector<ColumnDef> common = usersCommon();
    // The shared block has to go in at this point: after zrv_no_amber and before the three team
    // columns added below. Moving the call would change the layout of new files.
    columns.insert(columns.end(), common.begin(), common.end());
    columns.push_back(I("team_management"));
    columns.push_back(Tz("team_dynamic", 4));
    columns.push_back(B("member_has_schedule"));
    return columns;
}

// Columns of inbox; outbox has the same without message_arrival_date.
std::vector<ColumnDef> messageColumns(bool withArrivalDate)
{
    // The list is built in two pieces because the optional column belongs in the middle, straight
    // after message_date, and not at the end.
    std::vector<ColumnDef> columns = {
        Tx("server_id", 2),
        Tx("message_id", 30),
        M("message_text"),
        DT("message_date"),
    };
    // With true, message_arrival_date becomes the fifth column and message_from the sixth; with
    // false, message_from is the fifth.
    if (withArrivalDate)
        columns.push_back(DT("message_arrival_date"));
    // Both message tables take these columns from the same list, so an edit here reaches inbox and
    // outbox together, in the archive file as well as the message file.
    const std::vector<ColumnDef> rest = {
        Tx("message_from", 4),       Tx("message_from_name", 30),
        Tx("message_to", 4),         Tx("message_to_name", 30),
        Tx("message_type", 2),       Tx("message_type_text", 20),
        I("message_status"),         B("message_response"),
        Tx("message_style", 1),      Tz("message_mobile_address", 30),
        Tx("message_source_pid", 4), Tx("message_source_id", 30),
        Tz("brell_id", 4),           Tz("wemb_id", 4),
        Tz("asset_id", 4),           Tz("zrv_team_id", 4),
        Tz("tessary_team_id", 4),    Tz("zrv_server_id", 4),
        Tz("alert_type", 3),         Tz("media_type", 3),
        B("broadcast_response"),     L("rt_status"),
        B("mirrored_connection"),    L("seq_num"),
    };
    columns.insert(columns.end(), rest.begin(), rest.end());
    return columns;
}

// Each entry reads: table name, columns, then indexes as name, columns, primary, unique.
// ensureTable makes a UNIQUE index when either flag is set, so {true, false} and {true, true} give
// the same result. Upgrading an existing file only adds what is absent by name: a changed size or
// type does not alter a stored column, a renamed column is added beside the old one, and an index
// whose name exists keeps its old definition.
std::vector<TableDef> buildCatalogue()
{
    return {
        // System file.
        {"c_departments",
         {Tx("department_id", 30), Tx("department_name", 30), B("department_default"), Tx("location_id", 30)},
         {{"c_dept_name", {"department_id", "department_name"}, false, true}}},
        {"c_locations",
         {Tx("location_id", 30), Tx("location_name", 30), B("location_default"), L("dataset_version")},
         {{"locations", {"location_id", "location_name"}, false, true}}},
        {"c_users",
         usersColumns(),
         {{"public_id", {"public_id"}, true, true},
          {"lw_telephone", {"phone_1", "phone_2", "phone_3", "phone_4"}, false, false}}},
        {"c_teams",
         {Tx("team_name", 30), L("team_members"), Tx("team_pid", 4), Tz("location_id", 30),
          Tz("department_id", 30), Tz("dynamic_id", 4)},
         {{"c_teams", {"team_name"}, true, true},
          {"c_teams_loc_dep", {"location_id", "department_id"}, false, false}}},
        {"c_teams_members",
         {Tx("team_name", 30), Tx("account_name", 30), Tx("public_id", 4), Tz("team_pid", 4),
          B("member_has_schedule")},
         {{"c_teams_members", {"team_pid", "public_id"}, false, false}}},

        // Core client file.
        {"actions",
         {I("action_number"), Tx("action_button_text", 30), Tx("action_auto_text", 156),
          B("action_auto_populate"), B("action_auto_send"), B("action_pda_enabled"),
          Tz("action_pda_button_text", 30), Tz("action_pda_auto_text", 156), B("action_pda_auto_populate"),
          B("action_pda_auto_send")},
         {}},
        {"messagetype",
         {Tx("message_type", 2), Tx("message_type_text", 20), B("message_default"), I("message_timeout"),
          B("message_fyi"), B("message_private"), B("message_silent")},
         {{"message_type", {"message_type"}, true, true},
          {"message_type_text", {"message_type_text"}, false, true}}},
        {"c_brell_connections",
         {Tx("ip_server_id", 2), Tx("connection_account_name", 30), B("connection_status"),
          B("connection_duplex"), B("connection_embedded"), B("connection_zrv"), Tx("public_id", 4),
          Tz("console_port", 5)},
         {}},
        {"c_free_text", {Tx("free_text", 156)}, {}},
        {"c_groups", {Tx("group_name", 30), L("group_members")}, {{"c_groups", {"group_name"}, true, true}}},
        {"c_groups_members",
         {Tx("group_name", 30), Tx("account_name", 30), Tx("public_id", 4), Tx("mobile_number", 20),
          Tx("member_type", 1)},
         {{"c_groups_members",
           {"group_name", "account_name", "public_id", "mobile_number", "member_type"},
           false,
           false}}},
        {"c_reminders",
         {DT("reminder_date"), Tx("reminder_time", 5), Tx("message_from", 4), Tx("message_id", 30),
          Tx("message_from_name", 30), Tx("message_text", 156), Tx("message_source_id", 10),
          Tx("message_source_PID", 4), Tx("message_database", 1), B("message_private"),
          Tx("message_private_text", 20)},
         {}},
        {"c_servers",
         {Tx("server_id", 2), Tx("server_name", 30), Tx("server_ip", 255), Tx("server_port", 5),
          Tx("server_port_admin", 5), Tx("server_port_console", 5), Tx("server_port_chat_host", 5),
          B("server_default"), B("server_mirrored")},
         {{"server_id", {"server_id"}, false, false}}},
        {"c_server_components",
         {Tx("ip_server_id", 2), Tx("account_name", 30), Tx("user_name", 30), Tx("user_password", 15),
          Tx("public_id", 4), I("server_type"), Tz("console_port", 5)},
         {{"server_type", {"server_type"}, false, false}}},
        {"c_software_delivery_catalogue",
         {Tz("server_id", 2), Tx("swd_packet_type", 3), L("swd_file_seq"), L("swd_file_seq_end"),
          Mz("swd_filename"), L("swd_filesize"), Mz("swd_filename_destination"), Tz("user_type", 1),
          DT("swd_date"), Tz("public_id", 4), B("cmd_run"), Mz("cmd_run_parms"), B("swd_processed")},
         {}},
        {"c_forwarding",
         {Tx("forwarding_from", 4), Tx("forwarding_to", 4), Tx("expiry_date", 10), Tx("expiry_time", 5)},
         {}},
        {"c_users_mobile",
         {Tx("mobile_name", 30), Tx("mobile_number", 20), B("mmn_user"), Tz("public_id", 4),
          Tz("folder_name", 30)},
         {{"c_users_mobile", {"mobile_number", "public_id"}, false, true},
          {"c_users_mobile_folders", {"folder_name", "mobile_name"}, false, false}}},
        // The import looks every folder up by name: without an index a file of many folders is
        // quadratic.
        {"contacts_folders",
         {Tx("folder_name", 30), B("folder_default")},
         {{"contacts_folders_name", {"folder_name"}, false, false}}},
        {"db_version", {DT("published_date"), D("published_version")}, {}},
        {"delta_datablock",
         {Tz("delta_public_id", 4), DT("delta_date"), L("delta_size"), M("delta_datablock")},
         {}},
        {"grids",
         {Tx("grid_name", 50), Tx("grid_title", 50), Tx("grid_field", 50), B("grid_visible"), I("grid_order"),
          B("grid_wrap"), F("grid_size")},
         {{"grid_name", {"grid_name"}, false, false}}},

        // Message file (alertcase, inbox and outbox also in the archive file).
        {"alertcase",
         {Tx("case_id", 30), I("case_status"), DT("open_date"), DT("close_date"), Tx("asset_id", 4),
          Tz("brell_id", 4), Tz("zrv_team_id", 4), Tz("pre_record_team", 4), Tz("post_record_team", 4),
          Tz("tessary_team_id", 4), Tz("tpa_esc_team", 4), Tz("ormic_team", 4), Tz("ra_nr_team", 4),
          Tz("zrv_server_id", 4), Tx("operator_id", 4), I("alert_type"), Mz("close_comment"),
          B("mirrored_connection"), L("next_seq_num")},
         {{"alertcase", {"case_id"}, true, true}}},
        {"alertcase_extended",
         {Tx("case_id", 30), Tx("public_id", 4), Mz("account_info")},
         {{"alertcase_extended", {"case_id", "public_id"}, true, false}}},
        {"alertcase_responders",
         {Tx("case_id", 30), Tx("public_id", 4), Tx("account_name", 30), Tz("phone_1", 20), Tx("team_id", 4),
          I("responder_type")},
         {{"alertcase_responders", {"case_id", "public_id", "team_id", "responder_type"}, true, false}}},
        {"inbox",
         messageColumns(true),
         {{"inbox", {"message_from", "message_id"}, true, false},
          {"inbox_audit", {"message_source_pid", "message_source_id"}, false, false},
          // A case's messages in order, read each time the case is shown.
          {"inbox_case", {"message_source_id", "seq_num"}, false, false}}},
        {"outbox",
         messageColumns(false),
         {{"outbox", {"message_from", "message_id"}, true, false},
          {"outbox_audit", {"message_source_pid", "message_source_id"}, false, false},
          // A case's messages in order, read each time the case is shown.
          {"outbox_case", {"message_source_id", "seq_num"}, false, false}}},
        {"onduty",
         {Tx("loneworker_id", 4), Tx("loneworker_name", 30), DTz("date_onduty"), Tz("message_onduty", 160),
          Tz("phone_1", 20), Tz("phone_2", 20), B("active"), DTz("date_offduty"), Tz("message_offduty", 160)},
         {{"onduty", {"loneworker_id"}, false, false}}},
        {"tpa",
         {Tx("loneworker_id", 4), Tx("case_id", 30), Tx("loneworker_name", 30), I("tpa_minutes"),
          DTz("tpa_opened"), DT("tpa_expiry"), Tz("message", 160), Tz("phone_1", 20), Tz("phone_2", 20),
          B("active"), DTz("closed")},
         {{"tpa", {"loneworker_id"}, false, false}}},
    };
}

} // namespace

// Scans in order and ignores letter case, as SQLite does for column names, so "PUBLIC_ID" finds
// public_id. The pointer refers into this TableDef's own vector and becomes invalid if that vector
// is changed or the TableDef is destroyed.
const ColumnDef* TableDef::column(const QString& columnName) const
{
    for (const ColumnDef& c : columns)
        if (columnName.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    // An unknown column is an ordinary result, so callers must test the pointer before using it.
    return nullptr;
}

const std::vector<TableDef>& allTables()
{
    // Built on the first call and kept until the program ends; C++ makes this initialisation
    // happen once even when several threads arrive together. Pointers from findTable rely on the
    // list never being rebuilt or resized.
    static const std::vector<TableDef> tables = buildCatalogue();
    return tables;
}

// Expects the bare file name in exactly this letter case; a name with a folder in front matches
// nothing. A table may appear under two files, as alertcase does, and both then share one
// definition. c_forwarding is in the catalogue but under none of these files, so missingTables
// does not report it.
QStringList fileTables(const QString& fileName)
{
    // The order within each list is separate from the order in buildCatalogue: contacts_folders
    // comes second for the core client file although its definition stands much later. Every name
    // must match a catalogue entry exactly, since findTable compares letter case.
    static const std::pair<const char*, QStringList> kFiles[] = {
        {"kv_system.mdb", {"c_departments", "c_locations", "c_users", "c_teams", "c_teams_members"}},
        {"kv_core_client.mdb",
         {"actions", "contacts_folders", "messagetype", "c_brell_connections", "c_free_text", "c_groups",
          "c_groups_members", "c_reminders", "c_servers", "c_server_components",
          "c_software_delivery_catalogue", "c_users_mobile", "db_version", "delta_datablock", "grids"}},
        {"kv_message.mdb",
         {"alertcase", "alertcase_extended", "alertcase_responders", "inbox", "outbox", "onduty", "tpa"}},
        {"kv_archive.mdb", {"alertcase", "inbox", "outbox"}},
    };
    for (const auto& [file, tables] : kFiles)
        if (fileName == QLatin1String(file))
            return tables;
    // For an unrecognised name missingTables also gets nothing to look for and reports no missing
    // tables, so an empty answer there does not prove that the file is complete.
    return {};
}

// Unlike column(), this lookup is case-sensitive: "inbox" is found, "Inbox" gives nullptr. The
// pointer leads into the static list, so it stays valid while the program runs and must not be
// deleted.
const TableDef* findTable(const QString& name)
{
    for (const TableDef& t : allTables())
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

// Code that names an index in SQL needs this result, not index.name. For example, index c_teams on
// table c_teams is stored as c_teams_c_teams, while c_teams_loc_dep on the same table keeps its
// name.
QString storedIndexName(const TableDef& table, const IndexDef& index)
{
    const QString name = QLatin1String(index.name);
    // Letter case is ignored because SQLite would treat names differing only in case as the same
    // name.
    if (name.compare(QLatin1String(table.name), Qt::CaseInsensitive) == 0)
        return QLatin1String(table.name) + QLatin1Char('_') + name;
    // Only the index's own table is checked for a clash. Index names must also differ from each
    // other across all tables of one file: ensureTable uses IF NOT EXISTS, so a second index with
    // a taken name would be skipped without an error.
    return name;
}

// The strings must stay in step with the table in typeFromDeclared. A type written here but not
// listed there could not be recognised when a stored column is read back.
QString declaredType(const ColumnDef& column)
{
    switch (column.type) {
    case ColumnType::Boolean:
        return QStringLiteral("BOOLEAN");
    case ColumnType::Integer:
        return QStringLiteral("SMALLINT");
    case ColumnType::Long:
        return QStringLiteral("INTEGER");
    case ColumnType::Single:
        return QStringLiteral("FLOAT");
    case ColumnType::Double:
        return QStringLiteral("DOUBLE");
    // SQLite gives DATETIME numeric affinity, but a value such as "2024-03-01 09:30:00" is not a
    // well-formed number, so it remains text and keeps its sortable form.
    case ColumnType::DateTime:
        return QStringLiteral("DATETIME");
    case ColumnType::Text:
        // SQLite records the length but does not enforce it, so declaring TEXT(30) does not by
        // itself stop a longer value from being stored.
        return QStringLiteral("TEXT(%1)").arg(column.size);
    case ColumnType::LongBinary:
        return QStringLiteral("BLOB");
    case ColumnType::Memo:
        return QStringLiteral("TEXT");
    }
    // The switch names every enumerator and has no default, which lets compilers warn when a new
    // ColumnType is added without a case. Only a value outside the enumeration gets here.
    return {};
}

// Both pointers must be valid. On failure size has been set to 0 but type is left as it was, so
// the caller should use type only after a true result. "TEXT(30)" gives Text and 30; "TEXT" gives
// Memo and 0.
bool typeFromDeclared(const QString& declared, ColumnType* type, int* size)
{
    // Anchored at both ends, so only a whole TEXT(n) matches; spaces around the brackets and the
    // number are accepted, as in "TEXT ( 30 )". Being static, the pattern is built once.
    static const QRegularExpression text(QStringLiteral("^TEXT\\s*\\(\\s*(\\d+)\\s*\\)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Upper case is needed for the exact comparison with the names below, so "boolean" in a file
    // is still recognised.
    const QString d = declared.trimmed().toUpper();
    *size = 0;
    const QRegularExpressionMatch m = text.match(d);
    if (m.hasMatch()) {
        *type = ColumnType::Text;
        *size = m.captured(1).toInt();
        return true;
    }
    // Plain TEXT stands for Memo here because the form with a length has already been handled
    // above. The entries follow declaredType, including SMALLINT for Integer and INTEGER for Long.
    static const std::pair<const char*, ColumnType> names[] = {
        {"BOOLEAN", ColumnType::Boolean}, {"SMALLINT", ColumnType::Integer},
        {"INTEGER", ColumnType::Long},    {"FLOAT", ColumnType::Single},
        {"DOUBLE", ColumnType::Double},   {"DATETIME", ColumnType::DateTime},
        {"BLOB", ColumnType::LongBinary}, {"TEXT", ColumnType::Memo},
    };
    for (const auto& [name, t] : names) {
        if (d == QLatin1String(name)) {
            *type = t;
            return true;
        }
    }
    // Other SQL spellings, such as VARCHAR(20) or INT, are not mapped to a near equivalent; the
    // caller has to deal with a column whose type is unknown.
    return false;
}

// Identifiers cannot be bound as statement parameters, so they go into the SQL text through this
// function. Pass the raw name and only once: quoting an already quoted name would make the quotes
// part of the name.
QString quoted(const QString& identifier)
{
    QString q = identifier;
    // Doubling must come before the outer quotes are added, otherwise those would be doubled too.
    // The name a"b becomes "a""b", which SQLite reads back as a"b.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace schema
