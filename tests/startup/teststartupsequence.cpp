/*
 * Runs ClientStartup against a service object that notes calls by name instead of touching
 * databases, servers or windows, and checks what start-up leaves behind. A Start bundles one test
 * state, one recorder and one ClientStartup; run() splits a command line and hands it to Main(),
 * after which the tests compare the recorded calls, the log texts, the boxes shown and the
 * settings in the shared AppState. Failures and signals are injected through the recorder or
 * through a replacement prompt, so both must be set up before Main() runs. The last tests cover
 * list search, system information, base folders and the place of the lock file.
 */
#include "settings/settings.h"
#include "startup/startup.h"
#include "startup/startupservices.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringListModel>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Records each call; a named step can be made to fail.
class RecordingServices final : public StartupServices
{
public:
    explicit RecordingServices(AppState& state) : m_state(state) {}

    void create_language_component() override { step("create_language_component"); }
    void settleCompactionLeftovers() override { step("settle_leftovers"); }
    void dbMake_check_Archive_database(const QString& p) override { step("check_archive " + name(p)); }
    void dbMake_check_core_database(const QString& p) override { step("check_core " + name(p)); }
    void dbMake_check_message_database(const QString& p) override { step("check_message " + name(p)); }
    void database_check(const QString& p) override { step("check_system " + name(p)); }
    void db_compact_and_repair_archive() override { step("compact_archive"); }
    void db_compact_and_repair_core() override { step("compact_core"); }
    void db_compact_and_repair_messages() override { step("compact_messages"); }
    void db_compact_and_repair_system() override { step("compact_system"); }
    void purge_data(const QDateTime& cutoff) override
    {
        step("purge " + cutoff.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
    }
    void delete_connection_profiles() override { step("delete_connection_profiles"); }
    // The record passed in is left as it is; only the requested id becomes part of the entry, e.g.
    // "profile AB12".
    void db_get_user_profile(const QString& pid, user_profile&) override
    {
        step("profile " + pid.toStdString());
    }
    void db_load_db_version() override { step("db_version"); }
    void db_load_servers() override { step("servers"); }
    void start_alarm_player() override { step("alarm_player"); }
    bool show_login_window() override
    {
        step("login_window");
        return true;
    }
    // Start-up learns of a signal through this answer, so setting ended from a step or from a
    // prompt has the same effect.
    bool ending() const override { return ended; }

    // Entries are the step's name, followed for some steps by a file name, date or profile id.
    // Order and duplicates are kept, since the tests compare whole sequences.
    std::vector<std::string> calls;
    // Matched against the beginning of an entry, so "check_core" hits "check_core
    // kv_core_client.mdb" without naming the file. Empty means that no step fails.
    std::string failAt;
    // A signal arrives in a box of the step that begins so.
    std::string endAt;
    bool ended = false;
    // A copy taken at the login step, because diags_active after Main() returns would not tell
    // what its value was when the window opened.
    bool diagsSeenAtLogin = false;

private:
    // Drops the folder, which differs from one sandbox to the next, so that expected entries can
    // be plain literals.
    static std::string name(const QString& path) { return QFileInfo(path).fileName().toStdString(); }
    // The entry is added before a signal or failure is raised, so the step that stops start-up is
    // itself the last thing recorded. A test can thus tell "reached and failed" from "not
    // reached".
    void step(const std::string& what)
    {
        calls.push_back(what);
        if (what == "login_window")
            diagsSeenAtLogin = m_state.diags_active;
        // rfind with position 0 can match only at the beginning, which makes it a prefix test. The
        // empty check is needed because an empty string is a prefix of any entry.
        if (!endAt.empty() && what.rfind(endAt, 0) == 0) {
            // The step's own box, in which the signal comes; the step goes on past it only if
            // start-up lets it.
            ended = true;
            m_state.prompt->inform(Prompt::Icon::Warning, QStringLiteral("Step"),
                                   QString::fromStdString(what));
            // Reached only if inform() returns normally. This extra entry then shows that the step
            // carried on after the signal.
            calls.push_back("after the box of " + what);
        }
        if (!failAt.empty() && what.rfind(failAt, 0) == 0)
            throw StartupError("Disk or network error");
    }
    AppState& m_state;
};

// The signal comes in the first box whose title or text holds the given part; the box is then
// answered as the exit leaves it. Counts the boxes asked after it.
class SignalInBox final : public Prompt
{
public:
    // m_part keeps the pointer without copying the characters, so the text given must outlive this
    // object; the tests pass string literals.
    SignalInBox(RecordingServices& services, const char* part) : m_services(services), m_part(part) {}
    Answer askWithDefault(Icon, const QString& title, const QString& text, Buttons, Answer) override
    {
        // Checked before the text is matched, so the box that carries the signal is not counted,
        // while a later box is counted even if it also holds the part.
        if (m_services.ended)
            ++boxesAfter;
        else if (title.contains(m_part) || text.contains(m_part))
            m_services.ended = true;
        return Answer::Ok;
    }
    int boxesAfter = 0;

private:
    RecordingServices& m_services;
    QLatin1String m_part;
};

// Member order matters: services takes a reference to t.state, and startup takes references to
// both, so they are built in this order and destroyed in reverse.
struct Start
{
    TestState t;
    RecordingServices services{t.state};
    ClientStartup startup{t.state, services};
    ClientStartup::Outcome run(const QString& commandLine)
    {
        // Empty parts are dropped, so an empty command line gives an empty argument list rather
        // than one empty argument.
        return startup.Main(commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    QString dataHome() const { return t.sandbox.file(QStringLiteral("xdg_data_home")); }
    QString configHome() const { return t.sandbox.file(QStringLiteral("xdg_config_home")); }
};

} // namespace

TEST(StartupSequence, SwitchesAreFoundAnywhereInAnyCase)
{
    struct Case
    {
        const char* line;
        bool sip_disabled, diags, citrix, roaming;
    };
    // The rows pin down loose matching: "/-nosipx" still turns SIP off, and "foo/-citrixbar" still
    // selects Citrix mode in the middle of a word. In the last row "/-nonuserprofile" overrides
    // the roaming switch although it comes second.
    const Case cases[] = {
        {"/-NOSIP /-Diags", true, true, false, false},
        {"/-nosipx", true, false, false, false},
        {"foo/-citrixbar", false, false, true, false},
        {"/-roamingprofile", false, false, false, true},
        {"/-roamingprofile /-nonuserprofile", false, false, false, false},
    };
    for (const Case& c : cases) {
        Start s;
        bool diagsDuringStart = false;
        // Boxes from before the run must not count, since the next check takes any box at all as a
        // sign of diagnostics.
        s.t.prompt.shown.clear();
        s.run(QLatin1String(c.line));
        // diags_active is already cleared when run() returns, so whether it was on has to be read
        // from the boxes it caused.
        diagsDuringStart = !s.t.prompt.shown.empty();
        EXPECT_EQ(s.t.state.sip_disabled, c.sip_disabled) << c.line;
        EXPECT_EQ(diagsDuringStart, c.diags) << c.line;
        EXPECT_FALSE(s.t.state.diags_active) << "cleared when initialisation ends";
        EXPECT_EQ(s.t.state.citrix_mode, c.citrix) << c.line;
        EXPECT_EQ(s.t.state.roaming_profile, c.roaming) << c.line;
        // The stored line is the arguments joined again in lower case. The rows use single spaces,
        // so splitting and joining gives back the same text.
        EXPECT_EQ(s.t.state.cmdLine, QString::fromLatin1(c.line).toLower());
    }
}

TEST(StartupSequence, FolderModes)
{
    {
        // Each block builds its own Start, so the folders chosen in one mode cannot satisfy the
        // checks of the next.
        Start s;
        s.run(QString());
        const QString root = s.dataHome() + QStringLiteral("/Corvane Systems Data/2.7");
        EXPECT_EQ(s.t.state.appSettings.SysPath, root + QStringLiteral("/Dovrane/"));
        EXPECT_EQ(s.t.state.appSettings.LogPath, root + QStringLiteral("/Application Event Logs/"));
        EXPECT_EQ(s.t.state.appSettings.progFilesPath,
                  s.dataHome() + QStringLiteral("/Corvane Systems Program Files/2.7"));
        for (const QString& folder : {s.t.state.appSettings.SysPath, s.t.state.appSettings.LogPath,
                                      s.t.state.appSettings.progFilesPath,
                                      s.t.state.appSettings.SysPath + QStringLiteral("Software Delivery")})
            EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
        // The mask 0x0777 keeps Qt's user, group and other bits and leaves out the separate owner
        // bits at 0x7000. The result must be 0x0700: the user may read, write and enter, and
        // nobody else has any access.
        EXPECT_EQ(QFileInfo(s.t.state.appSettings.SysPath).permissions() & 0x0777,
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }
    {
        // Roaming moves the data and program folders from the data home to the config home; the
        // part below the base stays the same.
        Start s;
        s.run(QStringLiteral("/-roamingprofile"));
        EXPECT_EQ(s.t.state.appSettings.SysPath,
                  s.configHome() + QStringLiteral("/Corvane Systems Data/2.7/Dovrane/"));
        EXPECT_EQ(s.t.state.appSettings.progFilesPath,
                  s.configHome() + QStringLiteral("/Corvane Systems Program Files/2.7"));
    }
    {
        Start s;
        s.run(QStringLiteral("/-nonuserprofile /-roamingprofile"));
        // With both switches given, "/-nonuserprofile" wins: the paths collapse to the program
        // folder, and the last check confirms that no data folder was made on the side.
        EXPECT_EQ(s.t.state.appSettings.SysPath, s.t.state.programFolder + QLatin1Char('/'));
        EXPECT_EQ(s.t.state.appSettings.LogPath, s.t.state.programFolder + QLatin1Char('/'));
        EXPECT_EQ(s.t.state.appSettings.progFilesPath, s.t.state.programFolder);
        EXPECT_FALSE(QDir(s.dataHome() + QStringLiteral("/Corvane Systems Data")).exists());
    }
}

TEST(StartupSequence, StepsRunInOrderWithTheirLogLines)
{
    Start s;
    s.run(QStringLiteral("/-datapurge"));
    // The purge adds a message compaction ahead of itself, which is why "compact_messages" is
    // listed twice: once before the purge and once in the regular round. The purge date is a
    // literal, so it depends on the date start-up sees in the test.
    const std::vector<std::string> expected = {"create_language_component",
                                               "settle_leftovers",
                                               "check_archive kv_archive.mdb",
                                               "check_core kv_core_client.mdb",
                                               "check_message kv_message.mdb",
                                               "check_system kv_system.mdb",
                                               "compact_messages",
                                               "purge 2026-03-06",
                                               "compact_archive",
                                               "compact_core",
                                               "compact_messages",
                                               "compact_system",
                                               "delete_connection_profiles",
                                               "db_version",
                                               "servers",
                                               "alarm_player",
                                               "login_window"};
    EXPECT_EQ(s.services.calls, expected);
    EXPECT_TRUE(s.t.state.appSettings.data_purge);
    EXPECT_TRUE(s.t.state.suppress_conn_warning);
    // Two connection entries exist after start-up, but none is chosen yet, which the index -1
    // shows.
    EXPECT_EQ(s.t.state.wsConn.size(), 2u);
    EXPECT_EQ(s.t.state.server_index, -1);

    const QString sys = s.t.state.appSettings.SysPath;
    // Compared letter by letter and in order, including the leading entry of a single space and
    // the spelling of the last line. Changing a log text in start-up means changing it here too.
    const QStringList expectedLog = {
        QStringLiteral(" "),
        QStringLiteral("initialise_client() ") + s.t.state.programFolder + QStringLiteral("/dovrane"),
        QStringLiteral("initialise_client() dovrane, Version 2.7.1017"),
        QStringLiteral("initialise_client() dovrane Started, cmdLine = /-datapurge"),
        QStringLiteral("initialise_client() checking ") + sys + QStringLiteral("kv_archive.mdb"),
        QStringLiteral("initialise_client() checking ") + sys + QStringLiteral("kv_core_client.mdb"),
        QStringLiteral("initialise_client() checking ") + sys + QStringLiteral("kv_message.mdb"),
        QStringLiteral("initialise_client() checking ") + sys + QStringLiteral("kv_system.mdb"),
        QStringLiteral("dovrane connecting to local resources "),
        QStringLiteral("dovrane getting database version "),
        QStringLiteral("dovrane inititalised")};
    EXPECT_EQ(s.t.logTexts(), expectedLog);
}

TEST(StartupSequence, RemembersTheOwnProfileAndPurgesOnLaterStarts)
{
    Start first;
    // The switch sets data_purge in the settings; saving them below is what carries the purge over
    // to a start without the switch.
    first.run(QStringLiteral("/-datapurge"));
    first.t.state.appSettings.myprofileofflinemodemypid = QStringLiteral("AB12");
    cls_settings(first.t.state).settings_save();

    // A restart reads the settings again, now without the switch.
    first.t.state.cmdLine.clear();
    // Entries of the first run would otherwise satisfy the searches below, as that run purged with
    // the same date.
    first.services.calls.clear();
    first.startup.initialise_client();
    const auto& calls = first.services.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "purge 2026-03-06"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "profile AB12"), calls.end());
}

TEST(StartupSequence, AFailingStepEndsTheInitialisationButNotTheStart)
{
    Start s;
    // The failure comes in the second database check, so the remaining checks, the compactions and
    // the loading steps must be missing, while the alarm player and login window still follow.
    s.services.failAt = "check_core";
    s.run(QStringLiteral("/-diags"));
    const std::vector<std::string> expected = {
        "create_language_component",     "settle_leftovers", "check_archive kv_archive.mdb",
        "check_core kv_core_client.mdb", "alarm_player",     "login_window"};
    EXPECT_EQ(s.services.calls, expected);
    // Diagnostics must be switched off on the failing path as well, before the login window opens.
    EXPECT_FALSE(s.services.diagsSeenAtLogin);
    ASSERT_FALSE(s.t.prompt.shown.empty());
    const auto& box = s.t.prompt.shown.back();
    // The last box before the login is the error; no Diag RT box follows it for " inititalised".
    EXPECT_EQ(box.title, QStringLiteral("Initialise Client Error"));
    EXPECT_EQ(box.text, QStringLiteral("Disk or network error"));
    EXPECT_EQ(box.icon, Prompt::Icon::Critical);
}

// A signal reaches start-up only in a box that a step shows: start-up ends in that box, and
// neither the rest of the step, nor the alarm player, nor the login window runs.
TEST(StartupSequence, ASignalEndsStartUpInTheStepItCameIn)
{
    // One step is taken from the database checks and one from the later compactions, so both
    // phases are seen to stop.
    for (const char* step : {"check_message", "compact_core"}) {
        SCOPED_TRACE(step);
        Start s;
        s.services.endAt = step;
        // Starts as true so that the false expected below must have been written by Main().
        bool windowOpen = true;
        // The outcome is still Continue after a signal; the flag is what tells the caller that no
        // window is open.
        EXPECT_EQ(s.startup.Main({}, &windowOpen), ClientStartup::Outcome::Continue);
        EXPECT_FALSE(windowOpen);
        ASSERT_FALSE(s.services.calls.empty());
        // Had the step gone on past its box, the last entry would begin with "after the box of",
        // and a later step would leave its own name here.
        EXPECT_EQ(s.services.calls.back().rfind(step, 0), 0u);
        EXPECT_FALSE(s.t.logTexts().contains(QStringLiteral("dovrane inititalised")));
    }
}

// With "/-diags" every log line is a box: a signal in any of them ends start-up there, where no further
// step runs and no further box shows.
TEST(StartupSequence, ASignalInADiagnosticsBoxEndsStartUpThere)
{
    struct Case
    {
        const char* line;
        const char* box;
        std::vector<std::string> calls;
    };
    // Each row names a text to wait for and the calls that may have happened by then. "checking",
    // for instance, first appears ahead of the archive check, so only the two steps before it are
    // listed. The last row stops after four checks, before the purge and its compactions.
    const Case cases[] = {
        {"/-diags /-roamingprofile", "/-roamingprofile", {"create_language_component"}},
        {"/-diags", "Paths Finalised", {"create_language_component"}},
        {"/-diags", "Started, cmdLine", {"create_language_component"}},
        {"/-diags", "checking", {"create_language_component", "settle_leftovers"}},
        {"/-diags /-datapurge",
         "connecting to local resources",
         {"create_language_component", "settle_leftovers", "check_archive kv_archive.mdb",
          "check_core kv_core_client.mdb", "check_message kv_message.mdb", "check_system kv_system.mdb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        Start s;
        SignalInBox prompt(s.services, c.box);
        // Must be replaced before Main(), since the log boxes are shown through this pointer.
        s.t.state.prompt = &prompt;
        bool windowOpen = true;
        s.startup.Main(QString::fromLatin1(c.line).split(QLatin1Char(' ')), &windowOpen);
        // Without this check a misspelt box text would leave boxesAfter at 0 and let that
        // expectation pass for no reason.
        ASSERT_TRUE(s.services.ended);
        EXPECT_EQ(s.services.calls, c.calls);
        EXPECT_EQ(prompt.boxesAfter, 0);
        EXPECT_FALSE(windowOpen);
    }
}

TEST(StartupSequence, DiagnosticsShowTheFolders)
{
    Start s;
    s.run(QStringLiteral("/-diags"));
    QStringList titles;
    for (const auto& box : s.t.prompt.shown)
        titles << box.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("Paths Finalised")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Diag RT")));
}

TEST(StartupSequence, ASecondInstanceEndsButARestartDoesNot)
{
    // Stays alive for the whole test, so its hold on the single-instance lock lasts while the
    // others try to start.
    Start first;
    ASSERT_EQ(first.run(QString()), ClientStartup::Outcome::Continue);
    EXPECT_EQ(first.startup.initialise_client(), ClientStartup::Outcome::Continue) << "restart in-process";

    // Sharing the first state makes the second start work with the same folders, while its own
    // recorder keeps its calls apart.
    RecordingServices services(first.t.state);
    ClientStartup second(first.t.state, services);
    first.t.prompt.shown.clear();
    EXPECT_EQ(second.Main({}), ClientStartup::Outcome::AlreadyRunning);
    ASSERT_EQ(first.t.prompt.shown.size(), 1u);
    EXPECT_EQ(first.t.prompt.shown[0].title, QStringLiteral("Wendrel Dovrane"));
    EXPECT_EQ(first.t.prompt.shown[0].text, QStringLiteral("Wendrel Dovrane is already running"));
    // The language component comes before the instance check, so it is the one step a refused
    // start still performs.
    EXPECT_EQ(services.calls, std::vector<std::string>{"create_language_component"});

    RecordingServices citrixServices(first.t.state);
    ClientStartup citrix(first.t.state, citrixServices);
    // The Citrix switch allows a further instance while the first still runs.
    EXPECT_EQ(citrix.Main({QStringLiteral("/-citrix")}), ClientStartup::Outcome::Continue);
}

TEST(StartupSequence, FindsListEntriesWithoutCase)
{
    // "Beta" matches rows 1 and 2 when case is ignored; the first match, 1, is expected. No match
    // and a null model both give -1.
    QStringListModel model({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("BETA")});
    EXPECT_EQ(find_list_item_exact(&model, QStringLiteral("Beta")), 1);
    EXPECT_EQ(find_list_item_exact(&model, QStringLiteral("gamma")), -1);
    EXPECT_EQ(find_list_item_exact(nullptr, QStringLiteral("Alpha")), -1);
}

TEST(StartupSequence, OsInfoComesFromTheRunningSystem)
{
    os_info_record info;
    get_os_info(info);
    EXPECT_FALSE(info.caption.isEmpty());
    bool numeric = false;
    // The major version is kept as text. toInt() reports failure for an empty or non-numeric
    // string, so this covers both.
    info.major.toInt(&numeric);
    EXPECT_TRUE(numeric);
}

// The base-directory rules: a relative folder is not one, so the data folder never depends on
// the folder the console was started from.
TEST(StartupSequence, RelativeBaseFoldersAreIgnored)
{
    // The two modes read different variables, so both are needed to see each one rejected.
    for (const char* mode : {"", "/-roamingprofile"}) {
        SCOPED_TRACE(mode);
        Start s;
        qputenv("XDG_DATA_HOME", "relative/data");
        qputenv("XDG_CONFIG_HOME", "relative/config");
        s.run(QLatin1String(mode));
        // The expected fallbacks are the usual XDG defaults below HOME: .local/share for normal
        // mode and .config for roaming.
        const QString base =
            qEnvironmentVariable("HOME") +
            (QString(mode).isEmpty() ? QStringLiteral("/.local/share") : QStringLiteral("/.config"));
        EXPECT_EQ(s.t.state.appSettings.SysPath, base + QStringLiteral("/Corvane Systems Data/2.7/Dovrane/"));
        EXPECT_TRUE(QDir(s.t.state.appSettings.SysPath).exists());
    }
}

// Without a runtime folder of our own the lock lives in the private data folder, where no other
// user can take it first.
TEST(StartupSequence, WithoutARuntimeFolderTheLockIsInTheDataFolder)
{
    // The three cases are an unset variable, a relative path and a folder shared between users.
    // The list type is spelled out because it cannot be deduced from nullptr mixed with string
    // literals.
    for (const char* runtime : std::initializer_list<const char*>{nullptr, "relative/run", "/tmp"}) {
        SCOPED_TRACE(runtime ? runtime : "unset");
        Start s;
        if (runtime)
            qputenv("XDG_RUNTIME_DIR", runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        ASSERT_EQ(s.run(QString()), ClientStartup::Outcome::Continue);
        const QString sys = s.t.state.appSettings.SysPath;
        EXPECT_EQ(SingleInstance::lockFilePath(sys), sys + QStringLiteral("dovrane.lock"));
        EXPECT_TRUE(QFileInfo::exists(sys + QStringLiteral("dovrane.lock")));
        SingleInstance other;
        // s still holds the lock, so a second holder must be refused; the file's existence alone
        // would not prove that it is locked.
        EXPECT_FALSE(other.acquire(sys));
    }
}
