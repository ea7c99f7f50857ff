/*
 * Turns the free text in which a stream's format is announced into a WaveFormat, or into a reason
 * for refusing it. readWaveFormat() splits the lowered text into words and sorts each into one of
 * four slots: coding, rate, bits and channels. A slot refuses a second, different value, which is
 * how contradictions are found. After the last word the empty slots take defaults and the ranges
 * are checked, so the format is set only when everything has passed.
 */
#include "telephony/waveformat.h"

#include "common/eventlog.h"

#include <QRegularExpression>

namespace {

// What a number in the text measures. None means that the word names no unit, and the number's
// meaning must come from its neighbours or its position.
enum class Unit
{
    None,
    Hz,
    KHz,
    Bits,
    Channels
};

// Expects a lower-case word. Names of settings such as "rate" and "size" count as units too, so
// "rate=8000" and "8000 hz" end up in the same slot.
Unit unitOf(const QString& word)
{
    if (word == QLatin1String("hz") || word == QLatin1String("rate") || word == QLatin1String("samplerate"))
        return Unit::Hz;
    if (word == QLatin1String("khz"))
        return Unit::KHz;
    if (word == QLatin1String("bit") || word == QLatin1String("bits") || word == QLatin1String("size"))
        return Unit::Bits;
    if (word == QLatin1String("ch") || word == QLatin1String("channel") || word == QLatin1String("channels"))
        return Unit::Channels;
    return Unit::None;
}

// Expects a lower-case word and compares it whole. An empty result means that the word is not a
// known coding, not that the text is wrong.
std::optional<WaveFormat::Coding> codingOf(const QString& word)
{
    static const QStringList mu = {QStringLiteral("u-law"), QStringLiteral("ulaw"), QStringLiteral("mu-law"),
                                   QStringLiteral("mulaw"), QStringLiteral("pcmu"), QStringLiteral("µ-law")};
    static const QStringList a = {QStringLiteral("a-law"), QStringLiteral("alaw"), QStringLiteral("pcma")};
    if (word == QLatin1String("pcm"))
        return WaveFormat::Coding::Pcm;
    if (mu.contains(word))
        return WaveFormat::Coding::MuLaw;
    if (a.contains(word))
        return WaveFormat::Coding::ALaw;
    return std::nullopt;
}

// Finds "adpcm" anywhere in the word, so "ms-adpcm" is caught as well.
bool isLackingCoding(const QString& word)
{
    return word.contains(QLatin1String("adpcm")) || word.startsWith(QLatin1String("gsm")) ||
           word == QLatin1String("6.10");
}

// One attribute of the format, set at most once.
template <typename T> struct Slot
{
    std::optional<T> value;
    // False when the text says two different things.
    bool set(T v)
    {
        // Saying the same thing twice is fine: "16 bit" and "size=16" agree, while 16 and then 8
        // return false and leave 16 in place.
        if (value && *value != v)
            return false;
        value = v;
        return true;
    }
};

} // namespace

