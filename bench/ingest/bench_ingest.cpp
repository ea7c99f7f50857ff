// A burst of new red cases and follow-up alerts from the scripted alerting server over loopback,
// through the message handler into the message database, against the same rows inserted bare
// into SQLite with the same durability settings. Arrival is the moment a whole packet is taken
// off the socket; each message is committed before the next is read.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "benchkit/databases.h"
#include "cases/casesubsystem.h"
#include "cases/services.h"
#include "common/cp1252.h"
#include "common/standalonestate.h"
#include "localdb/dataaccess.h"
#include "localdb/localdatabases.h"
#include "messages/codes.h"
#include "messages/msgrecord.h"
#include "protocol/framing.h"
#include "schema/dbmake.h"
#include "schema/rules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The burst holds twice this many messages: one that opens each case and one follow-up for it.
constexpr int kCases = 10000;

// Does nothing on an alarm request, so no alarm work is timed along with the messages.
class SilentAlarm final : public AlarmRequests
{
public:
    void set_alarm(const QString&, bool, bool, bool) override {}
};

// Only the serial and the media type vary. The serial makes the message id unique and, modulo
// kCases, picks the case: serials 7 and 10007 both carry CASE00000007, which ties a follow-up to
// the message that opened its case.
msg_record message(int serial, qint16 media)
{
    msg_record m;
    m.packet_code = "MSG";
    m.server_id = "01";
    m.message_id = QStringLiteral("7EACD9C6%1ZC01").arg(serial, 18, 10, QLatin1Char('0'));
    m.message_text = media == MEDIA_CASE_OPENED ? "Case opened" : "SOS alarm raised - Lone Worker One";
    m.message_date = "2026/03/13 10:14:00";
    m.message_from = "ZC01";
    m.message_from_name = "Alert Centre";
    m.message_to = "OP01";
    m.message_to_name = "Operator One";
    m.message_type = "01";
    m.message_type_text = "Normal";
    m.message_source_id = QStringLiteral("CASE%1").arg(serial % kCases, 8, 10, QLatin1Char('0'));
    m.message_source_pid = "LW01";
    m.message_status = 2;
    m.message_style = "6";
    m.brell_id = "ZC01";
    m.asset_id = "LW01";
    m.zrv_team_id = "T001";
    m.zrv_server_id = "ZC01";
    m.alert_type = ALERT_RED;
    m.media_type = media;
    m.rt_status = 1;
    return m;
}

// All the openings come before the first follow-up, so by the time serial 10000 is stored, every
// case it and its successors refer to has had its opening message.
std::vector<QString> burst()
{
    std::vector<QString> lines;
    for (int i = 0; i < 2 * kCases; ++i) {
        QString line;
        msg_to_packet(message(i, i < kCases ? MEDIA_CASE_OPENED : MEDIA_SOS), line);
        lines.push_back(line);
    }
    return lines;
}

// Takes a copy to sort, so the caller's list keeps arrival order. For the 20,000 messages here it
// picks index 19800, which leaves 199 values above it; an empty list gives 0.
double percentile99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

