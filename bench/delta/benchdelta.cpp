// Applying a delta block of 10,000 statements to the core client file (splitting, the dialect
// translation, the authorizer, the validation triggers and the one transaction), against the
// same statements, already in SQLite's dialect, run bare in one transaction on the same file.
#include "common/prompt.h"
#include "common/standalonestate.h"
#include "connection/admin.h"
#include "localdb/localdatabases.h"
#include "schema/dbmake.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int kStatements = 10000;
constexpr int kRounds = 5;

// Answers Ok at once to whatever is asked, so no question can halt a timed run.
class SilentPrompt final : public Prompt
{
public:
    Answer askWithDefault(Icon, const QString&, const QString&, Buttons, Answer) override
    {
        return Answer::Ok;
    }
};

// A directory update as the server writes it: new rows and changed rows, with dates, flags
// and joined texts.
QStringList accessStatements()
{
    QStringList out;
    for (int i = 0; i < kStatements; ++i) {
        // The four kinds take turns, giving 2,500 statements of each.
        switch (i % 4) {
        case 0:
            out << QStringLiteral(
                       "INSERT INTO c_groups (group_name, group_members) VALUES ('Group ' & '%1', 0)")
                       .arg(i);
            break;
        case 1:
            // The remainder keeps the day within 1 to 28, valid in any month: i = 29 gives day 2
            // and the ids M29 and S29. The first arg fills %1, the second both uses of %2.
            out << QStringLiteral(
                       "INSERT INTO c_reminders (reminder_date, reminder_time, message_from, message_id, "
                       "message_from_name, message_text, message_source_id, message_source_PID, "
                       "message_database, message_private, message_private_text) VALUES "
                       "(#3/%1/2026 08:30:00#, '08:30', 'AB12', 'M%2', 'Ann', 'Check in', 'S%2', "
                       "'AB12', 'M', False, 'p')")
                       .arg(i % 28 + 1)
                       .arg(i);
            break;
        case 2:
            // Targets the group inserted two statements earlier: i = 6 updates Group 4. The
            // statements must therefore run in order for the update to find its row.
            out << QStringLiteral(
                       "UPDATE c_groups SET group_members = group_members + 1 WHERE group_name = 'Group %1'")
                       .arg(i - 2);
            break;
        default:
            out << QStringLiteral(
                       "INSERT INTO contacts_folders (folder_name, folder_default) VALUES ('F%1', True)")
                       .arg(i);
        }
    }
    return out;
}

// Plain text replacement, which would also change these words and signs inside quoted values. It
// suits only the statements built above, so a new kind of statement there needs checking here. For
// example, 'Group ' & '4' becomes 'Group ' || '4', and True becomes -1.
QStringList sqliteStatements(const QStringList& access)
{
    QStringList out;
    for (QString s : access) {
        static const QRegularExpression date(QStringLiteral("#3/(\\d+)/2026 08:30:00#"));
        s.replace(date, QStringLiteral("'2026-03-\\1 08:30:00'"));
        s.replace(QStringLiteral(" & "), QStringLiteral(" || "));
        s.replace(QStringLiteral("False"), QStringLiteral("0"));
        s.replace(QStringLiteral("True"), QStringLiteral("-1"));
        out << s;
    }
    return out;
}

// Called by both sides before their timers start, so each round begins with the three tables empty
// and the rows of one side never reach the other.
void clearTables(const QString& file)
{
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("DELETE FROM c_groups; DELETE FROM c_reminders; DELETE FROM contacts_folders");
}

// Returns seconds. Opening the connection, preparing each statement afresh and the commit all
// count towards the time.
double bareSeconds(const QString& file, const QStringList& statements)
{
    clearTables(file);
    QElapsedTimer timer;
    timer.start();
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READWRITE);
    // Takes the write lock at the start instead of at the first insert.
    db.exec("BEGIN IMMEDIATE");
    for (const QString& s : statements) {
        const QByteArray sql = s.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db.getHandle(), sql.constData(), int(sql.size()), &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
    }
    db.exec("COMMIT");
    return timer.nsecsElapsed() / 1e9;
}

// Hands the block over through the shared state, not as an argument, and returns the seconds spent
// in db_process_delta. The assignment is made before the timer starts.
double oursSeconds(AppState& state, LocalDatabases& databases, const QString& file, const QString& block)
{
    clearTables(file);
    state.delta_text = block;
    QElapsedTimer timer;
    timer.start();
    cls_admin(state, databases).db_process_delta();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Text left in delta_text is taken as a sign that the block stopped early. The time is still
    // returned, so the message on stderr is the only hint that the figure doesn't cover the whole
    // block.
    if (!state.delta_text.isEmpty())
        std::fprintf(stderr, "the block did not run to its end\n");
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Declared before the state that keeps a pointer to it, so it is destroyed after that state.
    SilentPrompt prompt;
    StandaloneState standalone(dir.path());
    AppState& state = standalone.state;
    state.prompt = &prompt;
    const QString file = state.appSettings.SysPath + QStringLiteral("kv_core_client.mdb");
    // The core file must have its tables before the first round, since clearTables opens it
    // without the flag to create it and deletes from them.
    cls_dbmake(state).dbMake_check_core_database(file);
    LocalDatabases databases(state);

    const QStringList access = accessStatements();
    QStringList records;
    // Each record is four short lines followed by the statement, parted by line feeds, and the
    // records are joined by carriage returns. No statement contains either character, so the
    // boundaries stay clear.
    for (const QString& s : access)
        records << QStringLiteral("0\n1\n2\n3\n") + s;
    const QString block = records.join(QLatin1Char('\r'));
    const QStringList bare = sqliteStatements(access);

    // Starting values in seconds, far above any real run, so the first round replaces them. The
    // two sides alternate within each round, which spreads passing load on the machine over both.
    double ours = 1e9, plain = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, oursSeconds(state, databases, file, block));
        plain = std::min(plain, bareSeconds(file, bare));
    }
    std::printf("statements: %d, best of %d rounds\n", kStatements, kRounds);
    std::printf("delta: %.1f ms; bare: %.1f ms; ratio %.2f\n", ours * 1000, plain * 1000, ours / plain);
    return 0;
}
