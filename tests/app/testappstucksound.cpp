// A sound system whose output never opens, as one does whose client is stuck on a lock that a dead
// process left held: the tests' own GStreamer sink (tests/support/stuckaudiosink.cpp), which its
// automatic choice of output tries before any other, is on GST_PLUGIN_PATH for this test alone.
// The console comes up, logs in, takes alerts in and ends on SIGTERM without ever waiting for it,
// and its embedded player says "No sound" for a Play.
#include "common/soundcheck.h"
#include "connectiontestkit.h"
#include "console/ui/consolewindow.h"
#include "console/ui/mediaplayer.h"
#include "messages/codes.h"
#include "programconsole.h"
#include "support/ownclock.h"
#include "support/platforminput.h"
#include "support/widgetsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace cases_test;
using testing_support::kProgramStepMs;
using testing_support::waitForOwn;

namespace {

const QString kVoiceNote = QStringLiteral("https://rec.example.invalid/n/7.wav");

// The sound checks this process has running: its children of that name (cut to the 15 characters
// that the system keeps of a name).
QList<qint64> runningChecks()
{
    QList<qint64> pids;
    const QByteArray name = QByteArray(sound_check::kProgramName).left(15);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat =
            testing_support::readFile(QStringLiteral("/proc/%1/stat").arg(entry)).trimmed();
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (stat.mid(open + 1, close - open - 1) == name && fields.value(1).toLongLong() == ::getpid())
            pids << entry.toLongLong();
    }
    return pids;
}

// The program's console with a red case on show whose alert is a voice note, the alert's row
// selected by the operator's click.
struct ConsoleOnAVoiceNote : ProgramConsole
{
    ConsoleOnAVoiceNote()
    {
        k.state.programFolder = qEnvironmentVariable("DV_BIN");
        host.setCases(cases);
        msg_record voice = alert("CASE-S1", MEDIA_AUDIO, ALERT_RED);
        voice.message_text = "Voice note " + kVoiceNote;
        receive(voice);
        cases.lists.tmrClickOpenCase().stop();
        host.loadConsole();
        console().show();
        console().resize(20820 / 15, 11340 / 15);
        QApplication::processEvents();
        click(grid("grid_opencases"));
        click(grid("grid_opencases_alerts"));
    }
    ~ConsoleOnAVoiceNote() { host.unload(); }

    frmZRVConsole& console() { return *host.window(); }
    QTableView* grid(const char* name) { return console().findChild<QTableView*>(name); }
    MediaPlayerWidget* player() { return console().findChild<MediaPlayerWidget*>("wmp"); }
    QLabel* notice() { return player()->findChild<QLabel*>("wmpNotice"); }
    QToolButton* playButton() { return player()->findChild<QToolButton*>("wmpPlayPause"); }
    QWidget* mediaButton(const char* key)
    {
        return console()
            .findChild<QToolBar*>("tbrMedia")
            ->widgetForAction(console().findChild<QAction*>(key));
    }
    static void click(QTableView* rows)
    {
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          rows->visualRect(rows->model()->index(0, 0)).center());
        QApplication::processEvents();
    }
};

} // namespace

