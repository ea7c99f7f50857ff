// A seeded random driver of the packet dispatcher in its host window, on a scripted socket. The
// server's side is a random stream of packets of many codes, garbage, half packets, runs without
// a NUL and raw transfers ("EXE" with its file, "DBS" with its block), cut into reads of random
// sizes. Between the reads come the connection's events (the server's close, an error, a new
// connection, deadlines that run out, the handling of everything received as at the exit, the
// operator's "Re-Connect"), other slice budgets and turns of the event loop. After each run the
// event log, where the dispatcher notes every packet it handles, is checked against what was sent:
// - every packet that ends in a number is handled at most once, in the order sent, and a stored
//   message holds only bytes its own connection sent;
// - every "HLO" is answered by an "ACK" before a message after it is stored;
// - nothing is handled after "LGF", "LNP" or "RSD", nor after "LGB" until "Re-Connect";
// - nothing received waits once everything received is handled or the event loop is idle;
// - without raw transfers and stops, every whole message received is stored.
// The dispatcher and the parts around it are compiled in with the sanitizers.
//
// DV_FUZZ_SECONDS (3 by default) bounds the time; DV_FUZZ_SEED sets the first run's seed. A
// failing run prints its seed and its events.
#include "common/crc32.h"
#include "fuzzsettings.h"
#include "hostfixture.h"
#include "protocol/fields.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <random>
#include <unistd.h>
#include <vector>

using namespace connection_testkit;

namespace {

// A numbered packet ends in a TAB, "#" and six digits; no other byte sent is a "#".
constexpr qsizetype kNumberLength = 8;

int numberOf(QStringView packet)
{
    if (packet.size() < kNumberLength)
        return 0;
    const QStringView mark = packet.last(kNumberLength);
    return mark.startsWith(u"\t#") ? mark.sliced(2).toInt() : 0;
}

bool codeIn(QStringView code, std::initializer_list<const char*> codes)
{
    for (const char* known : codes) {
        if (code == QLatin1String(known))
            return true;
    }
    return false;
}

// A sanitizer's report ends the process with an abort (as set below), and so does a failed
// assertion: the seed of the run going on is told first.
char g_seedLine[128] = "";

void tellSeed(int)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, g_seedLine, std::strlen(g_seedLine));
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

struct Totals
{
    qint64 runs = 0;
    qint64 reads = 0;
    qint64 handled = 0;
    qint64 stored = 0;
    qint64 stops = 0;
    qint64 takeOvers = 0;
    qint64 rawStarts = 0;
    qint64 completeRuns = 0;
};

// One run on a fresh host window: the fixture's, outside the test runner.
class DispatcherRun : public HostFixture
{
public:
    explicit DispatcherRun(unsigned seed) : m_random(seed) {}
    void TestBody() override {}

    // Empty when every property held, else what broke.
    QString run(Totals& totals);
    QString events() const { return m_events.join(u'\n'); }
    QString logTail() const
    {
        const QStringList lines = log();
        return lines.mid(lines.size() - 30).join(u'\n');
    }

private:
    // What the server sent on one connection, made ahead of the reads that deliver it.
    struct Connection
    {
        QByteArray bytes;
        qsizetype delivered = 0;
    };
    // Where a numbered packet ends: its connection and its NUL.
    struct PacketEnd
    {
        size_t connection;
        qsizetype nul;
    };
    struct Store
    {
        QString packet;
        int acksSent;
    };

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return below(100) < percent; }

    QString step();
    QString deliver(qsizetype size);
    qint64 sliceBudget();
    qsizetype readSize();
    QString finish();
    void resume();
    void turnsUntilIdle();
    void checkNothingWaits(const char* after);

    Connection& current() { return m_connections.back(); }
    QByteArray junk(int length);
    QByteArray numbered(const QByteArray& body);
    void sendPacket(const QByteArray& body);
    void sendItem();
    void sendFile();
    void sendDeltaBlock();

    int acksSent() const { return int(socket.sentPackets().count(QStringLiteral("ACK"))); }
    void note(const char* marker) { ts.state.log->Writelog(QLatin1String(marker)); }
    QString checkTrace(Totals& totals);
    QString checkStored() const;
    QString checkComplete() const;

    std::mt19937 m_random;
    // Raw transfers are sent in this run.
    bool m_raw = false;
    std::vector<Connection> m_connections;
    int m_connects = 0;
    int m_number = 0;
    std::map<int, PacketEnd> m_ends;
    std::vector<Store> m_stores;
    qint64 m_reads = 0;
    QString m_broken;
    QStringList m_events;
};