// Filled by position in braces, both in bare and in main, so the order of the fields matters.
struct Figures
{
    double perSecond = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

// The rows the handler writes for each message, written with plain prepared statements.
Figures bare(const QString& folder, const std::vector<QString>& lines, AppState& state)
{
    // A file of its own, so these rows never mix with those the handler wrote. It is prepared
    // before the open below, which does not create files.
    const QString path = folder + "/bare.mdb";
    cls_dbmake(state).dbMake_check_message_database(path);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode=WAL");
    // In WAL mode, FULL syncs the log at every commit. A lower setting would skip that cost and
    // make the bare side look faster than an equally durable insert can be.
    db.exec("PRAGMA synchronous=FULL");
    SQLite::Statement insertCase(
        db, "INSERT INTO alertcase (case_id, open_date, brell_id, asset_id, zrv_team_id, "
            "zrv_server_id, operator_id, alert_type, case_status, mirrored_connection) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0)");
    SQLite::Statement insertExtended(
        db, "INSERT INTO alertcase_extended (case_id, public_id, account_info) VALUES (?, ?, ?)");
    // Of the 27 columns, 21 are parameters and 6 are constants in the SQL. Adding or moving a
    // column means changing the value list below in step, because binding goes by position.
    SQLite::Statement insertInbox(
        db, "INSERT INTO inbox (server_id, message_id, message_text, message_date, "
            "message_arrival_date, message_from, message_from_name, message_to, "
            "message_to_name, message_type, message_type_text, message_source_id, "
            "message_source_pid, message_status, message_response, message_style, "
            "message_mobile_address, asset_id, brell_id, zrv_team_id, zrv_server_id, "
            "alert_type, media_type, broadcast_response, rt_status, mirrored_connection, "
            "seq_num) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,1,0,?,' ',?,?,?,?,?,?,0,?,0,1)");
    std::vector<double> latencies;
    QElapsedTimer total;
    total.start();
    for (const QString& line : lines) {
        // Started before the line is parsed, so the bare latency covers parsing, inserting and
        // committing.
        QElapsedTimer one;
        one.start();
        const msg_record m = parse_message_line(line);
        // One transaction for each message: a case, its extended row and its inbox row are
        // committed together, and every message pays for its own commit. Batching the burst would
        // hide exactly the cost being compared.
        SQLite::Transaction transaction(db);
        const std::string id = m.message_source_id.toStdString();
        if (m.media_type == MEDIA_CASE_OPENED) {
            // SQLite parameters count from 1. The loop binds 1 to 7 and leaves i at 8, the place
            // of alert_type. Each converted string is a temporary, which works because this bind
            // copies the text.
            int i = 1;
            for (const QString& v :
                 {m.message_source_id, QStringLiteral("2026-03-13 10:14:00"), m.zrv_server_id, m.asset_id,
                  m.zrv_team_id, m.zrv_server_id, m.message_to})
                insertCase.bind(i++, v.toStdString());
            insertCase.bind(i, m.alert_type);
            insertCase.exec();
            insertCase.reset();
            insertExtended.bind(1, id);
            insertExtended.bind(2, m.asset_id.toStdString());
            // The same text that main stores as the account info of LW01.
            insertExtended.bind(3, "Keys at reception");
            insertExtended.exec();
            insertExtended.reset();
        }
        // The 20 strings fill parameters 1 to 20 in the order of the question marks, skipping the
        // constants, so i ends at 21 for rt_status.
        int i = 1;
        for (const QString& v : {m.server_id,
                                 m.message_id,
                                 m.message_text,
                                 QStringLiteral("2026-03-13 10:14:00"),
                                 QStringLiteral("2026-03-13 10:14:01"),
                                 m.message_from,
                                 m.message_from_name,
                                 m.message_to,
                                 m.message_to_name,
                                 m.message_type,
                                 m.message_type_text,
                                 m.message_source_id,
                                 m.message_source_pid,
                                 m.message_style,
                                 m.asset_id,
                                 m.brell_id,
                                 m.zrv_team_id,
                                 m.zrv_server_id,
                                 QString::number(m.alert_type),
                                 QString::number(m.media_type)})
            insertInbox.bind(i++, v.toStdString());
        insertInbox.bind(i, m.rt_status);
        insertInbox.exec();
        // A statement that has been run must be reset before the next message can bind to it.
        insertInbox.reset();
        transaction.commit();
        latencies.push_back(one.nsecsElapsed() / 1e6);
    }
    // Values in braces are evaluated left to right, so the total time is read before the
    // percentile is sorted. The list of lines must not be empty, since the maximum is
    // dereferenced.
    return {lines.size() / (total.nsecsElapsed() / 1e9), percentile99(latencies),
            *std::max_element(latencies.begin(), latencies.end())};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    StandaloneState standalone(folder.path(), qEnvironmentVariable("BENCH_LOG", folder.path()));
    AppState& state = standalone.state;

    benchkit::makeLocalDatabases(state);
    LocalDatabases dbs(state);
    dbs.db_public_connect();
    localdb::DataAccess access(state, dbs);
    // The connection and the user below carry the ids the messages use, ZC01 and LW01, and are
    // stored before the case subsystem is built.
    schema::TableWriter(*dbs.db_core(), "c_brell_connections")
        .insert({{"ip_server_id", "01"},
                 {"connection_account_name", "Alert Centre"},
                 {"connection_zrv", true},
                 {"public_id", "ZC01"}});
    schema::TableWriter(*dbs.db_system(), "c_users")
        .insert({{"public_id", "LW01"},
                 {"account_name", "Lone Worker"},
                 {"account_info", "Keys at reception"},
                 {"profile_type", 0}});

    // Built once and used by both sides, so the server's script and the bare inserts hold the same
    // messages in the same order.
    const std::vector<QString> lines = burst();
    QStringList scenario{"expect_connect"};
    for (const QString& line : lines) {
        QStringList fields;
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // put before a quote would itself be doubled. The quotes around each field keep texts with
        // spaces, such as "Case opened", in one piece.
        for (QString field : line.split('\t'))
            fields << "\"" + field.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
        scenario << "send " + fields.join(' ');
    }
    // With this step the script does not end at its last send.
    scenario << "sleep 60000";
    QString error;
    auto steps = parseScenario(scenario.join('\n'), ScenarioOptions{}, &error);
    if (!steps) {
        std::fprintf(stderr, "scenario: %s\n", qPrintable(error));
        return 1;
    }
    ScriptedServer server(std::move(*steps));
    // Listening comes before the client asks for the port below.
    server.listen();
    server.start();

    SilentAlarm alarm;
    CallRegister calls;
    ConsoleHooks console;
    AccountInfoSource sql;
    CaseSubsystem cases(state, access, {alarm, calls, console, sql});
    MessageHandler& handler = cases.handler;
    CaseLists& lists = cases.lists;

    QTcpSocket client;
    PacketFramer framer;
    std::vector<double> latencies;
    QElapsedTimer total;
    // One signal may bring many packets, or only part of one; the framer keeps the remainder until
    // the next signal.
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        // The clock starts at the first bytes received, so connecting and setting up are not part
        // of the rate.
        if (!total.isValid())
            total.start();
        framer.append(client.readAll());
        QByteArrayView packet;
        while (framer.next(&packet)) {
            // Started once the framer has handed over a whole packet. Time a packet spends in the
            // socket, or behind earlier packets of the same read, shows in the rate but not in its
            // latency.
            QElapsedTimer one;
            one.start();
            handler.store_message(0, cp1252::toUnicode(packet.toByteArray()));
            latencies.push_back(one.nsecsElapsed() / 1e6);
        }
        // Counts stored messages, so the event loop is told to stop only after the last of the
        // 20,000 has gone through the handler.
        if (latencies.size() >= lines.size())
            app.quit();
    });
    // Only begins the connection; the data arrives once exec runs the event loop.
    client.connectToHost("127.0.0.1", server.port());
    app.exec();
    // Read straight after the loop ends, before the sorting below can add to it.
    const double seconds = total.nsecsElapsed() / 1e9;
    const Figures ours{latencies.size() / seconds, percentile99(latencies),
                       *std::max_element(latencies.begin(), latencies.end())};
    // Runs after ours has finished, so the two do not compete for the disk.
    const Figures plain = bare(folder.path(), lines, state);

    std::printf("messages: %zu (%d new red cases, %d follow-ups), listed: %d\n", latencies.size(), kCases,
                kCases, lists.caseGrid(CaseLists::RedOpen).entries());
    std::printf("ours: %.0f msg/s, p99 arrival to commit %.2f ms, longest message %.2f ms\n", ours.perSecond,
                ours.p99Ms, ours.maxMs);
    std::printf("bare: %.0f msg/s, p99 %.2f ms, longest %.2f ms\n", plain.perSecond, plain.p99Ms,
                plain.maxMs);
    // The bare rate is divided by ours, so above 1 means ours is slower, as in a ratio of times:
    // 2000 msg/s bare against 1000 gives 2.00.
    std::printf("ingest: %.0f msg/s; bare: %.0f msg/s; ratio %.2f\n", ours.perSecond, plain.perSecond,
                plain.perSecond / ours.perSecond);
    return 0;
}
