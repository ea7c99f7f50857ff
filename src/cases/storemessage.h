#pragma once

#include "common/records.h"
#include "messages/msgrecord.h"

#include <QString>

#include <deque>
#include <optional>

struct AppState;
class AccountInfoRefresh;
class AlarmRequests;
class CallRegister;
class CaseLists;
class CaseStore;
class ConsoleHooks;
class Registers;
class Responders;

namespace localdb {
class DataAccess;
}

namespace SQLite {
class Transaction;
}

// The single entry from the wire into the message and case logic: one call per received "MSG"
// line. What one message writes to the message database is one transaction; a message that
// arrives while another is being handled (through a neighbour that lets events run) waits and
// is handled right after it.
class MessageHandler
{
public:
    struct Neighbours
    {
        AlarmRequests& alarm;
        CallRegister& calls;
        ConsoleHooks& console;
        AccountInfoRefresh& accountInfo;
    };

    MessageHandler(AppState& state, localdb::DataAccess& access, CaseStore& cases, CaseLists& lists,
                   Responders& responders, Registers& registers, Neighbours neighbours);

    void store_message(qint16 index, const QString& line);

    // The message last handled, as the handler left it.
    const msg_record& msg_in() const { return m_msg; }

private:
    struct Work;

    void handle(QString line);
    void commit(std::optional<SQLite::Transaction>& transaction);
    void contactNumber(const msg_record& m, QString& line);
    // Everything the message writes to the databases.
    void process(Work& w, QString& line);
    // Everything it shows, once that is committed.
    void show(Work& w, const QString& line);
    void plainMessage(const msg_record& m, const QString& line);
    void alertRoute(Work& w);
    bool registerStep(Work& w);
    void consoleStore(Work& w);
    void consoleView(Work& w);
    // True when the message made an open red case managed.
    bool takeOwnership(msg_record& m);
    void moveToManaged(const msg_record& m);
    // Writes the inbox row unless it is written already, and logs a refusal.
    void writeInboxOnce(Work& w);
    // The same without the log line; true when it wrote the row now.
    bool writeInboxRow(Work& w);
    void logRefused(const Work& w);
    void keepInboxRow(Work& w);
    QStringList alertRow(const Work& w) const;
    void formatAlertRow(class GridModel& grid, int row, const msg_record& m);
    void mapLink(const Work& w);
    void liveAudio(const QString& originalLine);
    void alarmRequests(const msg_record& m);
    void failureExit(const QString& number, const QString& description, const QString& line);

    AppState& m_state;
    localdb::DataAccess& m_access;
    CaseStore& m_cases;
    CaseLists& m_lists;
    Responders& m_responders;
    Registers& m_registers;
    Neighbours m_n;
    msg_record m_msg;
    bool m_busy = false;
    std::deque<QString> m_waiting;
};
