/*
 * Feeds fuzz_framing_one the unchanged seed packets first, then random mutations of them until a
 * time limit passes. A mutated input starts from one seed and may take in the tail of a second.
 * One generator drives both the choice of seeds and the edits, so adding or removing a single draw
 * changes the inputs that follow for a given seed number.
 */
#include "fuzzframing.h"
#include "fuzzsettings.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Inputs that the mutations start from: real packets of every kind, a delta block, a file.
const std::vector<std::string> kSeeds = {
    std::string("\x05HLO\0HLO\0", 10),
    std::string("\x11LGT\tAB12\t\t\t2024/03/05\t14:07:09\tSQL Server\tdb\t7A\t7B\th\t\t22\t7C\0LTAAB12\0",
                67),
    std::string("\x2aMSG\t01\t7EACD9C6000000000000000001AB12\tSOS \xE9\t2026/12/13 "
                "09:12:06\tLW01\tAnn\tOP01\tOps\t01\t"
                "Alert\tCASE1\tLW01\t1\tTRUE\t6\t\tBR01\tLW01\t\tTM01\tTM02\tZS01\t2\t35\t-1\t0\0",
                121),
    std::string("\x7f"
                "EXE\t1\t1\ta.bin\ta.bin\t9\tFalse\t\tCBF43926\0"
                "123456789",
                48),
    std::string("\x33"
                "DBS\t12\t4.5\0"
                "1\n2\n3\n4\nUPDATE x SET y=1\r\0junk",
                39),
    std::string("\x01"
                "MSG\t\t\t\t\t\t\t\t\t\t\t\t\t99999\tyes\t\t\t\t\t\t\t\t\tabc\t\t1e3\t2147483648\textra\0",
                60),
};

// Applies one to eight random edits to a copy of the seed. An edit may leave the string empty, so
// the ones that need a byte to work on check for that first.
std::string mutate(std::mt19937& random, const std::string& seed, const std::string& other)
{
    std::string input = seed;
    const int rounds = 1 + int(random() % 8);
    for (int i = 0; i < rounds; ++i) {
        const size_t at = input.empty() ? 0 : random() % input.size();
        switch (random() % 7) {
        case 0:
            if (!input.empty())
                input[at] = char(random());
            break;
        case 1:
            // The literal holds seven chosen characters, and the modulus of 7 lets the embedded
            // NUL be picked but not the closing terminator.
            input.insert(at, 1, "\t\0\r\n-9T"[random() % 7]);
            break;
        case 2:
            if (!input.empty())
                input.erase(at, 1 + random() % 16);
            break;
        case 3:
            // Repeats up to 63 bytes in place; substr stops at the end of the string by itself.
            input.insert(at, input.substr(at, random() % 64));
            break;
        case 4:
            input.insert(at, other.substr(random() % (other.size() + 1)));
            break;
        case 5:
            input.insert(at, std::string(random() % 2048, char('A' + random() % 26)));
            break;
        default:
            input.resize(at);
            break;
        }
    }
    // Done after the edits, so that the first byte takes values the seeds do not have, whatever
    // the rounds did.
    if (!input.empty())
        input[0] = char(random());
    return input;
}

} // namespace

// A seeded random driver: the same seed gives the same inputs, and it runs for a bounded
// time (DV_FUZZ_SECONDS, 3 by default; DV_FUZZ_SEED picks another sequence).
TEST(FuzzFraming, RandomStreamsKeepEveryProperty)
{
    const double seconds = fuzzSeconds();
    const unsigned seed = fuzzSeed(20261213u);
    std::mt19937 random(seed);
    for (const std::string& input : kSeeds)
        fuzz_framing_one(reinterpret_cast<const uint8_t*>(input.data()), input.size());

    QElapsedTimer timer;
    timer.start();
    qint64 runs = 0;
    while (timer.elapsed() < qint64(seconds * 1000)) {
        const std::string input =
            mutate(random, kSeeds[random() % kSeeds.size()], kSeeds[random() % kSeeds.size()]);
        fuzz_framing_one(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        ++runs;
    }
    std::printf("%lld inputs, seed %u\n", static_cast<long long>(runs), seed);
    // Fails if the time limit was too short for even one mutated input.
    EXPECT_GT(runs, 0);
}
