// The real console on a machine without a sound server: the sound and SIP libraries say so at
// every start, and what they say belongs in the event log, not on the operator's terminal.
#include "alertserver/scenario.h"
#include "alertserver/scriptedserver.h"
#include "connectiontestkit.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace connection_testkit;
using testing_support::kProgramStepMs;
using testing_support::spinUntilOwn;
using testing_support::TestState;

namespace {

QStringList libraryLines(const QStringList& lines)
{
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("PulseAudioService: ")) ||
            line.startsWith(QLatin1String("qt.multimedia")) || line.contains(QLatin1String("liblinphone")))
            found << line;
    return found;
}

} // namespace

TEST(AppSoundless, TheLibrariesSpeakIntoTheEventLogNotTheTerminal)
{
    TestState ts;
    QString error;
    const auto steps =
        parseScenario(QStringLiteral("expect_connect timeout=20000\nexpect LGR timeout=20000\n"),
                      ScenarioOptions{QString(), ts.state.appSettings.crypto}, &error);
    ASSERT_TRUE(steps) << error.toStdString();
    ScriptedServer server(*steps);
    ASSERT_TRUE(server.listen());
    prepareDataFolder(ts.state, ts.sandbox, server.port(), QStringLiteral("alice"), QStringLiteral("pw"));
    server.start();

    QProcess console;
    console.setProcessEnvironment(consoleEnvironment(ts.sandbox, {.noSoundServer = true}));
    // With SIP on: the console's load starts the SIP engine.
    console.start(qEnvironmentVariable("DV_BIN") + QStringLiteral("/dovrane"));
    ASSERT_TRUE(console.waitForStarted());
    const ::testing::AssertionResult loaded = spinUntilOwn(
        [&] { return consoleLogTexts(ts.sandbox).contains(QStringLiteral("Form_Load() finished start up")); },
        console.processId(), kProgramStepMs);
    console.terminate();
    if (!testing_support::waitForFinishedOwn(console, kProgramStepMs))
        console.kill();
    ASSERT_TRUE(loaded) << consoleLogTexts(ts.sandbox).join(QLatin1Char('\n')).toStdString();

    const QStringList terminal =
        QString::fromLocal8Bit(console.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(libraryLines(terminal).join(QLatin1Char('\n')).toStdString(), "");
    const QStringList logged = libraryLines(consoleLogTexts(ts.sandbox));
    EXPECT_TRUE(logged.contains(QStringLiteral("PulseAudioService: pa_context_connect() failed")))
        << logged.join(QLatin1Char('\n')).toStdString();
    // The SIP library complains only where it finds no sound card either.
    if (!QFileInfo::exists(QStringLiteral("/dev/snd"))) {
        EXPECT_FALSE(logged.filter(QStringLiteral("liblinphone error: ")).isEmpty())
            << logged.join(QLatin1Char('\n')).toStdString();
    }
}
