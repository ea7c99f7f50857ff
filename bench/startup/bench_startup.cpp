// Start-up cost of the message file: the schema check and the compaction of a message file of
// about 200 MB, against a bare VACUUM INTO of the same file.
#include "common/standalonestate.h"
#include "localdb/localdatabases.h"
#include "schema/dbmake.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>

namespace {

// 200 MiB, or 209,715,200 bytes.
constexpr qint64 kTargetBytes = 200LL * 1024 * 1024;
// Kept outside the run's temporary folder so that later runs can reuse it. After a change to the
// schema or the rows below, delete it by hand, since main looks only at its size.
const char* const kCachedFile = "/tmp/dv_bench_kv_message.mdb";

// Builds the cached message file once: the real schema, then rows written in one transaction
// through one prepared statement, with the validation triggers set aside while it fills.
void buildCachedFile(AppState& state, const QString& folder)
{
    const QString path = folder + QStringLiteral("/generate.mdb");
    cls_dbmake(state).dbMake_check_message_database(path);
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        // Without a journal or syncing the fill is fast, but a failed fill can't be rolled back;
        // the file is a throwaway until it is copied.
        db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
        // Not put back in this function, so the cached file is stored without it.
        db.exec("DROP TRIGGER dv_check_inbox_insert");
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(
            db, "INSERT INTO inbox (server_id, message_id, message_text, message_date, "
                "message_from, message_from_name, message_to, message_to_name, message_type, "
                "message_type_text, message_status, message_source_pid, message_source_id, "
                "seq_num) VALUES ('01', ?, ?, '2026-03-13 10:15:07', ?, 'Lone Worker', 'OP01', "
                "'Operator', 'AL', 'Alert', 1, ?, ?, ?)");
        const std::string text(400, 'm');
        // Reckons 520 bytes a row, 400 of them the message text: 209,715,200 / 520 gives 403,298
        // rows.
        const int rows = static_cast<int>(kTargetBytes / 520);
        for (int i = 0; i < rows; ++i) {
            insert.bind(1, "M" + std::to_string(i));
            insert.bind(2, text);
            insert.bind(3, "W" + std::to_string(i % 1000));
            insert.bind(4, "W" + std::to_string(i % 1000));
            // Ten rows in turn share a case and are numbered 1 to 10 within it: row 25 gets CASE-2
            // and number 6.
            insert.bind(5, "CASE-" + std::to_string(i / 10));
            insert.bind(6, i % 10 + 1);
            insert.exec();
            // A statement must be reset before its parameters can be bound again.
            insert.reset();
        }
        transaction.commit();
    }
    // QFile::copy does not overwrite, so the old file goes first. The block above has closed the
    // database by now, so the copy is complete.
    QFile::remove(QString::fromLatin1(kCachedFile));
    QFile::copy(path, QString::fromLatin1(kCachedFile));
    QFile::remove(path);
}

double bareVacuumSeconds(const QString& file, const QString& into)
{
    // VACUUM INTO refuses a target that already has content, so a leftover would make it fail.
    QFile::remove(into);
    QElapsedTimer timer;
    timer.start();
    {
        SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement vacuum(db, "VACUUM INTO ?");
        vacuum.bind(1, into.toStdString());
        vacuum.exec();
    }
    // Read after the block has closed the database and before the output is deleted, so closing
    // counts and deleting doesn't.
    const double seconds = timer.nsecsElapsed() / 1e9;
    QFile::remove(into);
    return seconds;
}

// Works on the file in place, so the second round starts from what the first one left. The
// compaction is given no path and depends on the state for it.
double oursSeconds(AppState& state, const QString& file)
{
    QElapsedTimer timer;
    timer.start();
    cls_dbmake(state).dbMake_check_message_database(file);
    LocalDatabases databases(state);
    databases.db_compact_and_repair_messages();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    StandaloneState standalone(dir.path());
    AppState& state = standalone.state;

    // A missing file has size 0, so this one test covers both no file and one under 100 MiB, half
    // the target.
    if (QFileInfo(QString::fromLatin1(kCachedFile)).size() < kTargetBytes / 2) {
        std::printf("building %s ...\n", kCachedFile);
        std::fflush(stdout);
        buildCachedFile(state, dir.path());
    }
    const QString file = dir.path() + QStringLiteral("/kv_message.mdb");
    const QString into = dir.path() + QStringLiteral("/bare.mdb");
    QFile::copy(QString::fromLatin1(kCachedFile), file);
    std::printf("message file: %.0f MB\n", QFileInfo(file).size() / 1048576.0);

    // Starts above any real time, so the first round always replaces it; the lower of two rounds
    // is kept.
    double ours = 1e9;
    double bare = 1e9;
    for (int round = 0; round < 2; ++round) {
        bare = std::min(bare, bareVacuumSeconds(file, into));
        ours = std::min(ours, oursSeconds(state, file));
    }
    std::printf("startup: %.3f s; bare: %.3f s; ratio %.2f\n", ours, bare, ours / bare);
    return 0;
}