QString DispatcherRun::run(Totals& totals)
{
    static const qint64 blockLimits[] = {64, 512, 1 << 20};
    ts.state.appSettings.delta_block_limit = blockLimits[below(3)];
    ts.state.appSettings.delivery_file_limit = chance(50) ? 64 : 1 << 20;
    m_raw = chance(50);
    host->setSliceBudgetMs(sliceBudget());
    recorder.onStore = [this] {
        m_stores.push_back({recorder.messages.last(), acksSent()});
        note("fuzz: store");
    };
    connectNow();
    m_connects = socket.connectCalls;
    m_connections.emplace_back();
    if (chance(70)) {
        host->ws_loginRequest();
        sendPacket("LGT\tA1B2");
        m_events << deliver(current().bytes.size());
    }
    for (int n = 20 + below(80); n > 0 && m_broken.isEmpty(); --n)
        m_events << step();
    if (m_broken.isEmpty())
        m_events << finish();
    if (m_broken.isEmpty())
        m_broken = checkTrace(totals);
    totals.reads += m_reads;
    totals.stored += qint64(m_stores.size());
    return m_broken;
}

QString DispatcherRun::step()
{
    const int roll = below(100);
    if (roll < 44)
        return deliver(readSize());
    if (roll < 56) {
        QCoreApplication::processEvents();
        return QStringLiteral("a turn of the event loop");
    }
    if (roll < 59) {
        const qint64 budget = sliceBudget();
        host->setSliceBudgetMs(budget);
        return QStringLiteral("a slice budget of %1 ms").arg(budget);
    }
    if (roll < 62) {
        if (socket.currentState != ServerSocket::Connected)
            return QStringLiteral("no close: not connected");
        socket.raisePeerClosed();
        return QStringLiteral("the server closes the connection");
    }
    if (roll < 65) {
        if (socket.currentState == ServerSocket::Closed)
            return QStringLiteral("no error: the socket is closed");
        socket.raiseError(10054, QStringLiteral("Connection reset by peer"));
        return QStringLiteral("a socket error");
    }
    if (roll < 75) {
        const int before = socket.connectCalls;
        host->ws_set_Connection(ts.state.login_timeout);
        if (socket.connectCalls == before)
            return QStringLiteral("no new connection starts");
        if (chance(30))
            return QStringLiteral("a new connection starts");
        socket.raiseConnected();
        return QStringLiteral("a new connection is made");
    }
    if (roll < 79) {
        if (socket.currentState != ServerSocket::Connecting)
            return QStringLiteral("no connection to make");
        socket.raiseConnected();
        return QStringLiteral("the connection is made");
    }
    if (roll < 82) {
        host->ws_loginRequest();
        return QStringLiteral("a login request");
    }
    if (roll < 86) {
        const int seconds = below(40);
        ts.clock.advanceMs(seconds * 1000);
        host->checkDeadlines();
        return QStringLiteral("%1 s later, the deadlines").arg(seconds);
    }
    if (roll < 92) {
        host->handleReceived();
        checkNothingWaits("everything received was handled");
        return QStringLiteral("everything received is handled");
    }
    if (!host->passSuspended())
        return QStringLiteral("nothing to re-connect");
    resume();
    return QStringLiteral("Re-Connect");
}

