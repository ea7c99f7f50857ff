#pragma once

#include "localdb/localdatabases.h"
#include "support/testsupport.h"
#include "sync/directorysync.h"
#include "sync/sqllink.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The four local files, both SQL links and the sync, wired as the supervisor tick wires them;
// the version and purge steps only record their calls.
struct SyncBench
{
    // driver is the installed ODBC driver that "SQL Server" stands for.
    SyncBench(testing_support::TestState& t, const QString& driver, const QString& server, const QString& uid,
              const QString& pwd);

    // Connects both links; false when either stays closed.
    bool connect();
    // Runs sync_sql to its end; returns its outcome.
    bool sync();
    // The first column of each row of a query on a local file.
    QStringList local(SQLite::Database* db, const QString& sql) const;
    QString localCount(SQLite::Database* db, const QString& table) const;
    // The log lines written since the last call.
    QStringList newLines();

    testing_support::TestState& t;
    std::unique_ptr<LocalDatabases> databases;
    std::unique_ptr<mod_sql> sql;
    std::unique_ptr<mod_sync> directory;
    std::vector<double> versions;
    std::vector<QDate> purges;
    qsizetype seen = 0;
};
