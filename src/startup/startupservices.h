#pragma once

#include "common/records.h"

#include <QDateTime>
#include <QString>

#include <stdexcept>

// A failure that ends the client initialisation; its text is shown to the operator.
class StartupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the start-up sequence asks of the local databases, the alarm player and the login
// window. Each subsystem fills its own part; a step that fails beyond its own recovery throws
// (StartupError or any std::exception), which ends the initialisation at that step.
class StartupServices
{
public:
    virtual ~StartupServices() = default;

    virtual void create_language_component() = 0;

    // What compactions cut short left behind, settled while a missing or damaged file can still
    // be told apart from the new one the checks would build.
    virtual void settleCompactionLeftovers() = 0;
    virtual void dbMake_check_Archive_database(const QString& path) = 0;
    virtual void dbMake_check_core_database(const QString& path) = 0;
    virtual void dbMake_check_message_database(const QString& path) = 0;
    virtual void database_check(const QString& path) = 0;

    virtual void db_compact_and_repair_archive() = 0;
    virtual void db_compact_and_repair_core() = 0;
    virtual void db_compact_and_repair_messages() = 0;
    virtual void db_compact_and_repair_system() = 0;

    virtual void purge_data(const QDateTime& cutoff) = 0;
    // Removes the connection profiles (profile type 4) from the users table.
    virtual void delete_connection_profiles() = 0;
    virtual void db_get_user_profile(const QString& publicId, user_profile& profile) = 0;
    virtual void db_load_db_version() = 0;
    virtual void db_load_servers() = 0;

    // Starts the alarm player once, writing no control file.
    virtual void start_alarm_player() = 0;
    // Returns true when a window is now open, so the process keeps running.
    virtual bool show_login_window() = 0;
    // SIGTERM or SIGINT has asked the program to end: start-up goes no further than the box the
    // signal came in.
    virtual bool ending() const = 0;
};
