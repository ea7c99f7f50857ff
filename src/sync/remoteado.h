#pragma once

#include <QString>
#include <QStringList>

struct sql_connection;
namespace odbc {
class Connection;
}

// The installed driver that a driver name from the server stands for: the entry of the
// settings file's read-only [odbc] section, else "FreeTDS" for "SQL Server", else the name.
QString mapped_odbc_driver(const QString& settingsFile, const QString& requested);

// Opens and closes one link to a SQL Server database through ODBC. Keeps no state; blocks for
// up to the login time-out, so it runs on the SQL worker thread, never the user's.
class cls_remote_ado
{
public:
    static constexpr int kLoginTimeoutSeconds = 15;

    explicit cls_remote_ado(int loginTimeoutSeconds = kLoginTimeoutSeconds);

    // Clears box and fills it with the installed driver names, each cut before its first "(".
    void list_odbc_drivers(QStringList& box) const;
    // True when the connection is open afterwards. The record's driver must be installed; the
    // reason of a failure, without the password, goes to error.
    bool ado_connect(odbc::Connection& connection, const sql_connection& record,
                     QString* error = nullptr) const;
    void ado_close(odbc::Connection& connection) const;

    // The connection string for the record and an installed driver; false (with the reason)
    // when a value cannot be put into one.
    static bool connection_string(const sql_connection& record, const QString& driver, QString* out,
                                  QString* error);

private:
    int m_loginTimeoutSeconds;
};
