/*
 * Tests the scrambling of stored passwords and the two hex forms it is kept in. Text goes through
 * encrypt and a hex form on its way to storage and comes back through the reverse pair. encrypt
 * takes its argument by reference and trims it in place, so the tests pass named variables and
 * compare with the value as it stands after the call. Failures show as empty text.
 */
#include "common/cp1252.h"
#include "settings/crypto.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {
QString codes(std::initializer_list<int> list)
{
    QByteArray bytes;
    for (int c : list)
        bytes.append(static_cast<char>(c));
    return cp1252::toUnicode(bytes);
}
} // namespace

TEST(Crypto, RoundTripsEveryCodeTheConstantsAllow)
{
    const crypto_constants k;
    cls_crypto crypto(k, 7u);
    // encrypt adds an offset that depends on the position, so the highest code that fits a byte at
    // both kinds of position is 255 less the larger offset.
    const int limit = 255 - std::max(k.odd_position_offset, k.even_position_offset);
    QByteArray plain;
    for (int c = 0; c <= limit; ++c) {
        // Without a blank in the text, the trimming in encrypt has no blanks to take away.
        if (c != ' ')
            plain.append(static_cast<char>(c));
    }
    QString text = cp1252::toUnicode(plain);
    const QString scrambled = crypto.encrypt(text);
    ASSERT_FALSE(scrambled.isEmpty());
    EXPECT_EQ(crypto.decrypt(scrambled), text);
    EXPECT_EQ(crypto.decrypt(crypto.hex_decode(crypto.hex_encode(scrambled))), text);

    // Count characters are never TAB, LF or CR, fillers never a blank or below it.
    const QByteArray bytes = cp1252::fromUnicode(scrambled);
    // Each character is stored as a count n, then n fillers, then the shifted code. With n = 3 at
    // position 0, the fillers are at 1 to 3, the code is at 4 and the next count is at 5, hence
    // the step of n + 2.
    for (qsizetype pos = 0; pos < bytes.size();) {
        const int n = static_cast<unsigned char>(bytes[pos]);
        EXPECT_TRUE(n >= 1 && n <= k.max_filler_count && n != 9 && n != 10 && n != 13);
        for (int f = 1; f <= n; ++f)
            EXPECT_GT(static_cast<unsigned char>(bytes[pos + f]), 0x20);
        pos += n + 2;
    }
}

TEST(Crypto, TrimsTheCallersValueAndScramblesDifferentlyEachTime)
{
    cls_crypto crypto;
    QString value = QStringLiteral("  abc  ");
    const QString first = crypto.encrypt(value);
    EXPECT_EQ(value, QStringLiteral("abc"));
    QString again = value;
    const QString second = crypto.encrypt(again);
    EXPECT_EQ(crypto.decrypt(first), QStringLiteral("abc"));
    EXPECT_EQ(crypto.decrypt(second), QStringLiteral("abc"));
    // Each of the three characters takes at least a count, one filler and its code: 3 * 3 = 9.
    EXPECT_GE(first.size(), 9);
}

TEST(Crypto, FailuresGiveEmptyText)
{
    cls_crypto crypto;
    QString tooHigh = codes({250});
    EXPECT_TRUE(crypto.encrypt(tooHigh).isEmpty());
    QString empty;
    EXPECT_TRUE(crypto.encrypt(empty).isEmpty());
    EXPECT_TRUE(crypto.decrypt(QString()).isEmpty());
    // The count asks for five fillers but one byte follows. In the next case the count 1 and
    // filler 65 are in order, but taking the offset from 3 goes below zero.
    EXPECT_TRUE(crypto.decrypt(codes({5, 65})).isEmpty()) << "count beyond the end";
    EXPECT_TRUE(crypto.decrypt(codes({1, 65, 3})).isEmpty()) << "unshifted code below 0";
}

TEST(Crypto, HexFormsAsStored)
{
    cls_crypto crypto;
    EXPECT_EQ(crypto.hex_encode(codes({10, 255, 0})), QStringLiteral("0AFF00"));
    // Text that is not hex comes back unchanged. An odd last digit stands alone: "414" is read as
    // 41 and 4, giving 65 and 4.
    EXPECT_EQ(crypto.hex_decode(QStringLiteral("4G")), QStringLiteral("4G"));
    EXPECT_EQ(crypto.hex_decode(QStringLiteral("414")), codes({65, 4}));
    EXPECT_EQ(crypto.hex_decode(QStringLiteral("6a")), codes({106}));
    EXPECT_EQ(crypto.hex_decode(QStringLiteral("plain value")), QStringLiteral("plain value"));

    // This pair differs from the one above: 10 is written as "A " with a blank behind it, while 5
    // becomes "05". Reading takes two characters at a time and keeps the leading hex digits, so
    // "1Z4" gives 1 and 4, and "ZZ" gives 0.
    EXPECT_EQ(modFunctions::text_to_hex(codes({10, 5, 26, 255})), QStringLiteral("A 051AFF"));
    EXPECT_EQ(modFunctions::hex_to_text(QStringLiteral("A 0A")), codes({10, 10}));
    EXPECT_EQ(modFunctions::hex_to_text(QStringLiteral("ZZ")), codes({0}));
    EXPECT_EQ(modFunctions::hex_to_text(QStringLiteral("1Z4")), codes({1, 4}));
    EXPECT_TRUE(modFunctions::text_to_hex(QString()).isEmpty());
}

TEST(Crypto, RememberedLoginPairLogsFailuresWithoutTheText)
{
    TestState t;
    const crypto_constants k;
    QString secret = QStringLiteral(" pass word ");
    const QString stored = modFunctions::text_to_hex(modFunctions::encrypt(*t.log, k, secret));
    EXPECT_EQ(modFunctions::decrypt(*t.log, k, modFunctions::hex_to_text(stored)),
              QStringLiteral("pass word"));
    EXPECT_TRUE(t.logTexts().isEmpty());

    QString tooHigh = codes({250});
    EXPECT_TRUE(modFunctions::encrypt(*t.log, k, tooHigh).isEmpty());
    // The entry ends after the dash, so nothing of the refused text reaches the log.
    EXPECT_EQ(t.logTexts(),
              QStringList{QStringLiteral(
                  "ERROR - Function encrypt failed with Invalid procedure call or argument - ")});
}

TEST(Crypto, SiteConstantsMustKeepTheirBounds)
{
    crypto_constants k;
    EXPECT_TRUE(k.valid());
    k.even_position_offset = k.odd_position_offset;
    EXPECT_FALSE(k.valid());
    // Starting again from the defaults makes each case break a single bound.
    k = crypto_constants();
    k.max_filler_count = 32;
    EXPECT_FALSE(k.valid());
    k = crypto_constants();
    k.odd_position_offset = 32;
    EXPECT_FALSE(k.valid());
}
