#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The definition of every table of the four local database files, in the order the columns
// are created. Creation, the additive upgrade and the checks every writer applies all read
// this one list, so a column is described in exactly one place.
namespace schema {

enum class ColumnType
{
    Boolean,
    Integer,
    Long,
    Single,
    Double,
    DateTime,
    Text,
    LongBinary,
    Memo
};

struct ColumnDef
{
    const char* name;
    ColumnType type;
    int size = 0;                 // characters, Text only
    bool allowZeroLength = false; // Text and Memo only
};

struct IndexDef
{
    const char* name;
    std::vector<const char*> columns;
    bool primary = false;
    bool unique = false;
};

struct TableDef
{
    const char* name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;

    const ColumnDef* column(const QString& columnName) const;
};

// The catalogue entry of a table, or nullptr.
const TableDef* findTable(const QString& name);

// Every table of the catalogue, c_forwarding included.
const std::vector<TableDef>& allTables();

// The tables that the local database file of this name in the data folder ("kv_message.mdb")
// holds, in the order its check creates them; none for any other name.
QStringList fileTables(const QString& fileName);

// A Boolean is stored as an integer; the engine's True is -1 and any value other than 0 reads
// as True.
inline constexpr int kTrue = -1;

// Dates are stored whole in this form so that text comparison orders them.
inline constexpr const char* kDateFormat = "yyyy-MM-dd hh:mm:ss";

// SQLite keeps tables and indexes in one namespace: an index named like its table is stored
// under "<table>_<index>".
QString storedIndexName(const TableDef& table, const IndexDef& index);

// The declared column type written into the file, e.g. "TEXT(30)"; parsed back by
// typeFromDeclared so that a stored column keeps its own type and size.
QString declaredType(const ColumnDef& column);
bool typeFromDeclared(const QString& declared, ColumnType* type, int* size);

QString quoted(const QString& identifier);

} // namespace schema
