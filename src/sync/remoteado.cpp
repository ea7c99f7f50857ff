#include "sync/remoteado.h"

#include "common/records.h"
#include "settings/inifile.h"
#include "sync/odbc.h"

namespace {

// A value that holds a separator, a brace or outer blanks is quoted as ODBC defines; test
// drivers keep braces as part of a plain value, so nothing else is quoted.
bool quoteValue(const QString& value, QString* out)
{
    for (const QChar ch : value) {
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch.unicode() == 0)
            return false;
    }
    const bool needs = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
                       value.contains(QLatin1Char('}')) ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needs) {
        *out = value;
        return true;
    }
    QString quoted = value;
    quoted.replace(QLatin1Char('}'), QLatin1String("}}"));
    *out = QLatin1Char('{') + quoted + QLatin1Char('}');
    return true;
}

bool isFreeTds(const QString& driver)
{
    return driver.startsWith(QLatin1String("FreeTDS"), Qt::CaseInsensitive);
}

// Left to find the protocol version itself, FreeTDS waits for ever on a server that accepts
// and never answers, whatever the login time-out; with the version named the time-out holds.
// SQL Server answers a newer version with its own, so older servers still log in.
const QString kTdsVersion = QStringLiteral("7.4");

// FreeTDS and PostgreSQL take the port as a key of its own, not SQL Server's "host, port".
bool takesPortKey(const QString& driver)
{
    return isFreeTds(driver) || driver.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
}

QString withoutBraces(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) && trimmed.endsWith(QLatin1Char('}')))
        return trimmed.mid(1, trimmed.size() - 2);
    return trimmed;
}

} // namespace

QString mapped_odbc_driver(const QString& settingsFile, const QString& requested)
{
    const QString name = withoutBraces(requested);
    IniFile ini;
    ini.load(settingsFile);
    const QString mapped = ini.value(QStringLiteral("odbc"), name);
    if (!mapped.isEmpty())
        return mapped.trimmed();
    if (name.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("FreeTDS");
    return name;
}

cls_remote_ado::cls_remote_ado(int loginTimeoutSeconds) : m_loginTimeoutSeconds(loginTimeoutSeconds) {}

void cls_remote_ado::list_odbc_drivers(QStringList& box) const
{
    box.clear();
    for (const QString& name : odbc::installedDrivers()) {
        const qsizetype open = name.indexOf(QLatin1Char('('));
        box << (open >= 0 ? name.left(open) : name);
    }
}

bool cls_remote_ado::connection_string(const sql_connection& record, const QString& driver, QString* out,
                                       QString* error)
{
    QString server = record.server;
    QString port;
    const qsizetype comma = server.indexOf(QLatin1Char(','));
    if (comma >= 0 && takesPortKey(driver)) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    QList<std::pair<QString, QString>> pairs{{QStringLiteral("uid"), record.uid},
                                             {QStringLiteral("pwd"), record.pwd},
                                             {QStringLiteral("server"), server}};
    if (!port.isEmpty())
        pairs.append({QStringLiteral("port"), port});
    pairs.append({QStringLiteral("driver"), driver});
    pairs.append({QStringLiteral("database"), record.database});
    if (isFreeTds(driver))
        pairs.append({QStringLiteral("TDS_Version"), kTdsVersion});

    QString text;
    for (const auto& [key, value] : pairs) {
        QString quoted;
        if (!quoteValue(value, &quoted)) {
            *error = QStringLiteral("the value of ") + key + QStringLiteral(" holds a line break or NUL");
            return false;
        }
        text += key + QLatin1Char('=') + quoted + QLatin1Char(';');
    }
    *out = text;
    return true;
}

bool cls_remote_ado::ado_connect(odbc::Connection& connection, const sql_connection& record,
                                 QString* error) const
{
    QString reason;
    if (record.server.isEmpty()) {
        if (error)
            *error = QStringLiteral("Connection Server is Blank ");
        return false;
    }
    ado_close(connection);

    QString driver;
    for (const QString& installed : odbc::installedDrivers()) {
        if (installed.compare(withoutBraces(record.driver), Qt::CaseInsensitive) == 0)
            driver = installed;
    }
    QString text;
    if (driver.isEmpty()) {
        reason = QStringLiteral("ODBC driver ") + record.driver + QStringLiteral(" is not installed");
    } else if (connection_string(record, driver, &text, &reason) &&
               connection.open(text, m_loginTimeoutSeconds, &reason)) {
        return true;
    }
    text.fill(QLatin1Char(' '));
    // A driver may quote what it was given; the password never leaves in an error text.
    if (record.pwd.size() >= 3)
        reason.replace(record.pwd, QStringLiteral("****"));
    if (error)
        *error = reason;
    return false;
}

void cls_remote_ado::ado_close(odbc::Connection& connection) const
{
    connection.close();
}
