#pragma once

#include <QString>
#include <QStringList>

#include <sqlite3.h>
#include <string>
#include <vector>

// Prepared statements through the sqlite3 C API on their own connection, each row read into
// text as the console's code reads it: the bare limit the benchmarks measure against.
class Bare
{
public:
    explicit Bare(const QString& file);
    ~Bare();
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;

    sqlite3_stmt* prepare(const std::string& sql);
    // Every row of the statement, every column as text.
    std::vector<QStringList> rows(sqlite3_stmt* s);
    void exec(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};
