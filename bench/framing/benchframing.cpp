// Feeds 100,000 "MSG" packets in 64 KiB reads through the framer and the message-line
// reader, and the same bytes through a plain memchr split into packets and fields: the
// least work that finds every packet and field, without text conversion or records.

#include "messages/msgrecord.h"
#include "protocol/fields.h"
#include "protocol/framing.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Both the packet count every run must return and the numerator of every packets/s figure, so a
// change here carries through to the check and the results.
constexpr int kPackets = 100000;
constexpr qsizetype kReadSize = 64 * 1024;
constexpr int kRounds = 5;

// Builds the whole input in memory before any timer starts, so the cost of making records and
// packets stays out of every figure. All runs read this one buffer.
QByteArray makeStream()
{
    QByteArray stream;
    for (int i = 0; i < kPackets; ++i) {
        msg_record r;
        r.packet_code = "MSG";
        r.server_id = "01";
        // Padding to 18 digits keeps each id unique and 30 characters long: i = 42 gives 7EACD9C6,
        // then 000000000000000042, then AB12.
        r.message_id = QStringLiteral("7EACD9C6%1AB12").arg(i, 18, 10, QChar(u'0'));
        r.message_text = QStringLiteral("SOS alarm raised by Lone Worker %1 at the north gate, zone %2")
                             .arg(i)
                             .arg(i % 17);
        r.message_date = "2026/12/13 09:12:06";
        r.message_from = "LW01";
        r.message_from_name = "Lone Worker One";
        r.message_to = "OP01";
        r.message_to_name = "Operator";
        r.message_type = "01";
        r.message_type_text = "Alert";
        // Integer division gives ten packets in a row the same case id: i = 50 to 59 all carry
        // CASE and then 5 padded to 26 digits.
        r.message_source_id = QStringLiteral("CASE%1").arg(i / 10, 26, 10, QChar(u'0'));
        r.message_source_pid = "LW01";
        r.message_status = 1;
        r.message_style = "6";
        r.brell_id = "BR01";
        r.asset_id = "LW01";
        r.zrv_team_id = "TM01";
        r.tessary_team_id = "TM02";
        r.zrv_server_id = "ZS01";
        r.alert_type = 2;
        r.media_type = 35;
        QString line;
        msg_to_packet(r, line);
        stream += wire::toWire(line);
    }
    return stream;
}

// Ours: every packet framed, turned into text and, when parse is set, read into a record.
template <bool parse> qint64 ours(const QByteArray& stream, qint64* checksum)
{
    // One framer lives through the whole run, because a packet cut by the end of a read has to
    // wait in it for the next append.
    PacketFramer framer;
    // The receiver reads every message into the same record.
    msg_record record;
    qint64 packets = 0;
    for (qsizetype at = 0; at < stream.size(); at += kReadSize) {
        // The last read is usually shorter than kReadSize; without the min, sliced would run past
        // the end of the stream.
        framer.append(QByteArrayView(stream).sliced(at, std::min(kReadSize, stream.size() - at)));
        QByteArrayView packet;
        // One read can complete many packets, so all of them are drained before the next append.
        // Each view is turned into text before the framer is called again.
        while (framer.next(&packet)) {
            const QString text = wire::packetText(packet);
            // Decided at compile time, so the text-only run carries no test of the flag inside its
            // timed loop.
            if constexpr (parse) {
                parse_message_line(record, text);
                *checksum += record.media_type + record.message_text.size();
            } else {
                *checksum += text.size();
            }
            ++packets;
        }
    }
    return packets;
}

// Bare: memchr finds each NUL and each TAB; a packet cut by a read is carried over.
qint64 bare(const QByteArray& stream, qint64* checksum)
{
    // Holds the start of a packet whose NUL has not been seen yet. Empty means the next packet
    // starts inside the current read.
    std::string carry;
    qint64 packets = 0;
    // Counts one field more than there are TABs: "a", TAB, "b", TAB, "c" gives 3, and an empty
    // packet still counts as 1.
    const auto fields = [&](std::string_view packet) {
        qint64 count = 1;
        const char* p = packet.data();
        const char* end = p + packet.size();
        while (const void* tab = std::memchr(p, '\t', size_t(end - p))) {
            p = static_cast<const char*>(tab) + 1;
            ++count;
        }
        *checksum += count;
        ++packets;
    };
    for (qsizetype at = 0; at < stream.size(); at += kReadSize) {
        const char* p = stream.constData() + at;
        const char* end = p + std::min(kReadSize, stream.size() - at);
        while (const void* nul = std::memchr(p, 0, size_t(end - p))) {
            const char* stop = static_cast<const char*>(nul);
            // Only a packet that crosses a read boundary is copied: its tail is joined to the
            // carried head before the fields are counted. Other packets are scanned in place.
            if (!carry.empty()) {
                carry.append(p, stop);
                fields(carry);
                carry.clear();
            } else {
                fields(std::string_view(p, size_t(stop - p)));
            }
            p = stop + 1;
        }
        // When a read ends exactly on a NUL, p equals end and nothing is appended, so carry stays
        // empty and the next packet is again scanned in place.
        carry.append(p, end);
    }
    return packets;
}

template <typename Run> double bestSeconds(const QByteArray& stream, Run run)
{
    // A start value far above any real round, so the first round replaces it.
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // Starts at zero for each round, so the rounds of one run should print the same checksum.
        // The sums of different runs measure different things and are not comparable.
        qint64 checksum = 0;
        QElapsedTimer timer;
        timer.start();
        const qint64 packets = run(stream, &checksum);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // A wrong count is only reported; the round's time still takes part in the best.
        if (packets != kPackets)
            std::fprintf(stderr, "counted %lld packets, not %d\n", static_cast<long long>(packets), kPackets);
        best = std::min(best, seconds);
        std::printf("round %d: %.4f s (checksum %lld)\n", round + 1, seconds,
                    static_cast<long long>(checksum));
    }
    return best;
}

} // namespace

int main()
{
    const QByteArray stream = makeStream();
    std::printf("%d packets, %lld bytes, reads of %lld bytes\n", kPackets,
                static_cast<long long>(stream.size()), static_cast<long long>(kReadSize));
    const double oursSeconds = bestSeconds(stream, ours<true>);
    const double textSeconds = bestSeconds(stream, ours<false>);
    const double bareSeconds = bestSeconds(stream, bare);
    // Where the time goes: framing and text alone, without the record's 27 fields.
    std::printf("framing and text without records: %.0f packets/s; ratio %.2f\n", kPackets / textSeconds,
                textSeconds / bareSeconds);
    // The ratio divides times, not rates, so above 1 means ours is slower: 0.20 s against 0.05 s
    // prints 500000 and 2000000 packets/s and a ratio of 4.00.
    std::printf("framing: %.0f packets/s; bare: %.0f packets/s; ratio %.2f\n", kPackets / oursSeconds,
                kPackets / bareSeconds, oursSeconds / bareSeconds);
    return 0;
}