QString DispatcherRun::deliver(qsizetype size)
{
    if (socket.currentState != ServerSocket::Connected)
        return QStringLiteral("no read: not connected");
    // The bytes of a connection end where a new one starts.
    if (socket.connectCalls != m_connects) {
        m_connects = socket.connectCalls;
        m_connections.emplace_back();
    }
    while (current().bytes.size() - current().delivered < size)
        sendItem();
    Connection& c = current();
    socket.deliver(c.bytes.mid(c.delivered, size));
    c.delivered += size;
    ++m_reads;
    return QStringLiteral("a read of %1 bytes").arg(size);
}

// Never yielding, yielding after every pass, or as the program does. Only a slice that runs out
// of its milliseconds makes a run that does not repeat exactly from its seed.
qint64 DispatcherRun::sliceBudget()
{
    static const qint64 budgets[] = {-1, 0, 0, PacketDispatcher::kSliceBudgetMs};
    return budgets[below(4)];
}

qsizetype DispatcherRun::readSize()
{
    if (chance(25))
        return 1 + below(8);
    return 1 + below(chance(95) ? 300 : 4000);
}

// The operator answers every take-over; what was received is then handled by turns of the
// event loop, at once, or by the exit.
QString DispatcherRun::finish()
{
    const int way = below(3);
    for (int n = 0; n < 1000 && way != 2; ++n) {
        if (way == 0)
            turnsUntilIdle();
        else
            host->handleReceived();
        checkNothingWaits("the last turns");
        if (!host->passSuspended())
            break;
        resume();
    }
    if (way != 2)
        return QStringLiteral("at the end, %1")
            .arg(way == 0 ? "turns of the event loop" : "everything handled");
    if (host->passSuspended())
        resume();
    host->exit_app_Click();
    checkNothingWaits("the exit");
    return QStringLiteral("at the end, the exit");
}

void DispatcherRun::resume()
{
    note("fuzz: resume");
    host->sessionBounceReconnect();
}

void DispatcherRun::turnsUntilIdle()
{
    for (int n = 0; n < 100000 && host->receivedWaiting() && !host->passSuspended(); ++n)
        QCoreApplication::processEvents();
}

void DispatcherRun::checkNothingWaits(const char* after)
{
    if (m_broken.isEmpty() && host->receivedWaiting() && !host->passSuspended())
        m_broken = QStringLiteral("received bytes wait after ") + QLatin1String(after);
}

// Bytes of any kind but NUL and "#"; the first is a letter no packet code starts with.
QByteArray DispatcherRun::junk(int length)
{
    static const QByteArray kSome = "abcdefghijklmnopqrstuvwxyz0123456789\t\t\t \r\n\x80\xe9\xff";
    QByteArray bytes;
    for (int n = 0; n < length; ++n)
        bytes += n == 0 ? char('a' + below(26)) : kSome[below(int(kSome.size()))];
    return bytes;
}

QByteArray DispatcherRun::numbered(const QByteArray& body)
{
    return body + "\t#" + QByteArray::number(++m_number).rightJustified(6, '0');
}

void DispatcherRun::sendPacket(const QByteArray& body)
{
    const QByteArray packet = numbered(body);
    Connection& c = current();
    c.bytes += packet;
    m_ends[m_number] = {m_connections.size() - 1, c.bytes.size()};
    c.bytes += '\0';
}

void DispatcherRun::sendItem()
{
    static const char* const kOthers[] = {
        "ACK", "ALU\tA1B2\tC3D4", "UOL\tC3D4",        "UOF\tC3D4", "HLT", "RES", "LGS\tA1B2", "LFA",
        "RLT", "ZZZ\tunknown",    "LGR\tthe client's"};
    static const char* const kLogins[] = {"LGT\tA1B2", "LTS\tA1B2", "LTA\tA1B2"};
    static const char* const kStops[] = {"LGF", "LNP\tnot permitted", "RSD"};
    const int roll = below(1000);
    if (roll < 300)
        sendPacket("MSG\t" + junk(below(40)));
    else if (roll < 450)
        sendPacket("HLO");
    else if (roll < 560)
        sendPacket(kOthers[below(int(std::size(kOthers)))]);
    else if (roll < 600)
        sendPacket(kLogins[below(3)]);
    else if (roll < 615)
        sendPacket("LGB\t10.1.2.3");
    else if (roll < 618)
        sendPacket(kStops[below(3)]);
    else if (roll < 660 && m_raw)
        sendFile();
    else if (roll < 720 && m_raw)
        sendDeltaBlock();
    else if (roll < 800)
        current().bytes += junk(1 + below(60)) + '\0';
    else if (roll < 880)
        current().bytes += junk(1 + below(chance(10) ? 3000 : 100));
    else
        // Half a packet, cut before its number, which only ever marks a packet's end.
        current().bytes += numbered(chance(50) ? "MSG\t" + junk(below(20)) : QByteArray("HLO"))
                               .chopped(kNumberLength + below(4));
}

