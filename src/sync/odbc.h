#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <sql.h>
#include <sqlext.h>
#include <string>
#include <vector>

// A small layer over unixODBC's C API: one environment for the process, connections and
// statements that free their handles, texts passed as UTF-16 in both directions.
namespace odbc {

// The driver names the driver manager lists.
QStringList installedDrivers();

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A failed open leaves the connection closed, with the driver's message in error.
    bool open(const QString& connectionString, int loginTimeoutSeconds, QString* error);
    void close();
    bool isOpen() const { return m_open; }
    SQLHDBC handle() const { return m_dbc; }

private:
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_open = false;
};

class Statement
{
public:
    struct Column
    {
        QString name;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
    };

    explicit Statement(Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepare(const QString& sql);
    // The value must stay as given until execute; it is bound, never pasted into the text.
    void bindText(int position, const QString& value);
    bool execute();
    bool execDirect(const QString& sql);

    const std::vector<Column>& columns() const { return m_columns; }
    // True while a row was fetched; false at the end or on an error (see error()).
    bool fetch();
    // The value of a column of the current row: null as an invalid QVariant, whole numbers as
    // qlonglong, other numbers as double, dates as "yyyy-mm-dd hh:mm:ss", binary as bytes.
    QVariant value(int column);
    // The failure of the last call; fetch and value start afresh.
    QString error() const { return m_error; }

private:
    bool check(SQLRETURN rc);
    void describe();

    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    std::vector<Column> m_columns;
    // Bound values; a deque keeps each one where the driver was told it is.
    std::deque<std::u16string> m_texts;
    std::deque<SQLLEN> m_lengths;
    QString m_error;
};

// The diagnostic records of a handle, joined.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle);

} // namespace odbc
