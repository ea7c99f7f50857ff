/*
 * Runs the tray's tick decisions on made-up inputs and a made-up clock, so that minutes of alerts
 * pass at once with no window or icon. TrayRun feeds one TrayInput to one ConsoleTray, tick after
 * tick, and collects what the results ask for with its times. The tray keeps its animation frame,
 * its red episode and its timings between ticks, so times must run forward, and a scenario that
 * needs a fresh start takes a new run. The last test calls the mouse, menu and raise decisions
 * directly, which take their state as arguments.
 */
#include "console/consoletray.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

// Ticks the tray every 25 ms from a start time, letting the scenario change the inputs before
// each tick, and keeps what each tick asked for with its time.
struct TrayRun
{
    ConsoleTray tray;
    // Carried from tick to tick: an input that a scenario sets stays set until something sets it
    // again.
    TrayInput in;
    std::vector<qint64> restores;
    std::vector<qint64> smallPopups;
    std::vector<std::pair<qint64, TrayBalloon>> balloons;
    std::vector<qint64> reAdds;
    // Holds one key per tick, unlike the lists of times, so a position in it is the number of a
    // tick.
    std::vector<QString> icons;
    TrayTickResult last;

    TrayRun()
    {
        in.connected = true;
        in.server_name = QStringLiteral("Main");
    }

    // endMs itself is not ticked and nowMs is left standing there, so a later call goes on without
    // a gap or a repeated tick: after runUntil(3000) the next tick is at 3000.
    void runUntil(qint64 endMs, const std::function<void(qint64, TrayInput&)>& scenario = {})
    {
        for (; in.nowMs < endMs; in.nowMs += ConsoleTray::kIntervalMs) {
            // Called before the tick of the same moment, so a change made at 10300 is seen by the
            // tick at 10300.
            if (scenario)
                scenario(in.nowMs, in);
            last = tray.tmrFlash_Timer(in);
            icons.push_back(last.iconKey);
            if (last.restoreConsole)
                restores.push_back(in.nowMs);
            if (last.showSmallPopup)
                smallPopups.push_back(in.nowMs);
            if (last.balloon)
                balloons.emplace_back(in.nowMs, *last.balloon);
            if (last.reAddIcon)
                reAdds.push_back(in.nowMs);
        }
    }
};

// The spacing is part of what is compared: two spaces end the first line, and one follows the last
// line break.
QString balloonText(int unmanaged, int managed)
{
    return QStringLiteral("\r\n%1 UnManaged Red Alert  \r\n%2 Managed Red Alert\r\n ")
        .arg(unmanaged)
        .arg(managed);
}

} // namespace

TEST(ConsoleTray, StartUpWithRedCasesPopsUpInTheSixthSecond)
{
    TrayRun run;
    run.in.unmanagedRed = 2;
    run.runUntil(8000);
    ASSERT_FALSE(run.restores.empty());
    EXPECT_EQ(run.restores.front(), 6000);
}

// The six seconds of the start-up do not apply here, nor are they counted anew from the
// connection. The tick at 0 finds no server, and the case waiting since then pops the console up
// at 3000.
TEST(ConsoleTray, ConnectionAfterTheFirstTickPopsUpOnTheFirstConnectedTick)
{
    TrayRun run;
    run.in.connected = false;
    run.in.unmanagedRed = 1;
    run.runUntil(3000);
    EXPECT_EQ(run.last.iconKey, QStringLiteral("wembOff"));
    EXPECT_TRUE(run.restores.empty());
    run.in.connected = true;
    run.runUntil(3100);
    EXPECT_EQ(run.restores, (std::vector<qint64>{3000}));
}

TEST(ConsoleTray, FirstCaseWithinASecondThenEverySixSecondsWhileHidden)
{
    TrayRun run;
    // The console is put away again at once after each pop-up.
    run.runUntil(30000, [](qint64 t, TrayInput& in) { in.unmanagedRed = t >= 10300 ? 1 : 0; });
    // The case comes at 10300 and pops up at the next whole second, 11000. Then 6 s are added each
    // time, and a fifth pop-up, at 35000, would fall after the end.
    ASSERT_EQ(run.restores.size(), 4u);
    EXPECT_EQ(run.restores[0], 11000);
    EXPECT_EQ(run.restores[1], 17000);
    EXPECT_EQ(run.restores[2], 23000);
    EXPECT_EQ(run.restores[3], 29000);

    // Shown until 40.5 s, hidden from then on: six whole seconds after the last visible tick.
    TrayRun shown;
    // The last visible tick is at 40475. Seconds count whole, so that is second 40, and the pop-up
    // comes on the first tick of second 46, not at 46475.
    shown.runUntil(50000, [](qint64 t, TrayInput& in) {
        in.unmanagedRed = 1;
        in.consoleVisible = t < 40500;
    });
    EXPECT_EQ(shown.restores.back(), 46000);
}

