/*
 * Checks how LiveCallRegister turns queued announcements into rows of live calls. A test appends a
 * record to msgStackWAR in the shared state and calls manage_audio_calls(), which takes records
 * from that queue, changes three parallel lists in the same state and writes log lines. Since
 * queue and lists both live in the state, a second register object can carry on from the first.
 * The tests cover adding and ending calls, malformed records, the order of the queue, and limits
 * on ports and addresses.
 */
#include "support/testsupport.h"
#include "telephony/livecallregister.h"

#include <gtest/gtest.h>
#include <vector>

using testing_support::TestState;

namespace {

// A feed record as the server sends it: its fields joined by character 31.
QString feed(const QStringList& fields)
{
    // Empty fields keep their separators, so the later ones stay at their positions.
    return fields.join(QChar(31));
}

// Builds a complete announcement of eight fields, with the case id at index 4 and the caller at
// index 5. The defaults describe a valid call, so a test names only what it varies.
QString call(const QString& type, const QString& caseId, const QString& caller = QStringLiteral("LW01"),
             const QString& privateAddress = QStringLiteral("10.0.0.5"),
             const QString& port = QStringLiteral("4000"))
{
    return feed({type, privateAddress, QStringLiteral("203.0.113.9"), port, caseId, caller,
                 QStringLiteral("8000,16,1"), QStringLiteral("stun.example.org")});
}

// Three empty fields keep the case id at index 4, the same place as in a call record, and make the
// field count 5.
QString endOf(const QString& caseId, const QString& type = QStringLiteral("0"))
{
    return feed({type, QString(), QString(), QString(), caseId});
}

// One register over its own state, with a user lookup that knows only LW01 and leaves the profile
// untouched for anybody else. The state is declared before the register because the register is
// built from it.
struct RegisterRun
{
    TestState t;
    LiveCallRegister calls{t.state, [](const QString& publicId, user_profile& profile) {
                               if (publicId == QLatin1String("LW01")) {
                                   profile.public_id = publicId;
                                   profile.found = true;
                               }
                           }};

    // As the message handler does: queue one announcement, then run the register.
    void announce(const QString& record)
    {
        t.state.msgStackWAR.append(record);
        calls.manage_audio_calls();
    }
    QStringList caseIds() const { return t.state.live_calls.cboCallIndex; }
    // Each list's rows as "<type>:<case id>", checking that the three lists move in step.
    QStringList rows() const
    {
        const live_call_register& r = t.state.live_calls;
        QStringList out;
        EXPECT_EQ(r.grid_CallDetail.size(), size_t(r.cboCallIndex.size()));
        EXPECT_EQ(r.grid_media.size(), size_t(r.cboCallIndex.size()));
        for (qsizetype k = 0; k < r.cboCallIndex.size(); ++k) {
            // The detail row keeps the record's own field order, so the case id is at 4. The media
            // row starts with type, caller and case id, which puts it at 2.
            EXPECT_EQ(r.grid_CallDetail[size_t(k)].value(4), r.cboCallIndex[k]);
            EXPECT_EQ(r.grid_media[size_t(k)].value(2), r.cboCallIndex[k]);
            out << r.grid_media[size_t(k)].value(0) + QLatin1Char(':') + r.cboCallIndex[k];
        }
        return out;
    }
};

// These counts follow from the builders above: eight fields from call() and five from endOf(). A
// field added there changes the expected log.
const QString kFieldCount8 = QStringLiteral("manage_audio_calls() Audio Stream Field Count = 8");
const QString kFieldCount5 = QStringLiteral("manage_audio_calls() Audio Stream Field Count = 5");

// The records in before only prepare the register. The expected log covers the lines of record
// alone, while rows is the full content afterwards.
struct RegisterCase
{
    const char* name;
    QStringList before;
    QString record;
    QStringList rows;
    QStringList log;
};

} // namespace

