/*
 * Drives the whole client in process against a demo server, for tests that look at what the
 * operator would see. Logging in starts the server, seeds the data folder, runs the startup and
 * fills in the login window; the other methods then poll the windows and the alarm's control file
 * while the event loop spins. They change nothing in the console, and rely on the server and state
 * that the login set up.
 */
#include "democonsole.h"

#include "connection/ui/loginwindow.h"
#include "console/ui/consolewindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using connection_testkit::spinUntil;

DemoConsole::DemoConsole()
{
    t.state.clock = &clock;
    t.state.programFolder = qEnvironmentVariable("DV_BIN");
}

DemoConsole::~DemoConsole() = default;

void DemoConsole::logIn(const QString& scenario)
{
    server = std::make_unique<connection_testkit::DemoServer>(100, scenario);
    ASSERT_FALSE(server->port.isEmpty()) << "the demo server did not start";
    ASSERT_EQ(server->seedDataFolder(), 0);
    services = std::make_unique<AppServices>(t.state);
    startup = std::make_unique<ClientStartup>(t.state, *services);
    bool windowOpen = false;
    ASSERT_EQ(startup->Main({QStringLiteral("/-nosip")}, &windowOpen), ClientStartup::Outcome::Continue);
    ASSERT_TRUE(windowOpen);
    LoginWindow* login = shownWindow<LoginWindow>();
    ASSERT_TRUE(login);
    QTest::keyClicks(login->userName(), QStringLiteral("newcomer"));
    QTest::keyClicks(login->password(), QStringLiteral("anything"));
    // Started before the click, so the time measured takes in the login itself.
    sinceLogin.start();
    QTest::mouseClick(login->okButton(), Qt::LeftButton);
}

frmZRVConsole* DemoConsole::consoleWithARedCase()
{
    frmZRVConsole* console = nullptr;
    // The console here logs in and takes the demonstration's case in after the scenario's pauses.
    spinUntil(
        [&] {
            // Looked up afresh on each try, since the console's window is not up when the wait
            // begins.
            console = shownWindow<frmZRVConsole>();
            return console && !openRedCases(*console).isEmpty();
        },
        int(connection_testkit::consoleLoginLimitMs() + server->pausesMs()));
    return console && !openRedCases(*console).isEmpty() ? console : nullptr;
}

alarm_player::Request DemoConsole::alarm() const
{
    return alarm_player::decodeRequest(
        testing_support::readFile(alarm_player::controlFilePath(t.state.appSettings.SysPath)));
}

alarm_player::Request DemoConsole::alarmOnceSounded() const
{
    // A wait that runs out is not reported here: the request returned then may still have play
    // false.
    spinUntil([this] { return alarm().play; });
    return alarm();
}

QStringList DemoConsole::gridColumn(const frmZRVConsole& console, const char* grid, int column)
{
    QStringList texts;
    const auto* view = console.findChild<QTableView*>(QLatin1String(grid));
    if (!view || !view->model())
        return texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, column).data().toString();
    // Blank cells are dropped, so an index here need not be the grid's row: "A", "", "B" gives "B"
    // at 1, not 2.
    texts.removeAll(QString());
    return texts;
}

QStringList DemoConsole::openRedCases(const frmZRVConsole& console)
{
    return gridColumn(console, "grid_opencases", 3);
}
