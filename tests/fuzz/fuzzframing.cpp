/*
 * Runs one fuzz input through the packet framer and the delta block, aborting at the first
 * property that fails. The first byte seeds the read sizes and the rest is the stream, cut into
 * pieces as a socket might deliver it. Each packet the framer yields goes through the text, field,
 * message and announcement checks. The same stream then feeds a delta block, with cuts that
 * continue the sequence of sizes instead of restarting it.
 */
#include "fuzzframing.h"

#include "messages/msgrecord.h"
#include "protocol/fields.h"
#include "protocol/framing.h"
#include "protocol/rawmodes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

// Read sizes drawn from the control byte, so one input always gives the same cut.
class ReadSizes
{
public:
    // The product wraps modulo 2^32, and the + 1 gives seed 0 a starting state of 1.
    explicit ReadSizes(uint8_t seed) : m_state(seed * 2654435761u + 1) {}
    size_t next()
    {
        m_state = m_state * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so the upper 16 are used.
        const uint32_t r = m_state >> 16;
        // The leading 1 keeps a size from being zero, which would stall the feeding loops. For
        // example, r = 8 gives 1 + 1 = 2 and r = 301 gives 1 + 1 = 2.
        return (r % 4 == 0) ? 1 + r % 7 : 1 + r % 300;
    }

private:
    uint32_t m_state;
};

// The caller passes the same record for every packet, so a field left over from an earlier one
// shows up as a mismatch with the fresh parse.
void checkMessageLine(const QString& text, msg_record& reused)
{
    const msg_record read = parse_message_line(text);
    parse_message_line(reused, text);
    require(reused == read, "a reused record reads as a fresh one");
    require(read.parse_ok == read.parse_error.isEmpty(), "parse_ok agrees with parse_error");
    QString line;
    msg_to_packet(read, line);
    require(line.count(u'\t') == msg_record::kPartCount - 1, "a built line has 27 parts");
    msg_record again = parse_message_line(line);
    require(again.parse_ok, "a built line reads without failure");
    // The original text may have failed to parse while the rebuilt line must not, so the outcome
    // fields are copied over and only the content is compared.
    again.parse_ok = read.parse_ok;
    again.parse_error = read.parse_error;
    require(again == read, "a built line reads back as the record it came from");
}

void checkAnnouncements(const QStringList& fields)
{
    if (const auto exe = ExeAnnouncement::fromFields(fields)) {
        const auto again = ExeAnnouncement::fromFields(wire::splitFields(exe->packet()));
        require(again && again->packet() == exe->packet(), "an EXE packet reads back");
    }
    // The result is dropped: this only exercises the reader on arbitrary fields.
    DbsAnnouncement::fromFields(fields);
}

} // namespace

void fuzz_framing_one(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    ReadSizes sizes(data[0]);
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    PacketFramer framer;
    msg_record reused;
    QByteArray rebuilt;
    for (size_t at = 0; at < length;) {
        const size_t n = std::min(sizes.next(), length - at);
        framer.append(QByteArrayView(stream + at, qsizetype(n)));
        at += n;
        QByteArrayView packet;
        while (framer.next(&packet)) {
            require(std::memchr(packet.data(), 0, size_t(packet.size())) == nullptr, "a packet holds no NUL");
            rebuilt.append(packet.data(), packet.size());
            // Puts back the separator the framer removed. For "ab", NUL, "cd" the packet is "ab",
            // the rest is "cd", and the rebuilt bytes match the stream.
            rebuilt.append('\0');
            const QString text = wire::packetText(packet);
            require(wire::toWire(text) == packet.toByteArray() + '\0', "packet text round-trips");
            const QStringList fields = wire::splitFields(text);
            require(wire::splitFields(wire::maskCredentials(text)).size() == fields.size(),
                    "masking keeps the fields");
            checkMessageLine(text, reused);
            checkAnnouncements(fields);
        }
    }
    const QByteArray rest = framer.takeRest();
    rebuilt += rest;
    require(rebuilt == QByteArray(stream, qsizetype(length)), "packets and rest give back the stream");

    DeltaBlock block;
    const void* nul = std::memchr(stream, 0, length);
    // Without a NUL the block stays incomplete and its text must be the whole stream.
    const size_t blockLength = nul ? size_t(static_cast<const char*>(nul) - stream) : length;
    bool complete = block.start(QByteArray());
    for (size_t at = 0; at < length && !complete;) {
        const size_t n = std::min(sizes.next(), length - at);
        complete = block.feed(QByteArrayView(stream + at, qsizetype(n)));
        at += n;
    }
    require(complete == (nul != nullptr), "a delta block ends exactly at a NUL");
    require(block.text() == QByteArray(stream, qsizetype(blockLength)),
            "a delta block is the bytes before its NUL");
}
