#pragma once

#include "cases/casesubsystem.h"
#include "cases/services.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "messages/msgrecord.h"
#include "support/testsupport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

namespace cases_test {

struct AlarmCall
{
    QString file;
    bool play;
    bool repeat;
    bool terminate;
    bool operator==(const AlarmCall&) const = default;
};

inline void PrintTo(const AlarmCall& c, std::ostream* out)
{
    *out << "{\"" << c.file.toStdString() << "\", " << c.play << ", " << c.repeat << ", " << c.terminate
         << "}";
}

class RecordingAlarm final : public AlarmRequests
{
public:
    void set_alarm(const QString& file, bool play, bool repeat, bool terminate) override
    {
        calls.push_back({file, play, repeat, terminate});
    }
    std::vector<AlarmCall> calls;
};

class RecordingCalls final : public CallRegister
{
public:
    void add_live_feed(const QString& record) override { feeds << record; }
    void play_audio_stream() override
    {
        ++plays;
        events << "play";
    }
    void stop_audio_stream() override
    {
        ++stops;
        events << "stop";
    }
    bool select_call(const QString& caseId) override
    {
        events << "select " + caseId;
        return registered.contains(caseId);
    }
    void load_live_call(const QString& caseId) override { liveLoads << caseId; }
    QStringList feeds;
    int plays = 0;
    int stops = 0;
    // The cases with a call in the register.
    QStringList registered;
    QStringList events;
    QStringList liveLoads;
};

class RecordingConsole final : public ConsoleHooks
{
public:
    bool consoleVisible() override { return visible; }
    void bringToFront() override
    {
        ++fronts;
        if (onFront)
            onFront();
    }
    void rebuildLoneWorkerTree() override { ++treeRebuilds; }
    // What the details show is the console selection's to decide, where a test wires one.
    void casesChanged() override
    {
        ++changes;
        if (onChange)
            onChange();
    }
    MapLaunch launchMapToBrowser(const QString& messageText) override
    {
        mapTexts << messageText;
        return {QStringLiteral("first link of ") + messageText, true};
    }
    void playNotifySound(const QString& file) override { sounds << file; }
    bool visible = false;
    std::function<void()> onFront;
    std::function<void()> onChange;
    int fronts = 0;
    int treeRebuilds = 0;
    int changes = 0;
    QStringList mapTexts;
    QStringList sounds;
};

// Counts the statements started on a database whose text contains a part, while it lives.
class StatementCounter
{
public:
    StatementCounter(SQLite::Database& db, QString part);
    ~StatementCounter();
    StatementCounter(const StatementCounter&) = delete;
    StatementCounter& operator=(const StatementCounter&) = delete;
    int count() const { return m_count; }

private:
    static int onTrace(unsigned kind, void* self, void* statement, void* sql);
    SQLite::Database& m_db;
    QString m_part;
    int m_count = 0;
};

// The real local databases in a sandbox, with the case logic and the handler wired to
// recording neighbours.
struct CasesKit
{
    CasesKit();
    ~CasesKit();

    testing_support::TestState t;
    AppState& state = t.state;
    LocalDatabases dbs{state};
    localdb::DataAccess access{state, dbs};
    RecordingAlarm alarm;
    RecordingCalls calls;
    RecordingConsole console;
    AccountInfoSource sqlLink;
    CaseSubsystem cases{state, access, {alarm, calls, console, sqlLink}};
    CaseStore& store = cases.store;
    CaseLists& lists = cases.lists;
    Responders& responders = cases.responders;
    Registers& registers = cases.registers;
    MessageHandler& handler = cases.handler;

    SQLite::Database& message() { return *dbs.db_message(); }
    SQLite::Database& system() { return *dbs.db_system(); }
    SQLite::Database& core() { return *dbs.db_core(); }

    void addUser(const QString& publicId, const QString& name, const QString& phone = QString(),
                 const QString& accountInfo = QString(), int profileType = 0);
    void addConnection(const QString& publicId, const QString& name, bool zrv);
    void addTeamMember(const QString& team, const QString& publicId, const QString& name);
    // One server in the list, chosen, with the id the alerting server gives it.
    void useServer(const QString& serverId);

    // Hands the message's line to the handler, as the dispatcher hands one a slice, and ends the
    // slice.
    void receive(const msg_record& message);
    // The end of a slice of the dispatcher, where a test wires a console selection to it.
    std::function<void()> sliceHandled;

    // One value of the first row the query returns, as text; "<none>" without a row, "<null>"
    // for a null.
    QString value(SQLite::Database& db, const QString& sql);
    int count(SQLite::Database& db, const QString& sql);
};

// A message from the alert connection "ZC01" about a case of the lone worker "LW01".
msg_record alert(const QString& caseId, qint16 media, qint16 alertType);

// The scripted alerting server's "send" line for the message.
QString sendLine(const msg_record& m);

} // namespace cases_test
