/*
 * Lets the window speak through the real speech dispatcher into a silent sound server and waits
 * for the speech to end. The fixture starts the sound server inside the sandbox and stops it
 * afterwards. The test then runs the event loop itself, since the voice's state changes reach the
 * window while events are processed.
 */
#include "messenger/speechdvoice.h"
#include "messenger/ui/frmsapiobject.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A PulseAudio server of the test's own with one null sink, in the sandbox's runtime folder,
// which the speech dispatcher shares.
class NullSink : public testing::Test
{
protected:
    void SetUp() override
    {
        // A machine without one of these programs skips the test instead of failing it.
        for (const char* tool : {"pulseaudio", "pactl", "speech-dispatcher"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        m_pulse.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                       QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix"),
                       QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=ci_null"),
                       QStringLiteral("-L"), QStringLiteral("module-always-sink")});
        ASSERT_TRUE(m_pulse.waitForStarted(5000));
        // A started process does not yet accept clients, so pactl is asked until it succeeds, at
        // most 100 times with a pause between tries.
        for (int i = 0; i < 100; ++i) {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(2000) && info.exitCode() == 0)
                return;
            QThread::msleep(100);
        }
        FAIL() << "the PulseAudio server did not come up";
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed start, when there may be no process to stop.
        if (m_pulse.state() != QProcess::NotRunning) {
            m_pulse.terminate();
            m_pulse.waitForFinished(5000);
        }
    }

    // Declared before the process, so the sandbox is destroyed after it.
    testing_support::Sandbox m_sandbox;
    QProcess m_pulse;
};

} // namespace

TEST_F(NullSink, TheWindowsVoiceSpeaksToTheEnd)
{
    auto* window = new frmSAPIObject;
    window->setVoice(std::make_unique<SpeechdVoice>());
    std::vector<SpeechVoice::State> heard;
    QObject::connect(window, &frmSAPIObject::voiceStateChanged,
                     [&](SpeechVoice::State s) { heard.push_back(s); });
    window->Voice()->say(QStringLiteral("Red alert"));
    const QDeadlineTimer deadline(30000);
    // Waits until Speaking has been heard and is no longer the last state. Looking at the last
    // state alone would end the loop before the speech had begun.
    while (!deadline.hasExpired() &&
           !(std::find(heard.begin(), heard.end(), SpeechVoice::State::Speaking) != heard.end() &&
             window->lastVoiceState() != SpeechVoice::State::Speaking))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // After a timeout, this check and the next tell a voice that never started from one that never
    // finished.
    EXPECT_NE(std::find(heard.begin(), heard.end(), SpeechVoice::State::Speaking), heard.end());
    EXPECT_EQ(window->lastVoiceState(), SpeechVoice::State::Ready);
    window->close();
}