TEST(TelephonyRegister, EachRecordChangesTheListsInStepAndLogsThePartLines)
{
    // Types 1 and 3 add a row at the end, 0 and 2 end a call, and 4 leaves only the field count in
    // the log. When a case has two calls, its end removes the lowest row, so 1:C1 goes and 3:C1
    // stays. A malformed record logs the error and the packet, and adds the case reference only if
    // it has that field: the record with type "one" gets it, the one with two fields does not.
    const std::vector<RegisterCase> cases = {
        {"audio stream on an empty register",
         {},
         call(QStringLiteral("1"), QStringLiteral("C1")),
         {QStringLiteral("1:C1")},
         {kFieldCount8, QStringLiteral("manage_audio_calls() New GSM Audio Call, C1"),
          QStringLiteral("add_call() callerID=LW01, pRow=0, sessionID=C1, callType=1")}},
        {"SIP call has no line of its own",
         {call(QStringLiteral("1"), QStringLiteral("C1"))},
         call(QStringLiteral("3"), QStringLiteral("C2")),
         {QStringLiteral("1:C1"), QStringLiteral("3:C2")},
         {kFieldCount8, QStringLiteral("add_call() callerID=LW01, pRow=1, sessionID=C2, callType=3")}},
        {"type 4 changes nothing", {}, call(QStringLiteral("4"), QStringLiteral("C1")), {}, {kFieldCount8}},
        {"end on an empty register",
         {},
         endOf(QStringLiteral("C1")),
         {},
         {kFieldCount5, QStringLiteral("manage_audio_calls() Received Audio Stream Terminate request 0"),
          QStringLiteral("manage_audio_calls() Audio Stream Stack is empty")}},
        {"end of a case not registered",
         {call(QStringLiteral("1"), QStringLiteral("C1"))},
         endOf(QStringLiteral("C9"), QStringLiteral("2")),
         {QStringLiteral("1:C1")},
         {kFieldCount5, QStringLiteral("manage_audio_calls() Received Audio Stream Terminate request 2"),
          QStringLiteral("manage_audio_calls() Audio Stream Entry C9 not found")}},
        {"end of the only call",
         {call(QStringLiteral("1"), QStringLiteral("C1"))},
         endOf(QStringLiteral("C1")),
         {},
         {kFieldCount5, QStringLiteral("manage_audio_calls() Received Audio Stream Terminate request 0"),
          QStringLiteral("manage_audio_calls() Found Audio Stream Entry for Case C1, Index 0")}},
        {"end of the second of three",
         {call(QStringLiteral("1"), QStringLiteral("C1")), call(QStringLiteral("3"), QStringLiteral("C2")),
          call(QStringLiteral("1"), QStringLiteral("C3"))},
         endOf(QStringLiteral("C2")),
         {QStringLiteral("1:C1"), QStringLiteral("1:C3")},
         {kFieldCount5, QStringLiteral("manage_audio_calls() Received Audio Stream Terminate request 0"),
          QStringLiteral("manage_audio_calls() Found Audio Stream Entry for Case C2, Index 1")}},
        {"two calls of a case: the oldest ends",
         {call(QStringLiteral("1"), QStringLiteral("C1")), call(QStringLiteral("3"), QStringLiteral("C1"))},
         endOf(QStringLiteral("C1")),
         {QStringLiteral("3:C1")},
         {kFieldCount5, QStringLiteral("manage_audio_calls() Received Audio Stream Terminate request 0"),
          QStringLiteral("manage_audio_calls() Found Audio Stream Entry for Case C1, Index 0")}},
        {"call type in letters",
         {call(QStringLiteral("1"), QStringLiteral("C1"))},
         call(QStringLiteral("one"), QStringLiteral("C2")),
         {QStringLiteral("1:C1")},
         {kFieldCount8, QStringLiteral("manage_audio_calls() error - Type mismatch"),
          QStringLiteral("manage_audio_calls() audio packet - ") +
              call(QStringLiteral("one"), QStringLiteral("C2")),
          QStringLiteral("manage_audio_calls() audio reference - C2")}},
        {"audio stream without a case id field",
         {},
         feed({QStringLiteral("1"), QStringLiteral("10.0.0.5")}),
         {},
         {QStringLiteral("manage_audio_calls() Audio Stream Field Count = 2"),
          QStringLiteral("manage_audio_calls() error - Subscript out of range"),
          QStringLiteral("manage_audio_calls() audio packet - ") +
              feed({QStringLiteral("1"), QStringLiteral("10.0.0.5")})}},
        {"short SIP record: missing cells stay empty",
         {},
         feed({QStringLiteral("3"), QStringLiteral("10.0.0.5"), QString(), QStringLiteral("5060"),
               QStringLiteral("C1")}),
         {QStringLiteral("3:C1")},
         {kFieldCount5, QStringLiteral("add_call() callerID=, pRow=0, sessionID=C1, callType=3")}},
    };
    // Every case gets a new state and register, so rows and log lines do not carry over.
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterRun run;
        for (const QString& record : c.before)
            run.announce(record);
        // Remembers how many lines the preparation logged, so that mid(logged) below leaves just
        // those of the record under test.
        const qsizetype logged = run.t.logTexts().size();
        run.announce(c.record);
        EXPECT_EQ(run.rows(), c.rows);
        EXPECT_EQ(run.t.logTexts().mid(logged), c.log);
        // Holds for the malformed records as well: they are taken off the queue and not tried
        // again.
        EXPECT_TRUE(run.t.state.msgStackWAR.isEmpty());
    }
}

