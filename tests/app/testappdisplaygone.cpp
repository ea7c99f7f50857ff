// The real console on a virtual display of the tests' own whose X server goes away while a burst of
// new red cases waits to be stored: whatever Qt's logging rules let it say of its display, and
// however far behind the display has held it.
#include "outsideend.h"

#include <QDir>

#include <csignal>

using namespace outside_end;

namespace {

const QString kGone = QStringLiteral("dovrane ending, its display gone");

// Rules that silence Qt's warnings, and with them its word that the display has gone, where a run of
// the console finds them: its environment, or the rules file of the user's.
struct Rules
{
    const char* name;
    const char* environment;
    const char* file;
};

const Rules kRules[] = {
    {"DefaultWarningsOff", "default.warning=false", nullptr},
    {"EveryWarningOff", "*.warning=false", nullptr},
    {"WarningsOffInTheRulesFile", nullptr, "[Rules]\ndefault.warning=false\n"},
};

class WarningsSilenced : public OutsideEnd, public ::testing::WithParamInterface<Rules>
{
};

TEST_P(WarningsSilenced, EveryAlertReadIsStoredAsTheDisplayGoes)
{
    QProcessEnvironment environment;
    if (GetParam().environment)
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QLatin1String(GetParam().environment));
    if (GetParam().file) {
        QDir().mkpath(ts.sandbox.file(QStringLiteral("xdg_config_home/QtProject")));
        testing_support::writeFile(ts.sandbox.file(QStringLiteral("xdg_config_home/QtProject/qtlogging.ini")),
                                   GetParam().file);
    }
    start(login() + QStringLiteral("rawfile \"{burst}\"\nexpect_close timeout=60000\n"), environment);
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    spin(1000);
    ASSERT_TRUE(display->signalServer(SIGKILL));
    expectEndedStoringTheBurst(kGone);
}

INSTANTIATE_TEST_SUITE_P(Rules, WarningsSilenced, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<Rules>& info) { return info.param.name; });

// Another client holds the display as a burst comes, larger than the system holds for a socket: the
// console waits for the display in its first paint after it (a shared-memory paint waits for the
// display to take it), while the server's packets fill what the system holds for the socket and wait
// in the server. Then the X server goes: everything the server sent before the console's end is
// stored, however little of it the console had read.
TEST_F(OutsideEnd, EverythingTheServerSentIsStoredAsAHeldDisplayGoes)
{
    alerts = 3000;
    start(
        login() +
        QStringLiteral("rawfile \"{first}\"\nhold burst\nrawfile \"{burst}\"\nexpect_close timeout=60000\n"));
    ASSERT_FALSE(HasFatalFailure() || IsSkipped());
    ASSERT_TRUE(showsTheFirstCases());
    DisplayGrab grab(display->display());
    ASSERT_TRUE(grab.held());
    server->cue("burst");
    spin(1500);
    ASSERT_TRUE(display->signalServer(SIGKILL));
    expectEndedStoringTheBurst(kGone);
    EXPECT_EQ(count("SELECT count(*) FROM alertcase WHERE case_id = 'OPEN0'"), 1);
}

} // namespace
