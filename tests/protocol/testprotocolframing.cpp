/*
 * Feeds raw bytes to the receiving classes and checks where each decides that a unit has ended.
 * PacketFramer and DeltaBlock both look for a NUL, while FileTransfer only counts bytes against an
 * announced size. Input is cut at awkward places, since a stream may deliver any number of bytes
 * at a time.
 */
#include "protocol/framing.h"
#include "protocol/rawmodes.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// The length is given because the text holds NULs, at which a plain C string would end. Two NULs
// in a row after the time make an empty packet, which must be delivered too.
const QByteArray kStream("HLO\0LGT\tAB12\t\t\t2024/03/05\t14:07:09\0\0MSG\t1\tx\xE9y\0", 46);
const QList<QByteArray> kPackets = {"HLO", "LGT\tAB12\t\t\t2024/03/05\t14:07:09", "",
                                    QByteArray("MSG\t1\tx\xE9y")};

// Empties the framer of finished packets. Each one is copied, because a QByteArrayView does not
// own its bytes and the framer is used again afterwards.
QList<QByteArray> takeAll(PacketFramer& framer)
{
    QList<QByteArray> packets;
    QByteArrayView packet;
    while (framer.next(&packet))
        packets.append(packet.toByteArray());
    return packets;
}

} // namespace

TEST(PacketFramer, GivesTheSamePacketsWhereverTheStreamIsCut)
{
    ASSERT_EQ(kStream.size(), 46);
    // Both ends are included: at 0 and at 46 one of the two appends is empty, which must not add
    // or lose a packet.
    for (qsizetype cut = 0; cut <= kStream.size(); ++cut) {
        PacketFramer framer;
        framer.append(QByteArrayView(kStream).first(cut));
        QList<QByteArray> packets = takeAll(framer);
        framer.append(QByteArrayView(kStream).sliced(cut));
        packets += takeAll(framer);
        EXPECT_EQ(packets, kPackets) << "cut at " << cut;
        EXPECT_EQ(framer.pendingBytes(), 0);
    }

    PacketFramer bytewise;
    QList<QByteArray> packets;
    for (char byte : kStream) {
        bytewise.append(QByteArrayView(&byte, 1));
        packets += takeAll(bytewise);
    }
    EXPECT_EQ(packets, kPackets);
}

TEST(PacketFramer, KeepsAnUnfinishedPacketUntilItsNulArrives)
{
    PacketFramer framer;
    framer.append("LG");
    QByteArrayView packet;
    EXPECT_FALSE(framer.next(&packet));
    framer.append("F");
    EXPECT_FALSE(framer.next(&packet));
    EXPECT_EQ(framer.pendingBytes(), 3);
    // The NUL completes the three bytes waiting as "LGF"; the "HL" behind it starts the next
    // packet and is what takeRest() hands over.
    framer.append(QByteArrayView("\0HL", 3));
    ASSERT_TRUE(framer.next(&packet));
    EXPECT_EQ(packet, "LGF");
    EXPECT_FALSE(framer.next(&packet));
    EXPECT_EQ(framer.takeRest(), "HL");
    EXPECT_EQ(framer.pendingBytes(), 0);
}

TEST(PacketFramer, DropsAndLogsAnEndlessPacketButNotOneThatEnded)
{
    testing_support::TestState t;
    PacketFramer framer(t.log.get());
    const QByteArray huge(PacketFramer::kMaxPendingBytes, 'x');

    EXPECT_TRUE(framer.append(QByteArrayView("A\0", 2)));
    // The limit is inclusive and applies to the unfinished packet alone: the finished "A" still
    // waiting in front does not push the buffer over it.
    EXPECT_TRUE(framer.append(huge));
    QByteArrayView packet;
    ASSERT_TRUE(framer.next(&packet));
    EXPECT_EQ(packet, "A");
    EXPECT_FALSE(framer.next(&packet));
    EXPECT_TRUE(t.logTexts().isEmpty());

    // One byte more drops the whole unfinished packet, not just the new byte, hence the logged
    // size of the limit plus 1. The framer stays usable afterwards.
    EXPECT_FALSE(framer.append("y"));
    EXPECT_EQ(framer.pendingBytes(), 0);
    EXPECT_EQ(t.logTexts(),
              QStringList{QStringLiteral("receive buffer overflow, %1 bytes without a packet end dropped")
                              .arg(PacketFramer::kMaxPendingBytes + 1)});

    framer.append(QByteArrayView("HLO\0", 4));
    ASSERT_TRUE(framer.next(&packet));
    EXPECT_EQ(packet, "HLO");
}

TEST(DeltaBlock, EndsAtItsFirstNulWhateverTheSizeSaid)
{
    DeltaBlock sameRead;
    EXPECT_TRUE(sameRead.start(QByteArray("a\rb\0junk", 8)));
    EXPECT_EQ(sameRead.text(), "a\rb");
    EXPECT_EQ(sameRead.nulPosition(), 3);

    DeltaBlock pieces;
    EXPECT_FALSE(pieces.start(QByteArray()));
    EXPECT_FALSE(pieces.feed("rec1\r"));
    EXPECT_FALSE(pieces.feed("rec2"));
    EXPECT_TRUE(pieces.feed(QByteArrayView("\r\0HLO\0", 7)));
    EXPECT_EQ(pieces.text(), "rec1\rrec2\r");
    // The position counts across all pieces: 5 bytes of "rec1\r", 4 of "rec2" and one more "\r"
    // put the NUL at 10. Later feeds keep returning true and leave the text alone.
    EXPECT_EQ(pieces.nulPosition(), 10);
    EXPECT_TRUE(pieces.feed("more"));
    EXPECT_EQ(pieces.text(), "rec1\rrec2\r");
}

TEST(FileTransfer, CompletesAtTheAnnouncedSizeAndFailsBeyondIt)
{
    FileTransfer exact(1000);
    EXPECT_EQ(exact.add(600), FileTransfer::Progress::Incomplete);
    EXPECT_EQ(exact.add(400), FileTransfer::Progress::Complete);

    FileTransfer over(1000);
    EXPECT_EQ(over.add(600), FileTransfer::Progress::Incomplete);
    // 600 + 405 passes 1000 by 5. The count keeps the real total instead of stopping at the
    // announced size.
    EXPECT_EQ(over.add(405), FileTransfer::Progress::Overrun);
    EXPECT_EQ(over.count(), 1005);
}