// A file announced with its size and CRC, now and then with fewer or more bytes or another CRC.
void DispatcherRun::sendFile()
{
    const int size = chance(10) ? 0 : 1 + below(200);
    QByteArray data;
    for (int n = size + (chance(20) ? below(41) - 20 : 0); n > 0; --n) {
        const char byte = char(below(256));
        data += byte == '#' ? '$' : byte;
    }
    const QByteArray crc =
        chance(80) ? cls_crc32::toText(cls_crc32().GetByteArrayCrc32(data.left(size))).toLatin1() : "0";
    sendPacket("EXE\t1\t" + QByteArray(chance(50) ? "1" : "2") + "\tf.bin\tf.bin\t" +
               QByteArray::number(size) + "\tFalse\t\t" + crc);
    current().bytes += data;
}

// A block announced with a size it need not have; now and then without its NUL, so that what
// comes next runs on as the block.
void DispatcherRun::sendDeltaBlock()
{
    const QByteArray block = junk(below(chance(25) ? 2000 : 200));
    sendPacket("DBS\t" + QByteArray::number(block.size()) + "\t" + (chance(90) ? "4.5" : "x"));
    current().bytes += block;
    if (chance(90))
        current().bytes += '\0';
}

QString DispatcherRun::checkTrace(Totals& totals)
{
    static const QString kHandled = QStringLiteral(" IN (NOM) PACKET =>");
    int last = 0;
    int answers = 0;
    size_t store = 0;
    bool stopped = false;
    bool suspended = false;
    bool raw = false;
    for (const QString& line : log()) {
        if (line == u"fuzz: resume") {
            suspended = false;
            continue;
        }
        const bool stored = line == u"fuzz: store";
        const qsizetype at = line.indexOf(kHandled);
        if (!stored && (at < 0 || !line.endsWith(u"<=")))
            continue;
        const QString what = stored ? QStringLiteral("the store of ") + m_stores[store].packet
                                    : line.mid(at + kHandled.size()).chopped(2);
        if (stopped)
            return what + QStringLiteral(" after a stop");
        if (suspended)
            return what + QStringLiteral(" before Re-Connect");
        if (stored) {
            if (m_stores[store].acksSent != answers)
                return QStringLiteral("%1 with %2 ACK sent where %3 were due")
                    .arg(what)
                    .arg(m_stores[store].acksSent)
                    .arg(answers);
            ++store;
            continue;
        }
        ++totals.handled;
        const QStringView code = QStringView(what).left(3);
        answers += codeIn(code, {"HLO", "LTS", "LTA", "LGT"}) ? 1 : 0;
        stopped = codeIn(code, {"LGF", "LNP", "RSD"});
        suspended = code == u"LGB";
        const bool rawStart = codeIn(code, {"EXE", "DBS"});
        raw = raw || rawStart;
        totals.stops += stopped ? 1 : 0;
        totals.takeOvers += suspended ? 1 : 0;
        totals.rawStarts += rawStart ? 1 : 0;
        if (const int number = numberOf(what)) {
            if (number <= last)
                return QStringLiteral("#%1 handled after #%2").arg(number).arg(last);
            last = number;
        }
    }
    if (acksSent() != answers)
        return QStringLiteral("%1 ACK sent where %2 were due").arg(acksSent()).arg(answers);
    if (const QString broken = checkStored(); !broken.isEmpty())
        return broken;
    if (stopped || suspended || raw)
        return {};
    ++totals.completeRuns;
    return checkComplete();
}

