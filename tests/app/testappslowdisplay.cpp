// The real console on a virtual display of the tests' own reached through a relay of the tests' own,
// as a display on another machine is (it offers no shared memory): the display held by another
// client, or 100 ms away each way. A burst of new red cases is stored at the console's own pace, and
// SIGTERM in the middle of it ends the console at its own pace too, everything the server sent
// stored: neither waits for the display.
#include "outsideend.h"

#include <csignal>
#include <optional>

using namespace outside_end;
using testing_support::kProgramStepMs;
using testing_support::spinUntilOwn;

namespace {

struct Display
{
    const char* name;
    int delayMs;
    bool heldByAnother;
};

const Display kDisplays[] = {
    {"HeldByAnotherClient", 0, true},
    {"FarAway", 100, false},
};

class SlowDisplay : public OutsideEnd, public ::testing::WithParamInterface<Display>
{
protected:
    // Enough that the red list scrolls before the burst: a list whose scroll bar comes asks the
    // display where the pointer is, once.
    SlowDisplay() { firstCases = 40; }

    std::unique_ptr<DisplayRelay> relay;
};

TEST_P(SlowDisplay, ABurstAndTheWayOutGoAtTheConsolesOwnPace)
{
    start(login() + QStringLiteral(
                        "rawfile \"{first}\"\nhold burst\nrawfile \"{burst}\"\nexpect_close timeout=60000\n"),
          {}, [this](const VirtualDisplay& display) {
              relay = std::make_unique<DisplayRelay>(
                  display, DisplayRelay::Options{0, {QStringLiteral("MIT-SHM")}}, ts.sandbox.file(QString()));
              return relay->display();
          });
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    ASSERT_TRUE(showsTheFirstCases());
    relay->setDelay(GetParam().delayMs);
    std::optional<DisplayGrab> grab;
    if (GetParam().heldByAnother) {
        grab.emplace(display->display());
        ASSERT_TRUE(grab->held());
    }
    server->cue("burst");
    ASSERT_TRUE(spinUntilOwn(
        [this] { return count("SELECT count(*) FROM alertcase WHERE case_id LIKE 'GONE%'") >= 100; },
        console.processId(), kProgramStepMs))
        << "the console stored little of the burst";
    ASSERT_EQ(::kill(pid_t(console.processId()), SIGTERM), 0);
    expectEndedStoringTheBurst(QStringLiteral("dovrane ending on SIGTERM"));
}

INSTANTIATE_TEST_SUITE_P(Displays, SlowDisplay, ::testing::ValuesIn(kDisplays),
                         [](const ::testing::TestParamInfo<Display>& info) { return info.param.name; });

} // namespace
