/*
 * Holds one SQLite connection and the statements prepared on it, which the destructor releases
 * together. Callers bind values on the handle from prepare() and pass it to rows(), which runs it
 * to the end.
 */
#include "benchkit/bare.h"

#include <cstdio>

Bare::Bare(const QString& file)
{
    sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(m_db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
}

Bare::~Bare()
{
    // sqlite3_close refuses to close while statements are unfinalized, so they go first.
    for (sqlite3_stmt* s : m_statements)
        sqlite3_finalize(s);
    sqlite3_close(m_db);
}

sqlite3_stmt* Bare::prepare(const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(m_db));
    m_statements.push_back(s);
    return s;
}

std::vector<QStringList> Bare::rows(sqlite3_stmt* s)
{
    std::vector<QStringList> out;
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                     sqlite3_column_bytes(s, c));
        out.push_back(std::move(row));
    }
    // Makes the statement ready to run again; its bound values stay in place.
    sqlite3_reset(s);
    return out;
}

void Bare::exec(const std::string& sql)
{
    sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
}
