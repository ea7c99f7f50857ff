// Writes the console's default alarm sound: a two-tone siren as a 16-bit PCM mono wave file.
// The console plays it from its own folder when no other sound has been chosen, so it is made
// at build time and shipped beside the program.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 4.0;
// Two alternating tones, half a second each: the pattern people know as an emergency siren.
constexpr double kHighHz = 960.0;
constexpr double kLowHz = 770.0;
constexpr double kToneSeconds = 0.5;
// Loud enough to wake a room, with headroom so no sample clips: the peak is about -1 dBFS.
constexpr double kPeak = 0.89;
// Short fades at both ends, so a repeating player does not click where the file starts over.
constexpr double kFadeSeconds = 0.01;

void put16(std::vector<char>& out, std::uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

void put32(std::vector<char>& out, std::uint32_t v)
{
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

std::vector<std::int16_t> siren()
{
    const int count = int(kRate * kSeconds);
    // A third harmonic at a third of the fundamental's strength makes the tone carry further
    // than a bare sine; sin x + sin 3x / 3 peaks at 2 * sqrt(2) / 3.
    constexpr double kShapePeak = 2 * std::numbers::sqrt2 / 3;
    const double scale = kPeak * 32767.0 / kShapePeak;
    std::vector<std::int16_t> samples(count);
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        const bool high = int(t / kToneSeconds) % 2 == 0;
        // The phase runs on through each change of tone, so the changes do not click.
        phase += 2 * std::numbers::pi * (high ? kHighHz : kLowHz) / kRate;
        double value = std::sin(phase) + std::sin(3 * phase) / 3;
        const double edge = std::min(t, kSeconds - t);
        if (edge < kFadeSeconds)
            value *= edge / kFadeSeconds;
        samples[i] = std::int16_t(std::lround(value * scale));
    }
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sirengen <output.wav>\n");
        return 2;
    }
    const std::vector<std::int16_t> samples = siren();
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    std::vector<char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (std::int16_t s : samples)
        put16(out, std::uint16_t(s));

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(out.data(), std::streamsize(out.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "sirengen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
