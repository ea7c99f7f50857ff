/*
 * Pins down the wire format from both sides: builders are compared byte for byte with the expected
 * packets, and readers are given well-formed and malformed text. A packet is a three-letter code
 * with TAB-separated fields, sent as Windows-1252 and ended by a NUL. Readers return an empty
 * optional for input they refuse, so callers have to test the result before using it.
 */
#include "common/crc32.h"
#include "protocol/fields.h"
#include "protocol/packets.h"
#include "protocol/rawmodes.h"

#include <gtest/gtest.h>

TEST(Packets, BuildersGiveTheExactBytes)
{
    packets::LoginAnswer full{"AB12",       "x",        "y",    "2024/03/05", "14:07:09",
                              "SQL Server", "10.0.0.5", "7A7B", "7C7D",       "ssh.example",
                              "z",          "22",       "7E7F"};
    packets::LoginAnswer shortAnswer = full;
    // The count includes the code itself: 6 fields are LGT, the id, the next two values, the date
    // and the time. Everything from the server details on is then left out.
    shortAnswer.fieldCount = 6;
    ExeAnnouncement exe{1, 2, "a.bin", "b.bin", 1000, false, "", "CBF43926"};

    // The expected bytes are written without the closing NUL, which the loop adds. Blanks around a
    // field are kept, as in " secret ", numbers use a point as in 3.5, and LTA is the odd one out
    // with no TAB between code and id.
    const struct
    {
        QString built;
        QByteArray wire;
    } cases[] = {
        {packets::LGR("op one", " secret ", "2.7.1017", 3.5), "LGR\top one\t secret \t1\t2.7.1017\t3.5\t0"},
        {packets::LGR("op", "pw", "2.7.1017", 0), "LGR\top\tpw\t1\t2.7.1017\t0\t0"},
        {packets::ACK(), "ACK"},
        {packets::SSF(), "SSF"},
        {packets::SAK("AB12", "a.bin", 3), "SAK\tAB12\ta.bin\t3"},
        {packets::SAF("AB12", "a.bin", 3), "SAF\tAB12\ta.bin\t3"},
        {packets::RSD(), "RSD"},
        {exe.packet(), "EXE\t1\t2\ta.bin\tb.bin\t1000\tFalse\t\tCBF43926"},
        {packets::LTS("AB12"), "LTS\tAB12"},
        {packets::RLT(), "RLT"},
        {packets::ALU({"A1B2", "C3D4"}), "ALU\tA1B2\tC3D4"},
        {packets::UOL("C3D4"), "UOL\tC3D4"},
        {packets::UOF("A1B2"), "UOF\tA1B2"},
        {packets::HLO(), "HLO"},
        {packets::LFA(), "LFA"},
        {packets::LNP("Licence expired"), "LNP\tLicence expired"},
        {packets::LGT(full), "LGT\tAB12\tx\ty\t2024/03/05\t14:07:09\tSQL Server\t10.0.0.5\t7A7B\t7C7D\t"
                             "ssh.example\tz\t22\t7E7F"},
        {packets::LGT(shortAnswer), "LGT\tAB12\tx\ty\t2024/03/05\t14:07:09"},
        {packets::LGS(full, "4.25", "w"), "LGS\tAB12\tx\ty\t2024/03/05\t14:07:09\tSQL Server\t10.0.0.5\t"
                                          "7A7B\t7C7D\tssh.example\tz\t22\t7E7F\t4.25\tw"},
        {packets::LTA("AB12"), "LTAAB12"},
        {packets::LGF(), "LGF"},
        {packets::LGB("10.1.2.3"), "LGB\t10.1.2.3"},
        {packets::HLT(), "HLT"},
        {packets::RES(), "RES"},
        {DbsAnnouncement{5120, 4.5}.packet(), "DBS\t5120\t4.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wire::toWire(c.built), c.wire + '\0') << c.wire.constData();
    // The table above builds 23 different codes and MSG makes 24, so adding a code means raising
    // this number. Codes are matched with exact letter case.
    EXPECT_EQ(packets::knownCodes().size(), 24);
    EXPECT_TRUE(packets::isKnownCode("MSG"));
    EXPECT_FALSE(packets::isKnownCode("msg"));
}

TEST(Packets, TextIsWindows1252BothWays)
{
    EXPECT_EQ(wire::toWire(QString::fromUtf8("MSG\t€é")), QByteArray("MSG\t\x80\xE9\0", 7));
    // 0x81 has no character in Windows-1252; it is read as U+0081 instead of being replaced, so
    // the byte is not lost.
    EXPECT_EQ(wire::packetText(QByteArray("\x80\xE9\x81", 3)), QString::fromUtf8("€é\u0081"));
}

TEST(Packets, SplittingKeepsEmptyFields)
{
    const QStringList fields = wire::splitFields("LGT\tAB12\t\t\t2024/03/05\t");
    // Empty fields hold their places, even the one after a trailing TAB, because readers find
    // values by position. Dropping them would move the date from index 4 to 2.
    EXPECT_EQ(fields, (QStringList{"LGT", "AB12", "", "", "2024/03/05", ""}));
    // The code is the first three characters and not the first field, otherwise LTA with its id
    // attached would not be recognised.
    EXPECT_EQ(wire::packetCode("LTAAB12"), "LTA");
}

TEST(Packets, CrcTravelsAsHexWithoutLeadingZeros)
{
    // The checksum is a signed 32-bit value, negative here, and its bits are written as unsigned
    // hex without a minus sign.
    EXPECT_EQ(cls_crc32::toText(static_cast<qint32>(0xCBF43926u)), "CBF43926");
    EXPECT_EQ(cls_crc32::toText(0x00ABCDEF), "ABCDEF");
}

TEST(Packets, AnnouncementsReadBackWhatWasBuilt)
{
    const ExeAnnouncement exe{7, 9, "kv_system.mdb", "kv_system.mdb", 123456, true, "/q", "ABC"};
    const auto readExe = ExeAnnouncement::fromFields(wire::splitFields(exe.packet()));
    ASSERT_TRUE(readExe);
    // Comparing the rebuilt packets checks all the fields that are sent in one go.
    EXPECT_EQ(readExe->packet(), exe.packet());
    // A size that is no number is refused, and so is a packet with too few fields.
    EXPECT_FALSE(ExeAnnouncement::fromFields(wire::splitFields("EXE\t1\t1\ta\ta\tbig\tFalse\t\t0")));
    EXPECT_FALSE(ExeAnnouncement::fromFields(wire::splitFields("EXE\t1\t1\ta")));

    const auto dbs = DbsAnnouncement::fromFields(wire::splitFields("DBS\t99.6\t12.25"));
    ASSERT_TRUE(dbs);
    // The block size may arrive with decimals and is rounded, 99.6 to 100, while the version keeps
    // its fraction. A size of 1e300 fits no integer and is refused.
    EXPECT_EQ(dbs->blockSize, 100);
    EXPECT_EQ(dbs->dataVersion, 12.25);
    EXPECT_FALSE(DbsAnnouncement::fromFields(wire::splitFields("DBS\t1e300\t1")));
}

TEST(Values, BooleansAndNumbersReadAsTheWireWritesThem)
{
    // The words are read in any letter case and both -1 and 1 mean true. Text that is neither
    // gives no value instead of false, so a caller can tell "no" from "unreadable".
    const struct
    {
        const char* text;
        std::optional<bool> value;
    } booleans[] = {{"True", true}, {"FALSE", false}, {"tRuE", true},     {"-1", true},
                    {"1", true},    {"0", false},     {"", std::nullopt}, {"yes", std::nullopt}};
    for (const auto& b : booleans)
        EXPECT_EQ(wire::readBoolean(QString(b.text)), b.value) << b.text;

    EXPECT_EQ(wire::readInt16(u"-1"), qint16(-1));
    EXPECT_EQ(wire::readInt16(u"32767"), qint16(32767));
    EXPECT_EQ(wire::readInt16(u"99999"), std::nullopt);
    EXPECT_EQ(wire::readInt16(u"abc"), std::nullopt);
    EXPECT_EQ(wire::readInt16(u""), std::nullopt);
    // The limits are tested on the edge: the lowest 32-bit value is read, one above the highest
    // gives no value and does not wrap round.
    EXPECT_EQ(wire::readInt32(u"-2147483648"), std::numeric_limits<qint32>::min());
    EXPECT_EQ(wire::readInt32(u"2147483648"), std::nullopt);
    EXPECT_EQ(wire::writeBoolean(true), "True");
}

TEST(Values, CredentialFieldsAreMaskedForTheLog)
{
    // Masking goes by code and position: fields 8, 9 and 13 of LGT, counted from 0, and field 2 of
    // LGR. A short LGT without those fields and packets of other codes come back unchanged.
    EXPECT_EQ(wire::maskCredentials("LGT\tAB12\t\t\td\tt\tdrv\tsrv\tUID\tPWD\th\t\t22\tSSHPW"),
              "LGT\tAB12\t\t\td\tt\tdrv\tsrv\t****\t****\th\t\t22\t****");
    EXPECT_EQ(wire::maskCredentials("LGT\tAB12\t\t\td\tt"), "LGT\tAB12\t\t\td\tt");
    EXPECT_EQ(wire::maskCredentials("LGR\top\tpw\t1\t2.7.1017\t0\t0"), "LGR\top\t****\t1\t2.7.1017\t0\t0");
    EXPECT_EQ(wire::maskCredentials("MSG\ta\tb"), "MSG\ta\tb");
}
