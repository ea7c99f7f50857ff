#pragma once

#include "schema/catalogue.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a stored column accepts. The Access engine refused a value that was too long, an empty
// text where the column did not allow one, a number out of the column's range and an empty key;
// these rules do the same, once in the writers of our own code and once in triggers for the SQL
// that the server sends.
namespace schema {

struct ColumnRule
{
    QString table;
    QString name;
    ColumnType type = ColumnType::Memo;
    int size = 0;
    bool allowZeroLength = true;
    bool required = false; // a column of the table's primary index
};

// The rules of the table as it is stored: each stored column with its stored type and size,
// the catalogue's empty-text permission, and required for the columns of a primary index that
// exists in the file. Columns the catalogue does not know are left out.
std::vector<ColumnRule> storedRules(SQLite::Database& db, const TableDef& table);

// Empty when the value may be stored in the column, otherwise the reason it is refused.
QString refusal(const ColumnRule& rule, const QVariant& value);

// Binds a value in the column's stored form (dates as text, True as -1).
void bindValue(SQLite::Statement& statement, int index, const ColumnRule& rule, const QVariant& value);

// The CREATE TRIGGER statements that refuse, for INSERT and UPDATE, what refusal() refuses.
std::vector<std::pair<QString, QString>> validationTriggers(const QString& table,
                                                            const std::vector<ColumnRule>& rules);

// Rewrites the validation triggers of the table when they differ from what the rules ask.
void ensureValidationTriggers(SQLite::Database& db, const TableDef& table);

// Writes rows the way the system's field-by-field writers expect: a field whose value is
// refused is left out and named in the result, and the rest of the row is still written. A row
// whose key is refused is not written, for the key's reason.
class TableWriter
{
public:
    using Fields = std::vector<std::pair<QString, QVariant>>;
    struct Result
    {
        bool written = false;
        QStringList refused;    // "<column>: <reason>"
        QString error;          // why the row itself was not written
        bool duplicate = false; // not written because a unique index holds its key already
    };

    // Gives the prepared statement for an SQL text, reset and unbound; a writer that runs many
    // times per second keeps its statements this way instead of compiling each row's anew.
    using StatementSource = std::function<SQLite::Statement&(const std::string& sql)>;

    TableWriter(SQLite::Database& db, const QString& table, StatementSource statements = {});

    const QString& table() const { return m_table; }
    const StatementSource& statementSource() const { return m_statements; }

    Result insert(const Fields& fields);
    // Sets the fields on the rows where whereColumn equals whereValue.
    Result update(const Fields& fields, const QString& whereColumn, const QVariant& whereValue);

private:
    // The accepted fields with their rules, in the caller's order.
    using Values = std::vector<std::pair<const ColumnRule*, QVariant>>;

    const ColumnRule* rule(const QString& column) const;
    // keyRefusal, when given, receives the reason of the first refused value of a required column.
    Values accepted(const Fields& fields, Result& result, QString* keyRefusal = nullptr) const;

    // Runs the statement of sql with the values bound in order.
    void run(const QString& sql, const Values& values);

    SQLite::Database& m_db;
    QString m_table;
    StatementSource m_statements;
    std::vector<ColumnRule> m_rules;
};

} // namespace schema