TEST(TelephonyRegister, MediaRowHoldsTheFoundCallerAndTheAnnouncedFields)
{
    RegisterRun run;
    run.announce(call(QStringLiteral("1"), QStringLiteral("C1")));
    run.announce(call(QStringLiteral("3"), QStringLiteral("C2"), QStringLiteral("NOBODY")));
    // Ten columns: type, looked-up caller and case id, then the record's fields from index 1
    // onwards. Case id and caller therefore appear twice; column 1 comes from the user lookup,
    // column 7 is the caller as announced.
    EXPECT_EQ(run.calls.mediaRow(0), (QStringList{"1", "LW01", "C1", "10.0.0.5", "203.0.113.9", "4000", "C1",
                                                  "LW01", "8000,16,1", "stun.example.org"}));
    // A caller who is no user leaves the column empty rather than naming somebody else.
    EXPECT_EQ(run.calls.mediaRow(1).value(1), QString());
    // The result is the row number, counted from 0, or -1 for a case that is not registered.
    EXPECT_EQ(run.calls.findCall(QStringLiteral("C2")), 1);
    EXPECT_EQ(run.calls.findCall(QStringLiteral("C3")), -1);
}

TEST(TelephonyRegister, AnEndOfCallEndsTheRunAndLaterRecordsWait)
{
    RegisterRun run;
    run.announce(call(QStringLiteral("1"), QStringLiteral("C1")));
    // Both records are queued before a single run. The end of C1 is handled and stops that run, so
    // the announcement of C2 is still in the queue afterwards.
    run.t.state.msgStackWAR << endOf(QStringLiteral("C1")) << call(QStringLiteral("1"), QStringLiteral("C2"));
    run.calls.manage_audio_calls();
    EXPECT_EQ(run.rows(), QStringList());
    EXPECT_EQ(run.t.state.msgStackWAR, QStringList{call(QStringLiteral("1"), QStringLiteral("C2"))});

    // C3 is appended behind the waiting C2, and this one run takes both, oldest first. Adding a
    // call does not stop a run; only the end of a call does.
    run.announce(call(QStringLiteral("3"), QStringLiteral("C3")));
    EXPECT_EQ(run.rows(), (QStringList{"1:C2", "3:C3"}));
}

TEST(TelephonyRegister, BadPortsAndAddressesAreDroppedEmptyOnesKept)
{
    struct Entry
    {
        QString privateAddress;
        QString port;
        bool registered;
    };
    const std::vector<Entry> entries = {
        {"10.0.0.5", "1", true},
        {"10.0.0.5", "65535", true},
        {"device-7.site.example", "4000", true},
        {"fe80::1", "4000", true},
        {"", "", true},
        {"10.0.0.5", "0", false},
        {"10.0.0.5", "65536", false},
        {"10.0.0.5", "40 00", false},
        {"10.0.0.5", "4000;rm", false},
        {"10.0.0.256", "4000", false},
        {"10.0.0", "4000", false},
        {"bad host", "4000", false},
        {"-lead.example", "4000", false},
        {"a..b", "4000", false},
        {"1.2.3.4:80", "4000", false},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE((e.privateAddress + QLatin1Char('|') + e.port).toStdString());
        RegisterRun run;
        // The caller is spelled out only because the two arguments after it have to be given.
        const QString record =
            call(QStringLiteral("1"), QStringLiteral("C1"), QStringLiteral("LW01"), e.privateAddress, e.port);
        run.announce(record);
        EXPECT_EQ(run.calls.count(), e.registered ? 1 : 0);
        if (!e.registered) {
            // A refused record ends the log with three lines: error, packet and case reference.
            // Only the start of the error line is fixed, since its wording is not the point here.
            const QStringList tail = run.t.logTexts().mid(run.t.logTexts().size() - 3);
            EXPECT_TRUE(tail.value(0).startsWith(QLatin1String("manage_audio_calls() error - ")))
                << tail.value(0).toStdString();
            EXPECT_EQ(tail.value(1), QStringLiteral("manage_audio_calls() audio packet - ") + record);
            EXPECT_EQ(tail.value(2), QStringLiteral("manage_audio_calls() audio reference - C1"));
        }
    }
}

TEST(TelephonyRegister, ARestartedWindowFindsTheSameRegister)
{
    RegisterRun run;
    run.announce(call(QStringLiteral("1"), QStringLiteral("C1")));
    run.announce(call(QStringLiteral("3"), QStringLiteral("C2")));
    // The host window and its register object are built anew over the same process state.
    LiveCallRegister reloaded(run.t.state, [](const QString&, user_profile&) {});
    EXPECT_EQ(reloaded.findCall(QStringLiteral("C2")), 1);
    // Ended through the new object but checked through the old one: C2 moves up from row 1 to row
    // 0 for both, as neither holds rows of its own.
    run.t.state.msgStackWAR.append(endOf(QStringLiteral("C1")));
    reloaded.manage_audio_calls();
    EXPECT_EQ(run.rows(), QStringList{"3:C2"});
}