// A stored message is the end of what its connection sent before its NUL.
QString DispatcherRun::checkStored() const
{
    for (const Store& s : m_stores) {
        const int number = numberOf(s.packet);
        if (number == 0)
            continue;
        const auto end = m_ends.find(number);
        if (end == m_ends.end())
            return QStringLiteral("stored %1, a number never sent at a packet's end").arg(s.packet);
        const Connection& c = m_connections[end->second.connection];
        const qsizetype nul = end->second.nul;
        if (nul >= c.delivered)
            return QStringLiteral("stored %1 before its end was received").arg(s.packet);
        const qsizetype start = c.bytes.lastIndexOf('\0', nul - 1) + 1;
        const QString sent = wire::packetText(QByteArrayView(c.bytes).sliced(start, nul - start));
        if (!sent.endsWith(s.packet))
            return QStringLiteral("stored %1 where its connection sent %2").arg(s.packet, sent);
    }
    return {};
}

// Every whole message received, and only those, in the order received.
QString DispatcherRun::checkComplete() const
{
    QStringList whole;
    for (const Connection& c : m_connections) {
        qsizetype nul = -1;
        for (qsizetype start = 0; (nul = c.bytes.indexOf('\0', start)) >= 0 && nul < c.delivered;
             start = nul + 1) {
            const QString packet = wire::packetText(QByteArrayView(c.bytes).sliced(start, nul - start));
            if (packet.startsWith(u"MSG"))
                whole << packet;
        }
    }
    const QStringList& stored = recorder.messages;
    if (stored == whole)
        return {};
    qsizetype same = 0;
    while (same < stored.size() && same < whole.size() && stored[same] == whole[same])
        ++same;
    return QStringLiteral("%1 messages stored where %2 whole ones were received; the first difference, "
                          "at %3: stored %4, received %5")
        .arg(stored.size())
        .arg(whole.size())
        .arg(same)
        .arg(stored.value(same, QStringLiteral("nothing")), whole.value(same, QStringLiteral("nothing")));
}

} // namespace

extern "C" const char* __asan_default_options()
{
    return "abort_on_error=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "abort_on_error=1:print_stacktrace=1";
}

TEST(FuzzDispatcher, RandomReadsAndConnectionEventsKeepEveryProperty)
{
    const double seconds = fuzzSeconds();
    const unsigned first = fuzzSeed(20261216u);
    std::signal(SIGABRT, tellSeed);
    Totals totals;
    QElapsedTimer timer;
    timer.start();
    for (unsigned seed = first; seed == first || timer.elapsed() < qint64(seconds * 1000); ++seed) {
        std::snprintf(g_seedLine, sizeof g_seedLine,
                      "fuzz run seed %u: DV_FUZZ_SEED=%u DV_FUZZ_SECONDS=0 repeats it\n", seed, seed);
        DispatcherRun run(seed);
        const QString broken = run.run(totals);
        ++totals.runs;
        if (!broken.isEmpty()) {
            ADD_FAILURE() << "run seed " << seed << " (DV_FUZZ_SEED=" << seed
                          << " DV_FUZZ_SECONDS=0 repeats it): " << broken.toStdString() << "\nevents:\n"
                          << run.events().toStdString() << "\nthe end of its event log:\n"
                          << run.logTail().toStdString();
            break;
        }
    }
    std::signal(SIGABRT, SIG_DFL);
    std::printf("%lld runs from seed %u: %lld reads, %lld packets handled, %lld stored, %lld stops, %lld "
                "take-overs, %lld raw starts, %lld runs checked whole\n",
                static_cast<long long>(totals.runs), first, static_cast<long long>(totals.reads),
                static_cast<long long>(totals.handled), static_cast<long long>(totals.stored),
                static_cast<long long>(totals.stops), static_cast<long long>(totals.takeOvers),
                static_cast<long long>(totals.rawStarts), static_cast<long long>(totals.completeRuns));
}
