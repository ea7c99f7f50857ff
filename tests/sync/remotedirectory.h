#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The remote copies of the ten directory tables for the tests: their columns are the local
// catalogue's, named exactly as the local ones and quoted, as SQL Server keeps them.
namespace remote_directory {

enum class Dialect
{
    Sqlite,
    Postgres
};

// "KV_CORE" for the seven core tables (locations and departments included), else "KV_SYSTEM".
QString databaseOf(const QString& table);
const QStringList& tables();

QString createTable(const QString& table, Dialect dialect);
// An INSERT of rows first..last, every column filled from the row number (texts unique per
// row within their size); override may change the literal of a column for a row.
QString insertRows(
    const QString& table, int first, int last, Dialect dialect,
    const std::function<QString(const QString& column, int row, const QString& literal)>& override = {});

// A PostgreSQL INSERT ... SELECT of count rows made on the server, every column filled
// (texts of four characters or less from the row number in hex, so that 65,535 stay unique).
QString generateRows(const QString& table, int count);

} // namespace remote_directory
