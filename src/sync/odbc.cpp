#include "sync/odbc.h"

#include <QDateTime>

#include <string>

namespace odbc {

namespace {

SQLHENV environment()
{
    static const SQLHENV env = [] {
        SQLHENV handle = SQL_NULL_HENV;
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
            SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return handle;
    }();
    return env;
}

std::u16string wide(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

SQLWCHAR* sqlText(std::u16string& text)
{
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

QString fromWide(const SQLWCHAR* text, qsizetype length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

bool isWhole(SQLSMALLINT type)
{
    return type == SQL_BIT || type == SQL_TINYINT || type == SQL_SMALLINT || type == SQL_INTEGER ||
           type == SQL_BIGINT;
}

bool isReal(SQLSMALLINT type)
{
    return type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_DECIMAL ||
           type == SQL_NUMERIC;
}

bool isBinary(SQLSMALLINT type)
{
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

bool isDateTime(SQLSMALLINT type)
{
    return type == SQL_TYPE_TIMESTAMP || type == SQL_TYPE_DATE || type == SQL_TYPE_TIME ||
           type == SQL_DATETIME || type == SQL_TIMESTAMP;
}

} // namespace

QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList parts;
    for (SQLSMALLINT record = 1; record < 10; ++record) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length)))
            break;
        parts << QStringLiteral("[%1] %2").arg(fromWide(state, 5),
                                               fromWide(message, qMin<qsizetype>(length, 1023)));
    }
    return parts.join(QLatin1Char(' '));
}

QStringList installedDrivers()
{
    QStringList names;
    SQLHENV env = environment();
    SQLCHAR name[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(env, direction, name, sizeof(name), &nameLength, attributes,
                                    sizeof(attributes), &attributesLength))) {
        names << QString::fromUtf8(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

Connection::Connection()
{
    SQLAllocHandle(SQL_HANDLE_DBC, environment(), &m_dbc);
}

Connection::~Connection()
{
    close();
    if (m_dbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
}

bool Connection::open(const QString& connectionString, int loginTimeoutSeconds, QString* error)
{
    close();
    if (m_dbc == SQL_NULL_HDBC) {
        *error = QStringLiteral("no ODBC connection handle");
        return false;
    }
    SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(SQLLEN(loginTimeoutSeconds)), 0);
    std::u16string text = wide(connectionString);
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(m_dbc, nullptr, sqlText(text), SQLSMALLINT(text.size()), out, 1024,
                                           &outLength, SQL_DRIVER_NOPROMPT);
    // The completed string the driver hands back holds the password: it is wiped at once.
    std::fill(std::begin(out), std::end(out), SQLWCHAR(0));
    std::fill(text.begin(), text.end(), u'\0');
    m_open = SQL_SUCCEEDED(rc);
    if (!m_open)
        *error = diagnostics(SQL_HANDLE_DBC, m_dbc);
    return m_open;
}

void Connection::close()
{
    if (m_open)
        SQLDisconnect(m_dbc);
    m_open = false;
}

Statement::Statement(Connection& connection)
{
    if (!connection.isOpen() ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &m_stmt))) {
        m_stmt = SQL_NULL_HSTMT;
        m_error = QStringLiteral("the connection is not open");
    }
}

