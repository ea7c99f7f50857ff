#include "common/cp1252.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace cp1252 {
namespace {

// Bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t toChar(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHighControls[byte - 0x80];
    return byte;
}

// Whether a byte from 0x80 to 0x9F (top bits 100) is among them, eight bytes at a time: a
// shift moves each byte's bits 6 and 5 to its bit 7 and never another byte's.
bool hasHighControl(const char* data, qsizetype size)
{
    constexpr quint64 kTopBits = 0x8080808080808080ULL;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        if (word & ~(word << 1) & ~(word << 2) & kTopBits)
            return true;
    }
    for (; i < size; ++i) {
        if ((static_cast<unsigned char>(data[i]) & 0xE0) == 0x80)
            return true;
    }
    return false;
}

const std::unordered_map<char16_t, char>& reverseTable()
{
    static const auto table = [] {
        std::unordered_map<char16_t, char> map;
        for (int b = 0x80; b < 0xA0; ++b)
            map.emplace(kHighControls[b - 0x80], static_cast<char>(b));
        return map;
    }();
    return table;
}

bool encodeOne(char16_t ch, char& out)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        out = static_cast<char>(ch);
        return true;
    }
    const auto& table = reverseTable();
    const auto it = table.find(ch);
    if (it == table.end())
        return false;
    out = it->second;
    return true;
}

} // namespace

QString toUnicode(const char* data, qsizetype size)
{
    // Latin-1 is converted many bytes at a time; received lines seldom hold one of the 32 bytes
    // where the code page differs, and only a line that does is looked at byte by byte.
    if (size <= 0)
        return QString(QLatin1String("")); // empty, never null
    QString text = QString::fromLatin1(data, size);
    if (!hasHighControl(data, size))
        return text;
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = QChar(toChar(static_cast<unsigned char>(data[i])));
    return text;
}

QString toUnicode(const QByteArray& bytes)
{
    return toUnicode(bytes.constData(), bytes.size());
}

QByteArray fromUnicode(const QString& text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!encodeOne(text.at(i).unicode(), out[i]))
            out[i] = '?';
    }
    return bytes;
}

bool canEncode(const QString& text)
{
    char ignored;
    for (const QChar ch : text) {
        if (!encodeOne(ch.unicode(), ignored))
            return false;
    }
    return true;
}

} // namespace cp1252