// The run goes past the six seconds of the start-up, so an empty list of restores means that the
// mode holds the pop-up back, not that its time has yet to come.
TEST(ConsoleTray, ModesDecidePopUpAnimationAndBalloon)
{
    struct Case
    {
        const char* name;
        bool silent;
        bool playSilent;
        bool mini;
        bool citrix;
        bool restores;
        bool smallPopups;
        bool animates;
        bool balloons;
    };
    // The rows pin how the modes combine: mini swaps the pop-up for the small one and lets
    // animation and balloon through even with both silent settings on, while citrix keeps the
    // pop-up and stops the other two.
    const Case cases[] = {
        {"plain", false, false, false, false, true, false, true, true},
        {"No Auto Popup", true, false, false, false, false, false, false, false},
        {"Dont Pop Up, but Play Audio", false, true, false, false, false, false, false, false},
        {"small notification opens the gate", true, true, true, false, false, true, true, true},
        {"small notification", false, false, true, false, false, true, true, true},
        {"Citrix", false, false, false, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        TrayRun run;
        run.in.unmanagedRed = 1;
        run.in.silentmodeActive = c.silent;
        run.in.lw_red_playsilentmode = c.playSilent;
        run.in.lw_red_miniMode = c.mini;
        run.in.citrix_mode = c.citrix;
        run.runUntil(7100);
        const std::set<QString> icons(run.icons.begin(), run.icons.end());
        EXPECT_EQ(!run.restores.empty(), c.restores) << c.name;
        EXPECT_EQ(!run.smallPopups.empty(), c.smallPopups) << c.name;
        EXPECT_EQ(icons.size() > 1, c.animates) << c.name;
        EXPECT_EQ(!run.balloons.empty(), c.balloons) << c.name;
        if (!c.animates) {
            EXPECT_EQ(run.last.iconKey, QStringLiteral("imlZRV1")) << c.name;
        }
    }
}

// No six-second wait applies to the small notification: it is asked for from the tick at 0 on,
// while neither it nor the console is showing.
TEST(ConsoleTray, SmallNotificationOnEveryHiddenTickUntilItShows)
{
    TrayRun run;
    run.in.unmanagedRed = 1;
    run.in.lw_red_miniMode = true;
    run.runUntil(100);
    EXPECT_EQ(run.smallPopups, (std::vector<qint64>{0, 25, 50, 75}));
    run.in.alert_popup_showing = true;
    run.runUntil(200);
    // The swap leaves one of the two inputs true throughout, so the count must stay at the first
    // four.
    run.in.consoleVisible = true;
    run.in.alert_popup_showing = false;
    run.runUntil(300);
    EXPECT_EQ(run.smallPopups.size(), 4u);
    EXPECT_TRUE(run.restores.empty());
}

// The first tick already moves on from picture 1 to 2. Going up to 10 takes 9 ticks, going down to
// 1 another 9, and 1 is shown once more: 19 ticks, after which the twentieth shows 2 again.
TEST(ConsoleTray, AnimationCyclesNineteenTicks)
{
    TrayRun run;
    run.in.unmanagedRed = 1;
    run.in.consoleVisible = true;
    run.runUntil(21 * ConsoleTray::kIntervalMs);
    std::vector<int> frames;
    for (const QString& key : run.icons)
        frames.push_back(key.mid(6).toInt());
    const std::vector<int> expected{2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3};
    EXPECT_EQ(frames, expected);
}

// Offline the count falls to 0 and the console stays hidden for 19 s, yet no pop-up, balloon,
// re-add or new frame comes of it. The episode can end only on a tick that has a server.
TEST(ConsoleTray, OfflineShowsOnlyTheOffIconAndKeepsTheEpisode)
{
    TrayRun run;
    run.in.unmanagedRed = 1;
    run.in.consoleVisible = true;
    run.runUntil(1000);
    const int frame = run.tray.tray_frame();
    const size_t balloons = run.balloons.size();
    run.in.connected = false;
    run.in.unmanagedRed = 0;
    run.in.consoleVisible = false;
    run.runUntil(20000);
    EXPECT_EQ(run.last.iconKey, QStringLiteral("wembOff"));
    EXPECT_EQ(run.tray.tray_frame(), frame);
    EXPECT_TRUE(run.tray.tray_red_active());
    EXPECT_TRUE(run.restores.empty());
    EXPECT_EQ(run.balloons.size(), balloons);
    EXPECT_TRUE(run.reAdds.empty());

    // Back online with no case left: the episode ends there.
    run.in.connected = true;
    run.runUntil(20100);
    EXPECT_EQ(run.reAdds, (std::vector<qint64>{20000}));
    EXPECT_EQ(run.last.iconKey, QStringLiteral("imlZRV1"));
}

// The fixed part takes 26 characters and leaves 38 for the server: a short name is filled up with
// spaces, and of 60 letters 38 stay. The tip is the same offline.
TEST(ConsoleTray, TipIsProductVersionAndServerInSixtyFourCharacters)
{
    const struct
    {
        QString server;
        QString tip;
    } cases[] = {
        {QString(), QStringLiteral("Wendrel Dovrane,2.7.1017, ").leftJustified(64, QLatin1Char(' '))},
        {QStringLiteral("Main"),
         QStringLiteral("Wendrel Dovrane,2.7.1017, Main").leftJustified(64, QLatin1Char(' '))},
        {QString(60, QLatin1Char('x')),
         QStringLiteral("Wendrel Dovrane,2.7.1017, ") + QString(38, QLatin1Char('x'))},
    };
    for (const auto& c : cases) {
        for (bool connected : {true, false}) {
            ConsoleTray tray;
            TrayInput in;
            in.connected = connected;
            in.server_name = c.server;
            EXPECT_EQ(tray.tmrFlash_Timer(in).tooltip, c.tip);
        }
    }
}

// The 30 s run from the last balloon, not from a fixed beat: red from 2000 gives 2000 and 32000,
// and 62000 is no longer ticked. A visible console does not hold balloons back.
TEST(ConsoleTray, BalloonAtTheStartThenEveryThirtySeconds)
{
    TrayRun run;
    run.in.consoleVisible = true;
    run.runUntil(2000);
    run.in.unmanagedRed = 1;
    run.runUntil(62000);
    std::vector<qint64> times;
    for (const auto& [t, balloon] : run.balloons) {
        times.push_back(t);
        EXPECT_EQ(balloon, (TrayBalloon{balloonText(1, 0), QStringLiteral("Wendrel Dovrane"), 1, 30000}));
    }
    EXPECT_EQ(times, (std::vector<qint64>{2000, 32000}));
}

TEST(ConsoleTray, CountChangesPostAtOnceButNeverTwiceWithinFiveSeconds)
{
    TrayRun run;
    run.in.consoleVisible = true;
    // The count goes up every second for a minute.
    run.runUntil(60000, [](qint64 t, TrayInput& in) {
        in.unmanagedRed = int(t / 1000) + 1;
        in.managedRed = 3;
    });
    ASSERT_EQ(run.balloons.size(), 12u);
    for (size_t i = 0; i < run.balloons.size(); ++i) {
        // Each one posts the count of its own moment, five seconds after the one before.
        EXPECT_EQ(run.balloons[i].first, qint64(i) * 5000);
        // Balloon 3, at 15000, has the count 16. The counts 12 to 15, passed over since balloon 2,
        // are not posted afterwards.
        EXPECT_EQ(run.balloons[i].second.text, balloonText(int(i) * 5 + 1, 3));
    }

    // A change 7 s after the last balloon posts at once; one 2 s after it waits 3 s more.
    TrayRun change;
    change.in.consoleVisible = true;
    change.runUntil(20000, [](qint64 t, TrayInput& in) {
        in.unmanagedRed = 1;
        in.managedRed = t >= 7000 ? 1 : 0;
        if (t >= 9000)
            in.managedRed = 2;
    });
    std::vector<qint64> times;
    for (const auto& posted : change.balloons)
        times.push_back(posted.first);
    EXPECT_EQ(times, (std::vector<qint64>{0, 7000, 12000}));
    EXPECT_EQ(change.balloons.back().second.text, balloonText(1, 2));
}

// A burst of new cases: its packets wait to be handled for 3 s, the first case listed at once. The
// balloon, whose window waits for the display as it comes up, comes a second after the last packet
// waited, with the counts the burst left.
TEST(ConsoleTray, TheBalloonWaitsForABurstToBeHandled)
{
    TrayRun run;
    run.in.consoleVisible = true;
    run.runUntil(6000, [](qint64 t, TrayInput& in) {
        // The last tick with packets waiting is at 2975, so the second of quiet ends at 3975 and
        // not at 4000.
        in.receivedWaiting = t < 3000;
        in.unmanagedRed = int(std::min<qint64>(t, 3000) / 100) + 1;
    });
    // No second balloon follows, as the count has stood at 31 since 3000, before this one was
    // posted.
    ASSERT_EQ(run.balloons.size(), 1u);
    EXPECT_EQ(run.balloons[0].first, 3975);
    EXPECT_EQ(run.balloons[0].second.text, balloonText(31, 0));
}

TEST(ConsoleTray, EpisodeEndReAddsTheIconAndTheNextEpisodeBalloonsAgain)
{
    TrayRun run;
    run.in.consoleVisible = true;
    // One episode runs from 0 to 975 and the next from 3000. The tick at 1000 is the first without
    // a case, and the re-add comes there.
    run.runUntil(10000, [](qint64 t, TrayInput& in) { in.unmanagedRed = (t < 1000 || t >= 3000) ? 1 : 0; });
    EXPECT_EQ(run.reAdds, (std::vector<qint64>{1000}));
    std::vector<qint64> times;
    for (const auto& posted : run.balloons)
        times.push_back(posted.first);
    // A new episode posts even with the old count, once five seconds have passed since the last.
    EXPECT_EQ(times, (std::vector<qint64>{0, 5000}));
}

TEST(ConsoleTray, ExitRequestedEndsTheProgramWithItsLogLine)
{
    ConsoleTray tray;
    TrayInput in;
    EXPECT_FALSE(tray.tmrFlash_Timer(in).exitProgram);
    in.exit_requested = true;
    const TrayTickResult r = tray.tmrFlash_Timer(in);
    EXPECT_TRUE(r.exitProgram);
    EXPECT_EQ(r.logLine, QStringLiteral("Critrix Unloading, Terminating Application"));
}

// While SD holds, the right button opens no menu, but a left click still brings the console back.
TEST(ConsoleTray, MouseAndMenuDecisions)
{
    const struct
    {
        TrayMouse mouse;
        bool SD;
        TrayMouseCommand command;
    } mice[] = {
        {TrayMouse::LeftButtonDown, false, TrayMouseCommand::RestoreConsole},
        {TrayMouse::LeftDoubleClick, true, TrayMouseCommand::RestoreConsole},
        {TrayMouse::RightButtonUp, false, TrayMouseCommand::PopUpMenu},
        {TrayMouse::RightButtonUp, true, TrayMouseCommand::None},
        {TrayMouse::Other, false, TrayMouseCommand::None},
    };
    for (const auto& m : mice)
        EXPECT_EQ(trayMouseCommand(m.mouse, m.SD), m.command);

    EXPECT_TRUE(trayMenuItemRuns(TrayMenuItem::Restore, false, false));
    EXPECT_FALSE(trayMenuItemRuns(TrayMenuItem::Restore, true, false));
    EXPECT_FALSE(trayMenuItemRuns(TrayMenuItem::Restore, false, true));
    // Both flags are on here, to show that they hold back Restore and none of the other four
    // items.
    for (TrayMenuItem item :
         {TrayMenuItem::RememberMe, TrayMenuItem::Maximize, TrayMenuItem::Minimize, TrayMenuItem::Exit})
        EXPECT_TRUE(trayMenuItemRuns(item, true, true));

    EXPECT_EQ(consoleRaise(true, true), ConsoleRaise::MaximiseAndRaise);
    EXPECT_EQ(consoleRaise(false, false), ConsoleRaise::MaximiseAndRaise);
    EXPECT_EQ(consoleRaise(false, true), ConsoleRaise::Activate);
}