// The operator plays the voice note: the console says it is opening the sound, goes on taking the
// operator's input meanwhile, and says "No sound" once the sound system has given no output for a
// few seconds, with one line in the event log. The console's unload (as at the program's exit)
// ends a check that still waits.
TEST(AppStuckSound, APlayWithoutOutputSaysNoSoundWhileTheConsoleGoesOn)
{
    ConsoleOnAVoiceNote p;
    ASSERT_TRUE(p.player()->isVisible());
    ASSERT_EQ(p.player()->source(), QUrl(kVoiceNote));

    QElapsedTimer sincePlay;
    sincePlay.start();
    QTest::mouseClick(p.playButton(), Qt::LeftButton);
    EXPECT_EQ(p.notice()->text(), "Opening sound");
    // The operator's next click waits in the window system's queue for the console's event loop.
    QGuiApplication::clipboard()->clear();
    testing_support::PlatformInput input(p.k.t.clock, testing_support::PlatformInput::Delivery::Queued);
    input.mouseMove(*p.mediaButton("copy"));
    input.mousePress(*p.mediaButton("copy"));
    input.mouseRelease(*p.mediaButton("copy"));
    EXPECT_TRUE(waitForOwn([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Voice note " + kVoiceNote);
    EXPECT_EQ(p.notice()->text(), "Opening sound") << "the sound check answered before the click was taken";

    EXPECT_TRUE(
        waitForOwn([&] { return p.notice()->text() == "No sound"; },
                   SoundOutputCheck::kLoadMs + SoundOutputCheck::kOpenMs + testing_support::kLoadSlackMs));
    testing_support::reportMs("play_to_no_sound_ms", "from the Play to \"No sound\"", sincePlay.elapsed());
    EXPECT_TRUE(p.notice()->isVisible());
    testing_support::saveScreenshot(p.console(), "frmZRVConsole_nosound");
    EXPECT_EQ(p.k.t.logTexts().filter("wmp"),
              QStringList{"wmp no sound - the sound output did not open within 3 s - " + kVoiceNote});
    EXPECT_EQ(p.player()->playState(), MediaPlayerWidget::Stopped);
    EXPECT_TRUE(waitForOwn([] { return runningChecks().isEmpty(); }))
        << "a check that ran out of time is ended";

    QTest::mouseClick(p.playButton(), Qt::LeftButton);
    EXPECT_TRUE(waitForOwn([] { return !runningChecks().isEmpty(); }));
    p.host.unload();
    EXPECT_TRUE(runningChecks().isEmpty()) << "the check outlived the console";
}

// The program itself, without a sound server, as scripts/run.sh starts it against the bundled
// server, whose demonstration here ends with a voice note for its case: the console logs in,
// stores the alerts and lists the case with them on show, and SIGTERM ends it through its exit
// path.
TEST(AppStuckSound, TheProgramLogsInTakesTheAlertsInAndEndsOnSigterm)
{
    testing_support::TestState t;
    const QString demoCase = QStringLiteral("7EA0000000000000000000000CASE");
    const QString scenario = t.sandbox.file(QStringLiteral("voicenote.scn"));
    const QString voiceNote =
        QStringLiteral(
            "send MSG DM 7EA00000000000000000000003LW01 \"Voice note %1\" \"{date} {time}\" LW01 "
            "\"Lone Worker One\" OP01 Operator 01 Alert %2 LW01 1 False 6 \"\" BR01 LW01 \"\" TM01 "
            "TM02 BR01 2 %3 False 0\n")
            .arg(kVoiceNote, demoCase)
            .arg(MEDIA_AUDIO);
    const QString demo = QString::fromUtf8(testing_support::readFile(connection_testkit::demoScenarioPath()));
    const qsizetype heartbeat = demo.indexOf(QLatin1String("\nheartbeat ")) + 1;
    ASSERT_GT(heartbeat, 0);
    testing_support::writeFile(scenario, (demo.left(heartbeat) + voiceNote + demo.mid(heartbeat)).toUtf8());
    connection_testkit::DemoServer server(1, scenario);
    ASSERT_FALSE(server.port.isEmpty()) << "the demo server did not start";
    ASSERT_EQ(server.seedDataFolder(), 0);
    connection_testkit::prepareDataFolder(t.state, t.sandbox, server.port.toUShort(),
                                          QStringLiteral("newcomer"), QStringLiteral("anything"));

    QProcess console;
    console.setProcessEnvironment(
        connection_testkit::consoleEnvironment(t.sandbox, {.alarmLogsOnly = true, .noSoundServer = true}));
    // SIP on: its engine looks for sound devices too.
    console.start(qEnvironmentVariable("DV_BIN") + QStringLiteral("/dovrane"));
    ASSERT_TRUE(console.waitForStarted());
    const QString onShow = QStringLiteral("get_case_alerts() Case %1 loaded successfully").arg(demoCase);
    const auto log = [&t] { return connection_testkit::consoleLogTexts(t.sandbox); };
    const QString messageFile = t.state.appSettings.SysPath + QStringLiteral("kv_message.mdb");
    // -1 while the file or its tables are still to be made.
    const auto count = [&](const std::string& sql) {
        try {
            SQLite::Database messages(messageFile.toStdString(), SQLite::OPEN_READONLY);
            return messages.execAndGet(sql).getInt();
        } catch (const SQLite::Exception&) {
            return -1;
        }
    };
    const std::string caseAlerts =
        "SELECT count(*) FROM inbox WHERE message_source_id = '" + demoCase.toStdString() + "'";
    const ::testing::AssertionResult listed = testing_support::spinUntilOwn(
        [&] { return log().contains(onShow) && count(caseAlerts) == 3; }, console.processId(),
        connection_testkit::consoleLoginLimitMs() + server.pausesMs());
    QElapsedTimer sinceTerm;
    sinceTerm.start();
    console.terminate();
    const ::testing::AssertionResult ended = testing_support::spinUntilFinishedOwn(console, kProgramStepMs);
    testing_support::reportMs("sigterm_to_end_ms", "from SIGTERM to the console's end", sinceTerm.elapsed());
    if (!ended)
        console.kill();
    ASSERT_TRUE(listed) << log().join('\n').toStdString();
    ASSERT_TRUE(ended) << "SIGTERM did not end the console";
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("dovrane ending on SIGTERM")));

    EXPECT_EQ(count("SELECT count(*) FROM alertcase WHERE case_id = '" + demoCase.toStdString() + "'"), 1);
    EXPECT_TRUE(log().filter("wmp").isEmpty()) << "nothing was played";
}
