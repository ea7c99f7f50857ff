// The default alarm sound shipped beside the program: present where a fresh install looks for
// it, a wave file the player takes, and a siren loud enough to wake a room without clipping.
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Zero crossings a second over [from, to) of the samples: twice the tone's frequency.
double crossingsPerSecond(const std::vector<qint16>& samples, int rate, double from, double to)
{
    int crossings = 0;
    const auto first = std::size_t(from * rate), last = std::size_t(to * rate);
    for (std::size_t i = first + 1; i < last; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / (to - from);
}

} // namespace

TEST(Siren, AFreshInstallFindsTheShippedSirenAsItsAlarm)
{
    TestState t;
    t.state.programFolder = qEnvironmentVariable("DV_BIN");
    cls_settings(t.state).settings_load();
    const QString siren = t.state.programFolder + QStringLiteral("/Siren.wav");
    EXPECT_EQ(t.state.appSettings.lw_red_audioNotifyFile, siren);
    EXPECT_EQ(t.state.appSettings.audioNotifyFile, siren);
    ASSERT_TRUE(QFileInfo(siren).isFile());

    const QByteArray wave = readFile(siren);
    ASSERT_GE(wave.size(), 44);
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wave.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wave.constData() + at); };
    EXPECT_EQ(wave.left(4), "RIFF");
    EXPECT_EQ(wave.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1) << "PCM";
    EXPECT_EQ(u16(22), 1) << "mono";
    EXPECT_EQ(u16(34), 16) << "bits a sample";
    EXPECT_EQ(wave.mid(36, 4), "data");
    const int rate = int(u32(24));
    const int count = int(u32(40) / 2);
    ASSERT_EQ(44 + 2 * qsizetype(count), wave.size());
    const double seconds = double(count) / rate;
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(seconds, 8.0);

    std::vector<qint16> samples(count);
    double sumSquares = 0;
    int peak = 0;
    for (int i = 0; i < count; ++i) {
        samples[i] = qFromLittleEndian<qint16>(wave.constData() + 44 + 2 * i);
        peak = std::max(peak, std::abs(int(samples[i])));
        sumSquares += double(samples[i]) * samples[i];
    }
    EXPECT_LT(peak, 32767 * 0.95) << "clipped";
    EXPECT_GT(peak, 32767 * 0.8) << "too quiet";
    EXPECT_GT(std::sqrt(sumSquares / count) / 32767, 0.4) << "too quiet";

    // Two tones taking turns: the first half second and the second differ by more than a
    // hundred hertz, and the pattern comes round again.
    const double first = crossingsPerSecond(samples, rate, 0.05, 0.45) / 2;
    const double second = crossingsPerSecond(samples, rate, 0.55, 0.95) / 2;
    const double third = crossingsPerSecond(samples, rate, 1.05, 1.45) / 2;
    EXPECT_GT(std::abs(first - second), 100) << first << " Hz, then " << second << " Hz";
    EXPECT_NEAR(first, third, 10);
    for (double hz : {first, second}) {
        EXPECT_GT(hz, 500);
        EXPECT_LT(hz, 2000);
    }
}