Statement::~Statement()
{
    if (m_stmt != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
}

bool Statement::check(SQLRETURN rc)
{
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return true;
    m_error = diagnostics(SQL_HANDLE_STMT, m_stmt);
    if (m_error.isEmpty())
        m_error = QStringLiteral("ODBC call failed (%1)").arg(rc);
    return false;
}

bool Statement::prepare(const QString& sql)
{
    if (m_stmt == SQL_NULL_HSTMT)
        return false;
    std::u16string text = wide(sql);
    return check(SQLPrepareW(m_stmt, sqlText(text), SQLINTEGER(text.size())));
}

void Statement::bindText(int position, const QString& value)
{
    if (m_stmt == SQL_NULL_HSTMT)
        return;
    m_texts.push_back(wide(value));
    m_lengths.push_back(SQLLEN(m_texts.back().size() * sizeof(char16_t)));
    std::u16string& text = m_texts.back();
    SQLBindParameter(m_stmt, SQLUSMALLINT(position), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                     qMax<SQLULEN>(1, text.size()), 0, sqlText(text), SQLLEN(m_lengths.back()),
                     &m_lengths.back());
}

bool Statement::execute()
{
    if (m_stmt == SQL_NULL_HSTMT || !check(SQLExecute(m_stmt)))
        return false;
    describe();
    return true;
}

bool Statement::execDirect(const QString& sql)
{
    if (m_stmt == SQL_NULL_HSTMT)
        return false;
    std::u16string text = wide(sql);
    if (!check(SQLExecDirectW(m_stmt, sqlText(text), SQLINTEGER(text.size()))))
        return false;
    describe();
    return true;
}

void Statement::describe()
{
    m_columns.clear();
    SQLSMALLINT count = 0;
    SQLNumResultCols(m_stmt, &count);
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        Column column;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        SQLDescribeColW(m_stmt, SQLUSMALLINT(i), name, 256, &nameLength, &column.type, &column.size, &digits,
                        &nullable);
        column.name = fromWide(name, qMin<qsizetype>(nameLength, 255));
        m_columns.push_back(column);
    }
}

bool Statement::fetch()
{
    if (m_stmt == SQL_NULL_HSTMT)
        return false;
    m_error.clear();
    const SQLRETURN rc = SQLFetch(m_stmt);
    if (rc == SQL_NO_DATA)
        return false;
    return check(rc) && SQL_SUCCEEDED(rc);
}

QVariant Statement::value(int column)
{
    m_error.clear();
    const SQLUSMALLINT number = SQLUSMALLINT(column + 1);
    const SQLSMALLINT type = m_columns.at(size_t(column)).type;
    SQLLEN indicator = 0;
    if (isWhole(type)) {
        SQLBIGINT whole = 0;
        if (!check(SQLGetData(m_stmt, number, SQL_C_SBIGINT, &whole, 0, &indicator)) ||
            indicator == SQL_NULL_DATA)
            return QVariant();
        return QVariant(qlonglong(whole));
    }
    if (isReal(type)) {
        double real = 0;
        if (!check(SQLGetData(m_stmt, number, SQL_C_DOUBLE, &real, 0, &indicator)) ||
            indicator == SQL_NULL_DATA)
            return QVariant();
        return QVariant(real);
    }
    if (isDateTime(type)) {
        SQL_TIMESTAMP_STRUCT stamp{};
        if (!check(SQLGetData(m_stmt, number, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof(stamp), &indicator)) ||
            indicator == SQL_NULL_DATA)
            return QVariant();
        const QDateTime when(QDate(stamp.year, stamp.month, stamp.day),
                             QTime(stamp.hour, stamp.minute, stamp.second));
        return QVariant(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    // Texts and binaries come in pieces until the driver has no more.
    const bool binary = isBinary(type);
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const SQLRETURN rc = SQLGetData(m_stmt, number, binary ? SQL_C_BINARY : SQL_C_WCHAR, buffer,
                                        sizeof(buffer), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!check(rc))
            return QVariant();
        if (indicator == SQL_NULL_DATA)
            return QVariant();
        const qsizetype room =
            binary ? qsizetype(sizeof(buffer)) : qsizetype(sizeof(buffer) - sizeof(SQLWCHAR));
        const qsizetype got = (indicator == SQL_NO_TOTAL || indicator > room) ? room : qsizetype(indicator);
        bytes.append(buffer, got);
        if (rc == SQL_SUCCESS)
            break;
    }
    if (binary)
        return QVariant(bytes);
    return QVariant(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2));
}

} // namespace odbc
