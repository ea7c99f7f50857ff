/*
 * Gives the tests in this folder a working set of local databases without a running program. The
 * constructor has the schema classes create the files and then opens them; after that run() and
 * column() reach any of them through the data access. State lives in one AppState that the handles
 * and the data access share, so a test can change it and see the effect at its next call.
 */
#pragma once

#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "schema/dbmake.h"
#include "schema/dbmakesystem.h"
#include "support/testsupport.h"

#include <QFile>
#include <QVariant>

#include <SQLiteCpp/Statement.h>
#include <initializer_list>

namespace localdb_test {

// The four local files made by the schema check in a sandbox, opened through the process
// handles, with the data access on top.
struct LocalFiles
{
    LocalFiles()
    {
        // Connecting comes last because it does not create a file that is missing; the schema
        // checks have to make all four first.
        AppState& st = t.state;
        st.wsConn.assign(2, server_record());
        cls_dbmake make(st);
        make.dbMake_check_Archive_database(st.appSettings.SysPath + "kv_archive.mdb");
        make.dbMake_check_core_database(st.appSettings.SysPath + "kv_core_client.mdb");
        make.dbMake_check_message_database(st.appSettings.SysPath + "kv_message.mdb");
        cls_dbmake_system(st).database_check(st.appSettings.SysPath + "kv_system.mdb");
        st.registration_mode = false;
        databases.db_public_connect();
    }

    AppState& state() { return t.state; }

    // Runs one statement with its "?" values bound.
    void run(localdb::Db which, const char* sql, std::initializer_list<QVariant> values = {})
    {
        SQLite::Statement statement(access.database(which), sql);
        // SQLite numbers its parameters from 1, hence the increment before use.
        int i = 0;
        for (const QVariant& v : values)
            localdb::bindValue(statement, ++i, v);
        statement.exec();
    }

    QStringList column(localdb::Db which, const char* sql)
    {
        // Reads the first column only, and writes NULL as "<null>" so that a test can tell it from
        // an empty text.
        SQLite::Statement statement(access.database(which), sql);
        QStringList out;
        while (statement.executeStep())
            out << (statement.getColumn(0).isNull() ? QStringLiteral("<null>")
                                                    : QString::fromUtf8(statement.getColumn(0).getText()));
        return out;
    }

    void removeSystemFile()
    {
        // The handles close before the files go, and the -wal and -shm go too, so that no old log
        // is left for a later file of that name. Reconnecting then leaves the system handle null.
        databases.db_public_disconnect();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(t.state.appSettings.SysPath + "kv_system.mdb" + suffix);
        databases.db_public_connect();
    }

    // The order of these members matters: each is built from those above it and destroyed before
    // them.
    testing_support::TestState t;
    LocalDatabases databases{t.state};
    localdb::DataAccess access{t.state, databases};
};

inline const QVariant kNull = QVariant();

} // namespace localdb_test
