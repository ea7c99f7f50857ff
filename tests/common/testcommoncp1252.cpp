/*
 * Checks the conversion between bytes and text for the Windows-1252 code page in both directions,
 * including characters the code page cannot hold.
 */
#include "common/cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = cp1252::toUnicode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(cp1252::fromUnicode(text), all);
    EXPECT_TRUE(cp1252::canEncode(text));
}

TEST(Cp1252, MapsTheWindowsCharacters)
{
    EXPECT_EQ(cp1252::toUnicode(QByteArray("\x80\xA6\x9F", 3)), QString::fromUtf8("€¦Ÿ"));
    EXPECT_EQ(cp1252::fromUnicode(QString::fromUtf8("€¦é")), QByteArray("\x80\xA6\xE9", 3));
}

TEST(Cp1252, AByteReadsTheSameWhereverItStandsInALine)
{
    for (int b = 1; b < 256; ++b) {
        const QChar alone = cp1252::toUnicode(QByteArray(1, static_cast<char>(b))).at(0);
        // Seventeen positions cover each offset in a 16-byte block and the one after it, so a
        // converter working block by block would be caught if its blocks and its remainder
        // disagreed.
        for (int at = 0; at < 17; ++at) {
            QByteArray line(17, 'a');
            line[at] = static_cast<char>(b);
            ASSERT_EQ(cp1252::toUnicode(line).at(at), alone) << "byte " << b << " at " << at;
        }
    }
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    const QString text = QString::fromUtf8("a\u4E2Db");
    EXPECT_FALSE(cp1252::canEncode(text));
    EXPECT_EQ(cp1252::fromUnicode(text), QByteArray("a?b"));
}