QString WaveFormat::description() const
{
    QString coding;
    switch (this->coding) {
    case Coding::Pcm:
        coding = QStringLiteral("PCM");
        break;
    case Coding::MuLaw:
        coding = QStringLiteral("u-Law");
        break;
    case Coding::ALaw:
        coding = QStringLiteral("A-Law");
        break;
    }
    // Gives, for example, "PCM 8.000 kHz, 16 Bit, Mono", a text that readWaveFormat() reads back
    // to the same format.
    return QStringLiteral("%1 %2 kHz, %3 Bit, %4")
        .arg(coding, QString::number(sampleRate / 1000.0, 'f', 3))
        .arg(sampleBits)
        .arg(channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
}

WaveFormatReading readWaveFormat(const QString& text)
{
    WaveFormatReading reading;
    // Leaves the format empty and keeps the notes gathered so far. It returns a copy of reading,
    // so each caller must return that result at once.
    const auto refuse = [&](const QString& why) {
        reading.refusal = QStringLiteral("wave format \"%1\" cannot be played: %2").arg(cutForLog(text), why);
        return reading;
    };
    // An empty text is no refusal: the loop below finds no words and every slot takes its default.
    // The defaults near the end must match those of WaveFormat, or this note would name another
    // format than the one returned.
    if (text.trimmed().isEmpty())
        reading.notes << QStringLiteral("wave format is empty, %1 assumed").arg(WaveFormat().description());

    static const QRegularExpression separators(QStringLiteral("[\\s,;/=]+"));
    // Splits "16-bit" into 16 and "bit", and "8khz" into 8 and "khz"; the unit may be missing.
    static const QRegularExpression numberWithUnit(QStringLiteral("^(\\d+(?:\\.\\d+)?)-?([a-z]*)$"));
    const QStringList words = text.toLower().split(separators, Qt::SkipEmptyParts);

    Slot<WaveFormat::Coding> coding;
    Slot<int> rate;
    Slot<int> bits;
    Slot<int> channels;
    int bareNumbers = 0;
    qsizetype skipped = 0;
    // A unit word before a number names it ("rate=8000"); after a number it is the number's unit.
    Unit key = Unit::None;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        // G.711 covers both laws, so the name sets nothing by itself: in "G.711 a-law" the second
        // word decides.
        if (word == QLatin1String("g.711") || word == QLatin1String("g711"))
            continue;
        // Must come before the numbers are read, since "6.10" would otherwise pass as a bare
        // number.
        if (isLackingCoding(word))
            return refuse(QStringLiteral("the coding %1 is not supported").arg(cutForLog(word)));
        if (const auto c = codingOf(word)) {
            if (!coding.set(*c))
                return refuse(QStringLiteral("two codings"));
            continue;
        }
        if (word == QLatin1String("mono") || word == QLatin1String("stereo")) {
            if (!channels.set(word == QLatin1String("mono") ? 1 : 2))
                return refuse(QStringLiteral("two channel counts"));
            continue;
        }
        if (const Unit unit = unitOf(word); unit != Unit::None) {
            key = unit;
            continue;
        }
        const QRegularExpressionMatch m = numberWithUnit.match(word);
        Unit unit = m.hasMatch() ? unitOf(m.captured(2)) : Unit::None;
        // A number with an unknown unit, such as "20ms", is skipped like any other unknown word
        // instead of being taken as a bare number.
        if (!m.hasMatch() || (!m.captured(2).isEmpty() && unit == Unit::None)) {
            ++skipped;
            continue;
        }
        // A unit attached to the number wins, then a unit word before it, then one after it. In
        // "8.000 khz" the word after is used up by the increment, so it cannot become the key of
        // the next number.
        if (unit == Unit::None && key != Unit::None)
            unit = key;
        else if (unit == Unit::None && i + 1 < words.size() && unitOf(words.at(i + 1)) != Unit::None)
            unit = unitOf(words.at(++i));
        key = Unit::None;
        const double number = m.captured(1).toDouble();
        if (unit == Unit::None) {
            // Only numbers without a unit advance this count: "8000 16 1" gives rate, bits and
            // channels.
            static const Unit byPosition[] = {Unit::Hz, Unit::Bits, Unit::Channels};
            if (bareNumbers >= 3)
                return refuse(QStringLiteral("more than three numbers"));
            unit = byPosition[bareNumbers++];
        }
        bool agrees = true;
        switch (unit) {
        case Unit::KHz:
            // Rounding removes the small error of binary fractions, so 11.025 kHz gives exactly
            // 11025.
            agrees = rate.set(qRound(number * 1000));
            break;
        case Unit::Hz:
            agrees = rate.set(qRound(number));
            break;
        case Unit::Bits:
            agrees = bits.set(qRound(number));
            break;
        case Unit::Channels:
            agrees = channels.set(qRound(number));
            break;
        // Not reached: a number without a unit has been given one by its position above.
        case Unit::None:
            break;
        }
        if (!agrees)
            return refuse(QStringLiteral("two values for one setting"));
    }

    if (skipped > 0)
        reading.notes << QStringLiteral("wave format \"%1\": %2 unknown word%3 skipped")
                             .arg(cutForLog(text), QString::number(skipped),
                                  skipped == 1 ? QString() : QStringLiteral("s"));

    WaveFormat format;
    format.coding = coding.value.value_or(WaveFormat::Coding::Pcm);
    format.sampleRate = rate.value.value_or(8000);
    // The default sample size depends on the coding, so the coding is settled first: "u-law" alone
    // gives 8 bits, no text at all 16.
    const bool law = format.coding != WaveFormat::Coding::Pcm;
    format.sampleBits = bits.value.value_or(law ? 8 : 16);
    format.channels = channels.value.value_or(1);
    if (format.sampleRate < 8000 || format.sampleRate > 48000)
        return refuse(QStringLiteral("rate %1 Hz is not from 8000 to 48000").arg(format.sampleRate));
    if (format.sampleBits != 8 && format.sampleBits != 16)
        return refuse(QStringLiteral("%1 bits is neither 8 nor 16").arg(format.sampleBits));
    if (law && format.sampleBits != 8)
        return refuse(QStringLiteral("G.711 samples have 8 bits"));
    if (format.channels != 1 && format.channels != 2)
        return refuse(QStringLiteral("%1 channels is neither 1 nor 2").arg(format.channels));
    reading.format = format;
    return reading;
}
