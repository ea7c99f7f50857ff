/*
 * Scrambles a text by shifting each code by an offset that depends on its position and putting a
 * random number of filler codes in front of it. Each code travels as a count byte, that many
 * fillers and the shifted code, so unscrambling follows the counts and needs the same offsets but
 * no seed. cls_crypto and the modFunctions pair share these helpers; the pair also logs failures.
 */
#include "settings/crypto.h"

#include "common/cp1252.h"
#include "common/eventlog.h"

#include <chrono>

namespace {

constexpr int kBlank = 0x20;

// Takes off only the blank 0x20, where QByteArray::trimmed() would also remove tabs and line ends.
// A text of blanks alone gives an empty array.
QByteArray trimBlanks(const QByteArray& bytes)
{
    qsizetype first = 0;
    qsizetype last = bytes.size();
    while (first < last && bytes[first] == ' ')
        ++first;
    while (last > first && bytes[last - 1] == ' ')
        --last;
    return bytes.mid(first, last - first);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Returns false when a code leaves 0..255.
bool shift(const QByteArray& in, const crypto_constants& k, int direction, QByteArray& out)
{
    out.resize(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Positions count from one, so index 0 is an odd position.
        const int offset = (i % 2 == 0) ? k.odd_position_offset : k.even_position_offset;
        const int code = static_cast<unsigned char>(in[i]) + direction * offset;
        // Refused rather than wrapped: with an offset of 10 the code 250 would become 260, which
        // no byte holds.
        if (code < 0 || code > 255)
            return false;
        out[i] = static_cast<char>(code);
    }
    return true;
}

std::optional<QByteArray> scramble(const QByteArray& plain, const crypto_constants& k, std::mt19937& random)
{
    QByteArray shifted;
    if (!shift(plain, k, +1, shifted))
        return std::nullopt;
    std::uniform_int_distribution<int> countDraw(1, k.max_filler_count);
    std::uniform_int_distribution<int> fillerDraw(kBlank + 1, 255);
    QByteArray result;
    result.reserve(shifted.size() * (k.max_filler_count + 2));
    for (const char c : shifted) {
        int n;
        do {
            // The counts 9, 10 and 13 are drawn again, so no count byte is a tab or a line end.
            n = countDraw(random);
        } while (n == '\t' || n == '\n' || n == '\r');
        result.append(static_cast<char>(n));
        for (int i = 0; i < n; ++i)
            result.append(static_cast<char>(fillerDraw(random)));
        result.append(c);
    }
    return result;
}

std::optional<QByteArray> unscramble(const QByteArray& scrambled, const crypto_constants& k)
{
    const QByteArray text = trimBlanks(scrambled);
    QByteArray shifted;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const int n = static_cast<unsigned char>(text[pos]);
        // With n = 3 at position 0 the shifted code is at 4 and the next count at 5. A count that
        // points past the end means the text is not a whole scrambled text.
        if (pos + n + 1 >= text.size())
            return std::nullopt;
        shifted.append(text[pos + n + 1]);
        pos += n + 2;
    }
    QByteArray plain;
    if (!shift(shifted, k, -1, plain))
        return std::nullopt;
    return plain;
}

} // namespace

const QString cls_crypto::kInvalidArgument = QStringLiteral("Invalid procedure call or argument");

cls_crypto::cls_crypto(const crypto_constants& constants, std::optional<unsigned> seed)
    : m_constants(constants), m_random(seed.value_or(0)), m_seeded(seed.has_value())
{
}

QString cls_crypto::encrypt(QString& text)
{
    // Without a given seed the generator starts anew from the clock at each call; with one, its
    // sequence runs on from call to call and can be repeated.
    if (!m_seeded)
        m_random.seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const QByteArray plain = trimBlanks(cp1252::fromUnicode(text));
    text = cp1252::toUnicode(plain);
    const auto result = scramble(plain, m_constants, m_random);
    return result ? cp1252::toUnicode(*result) : QString();
}

QString cls_crypto::decrypt(const QString& text) const
{
    const auto result = unscramble(cp1252::fromUnicode(text), m_constants);
    return result ? cp1252::toUnicode(*result) : QString();
}

QString cls_crypto::hex_encode(const QString& text) const
{
    return QString::fromLatin1(cp1252::fromUnicode(text).toHex().toUpper());
}

QString cls_crypto::hex_decode(const QString& text) const
{
    const QByteArray digits = cp1252::fromUnicode(text);
    QByteArray decoded;
    decoded.reserve(digits.size() / 2 + 1);
    // A last digit without a partner is a code of its own: "41F" gives 0x41 and 0x0F.
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        int value = 0;
        for (qsizetype j = i; j < std::min(i + 2, digits.size()); ++j) {
            const int d = hexDigit(digits[j]);
            if (d < 0)
                return text;
            value = value * 16 + d;
        }
        decoded.append(static_cast<char>(value));
    }
    return cp1252::toUnicode(decoded);
}

namespace modFunctions {

QString encrypt(EventLog& log, const crypto_constants& constants, QString& text)
{
    cls_crypto crypto(constants);
    QString result = crypto.encrypt(text);
    // A blank text also scrambles to nothing, but encrypt() has trimmed text by now, so a text
    // that is still not empty marks a real failure.
    if (result.isEmpty() && !text.isEmpty())
        log.log_function_error(cls_crypto::kInvalidArgument, QStringLiteral("encrypt"));
    return result;
}

QString decrypt(EventLog& log, const crypto_constants& constants, const QString& text)
{
    const QByteArray trimmed = trimBlanks(cp1252::fromUnicode(text));
    if (trimmed.isEmpty())
        return QString();
    const auto result = unscramble(trimmed, constants);
    if (!result) {
        log.log_function_error(cls_crypto::kInvalidArgument, QStringLiteral("decrypt"));
        return QString();
    }
    return cp1252::toUnicode(*result);
}

QString text_to_hex(const QString& text)
{
    QByteArray out;
    for (const char c : cp1252::fromUnicode(text)) {
        const int code = static_cast<unsigned char>(c);
        QByteArray pair = QByteArray::number(code, 16).toUpper();
        // Only codes below 10 get a leading zero: 9 becomes "09", 10 becomes "A " and 65 becomes
        // "41". Each code thus takes two characters, the step in which hex_to_text reads.
        if (code < 10)
            pair.prepend('0');
        out.append(pair.leftJustified(2, ' '));
    }
    return QString::fromLatin1(out);
}

QString hex_to_text(const QString& text)
{
    const QByteArray digits = cp1252::fromUnicode(text);
    QByteArray decoded;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        QByteArray pair = digits.mid(i, 2).leftJustified(2, ' ');
        pair.replace(' ', "");
        int value = 0;
        for (const char c : pair) {
            const int d = hexDigit(c);
            // The digits before a wrong one still count, so "4G" gives 4 and "G4" gives 0, where
            // hex_decode would return the whole text undecoded.
            if (d < 0)
                break;
            value = value * 16 + d;
        }
        decoded.append(static_cast<char>(value));
    }
    return cp1252::toUnicode(decoded);
}

QString login_hex_text(EventLog& log, const crypto_constants& constants, const QString& text)
{
    // encrypt() trims its argument in place; the copy keeps the caller's text as it is.
    QString copy = text;
    return text_to_hex(encrypt(log, constants, copy));
}

} // namespace modFunctions
